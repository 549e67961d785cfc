// The 2D Fourier transform of ZuPixelFilter, its power-of-two crop and
// quadrant swap, and the ring, fan and pole masks.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelAccess.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace zupkg::tk::ImageFilter {

using fund::parl::ZuParl;
using fund::pixels::ZuMemoryPixelBufferm;
using namespace pixelaccess;

namespace {

using Depth = fund::voxels::ZuConstVoxels::Depth;

// Used for the masks. _fourn has its own literal for the full turn, and exchanging one for the
// other would change the last bits of its results.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

bool powerOfTwo(int64_t n) {
    // n & (n - 1) clears the lowest set bit: 8 & 7 is 0, 6 & 5 is 4. The test n >= 1 keeps out 0,
    // which would pass the bit test.
    return n >= 1 && (n & (n - 1)) == 0;
}

// The radix-2 transform indexes past its array for any other size.
void checkPowerOfTwo(int64_t n, const std::string& what) {
    if (!powerOfTwo(n))
        throw ZuImageFilterException(what + ": size is not a power of two (" + std::to_string(n) + ")");
}

void checkSpectrum(const ZuPixelFilter::Spectrum& a, int32_t xs, int32_t ys, const char* name) {
    // The outer index is x and the inner one y. The outer size is tested first, and the loop stops
    // at the first short column, so a[x] is not read past the end. Larger arrays are accepted.
    bool fits = a.size() >= static_cast<size_t>(xs);
    for (int32_t x = 0; fits && x < xs; ++x)
        fits = a[static_cast<size_t>(x)].size() >= static_cast<size_t>(ys);
    if (!fits)
        throw jsem::IndexError(std::string("fft: the array ") + name + " does not hold [" +
                               std::to_string(xs) + "][" + std::to_string(ys) + "] values");
}

// The Java-style shift: the count is taken modulo 32.
int32_t powerOf2(int32_t i) {
    // Shifting an unsigned 1 keeps a count of 31 defined. A count of 35 acts as 3 and gives 8.
    return static_cast<int32_t>(1u << (static_cast<uint32_t>(i) & 31u));
}

double distance(int32_t dx, int32_t dy) {
    // The conversion comes before the multiplication, so large offsets do not overflow 32 bits.
    return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

// Builds the square of side 2r + 1 centred on (r, r). The callback returns a band number for each
// pixel within distance r, and its parity sets the sign: even gives 1, odd gives -1. Pixels beyond
// r are not written.
template <class F> ZuPixelFilter::ParlRef disc(int32_t r, Depth depth, F&& valueAt) {
    // Worked out in 64 bits, since 2r + 1 can exceed 32. A radius of 0 gives a single pixel, and
    // -1 gives a side of -1, which is refused below.
    const int32_t side = jsem::l2i(2 * int64_t{r} + 1);
    if (side < 1)
        throw fund::voxels::ZuVoxelMakingFailureException("mask: the radius " + std::to_string(r) +
                                                          " gives no pixel");
    auto mask = std::make_shared<ZuParl>(side, side, 1, depth);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const int32_t dx = x - r, dy = y - r;
            const double d = distance(dx, dy);
            if (d <= r) mask->setValue(x, y, valueAt(dx, dy, d) % 2 == 0 ? 1 : -1);
        }
    return mask;
}

} // namespace

