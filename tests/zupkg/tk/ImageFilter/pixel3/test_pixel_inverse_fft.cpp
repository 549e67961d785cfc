// The inverse pixel transform against numpy, its integer-coded form, sizes
// it refuses, the power-of-two side and double-valued images.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../pixel/PixelTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::tk::ImageFilter::ZuImageFilterException;
using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;
using Spectrum = ZuPixelFilter::Spectrum;

// A spectrum is indexed [x][y]: the outer vector holds xs columns of ys values each. Images and
// oracle input run row by row, so loops that fill both must swap the index order.
Spectrum spectrum(int32_t xs, int32_t ys, double fill = 0) {
    return Spectrum(static_cast<size_t>(xs), std::vector<double>(static_cast<size_t>(ys), fill));
}

TEST(PixelInverseFft, DcSpectrumGivesOnes) {
    for (auto [xs, ys] : {std::pair{1, 1}, std::pair{4, 8}, std::pair{16, 2}}) {
        Spectrum re = spectrum(xs, ys), im = spectrum(xs, ys);
        // With only the term at (0, 0) set, each pixel becomes that term divided by the pixel
        // count, for 4 x 8 32 / 32 = 1. The two non-square sizes would expose swapped sides.
        re[0][0] = xs * ys;
        Image out(xs, ys, Depth::BP16);
        ZuPixelFilter::ifft(re, im, out);
        EXPECT_EQ(valuesOf(out), std::vector<double>(static_cast<size_t>(xs * ys), 1.0)) << xs << " x " << ys;
    }
}

// Input: xs, ys, then H's real parts and imaginary parts, rows of y. The
// inverse of this class runs numpy's forward kernel: half-up(Re(fft2) / N).
// Each value is printed with its distance to the nearest rounding edge.
const std::string kInverse = R"(
import sys
import numpy as np
a = np.loadtxt(sys.argv[1], ndmin=1)
xs, ys = int(a[0]), int(a[1])
n = xs * ys
h = a[2:2 + n].reshape(ys, xs) + 1j * a[2 + n:2 + 2 * n].reshape(ys, xs)
v = np.fft.fft2(h).real / n
r = np.floor(v + 0.5)
edge = np.abs(v + 0.5 - np.round(v + 0.5))
print(' '.join('%d %r' % (int(x), float(e)) for x, e in zip(r.ravel(), edge.ravel())))
)";

TEST(PixelInverseFft, RandomSpectraEqualNumpy) {
    std::mt19937 gen(99);
    std::uniform_int_distribution<int32_t> exponent(3, 8);
    std::uniform_real_distribution<double> value(-5000, 5000);
    for (int k = 0; k < 50; ++k) {
        // Widths run from 2^3 = 8 to 2^8 = 256; the cap on the exponent holds heights to 128.
        const int32_t xs = 1 << exponent(gen), ys = 1 << std::min(exponent(gen), 7);
        Spectrum re = spectrum(xs, ys), im = spectrum(xs, ys);
        // The script wants all real parts before the first imaginary one, so the imaginary parts
        // gather in ims and are appended after the loop.
        std::vector<double> in{static_cast<double>(xs), static_cast<double>(ys)}, ims;
        // The y loop is outside because the script reshapes its input to (ys, xs), which takes x
        // as the fastest index.
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                re[static_cast<size_t>(x)][static_cast<size_t>(y)] = value(gen);
                im[static_cast<size_t>(x)][static_cast<size_t>(y)] = value(gen);
                in.push_back(re[static_cast<size_t>(x)][static_cast<size_t>(y)]);
                ims.push_back(im[static_cast<size_t>(x)][static_cast<size_t>(y)]);
            }
        in.insert(in.end(), ims.begin(), ims.end());
        Image out(xs, ys, Depth::BP32);
        ZuPixelFilter::ifft(re, im, out);
        const auto expected = testsupport::runOracle(kInverse, in);
        // The script prints two numbers per pixel, the rounded value and its distance to the
        // rounding edge. Stopping here on a wrong length keeps the indexing below in range.
        ASSERT_EQ(expected.size(), static_cast<size_t>(2 * xs * ys));
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                // Index of the pixel's pair: for xs = 8, pixel (3, 2) has its value at 2 * (2 * 8
                // + 3) = 38 and its edge distance at 39.
                const size_t i =
                    2 * (static_cast<size_t>(y) * static_cast<size_t>(xs) + static_cast<size_t>(x));
                // Values within rounding noise of a half may round either way.
                if (expected[i + 1] < 1e-7) continue;
                ASSERT_EQ(out.getValue(x, y), static_cast<int32_t>(expected[i]))
                    << xs << " x " << ys << " at " << x << ", " << y;
            }
    }
}

