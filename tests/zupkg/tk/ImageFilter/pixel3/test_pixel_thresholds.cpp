// Pixel thresholds, Otsu's threshold against a numpy brute force of the
// variance rule, and the pixel arithmetic codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../pixel/PixelTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;

// Checks ZuPixelFilter's in-place thresholds, its Otsu search and its primop codes on small images
// whose results can be worked out by hand. Most tests build an image with imageOf, let the filter
// overwrite it, and flatten it with intsOf, row by row from the top, to compare it with a list.
// That list order is independent of the order in which the filter visits pixels, which matters
// where a failure leaves an image half done. The random Otsu test instead sends its images to a
// numpy script and compares one threshold per image.
std::vector<int32_t> intsOf(const zupkg::fund::pixels::ZuConstPixels& p) {
    std::vector<int32_t> v;
    for (int32_t y = 0; y < p.ysize(); ++y)
        for (int32_t x = 0; x < p.xsize(); ++x)
            v.push_back(p.getValue(x, y));
    return v;
}

// The threshold itself belongs to the foreground: with 10, the value 9 becomes 0 while 10 and 11
// become 255. Without a region the whole image is rewritten.
TEST(PixelThresholds, FixedThresholds) {
    const std::vector<std::vector<int32_t>> values{{9, 10, 11}, {-5, 0, 300}};
    auto eight = imageOf(values, Depth::BP32);
    ZuPixelFilter::threshold(*eight, 10);
    EXPECT_EQ(intsOf(*eight), (std::vector<int32_t>{0, 255, 255, 0, 0, 255}));
    // 255 stored in eight bits reads back as -1.
    auto bp8 = imageOf({{9, 10}}, Depth::BP8);
    ZuPixelFilter::threshold(*bp8, 10);
    EXPECT_EQ(intsOf(*bp8), (std::vector<int32_t>{0, -1}));
    // FG_VALUE is read at each call.
    const int32_t saved = ZuPixelFilter::FG_VALUE;
    ZuPixelFilter::FG_VALUE = 7;
    auto fg = imageOf(values);
    ZuPixelFilter::threshold(*fg, 1);
    // The static is shared by the whole test program, so it is put back right after the call. Left
    // at 7, later thresholds that use the default foreground would write 7 instead of 255.
    ZuPixelFilter::FG_VALUE = saved;
    EXPECT_EQ(intsOf(*fg), (std::vector<int32_t>{7, 7, 7, 0, 0, 7}));

    auto given = imageOf(values);
    // The two values after the threshold are foreground and background: 11 and 300 reach 11 and
    // become 2, the others -2.
    ZuPixelFilter::threshold(*given, 11, 2, -2);
    EXPECT_EQ(intsOf(*given), (std::vector<int32_t>{-2, -2, 2, -2, -2, 2}));
    auto region = imageOf(values);
    // The region is x0, y0, x1, y1 with both corners included, so (1, 0) to (1, 1) is the middle
    // column: 10 becomes 255, 0 stays 0, and the outer columns keep their values.
    ZuPixelFilter::threshold(*region, 10, 1, 0, 1, 1);
    EXPECT_EQ(intsOf(*region), (std::vector<int32_t>{9, 255, 11, -5, 0, 300}));
    auto regionGiven = imageOf(values);
    // With both forms combined, foreground and background come before the region. Only (0, 1) and
    // (1, 1) are visited; -5 and 0 are below 10, so both become the background 3.
    ZuPixelFilter::threshold(*regionGiven, 10, 4, 3, 0, 1, 1, 1);
    EXPECT_EQ(intsOf(*regionGiven), (std::vector<int32_t>{9, 10, 11, 3, 3, 300}));
    // A region leaving the image fails as the image's accessors do.
    auto outside = imageOf(values);
    // The corner x = 3 is one past the last column of a three-column image.
    EXPECT_THROW(ZuPixelFilter::threshold(*outside, 10, 0, 0, 3, 1), jsem::IndexError);
}