// Transforms data in place. Both arrays count from 1: data[0] and nn[0] are unused, and the real
// and imaginary parts of complex c lie at data[2c + 1] and data[2c + 2]. The last dimension varies
// fastest. isign, 1 or -1, sets the sign of the exponent. Nothing is scaled, so a run with 1
// followed by one with -1 returns the input times the number of complex values.
void ZuPixelFilter::_fourn(std::vector<double>& data, const std::vector<int32_t>& nn, int32_t ndim,
                           int32_t isign) {
    if (ndim < 0 || nn.size() < static_cast<size_t>(ndim) + 1)
        throw jsem::IndexError("_fourn: " + std::to_string(nn.size()) + " sizes for " + std::to_string(ndim) +
                               " dimensions");
    int64_t total = 1;
    for (int32_t d = 1; d <= ndim; ++d) {
        checkPowerOfTwo(nn[static_cast<size_t>(d)], "_fourn");
        total *= nn[static_cast<size_t>(d)];
        // Tested after each factor, so the product cannot overflow on the way. The bound keeps 2 *
        // total within 32 bits, which makes 2^29 complex values the largest size let through.
        if (total > std::numeric_limits<int32_t>::max() / 2)
            throw ZuImageFilterException("_fourn: " + std::to_string(total) + " complex values are too many");
    }
    if (data.size() < static_cast<size_t>(2 * total + 1))
        throw jsem::IndexError("_fourn: " + std::to_string(data.size()) + " values do not hold " +
                               std::to_string(total) + " complex numbers from index 1");
    // The classic routine runs each stage over the whole array. Every value
    // meets the same swaps and butterflies with the same twiddles in the same
    // order when the lines along a dimension are taken a few at a time
    // through all stages, so that is done here: the results are the same to
    // the bit, and a block of lines stays in the cache.
    double* v = data.data() + 1; // complex c: v[2c], v[2c + 1]
    // Product of the sizes already transformed, which is also the distance in complex values
    // between neighbours along the current dimension. For nn = {0, ys, xs} the first pass has n =
    // xs, nprev = 1, nrem = ys and runs along the rows; the second has n = ys, nprev = xs, nrem =
    // 1 and runs down the columns.
    int64_t nprev = 1;
    std::vector<std::pair<int32_t, int32_t>> swaps;
    std::vector<double> twiddles;
    for (int32_t idim = ndim; idim >= 1; --idim) {
        const int32_t n = nn[static_cast<size_t>(idim)];
        const int64_t nrem = total / (n * nprev);
        // The bit-reversal swaps along the dimension, as positions 0..n-1.
        swaps.clear();
        // b follows a with its bits reversed, by adding 1 from the top bit downwards. For n = 8 it
        // runs 0, 4, 2, 6, 1, 5, 3, 7, and the test a < b keeps (1, 4) and (3, 6), each pair once.
        // Listing both orders would swap them back.
        for (int32_t a = 0, b = 0; a < n; ++a) {
            if (a < b) swaps.emplace_back(a, b);
            int32_t bit = n / 2;
            // The test bit >= 1 ends the loop after the last position, where b has all its bits
            // set and bit falls to 0.
            while (bit >= 1 && b >= bit) {
                b -= bit;
                bit /= 2;
            }
            b += bit;
        }
        // The twiddles of each stage by the routine's own recurrence, with its
        // constant a little below 2 pi.
        twiddles.clear();
        // Stage m joins blocks of m values into blocks of 2m and needs m twiddles, stored as
        // pairs. The stages lie one after another, n - 1 pairs in all.
        for (int32_t m = 1; m < n; m *= 2) {
            const double theta = isign * 6.28318530717959 / (2 * m);
            const double wtemp = std::sin(theta / 2);
            // This is cos(theta) - 1 written through the half angle, which avoids the loss of
            // digits of subtracting two nearly equal numbers when theta is small.
            const double wpr = -2.0 * wtemp * wtemp;
            const double wpi = std::sin(theta);
            double wr = 1.0, wi = 0.0;
            for (int32_t j = 0; j < m; ++j) {
                twiddles.push_back(wr);
                twiddles.push_back(wi);
                // The line for wi needs wr as it was before this step. For m = 2 and isign = 1 the
                // pairs are (1, 0) and then, up to rounding, (0, 1).
                const double w = wr;
                wr = wr + (wr * wpr - wi * wpi);
                wi = wi + (wi * wpr + w * wpi);
            }
        }
        constexpr int64_t kBlock = 16;
        for (int64_t rem = 0; rem < nrem; ++rem) {
            for (int64_t p0 = 0; p0 < nprev; p0 += kBlock) {
                // nprev is a power of two, so a block holds either 16 lines or, while nprev is
                // smaller, all of them.
                const int64_t pc = std::min(kBlock, nprev - p0);
                // Complex (rem, k, p0 + q) at 2 * (at(k) + q).
                auto at = [&](int64_t k) { return ((rem * n + k) * nprev + p0) * 2; };
                // The reordering has to come before the butterflies, which expect their input in
                // bit-reversed order.
                for (auto [a, b] : swaps) {
                    double* x = v + at(a);
                    double* y = v + at(b);
                    for (int64_t q = 0; q < 2 * pc; ++q)
                        std::swap(x[q], y[q]);
                }
                const double* tw = twiddles.data();
                // The step moves tw past the m pairs of this stage before m doubles. In the other
                // order it would skip twice as far and read the wrong twiddles.
                for (int32_t m = 1; m < n; tw += 2 * m, m *= 2) {
                    for (int32_t j = 0; j < m; ++j) {
                        const double wr = tw[2 * j], wi = tw[2 * j + 1];
                        for (int32_t k1 = j; k1 < n; k1 += 2 * m) {
                            double* x = v + at(k1);
                            double* y = v + at(k1 + m);
                            for (int64_t q = 0; q < 2 * pc; q += 2) {
                                // Both products are taken before y is overwritten, and y is formed
                                // from the old x before x is changed. The order of these six lines
                                // matters.
                                const double tempr = wr * y[q] - wi * y[q + 1];
                                const double tempi = wr * y[q + 1] + wi * y[q];
                                y[q] = x[q] - tempr;
                                y[q + 1] = x[q + 1] - tempi;
                                x[q] += tempr;
                                x[q + 1] += tempi;
                            }
                        }
                    }
                }
            }
        }
        // Done last, because the strides above depend on the old value.
        nprev *= n;
    }
}

