// Convolution, Gaussian smoothing, the Laplacian, the moving average and the
// median of ZuPixelFilter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/ImageFilter/ZuConvolutionKernels.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelAccess.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace zupkg::tk::ImageFilter {

using fund::pixels::ZuMemoryPixelBufferm;
using namespace pixelaccess;

namespace {

using Depth = fund::voxels::ZuConstVoxels::Depth;

// A given destination is returned whatever its size and depth; depth matters only for a new image.
// Size is the business of checkHolds.
ZuPixelFilter::PixelsRef created(const ZuPixelFilter::ZuConstPixels& src, ZuPixelFilter::PixelsRef dst,
                                 Depth depth) {
    if (dst) return dst;
    return std::make_shared<ZuMemoryPixelBufferm>(src.xsize(), src.ysize(), depth);
}

std::string sizeText(const ZuPixelFilter::ZuConstPixels& p) {
    return std::to_string(p.xsize()) + " x " + std::to_string(p.ysize());
}

// The typed writers do not test positions: a given destination must hold
// every pixel a filter writes, else the filter fails before its first write.
void checkHolds(const ZuPixelFilter::ZuConstPixels& dst, int32_t xEnd, int32_t yEnd, const char* what) {
    // The ends are exclusive. A 3 x 3 kernel on a 10 x 10 image writes up to (8, 8), so 9 x 9
    // pixels are enough.
    if (dst.xsize() < xEnd || dst.ysize() < yEnd)
        throw jsem::IndexError(std::string(what) + ": the destination of " + sizeText(dst) +
                               " pixels does not hold the pixels up to (" + std::to_string(xEnd - 1) + ", " +
                               std::to_string(yEnd - 1) + ")");
}

// A region whose windows reach outside the image is refused before anything is written.
void checkRegion(const ZuPixelFilter::ZuConstPixels& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 const char* what) {
    // Both corners are inclusive here; a caller with an exclusive end passes it minus one.
    if (x0 < 0 || y0 < 0 || x1 >= p.xsize() || y1 >= p.ysize())
        throw jsem::IndexError(std::string(what) + ": the region (" + std::to_string(x0) + ", " +
                               std::to_string(y0) + ") - (" + std::to_string(x1) + ", " + std::to_string(y1) +
                               ") reaches outside the image of " + sizeText(p) + " pixels");
}

// Half sides of a window: it spans 2 * ky + 1 rows and 2 * kx + 1 columns around its centre.
struct Shape {
    int32_t ky;
    int32_t kx;
};

// The first row alone decides the width, so 5 rows of 3 taps give {2, 1}. Whether the other rows
// are long enough is left to checkTaps.
Shape shapeOf(const ZuPixelFilter::Kernel& kernel, const char* what) {
    if (kernel.empty()) throw jsem::IndexError(std::string(what) + ": the kernel has no rows");
    return {static_cast<int32_t>(kernel.size() / 2), static_cast<int32_t>(kernel[0].size() / 2)};
}

// The window reaches one tap past an even side or a short row: the first
// output pixel fails, as it would reading the kernel there.
void checkTaps(const ZuPixelFilter::Kernel& kernel, Shape s, const char* what) {
    // Four rows give ky = 2 and thus a window of 5, which is how an even side shows up. Taps
    // beyond the needed columns of a longer row pass unnoticed and are not used.
    const size_t rows = static_cast<size_t>(2 * s.ky + 1);
    const size_t columns = static_cast<size_t>(2 * s.kx + 1);
    if (kernel.size() < rows)
        throw jsem::IndexError(std::string(what) + ": the kernel has an even number of rows (" +
                               std::to_string(kernel.size()) + ")");
    for (size_t i = 0; i < rows; ++i)
        if (kernel[i].size() < columns)
            throw jsem::IndexError(std::string(what) + ": kernel row " + std::to_string(i) + " has " +
                                   std::to_string(kernel[i].size()) + " taps where " +
                                   std::to_string(columns) + " are needed");
}

// The console bar of the long in-place loops, on standard error.
class Bar {
public:
    // Prints the heading and the scale at once; a total below 1 turns the bar off altogether.
    Bar(const char* title, int32_t total) : total_(total) {
        if (total_ < 1) return;
        std::string head = std::string(title) + " : finish = " + std::to_string(total_) + "\n\t|";
        head.append(29, '.');
        head += "100%\n\t|";
        std::fputs(head.c_str(), stderr);
        std::fflush(stderr);
    }
    // To be called once per unit of work. Each call prints one star at most, so a total below 30
    // ends with fewer than 30 stars.
    void step() {
        if (total_ < 1 || marks_ >= 30) return;
        ++count_;
        // A star is due when the share of stars lags behind the share of work: with a total of 60,
        // calls 1 and 3 print one and call 2 does not.
        if (static_cast<double>(marks_) / 30 < static_cast<double>(count_) / total_) {
            ++marks_;
            std::fputs(marks_ == 30 ? "*\n" : "*", stderr);
            std::fflush(stderr);
        }
    }

private:
    int32_t total_;
    int64_t count_ = 0;
    int32_t marks_ = 0;
};

// The platform's 32-bit product, wrapping.
int32_t mul32(int32_t a, int32_t b) {
    return jsem::l2i(static_cast<int64_t>(a) * b);
}

// sum over the kernel window of src(x - j, y - i) * kernel[ky + i][kx + j],
// i outer and j inner, from 0; one pixel at a time, so a destination that is
// the source sees the pixels already written.
template <class Reader, class Get>
double windowSum(const Reader& rd, const ZuPixelFilter::Kernel& k, Shape s, int32_t x, int32_t y, Get get) {
    // The kernel is mirrored, as a true convolution requires: the row {1, 0, 0} has its 1 at j =
    // -1 and therefore picks the pixel at x + 1.
    double sum = 0;
    for (int32_t i = -s.ky; i <= s.ky; ++i) {
        const auto& row = k[static_cast<size_t>(s.ky + i)];
        // The order of additions decides the last bits of a floating-point sum; tapsOf with
        // columnsOuter false lists its taps in this same order.
        for (int32_t j = -s.kx; j <= s.kx; ++j)
            sum += get(rd, x - j, y - i) * row[static_cast<size_t>(s.kx + j)];
    }
    return sum;
}

using Taps = ZuConvolutionKernels::Taps;

// The kernel's taps with i (rows) outer and j (columns) inner, or the other
// way round; tap (i, j) reads window row ky + i, j places left of the output.
Taps tapsOf(const ZuPixelFilter::Kernel& k, Shape s, bool columnsOuter) {
    Taps taps;
    const int32_t outer = columnsOuter ? s.kx : s.ky, inner = columnsOuter ? s.ky : s.kx;
    for (int32_t a = -outer; a <= outer; ++a)
        for (int32_t b = -inner; b <= inner; ++b) {
            // Undoes the swap, so i is the row and j the column whichever of them runs outside.
            const int32_t i = columnsOuter ? b : a, j = columnsOuter ? a : b;
            // The offset is -j because the row pointers handed to sum start at the first output
            // pixel, and output x weighs the source at x - j.
            taps.add(s.ky + i, -j, k[static_cast<size_t>(s.ky + i)][static_cast<size_t>(s.kx + j)]);
        }
    return taps;
}

// The window sums of every output row y in [ky, ys - ky), over x in
// [kx, xs - kx): put(y, sums) gets the row's sums from x = kx on, each
// output's products added in the taps' order. Each source row is read from
// the image once, in reals, for the first output row that needs it (never
// one below it), and never again: put(y) may overwrite row y.
template <class Reader, class Get, class Put>
void convolveRows(const Reader& rd, Taps& taps, Shape s, int32_t xs, int32_t ys, Get get, Put put) {
    // One slot per window row, chosen by yy % height. The rows of one window are consecutive and
    // so never share a slot.
    const int32_t height = 2 * s.ky + 1;
    ZuConvolutionKernels::Rows ring(xs, height);
    std::vector<const double*> rows(static_cast<size_t>(height));
    std::vector<double> sums(static_cast<size_t>(xs - 2 * s.kx));
    for (int32_t y = s.ky; y < ys - s.ky; ++y) {
        for (int32_t i = -s.ky; i <= s.ky; ++i) {
            // The rows run backwards, rows[0] being the lowest row of the window. With height 3
            // and y = 5 they are 6, 5 and 4 in slots 0, 2 and 1; row 6 takes the slot that row 3
            // no longer needs.
            const int32_t yy = y - i;
            rows[static_cast<size_t>(s.ky + i)] = ring.get(yy, yy % height, [&](double* line) {
                // The whole line is stored, margins included, since the taps reach kx pixels to
                // either side of the shifted pointer.
                for (int32_t x = 0; x < xs; ++x)
                    line[x] = get(rd, x, yy);
            }) + s.kx;
        }
        taps.sum(rows.data(), sums.data(), xs - 2 * s.kx);
        put(y, static_cast<const double*>(sums.data()));
    }
}

// The common body of both two-dimensional convolutions. Real keeps the sums as reals, otherwise
// they are rounded half up to integers. Only pixels whose window fits in the image are written;
// the margins of dst keep their content.
template <bool Real>
ZuPixelFilter::PixelsRef convolve2D(const ZuPixelFilter::ZuConstPixels& src,
                                    const ZuPixelFilter::Kernel& kernel, ZuPixelFilter::PixelsRef dst,
                                    const char* what) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    const Shape s = shapeOf(kernel, what);
    dst = created(src, std::move(dst), Real ? Depth::BP32 : src.depth());
    // An image narrower or lower than the window has no output pixel: with kx = 2, a width of 4
    // returns here and a width of 5 goes on. This comes before the kernel and destination checks,
    // so neither can fail for such an image.
    if (s.kx >= xs - s.kx || s.ky >= ys - s.ky) return dst;
    checkTaps(kernel, s, what);
    checkHolds(*dst, xs - s.kx, ys - s.ky, what);
    // A view may show the source's own storage: only two in-memory images
    // of different storage are known to be apart.
    const bool aliased = sameImage(src, *dst) || !sliceOf(src) || !sliceOf(*dst);
    withReaderWriter(src, *dst, [&](auto rd, auto wr) {
        auto get = [](const auto& r, int32_t x, int32_t y) -> double {
            if constexpr (Real)
                return r.getDouble(x, y);
            else
                return r.get(x, y);
        };
        auto store = [&](int32_t x, int32_t y, double v) {
            if constexpr (Real)
                wr.setDouble(x, y, v);
            else
                wr.set(x, y, halfUp(v));
        };
        // Here each sum reads the image as it stands, including results already stored. The
        // buffered rows below would hide those results and give other values, so this case has to
        // stay pixel by pixel.
        if (aliased) {
            for (int32_t y = s.ky; y < ys - s.ky; ++y)
                for (int32_t x = s.kx; x < xs - s.kx; ++x)
                    store(x, y, windowSum(rd, kernel, s, x, y, get));
            return;
        }
        Taps taps = tapsOf(kernel, s, false);
        // Needed for integer output only, hence empty for reals.
        std::vector<int32_t> rounded(Real ? 0 : static_cast<size_t>(xs - 2 * s.kx));
        convolveRows(rd, taps, s, xs, ys, get, [&](int32_t y, const double* sums) {
            if constexpr (Real) {
                for (int32_t x = s.kx; x < xs - s.kx; ++x)
                    wr.setDouble(x, y, sums[x - s.kx]);
            } else {
                ZuConvolutionKernels::halfUpRow(sums, rounded.data(), xs - 2 * s.kx);
                for (int32_t x = s.kx; x < xs - s.kx; ++x)
                    wr.set(x, y, rounded[static_cast<size_t>(x - s.kx)]);
            }
        });
    });
    return dst;
}

