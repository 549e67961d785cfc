// Gaussian smoothing in place, the medians, the moving average and the local
// contrast stretch against scipy.ndimage and numpy, with their borders, the
// degenerate arguments and the progress bar.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../pixel/PixelTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/DebugSupport.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/fund/pixels/ZuCroppingPixels.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;

// The oracle reads the image (sizes, then values) after `extra` leading numbers.
const std::string kImage = R"(
import sys
import numpy as np
import scipy.ndimage as ndi
a = np.loadtxt(sys.argv[1])
def image(at):
    xs, ys = int(a[at]), int(a[at + 1])
    return a[at + 2:at + 2 + xs * ys].reshape(ys, xs), at + 2 + xs * ys
def show(out):
    print(' '.join(repr(float(v)) for v in np.asarray(out).ravel()))
)";

// Puts the script's own numbers in front of the image. The count of args has to equal the offset
// the script passes to image(), otherwise sizes and pixels are read from the wrong places.
std::vector<double> withArgs(std::vector<double> args, const Image& image) {
    const auto img = oracleInput(image);
    args.insert(args.end(), img.begin(), img.end());
    return args;
}

// Checks the side of the square kernel and, for two sigmas, which of them governs the columns.
TEST(PixelSmoothing, KernelSidesFollowTheSizeRule) {
    struct Case {
        double sigma, factor;
        size_t side;
    };
    // The products of sigma and factor and their sides are 4 to 5, 3 to 3, 2.5 to 3, 10 to 11 and
    // 0.1 to 1. The sides are odd, so a kernel has a centre pixel and its half width is side // 2.
    for (const Case c :
         {Case{1.0, 4.0, 5}, Case{1.0, 3.0, 3}, Case{0.5, 5.0, 3}, Case{2.0, 5.0, 11}, Case{0.1, 1.0, 1}}) {
        SCOPED_TRACE(std::to_string(c.sigma) + " " + std::to_string(c.factor));
        EXPECT_EQ(ZuPixelFilter::mkGaussianFilter(c.sigma, c.factor).size(), c.side);
        // The second sigma is twice the first, so rows and columns differ in extent; the length of
        // k[0] must follow the first sigma, which makes that one horizontal.
        const auto k = ZuPixelFilter::mkGaussianFilter(c.sigma, 2 * c.sigma, c.factor / 2);
        EXPECT_EQ(k[0].size(), ZuPixelFilter::mkGaussianFilter(c.sigma, c.factor / 2).size());
    }
}

// The oracle receives the kernel that the library itself builds, so this test is about the
// convolution, the rounding and the border, not about the weights.
TEST(PixelSmoothing, GaussianEqualsScipyConvolveRoundedHalfUpWithAZeroBorder) {
    struct Case {
        double sx, sy;
    };
    for (const Case c : {Case{1.0, 1.0}, Case{0.8, 1.6}, Case{2.0, 0.6}}) {
        SCOPED_TRACE(std::to_string(c.sx) + " " + std::to_string(c.sy));
        auto img = randomImage(40, 30, Depth::BP16, -2000, 30000, 3);
        const auto k = ZuPixelFilter::mkGaussianFilter(c.sx, c.sy, 5.0);
        // Rows come before columns, as the script reads them into kr and kc; unequal sigmas make a
        // mix-up visible.
        std::vector<double> args{static_cast<double>(k.size()), static_cast<double>(k[0].size())};
        for (const auto& row : k)
            args.insert(args.end(), row.begin(), row.end());
        // The result starts as zeros and takes over only the pixels whose whole window lies inside
        // the image, so scipy's own border mode has no influence. floor(v + 0.5) sends -2.5 to -2,
        // a tie the negative inputs make possible.
        const auto expected = testsupport::runOracle(kImage + R"(
kr, kc = int(a[0]), int(a[1])
k = a[2:2 + kr * kc].reshape(kr, kc)
img, _ = image(2 + kr * kc)
ys, xs = img.shape
hy, hx = kr // 2, kc // 2
out = np.zeros_like(img)
full = np.floor(ndi.convolve(img, k, mode='constant') + 0.5)
out[hy:ys - hy, hx:xs - hx] = full[hy:ys - hy, hx:xs - hx]
show(out)
)",
                                                     withArgs(args, *img));
        // The smoothing works in place and returns its argument, so the expected values had to be
        // computed from the image before this call.
        ZuPixelFilter::ZuPixels& same = ZuPixelFilter::gaussian(*img, c.sx, c.sy, 5.0);
        EXPECT_EQ(&same, img.get());
        EXPECT_EQ(valuesOf(*img), expected);
    }
}

