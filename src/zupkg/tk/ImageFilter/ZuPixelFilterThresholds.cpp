// Fixed thresholds, Otsu's threshold and the pixel arithmetic of ZuPixelFilter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "jsem/Arith.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelAccess.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace zupkg::tk::ImageFilter {

using namespace pixelaccess;

namespace {

// Tests the low corner only against 0 and the high corner only against the sizes, so it holds for
// the whole region only when x0 <= x1 and y0 <= y1. Both callers turn empty regions away first.
bool inside(const ZuConstPixels& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return x0 >= 0 && y0 >= 0 && x1 < img.xsize() && y1 < img.ysize();
}

// f(reader, writer) over img itself: typed when the region lies inside the
// image, else through the accessors, which fail at the first pixel outside.
template <class F> void inPlace(ZuPixels& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, F&& f) {
    // An empty region ends here without touching a pixel. The whole-image overloads rely on this
    // for an image of width or height 0, where they pass -1 as the end.
    if (x1 < x0 || y1 < y0) return;
    if (inside(img, x0, y0, x1, y1))
        withReaderWriter(img, img, f);
    else
        f(VirtualReader{&img}, VirtualWriter{&img});
}

// Pixels equal to t take the value above. Working in place is sound because each result depends on
// its own pixel alone, read just before it is written.
ZuPixels& thresholdRegion(ZuPixels& img, int32_t t, int32_t above, int32_t below, int32_t x0, int32_t y0,
                          int32_t x1, int32_t y1) {
    inPlace(img, x0, y0, x1, y1, [&](auto rd, auto wr) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                wr.set(x, y, rd.get(x, y) < t ? below : above);
    });
    return img;
}

// Counts and sums of the distinct values of a region, ascending.
struct Histogram {
    std::vector<int32_t> values;
    std::vector<int64_t> counts;
    std::vector<int64_t> sums;
};

// Finds the value range in a first pass, then counts in one of two ways with the same result.
// Pixels 3, 5, 5, 9 give values {3, 5, 9}, counts {1, 2, 1} and sums {3, 10, 9}.
template <class R> Histogram histogramOf(R rd, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Histogram h;
    int32_t lo = std::numeric_limits<int32_t>::max(), hi = std::numeric_limits<int32_t>::min();
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t v = rd.get(x, y);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // The limits are still crossed only when no pixel was read.
    if (lo > hi) return h;
    // Taken in 64 bits, since hi - lo can exceed int32_t when the image holds both large negative
    // and large positive values.
    const int64_t span = int64_t{hi} - lo + 1;
    // Up to 2^20 different values a counter per possible value is affordable, 8 MiB at most. A
    // wider range could ask for 2^32 counters, so the other branch copies and sorts the pixels,
    // and its memory grows with the region instead of the range.
    if (span <= (int64_t{1} << 20)) {
        std::vector<int64_t> dense(static_cast<size_t>(span), 0);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                ++dense[static_cast<size_t>(int64_t{rd.get(x, y)} - lo)];
        // Walking the counters upwards yields the values already sorted; the gaps are skipped so
        // that only values that occur are stored.
        for (int64_t i = 0; i < span; ++i)
            if (dense[static_cast<size_t>(i)] != 0) {
                h.values.push_back(static_cast<int32_t>(lo + i));
                h.counts.push_back(dense[static_cast<size_t>(i)]);
            }
    } else {
        std::vector<int32_t> all;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                all.push_back(rd.get(x, y));
        std::sort(all.begin(), all.end());
        for (size_t i = 0; i < all.size(); ++i) {
            // In sorted order a value differing from its predecessor starts a new entry, and equal
            // ones add to the last entry.
            if (i == 0 || all[i] != all[i - 1]) {
                h.values.push_back(all[i]);
                h.counts.push_back(0);
            }
            ++h.counts.back();
        }
    }
    for (size_t i = 0; i < h.values.size(); ++i)
        h.sums.push_back(h.counts[i] * h.values[i]);
    return h;
}

// A region reaching outside the image is read through the accessors, as in inPlace.
Histogram regionHistogram(const ZuConstPixels& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x1 < x0 || y1 < y0) return {};
    if (inside(img, x0, y0, x1, y1))
        return withReader(img, [&](auto rd) { return histogramOf(rd, x0, y0, x1, y1); });
    return histogramOf(VirtualReader{&img}, x0, y0, x1, y1);
}

