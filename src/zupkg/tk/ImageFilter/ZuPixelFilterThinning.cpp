// Hilditch thinning, the connectivity-number map and the reverse distance
// transform of ZuPixelFilter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace zupkg::tk::ImageFilter {

using fund::pixels::ZuConstPixels;
using fund::pixels::ZuPixels;

namespace {

// a1 .. a8 around the centre, a9 = a1.
constexpr int32_t kDx[10] = {0, 1, 1, 0, -1, -1, -1, 0, 1, 1};
constexpr int32_t kDy[10] = {0, 0, -1, -1, -1, 0, 1, 1, 1, 0};

// The 8-connectivity number of a neighbourhood, |a| = 1 as foreground.
int32_t n8(const int32_t (&a)[10]) {
    int32_t c[10];
    for (int k = 1; k <= 9; ++k)
        c[k] = (a[k] == 1 || a[k] == -1) ? 0 : 1;
    int32_t sum = 0;
    for (int k = 1; k <= 7; k += 2)
        sum += c[k] - c[k] * c[k + 1] * c[k + 2];
    return sum;
}

} // namespace

void ZuPixelFilter::procedure1InHilditch(const ZuPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd,
                                         int32_t yEnd, std::vector<uint8_t>& marks) {
    const int64_t w = static_cast<int64_t>(xEnd) - xStart + 1;
    std::fill(marks.begin(), marks.end(), 0);
    auto markAt = [&](int32_t x, int32_t y) -> uint8_t& {
        return marks[static_cast<size_t>((y - yStart) * w + (x - xStart))];
    };
    for (int32_t y = yStart + 1; y < yEnd; ++y)
        for (int32_t x = xStart + 1; x < xEnd; ++x) {
            if (img.getValue(x, y) != 1) continue;
            // A neighbour already marked in this pass reads as -1: it still
            // holds the shape together but may go, so the tests below keep
            // the pixel when removing both would cut or erase the line.
            int32_t a[10];
            a[0] = 1;
            for (int k = 1; k <= 8; ++k) {
                const int32_t nx = x + kDx[k], ny = y + kDy[k];
                const bool inside = nx > xStart && nx < xEnd && ny > yStart && ny < yEnd;
                a[k] = inside && markAt(nx, ny) ? -1 : img.getValue(nx, ny);
            }
            a[9] = a[1];
            int32_t b[9];
            for (int k = 1; k <= 8; ++k)
                b[k] = (a[k] == 1 || a[k] == -1) ? 1 : 0;
            if (b[1] + b[3] + b[5] + b[7] >= 4) continue;
            int32_t nb = 0;
            bool exactOne = false;
            for (int k = 1; k <= 8; ++k) {
                nb += b[k];
                exactOne = exactOne || a[k] == 1;
            }
            if (nb < 2 || !exactOne || n8(a) != 1) continue;
            bool keepsConnection = true;
            for (int k = 1; k <= 8 && keepsConnection; ++k) {
                if (a[k] != -1) continue;
                int32_t t[10];
                std::copy(std::begin(a), std::end(a), t);
                t[k] = 0;
                t[9] = t[1];
                keepsConnection = n8(t) == 1;
            }
            if (keepsConnection) markAt(x, y) = 1;
        }
}

bool ZuPixelFilter::procedure2InHilditch(ZuPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd,
                                         int32_t yEnd, const std::vector<uint8_t>& marks) {
    const int64_t w = static_cast<int64_t>(xEnd) - xStart + 1;
    bool removed = false;
    for (int32_t x = xStart + 1; x < xEnd; ++x)
        for (int32_t y = yStart + 1; y < yEnd; ++y)
            if (marks[static_cast<size_t>((y - yStart) * w + (x - xStart))]) {
                img.setValue(x, y, 0);
                removed = true;
            }
    return removed;
}

ZuPixels& ZuPixelFilter::thinningByHilditch(ZuPixels& img) {
    return thinningByHilditch(img, 0, 0, img.xsize() - 1, img.ysize() - 1);
}