TEST(PixelSmoothing, GaussianOnSmallImagesAndDegenerateSigmas) {
    // 10 x 10 with sigma 1: a 5 x 5 kernel, two zero rows and columns each side.
    auto img = randomImage(10, 10, Depth::BP16, 100, 200, 9);
    ZuPixelFilter::gaussian(*img, 1.0, 1.0, 5.0);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            // A 5 x 5 kernel reaches two pixels each way, which leaves 2 to 7 as the positions
            // with a full window. Inside, an average of values from 100 up cannot fall below 100.
            const bool border = x < 2 || x > 7 || y < 2 || y > 7;
            if (border)
                EXPECT_EQ(img->getValue(x, y), 0) << x << ", " << y;
            else
                EXPECT_GE(img->getValue(x, y), 100) << x << ", " << y;
        }
    // A kernel wider than the image (or absurdly large) fits nowhere; one
    // exactly as wide still fits over the middle column.
    for (double factor : {6.0, 12.0, 1e9, 1e10}) {
        // A fresh image for each factor, since the call overwrites it. The huge factors also check
        // that the kernel's size is handled without trying to work with such a window.
        auto small = randomImage(5, 7, Depth::BP32, 1, 50, 2);
        ZuPixelFilter::gaussian(*small, 1.0, 1.0, factor);
        EXPECT_EQ(valuesOf(*small), std::vector<double>(35, 0.0)) << factor;
    }
    auto fits = randomImage(5, 7, Depth::BP32, 1, 50, 2);
    ZuPixelFilter::gaussian(*fits, 1.0, 1.0, 5.0);
    // Five columns admit a single centre, x = 2, and seven rows admit the centres 2 to 4; the
    // remaining pixels become 0.
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(fits->getValue(x, y) != 0, x == 2 && y >= 2 && y <= 4) << x << ", " << y;
    // Non-positive and NaN sigmas leave the image as it was.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each pair has one bad sigma and one good one, so a check of only the first or only the
    // second would not be enough.
    for (auto [sx, sy] :
         {std::pair{0.0, 1.0}, std::pair{1.0, -2.0}, std::pair{nan, 1.0}, std::pair{1.0, nan}}) {
        auto same = randomImage(12, 12, Depth::BP16, 1, 50, 4);
        const auto before = valuesOf(*same);
        ZuPixelFilter::gaussian(*same, sx, sy, 5.0);
        // Runs on the same image after the plain form; one comparison covers both, because either
        // of them would zero the border if it went ahead.
        ZuPixelFilter::gaussianForColor(*same, sx, sy, 5.0);
        EXPECT_EQ(valuesOf(*same), before);
    }
}

TEST(PixelSmoothing, GaussianForColorSmoothsEachChannelRoundedHalfToEven) {
    // The whole image, then a region (x1 and y1 exclusive): zero outside
    // the pixels whose window fits the region.
    struct Case {
        // Selects the overload: without a region the coordinates go to the oracle alone and
        // describe the full 24 x 20 image.
        bool region;
        int32_t x0, y0, x1, y1;
    };
    // In the region case the kernel is 5 columns wide for sigma 1.0, so of the columns 3 to 20
    // only 5 to 18 have a window that fits; the others become 0, even those outside the region.
    for (const Case c : {Case{false, 0, 0, 24, 20}, Case{true, 3, 2, 21, 17}}) {
        SCOPED_TRACE(c.region);
        auto img = randomImage(24, 20, Depth::BP32, 0, 0xffffff, 5);
        const auto k = ZuPixelFilter::mkGaussianFilter(1.0, 1.4, 5.0);
        std::vector<double> args{static_cast<double>(c.x0),     static_cast<double>(c.y0),
                                 static_cast<double>(c.x1),     static_cast<double>(c.y1),
                                 static_cast<double>(k.size()), static_cast<double>(k[0].size())};
        for (const auto& row : k)
            args.insert(args.end(), row.begin(), row.end());
        // Each of the three low bytes is filtered on its own, rounded half to even and shifted
        // back to its place. Filtering the packed number would let one channel carry into the
        // next. The fourth byte stays 0.
        const auto expected = testsupport::runOracle(kImage + R"(
x0, y0, x1, y1, kr, kc = [int(v) for v in a[:6]]
k = a[6:6 + kr * kc].reshape(kr, kc)
img, _ = image(6 + kr * kc)
v = img.astype(np.int64)
hy, hx = kr // 2, kc // 2
out = np.zeros(img.shape, dtype=np.int64)
for c in range(3):
    ch = ((v >> (8 * c)) & 255).astype(np.float64)
    s = np.rint(ndi.convolve(ch, k, mode='constant')).astype(np.int64)
    out[y0 + hy:y1 - hy, x0 + hx:x1 - hx] += s[y0 + hy:y1 - hy, x0 + hx:x1 - hx] << (8 * c)
show(out)
)",
                                                     withArgs(args, *img));
        testsupport::QuietDebug quiet;
        if (c.region)
            ZuPixelFilter::gaussianForColor(*img, 1.0, 1.4, 5.0, c.x0, c.y0, c.x1, c.y1);
        else
            ZuPixelFilter::gaussianForColor(*img, 1.0, 1.4, 5.0);
        EXPECT_EQ(valuesOf(*img), expected);
    }
}