// k0 k1 (m0 - m1)^2 of the split below / at or above; NaN for an empty class.
double variance(int64_t k0, int64_t s0, int64_t k1, int64_t s1) {
    const double m0 = static_cast<double>(s0) / static_cast<double>(k0);
    const double m1 = static_cast<double>(s1) / static_cast<double>(k1);
    const double d = m0 - m1;
    return static_cast<double>(k0) * static_cast<double>(k1) * (d * d);
}

// Candidates low .. high: between two distinct values every t splits alike,
// so the lowest t of each split is the one that can win.
int32_t otsu(const Histogram& h, int64_t low, int64_t high) {
    const size_t n = h.values.size();
    int64_t k = 0, s = 0;
    for (size_t i = 0; i < n; ++i) {
        k += h.counts[i];
        s += h.sums[i];
    }
    // A split must beat this smallest positive double, so one with variance 0 cannot win and the
    // result stays 0 when no split separates the values.
    double best = std::numeric_limits<double>::denorm_min();
    int32_t result = 0;
    size_t below = 0; // distinct values below t
    int64_t k0 = 0, s0 = 0;
    // low and high limit only the candidates: values outside them still count in the classes. t is
    // 64-bit because the step below may go one past the largest int32_t.
    for (int64_t t = low; t <= high;) {
        while (below < n && h.values[below] < t) {
            k0 += h.counts[below];
            s0 += h.sums[below];
            ++below;
        }
        const double v = variance(k0, s0, k - k0, s - s0);
        if (v > best) {
            best = v;
            result = static_cast<int32_t>(t);
        }
        // The next t that moves a value below it.
        if (below >= n) break;
        // values[below] is at least t after the inner loop, so t strictly grows and the loop ends.
        t = int64_t{h.values[below]} + 1;
    }
    return result;
}

// The three wrap helpers calculate in uint32_t, because signed overflow is undefined in C++. The
// largest int32_t plus 1 becomes the smallest.
int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The codes both forms share; false for a code that writes nothing.
bool apply(int32_t op, int32_t v, int32_t c, int32_t& out) {
    switch (op) {
    case 0:
        out = wrapAdd(v, c);
        return true;
    case 1:
        out = wrapSub(v, c);
        return true;
    case 2:
        out = wrapMul(v, c);
        return true;
    case 3:
        out = jsem::idiv(v, c);
        return true;
    case 4:
        out = jsem::irem(v, c);
        return true;
    case 5:
        out = v & c;
        return true;
    case 6:
        out = v | c;
        return true;
    case -1:
        out = wrapSub(c, v);
        return true;
    case -3:
        out = jsem::idiv(c, v);
        return true;
    default:
        return false;
    }
}

// Must accept exactly the codes that apply handles. Both primop forms ask here first and then
// ignore apply's result, so a code accepted only here would fill the image with zeros.
bool writes(int32_t op) {
    return (op >= 0 && op <= 6) || op == -1 || op == -3;
}

} // namespace

ZuPixels& ZuPixelFilter::threshold(ZuPixels& img, int32_t t) {
    return thresholdRegion(img, t, FG_VALUE, 0, 0, 0, img.xsize() - 1, img.ysize() - 1);
}

ZuPixels& ZuPixelFilter::threshold(ZuPixels& img, int32_t t, int32_t valueAtOrAbove, int32_t valueBelow) {
    return thresholdRegion(img, t, valueAtOrAbove, valueBelow, 0, 0, img.xsize() - 1, img.ysize() - 1);
}

ZuPixels& ZuPixelFilter::threshold(ZuPixels& img, int32_t t, int32_t xStart, int32_t yStart, int32_t xEnd,
                                   int32_t yEnd) {
    return thresholdRegion(img, t, FG_VALUE, 0, xStart, yStart, xEnd, yEnd);
}

ZuPixels& ZuPixelFilter::threshold(ZuPixels& img, int32_t t, int32_t valueAtOrAbove, int32_t valueBelow,
                                   int32_t xStart, int32_t yStart, int32_t xEnd, int32_t yEnd) {
    return thresholdRegion(img, t, valueAtOrAbove, valueBelow, xStart, yStart, xEnd, yEnd);
}