// Rounds sigma * factor and makes it odd, so that the kernel has a centre tap: 1.5 * 4 = 6 becomes
// 7, and a product rounding to 0 becomes a single tap. Negative products are what remains below 1.
int32_t gaussianSide(double sigma, double factor) {
    int32_t n = halfUp(sigma * factor);
    if (n % 2 == 0) n += 1;
    if (n < 1)
        throw jsem::InvalidArgument("Gaussian kernel: sigma " + jsem::numberText(sigma) +
                                    " and size factor " + jsem::numberText(factor) + " give the side " +
                                    std::to_string(n));
    return n;
}

// The median of the first g values (the upper middle one for an even g); an
// empty window gives 0.
int32_t medianOf(std::vector<int32_t>& buffer, size_t g) {
    if (g == 0) return 0;
    // Only the first g entries belong to this window; those behind them are left over from earlier
    // ones and must stay out of the sort.
    std::sort(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(g));
    return buffer[g / 2];
}

// The median of the (2r + 1)^2 window around (x, y) read through rd, with
// the zeros left out when onlyNonZero; buffer holds the window.
template <class Reader>
int32_t windowMedian(const Reader& rd, int32_t x, int32_t y, int32_t r, bool onlyNonZero,
                     std::vector<int32_t>& buffer) {
    // The buffer must have room for all (2r + 1)^2 values, and the caller must keep the window
    // inside the image, as nothing is tested here.
    size_t g = 0;
    for (int32_t dy = -r; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx) {
            const int32_t v = rd.get(x + dx, y + dy);
            if (onlyNonZero && v == 0) continue;
            buffer[g++] = v;
        }
    return medianOf(buffer, g);
}

} // namespace

