// ZuLib: means, ranges, region statistics, thresholds, similarity measures
// and the small operation table of the point operations.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "jsem/Arith.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace zupkg::tk::Stdlib {

using fund::pixels::ZuConstPixels;
using fund::voxels::ZuConstVoxels;
using Depth = ZuConstVoxels::Depth;

namespace {

// These two limits seed the minimum and maximum searches the wrong way round, so the first value
// read replaces both. A search over no values therefore returns {kIntMax, kIntMin}, a pair whose
// minimum exceeds its maximum, and callers can recognise an empty region by that.
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// 32-bit arithmetic that wraps, done in unsigned so that it is defined.
int32_t wadd(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++, while unsigned addition is taken modulo 2^32:
    // wadd(kIntMax, 1) gives kIntMin.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wsub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wmul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// abs of the most negative value stays that value, as the platform has it.
int32_t wabs(int32_t a) {
    return a < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a;
}

// Shared check for the three loop steps of crossCorrelation; the name goes into the message so
// that the caller learns which argument was refused.
void checkStep(int32_t step, const char* name) {
    if (step < 1)
        throw ZuStdlibException("crossCorrelation: " + std::string(name) +
                                " must be at least 1 : " + std::to_string(step));
}

} // namespace

// ---------------------------------------------------------------------------
// Operation table

int32_t ZuLib::cal(int32_t op, int32_t a, int32_t b) {
    switch (op) {
    case ADD:
        return wadd(a, b);
    case SUB:
        return wsub(a, b);
    case MUL:
        return wmul(a, b);
    case DIV:
        return jsem::idiv(a, b);
    case AND:
        return a & b;
    case OR:
        return a | b;
    // Averages three 8-bit channels separately, so that a carry from one cannot spill into the
    // next. For the lowest channel 0x10 and 0x21 give (16 + 33) >> 1 = 24, or 0x18, rounded down.
    // Bits 24 to 31 of both operands are ignored and come out as 0.
    case AVE_C: {
        int32_t r = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int32_t ca = (a >> shift) & 0xff;
            const int32_t cb = (b >> shift) & 0xff;
            r |= ((ca + cb) >> 1) << shift;
        }
        return r;
    }
    default:
        return 0;
    }
}

int32_t ZuLib::cal(int32_t op, int32_t v) {
    // The one-operand form acts as if the left operand were 0: ADD returns v and SUB its wrapped
    // negation, so kIntMin stays kIntMin. The other codes give 0.
    if (op == ADD) return v;
    if (op == SUB) return wsub(0, v);
    return 0;
}

int32_t ZuLib::parseOp(const std::optional<std::string>& text) {
    if (!text) throw jsem::NullReference("parseOp: the operation text is null");
    static const char* const texts[] = {"+", "-", "x", "/", "&", "|", "a"};
    // The code is the position in the table plus one: "+" gives 1 and "a" gives 7. Reordering the
    // texts changes the codes returned, and a new text also needs a larger loop bound. The match
    // is exact, so surrounding blanks make the text unknown and give -1.
    for (int32_t i = 0; i < 7; ++i)
        if (*text == texts[i]) return i + 1;
    return -1;
}

// ---------------------------------------------------------------------------
// Means and ranges

double ZuLib::averageValue(const ZuConstPixels& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Both corners are inclusive and come as x0, y0, x1, y1, unlike range, which takes x0, x1, y0,
    // y1. The 64-bit counters let the loops end even when a bound is the largest int32_t. An empty
    // rectangle divides 0.0 by 0.0 and yields NaN.
    double sum = 0;
    int64_t n = 0;
    for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y) {
            sum += p.getValue(static_cast<int32_t>(x), static_cast<int32_t>(y));
            ++n;
        }
    return sum / static_cast<double>(n);
}

double ZuLib::avePxlValue(int32_t x, int32_t y, const ZuConstPixels& p, int32_t size) {
    // The window reaches size / 2 pixels to each side of (x, y), so an even size covers one more
    // than it says: 3 gives offsets -1..1 and 9 pixels, 4 gives -2..2 and 25 pixels.
    const int32_t lo = size / -2;
    const int32_t hi = size / 2;
    int32_t sum = 0;
    int32_t n = 0;
    for (int32_t j = lo; j <= hi; ++j)
        for (int32_t i = lo; i <= hi; ++i) {
            try {
                // The count rises only after a successful read. A pixel whose read throws a
                // jsem::Failure is reported and left out of both sum and count, so the mean is
                // taken over the pixels that could be read. The sum itself wraps in 32 bits.
                sum = wadd(sum, p.getValue(wadd(x, i), wadd(y, j)));
                ++n;
            } catch (const jsem::Failure& f) {
                fund::debug::ZuDebug::handleException(f);
            }
        }
    // The cast makes this a floating-point division, so when no pixel was counted the result is
    // NaN and not an integer division by zero.
    return static_cast<double>(sum) / n;
}