// The pair 1, -1 is an inverted range, which selects the image's own lowest and highest values as
// candidates.
int32_t ZuPixelFilter::ohtsuThreshValue(const ZuConstPixels& img) {
    return ohtsuThreshValue(img, 0, 0, img.xsize() - 1, img.ysize() - 1, 1, -1);
}

int32_t ZuPixelFilter::ohtsuThreshValue(const ZuConstPixels& img, int32_t xStart, int32_t yStart,
                                        int32_t xEnd, int32_t yEnd) {
    return ohtsuThreshValue(img, xStart, yStart, xEnd, yEnd, 1, -1);
}

int32_t ZuPixelFilter::ohtsuThreshValue(const ZuConstPixels& img, int32_t xStart, int32_t yStart,
                                        int32_t xEnd, int32_t yEnd, int32_t minValue, int32_t maxValue) {
    // An exact histogram gives the same counts and sums as a scan per candidate.
    const Histogram h = regionHistogram(img, xStart, yStart, xEnd, yEnd);
    // Also protects front() and back() below, which need at least one value.
    if (h.values.empty()) return 0;
    if (maxValue < minValue) return otsu(h, h.values.front(), h.values.back());
    return otsu(h, minValue, maxValue);
}

// Counts the region anew on each call, so trying many thresholds is cheaper through
// ohtsuThreshValue. The result is NaN when all values lie on one side of t or the region is empty.
double ZuPixelFilter::calBetweenClassVariance(const ZuConstPixels& img, int32_t t, int32_t xStart,
                                              int32_t yStart, int32_t xEnd, int32_t yEnd) {
    const Histogram h = regionHistogram(img, xStart, yStart, xEnd, yEnd);
    int64_t k0 = 0, s0 = 0, k1 = 0, s1 = 0;
    for (size_t i = 0; i < h.values.size(); ++i)
        if (h.values[i] < t) {
            k0 += h.counts[i];
            s0 += h.sums[i];
        } else {
            k1 += h.counts[i];
            s1 += h.sums[i];
        }
    return variance(k0, s0, k1, s1);
}

ZuPixels& ZuPixelFilter::primop(int32_t op, ZuPixels& img, int32_t c) {
    // Code 7 exists only in this form and acts as a mask by a constant: c = 0 clears the image,
    // any other c keeps it. It has to come before the writes test, which rejects 7.
    if (op == 7) {
        if (c == 0)
            for (int32_t x = 0; x < img.xsize(); ++x)
                for (int32_t y = 0; y < img.ysize(); ++y)
                    img.setValue(x, y, 0);
        return img;
    }
    if (!writes(op)) return img;
    // Columns are the outer loop, so if a division fails midway, the pixels of earlier columns and
    // those above in the same column already hold their results.
    for (int32_t x = 0; x < img.xsize(); ++x)
        for (int32_t y = 0; y < img.ysize(); ++y) {
            int32_t v = 0;
            apply(op, img.getValue(x, y), c, v);
            img.setValue(x, y, v);
        }
    return img;
}

// A code that writes nothing returns before the sizes are compared, so it cannot raise the size
// error.
ZuPixels& ZuPixelFilter::primop(int32_t op, ZuPixels& img, const ZuConstPixels& other) {
    if (!writes(op)) return img;
    // Checked before the first write, so a second image that is too small leaves img unchanged. A
    // larger one is allowed; its surplus columns and rows are ignored.
    if (other.xsize() < img.xsize() || other.ysize() < img.ysize())
        throw jsem::IndexError("primop: the second image of " + std::to_string(other.xsize()) + " x " +
                               std::to_string(other.ysize()) + " pixels is smaller than the first of " +
                               std::to_string(img.xsize()) + " x " + std::to_string(img.ysize()));
    for (int32_t x = 0; x < img.xsize(); ++x)
        for (int32_t y = 0; y < img.ysize(); ++y) {
            int32_t v = 0;
            apply(op, img.getValue(x, y), other.getValue(x, y), v);
            img.setValue(x, y, v);
        }
    return img;
}

} // namespace zupkg::tk::ImageFilter
