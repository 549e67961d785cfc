// Value-by-value operations on volumes: thresholds, Otsu's threshold,
// histogram equalisation, normalisation, grey from colour, point operations
// and masks.
#include <algorithm>
#include <cmath>
#include <limits>

#include "jsem/Arith.hpp"
#include "jsem/Casts.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelRowAccess.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace zupkg::tk::ImageFilter {

using fund::mi::ZuMappedImage;
using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuMemoryVoxelBufferm;
using fund::voxels::ZuVoxelKernels;
using fund::voxels::ZuVoxels;

namespace {

// The box corners are inclusive, so x1 may be at most xsize() - 1. The order of the corners is not
// checked: for an image of width 0 the full box runs from 0 to -1 and still passes, and loops over
// it then do nothing.
bool holds(const ZuConstVoxels& v, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1) {
    return x0 >= 0 && y0 >= 0 && z0 >= 0 && x1 < v.xsize() && y1 < v.ysize() && z1 < v.zsize();
}

// Reads over the array when the box lies inside src; otherwise through
// getValue, which fails at the first position outside.
template <class F>
void readingBox(const ZuConstVoxels& src, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                int32_t z1, F&& f) {
    // f has to be a generic lambda, because its parameter is a different accessor type on each
    // path. It runs exactly once when called through ReadVirtual.
    if (holds(src, x0, y0, z0, x1, y1, z1))
        access::reading(src, f);
    else
        f(access::ReadVirtual{&src});
}

// Every voxel of v through f(value, x, y, z) -> new value, z outermost.
template <class F> void mapVoxels(ZuVoxels& v, F&& f) {
    // The sizes are taken once, before access begins. Each voxel is read before it is written and
    // f sees only that voxel's old value, so the visiting order shows only when f has side effects
    // or fails part way.
    const int32_t X = v.xsize(), Y = v.ysize(), Z = v.zsize();
    access::writing(v, [&](const auto& io) {
        for (int32_t z = 0; z < Z; ++z)
            for (int32_t y = 0; y < Y; ++y)
                for (int32_t x = 0; x < X; ++x)
                    io.set(x, y, z, f(io.get(x, y, z), x, y, z));
    });
}

// Every voxel of v through f(value, x, y, z), x outermost and z innermost.
template <class F> void mapVoxelsXFirst(ZuVoxels& v, F&& f) {
    const int32_t X = v.xsize(), Y = v.ysize(), Z = v.zsize();
    access::writing(v, [&](const auto& io) {
        for (int32_t x = 0; x < X; ++x)
            for (int32_t y = 0; y < Y; ++y)
                for (int32_t z = 0; z < Z; ++z)
                    io.set(x, y, z, f(io.get(x, y, z), x, y, z));
    });
}

// Because corners are inclusive, x1 == x0 is still one voxel wide; a box is empty only when an
// upper corner lies below its lower one.
bool isEmptyBox(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1) {
    return x1 < x0 || y1 < y0 || z1 < z0;
}

} // namespace

ZuVoxels& ZuVoxelFilter::threshold(ZuVoxels& v, int32_t t) {
    // The upper value comes from the image itself, so the result is 0 or the largest value v
    // reports for itself. A voxel equal to t counts as above: with t = 100, 99 becomes 0 and 100
    // becomes hi.
    const int32_t hi = v.maxLimitValue();
    mapVoxels(v, [&](int32_t a, int32_t, int32_t, int32_t) { return a < t ? 0 : hi; });
    return v;
}

// Same cut as the two-value form, with a voxel equal to t going to fg, but both output values are
// the caller's and are handed to the image as given.
ZuVoxels& ZuVoxelFilter::threshold(ZuVoxels& v, int32_t t, int32_t fg, int32_t bg) {
    mapVoxels(v, [&](int32_t a, int32_t, int32_t, int32_t) { return a >= t ? fg : bg; });
    return v;
}

int32_t ZuVoxelFilter::ohtsuThreshValue(const ZuConstVoxels& src) {
    // The trailing 1, 0 is an intentionally reversed range: max < min tells the full overload to
    // take the range from the values it finds.
    return ohtsuThreshValue(src, 0, 0, 0, src.xsize() - 1, src.ysize() - 1, src.zsize() - 1, 1, 0);
}

