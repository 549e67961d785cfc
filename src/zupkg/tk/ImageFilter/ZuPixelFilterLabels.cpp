// Labelling and regions of ZuPixelFilter: 4-connected components of the
// non-zero pixels, numbered by their first pixel in row order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelAccess.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace zupkg::tk::ImageFilter {

using namespace pixelaccess;

namespace {

// Labels of a W x H grid of foreground flags, in place: provisional labels
// in scan order, joined by a union-find whose root is always the smallest
// label of its set, so numbering the roots in increasing order numbers the
// components by their first pixel. limit > 0: the limit-th provisional label
// is an index failure (nothing of the caller's image written yet).
class Labeller {
public:
    Labeller(std::vector<int32_t>& grid, int32_t w, int32_t h) : grid(grid), w(w), h(h) {}

    // Returns the number of components; grid then holds final labels.
    int32_t run(int64_t limit, const char* who) {
        parent.assign(1, 0);
        for (int32_t y = 0; y < h; ++y) {
            int32_t* row = grid.data() + static_cast<int64_t>(y) * w;
            const int32_t* above = y > 0 ? row - w : nullptr;
            for (int32_t x = 0; x < w; ++x) {
                if (row[x] == 0) continue;
                const int32_t up = above ? above[x] : 0;
                const int32_t left = x > 0 ? row[x - 1] : 0;
                if (up == 0 && left == 0) {
                    const auto k = static_cast<int64_t>(parent.size());
                    if (limit > 0 && k >= limit)
                        throw jsem::IndexError(std::string(who) + ": more than " + std::to_string(limit - 1) +
                                               " provisional labels");
                    parent.push_back(static_cast<int32_t>(k));
                    row[x] = static_cast<int32_t>(k);
                } else if (up == 0 || left == 0 || up == left) {
                    row[x] = up != 0 ? up : left;
                } else {
                    row[x] = std::min(up, left);
                    join(up, left);
                }
            }
        }
        // Roots come before the labels they hold, so one ascending pass numbers them.
        int32_t n = 0;
        std::vector<int32_t> final(parent.size(), 0);
        for (size_t k = 1; k < parent.size(); ++k) {
            const int32_t r = find(static_cast<int32_t>(k));
            final[k] = r == static_cast<int32_t>(k) ? ++n : final[static_cast<size_t>(r)];
        }
        for (int32_t& v : grid)
            v = final[static_cast<size_t>(v)];
        return n;
    }

private:
    int32_t find(int32_t a) {
        while (parent[static_cast<size_t>(a)] != a) {
            auto& p = parent[static_cast<size_t>(a)];
            p = parent[static_cast<size_t>(p)];
            a = p;
        }
        return a;
    }
    void join(int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (a > b) std::swap(a, b);
        parent[static_cast<size_t>(b)] = a;
    }

    std::vector<int32_t>& grid;
    int32_t w, h;
    std::vector<int32_t> parent;
};

// The whole slice as flags, labelled; written back only once it succeeded.
int32_t labelWhole(ZuPixels& img, int64_t limit, const char* who) {
    const int32_t w = img.xsize(), h = img.ysize();
    if (w <= 0 || h <= 0) return 0;
    std::vector<int32_t> grid(static_cast<size_t>(w) * static_cast<size_t>(h));
    withReader(img, [&](auto rd) {
        size_t i = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                grid[i++] = rd.get(x, y) != 0 ? 1 : 0;
    });
    const int32_t n = Labeller(grid, w, h).run(limit, who);
    withWriter(img, [&](auto wr) {
        size_t i = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                wr.set(x, y, grid[i++]);
    });
    return n;
}

struct RegionLabels {
    std::vector<int32_t> grid; // final labels of the region, row by row
    int32_t w = 0, h = 0, n = 0;
};

// The region form: read through the image's accessors (so a region leaving
// the image fails before anything is written), then its foreground written.
RegionLabels labelRegion(ZuPixels& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    RegionLabels r;
    if (x1 < x0 || y1 < y0) return r;
    r.w = x1 - x0 + 1;
    r.h = y1 - y0 + 1;
    r.grid.resize(static_cast<size_t>(r.w) * static_cast<size_t>(r.h));
    size_t i = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            r.grid[i++] = img.getValue(x, y) != 0 ? 1 : 0;
    r.n = Labeller(r.grid, r.w, r.h).run(3000, "label");
    i = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x, ++i)
            if (r.grid[i] != 0) img.setValue(x, y, r.grid[i]);
    return r;
}

} // namespace

int32_t ZuPixelFilter::label(ZuPixels& img) {
    return labelV2(img);
}

int32_t ZuPixelFilter::labelV2(ZuPixels& img) {
    // Provisional labels stay out of the image, whose depth may not hold them.
    return labelWhole(img, 0, "labelV2");
}

int32_t ZuPixelFilter::labelV1(ZuPixels& img) {
    return labelWhole(img, 3000000, "labelV1");
}

int32_t ZuPixelFilter::label(ZuPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd, int32_t yEnd) {
    return labelRegion(img, xStart, yStart, xEnd, yEnd).n;
}

std::vector<int32_t> ZuPixelFilter::getBiggestRegion(ZuPixels& img, int32_t xStart, int32_t yStart,
                                                     int32_t xEnd, int32_t yEnd) {
    const RegionLabels r = labelRegion(img, xStart, yStart, xEnd, yEnd);
    if (r.n == 0) return {-1, -1};
    // Counted from the labels themselves, so labels the depth wraps still count right.
    std::vector<int32_t> count(static_cast<size_t>(r.n) + 1, 0);
    int32_t best = -1, bestCount = -1;
    for (int32_t x = 0; x < r.w; ++x)
        for (int32_t y = 0; y < r.h; ++y) {
            const int32_t l =
                r.grid[static_cast<size_t>(y) * static_cast<size_t>(r.w) + static_cast<size_t>(x)];
            if (l == 0) continue;
            const int32_t c = ++count[static_cast<size_t>(l)];
            if (c > bestCount) {
                bestCount = c;
                best = l;
            }
        }
    return {best, bestCount};
}

ZuPixels& ZuPixelFilter::removeSmallRegions(ZuPixels& img, int32_t minSize) {
    const int32_t n = labelV2(img);
    const int32_t w = img.xsize(), h = img.ysize();
    std::vector<int64_t> count(static_cast<size_t>(n) + 1, 0);
    withReader(img, [&](auto rd) {
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y) {
                const int32_t l = rd.get(x, y);
                if (l < 0) throw ZuImageFilterException("入力画像の深さが不足している恐れがあります");
                ++count[static_cast<size_t>(l)];
            }
    });
    withReaderWriter(img, img, [&](auto rd, auto wr) {
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y) {
                const int32_t l = rd.get(x, y);
                if (l != 0 && count[static_cast<size_t>(l)] < minSize) wr.set(x, y, 0);
            }
    });
    return img;
}

} // namespace zupkg::tk::ImageFilter