// Samples the bell curve at whole distances from the centre and scales the taps to sum 1, so flat
// areas keep their level. Sigma 1 with factor 3 gives three taps of about 0.274, 0.452 and 0.274.
// Sigma must not be 0, as it is a divisor.
std::vector<double> ZuPixelFilter::mkGaussianFilter(double sigma, double factor) {
    const int32_t n = gaussianSide(sigma, factor);
    const int32_t h = n / 2;
    std::vector<double> w(static_cast<size_t>(n));
    for (int32_t k = -h; k <= h; ++k)
        w[static_cast<size_t>(k + h)] =
            std::exp(-static_cast<double>(k * k) / (2 * sigma * sigma)) / (sigma * 2.5066282746310002);
    double sum = 0;
    for (double v : w)
        sum += v;
    // The sampled and cut-off curve does not add up to 1 by itself; this division also cancels the
    // constant factor used above.
    for (double& v : w)
        v /= sum;
    return w;
}

// The kernel is indexed [row][column], so sigmaY sets the number of rows and sigmaX their length;
// the two sides may differ.
ZuPixelFilter::Kernel ZuPixelFilter::mkGaussianFilter(double sigmaX, double sigmaY, double factor) {
    const int32_t columns = gaussianSide(sigmaX, factor);
    const int32_t rows = gaussianSide(sigmaY, factor);
    const int32_t cx = columns / 2, cy = rows / 2;
    Kernel k(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
    for (int32_t j = -cy; j <= cy; ++j)
        for (int32_t i = -cx; i <= cx; ++i)
            k[static_cast<size_t>(cy + j)][static_cast<size_t>(cx + i)] =
                std::exp(-static_cast<double>(i * i) / (2 * sigmaX * sigmaX) -
                         static_cast<double>(j * j) / (2 * sigmaY * sigmaY)) /
                (6.283185307179586 * sigmaX * sigmaY);
    // Normalised over the whole matrix, not row by row, so that the weights between rows keep
    // their proportion.
    double sum = 0;
    for (const auto& row : k)
        for (double v : row)
            sum += v;
    for (auto& row : k)
        for (double& v : row)
            v /= sum;
    return k;
}

// Sums are rounded to integers, and a new destination takes the depth of the source.
ZuPixelFilter::PixelsRef ZuPixelFilter::applyConvolution(const ZuConstPixels& src, const Kernel& kernel,
                                                         PixelsRef dst) {
    return convolve2D<false>(src, kernel, std::move(dst), "applyConvolution");
}

// Sums are stored as reals without rounding to integers, in a BP32 image if none is given.
ZuPixelFilter::PixelsRef ZuPixelFilter::applyConvolutionDouble(const ZuConstPixels& src, const Kernel& kernel,
                                                               PixelsRef dst) {
    return convolve2D<true>(src, kernel, std::move(dst), "applyConvolutionDouble");
}

// The separable form: kh runs along the rows into a buffer of doubles, then kv runs down its
// columns. A 7 x 7 filter thus costs 14 products per pixel instead of 49. The source is read
// completely before dst is written, so no result feeds another sum.
ZuPixelFilter::PixelsRef ZuPixelFilter::applyConvolutionDouble(const ZuConstPixels& src,
                                                               const std::vector<double>& kv,
                                                               const std::vector<double>& kh, PixelsRef dst) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    const int32_t hv = static_cast<int32_t>(kv.size() / 2), hh = static_cast<int32_t>(kh.size() / 2);
    dst = created(src, std::move(dst), Depth::BP32);
    if (hh >= xs - hh || hv >= ys - hv) return dst;
    // An even kernel reaches one tap past its end at the first sum.
    if (kv.size() % 2 == 0 || kh.size() % 2 == 0)
        throw jsem::IndexError("applyConvolutionDouble: the " +
                               std::string(kv.size() % 2 == 0 ? "vertical" : "horizontal") +
                               " kernel has an even length (" +
                               std::to_string(kv.size() % 2 == 0 ? kv.size() : kh.size()) + ")");
    checkHolds(*dst, xs - hh, ys - hv, "applyConvolutionDouble");
    const int32_t n = xs - 2 * hh;
    // Holds the row pass at full image size. The hh columns at either side stay 0 and are never
    // read, because the column pass is confined to the same x range.
    std::vector<double> work(static_cast<size_t>(xs) * static_cast<size_t>(ys));
    auto workRow = [&](int32_t y) { return work.data() + static_cast<size_t>(y) * static_cast<size_t>(xs); };
    // Along each row, l ascending: the tap of l = x + dx weighs kh[hh - dx].
    Taps across;
    // Mirrored like the two-dimensional form: with kh = {1, 2, 3} the left pixel is weighed by 3
    // and the right one by 1.
    for (int32_t dx = -hh; dx <= hh; ++dx)
        across.add(0, dx, kh[static_cast<size_t>(hh - dx)]);
    withReader(src, [&](auto rd) {
        std::vector<double> line(static_cast<size_t>(xs));
        // Every row is filtered, also the hv rows at the top and bottom that get no output,
        // because the column pass reads them.
        for (int32_t y = 0; y < ys; ++y) {
            for (int32_t x = 0; x < xs; ++x)
                line[static_cast<size_t>(x)] = rd.getDouble(x, y);
            // sum takes an array of row pointers; for a single row, the address of this one
            // pointer serves as that array.
            const double* at = line.data() + hh;
            across.sum(&at, workRow(y) + hh, n);
        }
    });
    // Down each column, l ascending: the tap of row y - hv + k weighs kv[2 hv - k].
    Taps down;
    // The rows go from top to bottom while the kernel index goes down, which mirrors kv in the
    // same way as kh.
    for (int32_t k = 0; k <= 2 * hv; ++k)
        down.add(k, 0, kv[static_cast<size_t>(2 * hv - k)]);
    withWriter(*dst, [&](auto wr) {
        std::vector<const double*> rows(static_cast<size_t>(2 * hv + 1));
        std::vector<double> sums(static_cast<size_t>(n));
        for (int32_t y = hv; y < ys - hv; ++y) {
            // The pointers start at column hh, the first one the row pass filled, so sums[0]
            // belongs to x = hh.
            for (int32_t k = 0; k <= 2 * hv; ++k)
                rows[static_cast<size_t>(k)] = workRow(y - hv + k) + hh;
            down.sum(rows.data(), sums.data(), n);
            for (int32_t x = hh; x < xs - hh; ++x)
                wr.setDouble(x, y, sums[static_cast<size_t>(x - hh)]);
        }
    });
    return dst;
}