namespace {

std::vector<int32_t> rangeOf(const ZuConstVoxels& v, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                             int32_t z0, int32_t z1, bool unsignedValues) {
    // The generic path: each voxel goes through the image's own accessor, whatever its depth or
    // storage. wholeRange falls back to it, and the box overload of range uses it directly. Bounds
    // are inclusive, and an inverted box returns the two seeds unchanged.
    int32_t mn = kIntMax;
    int32_t mx = kIntMin;
    for (int64_t z = z0; z <= z1; ++z)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                const auto xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y),
                           zi = static_cast<int32_t>(z);
                const int32_t val = unsignedValues ? v.getUnsignedValue(xi, yi, zi) : v.getValue(xi, yi, zi);
                mn = std::min(mn, val);
                mx = std::max(mx, val);
            }
    return {mn, mx};
}

// The whole volume over contiguous storage when the image offers it.
template <class T>
void rangeTyped(const ZuConstVoxels::Direct& d, bool unsignedValues, int32_t& mn, int32_t& mx) {
    // The caller must have set mn and mx beforehand, since they are carried on from row to row.
    // Rows of all slices are walked as one run of ysize * zsize rows, and rowLength, not xsize,
    // separates them, so any padding at the end of a row is skipped.
    const T* base = static_cast<const T*>(d.data);
    for (int64_t row = 0; row < int64_t{d.ysize} * d.zsize; ++row) {
        const T* p = base + row * d.rowLength;
        int32_t lmn = mn, lmx = mx;
        for (int32_t x = 0; x < d.xsize; ++x) {
            int32_t val;
            // The storage type is signed, so the unsigned reading must go through the unsigned
            // type of the same width before widening: a stored int8_t of -1 counts as 255, an
            // int16_t of -1 as 65535. Casting straight to a 32-bit type would extend the sign
            // instead.
            if constexpr (std::is_same_v<T, int8_t>)
                val = unsignedValues ? static_cast<uint8_t>(p[x]) : p[x];
            else if constexpr (std::is_same_v<T, int16_t>)
                val = unsignedValues ? static_cast<uint16_t>(p[x]) : p[x];
            else
                val = p[x];
            lmn = std::min(lmn, val);
            lmx = std::max(lmx, val);
        }
        mn = lmn;
        mx = lmx;
    }
}

std::vector<int32_t> wholeRange(const ZuConstVoxels& v, bool unsignedValues) {
    if (auto d = v.directVoxels()) {
        int32_t mn = kIntMax, mx = kIntMin;
        switch (d->depth) {
        case ZuConstVoxels::Depth::BP8:
            rangeTyped<int8_t>(*d, unsignedValues, mn, mx);
            return {mn, mx};
        case ZuConstVoxels::Depth::BP16:
            rangeTyped<int16_t>(*d, unsignedValues, mn, mx);
            return {mn, mx};
        case ZuConstVoxels::Depth::BP32:
            // Unsigned 32-bit values have no case in rangeTyped, which would compare them as
            // signed. They leave the switch and go through getUnsignedValue in rangeOf, as do
            // depths without a case here.
            if (!unsignedValues) {
                rangeTyped<int32_t>(*d, false, mn, mx);
                return {mn, mx};
            }
            break;
        default:
            break;
        }
    }
    return rangeOf(v, 0, v.xsize() - 1, 0, v.ysize() - 1, 0, v.zsize() - 1, unsignedValues);
}

} // namespace

std::vector<int32_t> ZuLib::range(const ZuConstPixels& p) {
    // The last valid index is size - 1 because the bounds are inclusive. An image of width or
    // height 0 gives an upper bound of -1, so nothing is read and {kIntMax, kIntMin} comes back.
    return range(p, 0, p.xsize() - 1, 0, p.ysize() - 1);
}

std::vector<int32_t> ZuLib::range(const ZuConstPixels& p, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    int32_t mn = kIntMax;
    int32_t mx = kIntMin;
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) {
            const int32_t val = p.getValue(static_cast<int32_t>(x), static_cast<int32_t>(y));
            mn = std::min(mn, val);
            mx = std::max(mx, val);
        }
    return {mn, mx};
}

std::vector<int32_t> ZuLib::range(const ZuConstVoxels& v) {
    return wholeRange(v, false);
}

std::vector<int32_t> ZuLib::range(const ZuConstVoxels& v, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                  int32_t z0, int32_t z1) {
    return rangeOf(v, x0, x1, y0, y1, z0, z1, false);
}

std::vector<int32_t> ZuLib::getRange(const ZuConstVoxels& v) {
    return wholeRange(v, false);
}

std::vector<int32_t> ZuLib::getRange(const ZuConstVoxels& v, bool unsignedValues) {
    return wholeRange(v, unsignedValues);
}

std::vector<int32_t>& ZuLib::extractMaxValues(int32_t v, std::vector<int32_t>& top) {
    // Keeps the largest values seen so far by letting v compete with the smallest one held: {5, 2,
    // 9} with v = 4 becomes {5, 4, 9}, and v = 1 changes nothing. Slots are not sorted, and equal
    // values may occupy several. The caller has to seed the array with values low enough to be
    // displaced.
    if (top.empty()) throw jsem::IndexError("extractMaxValues: the array is empty");
    const auto it = std::min_element(top.begin(), top.end()); // the first smallest
    *it = std::max(*it, v);
    return top;
}