namespace {

// The transformed image as the routine leaves it: complex number
// y * xsize + x at index 2k + 1. Sizes that are no power of two are refused
// before anything is read.
std::vector<double> transformOf(const ZuPixelFilter::ZuConstPixels& src,
                                const std::function<void(std::vector<double>&)>& run) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    checkPowerOfTwo(xs, "fft: x");
    checkPowerOfTwo(ys, "fft: y");
    // Starts out all zero, which supplies the imaginary parts of a real image. The extra row and
    // column leave more than the 2 * xs * ys + 1 values that _fourn asks for: 50 against 33 for a
    // 4 x 4 image.
    std::vector<double> data(2 * (static_cast<size_t>(xs) + 1) * (static_cast<size_t>(ys) + 1));
    withReader(src, [&](auto rd) {
        size_t k = 1;
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x, k += 2)
                data[k] = rd.get(x, y);
    });
    // The callback runs after the size checks and the read, so its own checks of the outputs
    // report later than a size that is no power of two.
    run(data);
    return data;
}

void checkOutput(const ZuPixelFilter::ZuConstPixels& out, int32_t xs, int32_t ys, const char* name) {
    // Larger outputs are accepted. The spectrum then fills their corner at (0, 0).
    if (out.xsize() < xs || out.ysize() < ys)
        throw jsem::IndexError(std::string("fft: ") + name + " of " + std::to_string(out.xsize()) + " x " +
                               std::to_string(out.ysize()) + " pixels does not hold the " +
                               std::to_string(xs) + " x " + std::to_string(ys) + " spectrum");
}

} // namespace

// Writes the unscaled spectrum as re[x][y] and im[x][y]. The arrays must already have their size,
// as they are checked and not grown. For a constant image of value c, re[0][0] is c * xs * ys.
void ZuPixelFilter::fft(const ZuConstPixels& src, Spectrum& re, Spectrum& im) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    const auto data = transformOf(src, [&](std::vector<double>& d) {
        checkSpectrum(re, xs, ys, "re");
        checkSpectrum(im, xs, ys, "im");
        // The leading 0 fills the unused nn[0], and xs comes last because x varies fastest in the
        // data.
        _fourn(d, {0, ys, xs}, 2, 1);
    });
    size_t k = 1;
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x, k += 2) {
            re[static_cast<size_t>(x)][static_cast<size_t>(y)] = data[k];
            im[static_cast<size_t>(x)][static_cast<size_t>(y)] = data[k + 1];
        }
}

// Scales all three outputs with one common factor and returns m, the largest magnitude among the
// real and imaginary parts, from which a caller can undo the scaling.
double ZuPixelFilter::fft(const ZuConstPixels& src, ZuPixels& realOut, ZuPixels& imagOut,
                          ZuPixels& powerOut) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    const auto data = transformOf(src, [&](std::vector<double>& d) { _fourn(d, {0, ys, xs}, 2, 1); });
    const size_t n = static_cast<size_t>(xs) * static_cast<size_t>(ys);
    double m = -std::numeric_limits<double>::infinity();
    for (size_t k = 1; k <= 2 * n; ++k) {
        const double a = std::fabs(data[k]);
        // A NaN has to be carried along by hand: the comparison a > m is false for it and would
        // pass over it silently.
        if (std::isnan(a) || std::isnan(m))
            m = std::numeric_limits<double>::quiet_NaN();
        else if (a > m)
            m = a;
    }
    // All three are checked before the first write, so a small output does not leave the others
    // half filled.
    checkOutput(realOut, xs, ys, "realOut");
    checkOutput(imagOut, xs, ys, "imagOut");
    checkOutput(powerOut, xs, ys, "powerOut");
    // 2s in reals: as a 32-bit product it wraps for BP32 outputs.
    const double s = static_cast<double>(realOut.maxLimitValue()) - 2;
    // Maps -m .. m linearly to -s .. s. With a limit of 255, s is 253: v = m gives 506 - 253 =
    // 253, v = 0 gives 0 and v = -m gives -253. The limit comes from realOut and is applied to the
    // other two outputs as well.
    auto map = [&](double v) { return halfUp((2 * s) * (m + v) / (2 * m) - s); };
    // Each pixel is written once into each output, so the order of the
    // pixels is free: rows, as the images lie in memory.
    size_t k = 1;
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x, k += 2) {
            const double r = data[k], i = data[k + 1];
            realOut.setValue(x, y, map(r));
            imagOut.setValue(x, y, map(i));
            // Halving the sum of squares keeps this value at or below m, as neither r nor i
            // exceeds m in magnitude. Without it the mapping could run past s.
            powerOut.setValue(x, y, map(std::sqrt((r * r + i * i) / 2)));
        }
    return m;
}