// A sigma of 0 or less means no smoothing at all: nothing is copied or created, and the caller
// gets back the dst it passed, null included.
ZuPixelFilter::PixelsRef ZuPixelFilter::applyGaussian(const ZuConstPixels& src, double sigmaX, double sigmaY,
                                                      double factor, PixelsRef dst) {
    if (sigmaX <= 0 || sigmaY <= 0) return dst;
    return applyConvolution(src, mkGaussianFilter(sigmaX, sigmaY, factor), std::move(dst));
}

// Builds two one-dimensional kernels in place of a matrix. The vertical one comes first in the
// call, so sigmaY has to go with kv and sigmaX with kh.
ZuPixelFilter::PixelsRef ZuPixelFilter::applyGaussianDouble(const ZuConstPixels& src, double sigmaX,
                                                            double sigmaY, double factor, PixelsRef dst) {
    if (sigmaX <= 0 || sigmaY <= 0) return dst;
    const std::vector<double> kh = mkGaussianFilter(sigmaX, factor);
    const std::vector<double> kv = mkGaussianFilter(sigmaY, factor);
    return applyConvolutionDouble(src, kv, kh, std::move(dst));
}

namespace {

// The sum of the four side neighbours minus four times the centre: neighbours 12, 11, 9 and 10
// around 10 give 42 - 40 = 2. The outermost pixels have no full neighbourhood and are not written.
template <bool Real>
ZuPixelFilter::PixelsRef laplacian(const ZuPixelFilter::ZuConstPixels& src, ZuPixelFilter::PixelsRef dst) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    // Eight-bit input can give anything from -1020 to 1020, so the integer form does not reuse the
    // depth of the source.
    dst = created(src, std::move(dst), Real ? Depth::BP32 : Depth::BP16);
    if (xs < 3 || ys < 3) return dst;
    checkHolds(*dst, xs - 1, ys - 1, Real ? "applyLaplacianDouble" : "applyLaplacian");
    withReaderWriter(src, *dst, [&](auto rd, auto wr) {
        for (int32_t y = 1; y < ys - 1; ++y)
            for (int32_t x = 1; x < xs - 1; ++x) {
                if constexpr (Real) {
                    double l = (rd.getDouble(x - 1, y) + rd.getDouble(x + 1, y)) +
                               (rd.getDouble(x, y - 1) + rd.getDouble(x, y + 1)) - 4 * rd.getDouble(x, y);
                    wr.setDouble(x, y, l);
                } else {
                    // The conversion to double comes before the additions, which could overflow in
                    // 32 bits for large pixel values.
                    double l = (static_cast<double>(rd.get(x - 1, y)) + rd.get(x + 1, y)) +
                               (static_cast<double>(rd.get(x, y - 1)) + rd.get(x, y + 1)) -
                               4.0 * rd.get(x, y);
                    wr.set(x, y, halfUp(l));
                }
            }
    });
    return dst;
}

} // namespace