// A window of side 2r + 1 has an odd number of pixels, so the median is a single existing value
// and no averaging rule is needed.
TEST(PixelSmoothing, MedianEqualsScipyMedianFilterInsideAZeroBorder) {
    for (int32_t r : {1, 2, 3}) {
        SCOPED_TRACE(r);
        auto img = randomImage(30, 26, Depth::BP16, -500, 500, 10u + static_cast<unsigned>(r));
        // Pixels closer than r to an edge are 0 in the result, which hides how scipy would have
        // filled the missing neighbours.
        const auto expected = testsupport::runOracle(kImage + R"(
r = int(a[0])
img, _ = image(1)
ys, xs = img.shape
out = np.zeros_like(img)
m = ndi.median_filter(img, size=2 * r + 1, mode='constant')
out[r:ys - r, r:xs - r] = m[r:ys - r, r:xs - r]
show(out)
)",
                                                     withArgs({static_cast<double>(r)}, *img));
        // Unlike the Gaussian, the median returns a new image; the snapshot shows that the source
        // survives the call.
        const auto before = valuesOf(*img);
        auto out = ZuPixelFilter::median(img, r);
        ASSERT_NE(out.get(), img.get());
        EXPECT_EQ(out->depth(), Depth::BP16);
        EXPECT_EQ(valuesOf(*out), expected);
        EXPECT_EQ(valuesOf(*img), before);
    }
}

TEST(PixelSmoothing, MedianSkippingZerosTakesTheUpperMiddleOfTheNonZeroValues) {
    auto img = randomImage(20, 18, Depth::BP32, 1, 99, 21, 0.5);
    // An all-zero window in the middle.
    for (int32_t y = 6; y <= 10; ++y)
        for (int32_t x = 6; x <= 10; ++x)
            img->setValue(x, y, 0);
    // Zeros are dropped before sorting, so the number of values can be even; index len // 2 then
    // takes the upper of the two middle ones, as in 1, 2, 3, 4, where index 2 gives 3. A window
    // without any non-zero value yields 0.
    const auto expected = testsupport::runOracle(kImage + R"(
r = int(a[0])
img, _ = image(1)
ys, xs = img.shape
out = np.zeros_like(img)
for y in range(r, ys - r):
    for x in range(r, xs - r):
        w = img[y - r:y + r + 1, x - r:x + r + 1].ravel()
        w = np.sort(w[w != 0])
        out[y, x] = w[len(w) // 2] if len(w) else 0
show(out)
)",
                                                 withArgs({1.0}, *img));
    EXPECT_EQ(valuesOf(*ZuPixelFilter::median(img, 1, true)), expected);
    // The window of (8, 8) spans 7 to 9 in both directions and so lies wholly in the cleared block
    // from 6 to 10.
    EXPECT_EQ(ZuPixelFilter::median(img, 1, true)->getValue(8, 8), 0);
}