std::vector<int32_t>& ZuLib::extractMinValues(int32_t v, std::vector<int32_t>& bottom) {
    // The mirror image of extractMaxValues: v competes with the largest value held, so the seeds
    // must be high. {5, 2, 9} with v = 4 becomes {5, 2, 4}.
    if (bottom.empty()) throw jsem::IndexError("extractMinValues: the array is empty");
    const auto it = std::max_element(bottom.begin(), bottom.end()); // the first largest
    *it = std::min(*it, v);
    return bottom;
}

// ---------------------------------------------------------------------------
// Points and regions

std::vector<int32_t>& ZuLib::getPeakPoint(const ZuConstVoxels& v, int32_t x0, int32_t y0, int32_t z0,
                                          int32_t x1, int32_t y1, int32_t z1) {
    int32_t best = kIntMin;
    for (int64_t z = z0; z <= z1; ++z)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                const int32_t val =
                    v.getValue(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z));
                // The strict comparison keeps the first of several equal peaks, in the order z,
                // then y, then x.
                if (val > best) {
                    best = val;
                    retOfpeakPoint[0] = static_cast<int32_t>(x);
                    retOfpeakPoint[1] = static_cast<int32_t>(y);
                    retOfpeakPoint[2] = static_cast<int32_t>(z);
                }
            }
    // The result is a reference to retOfpeakPoint, which a later call overwrites, so copy it if
    // two peaks are to be compared. It is written only when a voxel exceeds kIntMin; for an empty
    // box it keeps what it held before.
    return retOfpeakPoint;
}

std::vector<std::vector<int32_t>> ZuLib::getRegionPoints(int32_t label, const ZuConstPixels& p, int32_t x0,
                                                         int32_t y0, int32_t x1, int32_t y1) {
    // With x as the outer loop the points come out column by column, as {x, y} pairs sorted by x
    // and then y. Both corners are inclusive, and no match gives an empty list.
    std::vector<std::vector<int32_t>> points;
    for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y)
            if (p.getValue(static_cast<int32_t>(x), static_cast<int32_t>(y)) == label)
                points.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
    return points;
}

std::vector<std::vector<double>> ZuLib::regionStatistics(const ZuConstPixels& values,
                                                         const ZuConstPixels& labels, int32_t count) {
    if (count < 0)
        throw jsem::NegativeSize("regionStatistics: negative label count : " + std::to_string(count));
    // One row of eight numbers per label: pixel count, sums of x, y and value, largest value, then
    // the sums of x*x, x*y and y*y. Rows are indexed by the label itself, so count must be one
    // more than the largest label; a count of 3 admits labels 1 and 2. Row 0 stays all zeros
    // because label 0 is skipped.
    std::vector<std::vector<double>> rows(static_cast<size_t>(count), std::vector<double>(8, 0.0));
    for (int32_t x = 0; x < labels.xsize(); ++x)
        for (int32_t y = 0; y < labels.ysize(); ++y) {
            const int32_t label = labels.getValue(x, y);
            if (label == 0) continue;
            if (label < 0 || label >= count)
                throw jsem::IndexError("regionStatistics: label " + std::to_string(label) + " at (" +
                                       std::to_string(x) + ", " + std::to_string(y) + ") is outside 0.." +
                                       std::to_string(count - 1));
            // The value is read at the label's coordinates, so the value image must cover every
            // labelled pixel; the loops are sized by the label image alone.
            const double v = values.getValue(x, y);
            auto& r = rows[static_cast<size_t>(label)];
            r[0] += 1;
            r[1] += x;
            r[2] += y;
            r[3] += v;
            r[4] = std::max(r[4], v);
            r[5] += static_cast<double>(x) * x;
            r[6] += static_cast<double>(x) * y;
            r[7] += static_cast<double>(y) * y;
        }
    for (auto& r : rows) {
        const double n = r[0];
        // Skipping n = 0 avoids a division by zero and leaves an unused label's row at zero. With
        // a single pixel the sums of x, y and value already equal the means, while entries 5 to 7
        // keep the raw products.
        if (n <= 1) continue;
        r[1] /= n;
        r[2] /= n;
        r[3] /= n;
        // The second moments become variances and a covariance as the mean of the product less the
        // product of the means. Entries 1 and 2 must already be divided by n here. For pixels at x
        // = 2 and x = 4 the mean is 3 and the variance 20 / 2 - 9 = 1.
        r[5] = r[5] / n - r[1] * r[1];
        r[6] = r[6] / n - r[1] * r[2];
        r[7] = r[7] / n - r[2] * r[2];
    }
    return rows;
}

