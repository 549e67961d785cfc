// Affine resampling, bicubic magnification and rotation of ZuPixelFilter.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/pixels/ZuUnsignedPixels.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelAccess.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace zupkg::tk::ImageFilter {

using fund::debug::ZuDebug;
using fund::mi::ZuMappedImage;
using fund::mmatrix::ZuConstMMatrix;
using fund::pixels::ZuMemoryPixelBufferm;
using namespace pixelaccess;

namespace {

using Depth = fund::voxels::ZuConstVoxels::Depth;

// The nine entries, read once; only a 3 x 3 matrix maps (x, y, 1).
std::array<double, 9> entriesOf(const ZuConstMMatrix& m, const char* what) {
    if (m.isize() != 3 || m.jsize() != 3)
        throw ZuImageFilterException(std::string(what) + ": the affine matrix is " +
                                     std::to_string(m.isize()) + " x " + std::to_string(m.jsize()) +
                                     ", not 3 x 3");
    std::array<double, 9> a{};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            a[static_cast<size_t>(i * 3 + j)] = m.getValue(i, j);
    return a;
}

// Row i of the product with (x, y, 1), summed in order and kept in single
// precision, as the matrix stores its elements.
double productRow(const std::array<double, 9>& a, int32_t i, int32_t x, int32_t y) {
    // The rounding to float decides samples close to a half: 3.4999999999 becomes 3.5, which
    // rounds to 4, where the double would round to 3. Returning the double would move such samples
    // by a pixel.
    const size_t k = static_cast<size_t>(i) * 3;
    double s = 0;
    s += a[k] * x;
    s += a[k + 1] * y;
    s += a[k + 2] * 1.0;
    return static_cast<float>(s);
}

// Channel 0 is the lowest byte: for 0x123456, channel 1 is 0x34. Any channel outside 0 .. 3
// returns the whole value. The shift is unsigned, so a negative v brings in no sign bits.
int32_t channelOf(int32_t v, int32_t channel) {
    if (channel < 0 || channel > 3) return v;
    return static_cast<int32_t>((static_cast<uint32_t>(v) >> (8 * channel)) & 0xffu);
}

std::string sizeText(const ZuPixelFilter::ZuConstPixels& p) {
    return std::to_string(p.xsize()) + " x " + std::to_string(p.ysize());
}

// One output side: size * mag rounded half to even, at least 1.
int32_t magnifiedSide(int32_t size, double mag, const char* what, const char* axis) {
    // A side of 5 at 0.5 gives 2.5 and becomes 2. A side of 1 at 0.4 rounds to 0 and is refused,
    // as are negative magnifications.
    const int32_t n = rintInt(size * mag);
    if (n < 1)
        throw ZuImageFilterException(std::string(what) + ": the magnification " + axis + " = " +
                                     jsem::numberText(mag) + " of a side of " + std::to_string(size) +
                                     " pixels leaves no pixel");
    return n;
}

// The taps of one output coordinate: the source position's integer part
// and the five weights of offsets -2 .. 2, 0 for neighbours outside.
struct Taps {
    // Holds everything one axis needs for one output coordinate. The two-dimensional weight is the
    // product of an x weight and a y weight, so a list per axis is enough and the kernel is not
    // evaluated for each pixel.
    int32_t base;
    std::array<double, 5> w;
    std::array<bool, 5> inside;
};

// Output i sits at source position i / mag. For mag = 2 and i = 3, p is 1.5 and base is 1. The
// taps are pixels -1 .. 3 with weights 0, -0.125, 0.625, 0.625, -0.125, and pixel -1 is marked as
// outside.
std::vector<Taps> tapsOf(int32_t n, int32_t size, double mag) {
    std::vector<Taps> taps(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double p = i / mag;
        Taps& t = taps[static_cast<size_t>(i)];
        t.base = jsem::d2i(p);
        for (int32_t k = -2; k <= 2; ++k) {
            // 64 bits keep base + k from overflowing when p is very large.
            const int64_t q = int64_t{t.base} + k;
            t.inside[static_cast<size_t>(k + 2)] = q >= 0 && q < size;
            t.w[static_cast<size_t>(k + 2)] = ZuPixelFilter::CBicubic(std::fabs(static_cast<double>(q) - p));
        }
    }
    return taps;
}

// Sums the source pixels around each output position with the weights of both axes. Taps outside
// the source are left out and the rest is not rescaled: on an axis of at least 3 pixels with mag =
// 2, output 1 has the weights 0.625, 0.625 and -0.125, which add up to 1.125.
template <bool Color>
ZuPixelFilter::MemoryPixelsRef magnify(const ZuPixelFilter::ZuConstPixels& src, double magX, double magY,
                                       const char* what) {
    const int32_t nx = magnifiedSide(src.xsize(), magX, what, "x");
    const int32_t ny = magnifiedSide(src.ysize(), magY, what, "y");
    auto out = std::make_shared<ZuMemoryPixelBufferm>(nx, ny, src.depth());
    const std::vector<Taps> tx = tapsOf(nx, src.xsize(), magX);
    const std::vector<Taps> ty = tapsOf(ny, src.ysize(), magY);
    withReaderWriter(src, *out, [&](auto rd, auto wr) {
        for (int32_t y = 0; y < ny; ++y) {
            const Taps& a = ty[static_cast<size_t>(y)];
            for (int32_t x = 0; x < nx; ++x) {
                const Taps& b = tx[static_cast<size_t>(x)];
                std::array<double, 3> sum{0, 0, 0};
                for (int32_t ky = 0; ky < 5; ++ky) {
                    // Skipped before the read, so the reader gets no coordinate outside the
                    // source.
                    if (!a.inside[static_cast<size_t>(ky)]) continue;
                    const int32_t sy = a.base + ky - 2;
                    const double wy = a.w[static_cast<size_t>(ky)];
                    for (int32_t kx = 0; kx < 5; ++kx) {
                        if (!b.inside[static_cast<size_t>(kx)]) continue;
                        const double wx = b.w[static_cast<size_t>(kx)];
                        const int32_t v = rd.get(b.base + kx - 2, sy);
                        if constexpr (Color) {
                            // The three low bytes are filtered apart. A weighted sum of packed
                            // values would carry from one colour into the next. The fourth byte is
                            // dropped.
                            for (int32_t c = 0; c < 3; ++c)
                                sum[static_cast<size_t>(c)] += channelOf(v, c) * wy * wx;
                        } else {
                            sum[0] += v * wy * wx;
                        }
                    }
                }
                // Each colour is brought into 0 .. 255 before packing. An overshoot to 300 would
                // otherwise add 1 to the next colour and leave 44 in its own. The single-channel
                // branch passes its rounded sum on without this limit.
                if constexpr (Color)
                    wr.set(x, y,
                           ZuPixelFilter::getIntBicubic(sum[0]) + 256 * ZuPixelFilter::getIntBicubic(sum[1]) +
                               65536 * ZuPixelFilter::getIntBicubic(sum[2]));
                else
                    wr.set(x, y, rintInt(sum[0]));
            }
        }
    });
    return out;
}

} // namespace

