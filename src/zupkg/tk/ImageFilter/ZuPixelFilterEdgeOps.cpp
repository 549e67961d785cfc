// The Prewitt, Sobel and Roberts operators, non-peak suppression and the
// multi-scale edge strength of ZuPixelFilter.
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelAccess.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace zupkg::tk::ImageFilter {

using fund::debug::ZuDebug;
using fund::pixels::ZuMemoryPixelBufferm;
using namespace pixelaccess;

namespace {

using Depth = fund::voxels::ZuConstVoxels::Depth;

std::string sizeText(const ZuPixelFilter::ZuConstPixels& p) {
    return std::to_string(p.xsize()) + " x " + std::to_string(p.ysize());
}

// The typed writers do not test positions: every output must hold the
// source's pixels, else the operator fails before its first write.
void checkOutput(const ZuPixelFilter::ZuConstPixels& src, const ZuPixelFilter::ZuConstPixels& out,
                 const char* what, const char* role) {
    // Only width and height are compared, and a larger output passes: operators write at the
    // source's own coordinates, so its extra columns and rows keep their old content.
    if (out.xsize() < src.xsize() || out.ysize() < src.ysize())
        throw jsem::IndexError(std::string(what) + ": the " + role + " image of " + sizeText(out) +
                               " pixels is smaller than the source of " + sizeText(src) + " pixels");
}

// The platform's int arithmetic: |v| wraps at the smallest int.
int32_t abs32(int32_t v) {
    return v < 0 ? jsem::l2i(-int64_t{v}) : v;
}

// The strength is the sum of the absolute derivatives, not the root of their squares: gx = 3 and
// gy = -4 give 7, not 5. The sum is formed in 64 bits because two 32-bit terms can exceed the int
// range.
int32_t magnitudeOf(int32_t gx, int32_t gy) {
    return jsem::l2i(int64_t{abs32(gx)} + abs32(gy));
}

// The signed angle in degrees, from -180 to 180, times scale. With scale 1, gy = 1 and gx = 1 give
// 45, and gy = -1 and gx = 0 give -90. A flat spot gives 0, since atan2(0, 0) is 0.
int32_t angleForm(int32_t gy, int32_t gx, double scale) {
    return rintInt(scale * (std::atan2(gy, gx) / 3.141592653589793 * 180));
}

// Negative angles are moved up by a full turn first, so codes do not go below 0 for a positive
// step. With 45 degrees per code, gy = -1 and gx = 0 give -90, then 270, then code 6. An angle
// just under 360 rounds up to code 8, not back to 0, so readers of the codes must accept both for
// the same direction.
int32_t codeForm(int32_t gy, int32_t gx, int32_t degreesPerCode) {
    double a = std::atan2(gy, gx);
    if (a < 0) a += 6.283185307179586;
    return halfUp(a * 180 / 3.141592653589793 / degreesPerCode);
}

// Zero would become the divisor in codeForm. Negative steps are let through.
void checkCode(int32_t degreesPerCode, const char* what) {
    if (degreesPerCode == 0)
        throw ZuImageFilterException(std::string(what) + ": 0 degrees per direction code");
}

// A direction form over small derivatives, looked up: in smooth regions and
// noise most gradients are small, and each entry is the form itself, so a
// look-up gives exactly what the computation gives.
template <class Form> class DirectionTable {
public:
    // A wider table for large images, where building it costs little
    // beside the pixels it saves.
    DirectionTable(Form form, int64_t pixels)
        : form_(form), half_(pixels >= (int64_t{1} << 20) ? 256 : 64),
          table_(static_cast<size_t>(4 * half_ * half_)) {
        // Both derivatives run over [-half_, half_), which makes (2 * half_) squared entries:
        // 16384 for a half of 64 and 262144 for 256.
        for (int32_t gy = -half_; gy < half_; ++gy)
            for (int32_t gx = -half_; gx < half_; ++gx)
                table_[index(gx, gy)] = form_(gy, gx);
    }
    // Takes gy before gx, the order of atan2 and of the forms. Swapping them still compiles but
    // mirrors the angle.
    int32_t operator()(int32_t gy, int32_t gx) const {
        // The upper bound is excluded, as in the constructor's loops: with a half of 64, -64 is
        // looked up and 64 is computed.
        if (gx >= -half_ && gx < half_ && gy >= -half_ && gy < half_) return table_[index(gx, gy)];
        return form_(gy, gx);
    }

private:
    // Takes gx first, unlike the call operator. Each gy has a row of 2 * half_ entries, and adding
    // half_ shifts negative derivatives to offsets from 0: with a half of 64, (0, 0) lands at 64 *
    // 128 + 64 = 8256.
    size_t index(int32_t gx, int32_t gy) const {
        return static_cast<size_t>(gy + half_) * static_cast<size_t>(2 * half_) +
               static_cast<size_t>(gx + half_);
    }
    Form form_;
    // Must stay declared before table_: members are initialized in declaration order, and the
    // table's size is computed from this one.
    int32_t half_;
    std::vector<int32_t> table_;
};

enum class Op { Prewitt, Sobel };

// The two derivatives of one interior pixel, in 32-bit arithmetic.
template <Op op, class Get> void derivatives(const Get& f, int32_t x, int32_t y, int32_t& gx, int32_t& gy) {
    // The weight of the middle neighbour on each side is the sole difference between the two
    // operators.
    constexpr int64_t c = op == Op::Sobel ? 2 : 1;
    // The neighbours are a, b, d in the row above, l and r beside the pixel, and g, h, k in the
    // row below. The centre pixel is not read. Holding them in 64 bits keeps the weighted sums
    // from overflowing before they are narrowed.
    const int64_t a = f(x - 1, y - 1), b = f(x, y - 1), d = f(x + 1, y - 1);
    const int64_t l = f(x - 1, y), r = f(x + 1, y);
    const int64_t g = f(x - 1, y + 1), h = f(x, y + 1), k = f(x + 1, y + 1);
    // Right column minus left column, so gx is positive where values rise with x; gy is likewise
    // the row below minus the row above. If all three rows read 0, 0, 10, Sobel gives gx = 10 + 20
    // + 10 = 40, Prewitt gives 30, and gy is 0 for both.
    gx = jsem::l2i(d + c * r + k - a - c * l - g);
    gy = jsem::l2i(g + c * h + k - a - c * b - d);
}

// Tells at compile time whether a writer is a Typed one and, if so, exposes its Rule, which
// runOperator needs to build matching writers for the other outputs.
template <class W> struct IsTyped : std::false_type {};
template <class R> struct IsTyped<Typed<R>> : std::true_type { using Rule = R; };

// The results of one operator over its rectangle, row-major, one plane per output.
struct Planes {
    // The upper bounds x1 and y1 are exclusive. These four are declared before planes because the
    // constructor sizes each plane from them.
    int32_t x0, x1, y0, y1;
    std::vector<std::vector<int32_t>> planes;

    Planes(int32_t x0_, int32_t x1_, int32_t y0_, int32_t y1_, size_t count)
        : x0(x0_), x1(x1_), y0(y0_), y1(y1_),
          planes(count, std::vector<int32_t>(static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0))) {}
    // Takes image coordinates, not offsets into the rectangle. For x0 = 1, x1 = 9 and y0 = 1, the
    // pixel (3, 2) is entry 1 * 8 + 2 = 10.
    size_t at(int32_t x, int32_t y) const {
        return static_cast<size_t>(y - y0) * static_cast<size_t>(x1 - x0) + static_cast<size_t>(x - x0);
    }
    // Copies one plane to its output at the original image coordinates; pixels outside the
    // rectangle are not touched.
    void writeTo(size_t plane, ZuPixelFilter::ZuPixels& out) const {
        const auto& v = planes[plane];
        withWriter(out, [&](auto wr) {
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    wr.set(x, y, v[at(x, y)]);
        });
    }
};

// Runs pixel(f, x, y, results) over [x0, x1) x [y0, y1) and writes the
// results to the outputs in order. When the outputs are storage apart from
// the source, the source is read typed a row at a time and each output is
// written after; otherwise every pixel goes through the accessors, x outer
// and y inner, so a source that is also an output sees the writes as they
// are made.
template <size_t N, class Get, class Pixel>
void runOperator(const ZuPixelFilter::ZuConstPixels& src, const std::array<ZuPixelFilter::ZuPixels*, N>& outs,
                 int32_t x0, int32_t x1, int32_t y0, int32_t y1, const Get& get, const Pixel& pixel) {
    // One output without a direct slice, or one that is the source itself, sends the whole
    // operator down the accessor path, since all outputs are written in the same loop there.
    bool byRows = sliceOf(src).has_value();
    for (auto* o : outs)
        if (!sliceOf(*o) || sameImage(src, *o)) byRows = false;
    if (!byRows) {
        const VirtualReader rd{&src};
        auto f = [&](int32_t x, int32_t y) { return get(rd, x, y); };
        std::array<int32_t, N> r{};
        for (int32_t x = x0; x < x1; ++x)
            for (int32_t y = y0; y < y1; ++y) {
                // All N results are computed before the first is stored. If an output is also the
                // source, storing earlier would change the pixels that the remaining results still
                // have to read.
                pixel(f, x, y, r);
                for (size_t i = 0; i < N; ++i)
                    outs[i]->setValue(x, y, r[i]);
            }
        return;
    }
    // Outputs of one depth are written typed at once; mixed ones through planes.
    bool oneDepth = true;
    for (auto* o : outs)
        if (o->depth() != outs[0]->depth()) oneDepth = false;
    if (oneDepth) {
        std::array<ZuConstPixels::Direct, N> slices{};
        for (size_t i = 0; i < N; ++i)
            slices[i] = *sliceOf(*outs[i]);
        // Stays false when the writer for the first output is not a Typed one. Nothing has been
        // written in that case, so falling through to the planes is still correct.
        bool done = false;
        withReader(src, [&](auto rd) {
            // Only the first output's writer is resolved by depth. Its rule is then reused for the
            // others, which is valid just because the depths were found equal above.
            withWriter(*outs[0], [&](auto w0) {
                using W = decltype(w0);
                if constexpr (IsTyped<W>::value) {
                    using R = typename IsTyped<W>::Rule;
                    std::array<W, N> w;
                    for (size_t i = 0; i < N; ++i)
                        w[i] = typedOf<R>(slices[i], outs[i]->currentZ());
                    // Each output is addressed at its own current z, so the outputs need not stand
                    // at the same slice.
                    auto f = [&](int32_t x, int32_t y) { return get(rd, x, y); };
                    std::array<int32_t, N> r{};
                    // Rows can be the outer loop here because no output is the source, so the
                    // visiting order cannot change a result.
                    for (int32_t y = y0; y < y1; ++y)
                        for (int32_t x = x0; x < x1; ++x) {
                            pixel(f, x, y, r);
                            for (size_t i = 0; i < N; ++i)
                                w[i].set(x, y, r[i]);
                        }
                    done = true;
                }
            });
        });
        if (done) return;
    }
    // Each result waits as a 32-bit value, so that each output can then be written with a writer
    // for its own depth. The cost is 4 bytes per pixel and output: four outputs of a 1000 x 1000
    // image with a one-pixel border left out take about 16 MB.
    Planes planes(x0, x1, y0, y1, N);
    withReader(src, [&](auto rd) {
        auto f = [&](int32_t x, int32_t y) { return get(rd, x, y); };
        std::array<int32_t, N> r{};
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                pixel(f, x, y, r);
                // One index serves all planes, as they share the same rectangle.
                const size_t k = planes.at(x, y);
                for (size_t i = 0; i < N; ++i)
                    planes.planes[i][k] = r[i];
            }
    });
    for (size_t i = 0; i < N; ++i)
        planes.writeTo(i, *outs[i]);
}

