// Gaussian smoothing in place, the square and disc medians, the moving
// average and the local contrast stretch of ZuPixelFilter.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>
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

std::string sizeText(const ZuPixelFilter::ZuConstPixels& p) {
    return std::to_string(p.xsize()) + " x " + std::to_string(p.ysize());
}

std::string pointText(int64_t x, int64_t y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// The typed loops do not test positions: a region whose pixels lie outside
// an image is refused before anything is written.
void checkInside(const ZuPixelFilter::ZuConstPixels& p, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                 const char* what, const char* role) {
    // Both corners belong to the region, so x1 = xsize() - 1 is the last column allowed. The
    // 64-bit parameters let callers pass sums that would not fit 32 bits.
    if (x0 < 0 || y0 < 0 || x1 >= p.xsize() || y1 >= p.ysize())
        throw jsem::IndexError(std::string(what) + ": the region " + pointText(x0, y0) + " - " +
                               pointText(x1, y1) + " reaches outside the " + role + " of " + sizeText(p) +
                               " pixels");
}

// The side of a Gaussian kernel as mkGaussianFilter makes it; a side below
// 1 (from a wrapped or negative product) is left to it to refuse.
int64_t kernelSide(double sigma, double factor) {
    int32_t n = halfUp(sigma * factor);
    // An odd side gives the kernel a centre pixel: 4 becomes 5, 3 stays 3, and 0 becomes 1.
    if (n % 2 == 0) n += 1;
    return n;
}

// The console bar of the long in-place loops, on the debug print stream.
class DebugBar {
public:
    DebugBar(const char* title, int32_t total) : total_(total) {
        // A total below 1 prints nothing, and step() repeats the test, which also keeps its
        // division from a zero total.
        if (total_ < 1) return;
        std::string head = std::string(title) + " : finish = " + std::to_string(total_) + "\n\t|";
        head.append(29, '.');
        head += "100%\n\t|";
        ZuDebug::print(head);
    }
    void step() {
        if (total_ < 1 || marks_ >= 30) return;
        ++count_;
        // A mark is due once the share of steps done passes the share of marks printed. With a
        // total of 300 the marks come at steps 1, 11, 21 and so on up to 291, the 30th, which ends
        // the line. A call prints one mark at most.
        if (static_cast<double>(marks_) / 30 < static_cast<double>(count_) / total_) {
            ++marks_;
            ZuDebug::print(marks_ == 30 ? "*\n" : "*");
        }
    }

private:
    int32_t total_;
    int64_t count_ = 0;
    int32_t marks_ = 0;
};

// A one-slice copy of the current slice: the windows read it, so no result
// feeds a later window.
ZuMemoryPixelBufferm snapshotOf(const ZuPixelFilter::ZuConstPixels& img) {
    // The copy takes the image's own depth, so the values can be carried over as they are.
    ZuMemoryPixelBufferm copy(img.xsize(), img.ysize(), img.depth());
    withReaderWriter(img, copy, [&](auto rd, auto wr) {
        for (int32_t y = 0; y < img.ysize(); ++y)
            for (int32_t x = 0; x < img.xsize(); ++x)
                wr.set(x, y, rd.get(x, y));
    });
    return copy;
}

} // namespace

ZuPixelFilter::ZuPixels& ZuPixelFilter::gaussian(ZuPixels& img, double sigmaX, double sigmaY,
                                                 double sizeFactor) {
    // Written as a negated comparison so that a NaN sigma also returns the image unchanged, along
    // with zero and negative ones.
    if (!(sigmaX > 0) || !(sigmaY > 0)) return img;
    const int64_t columns = kernelSide(sigmaX, sizeFactor), rows = kernelSide(sigmaY, sizeFactor);
    // A kernel at least as large as the image fits nowhere: every pixel
    // becomes 0, and a huge kernel is never built for nothing.
    if (columns > 0 && rows > 0 && (columns > img.xsize() || rows > img.ysize())) {
        withWriter(img, [&](auto wr) {
            for (int32_t y = 0; y < img.ysize(); ++y)
                for (int32_t x = 0; x < img.xsize(); ++x)
                    wr.set(x, y, 0);
        });
        return img;
    }
    // Sides equal to the image's still come here, as do sides below 1, which the test above lets
    // pass to mkGaussianFilter.
    return convolution(img, mkGaussianFilter(sigmaX, sigmaY, sizeFactor));
}