// Walks over the output and asks where each pixel comes from, so the matrix has to map output
// coordinates to source coordinates. This way no output pixel is hit twice or missed by rounding.
// The third matrix row is not used, and the result is BP32 whatever the source's depth.
std::shared_ptr<ZuMappedImage>
ZuPixelFilter::geometricTransformBaseOnAffineMatrix(const ZuConstPixels& src, const ZuConstMMatrix& affine) {
    const auto a = entriesOf(affine, "geometricTransformBaseOnAffineMatrix");
    const int32_t xs = src.xsize(), ys = src.ysize();
    auto out = std::make_shared<ZuMappedImage>(xs, ys, 1, Depth::BP32);
    // The samples are nearest-pixel: a bilinear blend with zero fractions,
    // which is the pixel's own three colour bytes.
    withReaderWriter(src, *out, [&](auto rd, auto wr) {
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                const int32_t sx = rintInt(productRow(a, 0, x, y));
                const int32_t sy = rintInt(productRow(a, 1, x, y));
                // The pixel to the right and the one below must exist too, although a single pixel
                // is read. With xs = 4 the largest sx accepted is 2. The sum is taken in 64 bits
                // because sx may be the largest int32_t. Output pixels that fail the test are not
                // written.
                if (sx >= 0 && int64_t{sx} + 1 < xs && sy >= 0 && int64_t{sy} + 1 < ys)
                    wr.set(x, y, rd.get(sx, sy) & 0xffffff);
            }
    });
    return out;
}