TEST(PixelInverseFft, ForwardThenInverseGivesTheImageBack) {
    auto src = randomImage(32, 16, Depth::BP16, -3000, 3000, 5);
    Spectrum re = spectrum(32, 16), im = spectrum(32, 16);
    // The round trip needs opposite kernel signs in fft and ifft and one division by N in total.
    // With equal signs pixel x would come back at (32 - x) mod 32, and y likewise modulo 16.
    ZuPixelFilter::fft(*src, re, im);
    Image out(32, 16, Depth::BP16);
    ZuPixelFilter::ifft(re, im, out);
    EXPECT_EQ(valuesOf(out), valuesOf(*src));

    // Through double-valued images: single precision, so small values only.
    auto small = randomImage(16, 8, Depth::BP16, -20, 20, 6);
    Image r(16, 8, Depth::BP64D), i(16, 8, Depth::BP64D), p(16, 8, Depth::BP64D);
    ZuPixelFilter::fftDouble(*small, r, i, p);
    auto rf = ZuPixelFilter::toDoublePixels(r), imf = ZuPixelFilter::toDoublePixels(i);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            rf->setDoubleValue(x, y, r.getDoubleValue(x, y));
            imf->setDoubleValue(x, y, i.getDoubleValue(x, y));
        }
    Image back(16, 8, Depth::BP16);
    ZuPixelFilter::ifftDouble(*rf, *imf, back);
    EXPECT_EQ(valuesOf(back), valuesOf(*small));
}

TEST(PixelInverseFft, IntegerCodedParts) {
    // BP16: t = 32765; codes -t .. t read as -scale .. scale.
    const int32_t xs = 4, ys = 2;
    const double scale = 80;
    Image re(xs, ys, Depth::BP16), im(xs, ys, Depth::BP16);
    const double t = 32765;
    std::vector<int32_t> codes{32765, 0, -32765, 16000, 100, -7, 3, 1};
    std::vector<int32_t> imCodes{0, 5, -5, 32765, -32765, 2, 9, -20000};
    Spectrum rs = spectrum(xs, ys), is = spectrum(xs, ys);
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x) {
            const size_t k = static_cast<size_t>(y * xs + x);
            re.setValue(x, y, codes[k]);
            im.setValue(x, y, imCodes[k]);
            // The code is shifted to 0 .. 2t and stretched to -scale .. scale, which amounts to
            // scale * code / t. Code 0 gives 160 * 32765 / 65530 - 80 = 0, and code 16000 gives
            // about 39.07.
            rs[static_cast<size_t>(x)][static_cast<size_t>(y)] = 2 * scale * (t + codes[k]) / (2 * t) - scale;
            is[static_cast<size_t>(x)][static_cast<size_t>(y)] =
                2 * scale * (t + imCodes[k]) / (2 * t) - scale;
        }
    Image out(xs, ys, Depth::BP32), expected(xs, ys, Depth::BP32);
    ZuPixelFilter::ifft(re, im, scale, out);
    // The double-array form serves as the reference here, since the random test already holds it
    // to numpy.
    ZuPixelFilter::ifft(rs, is, expected);
    EXPECT_EQ(valuesOf(out), valuesOf(expected));
    // The largest code at (0, 0) alone reads as scale there and 0 elsewhere.
    Image dcRe(2, 2, Depth::BP16), dcIm(2, 2, Depth::BP16), dc(2, 2, Depth::BP32);
    dcRe.setValue(0, 0, 32765);
    // Code 32765 reads as 4, and 4 / (2 * 2 pixels) = 1 everywhere. This needs every unwritten
    // code in both images to be 0, which reads as 0.
    ZuPixelFilter::ifft(dcRe, dcIm, 4, dc);
    EXPECT_EQ(valuesOf(dc), (std::vector<double>{1, 1, 1, 1}));
}

