// Binary morphology, distance transform and connectivity of ZuPixelFilter.
#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>

#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace zupkg::tk::ImageFilter {

namespace {

using fund::pixels::ZuConstPixels;
using fund::pixels::ZuPixels;
using Depth = fund::voxels::ZuConstVoxels::Depth;
using Offset = std::array<int32_t, 2>;

// Left, up, down, right; and the 8-neighbourhood in column order.
constexpr std::array<Offset, 4> kNeighbor4{{{-1, 0}, {0, -1}, {0, 1}, {1, 0}}};
constexpr std::array<Offset, 8> kNeighbor8{
    {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};
// The ring counter-clockwise from the right, closed by its first entry.
constexpr std::array<Offset, 10> kRing{
    {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}}};

// Every value other than 4 selects the 8-neighbourhood, so __dilation treats a connectivity of 6
// as 8 without complaint.
std::span<const Offset> tableOf(int32_t connectivity) {
    if (connectivity == 4) return kNeighbor4;
    return kNeighbor8;
}

// The strict lookup of the in-place filters: it throws for a value that tableOf would quietly read
// as 8.
std::span<const Offset> checkedTable(int32_t connectivity) {
    if (connectivity != 4 && connectivity != 8)
        throw ZuImageFilterException("connectivity " + std::to_string(connectivity) + " is neither 4 nor 8");
    return tableOf(connectivity);
}

std::shared_ptr<ZuPixels> newLike(const ZuConstPixels& src) {
    return std::make_shared<fund::pixels::ZuMemoryPixelBufferm>(src.xsize(), src.ysize(), src.depth());
}

// The current slice as values, x fastest: one pass never sees its own writes.
struct Snapshot {
    int32_t X, Y;
    std::vector<int32_t> v;
    // The push order, y outer and x inner, must match the index in at(): with X = 5 the pixel (2,
    // 3) lies at 2 + 5 * 3 = 17.
    explicit Snapshot(const ZuConstPixels& p) : X(p.xsize()), Y(p.ysize()) {
        v.reserve(static_cast<size_t>(X) * static_cast<size_t>(Y));
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t x = 0; x < X; ++x)
                v.push_back(p.getValue(x, y));
    }
    int32_t at(int32_t x, int32_t y) const { return v[static_cast<size_t>(x) + static_cast<size_t>(X) * y]; }
};

// The step cost of a weighted round: never negative, so the rounds end.
int32_t weightAt(const ZuConstPixels& src, int32_t x, int32_t y) {
    // The two narrow depths are read unsigned, so a value with its top bit set counts as a large
    // cost and not as a negative one; other depths have negative values clamped to 0.
    switch (src.depth()) {
    case Depth::BP8:
    case Depth::BP16:
        return src.getUnsignedValue(x, y);
    default:
        return std::max(0, src.getValue(x, y));
    }
}

// A neighbour at 2147483647 plus a cost of 1 stays 2147483648 here and loses to a; in 32 bits the
// sum would overflow.
int32_t min3(int64_t a, int64_t b, int64_t c) {
    // Sums are formed in 64 bits; the minimum is never above a, an image value.
    return static_cast<int32_t>(std::min({a, b, c}));
}

} // namespace

// Gives each interior pixel the first non-zero neighbour in table order: with left 0, up 7 and
// down 9 it becomes 7. The pixel's own value is not consulted, and where no neighbour is set dst
// keeps what it held. src is read live, so a dst showing the same pixels would feed results into
// later windows.
std::shared_ptr<ZuPixels> ZuPixelFilter::__dilation(const ZuConstPixels& src, int32_t connectivity,
                                                    std::shared_ptr<ZuPixels> dst) {
    if (!dst) dst = newLike(src);
    const auto table = tableOf(connectivity);
    for (int32_t y = 1; y < src.ysize() - 1; ++y)
        for (int32_t x = 1; x < src.xsize() - 1; ++x)
            for (const auto& o : table)
                if (int32_t v = src.getValue(x + o[0], y + o[1]); v != 0) {
                    dst->setValue(x, y, v);
                    break;
                }
    return dst;
}

// Copies an interior pixel's own value only when it and all its neighbours are non-zero. Nothing
// is written for the others, so a reused dst keeps its old content there.
std::shared_ptr<ZuPixels> ZuPixelFilter::__erosion(const ZuConstPixels& src, int32_t connectivity,
                                                   std::shared_ptr<ZuPixels> dst) {
    if (!dst) dst = newLike(src);
    const auto table =
        connectivity == 4 ? std::span<const Offset>(kNeighbor4) : std::span<const Offset>(kNeighbor8);
    for (int32_t y = 1; y < src.ysize() - 1; ++y)
        for (int32_t x = 1; x < src.xsize() - 1; ++x) {
            const int32_t g = src.getValue(x, y);
            if (g == 0) continue;
            bool all = std::all_of(table.begin(), table.end(),
                                   [&](const Offset& o) { return src.getValue(x + o[0], y + o[1]) != 0; });
            if (all) dst->setValue(x, y, g);
        }
    return dst;
}