int32_t ZuVoxelFilter::ohtsuThreshValue(const ZuConstVoxels& src, int32_t x0, int32_t y0, int32_t z0,
                                        int32_t x1, int32_t y1, int32_t z1) {
    return ohtsuThreshValue(src, x0, y0, z0, x1, y1, z1, 1, 0);
}

int32_t ZuVoxelFilter::ohtsuThreshValue(const ZuConstVoxels& src, int32_t x0, int32_t y0, int32_t z0,
                                        int32_t x1, int32_t y1, int32_t z1, int32_t min, int32_t max) {
    // The box's distinct values with their counts, ascending. Every
    // candidate between two neighbouring distinct values splits the box
    // alike, so only the lowest candidate of each run can be the first best;
    // the counts and sums are exact integers.
    std::vector<std::pair<int32_t, int64_t>> runs;
    const bool empty = isEmptyBox(x0, y0, z0, x1, y1, z1);
    // These start reversed, so lo > hi afterwards means that no voxel was read.
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    if (!empty)
        readingBox(src, x0, y0, z0, x1, y1, z1, [&](const auto& in) {
            for (int32_t z = z0; z <= z1; ++z)
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t x = x0; x <= x1; ++x) {
                        const int32_t v = in.get(x, y, z);
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
        });
    // A reversed range asks for the measured one. With nothing to measure the answer is 0. A range
    // given by the caller limits only which thresholds are tried; values outside it still count in
    // the two classes.
    if (max < min) {
        if (empty || lo > hi) return 0;
        min = lo;
        max = hi;
    }
    if (!empty && lo <= hi) {
        // Computed in 64 bits, since hi - lo can exceed the int32_t range when the values lie far
        // apart.
        const int64_t span = static_cast<int64_t>(hi) - lo + 1;
        const int64_t voxels = static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1);
        // A histogram when the value range is small beside the box (8 and
        // 16-bit data), otherwise the sorted values.
        if (span <= std::max<int64_t>(voxels, 1 << 16)) {
            // One counter per possible value, at index value - lo. The size is bounded by the
            // larger of 65536 and the voxel count: in a box of 1000 voxels, values 0 to 65535
            // still take this path, while a span of 70000 goes to sorting.
            std::vector<int64_t> h(static_cast<size_t>(span));
            readingBox(src, x0, y0, z0, x1, y1, z1, [&](const auto& in) {
                for (int32_t z = z0; z <= z1; ++z)
                    for (int32_t y = y0; y <= y1; ++y)
                        for (int32_t x = x0; x <= x1; ++x)
                            ++h[static_cast<size_t>(static_cast<int64_t>(in.get(x, y, z)) - lo)];
            });
            // Walking the bins upwards and skipping the empty ones leaves runs strictly ascending
            // with positive counts, the same form the sorting branch produces. The scan below
            // relies on it.
            for (int64_t i = 0; i < span; ++i)
                if (h[static_cast<size_t>(i)] > 0) runs.emplace_back(static_cast<int32_t>(lo + i), h[i]);
        } else {
            std::vector<int32_t> values;
            values.reserve(static_cast<size_t>(voxels));
            readingBox(src, x0, y0, z0, x1, y1, z1, [&](const auto& in) {
                for (int32_t z = z0; z <= z1; ++z)
                    for (int32_t y = y0; y <= y1; ++y)
                        for (int32_t x = x0; x <= x1; ++x)
                            values.push_back(in.get(x, y, z));
            });
            std::sort(values.begin(), values.end());
            // Sorting has put equal values side by side, so comparing with the last run is enough
            // to count duplicates.
            for (int32_t v : values)
                if (!runs.empty() && runs.back().first == v)
                    ++runs.back().second;
                else
                    runs.emplace_back(v, 1);
        }
    }
    int64_t n = 0, total = 0;
    for (const auto& [v, c] : runs) {
        n += c;
        total += v * c;
    }

    // Starting at the smallest positive double means that a split with zero variance never wins. A
    // box holding a single value, say all 7, therefore returns 0 and not 7.
    double best = std::numeric_limits<double>::denorm_min();
    int32_t result = 0;
    // One candidate: the lower class holds nL values summing to sL.
    auto consider = [&](int64_t t, int64_t nL, int64_t sL) {
        // The upper class is whatever the lower one leaves, so only the lower sums have to be
        // carried along.
        const int64_t nU = n - nL, sU = total - sL;
        const double dL = static_cast<double>(nL), dU = static_cast<double>(nU);
        // If either class is empty this is 0 / 0, which is NaN. The comparison with best is then
        // false, so such a candidate drops out without a separate test.
        const double diff = static_cast<double>(sL) / dL - static_cast<double>(sU) / dU;
        // This is the between-class variance without its division by n * n. That factor is the
        // same for every candidate, so the maximum stays where it is.
        const double var = dU * dL * (diff * diff);
        // The strict comparison keeps the lowest threshold when several are equally good.
        if (var > best) {
            best = var;
            result = static_cast<int32_t>(t);
        }
    };
    size_t i = 0;
    int64_t nL = 0, sL = 0;
    // Values below min belong to the lower class for every candidate, so they are summed before
    // the first one is tried.
    for (; i < runs.size() && runs[i].first < min; ++i) {
        nL += runs[i].second;
        sL += runs[i].first * runs[i].second;
    }
    // A threshold t puts values below t in the lower class, matching threshold(), where a value
    // equal to t is already foreground.
    consider(min, nL, sL);
    for (; i < runs.size(); ++i) {
        nL += runs[i].second;
        sL += runs[i].first * runs[i].second;
        // The lowest threshold that moves this value into the lower class is value + 1, held in 64
        // bits because the value may be INT32_MAX. For three voxels of 10 and one of 20, t = 11
        // gives 3 * 1 * (10 - 20)^2 = 300, and 11 is returned.
        const int64_t t = static_cast<int64_t>(runs[i].first) + 1;
        // Runs ascend, so once one candidate passes max all later ones would too.
        if (t > max) break;
        if (t > min) consider(t, nL, sL);
    }
    return result;
}