std::vector<int32_t> ZuLib::get3x3ValuePattern(const ZuConstPixels& p, int32_t x0, int32_t y0, int32_t x1,
                                               int32_t y1, double threshold) {
    // A third of the span, with the remainder dropped. Since averageValue includes both corners,
    // neighbouring cells share their border line: x0 = 0 and x1 = 9 give w = 3 and the columns
    // 0..3, 3..6 and 6..9.
    const int32_t w = jsem::idiv(wsub(x1, x0), 3);
    const int32_t h = jsem::idiv(wsub(y1, y0), 3);
    std::vector<int32_t> pattern(9, 0);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t xs = x0 + c * w;
            const int32_t ys = y0 + r * h;
            // The pattern is stored row by row, top left first. A cell is 1 only when its mean is
            // strictly above the threshold; a mean equal to it gives 0.
            pattern[static_cast<size_t>(r * 3 + c)] =
                threshold < averageValue(p, xs, ys, xs + w, ys + h) ? 1 : 0;
        }
    return pattern;
}

std::vector<double>& ZuLib::threshValueByInterclassVariance(const ZuConstPixels& p, int32_t x0, int32_t y0,
                                                            int32_t x1, int32_t y1) {
    // The distinct values of the rectangle with their counts, ascending. A
    // histogram for narrow ranges, a sort for wide ones (a 32-bit image may
    // span 2^32 values): both give the same list.
    std::vector<int32_t> vals;
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
            vals.push_back(p.getValue(static_cast<int32_t>(x), static_cast<int32_t>(y)));
    std::vector<std::pair<int32_t, int64_t>> levels;
    if (!vals.empty()) {
        // The extremes decide how the values are counted. The width is computed in 64 bits because
        // mx - mn can exceed int32_t, and up to 2^22 distinct values the histogram holds one
        // counter per value, indexed by its distance from mn.
        const auto [mnIt, mxIt] = std::minmax_element(vals.begin(), vals.end());
        const int32_t mn = *mnIt, mx = *mxIt;
        const int64_t width = int64_t{mx} - mn + 1;
        if (width <= int64_t{1} << 22) {
            std::vector<int64_t> hist(static_cast<size_t>(width), 0);
            for (int32_t v : vals)
                ++hist[static_cast<size_t>(int64_t{v} - mn)];
            for (int64_t i = 0; i < width; ++i)
                if (hist[static_cast<size_t>(i)] != 0)
                    levels.emplace_back(static_cast<int32_t>(mn + i), hist[static_cast<size_t>(i)]);
        } else {
            // After sorting, equal values are adjacent, so comparing with the last level is enough
            // to tell a new level from a repeat.
            std::sort(vals.begin(), vals.end());
            for (int32_t v : vals) {
                if (levels.empty() || levels.back().first != v) levels.emplace_back(v, 0);
                ++levels.back().second;
            }
        }
    }
    // The smallest positive double is the score to beat, so a split with score 0 cannot win. When
    // there is no winning split, as for a flat or empty rectangle, the threshold stays 0 and this
    // start value is returned as the score.
    double best = std::numeric_limits<double>::denorm_min();
    int32_t threshold = 0;
    if (levels.size() >= 2) {
        const int32_t mx = levels.back().first;
        int64_t total = 0, totalSum = 0;
        for (const auto& [v, c] : levels) {
            total += c;
            totalSum += int64_t{v} * c;
        }
        // Every candidate t between two neighbouring levels splits alike; the
        // first of them, just above the lower level, is the one that can win.
        int64_t n1 = 0, s1 = 0;
        // The lower class is levels 0 to k and the upper class the rest; stopping before the last
        // level keeps n2 above zero. For the values 1, 1, 5, 5 the one split has n1 = n2 = 2 and
        // means 1 and 5, which scores 4 * 16 = 64 with threshold 2.
        for (size_t k = 0; k + 1 < levels.size(); ++k) {
            n1 += levels[k].second;
            s1 += int64_t{levels[k].first} * levels[k].second;
            const int64_t t = int64_t{levels[k].first} + 1;
            // Candidates end at mx - 1, so two top levels that differ by 1 are not split from each
            // other: an image of only 4 and 5 keeps the threshold 0.
            if (t > int64_t{mx} - 1) break;
            const int64_t n2 = total - n1;
            const double m1 = static_cast<double>(s1) / static_cast<double>(n1);
            const double m2 = static_cast<double>(totalSum - s1) / static_cast<double>(n2);
            // N1 * N2 in 64 bits: a 32-bit product wraps above about 92,700 pixels.
            const double d = m1 - m2;
            const double score = static_cast<double>(n1 * n2) * (d * d);
            // Ties keep the earlier and therefore lower threshold.
            if (score > best) {
                best = score;
                threshold = static_cast<int32_t>(t);
            }
        }
    }
    // The result lives in threshValue and is returned by reference: entry 0 is the threshold,
    // entry 1 its score. Take a copy before calling again.
    threshValue[0] = threshold;
    threshValue[1] = best;
    return threshValue;
}

// ---------------------------------------------------------------------------
// Similarity of volumes