TEST(PixelSmoothing, MedianOfRadiusZeroIsTheImageItselfAndThreeByThreeHasOnlyItsCentre) {
    auto img = imageOf({{9, 1, 5}, {3, 7, 2}, {8, 4, 6}});
    // For a radius of 0 or below the caller gets the same object back and not a copy, so a later
    // change to the result also changes the source.
    EXPECT_EQ(ZuPixelFilter::median(img, 0).get(), img.get());
    EXPECT_EQ(ZuPixelFilter::median(img, -3).get(), img.get());
    // The values are 1 to 9 in mixed order, so the median is 5, and the centre is the one pixel of
    // a 3 x 3 image with a complete window.
    EXPECT_EQ(valuesOf(*ZuPixelFilter::median(img, 1)), (std::vector<double>{0, 0, 0, 0, 5, 0, 0, 0, 0}));
    EXPECT_THROW(ZuPixelFilter::median(nullptr, 1), jsem::NullReference);
}

TEST(PixelSmoothing, MedianInCircleTakesTheDiscFromACopyAndKeepsTheBorder) {
    for (int32_t r : {1, 2}) {
        SCOPED_TRACE(r);
        auto img = randomImage(22, 19, Depth::BP16, 0, 1000, 30u + static_cast<unsigned>(r));
        // The footprint keeps offsets with xx * xx + yy * yy <= r * r: 5 pixels for radius 1 and
        // 13 for radius 2. Here out starts as a copy of the image, so the border keeps its values
        // instead of turning 0.
        const auto expected = testsupport::runOracle(kImage + R"(
r = int(a[0])
img, _ = image(1)
ys, xs = img.shape
yy, xx = np.mgrid[-r:r + 1, -r:r + 1]
disc = xx * xx + yy * yy <= r * r
out = img.copy()
m = ndi.median_filter(img, footprint=disc, mode='constant')
out[r:ys - r, r:xs - r] = m[r:ys - r, r:xs - r]
show(out)
)",
                                                     withArgs({static_cast<double>(r)}, *img));
        // The filter writes into its own input, yet the values have to match medians taken from
        // the untouched image. Reading pixels that were already replaced would break this.
        EXPECT_EQ(&ZuPixelFilter::medianInCircle(*img, r), img.get());
        EXPECT_EQ(valuesOf(*img), expected);
    }
    // Radius 1 is the plus: the corners of the 3 x 3 window do not count.
    auto plus = imageOf({{100, 0, 100}, {0, 50, 9}, {100, 9, 100}});
    // The plus holds 0, 0, 9, 9 and 50, whose middle is 9. With the four corners of 100 included,
    // the middle of nine values would be 50.
    ZuPixelFilter::medianInCircle(*plus, 1);
    EXPECT_EQ(plus->getValue(1, 1), 9);
}

TEST(PixelSmoothing, MovingAverageWithAndWithoutSkippingZerosAgainstWindowSums) {
    for (bool skipZero : {false, true}) {
        SCOPED_TRACE(skipZero);
        auto img = randomImage(25, 21, Depth::BP16, 1, 900, 41, 0.4);
        // Without skipping, the sum is divided by all 25 pixels of the window. With skipping, it
        // is divided by the number of non-zero ones, and a zero centre stays 0; a non-zero centre
        // counts itself, so the divisor is at least 1. Results are rounded half up, the border
        // keeps its values, and the sums use the original pixels, not averages already written.
        const auto expected = testsupport::runOracle(kImage + R"(
r, skip = int(a[0]), int(a[1])
img, _ = image(2)
ys, xs = img.shape
out = img.copy()
nz = (img != 0).astype(np.float64)
k = np.ones((2 * r + 1, 2 * r + 1))
s = ndi.correlate(img, k, mode='constant')
c = ndi.correlate(nz, k, mode='constant') if skip else np.full(img.shape, float(k.size))
for y in range(r, ys - r):
    for x in range(r, xs - r):
        if skip and img[y, x] == 0:
            continue
        out[y, x] = np.floor(s[y, x] / c[y, x] + 0.5)
show(out)
)",
                                                     withArgs({2.0, skipZero ? 1.0 : 0.0}, *img));
        testsupport::QuietDebug quiet;
        EXPECT_EQ(&ZuPixelFilter::movingAverage(*img, 2, skipZero), img.get());
        EXPECT_EQ(valuesOf(*img), expected);
    }
}