ZuPixelFilter::PixelsRef ZuPixelFilter::applyLaplacian(const ZuConstPixels& src, PixelsRef dst) {
    return laplacian<false>(src, std::move(dst));
}

ZuPixelFilter::PixelsRef ZuPixelFilter::applyLaplacianDouble(const ZuConstPixels& src, PixelsRef dst) {
    return laplacian<true>(src, std::move(dst));
}

// Covers the whole image with inclusive corners and counts zeros like any other value.
ZuPixelFilter::PixelsRef ZuPixelFilter::applyMovingAverage(const ZuConstPixels& src, int32_t r,
                                                           PixelsRef dst) {
    return applyMovingAverage(src, r, 0, 0, src.xsize() - 1, src.ysize() - 1, false, std::move(dst));
}

// Averages the square of side 2r + 1 around each centre whose window lies entirely in the region:
// for columns 0 to 9 and r = 2 the centres are 2 to 7. Other pixels of dst stay untouched, and r
// <= 0 returns dst as passed, even null.
ZuPixelFilter::PixelsRef ZuPixelFilter::applyMovingAverage(const ZuConstPixels& src, int32_t r, int32_t x0,
                                                           int32_t y0, int32_t x1, int32_t y1,
                                                           bool onlyNonZero, PixelsRef dst) {
    if (r <= 0) return dst;
    dst = created(src, std::move(dst), src.depth());
    // Computed in 64 bits so that a huge radius gives an empty range and not an overflow.
    const int64_t ya = int64_t{y0} + r, yb = int64_t{y1} - r, xa = int64_t{x0} + r, xb = int64_t{x1} - r;
    // A region too small for one window ends here, before its corners are checked against the
    // image.
    if (ya > yb || xa > xb) return dst;
    checkRegion(src, x0, y0, x1, y1, "applyMovingAverage");
    checkHolds(*dst, static_cast<int32_t>(xb + 1), static_cast<int32_t>(yb + 1), "applyMovingAverage");
    withReaderWriter(src, *dst, [&](auto rd, auto wr) {
        for (auto y = static_cast<int32_t>(ya); y <= yb; ++y)
            for (auto x = static_cast<int32_t>(xa); x <= xb; ++x) {
                // With onlyNonZero a zero centre is background: dst keeps what it has at that
                // place.
                if (onlyNonZero && rd.get(x, y) == 0) continue;
                double sum = 0;
                int32_t count = 0;
                for (int32_t dy = -r; dy <= r; ++dy)
                    for (int32_t dx = -r; dx <= r; ++dx) {
                        const int32_t v = rd.get(x + dx, y + dy);
                        if (onlyNonZero && v == 0) continue;
                        sum += v;
                        ++count;
                    }
                // count cannot be 0: either all pixels are counted, or the centre has just been
                // found non-zero and is part of its own window.
                wr.set(x, y, halfUp(sum / count));
            }
    });
    return dst;
}