auto signedValue = [](const auto& rd, int32_t x, int32_t y) { return rd.get(x, y); };

// Shared body of the Prewitt and Sobel filters. The outermost pixel on each side lacks some of its
// eight neighbours, so it is not computed and the outputs keep what they held there.
template <Op op>
void gradientFilter(const ZuPixelFilter::ZuConstPixels& src, ZuPixelFilter::ZuPixels& gxOut,
                    ZuPixelFilter::ZuPixels& gyOut, ZuPixelFilter::ZuPixels& magnitude,
                    ZuPixelFilter::ZuPixels& direction, double scale, const char* what) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    // An image without interior pixels is no error. This comes before the output checks, so too
    // small an output goes unreported here.
    if (xs < 3 || ys < 3) return;
    checkOutput(src, gxOut, what, "gx");
    checkOutput(src, gyOut, what, "gy");
    checkOutput(src, magnitude, what, "magnitude");
    checkOutput(src, direction, what, "direction");
    // The table is rebuilt for each call because its entries depend on scale. The pixel count is
    // multiplied in 64 bits, as width times height can exceed an int.
    const DirectionTable angle([scale](int32_t gy, int32_t gx) { return angleForm(gy, gx, scale); },
                               int64_t{xs} * ys);
    // The order of the outputs must match the indices of r set in the lambda: gx, gy, magnitude,
    // direction.
    runOperator<4>(src, {&gxOut, &gyOut, &magnitude, &direction}, 1, xs - 1, 1, ys - 1, signedValue,
                   [&](const auto& f, int32_t x, int32_t y, std::array<int32_t, 4>& r) {
                       derivatives<op>(f, x, y, r[0], r[1]);
                       r[2] = magnitudeOf(r[0], r[1]);
                       r[3] = angle(r[1], r[0]);
                   });
}