// The expected text fixes the bar's exact output, including that no line end follows the last
// star.
TEST(PixelSmoothing, MovingAverageShowsItsBarOnTheDebugStream) {
    auto img = randomImage(10, 10, Depth::BP16, 1, 9, 2);
    // Collects the debug stream for as long as it lives, so the text can be compared. It has to
    // exist before the call that prints.
    testsupport::QuietDebug quiet;
    ZuPixelFilter::movingAverage(*img, 1);
    // 81 to finish, 64 steps: the bar stops short at 24 stars, its line open.
    EXPECT_EQ(quiet.text(), "Moving Average : finish = 81\n\t|" + std::string(29, '.') + "100%\n\t|" +
                                std::string(24, '*'));
    // Radius 0 does nothing and prints nothing.
    testsupport::QuietDebug quiet2;
    const auto before = valuesOf(*img);
    // The region's corners are inclusive, so 0, 0, 9, 9 is the whole 10 x 10 image. The output
    // goes to the second capture, which must stay empty whatever the first one holds.
    ZuPixelFilter::movingAverage(*img, 0, 0, 0, 9, 9, false);
    EXPECT_EQ(valuesOf(*img), before);
    EXPECT_EQ(quiet2.text(), "");
}

TEST(PixelSmoothing, MovingAverageRefusesARegionOutsideTheImageBeforeAnyWrite) {
    auto img = randomImage(10, 10, Depth::BP16, 1, 9, 2);
    const auto before = valuesOf(*img);
    testsupport::QuietDebug quiet;
    // With inclusive corners, 10 is one past the last column of a 10 pixel wide image. The next
    // call fails at the opposite end with -1.
    EXPECT_THROW(ZuPixelFilter::movingAverage(*img, 1, 0, 0, 10, 9, false), jsem::IndexError);
    EXPECT_THROW(ZuPixelFilter::movingAverage(*img, 1, -1, 0, 9, 9, false), jsem::IndexError);
    // Both calls have failed by now, and a single changed pixel would show that one of them had
    // begun to write before checking its region.
    EXPECT_EQ(valuesOf(*img), before);
}

TEST(PixelSmoothing, LocalEnhanceStretchesTheThirdExtremes) {
    // The source has 16 bits and the output 32, so the input and output depths need not be the
    // same.
    auto img = randomImage(12, 9, Depth::BP16, -300, 300, 51);
    auto out = std::make_shared<Image>(12, 9, Depth::BP32);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x)
            out->setValue(x, y, 7777);
    // The third smallest value maps to lo and the third largest to hi, so a few outliers do not
    // set the scale. The values beyond them are not clamped and may leave the range 10 to 200.
    // Pixels outside the region keep the filler 7777.
    const auto expected = testsupport::runOracle(kImage + R"(
x0, x1, y0, y1, lo, hi = [int(v) for v in a[:6]]
img, _ = image(6)
v = np.sort(img[y0:y1 + 1, x0:x1 + 1].ravel())
high, low = v[-3], v[2]
out = np.full(img.shape, 7777.0)
out[y0:y1 + 1, x0:x1 + 1] = np.floor(lo + (hi - lo) * (img[y0:y1 + 1, x0:x1 + 1] - low) / (high - low) + 0.5)
show(out)
)",
                                                 withArgs({2, 9, 1, 6, 10, 200}, *img));
    // The order is x0, x1, y0, y1, unlike the x0, y0, x1, y1 of gaussianForColor. Both ends are
    // included: columns 2 to 9 and rows 1 to 6.
    EXPECT_EQ(&ZuPixelFilter::localEnhance(*img, 2, 9, 1, 6, 10, 200, *out), out.get());
    EXPECT_EQ(valuesOf(*out), expected);
}