// Writes the median for each centre whose window fits in the image. With onlyNonZero a zero centre
// is still processed and may take the median of its non-zero neighbours, whereas _median leaves
// such a centre alone.
ZuPixelFilter::PixelsRef ZuPixelFilter::applyMedian(const ZuConstPixels& src, int32_t r, bool onlyNonZero,
                                                    PixelsRef dst) {
    if (r <= 0) return dst;
    dst = created(src, std::move(dst), src.depth());
    const int32_t xs = src.xsize(), ys = src.ysize();
    // Both sides must be at least 2r + 1; the 64-bit comparison also holds for a radius near the
    // int32 limit, and the buffer size below is formed only after it.
    if (int64_t{r} >= int64_t{xs} - r || int64_t{r} >= int64_t{ys} - r) return dst;
    checkHolds(*dst, xs - r, ys - r, "applyMedian");
    // One buffer serves all windows, which saves an allocation per pixel.
    std::vector<int32_t> buffer(static_cast<size_t>(2 * r + 1) * static_cast<size_t>(2 * r + 1));
    withReaderWriter(src, *dst, [&](auto rd, auto wr) {
        for (int32_t y = r; y < ys - r; ++y)
            for (int32_t x = r; x < xs - r; ++x)
                wr.set(x, y, windowMedian(rd, x, y, r, onlyNonZero, buffer));
    });
    return dst;
}

ZuPixelFilter::ZuPixels& ZuPixelFilter::_median(ZuPixels& pixels, int32_t r, bool onlyNonZero) {
    return _median(pixels, r, 0, 0, pixels.xsize() - 1, pixels.ysize() - 1, onlyNonZero);
}

// The in-place median over a region with inclusive corners. Results come from a copy of the image,
// and only centres at least r inside the region change.
ZuPixelFilter::ZuPixels& ZuPixelFilter::_median(ZuPixels& pixels, int32_t r, int32_t x0, int32_t y0,
                                                int32_t x1, int32_t y1, bool onlyNonZero) {
    if (r <= 0) return pixels;
    const int64_t ya = int64_t{y0} + r, yb = int64_t{y1} - r, xa = int64_t{x0} + r, xb = int64_t{x1} - r;
    // Refuses a bad region before the copy is made and before any output; a region without centres
    // is not checked, since nothing in it would be read.
    if (ya <= yb && xa <= xb) checkRegion(pixels, x0, y0, x1, y1, "_median");
    // The snapshot of the current slice, so that no result feeds a later window.
    ZuMemoryPixelBufferm snapshot(pixels.xsize(), pixels.ysize(), pixels.depth());
    withReaderWriter(pixels, snapshot, [&](auto rd, auto wr) {
        for (int32_t y = 0; y < pixels.ysize(); ++y)
            for (int32_t x = 0; x < pixels.xsize(); ++x)
                wr.set(x, y, rd.get(x, y));
    });
    // Created ahead of the early return, so the heading may appear even for a region without
    // centres.
    Bar bar("Median", mul32(x1 - x0, y1 - y0));
    if (ya > yb || xa > xb) return pixels;
    std::vector<int32_t> buffer(static_cast<size_t>(2 * r + 1) * static_cast<size_t>(2 * r + 1));
    withReaderWriter(snapshot, pixels, [&](auto rd, auto wr) {
        for (auto y = static_cast<int32_t>(ya); y <= yb; ++y)
            for (auto x = static_cast<int32_t>(xa); x <= xb; ++x) {
                // Counted before the zero test, so skipped background pixels move the bar as well.
                bar.step();
                if (onlyNonZero && rd.get(x, y) == 0) continue;
                wr.set(x, y, windowMedian(rd, x, y, r, onlyNonZero, buffer));
            }
    });
    return pixels;
}