TEST(PixelInverseFft, RefusesSizesThatAreNoPowersOfTwo) {
    Spectrum re = spectrum(6, 8, 1), im = spectrum(6, 8);
    // Only the width 6 breaks the rule, as 8 is a power of two. The fill of 77 lets the check
    // below notice a single pixel written before the refusal.
    Image out(6, 8, Depth::BP32);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 6; ++x)
            out.setValue(x, y, 77);
    EXPECT_THROW(ZuPixelFilter::ifft(re, im, out), ZuImageFilterException);
    // One image stands in for input and output alike, because the size is refused before any pixel
    // is written.
    EXPECT_THROW(ZuPixelFilter::ifftDouble(out, out, out), ZuImageFilterException);
    EXPECT_THROW(ZuPixelFilter::ifft(out, out, 1.0, out), ZuImageFilterException);
    EXPECT_EQ(valuesOf(out), std::vector<double>(48, 77));
    // Arrays smaller than the output are an index failure.
    Image square(8, 8, Depth::BP32);
    // Both sides of the output are valid here, so the failure comes from the real part alone,
    // whose columns hold 4 values where 8 are needed.
    EXPECT_THROW(ZuPixelFilter::ifft(spectrum(8, 4), spectrum(8, 8), square), jsem::IndexError);
}

TEST(PixelInverseFft, MaximumPowerOfTwoUnder) {
    struct Case {
        int32_t value, limit, expected;
    };
    // The limit caps the exponent: 1000 with limit 5 stops at 2^3 = 8 instead of 512, while limit
    // 32 lets the largest int32 reach 2^30. Values of 0 and below still give 1, but limits of 1
    // and 0 give 0.
    for (const Case& c : {Case{100, 30, 64}, Case{64, 30, 64}, Case{1, 30, 1}, Case{0, 30, 1},
                          Case{-5, 30, 1}, Case{127, 30, 64}, Case{128, 30, 128}, Case{1000, 5, 8},
                          Case{2147483647, 32, 1073741824}, Case{100, 1, 0}, Case{100, 0, 0}})
        EXPECT_EQ(ZuPixelFilter::maximumPowerOf2Under(c.value, c.limit), c.expected)
            << c.value << ", " << c.limit;
    // The window maker uses the same sides.
    Image src(100, 37, Depth::BP8);
    // Each side is cut on its own to the largest power of two that fits: 100 to 64 and 37 to 32.
    auto window = ZuPixelFilter::createPixelsForFFT(src);
    EXPECT_EQ(window->xsize(), 64);
    EXPECT_EQ(window->ysize(), 32);
}

TEST(PixelInverseFft, DoubleValuedImages) {
    auto src = imageOf({{3, -4}, {16777217, 0}});
    auto d = ZuPixelFilter::toDoublePixels(*src);
    // The new image reports BP32 although it holds single-precision values, so depth alone does
    // not tell it from an integer image.
    EXPECT_EQ(d->depth(), Depth::BP32);
    EXPECT_EQ(d->xsize(), 2);
    EXPECT_EQ(d->ysize(), 2);
    EXPECT_EQ(d->zsize(), 1);
    EXPECT_EQ(d->getDoubleValue(0, 0), 3.0);
    EXPECT_EQ(d->getDoubleValue(1, 0), -4.0);
    // Single precision: 2^24 + 1 reads back as 2^24.
    EXPECT_EQ(d->getDoubleValue(0, 1), 16777216.0);
    // Into a given image.
    std::shared_ptr<zupkg::fund::pixels::ZuPixels> given = std::make_shared<Image>(2, 2, Depth::BP64D);
    // A given image is filled and returned itself, and it keeps its own depth. BP64D therefore
    // holds 2^24 + 1 exactly, where the single-precision image above loses the 1.
    auto same = ZuPixelFilter::toDoublePixels(*src, given);
    EXPECT_EQ(same.get(), given.get());
    EXPECT_EQ(given->getDoubleValue(0, 1), 16777217.0);
}

} // namespace
