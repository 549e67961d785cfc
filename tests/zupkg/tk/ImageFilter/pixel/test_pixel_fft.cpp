// The pixel Fourier transform against numpy.fft, its integer-scaled and
// real outputs, the power-of-two crop, the quadrant swap and the masks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "PixelTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::tk::ImageFilter::ZuImageFilterException;
using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;
using Spectrum = ZuPixelFilter::Spectrum;

// The arrays are indexed [x][y], so the outer vector has xs columns of ys values. A fill other
// than 0 marks the cells, so that a test can tell afterwards whether a refused call wrote to them.
Spectrum spectrum(int32_t xs, int32_t ys, double fill = 0) {
    return Spectrum(static_cast<size_t>(xs), std::vector<double>(static_cast<size_t>(ys), fill));
}

// N * ifft2 of the image: the unnormalised transform with the + sign, the
// real parts then the imaginary parts, rows of y.
const std::string kTransform = R"(
import sys
import numpy as np
a = np.loadtxt(sys.argv[1], ndmin=1)
xs, ys = int(a[0]), int(a[1])
img = a[2:].reshape(ys, xs)
f = np.fft.ifft2(img) * (xs * ys)
print(' '.join(repr(float(v)) for v in np.concatenate([f.real.ravel(), f.imag.ravel()])))
)";

// Both sides must be powers of two, because fft refuses other sizes.
struct SizeCase {
    int32_t xs;
    int32_t ys;
};

class FftAgainstNumpy : public ::testing::TestWithParam<SizeCase> {};

// The sizes include a single pixel, a single row, a single column and both wide and tall images,
// so a mix-up of the x and y passes or of their lengths would show.
TEST_P(FftAgainstNumpy, EqualsUnnormalisedInverseOfNumpy) {
    const auto [xs, ys] = GetParam();
    // The last argument differs with the size, for example 8002 for 8 x 2 and 16032 for 16 x 32.
    auto src = randomImage(xs, ys, Depth::BP16, -30000, 30000, static_cast<unsigned>(xs * 1000 + ys));
    Spectrum re = spectrum(xs, ys), im = spectrum(xs, ys);
    ZuPixelFilter::fft(*src, re, im);
    // The script reads the input as xs, ys and then the pixels row by row.
    const auto expected = testsupport::runOracle(kTransform, oracleInput(*src));
    const size_t n = static_cast<size_t>(xs) * static_cast<size_t>(ys);
    // The first n numbers are the real parts and the next n the imaginary parts. A shorter answer
    // must stop the test here, since the loop below indexes up to 2n - 1.
    ASSERT_EQ(expected.size(), 2 * n);
    // No coefficient can exceed n * 30000, the sum of n values of the largest size, so the bound
    // is relative to that. For 64 x 64 it is 4096 * 30000 * 1e-9, about 0.12.
    const double tolerance = 1e-9 * static_cast<double>(n) * 30000;
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x) {
            // The expected values lie in rows of y with x running fastest, while the spectrum is
            // indexed column first; k converts between the two.
            const size_t k = static_cast<size_t>(y) * static_cast<size_t>(xs) + static_cast<size_t>(x);
            ASSERT_NEAR(re[static_cast<size_t>(x)][static_cast<size_t>(y)], expected[k], tolerance)
                << x << ", " << y;
            ASSERT_NEAR(im[static_cast<size_t>(x)][static_cast<size_t>(y)], expected[n + k], tolerance)
                << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftAgainstNumpy,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{2, 1}, SizeCase{1, 4}, SizeCase{4, 4},
                                           SizeCase{8, 2}, SizeCase{16, 32}, SizeCase{64, 64},
                                           SizeCase{256, 128}),
                         [](const auto& info) {
                             // The case is named after its size, such as 16x32. GoogleTest accepts
                             // only letters, digits and underscores here and needs the names to be
                             // unique, so two equal sizes in the list would clash.
                             return std::to_string(info.param.xs) + "x" + std::to_string(info.param.ys);
                         });