// Neighbours are looked up in the snapshot, so the value grows by exactly one ring per call. The
// outermost rows and columns are never changed but do count as neighbours.
void ZuPixelFilter::dilation(ZuPixels& pixels, int32_t value, int32_t connectivity, bool clearOthers) {
    const Snapshot s(pixels);
    for (int32_t y = 1; y < s.Y - 1; ++y)
        for (int32_t x = 1; x < s.X - 1; ++x) {
            const int32_t g = s.at(x, y);
            if (g == value) continue;
            // The check comes before the first write, so a bad connectivity leaves the image as it
            // was; it goes unnoticed if every interior pixel already holds the value.
            const auto table = checkedTable(connectivity);
            bool near = std::any_of(table.begin(), table.end(),
                                    [&](const Offset& o) { return s.at(x + o[0], y + o[1]) == value; });
            // A pixel out of reach keeps its grey value, or drops to 0 with clearOthers, which
            // leaves only value and 0 in the interior.
            pixels.setValue(x, y, near ? value : (clearOthers ? 0 : g));
        }
}

// Interior pixels holding value fall to 0 unless all their neighbours hold it too; pixels with
// other values are left alone.
void ZuPixelFilter::erosion(ZuPixels& pixels, int32_t value, int32_t connectivity) {
    const Snapshot s(pixels);
    for (int32_t y = 1; y < s.Y - 1; ++y)
        for (int32_t x = 1; x < s.X - 1; ++x) {
            if (s.at(x, y) != value) continue;
            const auto table = checkedTable(connectivity);
            bool all = std::all_of(table.begin(), table.end(),
                                   [&](const Offset& o) { return s.at(x + o[0], y + o[1]) == value; });
            pixels.setValue(x, y, all ? value : 0);
        }
}

// Runs the steps in order, n > 0 as n dilations and n < 0 as -n erosions: {-1, 1} is an opening
// and {2, -2} a closing. A step of 0 does nothing, and the lowest int32 is skipped because its
// negation would overflow.
void ZuPixelFilter::erodilation(ZuPixels& pixels, const std::vector<int32_t>& steps, int32_t connectivity,
                                int32_t value) {
    for (int32_t n : steps) {
        if (n > 0) {
            for (int32_t i = 0; i < n; ++i)
                dilation(pixels, value, connectivity, true);
        } else if (n < 0 && n != std::numeric_limits<int32_t>::min()) {
            for (int32_t i = 0; i < -n; ++i)
                erosion(pixels, value, connectivity);
        }
    }
}

// One forward and one backward sweep of a city-block distance: current goes into work, then back
// into current. The result says whether any pixel of current changed, which tells
// distanceTransform to run another round.
bool ZuPixelFilter::transform(const ZuConstPixels& src, ZuPixels& current, ZuPixels& work,
                              bool grayWeighted) {
    const int32_t X = src.xsize(), Y = src.ysize();
    auto w = [&](int32_t x, int32_t y) -> int64_t { return grayWeighted ? weightAt(src, x, y) : 1; };
    // The sweep reads the left and upper neighbours, so row 0 and column 0 of work are never
    // written, though the backward sweep reads them. The caller must supply them with suitable
    // values.
    for (int32_t y = 1; y < Y; ++y)
        for (int32_t x = 1; x < X; ++x) {
            const int64_t c = w(x, y);
            work.setValue(
                x, y, min3(current.getValue(x, y), work.getValue(x - 1, y) + c, work.getValue(x, y - 1) + c));
        }
    bool changed = false;
    // Works in place on current, whose right and lower neighbours already have this round's
    // values; its last row and column stay as given. Along a single row, 0 T T T 0 with unit cost
    // and a large T becomes 0 1 2 3 0 going forward and 0 1 2 1 0 coming back.
    for (int32_t y = Y - 2; y >= 0; --y)
        for (int32_t x = X - 2; x >= 0; --x) {
            const int64_t c = w(x, y);
            const int32_t old = current.getValue(x, y);
            const int32_t v =
                min3(work.getValue(x, y), current.getValue(x + 1, y) + c, current.getValue(x, y + 1) + c);
            if (v != old) changed = true;
            current.setValue(x, y, v);
        }
    return changed;
}