template <bool Unsigned>
void sobelCodes(const ZuPixelFilter::ZuConstPixels& src, ZuPixelFilter::ZuPixels& magnitude,
                ZuPixelFilter::ZuPixels& direction, int32_t degreesPerCode, const char* what) {
    // Tested before the size, so a zero step fails even for an image that has no interior.
    checkCode(degreesPerCode, what);
    const int32_t xs = src.xsize(), ys = src.ysize();
    if (xs < 3 || ys < 3) return;
    checkOutput(src, magnitude, what, "magnitude");
    checkOutput(src, direction, what, "direction");
    auto get = [](const auto& rd, int32_t x, int32_t y) {
        // The mask keeps the low eight bits, so a wider value is reduced: 261 is read as 5.
        if constexpr (Unsigned)
            return rd.getUnsigned(x, y) & 0xff;
        else
            return rd.get(x, y);
    };
    const DirectionTable code(
        [degreesPerCode](int32_t gy, int32_t gx) { return codeForm(gy, gx, degreesPerCode); },
        int64_t{xs} * ys);
    runOperator<2>(src, {&magnitude, &direction}, 1, xs - 1, 1, ys - 1, get,
                   [&](const auto& f, int32_t x, int32_t y, std::array<int32_t, 2>& r) {
                       int32_t gx, gy;
                       derivatives<Op::Sobel>(f, x, y, gx, gy);
                       r[0] = magnitudeOf(gx, gy);
                       r[1] = code(gy, gx);
                   });
}

} // namespace