namespace {

// Reads one image (or none: a mask not given) at scattered positions: from
// its storage when it has one of whole-byte integers and the region read
// lies inside it, else through getValue, so positions outside fail as the
// image's reads do.
class Reader {
public:
    Reader(const ZuConstVoxels* image, int64_t x0, int64_t y0, int64_t z0, int64_t xs, int64_t ys, int64_t zs)
        : image_(image) {
        // Each early return leaves data_ null, which is what sends operator() to getValue. The
        // direct path is thus chosen once per reader, not per voxel.
        if (!image || xs < 1 || ys < 1 || zs < 1) return;
        const auto d = image->directVoxels();
        if (!d || (d->depth != Depth::BP8 && d->depth != Depth::BP16 && d->depth != Depth::BP32)) return;
        // This single test replaces bounds checks on each read, so the calling loops must stay
        // within the region passed here. The sums are 64-bit and cannot wrap near the int32_t
        // limit.
        if (x0 < 0 || y0 < 0 || z0 < 0 || x0 + xs > d->xsize || y0 + ys > d->ysize || z0 + zs > d->zsize)
            return;
        data_ = d->data;
        depth_ = d->depth;
        rowLength_ = d->rowLength;
        slice_ = int64_t{d->rowLength} * d->ysize;
    }
    bool present() const { return image_ != nullptr; }
    bool direct() const { return data_ != nullptr; }
    int32_t operator()(int32_t x, int32_t y, int32_t z) const {
        // With no image there is nothing to fall back on, so callers test present() first when the
        // image is optional.
        if (!data_) return image_->getValue(x, y, z);
        // Offsets count elements, not bytes: with a row length of 10 and 4 rows, slice_ is 40 and
        // (3, 2, 1) lies at 3 + 20 + 40 = 63.
        const int64_t i = x + rowLength_ * y + slice_ * z;
        switch (depth_) {
        case Depth::BP8:
            return static_cast<const int8_t*>(data_)[i];
        case Depth::BP16:
            return static_cast<const int16_t*>(data_)[i];
        default:
            return static_cast<const int32_t*>(data_)[i];
        }
    }

private:
    // The reader owns neither the image nor its storage; both must stay alive and in place while
    // it is in use.
    const ZuConstVoxels* image_;
    const void* data_ = nullptr;
    Depth depth_ = Depth::BP32;
    int64_t rowLength_ = 0;
    int64_t slice_ = 0;
};

// The sums of a correlation of pairs (i, j), and the coefficient they give
// (0 when either side is flat).
struct CorrelationSums {
    double n = 0, si = 0, sj = 0, sii = 0, sij = 0, sjj = 0;

    void add(double i, double j) {
        n += 1;
        si += i;
        sj += j;
        sii += i * i;
        sij += i * j;
        sjj += j * j;
    }

    double coefficient() const {
        // k is the product of the two variances. For the pairs (1, 2) and (3, 6) they are 5 - 4 =
        // 1 and 20 - 16 = 4, the covariance is 10 - 2 * 4 = 2, and 2 / sqrt(4) = 1. With no pairs
        // k is NaN, the comparison fails and the result is 0, as it is for variances too small to
        // divide by reliably.
        const double k = (sii / n - si * (si / n) / n) * (sjj / n - sj * (sj / n) / n);
        if (k > 1e-10) return (sij / n - (si / n) * (sj / n)) / std::sqrt(k);
        return 0;
    }
};

} // namespace

double ZuLib::crossCorrelation(const ZuConstVoxels& a, int32_t ax, int32_t ay, int32_t az,
                               const ZuConstVoxels* aMask, int32_t aBias, const ZuConstVoxels& b, int32_t bx,
                               int32_t by, int32_t bz, const ZuConstVoxels* bMask, int32_t bBias, int32_t xs,
                               int32_t ys, int32_t zs, int32_t xStep, int32_t yStep, int32_t zStep,
                               int32_t modulus) {
    // A step below 1 would never leave the loop.
    checkStep(xStep, "xStep");
    checkStep(yStep, "yStep");
    checkStep(zStep, "zStep");
    // Each mask is read over the same box as its own image, so it has to share that image's
    // coordinates. A mask passed as null gives a reader that is not present().
    const Reader ra(&a, ax, ay, az, xs, ys, zs), rb(&b, bx, by, bz, xs, ys, zs);
    const Reader ma(aMask, ax, ay, az, xs, ys, zs), mb(bMask, bx, by, bz, xs, ys, zs);
    CorrelationSums sums;
    for (int64_t dz = 0; dz < zs; dz += zStep)
        for (int64_t dy = 0; dy < ys; dy += yStep)
            for (int64_t dx = 0; dx < xs; dx += xStep) {
                const auto x = static_cast<int32_t>(dx), y = static_cast<int32_t>(dy),
                           z = static_cast<int32_t>(dz);
                // Thins the samples by the sum of the offsets within the box, not by absolute
                // coordinates, so both images are sampled in the same pattern wherever their boxes
                // lie. A modulus of 2 takes (1, 1, 0) but not (1, 0, 0), like a checkerboard; 1
                // takes every position the steps reach.
                if (jsem::irem(wadd(wadd(z, y), x), modulus) != 0) continue;
                // A mask admits a voxel when its value is at least 1. Testing both masks before
                // the images means that a pair is dropped as a whole, which keeps the two sides of
                // the sums matched.
                if (ma.present() && ma(ax + x, ay + y, az + z) < 1) continue;
                if (mb.present() && mb(bx + x, by + y, bz + z) < 1) continue;
                // The bias is added in wrapping 32-bit arithmetic before the conversion to double.
                // A constant shift does not alter a correlation apart from rounding, so the bias
                // matters only where the addition wraps.
                const double i = wadd(ra(ax + x, ay + y, az + z), aBias);
                const double j = wadd(rb(bx + x, by + y, bz + z), bBias);
                sums.add(i, j);
            }
    return sums.coefficient();
}