// Convolves in place and, unlike applyConvolution, sets every pixel whose window does not fit to
// 0. An image smaller than the window therefore ends up entirely 0.
ZuPixelFilter::ZuPixels& ZuPixelFilter::convolution(ZuPixels& pixels, const Kernel& kernel) {
    const int32_t xs = pixels.xsize(), ys = pixels.ysize();
    const Shape s = shapeOf(kernel, "convolution");
    const bool interior = s.kx < xs - s.kx && s.ky < ys - s.ky;
    // Done before any write, so a malformed kernel leaves the image intact.
    if (interior) checkTaps(kernel, s, "convolution");
    withReaderWriter(pixels, pixels, [&](auto rd, auto wr) {
        auto get = [](const auto& r, int32_t x, int32_t y) -> double { return r.get(x, y); };
        auto zeroRows = [&](int32_t from, int32_t to) {
            for (int32_t y = from; y < to; ++y)
                for (int32_t x = 0; x < xs; ++x)
                    wr.set(x, y, 0);
        };
        if (!interior) {
            zeroRows(0, ys);
            return;
        }
        // j outer and i inner.
        Taps taps = tapsOf(kernel, s, true);
        if constexpr (std::is_same_v<decltype(rd), decltype(wr)>) {
            // The image's own array: each row is written as soon as its
            // sums are made, which convolveRows allows; the bands above and
            // below the window last.
            std::vector<int32_t> rounded(static_cast<size_t>(xs - 2 * s.kx));
            convolveRows(rd, taps, s, xs, ys, get, [&](int32_t y, const double* sums) {
                ZuConvolutionKernels::halfUpRow(sums, rounded.data(), xs - 2 * s.kx);
                // The side margins may be cleared at once, since this row is already held as reals
                // for the windows still to come.
                for (int32_t x = 0; x < s.kx; ++x)
                    wr.set(x, y, 0);
                for (int32_t x = s.kx; x < xs - s.kx; ++x)
                    wr.set(x, y, rounded[static_cast<size_t>(x - s.kx)]);
                for (int32_t x = xs - s.kx; x < xs; ++x)
                    wr.set(x, y, 0);
            });
            // These bands are sources for the first and last output rows, so clearing them before
            // the loop would darken the results beside them.
            zeroRows(0, s.ky);
            zeroRows(ys - s.ky, ys);
        } else {
            // Through the accessors, a view may show one pixel at two
            // places: every sum is made before the first write.
            std::vector<double> work(static_cast<size_t>(xs) * static_cast<size_t>(ys));
            convolveRows(rd, taps, s, xs, ys, get, [&](int32_t y, const double* sums) {
                std::copy(sums, sums + (xs - 2 * s.kx),
                          work.begin() + static_cast<std::ptrdiff_t>(y) * xs + s.kx);
            });
            for (int32_t y = 0; y < ys; ++y)
                for (int32_t x = 0; x < xs; ++x)
                    wr.set(
                        x, y,
                        halfUp(
                            work[static_cast<size_t>(y) * static_cast<size_t>(xs) + static_cast<size_t>(x)]));
        }
    });
    return pixels;
}

// The end corner is exclusive in this pair of overloads, hence the plain sizes; the regions of
// _median and applyMovingAverage include theirs.
ZuPixelFilter::ZuPixels& ZuPixelFilter::convolutionForColor(ZuPixels& pixels, const Kernel& kernel) {
    return convolutionForColor(pixels, kernel, 0, 0, pixels.xsize(), pixels.ysize());
}