void ZuPixelFilter::prewittFilter(const ZuConstPixels& src, ZuPixels& gx, ZuPixels& gy, ZuPixels& magnitude,
                                  ZuPixels& direction, double scale) {
    gradientFilter<Op::Prewitt>(src, gx, gy, magnitude, direction, scale, "prewittFilter");
}

void ZuPixelFilter::sobelFilter(const ZuConstPixels& src, ZuPixels& gx, ZuPixels& gy, ZuPixels& magnitude,
                                ZuPixels& direction, double scale) {
    gradientFilter<Op::Sobel>(src, gx, gy, magnitude, direction, scale, "sobelFilter");
}

void ZuPixelFilter::robertsFilter(const ZuConstPixels& src, ZuPixels& d1, ZuPixels& d2, ZuPixels& magnitude,
                                  ZuPixels& direction, double scale) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    // The operator reads a 2 x 2 block starting at the pixel, so two pixels each way are enough.
    // The loop starts at 0 and leaves out only the last column and the last row.
    if (xs < 2 || ys < 2) return;
    checkOutput(src, d1, "robertsFilter", "d1");
    checkOutput(src, d2, "robertsFilter", "d2");
    checkOutput(src, magnitude, "robertsFilter", "magnitude");
    checkOutput(src, direction, "robertsFilter", "direction");
    const DirectionTable angle([scale](int32_t gy, int32_t gx) { return angleForm(gy, gx, scale); },
                               int64_t{xs} * ys);
    runOperator<4>(src, {&d1, &d2, &magnitude, &direction}, 0, xs - 1, 0, ys - 1, signedValue,
                   [&](const auto& f, int32_t x, int32_t y, std::array<int32_t, 4>& r) {
                       // The differences run along the two diagonals, so the direction is turned
                       // against that of Sobel. Where values step from 0 to 10 with x, d1 is 10
                       // and d2 is -10, which gives -45 at scale 1, while Sobel gives 0.
                       r[0] = jsem::l2i(int64_t{f(x + 1, y + 1)} - f(x, y));
                       r[1] = jsem::l2i(int64_t{f(x, y + 1)} - f(x + 1, y));
                       r[2] = magnitudeOf(r[0], r[1]);
                       r[3] = angle(r[1], r[0]);
                   });
}