// The classic in-place routine, stage by stage over the whole array, as a
// literal transcription: the library's cache-blocked form must give the
// very same bits.
void classicTransform(std::vector<double>& data, const std::vector<int>& nn, int ndim, int isign) {
    // Everything in this routine counts from 1: nn[0] and data[0] are never read. Complex point p
    // (from 0) has its real part at data[2p + 1] and its imaginary part at data[2p + 2]. ntot is
    // the number of complex points.
    int ntot = 1;
    for (int idim = 1; idim <= ndim; ++idim)
        ntot *= nn[static_cast<size_t>(idim)];
    // nprev is the product of the lengths already transformed. The loop starts at the last
    // dimension, which runs fastest in data, so nprev is also the distance in points between
    // neighbours along the current one.
    int nprev = 1;
    for (int idim = ndim; idim >= 1; --idim) {
        const int n = nn[static_cast<size_t>(idim)];
        const int nrem = ntot / (n * nprev);
        // Steps in doubles: ip1 between neighbours along this dimension, ip2 over one full run of
        // it, ip3 over the whole array. With nn = {0, 32, 64} the first pass has ip1 = 2, ip2 =
        // 128, ip3 = 4096, and the second has ip1 = 128 and ip2 = ip3 = 4096.
        const int ip1 = nprev << 1, ip2 = ip1 * n, ip3 = ip2 * nrem;
        // Bit reversal comes first, because the butterfly stages below expect reordered input and
        // leave their output in natural order. i2rev is the partner of i2 with its index bits
        // mirrored; for n = 4 and ip1 = 2, i2 runs 1, 3, 5, 7 and i2rev runs 1, 5, 3, 7.
        int i2rev = 1;
        for (int i2 = 1; i2 <= ip2; i2 += ip1) {
            // Swapping only when i2 is below its partner exchanges a pair once. Without the test
            // the second visit would undo the first.
            if (i2 < i2rev)
                for (int i1 = i2; i1 <= i2 + ip1 - 2; i1 += 2)
                    for (int i3 = i1; i3 <= ip3; i3 += ip2) {
                        const int i3rev = i2rev + i3 - i2;
                        std::swap(data[static_cast<size_t>(i3)], data[static_cast<size_t>(i3rev)]);
                        std::swap(data[static_cast<size_t>(i3 + 1)], data[static_cast<size_t>(i3rev + 1)]);
                    }
            // This adds one to the mirrored index, so the carry runs from the top bit downwards:
            // set bits are cleared until a clear one is found, which is then set.
            int ibit = ip2 >> 1;
            while (ibit >= ip1 && i2rev > ibit) {
                i2rev -= ibit;
                ibit >>= 1;
            }
            i2rev += ibit;
        }
        // The stages join transforms of half-length ifp1 into ones of length ifp2, doubling until
        // the full run ip2 is reached. A dimension of length 1 has ip1 = ip2 and skips the loop.
        int ifp1 = ip1;
        while (ifp1 < ip2) {
            const int ifp2 = ifp1 << 1;
            // ifp2 / ip1 is the number of points in the joined transform: 2 in the first stage, so
            // theta is pi, then 4, 8 and so on. The constant is part of the comparison: a
            // differently rounded 2 pi could change the last bits of the factors.
            const double theta = isign * 6.28318530717959 / (ifp2 / ip1);
            double wtemp = std::sin(0.5 * theta);
            // wpr is cos(theta) - 1 written through the half angle, which keeps its digits when
            // theta is small. The recurrence below needs exactly this difference.
            const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
            double wr = 1.0, wi = 0.0;
            for (int i3 = 1; i3 <= ifp1; i3 += ip1) {
                // Points that differ only in the dimensions already done share one factor, so they
                // are handled together before w moves on.
                for (int i1 = i3; i1 <= i3 + ip1 - 2; i1 += 2)
                    for (int i2 = i1; i2 <= ip3; i2 += ifp2) {
                        const auto k1 = static_cast<size_t>(i2), k2 = static_cast<size_t>(i2 + ifp1);
                        // The butterfly multiplies the upper point by w. The upper point must be
                        // written before the lower one, since both results need the old value of
                        // data[k1].
                        const double tempr = wr * data[k2] - wi * data[k2 + 1];
                        const double tempi = wr * data[k2 + 1] + wi * data[k2];
                        data[k2] = data[k1] - tempr;
                        data[k2 + 1] = data[k1 + 1] - tempi;
                        data[k1] += tempr;
                        data[k1 + 1] += tempi;
                    }
                // Turns w by theta without calling sin or cos again. wtemp keeps the old wr,
                // because the line for wi needs the value from before the update. The order of the
                // operations matters to the rounding and so to the bit comparison.
                wtemp = wr;
                wr = wtemp * wpr - wi * wpi + wr;
                wi = wi * wpr + wtemp * wpi + wi;
            }
            ifp1 = ifp2;
        }
        // Must follow the stages, as the next dimension takes its step from it.
        nprev *= n;
    }
}

