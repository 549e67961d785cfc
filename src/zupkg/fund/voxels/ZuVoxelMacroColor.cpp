// The colour functions of ZuVoxelMacro.
#include <cmath>
#include <cstdlib>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace zupkg::fund::voxels {

namespace {

// Element i of a colour array, or an index failure naming it.
double at(const std::vector<double>& a, size_t i) {
    if (i >= a.size())
        throw jsem::IndexError("Index " + std::to_string(i) + " out of bounds for length " +
                               std::to_string(a.size()));
    return a[i];
}

void put(std::vector<double>& a, size_t i, double v) {
    if (i >= a.size())
        throw jsem::IndexError("Index " + std::to_string(i) + " out of bounds for length " +
                               std::to_string(a.size()));
    a[i] = v;
}

// The three values of a colour array, read before anything is written, so
// that in and out may be one array.
struct Triple {
    double a, b, c;
};

// Braced values are evaluated left to right, so an array that is too short fails on its first
// missing element: with length 1 the failure names index 1.
Triple read3(const std::vector<double>& v) {
    return {at(v, 0), at(v, 1), at(v, 2)};
}

// Stores into existing elements and never resizes, so out must already hold three. With only two,
// elements 0 and 1 are overwritten before the failure for index 2 is raised; elements past the
// third keep their values.
std::vector<double>& write3(std::vector<double>& out, double a, double b, double c) {
    put(out, 0, a);
    put(out, 1, b);
    put(out, 2, c);
    return out;
}

int32_t clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Rounds half to even, as rint does in the default rounding mode, without
// the library call: below 2^52 adding and taking away 2^52 leaves exactly
// the rounded value; NaN, infinities and larger values are whole already.
inline double rintEven(double v) {
    // 2^52, the size from which a double has no fraction bits, so the addition itself rounds: 2.5
    // + k lies midway between k + 2 and k + 3, and the tie goes to the even one, leaving 2.
    constexpr double k = 4503599627370496.0;
    double a = std::fabs(v);
    // Written as a negated comparison so that NaN, for which a < k is false, is returned here too.
    if (!(a < k)) return v;
    // The rounding is done on the magnitude; the sign is put back last, so -2.5 gives -2 and -0.3
    // gives -0.0.
    return std::copysign((a + k) - k, v);
}

// Half to even, then toward zero with saturation (NaN as 0).
inline int32_t rintToInt(double v) {
    return jsem::d2i(rintEven(v));
}

// The weights add up to 1, so equal channels keep their value. yc1c22rgb solves this same equation
// for green, so the constants there must change together with these.
double luminance(double r, double g, double b) {
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

// The breaks lie 170/3 apart, and 4.5 * 170/3 = 255, so a channel runs through its full range in
// one segment and neighbouring segments meet without a jump.
constexpr double kBreak1 = 85.0 / 3; // 28.333333333333332
constexpr double kBreak2 = 85.0;
constexpr double kBreak3 = 425.0 / 3; // 141.66666666666666
constexpr double kBreak4 = 595.0 / 3; // 198.33333333333334
constexpr double kSlope = 4.5;

// One channel of the rainbow: rounded, converted and cut to its low byte.
inline int32_t channel(double v) {
    // The mask wraps and does not clamp. Within 0..255 the segments stay in byte range, but t =
    // 256 in the last one gives -4.5, rounded to -4, which becomes 252.
    return rintToInt(v) & 0xff;
}

// The rainbow map of s after scaling from [min, max]; below min 0, above max 255.
int32_t scaled(double v, double min, double max, double range) {
    // When v, min and max are all equal, neither test holds and 0 / 0 makes s NaN, which the map
    // turns into pure red. The range comes from the caller because the callers compute it
    // differently. With 50 in [0, 100], s is 127.5.
    double s;
    if (v < min)
        s = 0;
    else if (v > max)
        s = 255;
    else
        s = (v - min) / range * 255;
    return ZuVoxelMacro::int2PseudoColor2(s);
}

// Callers form their sums in int64_t, where three int32_t operands cannot overflow, and narrow
// only the result.
int32_t wrap(int64_t v) {
    return jsem::l2i(v);
}

} // namespace

// A channel outside 0..3 is not an error: the packed value comes back unchanged.
int32_t ZuVoxelMacro::int2rgba(int32_t v, int32_t channel) {
    switch (channel) {
    case 0:
        return int2red(v);
    case 1:
        return int2green(v);
    case 2:
        return int2blue(v);
    case 3:
        return int2alpha(v);
    default:
        return v;
    }
}

std::vector<double>& ZuVoxelMacro::int2rgb(int32_t v, std::vector<double>& rgb) {
    return write3(rgb, int2red(v), int2green(v), int2blue(v));
}

// Rounding absorbs the floating-point error of the weighted sum, so three channels of 128 give 128
// again.
int32_t ZuVoxelMacro::int2y(int32_t v) {
    return rintToInt(luminance(int2red(v), int2green(v), int2blue(v)));
}

// Red sits in the lowest byte. Each component is cut to its low byte, so 256 becomes 0 and -1
// becomes 255; rgb2intSafe clamps instead. For example, (1, 2, 3) packs to 1 + 512 + 196608 =
// 197121.
int32_t ZuVoxelMacro::rgb2int(int32_t r, int32_t g, int32_t b) {
    return (r & 0xff) | (g & 0xff) << 8 | (b & 0xff) << 16;
}

// Rounds before clamping: 254.5 becomes 254, 300 becomes 255, and NaN becomes 0. The conversion
// saturates, so even huge values still clamp to the correct end.
int32_t ZuVoxelMacro::rgb2int(const std::vector<double>& rgb) {
    int32_t r = clamp255(rintToInt(at(rgb, 0)));
    int32_t g = clamp255(rintToInt(at(rgb, 1)));
    int32_t b = clamp255(rintToInt(at(rgb, 2)));
    return r + 256 * g + 65536 * b;
}

int32_t ZuVoxelMacro::rgb2intSafe(int32_t r, int32_t g, int32_t b) {
    return clamp255(r) + 256 * clamp255(g) + 65536 * clamp255(b);
}

// The components are added, not masked, so one outside 0..255 carries into its neighbour: r = 256
// raises green by 1. Unsigned arithmetic lets an alpha of 128 or more reach the sign bit without
// signed overflow; a = 255 alone gives -16777216.
int32_t ZuVoxelMacro::rgba2int(int32_t r, int32_t g, int32_t b, int32_t a) {
    uint32_t sum = static_cast<uint32_t>(r) + (static_cast<uint32_t>(g) << 8) +
                   (static_cast<uint32_t>(b) << 16) + (static_cast<uint32_t>(a) << 24);
    return static_cast<int32_t>(sum);
}

// The differences are left unscaled: (255, 0, 0) gives y = 76.245, c1 = 178.755 and c2 = -76.245.
std::vector<double>& ZuVoxelMacro::rgb2yc1c2(const std::vector<double>& rgb, std::vector<double>& out) {
    auto [r, g, b] = read3(rgb);
    double y = luminance(r, g, b);
    return write3(out, y, r - y, b - y);
}

// Red and blue are rounded first, and green is then solved from those rounded values, so that the
// three together fit y as closely as whole numbers allow. Nothing is clamped, so results can fall
// outside 0..255; rgb2int on the array clamps them.
std::vector<double>& ZuVoxelMacro::yc1c22rgb(const std::vector<double>& ycc, std::vector<double>& out) {
    auto [y, c1, c2] = read3(ycc);
    double r = rintEven(c1 + y);
    double b = rintEven(c2 + y);
    double g = rintEven((y - 0.299 * r - 0.114 * b) / 0.587);
    return write3(out, r, g, b);
}

// c1 takes the sine's place and c2 the cosine's, so the angle is 0 along positive c2; ysh2yc1c2
// relies on this same order. For c1 = 3 and c2 = 4, s is 5 and h about 0.6435, and 5 * sin(h)
// leads back to 3.
std::vector<double>& ZuVoxelMacro::yc1c22ysh(const std::vector<double>& ycc, std::vector<double>& out) {
    auto [y, c1, c2] = read3(ycc);
    return write3(out, y, std::sqrt(c1 * c1 + c2 * c2), std::atan2(c1, c2));
}

std::vector<double>& ZuVoxelMacro::ysh2yc1c2(const std::vector<double>& ysh, std::vector<double>& out) {
    auto [y, s, h] = read3(ysh);
    return write3(out, y, s * std::sin(h), s * std::cos(h));
}

// Bits 0-1 drive red, 2-3 green and 4-5 blue, each pair times 85 to reach 0, 85, 170 or 255.
// Higher bits are ignored, so colours repeat every 64 values. For example, 27 holds the pairs 3,
// 2, 1 and gives (255, 170, 85).
int32_t ZuVoxelMacro::int2PseudoColor(int32_t v) {
    return (v & 3) * 85 | ((v >> 2) & 3) * 85 << 8 | ((v >> 4) & 3) * 85 << 16;
}

int32_t ZuVoxelMacro::int2PseudoColor(int32_t v, int32_t mode) {
    switch (mode) {
    case 1:
        return int2PseudoColor(v);
    case 2:
        return int2PseudoColor2(static_cast<double>(v));
    default:
        return v;
    }
}

// As t grows, the colour runs from violet to blue, cyan, green, yellow and red, with one channel
// moving per segment. Anything below 1, negatives included, is black.
int32_t ZuVoxelMacro::int2PseudoColor2(double t) {
    // Red | green << 8 | blue << 16, the fixed channels written as they are.
    if (t < 1) return 0;
    // The first segment is entered partway: at t = 1 red is already down to 4.5 * 27.33 = 123, and
    // it reaches 0 at the break.
    if (t < kBreak1) return channel(-kSlope * (t - kBreak1)) | 255 << 16;
    if (t < kBreak2) return channel(kSlope * (t - kBreak1)) << 8 | 255 << 16;
    if (t < kBreak3) return 255 << 8 | channel(-kSlope * (t - kBreak3)) << 16;
    if (t < kBreak4) return channel(kSlope * (t - kBreak3)) | 255 << 8;
    // NaN falls through to here as well: pure red.
    return 255 | channel(-kSlope * (t - 255)) << 8;
}

int32_t ZuVoxelMacro::int2PseudoColor2(double v, double min, double max) {
    return scaled(v, min, max, max - min);
}

// The bounds are widened before subtracting, since INT32_MAX - INT32_MIN does not fit an int32_t.
int32_t ZuVoxelMacro::int2PseudoColor2(int32_t v, int32_t min, int32_t max) {
    return scaled(v, min, max, static_cast<double>(max) - static_cast<double>(min));
}

// Mirrors v inside its interval, which runs the rainbow backwards: 10 in [0, 100] is coloured as
// 90.
int32_t ZuVoxelMacro::int2PseudoColor3(int32_t v, int32_t min, int32_t max) {
    return int2PseudoColor2(wrap(static_cast<int64_t>(max) + min - v), min, max);
}

int32_t ZuVoxelMacro::int2PseudoColor4(int32_t v, int32_t min, int32_t max) {
    if (v < 0) return 0;
    double range = wrap(static_cast<int64_t>(max) - min);
    double base = min + range / 9;
    double p = base + static_cast<double>(wrap(static_cast<int64_t>(max) - v)) * 8 / 9;
    // A v above max would fall below base, so it is held there and keeps the blue end.
    double q = base < p ? p : base;
    return scaled(q, min, max, range);
}

// Inverts int2PseudoColor4 over [0, 255] by trying all 256 inputs and taking the smallest sum of
// channel differences. Byte channels differ by at most 765 in total, so the start value always
// loses to t = 0; the strict comparison keeps the lowest t on a tie.
int32_t ZuVoxelMacro::pseudoColor42Int(int32_t c) {
    int32_t best = 100000;
    int32_t result = 0;
    for (int32_t t = 0; t < 256; ++t) {
        int32_t k = int2PseudoColor4(t, 0, 255);
        int32_t d = std::abs(int2red(c) - int2red(k)) + std::abs(int2green(c) - int2green(k)) +
                    std::abs(int2blue(c) - int2blue(k));
        if (d < best) {
            best = d;
            result = t;
        }
    }
    return result;
}

// Returns red, green and blue planes in that order, each holding 0..255; bits 24 and up are
// dropped.
std::vector<std::shared_ptr<ZuMemoryVoxelBuffer16>>
ZuVoxelMacro::decomposeColorImage(const ZuConstVoxels& src) {
    int32_t xs = src.xsize(), ys = src.ysize(), zs = src.zsize();
    std::vector<std::shared_ptr<ZuMemoryVoxelBuffer16>> planes;
    std::vector<int16_t*> base;
    for (int c = 0; c < 3; ++c) {
        planes.push_back(std::make_shared<ZuMemoryVoxelBuffer16>(xs, ys, zs));
        auto direct = planes.back()->directVoxels();
        base.push_back(direct ? static_cast<int16_t*>(direct->data) : nullptr);
    }
    // Raw writes are used for all three planes or for none, so store needs only one test.
    bool toArrays = base[0] && base[1] && base[2];
    // The index i must advance with x fastest, then y, then z, because the raw branch ignores the
    // coordinates.
    auto store = [&](int64_t i, int32_t x, int32_t y, int32_t z, int32_t v) {
        if (toArrays) {
            base[0][i] = static_cast<int16_t>(v & 0xff);
            base[1][i] = static_cast<int16_t>((v >> 8) & 0xff);
            base[2][i] = static_cast<int16_t>((v >> 16) & 0xff);
        } else {
            planes[0]->setValue(x, y, z, v & 0xff);
            planes[1]->setValue(x, y, z, (v >> 8) & 0xff);
            planes[2]->setValue(x, y, z, (v >> 16) & 0xff);
        }
    };
    auto from = src.directVoxels();
    if (from && toArrays && xs > 0 && ys > 0 && zs > 0) {
        // The depth selects the rule type once for the whole image, so the inner loop reads voxels
        // without a depth test for each.
        ZuVoxelKernels::dispatch(from->depth, [&](auto rule) {
            using R = decltype(rule);
            int64_t i = 0;
            for (int32_t z = 0; z < zs; ++z)
                for (int32_t y = 0; y < ys; ++y) {
                    const auto* row = ZuVoxelKernels::row<R>(*from, z, y);
                    for (int32_t x = 0; x < xs; ++x, ++i)
                        store(i, x, y, z, R::get(row, x));
                }
        });
        return planes;
    }
    int64_t i = 0;
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x, ++i)
                store(i, x, y, z, src.getValue(x, y, z));
    return planes;
}