void ZuPixelFilter::sobel(const ZuConstPixels& src, ZuPixels& magnitude, ZuPixels& direction,
                          int32_t degreesPerCode) {
    sobelCodes<false>(src, magnitude, direction, degreesPerCode, "sobel");
}

// A step of 45 degrees matches the default of suppressNonPeaks, so the two short forms can be
// chained.
void ZuPixelFilter::sobel(const ZuConstPixels& src, ZuPixels& magnitude, ZuPixels& direction) {
    sobel(src, magnitude, direction, 45);
}

void ZuPixelFilter::sobelUnsigned(const ZuConstPixels& src, ZuPixels& magnitude, ZuPixels& direction,
                                  int32_t degreesPerCode) {
    sobelCodes<true>(src, magnitude, direction, degreesPerCode, "sobelUnsigned");
}

// Keeps a pixel unless it is smaller than one of its two neighbours along the coded direction.
// Equal neighbours do not suppress each other, so a ridge two equal pixels wide survives whole.
// degreesPerCode must be the step with which the direction image was made.
void ZuPixelFilter::suppressNonPeaks(const ZuConstPixels& magnitude, const ZuConstPixels& direction,
                                     ZuPixels& out, int32_t degreesPerCode) {
    const int32_t xs = magnitude.xsize(), ys = magnitude.ysize();
    if (xs < 3 || ys < 3) return;
    checkOutput(magnitude, direction, "suppressNonPeaks", "direction");
    checkOutput(magnitude, out, "suppressNonPeaks", "output");
    // The neighbours to compare along the coded direction.
    auto sector = [&](int32_t code, int32_t x, int32_t y, std::array<int32_t, 4>& n) {
        // Turns the code back into degrees, and opposite directions share a pair of neighbours.
        // With a step of 45, code 3 gives 135 and the last branch, while code 8 gives 360 and the
        // same horizontal pair as code 0. Any negative product also takes the first branch.
        const double a = jsem::l2i(int64_t{degreesPerCode} * code);
        if (a < 22.5 || (a >= 157.5 && a < 202.5) || a >= 337.5)
            n = {x - 1, y, x + 1, y};
        else if (a < 67.5 || (a >= 202.5 && a < 247.5))
            n = {x - 1, y - 1, x + 1, y + 1};
        else if (a < 112.5 || (a >= 247.5 && a < 292.5))
            n = {x, y - 1, x, y + 1};
        else
            n = {x + 1, y - 1, x - 1, y + 1};
    };
    // The magnitude and direction may be one image, as both are only read; what matters is that
    // out is neither of them.
    const bool apart = sliceOf(magnitude) && sliceOf(direction) && sliceOf(out) &&
                       !sameImage(magnitude, out) && !sameImage(direction, out);
    if (!apart) {
        // An out that is the magnitude or the direction image sees the
        // writes as they are made: both passes x outer, y inner.
        for (int32_t x = 1; x < xs - 1; ++x)
            for (int32_t y = 1; y < ys - 1; ++y)
                out.setValue(x, y, magnitude.getValue(x, y));
        std::array<int32_t, 4> n{};
        for (int32_t x = 1; x < xs - 1; ++x)
            for (int32_t y = 1; y < ys - 1; ++y) {
                const int32_t m = magnitude.getValue(x, y);
                sector(direction.getValue(x, y), x, y, n);
                // When out is the magnitude image, zeros already written take part in later
                // comparisons. For a row 9, 7, 5, 0 with code 0 throughout, 7 is cleared first and
                // 5 then survives beside the zero; with a separate out, 5 would be cleared too.
                if (m < magnitude.getValue(n[0], n[1]) || m < magnitude.getValue(n[2], n[3]))
                    out.setValue(x, y, 0);
            }
        return;
    }
    Planes plane(1, xs - 1, 1, ys - 1, 1);
    withReader(magnitude, [&](auto rm) {
        withReader(direction, [&](auto rd) {
            std::array<int32_t, 4> n{};
            for (int32_t y = 1; y < ys - 1; ++y)
                for (int32_t x = 1; x < xs - 1; ++x) {
                    const int32_t m = rm.get(x, y);
                    sector(rd.get(x, y), x, y, n);
                    // The neighbours of an interior pixel may lie on the border, so border
                    // magnitudes can suppress a pixel although they are not written to out
                    // themselves.
                    const bool low = m < rm.get(n[0], n[1]) || m < rm.get(n[2], n[3]);
                    plane.planes[0][plane.at(x, y)] = low ? 0 : m;
                }
        });
    });
    plane.writeTo(0, out);
}