// Works like the base form but divides by the third row's product, rounds halves up and writes 0
// where no sample is found, so old contents of dst do not show through. A null dst is replaced by
// a new image of the source's size and depth. The image written to is returned in either case.
ZuPixelFilter::PixelsRef ZuPixelFilter::geometricTransformColor(const ZuConstPixels& src,
                                                                const ZuConstMMatrix& affine, PixelsRef dst) {
    const auto a = entriesOf(affine, "geometricTransformColor");
    const int32_t xs = src.xsize(), ys = src.ysize();
    if (!dst) dst = std::make_shared<ZuMappedImage>(xs, ys, 1, src.depth());
    ZuPixels& out = *dst;
    // A larger destination is accepted, and its part beyond the source's size keeps its contents.
    if (out.xsize() < xs || out.ysize() < ys)
        throw jsem::IndexError("geometricTransformColor: the destination of " + sizeText(out) +
                               " pixels does not hold the source's " + sizeText(src));
    // Every value is found before the first write, so a sample that falls
    // outside the source leaves dst as it was.
    std::vector<int32_t> values(static_cast<size_t>(xs) * static_cast<size_t>(ys));
    withReader(src, [&](auto rd) {
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                const double u = productRow(a, 0, x, y), v = productRow(a, 1, x, y),
                             w = productRow(a, 2, x, y);
                // For a last row of 0 0 1 the divisor is 1 and the quotients are u and v
                // themselves.
                const int32_t sx = halfUp(u / w), sy = halfUp(v / w);
                int32_t value = 0;
                // The bounds asked here are those of the destination. With a source 4 wide and a
                // destination 6 wide, sx = 3 passes this test and raises the failure below, while
                // sx = 5 fails it and gives 0. The first call also rejects values so large that sx
                // + 1 would overflow.
                if (out.checkIndex(sx, sy) && out.checkIndex(sx + 1, sy + 1)) {
                    if (int64_t{sx} + 1 >= xs || int64_t{sy} + 1 >= ys)
                        throw jsem::IndexError(
                            "geometricTransformColor: (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") samples (" + std::to_string(sx) + ", " + std::to_string(sy) +
                            "), whose neighbours lie outside the source of " + sizeText(src) + " pixels");
                    value = rd.get(sx, sy) & 0xffffff;
                }
                values[static_cast<size_t>(y) * static_cast<size_t>(xs) + static_cast<size_t>(x)] = value;
            }
    });
    withWriter(out, [&](auto wr) {
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                wr.set(x, y,
                       values[static_cast<size_t>(y) * static_cast<size_t>(xs) + static_cast<size_t>(x)]);
    });
    return dst;
}

// Treats each pixel as one number. Packed colours need magnifyBicubicColor, which filters the
// bytes apart.
ZuPixelFilter::MemoryPixelsRef ZuPixelFilter::magnifyBicubic(const ZuConstPixels& src, double magX,
                                                             double magY) {
    return magnify<false>(src, magX, magY, "magnifyBicubic");
}