// Equality is exact here, unlike the numpy test, so a reordered sum or a different way of building
// the factors in fft can fail it even when the result is just as accurate.
TEST(PixelFft, SameBitsAsTheClassicRoutine) {
    for (auto [xs, ys] : {std::pair{64, 32}, std::pair{1, 16}, std::pair{128, 1}, std::pair{32, 256}}) {
        auto src = randomImage(xs, ys, Depth::BP32, -1000000, 1000000, static_cast<unsigned>(xs + ys));
        // One extra element because the routine counts from 1. The vector starts as zeros, which
        // supplies the imaginary parts of a real image.
        std::vector<double> data(2 * static_cast<size_t>(xs * ys) + 1);
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                data[2 * static_cast<size_t>(y * xs + x) + 1] = src->getValue(x, y);
        // The leading 0 fills the unused nn[0]. xs comes last because x runs fastest in data, and
        // isign 1 selects the + sign that fft uses.
        classicTransform(data, {0, ys, xs}, 2, 1);
        Spectrum re = spectrum(xs, ys), im = spectrum(xs, ys);
        ZuPixelFilter::fft(*src, re, im);
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                // Index of the real part of point (x, y); the imaginary part follows it. For xs =
                // 64, point (1, 2) is 2 * 129 + 1 = 259.
                const size_t k = 2 * static_cast<size_t>(y * xs + x) + 1;
                ASSERT_EQ(re[static_cast<size_t>(x)][static_cast<size_t>(y)], data[k]) << xs << "x" << ys;
                ASSERT_EQ(im[static_cast<size_t>(x)][static_cast<size_t>(y)], data[k + 1]) << xs << "x" << ys;
            }
    }
}

TEST(PixelFft, ConstantImpulseAndSingle) {
    Spectrum re = spectrum(4, 4), im = spectrum(4, 4);
    auto constant = imageOf({{3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}});
    ZuPixelFilter::fft(*constant, re, im);
    for (size_t x = 0; x < 4; ++x)
        for (size_t y = 0; y < 4; ++y) {
            // With no scaling by the number of pixels, the zero frequency holds the plain sum: 16
            // pixels of 3 give 48.
            EXPECT_NEAR(re[x][y], x == 0 && y == 0 ? 48.0 : 0.0, 1e-12);
            EXPECT_NEAR(im[x][y], 0.0, 1e-12);
        }
    // The forward sign is +: an impulse at x = 1 gives exp(+2 pi i x / 4).
    Spectrum re1 = spectrum(4, 1), im1 = spectrum(4, 1);
    ZuPixelFilter::fft(*imageOf({{0, 1, 0, 0}}), re1, im1);
    for (size_t x = 0; x < 4; ++x) {
        // With the + sign, x = 1 gives (0, 1). A transform with the opposite sign would give (0,
        // -1) and fail on the imaginary part.
        EXPECT_NEAR(re1[x][0], std::cos(2 * M_PI * static_cast<double>(x) / 4), 1e-12);
        EXPECT_NEAR(im1[x][0], std::sin(2 * M_PI * static_cast<double>(x) / 4), 1e-12);
    }
    // A single pixel is its own transform, with no arithmetic that could round, so the comparison
    // is exact.
    Spectrum re0 = spectrum(1, 1), im0 = spectrum(1, 1);
    ZuPixelFilter::fft(*imageOf({{-17}}), re0, im0);
    EXPECT_EQ(re0[0][0], -17.0);
    EXPECT_EQ(im0[0][0], 0.0);
}