double ZuLib::crossCorrelation(const ZuConstVoxels& a, int32_t ax, int32_t ay, int32_t az, int32_t aBias,
                               const ZuConstVoxels& b, int32_t bx, int32_t by, int32_t bz, int32_t bBias,
                               int32_t xs, int32_t ys, int32_t zs) {
    return crossCorrelation(a, ax, ay, az, nullptr, aBias, b, bx, by, bz, nullptr, bBias, xs, ys, zs, 1, 1, 1,
                            1);
}

double ZuLib::crossCorrelation(const ZuConstVoxels& a, int32_t ax, int32_t ay, int32_t az, int32_t aBias,
                               const ZuConstVoxels& b, int32_t bx, int32_t by, int32_t bz, int32_t bBias,
                               int32_t xs, int32_t ys, int32_t zs, int32_t modulus) {
    return crossCorrelation(a, ax, ay, az, nullptr, aBias, b, bx, by, bz, nullptr, bBias, xs, ys, zs, 1, 1, 1,
                            modulus);
}

double ZuLib::crossCorrelation(const ZuConstVoxels& a, int32_t ax, int32_t ay, int32_t az, int32_t aBias,
                               const ZuConstVoxels& b, int32_t bx, int32_t by, int32_t bz, int32_t bBias,
                               int32_t xs, int32_t ys, int32_t zs, int32_t xStep, int32_t yStep,
                               int32_t zStep) {
    return crossCorrelation(a, ax, ay, az, nullptr, aBias, b, bx, by, bz, nullptr, bBias, xs, ys, zs, xStep,
                            yStep, zStep, 1);
}

double ZuLib::__crossCorrelation(const ZuConstVoxels& a, const ZuConstVoxels& b, int32_t x0, int32_t y0,
                                 int32_t z0, int32_t x1, int32_t y1, int32_t z1) {
    // The corners are inclusive, so 2..5 is 4 voxels, and the differences are taken in 64 bits.
    // Both volumes are read at the same coordinates, without masks, bias or steps.
    const int64_t xs = int64_t{x1} - x0 + 1, ys = int64_t{y1} - y0 + 1, zs = int64_t{z1} - z0 + 1;
    const Reader ra(&a, x0, y0, z0, xs, ys, zs), rb(&b, x0, y0, z0, xs, ys, zs);
    CorrelationSums sums;
    for (int64_t z = z0; z <= z1; ++z)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                const auto xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y),
                           zi = static_cast<int32_t>(z);
                const double i = ra(xi, yi, zi);
                const double j = rb(xi, yi, zi);
                sums.add(i, j);
            }
    return sums.coefficient();
}