void ZuPixelFilter::suppressNonPeaks(const ZuConstPixels& magnitude, const ZuConstPixels& direction,
                                     ZuPixels& out) {
    suppressNonPeaks(magnitude, direction, out, 45);
}

void ZuPixelFilter::restrainNonPeaks(const ZuConstPixels& magnitude, const ZuConstPixels& direction,
                                     ZuPixels& out, int32_t degreesPerCode) {
    suppressNonPeaks(magnitude, direction, out, degreesPerCode);
}

// Multiplies, for each pixel, the edge strengths found at the given radii, so a response has to
// persist across scales to stay high. The products are then spread over the 16-bit range of a new
// image. An empty list of radii gives an all-zero image.
ZuPixelFilter::MemoryPixelsRef ZuPixelFilter::rosenfeld(const ZuConstPixels& img,
                                                        const std::vector<int32_t>& radii) {
    // All radii are tested before any work is done; each is later used as a divisor and a loop
    // length.
    for (size_t i = 0; i < radii.size(); ++i)
        if (radii[i] < 1)
            throw ZuImageFilterException("rosenfeld: radius " + std::to_string(i) + " is " +
                                         std::to_string(radii[i]) + ", below 1");
    const int32_t xs = img.xsize(), ys = img.ysize();
    auto out = std::make_shared<ZuMemoryPixelBufferm>(xs, ys, Depth::BP16);
    std::vector<double> value(static_cast<size_t>(xs) * static_cast<size_t>(ys), 0.0);
    // Starting values outside the possible range: a product is never below 0. If no scale is
    // computed anywhere, largest stays below smallest and the final loop writes zeros.
    double largest = -1, smallest = DBL_MAX;
    withReader(img, [&](auto rd) {
        for (int32_t x = 0; x < xs; ++x)
            for (int32_t y = 0; y < ys; ++y) {
                double p = 1;
                double& v = value[static_cast<size_t>(y) * static_cast<size_t>(xs) + static_cast<size_t>(x)];
                for (const int32_t t : radii) {
                    // The window runs from x - t + 1 to x + t, so it reaches one pixel further
                    // right than left. For width 10 and t = 2, x may be 1 to 7. The sums are
                    // 64-bit so that a huge radius cannot overflow.
                    if (int64_t{x} + t >= xs || int64_t{x} - t + 1 < 0 || int64_t{y} + t >= ys ||
                        int64_t{y} - t + 1 < 0) {
                        // The reads of this scale reach outside: the image
                        // raises its own failure, which is reported.
                        try {
                            for (int32_t u = 1; u <= t; ++u) {
                                (void)img.getValue(x + u, y);
                                (void)img.getValue(x - u + 1, y);
                            }
                            for (int32_t u = 1; u <= t; ++u) {
                                (void)img.getValue(x, y + u);
                                (void)img.getValue(x, y - u + 1);
                            }
                            // Reached only if none of the reads above threw, so that a scale
                            // reaching outside is reported in either case.
                            throw jsem::IndexError("rosenfeld: the scale " + std::to_string(t) + " at (" +
                                                   std::to_string(x) + ", " + std::to_string(y) +
                                                   ") reaches outside the image of " + sizeText(img) +
                                                   " pixels");
                        } catch (const jsem::Failure& failure) {
                            ZuDebug::treatException(failure);
                        }
                        // Only this scale is dropped. The product so far stays as it is, and the
                        // other radii are still tried.
                        continue;
                    }
                    double gx = 0, gy = 0;
                    // Adds the t pixels to the right and subtracts t pixels that include x itself.
                    // For t = 2 that is (x+1) + (x+2) - x - (x-1), so the edge is measured between
                    // x and x + 1.
                    for (int32_t u = 1; u <= t; ++u)
                        gx += static_cast<double>(rd.get(x + u, y)) - rd.get(x - u + 1, y);
                    for (int32_t u = 1; u <= t; ++u)
                        gy += static_cast<double>(rd.get(x, y + u)) - rd.get(x, y - u + 1);
                    // Dividing by t turns the sums into a difference of means, which keeps
                    // strengths comparable between radii: a step of 10 gives 10 at each scale that
                    // fits.
                    const double ax = gx / t, ay = gy / t;
                    p = p * std::sqrt(ax * ax + ay * ay);
                    v = p;
                    // The range takes in the product after each scale, not just the last one. With
                    // strengths 10 and then 4, both 10 and 40 are counted.
                    if (p > largest) largest = p;
                    if (p < smallest) smallest = p;
                }
            }
    });
    withWriter(*out, [&](auto wr) {
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                // Equal strengths (or none computed) have no range to spread.
                if (!(largest > smallest)) {
                    wr.set(x, y, 0);
                    continue;
                }
                const double v =
                    value[static_cast<size_t>(y) * static_cast<size_t>(xs) + static_cast<size_t>(x)];
                // Maps smallest to 0 and largest to 65535. With a range of 0 to 40, a product of
                // 10 becomes 16383.75 before the conversion to int.
                wr.set(x, y, jsem::d2i((v - smallest) / (largest - smallest) * 65535));
            }
    });
    return out;
}

} // namespace zupkg::tk::ImageFilter