TEST(PixelThresholds, OtsuCases) {
    // Rows 0 to 4 are expected to hold 0 and rows 5 to 9 are set to 100. Every threshold from 1 to
    // 100 then gives the same split, 50 * 50 * 100^2 = 25000000, and the lowest one, 1, must win
    // the tie.
    auto halves = std::make_shared<Image>(10, 10, Depth::BP8);
    for (int32_t y = 5; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            halves->setValue(x, y, 100);
    EXPECT_EQ(ZuPixelFilter::ohtsuThreshValue(*halves), 1);
    auto constant = imageOf({{42, 42}, {42, 42}});
    EXPECT_EQ(ZuPixelFilter::ohtsuThreshValue(*constant), 0);
    // Candidates limited to 50 .. 60 still separate the halves at 50.
    EXPECT_EQ(ZuPixelFilter::ohtsuThreshValue(*halves, 0, 0, 9, 9, 50, 60), 50);
    // Candidates above every value never split: 0.
    EXPECT_EQ(ZuPixelFilter::ohtsuThreshValue(*halves, 0, 0, 9, 9, 101, 200), 0);
    // The region of the lower half only is constant.
    EXPECT_EQ(ZuPixelFilter::ohtsuThreshValue(*halves, 0, 0, 9, 4), 0);
    // With x1 = -1 left of x0 = 0 the region holds no pixel, and the answer is 0 rather than a
    // failure.
    EXPECT_EQ(ZuPixelFilter::ohtsuThreshValue(*halves, 0, 0, -1, 4), 0);
    // 32-bit values far apart take the sorted path.
    auto wide = imageOf({{-2000000000, -1999999999}, {2000000000, 1999999999}});
    // The best split puts two values on each side. The lowest threshold that does so is one above
    // -1999999999, since a value equal to the threshold counts as upper.
    EXPECT_EQ(ZuPixelFilter::ohtsuThreshValue(*wide), -1999999998);
}

// For each image: its size and values; the threshold by the rule itself,
// every candidate t, k0 k1 (m0 - m1)^2 with a NaN class never winning.
const std::string kOtsu = R"(
import sys
import numpy as np
a = np.loadtxt(sys.argv[1], ndmin=1).astype(np.int64)
n, i, out = int(a[0]), 1, []
for _ in range(n):
    xs, ys = int(a[i]), int(a[i + 1])
    v = a[i + 2:i + 2 + xs * ys]
    i += 2 + xs * ys
    best, result = 5e-324, 0
    for t in range(int(v.min()), int(v.max()) + 1):
        lo, hi = v[v < t], v[v >= t]
        if len(lo) == 0 or len(hi) == 0:
            continue
        m0 = float(lo.sum()) / len(lo)
        m1 = float(hi.sum()) / len(hi)
        var = float(len(lo)) * float(len(hi)) * (m0 - m1) ** 2
        if var > best:
            best, result = var, t
    out.append(result)
print(' '.join(str(r) for r in out))
)";