ZuVoxelFilter::ImagePtr ZuVoxelFilter::equalizeHistogram(const ZuConstVoxels& src, int32_t min, int32_t max) {
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    if (min > max) {
        // The limits are swapped on purpose, so the first voxel read narrows both. If there are no
        // voxels, min normally stays above max and the range below turns out negative.
        min = src.maxLimitValue();
        max = src.minLimitValue();
        access::reading(src, [&](const auto& in) {
            for (int32_t z = 0; z < Z; ++z)
                for (int32_t y = 0; y < Y; ++y)
                    for (int32_t x = 0; x < X; ++x) {
                        const int32_t v = in.get(x, y, z);
                        min = std::min(min, v);
                        max = std::max(max, v);
                    }
        });
    }
    const int64_t range = static_cast<int64_t>(max) - min;
    if (range < 0) {
        // An image without voxels: nothing to map.
        return std::make_shared<ZuMemoryVoxelBufferm>(X, Y, Z, src.depth());
    }
    constexpr int64_t kMaxEntries = int64_t{1} << 26;
    // Tested before the table is allocated: 2^26 counters of 8 bytes already take 512 MiB. A few
    // extreme values are enough to exceed it, in which case the caller can pass a narrower min and
    // max.
    if (range + 1 > kMaxEntries)
        throw jsem::InvalidArgument("equalizeHistogram: the value range " + std::to_string(min) + " .. " +
                                    std::to_string(max) + " needs more than " + std::to_string(kMaxEntries) +
                                    " histogram entries");
    std::vector<int64_t> h(static_cast<size_t>(range + 1));
    // Values outside min .. max share the end bins: for 10 .. 20, a 5 goes to index 0 and a 25 to
    // index 10. Counting and mapping both use this, so every index stays inside h and lut.
    auto clampIndex = [&](int32_t v) {
        return static_cast<size_t>(static_cast<int64_t>(std::clamp(v, min, max)) - min);
    };
    access::reading(src, [&](const auto& in) {
        for (int32_t z = 0; z < Z; ++z)
            for (int32_t y = 0; y < Y; ++y)
                for (int32_t x = 0; x < X; ++x)
                    ++h[clampIndex(in.get(x, y, z))];
    });
    const double count = static_cast<double>(X) * Y * Z;
    std::vector<int32_t> lut(h.size());
    double s = 0;
    for (size_t i = 0; i < h.size(); ++i) {
        s = s + static_cast<double>(h[i]);
        // s is the number of voxels at or below this bin, so the last bin maps to max. For values
        // 0, 0, 1, 4 the running counts are 2, 3, 3, 3, 4 and the table is the same, so 0 becomes
        // 2 and 4 stays 4.
        lut[i] = jsem::d2i(min + static_cast<double>(range) * s / count);
    }
    auto out = std::make_shared<ZuMemoryVoxelBufferm>(X, Y, Z, src.depth());
    access::readingInto(
        src,
        [&](const auto& in, const auto& o) {
            for (int32_t z = 0; z < Z; ++z)
                for (int32_t y = 0; y < Y; ++y)
                    for (int32_t x = 0; x < X; ++x)
                        o.set(x, y, z, lut[clampIndex(in.get(x, y, z))]);
        },
        *out);
    return out;
}