// Convolves the four bytes of each pixel separately and packs them again. Results gather in a
// zeroed buffer of full image size that replaces the whole image at the end, so everything outside
// the computed centres becomes 0, also beyond the region.
ZuPixelFilter::ZuPixels& ZuPixelFilter::convolutionForColor(ZuPixels& pixels, const Kernel& kernel,
                                                            int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t xs = pixels.xsize(), ys = pixels.ysize();
    const Shape s = shapeOf(kernel, "convolutionForColor");
    // A negative size would turn into a huge unsigned number, hence the lower bound of 0.
    std::vector<int32_t> work(static_cast<size_t>(std::max(xs, 0)) * static_cast<size_t>(std::max(ys, 0)));
    // Half-open ranges of the centres, in 64 bits so that extreme corners do not overflow.
    const int64_t ya = int64_t{y0} + s.ky, yb = int64_t{y1} - s.ky, xa = int64_t{x0} + s.kx,
                  xb = int64_t{x1} - s.kx;
    const bool any = ya < yb && xa < xb;
    if (any) {
        checkTaps(kernel, s, "convolutionForColor");
        // Turns the exclusive end into the inclusive corner that checkRegion expects.
        checkRegion(pixels, x0, y0, x1 - 1, y1 - 1, "convolutionForColor");
    }
    Bar bar("Convolution", jsem::l2i(int64_t{y1} - y0));
    if (any) {
        // Each byte's sums as one convolution of its own: the region's
        // rows split into four rows of reals, bits 0-7 first.
        const int32_t width = x1 - x0, n = static_cast<int32_t>(xb - xa), height = 2 * s.ky + 1;
        Taps taps = tapsOf(kernel, s, false);
        // One ring line holds the four bytes side by side, byte c starting at c * width, so each
        // source row is unpacked in one go.
        ZuConvolutionKernels::Rows ring(4 * width, height);
        // One group of height pointers per byte, so that sum can be handed the group starting at c
        // * height.
        std::vector<const double*> rows(static_cast<size_t>(4 * height));
        std::vector<double> sums(static_cast<size_t>(n));
        std::vector<int32_t> bytes(static_cast<size_t>(4 * n));
        withReader(pixels, [&](auto rd) {
            for (auto y = static_cast<int32_t>(ya); y < yb; ++y) {
                bar.step();
                for (int32_t i = -s.ky; i <= s.ky; ++i) {
                    const int32_t yy = y - i;
                    // Counting from y0 keeps the slot within 0 to height - 1, as yy is never above
                    // the region's first row.
                    const double* line = ring.get(yy, (yy - y0) % height, [&](double* out) {
                        for (int32_t x = 0; x < width; ++x) {
                            // Unsigned, so that the shift by 24 yields 0 to 255 even for a pixel
                            // stored as a negative number.
                            const auto v = static_cast<uint32_t>(rd.get(x0 + x, yy));
                            out[x] = static_cast<double>(v & 0xff);
                            out[width + x] = static_cast<double>((v >> 8) & 0xff);
                            out[2 * width + x] = static_cast<double>((v >> 16) & 0xff);
                            out[3 * width + x] = static_cast<double>(v >> 24);
                        }
                    });
                    // The pointer skips xa - x0 = kx pixels to the first centre. With height 3,
                    // byte 2 and i = -1 fill entry 2 * 3 + 1 - 1 = 6.
                    for (int32_t c = 0; c < 4; ++c)
                        rows[static_cast<size_t>(c * height + s.ky + i)] = line + c * width + (xa - x0);
                }
                for (int32_t c = 0; c < 4; ++c) {
                    taps.sum(rows.data() + c * height, sums.data(), n);
                    // The rounded rows are kept one after another, n entries per byte, until all
                    // four are ready to be packed.
                    ZuConvolutionKernels::rintRow(sums.data(), bytes.data() + c * n, n);
                }
                int32_t* out = work.data() + static_cast<size_t>(y) * static_cast<size_t>(xs);
                for (int32_t x = 0; x < n; ++x) {
                    // Bytes 1, 2, 3 and 0 give 1 + 512 + 196608 = 197121. The arithmetic is
                    // unsigned because the top byte can exceed the signed range.
                    const uint32_t packed =
                        static_cast<uint32_t>(bytes[static_cast<size_t>(x)]) +
                        256u * static_cast<uint32_t>(bytes[static_cast<size_t>(n + x)]) +
                        65536u * static_cast<uint32_t>(bytes[static_cast<size_t>(2 * n + x)]) +
                        16777216u * static_cast<uint32_t>(bytes[static_cast<size_t>(3 * n + x)]);
                    out[xa + x] = static_cast<int32_t>(packed);
                }
            }
        });
    }
    // Writing starts only after every window has been read, so no packed result enters another
    // sum.
    withWriter(pixels, [&](auto wr) {
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                wr.set(x, y, work[static_cast<size_t>(y) * static_cast<size_t>(xs) + static_cast<size_t>(x)]);
    });
    return pixels;
}

} // namespace zupkg::tk::ImageFilter