// The script replaces its best only on a strictly larger variance, so on a tie the lowest
// threshold wins, and the filter has to break ties the same way. An image of one value, such as a
// 1 x 1 one, has no split and gives 0 on both sides.
TEST(PixelThresholds, OtsuEqualsBruteForceOnRandomImages) {
    constexpr int kImages = 200;
    std::mt19937 gen(4711);
    std::uniform_int_distribution<int32_t> side(1, 40);
    std::uniform_int_distribution<int32_t> level(-128, 127);
    std::vector<std::shared_ptr<Image>> images;
    // The braces make a vector of one element, the image count, which the script reads first.
    // Parentheses would make 200 zeros and the script would see no images.
    std::vector<double> input{kImages};
    for (int i = 0; i < kImages; ++i) {
        const int32_t xs = side(gen), ys = side(gen);
        // Two populations, so the best split is not at the range's edge.
        int32_t a = level(gen), b = level(gen);
        if (a > b) std::swap(a, b);
        std::normal_distribution<double> pa(a, 10), pb(b, 10);
        std::bernoulli_distribution which(0.4);
        auto img = std::make_shared<Image>(xs, ys, Depth::BP8);
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                const double v = which(gen) ? pa(gen) : pb(gen);
                // Clamping keeps the tails of a population at the end of the range. Unclamped, a
                // draw of 137 would be stored in eight bits as -119, far from its own population.
                img->setValue(x, y, std::clamp(static_cast<int32_t>(std::lround(v)), -128, 127));
            }
        images.push_back(img);
        const auto in = oracleInput(*img);
        input.insert(input.end(), in.begin(), in.end());
    }
    const auto expected = testsupport::runOracle(kOtsu, input);
    // This has to stop the test on a mismatch, because the loop below indexes expected by image
    // number.
    ASSERT_EQ(expected.size(), static_cast<size_t>(kImages));
    for (int i = 0; i < kImages; ++i)
        EXPECT_EQ(ZuPixelFilter::ohtsuThreshValue(*images[static_cast<size_t>(i)]),
                  static_cast<int32_t>(expected[static_cast<size_t>(i)]))
            << "image " << i;
}

TEST(PixelArithmetic, CodesWithAConstant) {
    struct Case {
        int32_t op;
        int32_t c;
        std::vector<int32_t> expected; // of the values below
    };
    // The values show truncation toward zero and wrapping: -3 / 2 gives -1 with remainder -1, and
    // INT_MAX * 2 gives -2. Code 7 keeps the pixels for the constant 5 but clears them for 0, and
    // -2 and 8 leave the image as it is.
    const std::vector<int32_t> values{-3, 0, 7, INT_MAX};
    const std::vector<Case> cases{
        {0, 2, {-1, 2, 9, INT_MIN + 1}},
        {1, 2, {-5, -2, 5, INT_MAX - 2}},
        {2, 2, {-6, 0, 14, -2}},
        {3, 2, {-1, 0, 3, INT_MAX / 2}},
        {4, 2, {-1, 0, 1, 1}},
        {5, 6, {4, 0, 6, 6}},
        {6, 8, {-3, 8, 15, INT_MAX}},
        {7, 5, {-3, 0, 7, INT_MAX}},
        {7, 0, {0, 0, 0, 0}},
        {-1, 255, {258, 255, 248, INT_MIN + 256}},
        {-2, 5, {-3, 0, 7, INT_MAX}},
        {8, 5, {-3, 0, 7, INT_MAX}},
    };
    for (const auto& c : cases) {
        // primop overwrites its image, so each case starts from a fresh one.
        auto img = imageOf({values});
        ZuPixelFilter::primop(c.op, *img, c.c);
        EXPECT_EQ(intsOf(*img), c.expected) << "code " << c.op << " with " << c.c;
    }
    // -3: c / v, and the platform's INT_MIN / -1 without a trap.
    auto inv = imageOf({{-1, 2, 5}});
    ZuPixelFilter::primop(-3, *inv, 10);
    EXPECT_EQ(intsOf(*inv), (std::vector<int32_t>{-10, 5, 2}));
    auto minimum = imageOf({{INT_MIN}});
    // The true quotient 2147483648 does not fit and wraps to INT_MIN again, so the same image
    // serves for the remainder below.
    ZuPixelFilter::primop(3, *minimum, -1);
    EXPECT_EQ(minimum->getValue(0, 0), INT_MIN);
    ZuPixelFilter::primop(4, *minimum, -1);
    EXPECT_EQ(minimum->getValue(0, 0), 0);
    // An 8-bit grey image inverted: the result keeps the low bits.
    auto grey = imageOf({{0, 100, -1}}, Depth::BP8);
    // Code -1 computes c - v: 255 - 100 = 155 reads back as 155 - 256 = -101, and 255 - (-1) = 256
    // keeps only its low eight bits, 0.
    ZuPixelFilter::primop(-1, *grey, 255);
    EXPECT_EQ(intsOf(*grey), (std::vector<int32_t>{-1, -101, 0}));
}