ZuPixelFilter::ZuPixels& ZuPixelFilter::gaussianForColor(ZuPixels& img, double sigmaX, double sigmaY,
                                                         double sizeFactor) {
    if (!(sigmaX > 0) || !(sigmaY > 0)) return img;
    // Unlike gaussian, no kernel size is tested beforehand: the kernel is built whatever the
    // image's size.
    return convolutionForColor(img, mkGaussianFilter(sigmaX, sigmaY, sizeFactor));
}

ZuPixelFilter::ZuPixels& ZuPixelFilter::gaussianForColor(ZuPixels& img, double sigmaX, double sigmaY,
                                                         double sizeFactor, int32_t xStart, int32_t yStart,
                                                         int32_t xEnd, int32_t yEnd) {
    if (!(sigmaX > 0) || !(sigmaY > 0)) return img;
    return convolutionForColor(img, mkGaussianFilter(sigmaX, sigmaY, sizeFactor), xStart, yStart, xEnd, yEnd);
}

ZuPixelFilter::PixelsRef ZuPixelFilter::median(const PixelsRef& img, int32_t radius) {
    return median(img, radius, false);
}

ZuPixelFilter::PixelsRef ZuPixelFilter::median(const PixelsRef& img, int32_t radius, bool skipZero) {
    // With no filtering to do, the caller gets its own reference back, not a copy, so changes
    // through the result reach the source. This comes before the null test, so a null image with
    // radius 0 returns null.
    if (radius < 1) return img;
    if (!img) throw jsem::NullReference("median: no image to filter");
    auto out = std::make_shared<ZuMemoryPixelBufferm>(img->xsize(), img->ysize(), img->depth());
    return applyMedian(*img, radius, skipZero, out);
}

ZuPixelFilter::ZuPixels& ZuPixelFilter::medianInCircle(ZuPixels& img, int32_t radius) {
    if (radius < 1) return img;
    const int32_t xs = img.xsize(), ys = img.ysize();
    // The disc must fit around at least one pixel, which takes a side of 2 * radius + 1 or more.
    // For radius 2 a width of 4 returns the image unchanged, while a width of 5 leaves column 2 to
    // filter.
    if (int64_t{radius} >= int64_t{xs} - radius || int64_t{radius} >= int64_t{ys} - radius) return img;
    std::vector<Offset2> disc;
    // Collects the offsets within the radius, rim included. Radius 2 keeps (1, 1), since 2 <= 4,
    // and drops (1, 2), since 5 > 4, for 13 offsets in all. The disc is symmetric about its
    // centre, so the count is odd.
    for (int32_t dx = -radius; dx <= radius; ++dx)
        for (int32_t dy = -radius; dy <= radius; ++dy)
            if (int64_t{dx} * dx + int64_t{dy} * dy <= int64_t{radius} * radius) disc.push_back({dx, dy});
    std::vector<int32_t> buffer(disc.size());
    const ZuMemoryPixelBufferm copy = snapshotOf(img);
    withReaderWriter(copy, img, [&](auto rd, auto wr) {
        // Pixels closer than radius to an edge are not visited and keep their values, so the reads
        // at disc offsets stay inside the image.
        for (int32_t x = radius; x < xs - radius; ++x)
            for (int32_t y = radius; y < ys - radius; ++y) {
                for (size_t i = 0; i < disc.size(); ++i)
                    buffer[i] = rd.get(x + disc[i][0], y + disc[i][1]);
                std::sort(buffer.begin(), buffer.end());
                // With an odd count this is the true middle: of 13 sorted values, index 6 has six
                // on either side.
                wr.set(x, y, buffer[buffer.size() / 2]);
            }
    });
    return img;
}

ZuPixelFilter::ZuPixels& ZuPixelFilter::movingAverage(ZuPixels& img, int32_t radius) {
    // The end coordinates are inclusive, hence the - 1.
    return movingAverage(img, radius, 0, 0, img.xsize() - 1, img.ysize() - 1, false);
}

ZuPixelFilter::ZuPixels& ZuPixelFilter::movingAverage(ZuPixels& img, int32_t radius, bool skipZero) {
    return movingAverage(img, radius, 0, 0, img.xsize() - 1, img.ysize() - 1, skipZero);
}