ZuVoxels& ZuVoxelFilter::normalize(ZuVoxels& v, int32_t outMin, int32_t outMax) {
    // The reversed pair 1, -1 makes the full overload measure the input range itself.
    return normalize(v, 1, -1, outMin, outMax);
}

ZuVoxels& ZuVoxelFilter::normalize(ZuVoxels& v, int32_t inMin, int32_t inMax, int32_t outMin,
                                   int32_t outMax) {
    return normalize(v, inMin, inMax, outMin, outMax, 0, 0, 0, v.xsize() - 1, v.ysize() - 1, v.zsize() - 1);
}

ZuVoxels& ZuVoxelFilter::normalize(ZuVoxels& v, int32_t inMin, int32_t inMax, int32_t outMin, int32_t outMax,
                                   int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1) {
    auto body = [&](const auto& io) {
        // inMin and inMax are captured by reference, so the measured range replaces the arguments
        // and is used by the mapping below. It covers only the box, and must be complete before
        // the first voxel is overwritten.
        if (inMax < inMin) {
            inMin = INT32_MAX;
            inMax = INT32_MIN;
            for (int32_t x = x0; x <= x1; ++x)
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t z = z0; z <= z1; ++z) {
                        const int32_t a = io.get(x, y, z);
                        inMin = std::min(inMin, a);
                        inMax = std::max(inMax, a);
                    }
        }
        // Both differences are taken in 64 bits before conversion, since either can overflow
        // int32_t.
        const double span = static_cast<double>(static_cast<int64_t>(outMax) - outMin);
        const double in = static_cast<double>(static_cast<int64_t>(inMax) - inMin);
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t z = z0; z <= z1; ++z) {
                    const double a = static_cast<double>(static_cast<int64_t>(io.get(x, y, z)) - inMin);
                    // Linear mapping, then rounding with halves going up. With input 0 .. 200 and
                    // output 0 .. 255, a value of 100 gives 127.5 and is stored as 128.
                    const double r = outMin + span * (a / in);
                    int32_t n = jsem::d2i(std::floor(r + 0.5));
                    // Inputs beyond a range given by the caller land outside the output range and
                    // are pulled to its ends: in the same example 300 gives 383 and is stored as
                    // 255.
                    n = std::max(n, outMin);
                    n = std::min(outMax, n);
                    io.set(x, y, z, n);
                }
    };
    if (holds(v, x0, y0, z0, x1, y1, z1))
        access::writing(v, body);
    else
        body(access::WriteVirtual{&v});
    return v;
}

