// The pixel filters behind the script's slice rows. Each row calls its
// filter through this one table (a test may put another in its place); a
// filter left unbound fails its row with a clear message.
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"

namespace zupkg::tk::lumo {

namespace {

ImageProcessorPixelOps bindPixelOps() {
    using ImageFilter::ZuPixelFilter;
    using Ops = ImageProcessorPixelOps;
    Ops ops;
    ops.gaussian = [](Ops::Pixels& p, double sx, double sy, double f) {
        ZuPixelFilter::gaussian(p, sx, sy, f);
    };
    ops.gaussianForColor = [](Ops::Pixels& p, double sx, double sy, double f) {
        ZuPixelFilter::gaussianForColor(p, sx, sy, f);
    };
    ops.median = [](const Ops::PixelsRef& p, int32_t r) { return ZuPixelFilter::median(p, r); };
    ops.sobel = [](const Ops::ConstPixels& src, Ops::Pixels& m, Ops::Pixels& d, int32_t degrees) {
        ZuPixelFilter::sobel(src, m, d, degrees);
    };
    ops.suppressNonPeaks = [](const Ops::ConstPixels& m, const Ops::ConstPixels& d, Ops::Pixels& out,
                              int32_t degrees) { ZuPixelFilter::suppressNonPeaks(m, d, out, degrees); };
    ops.sobelFilter = &ZuPixelFilter::sobelFilter;
    ops.robertsFilter = &ZuPixelFilter::robertsFilter;
    ops.prewittFilter = &ZuPixelFilter::prewittFilter;
    ops.magnifyBicubic = [](const Ops::ConstPixels& p, double mx, double my) -> Ops::PixelsRef {
        return ZuPixelFilter::magnifyBicubic(p, mx, my);
    };
    ops.magnifyBicubicColor = [](const Ops::ConstPixels& p, double mx, double my) -> Ops::PixelsRef {
        return ZuPixelFilter::magnifyBicubicColor(p, mx, my);
    };
    ops.geometricTransformBaseOnAffineMatrix = [](const Ops::ConstPixels& p,
                                                  const fund::mmatrix::ZuMMatrix& m) -> Ops::PixelsRef {
        return ZuPixelFilter::geometricTransformBaseOnAffineMatrix(p, m);
    };
    return ops;
}

} // namespace

ImageProcessorPixelOps& ImageProcessor::pixelOps() {
    static ImageProcessorPixelOps ops = bindPixelOps();
    return ops;
}

} // namespace zupkg::tk::lumo