ZuPixels& ZuPixelFilter::thinningByHilditch(ZuPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd,
                                            int32_t yEnd) {
    if (xEnd - xStart < 2 || yEnd - yStart < 2) return img;
    const size_t n = static_cast<size_t>(static_cast<int64_t>(xEnd) - xStart + 1) *
                     static_cast<size_t>(static_cast<int64_t>(yEnd) - yStart + 1);
    std::vector<uint8_t> marks(n, 0);
    do
        procedure1InHilditch(img, xStart, yStart, xEnd, yEnd, marks);
    while (procedure2InHilditch(img, xStart, yStart, xEnd, yEnd, marks));
    return img;
}

ZuPixels& ZuPixelFilter::thin(const ZuConstPixels& src, ZuPixels& dst) {
    const int32_t X = src.xsize(), Y = src.ysize();
    if (X < 3 || Y < 3) return dst;
    // All numbers first: dst may be src.
    std::vector<int32_t> c(static_cast<size_t>(X) * static_cast<size_t>(Y), 0);
    for (int32_t x = 1; x < X - 1; ++x)
        for (int32_t y = 1; y < Y - 1; ++y)
            c[static_cast<size_t>(y) * static_cast<size_t>(X) + static_cast<size_t>(x)] = calCNum(src, x, y);
    for (int32_t x = 1; x < X - 1; ++x)
        for (int32_t y = 1; y < Y - 1; ++y)
            dst.setValue(x, y, 0);
    for (int32_t x = 1; x < X - 1; ++x)
        for (int32_t y = 1; y < Y - 1; ++y) {
            const int32_t v = c[static_cast<size_t>(y) * static_cast<size_t>(X) + static_cast<size_t>(x)];
            if (v != 1) dst.setValue(x, y, v);
        }
    return dst;
}

ZuPixelFilter::MemoryPixelsRef ZuPixelFilter::reverseDistanceTransform(const ZuConstPixels& src) {
    const int32_t X = src.xsize(), Y = src.ysize();
    auto out = std::make_shared<fund::pixels::ZuMemoryPixelBufferm>(X, Y, src.depth());
    // The disc of radius r: the row spans and the column spans of half-width
    // rint(sqrt(r^2 - d^2)), each cut at the image's border. Since every disc
    // lies inside its pixel's square window, taking the maximum over the disc
    // is the maximum over the window of the drawn discs.
    auto put = [&](int32_t x, int32_t y, int32_t e) {
        if (x < 0 || y < 0 || x >= X || y >= Y) return;
        if (out->getValue(x, y) < e) out->setValue(x, y, e);
    };
    for (int32_t y = 0; y < Y; ++y)
        for (int32_t x = 0; x < X; ++x) {
            const int32_t e = src.getValue(x, y);
            if (e <= 0) continue;
            // Beyond the image's diagonal the disc covers it all anyway.
            const int64_t r = std::min<int64_t>(int64_t{e} - 1, int64_t{X} + Y);
            for (int64_t d = -r; d <= r; ++d) {
                const auto h =
                    static_cast<int64_t>(std::nearbyint(std::sqrt(static_cast<double>(r * r - d * d))));
                const int64_t cy = y + d, cx = x + d;
                if (cy >= 0 && cy < Y)
                    for (int64_t i = std::max<int64_t>(x - h, 0); i <= std::min<int64_t>(x + h, X - 1); ++i)
                        put(static_cast<int32_t>(i), static_cast<int32_t>(cy), e);
                if (cx >= 0 && cx < X)
                    for (int64_t j = std::max<int64_t>(y - h, 0); j <= std::min<int64_t>(y + h, Y - 1); ++j)
                        put(static_cast<int32_t>(cx), static_cast<int32_t>(j), e);
            }
        }
    return out;
}

} // namespace zupkg::tk::ImageFilter