TEST(PixelFft, ScaledAndRealOutputs) {
    auto src = randomImage(8, 4, Depth::BP16, -500, 500, 77);
    Spectrum re = spectrum(8, 4), im = spectrum(8, 4);
    // The plain transform serves as the reference for both scaled and real outputs below.
    ZuPixelFilter::fft(*src, re, im);
    auto r16 = std::make_shared<Image>(8, 4, Depth::BP16);
    auto i16 = std::make_shared<Image>(8, 4, Depth::BP16);
    auto p16 = std::make_shared<Image>(8, 4, Depth::BP16);
    const double m = ZuPixelFilter::fft(*src, *r16, *i16, *p16);
    double expectedM = 0;
    for (size_t x = 0; x < 8; ++x)
        for (size_t y = 0; y < 4; ++y)
            expectedM = std::max({expectedM, std::fabs(re[x][y]), std::fabs(im[x][y])});
    EXPECT_EQ(m, expectedM);
    // The scale maps [-M, M] onto [-s, s] with s = 32767 - 2.
    const double s = 32765;
    auto mapped = [&](double v) {
        // Rounds to nearest through floor(v + 0.5). M gives floor(32765.5) = 32765, 0 gives 0, and
        // -M gives floor(-32764.5) = -32765.
        return static_cast<int32_t>(std::floor(2 * s * (m + v) / (2 * m) - s + 0.5));
    };
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 4; ++y) {
            const double r = re[static_cast<size_t>(x)][static_cast<size_t>(y)];
            const double i = im[static_cast<size_t>(x)][static_cast<size_t>(y)];
            EXPECT_EQ(r16->getValue(x, y), mapped(r));
            EXPECT_EQ(i16->getValue(x, y), mapped(i));
            EXPECT_EQ(p16->getValue(x, y), mapped(std::sqrt((r * r + i * i) / 2)));
        }

    // Doubles as they are, BP32 as single-precision reals.
    auto rd = std::make_shared<Image>(8, 4, Depth::BP64D);
    auto id = std::make_shared<Image>(8, 4, Depth::BP64D);
    auto pf = std::make_shared<Image>(8, 4, Depth::BP32);
    ZuPixelFilter::fftDouble(*src, *rd, *id, *pf);
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 4; ++y) {
            const double r = re[static_cast<size_t>(x)][static_cast<size_t>(y)];
            const double i = im[static_cast<size_t>(x)][static_cast<size_t>(y)];
            EXPECT_EQ(rd->getDoubleValue(x, y), r);
            EXPECT_EQ(id->getDoubleValue(x, y), i);
            // The reference is narrowed to float and widened again, since the BP32 image keeps
            // single precision; comparing with the unrounded double would fail.
            EXPECT_EQ(pf->getDoubleValue(x, y),
                      static_cast<double>(static_cast<float>(std::sqrt((r * r + i * i) / 2))));
        }

    // An all-zero source: M = 0, every mapped value NaN, written as 0.
    auto zero = std::make_shared<Image>(4, 4, Depth::BP16);
    // Prefilled with 5, so zeros afterwards must have been written. The same image stands for all
    // three outputs.
    auto out = imageOf({{5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}}, Depth::BP16);
    EXPECT_EQ(ZuPixelFilter::fft(*zero, *out, *out, *out), 0.0);
    EXPECT_EQ(valuesOf(*out), std::vector<double>(16, 0.0));
}