std::shared_ptr<ZuMappedImage> ZuVoxelFilter::color2gray(const ZuConstVoxels& src) {
    auto out =
        std::make_shared<ZuMappedImage>(src.xsize(), src.ysize(), src.zsize(), ZuConstVoxels::Depth::BP16);
    // The returned pointer can be dropped because out is not null, so the overload fills this very
    // object.
    color2gray(src, out);
    return out;
}

std::shared_ptr<ZuVoxels> ZuVoxelFilter::color2gray(const ZuConstVoxels& src, std::shared_ptr<ZuVoxels> dst) {
    // A null dst gets a new 16-bit image of src's size. A dst from the caller keeps its own depth,
    // and if it is larger, only the part from the origin up to src's size is written.
    if (!dst)
        dst = std::make_shared<ZuMappedImage>(src.xsize(), src.ysize(), src.zsize(),
                                              ZuConstVoxels::Depth::BP16);
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    auto body = [&](const auto& in, const auto& o) {
        for (int32_t z = 0; z < Z; ++z)
            for (int32_t y = 0; y < Y; ++y)
                for (int32_t x = 0; x < X; ++x) {
                    // Only the three low bytes count; bits 24 to 31 are ignored. The integer
                    // division drops the remainder: 0xFF8001 gives (1 + 128 + 255) / 3 = 128.
                    const int32_t c = in.get(x, y, z);
                    o.set(x, y, z, ((c & 0xff) + ((c >> 8) & 0xff) + ((c >> 16) & 0xff)) / 3);
                }
    };
    access::reading(src, [&](const auto& in) {
        // A smaller dst fails at its first write outside.
        if (holds(*dst, 0, 0, 0, X - 1, Y - 1, Z - 1))
            access::writing(*dst, [&](const auto& o) { body(in, o); });
        else
            body(in, access::WriteVirtual{dst.get()});
    });
    return dst;
}

std::shared_ptr<ZuMappedImage> ZuVoxelFilter::color2brightness16(const ZuConstVoxels& src) {
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    auto out = std::make_shared<ZuMappedImage>(X, Y, Z, ZuConstVoxels::Depth::BP16);
    access::reading(src, [&](const auto& in) {
        // out was created just above with depth BP16 and src's sizes, so the loops stay within its
        // 16-bit array and no bounds test is needed.
        const auto o = access::ownArray<ZuVoxelKernels::Bits16>(*out);
        {
            for (int32_t z = 0; z < Z; ++z)
                for (int32_t y = 0; y < Y; ++y)
                    for (int32_t x = 0; x < X; ++x) {
                        const int32_t c = in.get(x, y, z);
                        // The lowest byte has weight 0.299, the next 0.587 and the third 0.114.
                        // The weights add up to 1, so b stays within 0 .. 255.
                        const double b =
                            0.299 * (c & 0xff) + 0.587 * ((c >> 8) & 0xff) + 0.114 * ((c >> 16) & 0xff);
                        o.set(x, y, z, jsem::d2i(std::floor(b + 0.5)) / 3);
                    }
        }
    });
    return out;
}

// v supplies the left operand a and receives the result; w supplies b at the same position.
ZuVoxels& ZuVoxelFilter::primop(int32_t mode, ZuVoxels& v, const ZuConstVoxels* w) {
    const int32_t X = v.xsize(), Y = v.ysize(), Z = v.zsize();
    // An empty v returns before the null test, so a null w is an error only when there is
    // something to compute.
    if (X <= 0 || Y <= 0 || Z <= 0) return v;
    if (w == nullptr) throw jsem::NullReference("primop: no second image");
    auto op = [mode](int32_t a, int32_t b) -> int32_t {
        // Sums, differences and products are formed unsigned so that they wrap, where signed
        // overflow would be undefined: 2147483647 + 1 becomes -2147483648.
        const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        switch (mode) {
        case 0:
            return static_cast<int32_t>(ua + ub);
        case 1:
            return static_cast<int32_t>(ua - ub);
        case 2:
            return static_cast<int32_t>(ua * ub);
        case 3:
            return jsem::idiv(a, b);
        case 4:
            return jsem::irem(a, b);
        case 5:
            return a & b;
        case 6:
            return a | b;
        // The negative modes are modes 1 and 3 with the operands exchanged, needed because
        // subtraction and division depend on order.
        case -1:
            return static_cast<int32_t>(ub - ua);
        case -3:
            return jsem::idiv(b, a);
        default:
            return a;
        }
    };
    // This has to list the same modes as the switch. An unknown mode returns here before w is read
    // or v is written, though a null w has already thrown.
    const bool known = (mode >= 0 && mode <= 6) || mode == -1 || mode == -3;
    if (!known) return v;
    auto body = [&](const auto& in) {
        mapVoxels(v, [&](int32_t a, int32_t x, int32_t y, int32_t z) { return op(a, in.get(x, y, z)); });
    };
    // w has to cover v's full extent from the origin; a larger w is fine and its surplus is not
    // read.
    if (holds(*w, 0, 0, 0, X - 1, Y - 1, Z - 1))
        access::reading(*w, body);
    else
        body(access::ReadVirtual{w});
    return v;
}