// Pixels start at top inside the object and keep the fresh buffer's value elsewhere, including the
// whole border even where src is set there. With weighted, entering a pixel costs its own source
// value instead of 1.
std::shared_ptr<ZuPixels> ZuPixelFilter::distanceTransform(const ZuConstPixels& src, bool weighted) {
    auto dist = newLike(src);
    auto work = newLike(src);
    // No path raises a pixel above this seed, so distances too long for the depth stay capped at
    // it.
    const int32_t top = dist->maxLimitValue();
    for (int32_t y = 1; y < src.ysize() - 1; ++y)
        for (int32_t x = 1; x < src.xsize() - 1; ++x)
            if (src.getValue(x, y) != 0) dist->setValue(x, y, top);
    // The last round is the one that finds nothing to change, so even a settled image costs one
    // full round.
    while (transform(src, *dist, *work, weighted)) {
    }
    return dist;
}

// Adds up, for the right, upper, left and lower neighbours, N minus the product of N and the next
// two ring entries. A lone right neighbour gives 1, right and left together 2, a full ring 0. The
// centre is not read, and (x, y) must lie at least one pixel inside the image.
int32_t ZuPixelFilter::calCNum(const ZuConstPixels& src, int32_t x, int32_t y) {
    auto v = [&](int k) { return src.getValue(x + kRing[k][0], y + kRing[k][1]); };
    // Multiplied as unsigned because overflow of a signed product is undefined in C++.
    auto mul = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    };
    int32_t sum = 0;
    // These are the ring positions of the side neighbours; the one at 7 reaches up to entry 9,
    // which is why the ring repeats its first neighbour.
    for (int k : {1, 3, 5, 7})
        sum += std::min(v(k), 1) - std::min(mul(mul(v(k), v(k + 1)), v(k + 2)), 1);
    return sum;
}

// The number is computed for every interior pixel, set or not; the border of the single slice is
// never written.
std::shared_ptr<fund::parl::ZuParl> ZuPixelFilter::calConnectivityNumber(const ZuConstPixels& src) {
    auto out = std::make_shared<fund::parl::ZuParl>(src.xsize(), src.ysize(), 1, src.depth());
    for (int32_t x = 1; x < src.xsize() - 1; ++x)
        for (int32_t y = 1; y < src.ysize() - 1; ++y)
            out->setValue(x, y, 0, calCNum(src, x, y));
    return out;
}

void ZuPixelFilter::binary(ZuPixels& pixels) {
    for (int32_t x = 0; x < pixels.xsize(); ++x)
        for (int32_t y = 0; y < pixels.ysize(); ++y)
            if (pixels.getValue(x, y) != 0) pixels.setValue(x, y, 1);
}

// The reverse selection of the other overload: pixels equal to keptValue survive and all others
// become newValue.
void ZuPixelFilter::binary(ZuPixels& pixels, int32_t newValue, int32_t keptValue) {
    for (int32_t x = 0; x < pixels.xsize(); ++x)
        for (int32_t y = 0; y < pixels.ysize(); ++y)
            if (pixels.getValue(x, y) != keptValue) pixels.setValue(x, y, newValue);
}

// The corners are inclusive, hence the size minus one.
ZuPixels& ZuPixelFilter::extractValues(ZuPixels& pixels, int32_t low, int32_t high, int32_t inValue,
                                       int32_t outValue) {
    return extractValues(pixels, low, high, inValue, outValue, 0, 0, pixels.xsize() - 1, pixels.ysize() - 1);
}

// Both limits belong to the range: with 10 to 20, the values 10 and 20 give inValue and 21 gives
// outValue. If low exceeds high, the whole region becomes outValue.
ZuPixels& ZuPixelFilter::extractValues(ZuPixels& pixels, int32_t low, int32_t high, int32_t inValue,
                                       int32_t outValue, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t v = pixels.getValue(x, y);
            pixels.setValue(x, y, (low <= v && v <= high) ? inValue : outValue);
        }
    return pixels;
}

// Both corners are included, so equal corners fill one pixel and reversed ones fill nothing.
ZuPixels& ZuPixelFilter::fill(ZuPixels& pixels, int32_t value, int32_t x0, int32_t y0, int32_t x1,
                              int32_t y1) {
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            pixels.setValue(x, y, value);
    return pixels;
}

// Replaces only what lies strictly below the threshold: at 100, a 99 is overwritten and a 100
// stays.
ZuPixels& ZuPixelFilter::foreground(ZuPixels& pixels, int32_t threshold, int32_t value) {
    for (int32_t y = 0; y < pixels.ysize(); ++y)
        for (int32_t x = 0; x < pixels.xsize(); ++x)
            if (pixels.getValue(x, y) < threshold) pixels.setValue(x, y, value);
    return pixels;
}

} // namespace zupkg::tk::ImageFilter