ZuPixelFilter::ZuPixels& ZuPixelFilter::movingAverage(ZuPixels& img, int32_t radius, int32_t xStart,
                                                      int32_t yStart, int32_t xEnd, int32_t yEnd,
                                                      bool skipZero) {
    if (radius < 1) return img;
    // Only centres whose whole window lies in the region are averaged: columns 0 to 9 with radius
    // 2 give centres 2 to 7. The sums are 64-bit so that a large radius cannot wrap them.
    const int64_t ya = int64_t{yStart} + radius, yb = int64_t{yEnd} - radius;
    const int64_t xa = int64_t{xStart} + radius, xb = int64_t{xEnd} - radius;
    const bool any = ya <= yb && xa <= xb;
    // A region too small for any window is not checked, because no pixel of it will be read or
    // written.
    if (any) checkInside(img, xStart, yStart, xEnd, yEnd, "movingAverage", "image");
    const ZuMemoryPixelBufferm copy = snapshotOf(img);
    DebugBar bar("Moving Average", jsem::l2i((int64_t{xEnd} - xStart) * (int64_t{yEnd} - yStart)));
    if (!any) return img;
    withReaderWriter(copy, img, [&](auto rd, auto wr) {
        for (auto y = static_cast<int32_t>(ya); y <= yb; ++y)
            for (auto x = static_cast<int32_t>(xa); x <= xb; ++x) {
                bar.step();
                // A zero centre stays zero under skipZero. This also guarantees that count is at
                // least 1 at the division, since a non-zero centre counts itself.
                if (skipZero && rd.get(x, y) == 0) continue;
                double sum = 0;
                int32_t count = 0;
                for (int32_t dy = -radius; dy <= radius; ++dy)
                    for (int32_t dx = -radius; dx <= radius; ++dx) {
                        const int32_t v = rd.get(x + dx, y + dy);
                        if (skipZero && v == 0) continue;
                        sum += v;
                        ++count;
                    }
                // With skipZero, a window holding 6, 3 and otherwise zeros averages 9 / 2 = 4.5
                // before rounding; without it, a 3 x 3 window would give 9 / 9 = 1.
                wr.set(x, y, halfUp(sum / count));
            }
    });
    return img;
}

// Takes both x bounds before the y bounds, unlike movingAverage, which takes the start corner and
// then the end corner.
ZuPixelFilter::ZuPixels& ZuPixelFilter::localEnhance(const ZuConstPixels& img, int32_t xStart, int32_t xEnd,
                                                     int32_t yStart, int32_t yEnd, int32_t newLow,
                                                     int32_t newHigh, ZuPixels& out) {
    if (xEnd < xStart || yEnd < yStart) return out;
    checkInside(img, xStart, yStart, xEnd, yEnd, "localEnhance", "image");
    checkInside(out, xStart, yStart, xEnd, yEnd, "localEnhance", "output");
    std::array<int32_t, 5> largest, smallest;
    largest.fill(INT_MIN);
    smallest.fill(INT_MAX);
    withReader(img, [&](auto rd) {
        for (int32_t x = xStart; x <= xEnd; ++x)
            for (int32_t y = yStart; y <= yEnd; ++y) {
                const int32_t v = rd.get(x, y);
                // Each array keeps five extremes: a value replaces the least of the largest five
                // if it is greater, and the greatest of the smallest five if it is less. Repeated
                // values take a slot each.
                auto lo = std::min_element(largest.begin(), largest.end());
                *lo = std::max(*lo, v);
                auto hi = std::max_element(smallest.begin(), smallest.end());
                *hi = std::min(*hi, v);
            }
    });
    std::sort(largest.begin(), largest.end());
    std::sort(smallest.begin(), smallest.end());
    // After the ascending sorts, index 2 is the third largest and the third smallest value, so in
    // a larger region up to two outlying pixels at either end do not set the stretch.
    const double high = largest[2], low = smallest[2];
    const double span = static_cast<double>(newHigh) - newLow;
    withReaderWriter(img, out, [&](auto rd, auto wr) {
        for (int32_t x = xStart; x <= xEnd; ++x)
            for (int32_t y = yStart; y <= yEnd; ++y) {
                // This test also keeps the division below from a zero divisor.
                if (high == low) {
                    // A flat region has no contrast to stretch.
                    wr.set(x, y, newLow);
                    continue;
                }
                const double v = rd.get(x, y);
                // Linear from low..high to newLow..newHigh: with 10..90 mapped to 0..255, 50 gives
                // 127.5 before rounding. Values outside low..high are not clipped here and land
                // beyond the new range: 100 gives about 287.
                wr.set(x, y, halfUp(newLow + span * (v - low) / (high - low)));
            }
    });
    return out;
}

} // namespace zupkg::tk::ImageFilter