namespace {

int64_t absTerm(int32_t d) {
    return wabs(d);
}
int64_t sqTerm(int32_t d) {
    // Widened before multiplying: the square of 46341 already exceeds int32_t.
    return int64_t{d} * d;
}

// Row r of slice z of a direct image's values, as type T.
template <class T> const T* rowOf(const ZuConstVoxels::Direct& d, int64_t y, int64_t z) {
    return static_cast<const T*>(d.data) + d.rowLength * (y + int64_t{d.ysize} * z);
}

bool inside(const ZuConstVoxels::Direct& d, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
            int32_t z1) {
    // Checks only the low corner against 0 and the high corner against the sizes, which is
    // sufficient only if the box is not inverted. boxSum establishes that with boxed, inPro by
    // requiring non-negative upper bounds.
    return x0 >= 0 && y0 >= 0 && z0 >= 0 && x1 < d.xsize && y1 < d.ysize && z1 < d.zsize;
}

// Calls f with a null pointer of the element type of an integer depth of
// whole-byte values; false for the others.
template <class F> bool withType(Depth depth, F&& f) {
    // The null pointer only carries a type: the callee recovers it with decltype and must not
    // dereference it. Nesting two calls gives a loop for each pairing of element types, so the two
    // images may differ in depth.
    switch (depth) {
    case Depth::BP8:
        f(static_cast<int8_t*>(nullptr));
        return true;
    case Depth::BP16:
        f(static_cast<int16_t*>(nullptr));
        return true;
    case Depth::BP32:
        f(static_cast<int32_t*>(nullptr));
        return true;
    default:
        return false;
    }
}

// Sum over an inclusive box of term(a - b) (b an image, or ref when there
// is none), z outermost; with a limit the running sum is tested after each
// complete slice. Over contiguous storage when both images have it and the
// box lies inside both; otherwise by value, so a box outside fails as the
// images' reads do.
int64_t boxSum(const ZuConstVoxels& a, const ZuConstVoxels* b, int32_t ref, int64_t (*term)(int32_t),
               int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1, const int64_t* limit) {
    int64_t sum = 0;
    const auto da = a.directVoxels();
    const auto db = b ? b->directVoxels() : std::nullopt;
    const bool boxed = x0 <= x1 && y0 <= y1 && z0 <= z1;
    if (boxed && da && inside(*da, x0, y0, z0, x1, y1, z1) &&
        (!b || (db && inside(*db, x0, y0, z0, x1, y1, z1)))) {
        auto slices = [&](auto* ta, auto* tb) {
            using A = std::remove_pointer_t<decltype(ta)>;
            using B = std::remove_pointer_t<decltype(tb)>;
            for (int64_t z = z0; z <= z1; ++z) {
                for (int64_t y = y0; y <= y1; ++y) {
                    const A* pa = rowOf<A>(*da, y, z);
                    const B* pb = b ? rowOf<B>(*db, y, z) : nullptr;
                    int64_t row = 0;
                    if (b)
                        for (int64_t x = x0; x <= x1; ++x)
                            row += term(wsub(pa[x], pb[x]));
                    else
                        for (int64_t x = x0; x <= x1; ++x)
                            row += term(wsub(pa[x], ref));
                    sum += row;
                }
                // The test is strict and comes after a whole slice, so the value returned on an
                // early exit is a partial sum above the limit. Slice sums of 40, 70 and 30 with a
                // limit of 100 return 110, and the third slice is not read.
                if (limit && sum > *limit) return;
            }
        };
        bool done = false;
        withType(da->depth, [&](auto* ta) {
            // Without a second image the type of tb is a mere placeholder, and the comma
            // expression sets done once the sum has run. With one, done stays false when either
            // depth has no case in withType, and the sum is then taken voxel by voxel below.
            if (!b)
                done = (slices(ta, static_cast<int32_t*>(nullptr)), true);
            else
                done = withType(db->depth, [&](auto* tb) { slices(ta, tb); });
        });
        if (done) return sum;
        sum = 0;
    }
    for (int64_t z = z0; z <= z1; ++z) {
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                const auto xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y),
                           zi = static_cast<int32_t>(z);
                sum += term(wsub(a.getValue(xi, yi, zi), b ? b->getValue(xi, yi, zi) : ref));
            }
        if (limit && sum > *limit) return sum;
    }
    return sum;
}

} // namespace

int64_t ZuLib::sad(const ZuConstVoxels& v, int32_t ref, int32_t x0, int32_t y0, int32_t z0, int32_t x1,
                   int32_t y1, int32_t z1) {
    // A null second image selects the comparison with ref; in the overload with two images the 0
    // passed as ref is unused.
    return boxSum(v, nullptr, ref, absTerm, x0, y0, z0, x1, y1, z1, nullptr);
}

int64_t ZuLib::sad(const ZuConstVoxels& a, const ZuConstVoxels& b, int32_t x0, int32_t y0, int32_t z0,
                   int32_t x1, int32_t y1, int32_t z1) {
    return boxSum(a, &b, 0, absTerm, x0, y0, z0, x1, y1, z1, nullptr);
}

int64_t ZuLib::ssd(const ZuConstVoxels& v, int32_t ref, int32_t x0, int32_t y0, int32_t z0, int32_t x1,
                   int32_t y1, int32_t z1, int64_t limit) {
    return boxSum(v, nullptr, ref, sqTerm, x0, y0, z0, x1, y1, z1, &limit);
}

int64_t ZuLib::ssd(const ZuConstVoxels& a, const ZuConstVoxels& b, int32_t x0, int32_t y0, int32_t z0,
                   int32_t x1, int32_t y1, int32_t z1, int64_t limit) {
    return boxSum(a, &b, 0, sqTerm, x0, y0, z0, x1, y1, z1, &limit);
}

int64_t ZuLib::ssd(const ZuConstVoxels& a, const ZuConstVoxels& b) {
    // The box is a's full extent, so b must be at least as large; any surplus in b is ignored. An
    // empty a gives an upper bound of -1 and the sum 0.
    return boxSum(a, &b, 0, sqTerm, 0, 0, 0, a.xsize() - 1, a.ysize() - 1, a.zsize() - 1, nullptr);
}

int64_t ZuLib::ssd(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    // The first array sets the length, and extra values in the second are ignored. The check comes
    // first because the loop indexes b without one.
    if (b.size() < a.size())
        throw jsem::IndexError("ssd: the second array holds " + std::to_string(b.size()) +
                               " values, fewer than " + std::to_string(a.size()));
    int64_t sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // A difference of two 16-bit values fits in 32 bits but its square may not: 65535 squared
        // is 4294836225, hence the 64-bit d.
        const int64_t d = int32_t{a[i]} - int32_t{b[i]};
        sum += d * d;
    }
    return sum;
}