ZuPixelFilter::MemoryPixelsRef ZuPixelFilter::magnifyBicubicColor(const ZuConstPixels& src, double magX,
                                                                  double magY) {
    return magnify<true>(src, magX, magY, "magnifyBicubicColor");
}

// Limits before rounding, as the kernel's negative weights can carry a sum below 0 or above 255.
// Halves go to the even neighbour, so 254.5 gives 254.
int32_t ZuPixelFilter::getIntBicubic(double v) {
    if (v < 0) return 0;
    if (v > 255) return 255;
    return rintInt(v);
}

// Turns src about (cx, cy) into dst and returns dst. A pixel without a full set of source
// neighbours keeps what dst held, so the caller decides the background by filling dst first.
// Source pixels are read while dst is being written, so the two must not share storage.
ZuPixelFilter::ZuPixels& ZuPixelFilter::rotate(const ZuConstPixels& src, int32_t cx, int32_t cy, double angle,
                                               ZuPixels& dst) {
    // For in-memory images a point whose four neighbours (found as
    // getRotValue finds them) leave the image is skipped without raising the
    // failure it would meet: raising one per pixel outside the turned image
    // costs far more than the turn itself.
    const bool bounded = sliceOf(src).has_value();
    const double c = std::cos(angle), s = std::sin(angle);
    const int32_t xs = src.xsize(), ys = src.ysize();
    auto inside = [&](int32_t x, int32_t y) { return x >= 0 && x < xs && y >= 0 && y < ys; };
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x) {
            if (bounded) {
                const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
                // Turns the output point back to its place in the source. For a quarter turn about
                // (5, 5), the output (6, 5) comes from (5, 4). This must stay in step with
                // getRotValue, or pixels would be skipped that it could deliver.
                const double X = cx + dx * c + dy * s, Y = cy - dx * s + dy * c;
                const int32_t x0 = jsem::d2i(X), x1 = jsem::d2i(X + 1), y0 = jsem::d2i(Y),
                              y1 = jsem::d2i(Y + 1);
                if (!inside(x0, y0) || !inside(x1, y0) || !inside(x0, y1) || !inside(x1, y1)) continue;
            }
            try {
                dst.setValue(x, y, Stdlib::ZuLib::getRotValue(x, y, src, cx, cy, angle));
            } catch (const jsem::Failure&) {
                // A point whose neighbours lie outside, or a pixel dst does
                // not hold, keeps dst's value.
            }
        }
    return dst;
}

// Turns a whole image about (xs / 2, ys / 2) into a new one of the same size and depth. A standard
// exception is reported through ZuDebug and becomes a null result, so the caller has to test what
// it gets.
std::shared_ptr<fund::pnm::ZuPnm> ZuPixelFilter::rotate(const std::shared_ptr<fund::pnm::ZuPnm>& pnm,
                                                        double angle) {
    try {
        if (!pnm) throw jsem::NullReference("rotate: no image to turn");
        const int32_t xs = pnm->xsize(), ys = pnm->ysize();
        auto buffer = std::make_shared<ZuMemoryPixelBufferm>(xs, ys, pnm->depth());
        auto result = std::make_shared<fund::pnm::ZuPnm>(buffer);
        const fund::pixels::ZuUnsignedPixels view(pnm);
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                // This inner try limits a failure to its own pixel. Without it the first corner
                // turned out of the image would end in the outer handler and cost the whole
                // result.
                try {
                    result->setValue(x, y, 0, Stdlib::ZuLib::getRotValue(x, y, view, xs / 2, ys / 2, angle));
                } catch (const jsem::Failure&) {
                    // As in the general form: the pixel keeps its 0.
                }
            }
        return result;
    } catch (const std::exception& failure) {
        ZuDebug::treatException(failure);
        return nullptr;
    }
}

} // namespace zupkg::tk::ImageFilter