TEST(PixelArithmetic, ZeroDivisorStopsAfterThePixelsBeforeIt) {
    // Pixels are visited column by column: (0,0), (0,1), (1,0), (1,1).
    for (int32_t op : {3, 4}) {
        auto img = imageOf({{10, 20}, {30, 40}});
        auto other = imageOf({{2, 0}, {5, 1}});
        EXPECT_THROW(ZuPixelFilter::primop(op, *img, *other), jsem::ArithmeticError) << op;
        // 10 / 2 = 5 and 30 / 5 = 6 are written before 20 meets the zero at (1, 0). Going row by
        // row would have left 30 unchanged. For code 4 both remainders are 0.
        const int32_t a = op == 3 ? 5 : 0, b = op == 3 ? 6 : 0;
        EXPECT_EQ(intsOf(*img), (std::vector<int32_t>{a, 20, b, 40})) << op;
    }
    // For code -3 the pixel itself is the divisor: 16 / 2 = 8 is stored, then the 0 at (0, 1)
    // fails, so the 8 at (1, 0) is the old value and not a result.
    auto img = imageOf({{2, 8}, {0, 4}});
    EXPECT_THROW(ZuPixelFilter::primop(-3, *img, 16), jsem::ArithmeticError);
    EXPECT_EQ(intsOf(*img), (std::vector<int32_t>{8, 8, 0, 4}));
    auto whole = imageOf({{4, 8}, {0, 2}});
    EXPECT_THROW(ZuPixelFilter::primop(3, *whole, 0), jsem::ArithmeticError);
    EXPECT_EQ(intsOf(*whole), (std::vector<int32_t>{4, 8, 0, 2}));
}

TEST(PixelArithmetic, CodesWithAnImage) {
    // INT_MIN paired with -1 wraps in sums, products and quotients. No value of b is 0, so code 7
    // leaves each pixel alone.
    const std::vector<std::vector<int32_t>> a{{7, -7}, {INT_MIN, 12}};
    const std::vector<std::vector<int32_t>> b{{2, 2}, {-1, 10}};
    struct Case {
        int32_t op;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases{
        {0, {9, -5, INT_MAX, 22}},  {1, {5, -9, INT_MIN + 1, 2}}, {2, {14, -14, INT_MIN, 120}},
        {3, {3, -3, INT_MIN, 1}},   {4, {1, -1, 0, 2}},           {5, {2, 0, INT_MIN, 8}},
        {6, {7, -5, -1, 14}},       {-1, {-5, 9, INT_MAX, -2}},   {7, {7, -7, INT_MIN, 12}},
        {-2, {7, -7, INT_MIN, 12}},
    };
    for (const auto& c : cases) {
        auto img = imageOf(a);
        ZuPixelFilter::primop(c.op, *img, *imageOf(b));
        EXPECT_EQ(intsOf(*img), c.expected) << "code " << c.op;
    }
    auto img = imageOf(a);
    // The second image supplies the dividend and the first the divisor: 14 / -7 = -2 and 36 / 12 =
    // 3.
    ZuPixelFilter::primop(-3, *img, *imageOf({{14, 14}, {0, 36}}));
    EXPECT_EQ(intsOf(*img), (std::vector<int32_t>{2, -2, 0, 3}));
    // A smaller second image fails before anything is written.
    auto first = imageOf({{1, 2, 3}});
    EXPECT_THROW(ZuPixelFilter::primop(0, *first, *imageOf({{1, 1}})), jsem::IndexError);
    EXPECT_EQ(intsOf(*first), (std::vector<int32_t>{1, 2, 3}));
}

} // namespace
