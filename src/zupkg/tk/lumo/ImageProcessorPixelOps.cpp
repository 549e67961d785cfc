// The pixel filters behind the script's slice rows. Each row calls its
// filter through this one table, so binding a filter is one line here; a
// filter still unbound fails its row with a clear message.
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"

namespace zupkg::tk::lumo {

namespace {

ImageProcessorPixelOps bindPixelOps() {
    ImageProcessorPixelOps ops;
    // Bound as the pixel filters of smoothing, geometry and edges land:
    //   ops.gaussian = ...;  ops.gaussianForColor = ...;  ops.median = ...;
    //   ops.sobel = ...;  ops.suppressNonPeaks = ...;
    //   ops.sobelFilter = ...;  ops.robertsFilter = ...;  ops.prewittFilter = ...;
    //   ops.magnifyBicubic = ...;  ops.magnifyBicubicColor = ...;
    //   ops.geometricTransformBaseOnAffineMatrix = ...;
    return ops;
}

} // namespace

ImageProcessorPixelOps& ImageProcessor::pixelOps() {
    static ImageProcessorPixelOps ops = bindPixelOps();
    return ops;
}

} // namespace zupkg::tk::lumo