// Stores the spectrum as it is, without the scaling of the overload that returns m. The outputs
// are checked before the transform, so a small one fails without that cost.
void ZuPixelFilter::fftDouble(const ZuConstPixels& src, ZuPixels& realOut, ZuPixels& imagOut,
                              ZuPixels& powerOut) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    const auto data = transformOf(src, [&](std::vector<double>& d) {
        checkOutput(realOut, xs, ys, "realOut");
        checkOutput(imagOut, xs, ys, "imagOut");
        checkOutput(powerOut, xs, ys, "powerOut");
        _fourn(d, {0, ys, xs}, 2, 1);
    });
    // One loop for both kinds of writer: the lambda is instantiated once for typed stores and once
    // for virtual ones, so the two paths write the same values.
    auto write = [&](auto wr, auto wi, auto wp) {
        size_t k = 1;
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x, k += 2) {
                const double r = data[k], i = data[k + 1];
                wr.setDouble(x, y, r);
                wi.setDouble(x, y, i);
                wp.setDouble(x, y, std::sqrt((r * r + i * i) / 2));
            }
    };
    // Typed stores when the three outputs hold doubles, the common case.
    auto a = sliceOf(realOut), b = sliceOf(imagOut), c = sliceOf(powerOut);
    // One output of another depth, or one without a slice, sends all three through the virtual
    // writers.
    if (a && b && c && a->depth == Depth::BP64D && b->depth == Depth::BP64D && c->depth == Depth::BP64D) {
        using R = Kernels::Real64;
        write(typedOf<R>(*a, realOut.currentZ()), typedOf<R>(*b, imagOut.currentZ()),
              typedOf<R>(*c, powerOut.currentZ()));
    } else {
        write(VirtualWriter{&realOut}, VirtualWriter{&imagOut}, VirtualWriter{&powerOut});
    }
}

ZuPixelFilter::MemoryPixelsRef ZuPixelFilter::createPixelsForFFT(const ZuConstPixels& pixels, int32_t limit) {
    const int32_t xs = pixels.xsize(), ys = pixels.ysize();
    const int32_t nx = maximumPowerOf2Under(xs, limit), ny = maximumPowerOf2Under(ys, limit);
    // An image of no pixels has no storage to hold or show.
    if (nx == 0 || ny == 0)
        throw fund::voxels::ZuVoxelMakingFailureException("createPixelsForFFT: the exponent limit " +
                                                          std::to_string(limit) + " leaves no pixel");
    auto out = std::make_shared<ZuMemoryPixelBufferm>(nx, ny, pixels.depth());
    // Takes the crop from the centre. With 300 columns and nx = 256, ox is 22. An odd remainder
    // leaves its extra column or row at the right or bottom: 301 columns give 22 on the left and
    // 23 on the right.
    const int32_t ox = (xs - nx) / 2, oy = (ys - ny) / 2;
    withReaderWriter(pixels, *out, [&](auto rd, auto wr) {
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i)
                wr.set(i, j, rd.get(ox + i, oy + j));
    });
    return out;
}

// Exchanges diagonally opposite quadrants, which brings the zero frequency from (0, 0) to (xs / 2,
// ys / 2). With even sides this is a one-to-one exchange: for xs = 8 column 0 goes to 4 and 4 to
// 0, so a second call restores the image.
ZuPixelFilter::MemoryPixelsRef ZuPixelFilter::crossShifting(const ZuConstPixels& pixels) {
    const int32_t xs = pixels.xsize(), ys = pixels.ysize();
    auto out = std::make_shared<ZuMemoryPixelBufferm>(xs, ys, pixels.depth());
    const int32_t hx = xs / 2, hy = ys / 2;
    withReaderWriter(pixels, *out, [&](auto rd, auto wr) {
        for (int32_t x = 0; x < xs; ++x)
            for (int32_t y = 0; y < ys; ++y)
                wr.set(x < hx ? x + hx : x - hx, y < hy ? y + hy : y - hy, rd.get(x, y));
    });
    return out;
}