int64_t ZuLib::inPro(const ZuConstVoxels& a, const ZuConstVoxels& b) {
    int64_t sum = 0;
    const auto da = a.directVoxels();
    const auto db = b.directVoxels();
    const int32_t x1 = a.xsize() - 1, y1 = a.ysize() - 1, z1 = a.zsize() - 1;
    // The box is a's own extent, so only b has to be tested for covering it.
    if (da && db && x1 >= 0 && y1 >= 0 && z1 >= 0 && inside(*db, 0, 0, 0, x1, y1, z1)) {
        bool done = false;
        withType(da->depth, [&](auto* ta) {
            done = withType(db->depth, [&](auto* tb) {
                using A = std::remove_pointer_t<decltype(ta)>;
                using B = std::remove_pointer_t<decltype(tb)>;
                for (int64_t z = 0; z <= z1; ++z)
                    for (int64_t y = 0; y <= y1; ++y) {
                        const A* pa = rowOf<A>(*da, y, z);
                        const B* pb = rowOf<B>(*db, y, z);
                        // Each product wraps in 32 bits before it joins the 64-bit sum, as in the
                        // loop below, so both paths agree: 65536 times 65536 contributes 0.
                        for (int64_t x = 0; x <= x1; ++x)
                            sum += wmul(pa[x], pb[x]);
                    }
            });
        });
        if (done) return sum;
        sum = 0;
    }
    for (int32_t z = 0; z < a.zsize(); ++z)
        for (int32_t y = 0; y < a.ysize(); ++y)
            for (int32_t x = 0; x < a.xsize(); ++x)
                sum += wmul(a.getValue(x, y, z), b.getValue(x, y, z));
    return sum;
}

namespace {

// The current slice of a pixel image as 32-bit values, when its storage can
// be read directly; empty otherwise.
std::vector<int32_t> sliceValues(const ZuConstPixels& p) {
    const int32_t w = p.xsize(), h = p.ysize(), z = p.currentZ();
    if (w < 1 || h < 1 || !p.directVoxels()) return {};
    // The region is one slice deep at the image's current z, and the reader turns direct only if
    // that slice lies inside the storage.
    const Reader r(&p, 0, 0, z, w, h, 1);
    if (!r.direct()) return {};
    // The copy is packed without row padding, so its row length is w, and templateMatching can
    // index it with the image width alone.
    std::vector<int32_t> values(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            values[static_cast<size_t>(y) * w + x] = r(x, y, z);
    return values;
}

} // namespace

std::vector<int32_t> ZuLib::templateMatching(const ZuConstPixels& image, const ZuConstPixels& templ) {
    const int32_t th = templ.ysize(), tw = templ.xsize();
    const int32_t ih = image.ysize(), iw = image.xsize();
    // Column, row and score of the best match, in that order. The score starts at the largest
    // value, so the result {0, 0, kIntMax} means that no position was accepted, for instance
    // because the template does not fit.
    std::vector<int32_t> best = {0, 0, kIntMax};
    const std::vector<int32_t> im = sliceValues(image), tp = sliceValues(templ);
    // Direct access needs both copies; if either is empty, both images are read through getValue.
    const bool direct = !im.empty() && !tp.empty();
    // (j, i) is the image position under the template's centre (tw / 2, th / 2). The limits keep
    // the window from reaching past the image's edges, which the pointer path relies on because it
    // checks nothing itself.
    for (int32_t i = th / 2; i <= ih - th / 2 - 1; ++i)
        for (int32_t j = tw / 2; j <= iw - tw / 2 - 1; ++j) {
            int32_t score = 0;
            for (int32_t k = -(th / 2); k <= th / 2 - 1; ++k) {
                if (direct) {
                    // Both pointers stand at the centre column, and l runs to either side from
                    // there, so negative indices are intended. With th = 4 and k = -2 the template
                    // row is 0 and the image row i - 2.
                    const int32_t* pi = im.data() + static_cast<size_t>(i + k) * iw + j;
                    const int32_t* pt = tp.data() + static_cast<size_t>(th / 2 + k) * tw + tw / 2;
                    for (int32_t l = -(tw / 2); l <= tw / 2 - 1; ++l)
                        score = wadd(score, wabs(wsub(pi[l], pt[l])));
                } else {
                    for (int32_t l = -(tw / 2); l <= tw / 2 - 1; ++l)
                        score = wadd(score, wabs(wsub(image.getValue(j + l, i + k),
                                                      templ.getValue(tw / 2 + l, th / 2 + k))));
                }
            }
            // A lower sum of absolute differences is better, and the strict test keeps the first
            // of equal scores in row order.
            if (score < best[2]) best = {j, i, score};
        }
    return best;
}

} // namespace zupkg::tk::Stdlib