TEST(PixelFft, SizesThatAreNoPowerOfTwoAreRefusedUntouched) {
    auto src = randomImage(6, 4, Depth::BP16, 1, 100, 5);
    // The 5.0 marks would show any write made before the refusal.
    Spectrum re = spectrum(6, 4, 5.0), im = spectrum(6, 4, 5.0);
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well.
    try {
        ZuPixelFilter::fft(*src, re, im);
        FAIL() << "a 6 x 4 image was transformed";
    } catch (const ZuImageFilterException& e) {
        EXPECT_NE(std::string(e.what()).find("size is not a power of two"), std::string::npos) << e.what();
    }
    EXPECT_EQ(re, spectrum(6, 4, 5.0));
    EXPECT_EQ(im, spectrum(6, 4, 5.0));
    // As large as the 6 x 4 source, so the refusal comes from the size of the source and not from
    // the outputs.
    auto out = imageOf({{5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}});
    EXPECT_THROW(ZuPixelFilter::fft(*src, *out, *out, *out), ZuImageFilterException);
    EXPECT_THROW(ZuPixelFilter::fftDouble(*src, *out, *out, *out), ZuImageFilterException);
    // Here x is a power of two and only y = 3 is not, so both sides must be checked.
    EXPECT_THROW(ZuPixelFilter::fftDouble(*randomImage(4, 3, Depth::BP16, 1, 9, 1), *out, *out, *out),
                 ZuImageFilterException);
    EXPECT_EQ(valuesOf(*out), std::vector<double>(24, 5.0));

    // Arrays smaller than the image.
    auto four = randomImage(4, 4, Depth::BP16, 1, 100, 5);
    // Four columns of three values: x fits, but y = 3 has no cell. It is tried as the real and
    // then as the imaginary array, and must stay zero after both calls.
    Spectrum small = spectrum(4, 3), fine = spectrum(4, 4);
    EXPECT_THROW(ZuPixelFilter::fft(*four, small, fine), jsem::IndexError);
    EXPECT_THROW(ZuPixelFilter::fft(*four, fine, small), jsem::IndexError);
    EXPECT_EQ(small, spectrum(4, 3));
}

TEST(PixelFft, PowerOfTwoCrop) {
    // limit is the second argument of createPixelsForFFT; nx and ny are the expected sides.
    struct Case {
        int32_t xs, ys, limit, nx, ny;
    };
    // A side shrinks to the largest power of two that fits, 300 to 256 and 63 to 32, while a power
    // of two stays as it is. With limit 8 both 300 and 200 stop at 64.
    const Case cases[] = {
        {300, 200, 30, 256, 128}, {300, 200, 8, 64, 64}, {1, 1, 30, 1, 1},
        {64, 65, 30, 64, 64},     {63, 2, 30, 32, 2},
    };
    for (const Case& c : cases) {
        auto src = randomImage(c.xs, c.ys, Depth::BP16, -1000, 1000, 3);
        // The cases with limit 30 call the form without a limit, so they test its default.
        auto crop = c.limit == 30 ? ZuPixelFilter::createPixelsForFFT(*src)
                                  : ZuPixelFilter::createPixelsForFFT(*src, c.limit);
        ASSERT_EQ(crop->xsize(), c.nx) << c.xs << " x " << c.ys << " limit " << c.limit;
        ASSERT_EQ(crop->ysize(), c.ny);
        EXPECT_EQ(crop->depth(), Depth::BP16);
        // The crop is centred and the division rounds down, so an odd remainder leaves the extra
        // pixel at the far end: 65 to 64 starts at 0, 63 to 32 starts at 15.
        const int32_t ox = (c.xs - c.nx) / 2, oy = (c.ys - c.ny) / 2;
        for (int32_t j = 0; j < c.ny; ++j)
            for (int32_t i = 0; i < c.nx; ++i)
                ASSERT_EQ(crop->getValue(i, j), src->getValue(ox + i, oy + j));
    }
    auto src = randomImage(300, 200, Depth::BP8, -100, 100, 4);
    // (300 - 256) / 2 = 22 and (200 - 128) / 2 = 36 give the source pixel of the corner, here on
    // an 8-bit image.
    EXPECT_EQ(ZuPixelFilter::createPixelsForFFT(*src)->getValue(0, 0), src->getValue(22, 36));
    // A limit of 1 or less leaves sides of 0: no image can be made of them.
    EXPECT_THROW(ZuPixelFilter::createPixelsForFFT(*src, 1),
                 zupkg::fund::voxels::ZuVoxelMakingFailureException);
}