ZuPixelFilter::ParlRef ZuPixelFilter::createCircleMask(int32_t r, int32_t rings) {
    // Converted first, since an integer quotient would lose the fraction of the ring width. For r
    // = 10 and 5 rings w is 2: distance 3 lies in ring 1 and gets -1, distance 4.5 in ring 2 and
    // gets 1.
    const double w = static_cast<double>(r) / rings;
    return disc(r, Depth::BP16, [w](int32_t, int32_t, double d) { return jsem::d2i(d / w); });
}

// Alternates the sign by angle alone. With 4 sectors the offset (1, 1) is at an eighth of a turn,
// in sector 0, and gets 1; (1, -1) is at three eighths, in sector 1, and gets -1. An odd number of
// sectors gives the first and the last, which are neighbours, the same sign.
ZuPixelFilter::ParlRef ZuPixelFilter::createFanMask(int32_t r, int32_t sectors) {
    const double a = kTwoPi / sectors;
    return disc(r, Depth::BP16, [a](int32_t dx, int32_t dy, double) {
        // Measured from +y towards +x.
        double t = std::atan2(static_cast<double>(dx), static_cast<double>(dy));
        // Moves the angle into one full turn from 0. Left negative, -0.5 and 0.5 sectors would
        // both be cut to 0 and merge into one double sector.
        if (t < 0) t += kTwoPi;
        return jsem::d2i(t / a);
    });
}

// Adds ring and sector numbers, so crossing either kind of boundary flips the sign and the disc
// becomes a polar chequerboard. Ring 1 with sector 1 gives 2, which is even, hence 1.
ZuPixelFilter::ParlRef ZuPixelFilter::createPoleMask(int32_t r, int32_t rings, int32_t sectors) {
    const double w = static_cast<double>(r) / rings;
    const double a = kTwoPi / sectors;
    return disc(r, Depth::BP8, [w, a](int32_t dx, int32_t dy, double d) {
        const double fx = dx, fy = dy;
        double t;
        // Each case calls atan2 with non-negative arguments and places the result in its quadrant,
        // measured from +x towards +y. The offset (-1, 1) gives pi - pi / 4, and (-1, -1) gives pi
        // / 4 + pi. The centre gives angle 0.
        if (dx >= 0)
            t = dy >= 0 ? std::atan2(fy, fx) : kTwoPi - std::atan2(-fy, fx);
        else
            t = dy >= 0 ? kPi - std::atan2(fy, -fx) : std::atan2(-fy, -fx) + kPi;
        return jsem::d2i(t / a) + jsem::d2i(d / w);
    });
}

// Stacks one pole mask per pair of levels, with 2^i rings and 2^j sectors, in plane i *
// sectorLevels + j. With 3 sector levels, plane 5 holds i = 1, j = 2: 2 rings and 4 sectors.
ZuPixelFilter::ParlRef ZuPixelFilter::createPoleMasks(int32_t r, int32_t ringLevels, int32_t sectorLevels) {
    std::vector<ParlRef> masks;
    for (int32_t i = 0; i < ringLevels; ++i)
        for (int32_t j = 0; j < sectorLevels; ++j)
            masks.push_back(createPoleMask(r, powerOf2(i), powerOf2(j)));
    // Zero or negative levels skip the loops. Without this test masks.back() would be called on an
    // empty vector.
    if (masks.empty())
        throw jsem::NullReference("createPoleMasks: " + std::to_string(ringLevels) + " ring levels and " +
                                  std::to_string(sectorLevels) + " sector levels make no mask");
    // All masks share the radius and the depth, so the last one gives the size for the whole
    // stack. They are square, hence xsize twice.
    const ParlRef& last = masks.back();
    auto stack = std::make_shared<ZuParl>(last->xsize(), last->xsize(),
                                          jsem::l2i(int64_t{ringLevels} * sectorLevels), last->depth());
    for (size_t k = 0; k < masks.size(); ++k) {
        // Selects the plane that the three-argument setValue below writes to, so it has to come
        // before the copy.
        stack->fixZ(static_cast<int32_t>(k));
        const ZuParl& m = *masks[k];
        for (int32_t y = 0; y < m.ysize(); ++y)
            for (int32_t x = 0; x < m.xsize(); ++x)
                stack->setValue(x, y, m.getValue(x, y));
    }
    return stack;
}

} // namespace zupkg::tk::ImageFilter