std::shared_ptr<ZuMemoryVoxelBuffer32>
ZuVoxelMacro::composeColorImage(const std::vector<std::shared_ptr<const ZuConstVoxels>>& planes) {
    if (planes.size() < 3)
        throw jsem::IndexError("Index " + std::to_string(planes.size()) + " out of bounds for length " +
                               std::to_string(planes.size()));
    // Planes past the third are not used for the colour, yet a null among them is refused as well.
    for (const auto& p : planes)
        if (!p) throw jsem::NullReference("no colour plane");
    const ZuConstVoxels& r = *planes[0];
    const ZuConstVoxels& g = *planes[1];
    const ZuConstVoxels& b = *planes[2];
    // The blue plane sets the size of the result. Larger red or green planes are simply read in
    // part; a smaller one fails covers and sends the work to the getValue loop.
    int32_t xs = b.xsize(), ys = b.ysize(), zs = b.zsize();
    auto out = std::make_shared<ZuMemoryVoxelBuffer32>(xs, ys, zs);
    auto to = out->directVoxels();
    // Over the planes' arrays when all three have them and cover the box.
    auto pr = r.directVoxels(), pg = g.directVoxels(), pb = b.directVoxels();
    auto covers = [&](const std::optional<ZuConstVoxels::Direct>& d) {
        return d && d->xsize >= xs && d->ysize >= ys && d->zsize >= zs;
    };
    if (to && covers(pr) && covers(pg) && covers(pb)) {
        int32_t* dst = static_cast<int32_t*>(to->data);
        // Each plane may have its own depth, hence one dispatch per plane and a loop body for
        // every combination of rules.
        ZuVoxelKernels::dispatch(pr->depth, [&](auto red) {
            ZuVoxelKernels::dispatch(pg->depth, [&](auto green) {
                ZuVoxelKernels::dispatch(pb->depth, [&](auto blue) {
                    using RR = decltype(red);
                    using RG = decltype(green);
                    using RB = decltype(blue);
                    int64_t i = 0;
                    for (int32_t z = 0; z < zs; ++z)
                        for (int32_t y = 0; y < ys; ++y) {
                            const auto* rowR = ZuVoxelKernels::row<RR>(*pr, z, y);
                            const auto* rowG = ZuVoxelKernels::row<RG>(*pg, z, y);
                            const auto* rowB = ZuVoxelKernels::row<RB>(*pb, z, y);
                            for (int32_t x = 0; x < xs; ++x, ++i)
                                dst[i] = rgb2int(RR::get(rowR, x), RG::get(rowG, x), RB::get(rowB, x));
                        }
                });
            });
        });
        return out;
    }
    int64_t i = 0;
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x, ++i) {
                // rgb2int keeps only the low byte of each plane value, so 300 in a 16-bit plane
                // counts as 44.
                int32_t v = rgb2int(r.getValue(x, y, z), g.getValue(x, y, z), b.getValue(x, y, z));
                if (to)
                    static_cast<int32_t*>(to->data)[i] = v;
                else
                    out->setValue(x, y, z, v);
            }
    return out;
}

// Built on the first call and kept until the program ends, so the reference may be held. The masks
// match the byte order of rgb2int, with no alpha bits.
const ZuColorModel& ZuVoxelMacro::getDefaultColorModel() {
    static const ZuColorModel model(32, 0xff, 0xff00, 0xff0000, 0);
    return model;
}

} // namespace zupkg::fund::voxels