ZuVoxels& ZuVoxelFilter::cal(int32_t op, ZuVoxels& v) {
    mapVoxelsXFirst(v, [op](int32_t a, int32_t, int32_t, int32_t) -> int32_t {
        // Code 1 leaves the value as read but still stores it again, so each voxel passes through
        // get and set. Codes other than 1 and 2 clear the image.
        if (op == 1) return a;
        // Negation by unsigned subtraction, because -INT32_MIN is undefined for signed values;
        // here it wraps back to INT32_MIN.
        if (op == 2) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
        return 0;
    });
    return v;
}

// The voxel is the left operand and c the right, which matters for operations that depend on
// order.
ZuVoxels& ZuVoxelFilter::cal(int32_t op, ZuVoxels& v, int32_t c) {
    mapVoxelsXFirst(v,
                    [op, c](int32_t a, int32_t, int32_t, int32_t) { return Stdlib::ZuLib::cal(op, a, c); });
    return v;
}

ZuVoxels& ZuVoxelFilter::cal(int32_t op, ZuVoxels& v, const ZuConstVoxels* w) {
    const int32_t X = v.xsize(), Y = v.ysize(), Z = v.zsize();
    // As in primop, an empty v is returned unchanged even when w is null.
    if (X <= 0 || Y <= 0 || Z <= 0) return v;
    if (w == nullptr) throw jsem::NullReference("cal: no second image");
    auto body = [&](const auto& in) {
        // Each voxel of v is combined with the voxel of w at the same coordinates, v on the left,
        // and the result replaces the one in v.
        mapVoxelsXFirst(v, [&](int32_t a, int32_t x, int32_t y, int32_t z) {
            return Stdlib::ZuLib::cal(op, a, in.get(x, y, z));
        });
    };
    if (holds(*w, 0, 0, 0, X - 1, Y - 1, Z - 1))
        access::reading(*w, body);
    else
        body(access::ReadVirtual{w});
    return v;
}

// Mask voxels equal to 0 clear the matching voxel of v; any other mask value, negative ones
// included, leaves it alone.
ZuVoxels& ZuVoxelFilter::mask(ZuVoxels& v, const ZuConstVoxels* m) {
    const int32_t X = v.xsize(), Y = v.ysize(), Z = v.zsize();
    if (X <= 0 || Y <= 0 || Z <= 0) return v;
    if (m == nullptr) throw jsem::NullReference("mask: no mask image");
    // Only the masked voxels are written: the others keep even what a read
    // would not give back (the fractions of BP64D).
    auto body = [&](const auto& in) {
        access::writing(v, [&](const auto& io) {
            for (int32_t x = 0; x < X; ++x)
                for (int32_t y = 0; y < Y; ++y)
                    for (int32_t z = 0; z < Z; ++z)
                        if (in.get(x, y, z) == 0) io.set(x, y, z, 0);
        });
    };
    // The mask must reach at least as far as v in each direction, and is aligned with it at the
    // origin.
    if (holds(*m, 0, 0, 0, X - 1, Y - 1, Z - 1))
        access::reading(*m, body);
    else
        body(access::ReadVirtual{m});
    return v;
}

} // namespace zupkg::tk::ImageFilter