TEST(PixelSmoothing, LocalEnhanceOverFewPixelsKeepsTheSentinelsAndAFlatRegionGivesNewLow) {
    // Two pixels: high stays -2^31 and low 2^31 - 1.
    auto img = imageOf({{5, 9, 0}});
    auto out = imageOf({{-1, -1, -1}});
    ZuPixelFilter::localEnhance(*img, 0, 1, 0, 0, 0, 100, *out);
    // These are the starting values of the search, with high below low. The formula still works:
    // for 5 the quotient is just under 0.5, so 100 times it plus 0.5 is floored to 50.
    const double high = -2147483648.0, low = 2147483647.0;
    for (int32_t x = 0; x < 2; ++x) {
        const double v = img->getValue(x, 0);
        EXPECT_EQ(out->getValue(x, 0),
                  static_cast<int32_t>(std::floor(0 + 100 * (v - low) / (high - low) + 0.5)));
    }
    // The third pixel lies outside the region and must not be touched.
    EXPECT_EQ(out->getValue(2, 0), -1);
    // Every value equal: no range to stretch.
    auto flat = imageOf({{4, 4, 4}, {4, 4, 4}, {4, 4, 4}});
    // High and low are both 4 here, so the stretch would divide by zero; the lower target 17 is
    // written instead. Source and output are the same image, which the call has to tolerate.
    ZuPixelFilter::localEnhance(*flat, 0, 2, 0, 2, 17, 90, *flat);
    EXPECT_EQ(valuesOf(*flat), std::vector<double>(9, 17.0));
    // A reversed region does nothing; one outside the output is refused.
    auto small = imageOf({{1, 2}, {3, 4}});
    // Here x0 = 2 exceeds x1 = 1, so the region is empty. It is accepted although column 2 does
    // not exist in the 2 x 2 output, because nothing would be written.
    EXPECT_NO_THROW(ZuPixelFilter::localEnhance(*img, 2, 1, 0, 0, 0, 1, *small));
    // Columns 0 to 2 fit the source, which is three pixels wide, but not the output with its two.
    // The values of the output have to survive the refusal.
    EXPECT_THROW(ZuPixelFilter::localEnhance(*img, 0, 2, 0, 0, 0, 1, *small), jsem::IndexError);
    EXPECT_EQ(valuesOf(*small), (std::vector<double>{1, 2, 3, 4}));
}

TEST(PixelSmoothing, TypedAndPerPixelPathsAgreeOnEveryDepth) {
    // A crop over the whole image has no in-memory form, so it takes the
    // accessors' path.
    using Crop = zupkg::fund::pixels::ZuCroppingPixels;
    using Pixels = ZuPixelFilter::ZuPixels;
    // One signature for all operations: the first argument is filtered, and the second serves only
    // localEnhance as its output, while the others ignore it.
    struct Op {
        const char* name;
        std::function<void(Pixels&, Pixels&)> run;
    };
    // The regions stay inside 17 x 14 and begin away from 0, so an offset that is dropped in one
    // of the two paths would show.
    const Op ops[] = {
        {"gaussian", [](Pixels& p, Pixels&) { ZuPixelFilter::gaussian(p, 1.2, 0.9, 5.0); }},
        {"medianInCircle", [](Pixels& p, Pixels&) { ZuPixelFilter::medianInCircle(p, 2); }},
        {"movingAverage", [](Pixels& p, Pixels&) { ZuPixelFilter::movingAverage(p, 1, 1, 2, 15, 12, true); }},
        {"localEnhance",
         [](Pixels& p, Pixels& o) { ZuPixelFilter::localEnhance(p, 1, 14, 2, 11, -5, 60, o); }},
    };
    testsupport::QuietDebug quiet;
    for (Depth depth : {Depth::BP8, Depth::BP16, Depth::BP32})
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(op.name) + " " + std::to_string(static_cast<int>(depth)));
            auto a = randomImage(17, 14, depth, -100, 120, 61, 0.2);
            // Starts from the same values as a but is filtered through the crop, so the two
            // results can be compared afterwards.
            auto b = std::make_shared<Image>(*a);
            auto outA = std::make_shared<Image>(17, 14, depth);
            auto outB = std::make_shared<Image>(17, 14, depth);
            op.run(*a, *outA);
            // Inclusive corners again: 16 and 13 cover the full 17 x 14 image. The view writes
            // through to b, which is why b and not the view is compared below.
            Crop viewB(b, 0, 0, 16, 13);
            Crop viewOutB(outB, 0, 0, 16, 13);
            op.run(viewB, viewOutB);
            // Both pairs are checked for every operation: the filters in place change the first,
            // localEnhance changes the second, and the pair that is not a target must stay equal
            // too.
            EXPECT_EQ(valuesOf(*a), valuesOf(*b));
            EXPECT_EQ(valuesOf(*outA), valuesOf(*outB));
        }
    // The median takes a shared pointer and returns a new image, so it does not fit the signature
    // of Op and gets a loop of its own.
    for (Depth depth : {Depth::BP8, Depth::BP16, Depth::BP32}) {
        auto a = randomImage(17, 14, depth, -100, 120, 62, 0.3);
        auto view = std::make_shared<Crop>(a, 0, 0, 16, 13);
        EXPECT_EQ(valuesOf(*ZuPixelFilter::median(a, 2, true)),
                  valuesOf(*ZuPixelFilter::median(view, 2, true)));
    }
}

} // namespace