TEST(PixelFft, CrossShifting) {
    std::vector<std::vector<int32_t>> rows(4, std::vector<int32_t>(4));
    // The value tells the position: x = 3, y = 1 holds 14, and no two pixels are equal, so a
    // misplaced one is found.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = 1 + x + 10 * y;
    auto four = imageOf(rows);
    auto shifted = ZuPixelFilter::crossShifting(*four);
    // Both coordinates move by half a side and wrap round: (0, 0) goes to (2, 2) and (3, 1) to (1,
    // 3).
    EXPECT_EQ(shifted->getValue(2, 2), four->getValue(0, 0));
    EXPECT_EQ(shifted->getValue(1, 3), four->getValue(3, 1));
    EXPECT_EQ(valuesOf(*ZuPixelFilter::crossShifting(*shifted)), valuesOf(*four)); // its own inverse

    auto five = imageOf({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
    // With an odd side the swap is not reversible. In the first result row, 10 from column 4
    // replaces 6 from column 0 in column 2, and column 4 receives nothing and stays 0.
    auto s5 = ZuPixelFilter::crossShifting(*five);
    // hx = 2: columns 0, 1 go to 2, 3; 2, 3 to 0, 1; 4 to 2 (later wins); hy = 1 swaps the rows.
    EXPECT_EQ(valuesOf(*s5), (std::vector<double>{8, 9, 10, 7, 0, 3, 4, 5, 2, 0}));
}

TEST(PixelFft, MasksAgainstNumpy) {
    // The three masks of one radius, computed by numpy from their rules.
    const int32_t r = 7, rings = 3, sectors = 5;
    auto circle = ZuPixelFilter::createCircleMask(r, rings);
    auto fan = ZuPixelFilter::createFanMask(r, sectors);
    auto pole = ZuPixelFilter::createPoleMask(r, rings, sectors);
    EXPECT_EQ(circle->depth(), Depth::BP16);
    EXPECT_EQ(fan->depth(), Depth::BP16);
    EXPECT_EQ(pole->depth(), Depth::BP8);
    // The script repeats the radius, rings and sectors as its own constants, so they must be
    // changed together with those above. It reads no input; the {0} is only a placeholder.
    const auto expected = testsupport::runOracle(R"(
import sys
import numpy as np
r, rings, sectors = 7, 3, 5
dy, dx = np.mgrid[-r:r + 1, -r:r + 1].astype(float)
d = np.sqrt(dx * dx + dy * dy)
inside = d <= r
def signs(o):
    return np.where(inside, np.where(o % 2 == 0, 1, -1), 0)
two_pi = 6.283185307179586
t = np.arctan2(dx, dy)
t = np.where(t < 0, t + two_pi, t)
u = np.mod(np.arctan2(dy, dx), two_pi)
rings_of = np.trunc(d / (r / rings)).astype(int)
out = np.concatenate([signs(rings_of).ravel(), signs(np.trunc(t / (two_pi / sectors)).astype(int)).ravel(),
                      signs(np.trunc(u / (two_pi / sectors)).astype(int) + rings_of).ravel()])
print(' '.join(str(float(v)) for v in out))
)",
                                                 {0});
    // Joined in the order the script prints: circle, fan, pole.
    auto got = valuesOf(*circle);
    for (const auto& m : {fan, pole}) {
        const auto v = valuesOf(*m);
        got.insert(got.end(), v.begin(), v.end());
    }
    EXPECT_EQ(got, expected);

    // The small cases by hand.
    auto c22 = ZuPixelFilter::createCircleMask(2, 2);
    // Rings are 1 wide here. The centre is in ring 0 (+1), distance 1 is in ring 1 (-1), and
    // distance 2, the rim, falls in ring 2 (+1). The corner at distance 2.83 lies outside the disc
    // and is 0.
    EXPECT_EQ(c22->getValue(2, 2), 1);
    EXPECT_EQ(c22->getValue(2, 1), -1);
    EXPECT_EQ(c22->getValue(0, 2), 1);
    EXPECT_EQ(c22->getValue(0, 0), 0);
    auto f14 = ZuPixelFilter::createFanMask(1, 4);
    EXPECT_EQ(f14->getValue(1, 2), 1);  // below the centre: t = 0
    EXPECT_EQ(f14->getValue(2, 1), -1); // right of it: t = pi / 2
    // No rings or sectors: the whole disc +1.
    EXPECT_EQ(valuesOf(*ZuPixelFilter::createCircleMask(1, 0)),
              (std::vector<double>{0, 1, 0, 1, 1, 1, 0, 1, 0}));
}

TEST(PixelFft, PoleMaskStack) {
    // Radius 4 gives sides of 2 * 4 + 1 = 9. Two ring settings times three sector settings make
    // six slices, and the last slice is the current one afterwards.
    auto stack = ZuPixelFilter::createPoleMasks(4, 2, 3);
    ASSERT_EQ(stack->zsize(), 6);
    EXPECT_EQ(stack->xsize(), 9);
    EXPECT_EQ(stack->depth(), Depth::BP8);
    EXPECT_EQ(stack->currentZ(), 5);
    // The slice order: rings change slowest, and the sectors double from 1 within a ring setting.
    // Slice 4 thus has 2 rings and 2 sectors.
    const int32_t rings[] = {1, 1, 1, 2, 2, 2};
    const int32_t sectors[] = {1, 2, 4, 1, 2, 4};
    for (int32_t k = 0; k < 6; ++k) {
        // A mask made on its own must equal its slice pixel by pixel.
        auto one = ZuPixelFilter::createPoleMask(4, rings[k], sectors[k]);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(stack->getValue(x, y, k), one->getValue(x, y)) << "slice " << k;
    }
    // A negative radius leaves no pixel to make.
    EXPECT_THROW(ZuPixelFilter::createCircleMask(-1, 2), zupkg::fund::voxels::ZuVoxelMakingFailureException);
    EXPECT_THROW(ZuPixelFilter::createPoleMask(-3, 2, 2), zupkg::fund::voxels::ZuVoxelMakingFailureException);
    // Radius 0 is still valid: a side of 1 and a single pixel, which lies in sector 0 and is +1.
    EXPECT_EQ(valuesOf(*ZuPixelFilter::createFanMask(0, 3)), std::vector<double>{1});
    // Zero rings or zero sectors leave no slice to stack, which surfaces as a NullReference rather
    // than an empty result.
    EXPECT_THROW(ZuPixelFilter::createPoleMasks(4, 0, 3), jsem::NullReference);
    EXPECT_THROW(ZuPixelFilter::createPoleMasks(4, 2, 0), jsem::NullReference);
}

} // namespace
