// Convolution, smoothing and median of the pixel filters against scipy.ndimage,
// the rounding rules, the in-place forms with their progress bar, and the
// refusals of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "PixelTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pixels/ZuCroppingPixels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;
using Kernel = ZuPixelFilter::Kernel;

// The oracle's input: kernel rows, columns and weights, then the image.
std::vector<double> kernelAndImage(const Kernel& k, const Image& image) {
    // The order must match the slices in kPrelude: two kernel sizes, the weights row by row, then
    // width, height and pixels. The column count comes from the first row, so the kernel must have
    // one and should not be ragged.
    std::vector<double> in{static_cast<double>(k.size()), static_cast<double>(k[0].size())};
    for (const auto& row : k)
        in.insert(in.end(), row.begin(), row.end());
    const auto img = oracleInput(image);
    in.insert(in.end(), img.begin(), img.end());
    return in;
}

// Reads kernel and image, leaves `out` (the valid window of the result as
// reals) to the caller's lines, prints it row by row.
const std::string kPrelude = R"(
import sys
import numpy as np
import scipy.ndimage as ndi
a = np.loadtxt(sys.argv[1])
kr, kc = int(a[0]), int(a[1])
k = a[2:2 + kr * kc].reshape(kr, kc)
rest = a[2 + kr * kc:]
xs, ys = int(rest[0]), int(rest[1])
img = rest[2:2 + xs * ys].reshape(ys, xs)
hy, hx = kr // 2, kc // 2
def wrap16(v):
    v = np.floor(v + 0.5).astype(np.int64)
    v = ((v + 2**31) % 2**32) - 2**31
    return ((v + 32768) % 65536) - 32768
)";

// repr prints a double with enough digits to read back as the same value, so results can be
// compared for equality without a tolerance.
const std::string kPrint = R"(
print(' '.join(repr(float(v)) for v in np.asarray(out).ravel()))
)";

// The valid window of an image, rows of y.
std::vector<double> window(const zupkg::fund::pixels::ZuConstPixels& p, int32_t hx, int32_t hy) {
    // An image smaller than the kernel has no valid window, and the loops then leave the list
    // empty.
    std::vector<double> v;
    for (int32_t y = hy; y < p.ysize() - hy; ++y)
        for (int32_t x = hx; x < p.xsize() - hx; ++x)
            v.push_back(p.getValue(x, y));
    return v;
}

// Every pixel outside the valid window holds `value`.
void expectBorder(const zupkg::fund::pixels::ZuConstPixels& p, int32_t hx, int32_t hy, int32_t value) {
    for (int32_t y = 0; y < p.ysize(); ++y)
        for (int32_t x = 0; x < p.xsize(); ++x)
            if (x < hx || x >= p.xsize() - hx || y < hy || y >= p.ysize() - hy) {
                // A fatal assertion inside a helper leaves only the helper: the first bad pixel is
                // reported once, and the calling test goes on.
                ASSERT_EQ(p.getValue(x, y), value) << "(" << x << ", " << y << ")";
            }
}

// Weights in eighths: every product and sum is exact, so the oracle's sums
// land on the same halves as ours and the rounding itself is compared.
Kernel eighths(int32_t rows, int32_t columns, unsigned seed) {
    // The fixed seed gives the same kernel in every run.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> w(-8, 8);
    Kernel k(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
    for (auto& row : k)
        for (double& v : row)
            v = w(gen) / 8.0;
    return k;
}

// The rows give the kernel's height and the columns its width. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct KernelCase {
    const char* name;
    int32_t rows;
    int32_t columns;
};

// Holds no state of its own; it only hands the kernel case to the test below.
class ConvolutionAgainstScipy : public ::testing::TestWithParam<KernelCase> {};

// Compares the form with a new destination and the in-place form with the same expected window, so
// the two must agree with each other as well as with scipy.
TEST_P(ConvolutionAgainstScipy, ValidWindowEqualsConvolveRoundedHalfUpAndWrapped) {
    const KernelCase c = GetParam();
    // The seed depends on the shape, so that kernels of different shapes do not repeat the same
    // run of weights.
    const Kernel k = eighths(c.rows, c.columns, 7u + static_cast<unsigned>(c.rows * 10 + c.columns));
    // Pixels over the whole 16-bit range push many sums beyond 16 bits, which brings the wrap into
    // play: a sum of 40000 is stored as -25536.
    auto src = randomImage(64, 48, Depth::BP16, -32768, 32767, 11);
    auto dst = ZuPixelFilter::applyConvolution(*src, k, nullptr);
    ASSERT_EQ(dst->depth(), Depth::BP16);
    // ndi.convolve mirrors the kernel, so these random kernels, mostly without symmetry, would
    // expose a plain correlation. Its zero padding affects only pixels outside the window, and the
    // slice removes those.
    const auto expected = testsupport::runOracle(kPrelude + R"(
full = ndi.convolve(img, k, mode='constant')
out = wrap16(full[hy:ys - hy, hx:xs - hx])
)" + kPrint,
                                                 kernelAndImage(k, *src));
    EXPECT_EQ(window(*dst, c.columns / 2, c.rows / 2), expected);
    expectBorder(*dst, c.columns / 2, c.rows / 2, 0);

    // In place: the same window, and the border set to 0.
    auto copy = std::make_shared<Image>(*src);
    ZuPixelFilter::convolution(*copy, k);
    EXPECT_EQ(window(*copy, c.columns / 2, c.rows / 2), expected);
    expectBorder(*copy, c.columns / 2, c.rows / 2, 0);
}

// The oblong kernels catch swapped rows and columns, and 1 x 1 is the case without any border.
INSTANTIATE_TEST_SUITE_P(Kernels, ConvolutionAgainstScipy,
                         ::testing::Values(KernelCase{"k3x3", 3, 3}, KernelCase{"k5x5", 5, 5},
                                           KernelCase{"k3x5", 3, 5}, KernelCase{"k1x1", 1, 1},
                                           KernelCase{"k11x11", 11, 11}, KernelCase{"k9x3", 9, 3},
                                           KernelCase{"k7x1", 7, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PixelConvolution, TypedAndVirtualAccessAgreeOnEveryDepth) {
    // A crop covering the whole image has no in-memory form, so it takes the
    // accessors' path; both must give the same pixels. (The crop passes only
    // integer access through, so the real forms are left out here.)
    using Pixels = zupkg::fund::pixels::ZuConstPixels;
    using Ref = std::shared_ptr<zupkg::fund::pixels::ZuPixels>;
    const Kernel k = eighths(3, 3, 5);
    struct Op {
        const char* name;
        // Takes the base type, so one operation can run on an in-memory image and on a view.
        std::function<Ref(const Pixels&)> run;
    };
    // Some functions return a pointer to a derived type; the explicit Ref brings all results to
    // the one type the function object returns.
    const Op ops[] = {
        {"applyConvolution", [&](const Pixels& p) { return ZuPixelFilter::applyConvolution(p, k, nullptr); }},
        {"applyLaplacian", [&](const Pixels& p) { return ZuPixelFilter::applyLaplacian(p); }},
        {"applyMovingAverage",
         [&](const Pixels& p) { return ZuPixelFilter::applyMovingAverage(p, 2, nullptr); }},
        {"applyMovingAverage non-zero",
         [&](const Pixels& p) {
             // A region that starts and ends inside the 17 x 13 image, so its limits are tested on
             // both access paths too.
             return ZuPixelFilter::applyMovingAverage(p, 1, 1, 2, 15, 11, true, nullptr);
         }},
        {"applyMedian", [&](const Pixels& p) { return ZuPixelFilter::applyMedian(p, 1, false, nullptr); }},
        {"applyMedian non-zero",
         [&](const Pixels& p) { return ZuPixelFilter::applyMedian(p, 2, true, nullptr); }},
        {"color2gray", [&](const Pixels& p) { return ZuPixelFilter::color2gray(p); }},
        {"createPixelsForFFT", [&](const Pixels& p) { return Ref(ZuPixelFilter::createPixelsForFFT(p)); }},
        {"crossShifting", [&](const Pixels& p) { return Ref(ZuPixelFilter::crossShifting(p)); }},
    };
    for (Depth depth : {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP32, Depth::BP64D}) {
        // Narrow depths store the values -200..200 cut down to their own range. The share of zeros
        // gives the forms for non-zero values something to leave out.
        auto a = randomImage(17, 13, depth, -200, 200, 3, 0.3);
        auto b = std::make_shared<Image>(*a);
        // The last two arguments are the inclusive last column and row, so 16 and 12 cover all of
        // the 17 x 13 image.
        zupkg::fund::pixels::ZuCroppingPixels view(b, 0, 0, 16, 12);
        for (const Op& op : ops)
            EXPECT_EQ(valuesOf(*op.run(*a)), valuesOf(*op.run(view))) << op.name << " on " << depth;
    }
}

TEST(PixelConvolution, DestinationThatIsTheSourceSeesItsOwnWrites) {
    // Each pixel reads the pixels written before it, whether the source is
    // given twice, or once as the image and once as a view of it.
    const Kernel k = eighths(3, 3, 6);
    for (Depth depth : {Depth::BP8, Depth::BP16, Depth::BP32}) {
        auto original = randomImage(17, 13, depth, -100, 100, 4);
        // The reference with a separate destination, where no pixel read has been overwritten.
        auto apart = ZuPixelFilter::applyConvolution(*original, k, nullptr);
        auto self = std::make_shared<Image>(*original);
        ZuPixelFilter::applyConvolution(*self, k, self);
        auto viewed = std::make_shared<Image>(*original);
        auto view = std::make_shared<zupkg::fund::pixels::ZuCroppingPixels>(viewed, 0, 0, 16, 12);
        // Source and destination are different objects over the same pixels, so comparing the two
        // pointers would not reveal the overlap.
        ZuPixelFilter::applyConvolution(*viewed, k, view);
        auto twice = std::make_shared<Image>(*original);
        auto view2 = std::make_shared<zupkg::fund::pixels::ZuCroppingPixels>(twice, 0, 0, 16, 12);
        ZuPixelFilter::applyConvolution(*view2, k, view2);
        EXPECT_EQ(valuesOf(*self), valuesOf(*viewed)) << depth;
        EXPECT_EQ(valuesOf(*self), valuesOf(*twice)) << depth;
        // Guards the test itself: if both results were equal, the kernel and image would not show
        // the effect of reading back written pixels.
        EXPECT_NE(valuesOf(*self), valuesOf(*apart)) << depth;
        // The pixel written first saw only original values.
        EXPECT_EQ(self->getValue(1, 1), apart->getValue(1, 1)) << depth;
    }
}

TEST(PixelConvolution, SeparableFormEqualsTheTwoDimensionalForm) {
    // The real forms read BP32 pixels as single-precision reals.
    auto ints = randomImage(40, 30, Depth::BP16, -1000, 1000, 21);
    auto src = std::make_shared<Image>(40, 30, Depth::BP32);
    // The factor gives the pixels fractions, which an integer path would lose.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            src->setDoubleValue(x, y, ints->getValue(x, y) * 0.37);
    const std::vector<double> kv{0.25, 0.5, 0.125, -0.3, 0.7};
    const std::vector<double> kh{0.1, -0.2, 0.9};
    Kernel k(kv.size(), std::vector<double>(kh.size()));
    // The outer product makes both forms the same filter in theory: kv runs down the rows and kh
    // along the columns. Unequal lengths and weights without symmetry would show a swapped or
    // unmirrored pass.
    for (size_t i = 0; i < kv.size(); ++i)
        for (size_t j = 0; j < kh.size(); ++j)
            k[i][j] = kv[i] * kh[j];
    auto sep = ZuPixelFilter::applyConvolutionDouble(*src, kv, kh, nullptr);
    auto two = ZuPixelFilter::applyConvolutionDouble(*src, k, nullptr);
    ASSERT_EQ(sep->depth(), Depth::BP32);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const double a = sep->getDoubleValue(x, y), b = two->getDoubleValue(x, y);
            // Half of the five rows and half of the three columns are left out, so the border is
            // two pixels high and one pixel wide, and holds 0 in both results.
            if (y < 2 || y >= 28 || x < 1 || x >= 39) {
                EXPECT_EQ(a, 0.0);
                EXPECT_EQ(b, 0.0);
            } else {
                // The two forms multiply and add in a different order, so they agree only up to
                // rounding. The tolerance is relative for large values and 1e-6 near zero.
                EXPECT_NEAR(a, b, 1e-6 * std::max(1.0, std::fabs(b))) << x << ", " << y;
            }
        }
}

TEST(PixelConvolution, SeparableGaussianEqualsTheTwoDimensionalKernel) {
    auto src = std::make_shared<Image>(30, 24, Depth::BP32);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 30; ++x)
            src->setDoubleValue(x, y, std::sin(x * 0.7) * 100 + y * y);
    // The sides are 1.5 * 3 = 4.5, rounded to 5 columns, and 0.9 * 3 = 2.7, rounded to 3 rows.
    auto sep = ZuPixelFilter::applyGaussianDouble(*src, 1.5, 0.9, 3.0, nullptr);
    auto two =
        ZuPixelFilter::applyConvolutionDouble(*src, ZuPixelFilter::mkGaussianFilter(1.5, 0.9, 3.0), nullptr);
    // Sides 5 (columns) and 3 (rows).
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            const double b = two->getDoubleValue(x, y);
            EXPECT_NEAR(sep->getDoubleValue(x, y), b, 1e-5 * std::max(1.0, std::fabs(b))) << x << ", " << y;
        }
    // Five columns leave a border two pixels wide, so x = 1 is still outside the window, while (2,
    // 1) on the next line is its first pixel.
    EXPECT_EQ(sep->getDoubleValue(1, 5), 0.0);
    EXPECT_NE(sep->getDoubleValue(2, 1), 0.0);
}

// 1.0 * 4 gives 4, which is even and becomes 5; 1.0 * 3 stays 3; 0.2 * 2 = 0.4 rounds to 0, which
// counts as even and becomes 1. A kernel thus has a centre for any small positive sigma.
TEST(PixelConvolution, GaussianKernelsFollowTheirSideRule) {
    // Sides: half-up(sigma * factor), plus 1 when even.
    EXPECT_EQ(ZuPixelFilter::mkGaussianFilter(1.0, 4.0).size(), 5u);
    EXPECT_EQ(ZuPixelFilter::mkGaussianFilter(1.0, 3.0).size(), 3u);
    EXPECT_EQ(ZuPixelFilter::mkGaussianFilter(0.2, 2.0).size(), 1u);
    const Kernel k = ZuPixelFilter::mkGaussianFilter(1.0, 2.0, 3.0);
    ASSERT_EQ(k.size(), 7u);    // rows from sigmaY
    ASSERT_EQ(k[0].size(), 3u); // columns from sigmaX
    // The denominators are twice the squared sigmas, 2 for sigmaX = 1 and 8 for sigmaY = 2, and
    // the weights are divided by their sum. The script reads no input, so the single 0 is only a
    // filler.
    const auto expected = testsupport::runOracle(R"(
import numpy as np
y, x = np.mgrid[-3:4, -1:2].astype(float)
w = np.exp(-x**2 / 2.0 - y**2 / 8.0)
print(' '.join(repr(float(v)) for v in (w / w.sum()).ravel()))
)",
                                                 {0});
    ASSERT_EQ(expected.size(), 21u);
    for (size_t i = 0; i < 7; ++i)
        for (size_t j = 0; j < 3; ++j)
            EXPECT_NEAR(k[i][j], expected[i * 3 + j], 1e-15);
    // A negative factor would ask for a side of -3.
    EXPECT_THROW(ZuPixelFilter::mkGaussianFilter(1.0, -3.0), jsem::InvalidArgument);
}

TEST(PixelConvolution, GaussianLaplacianAndMovingAverageAgainstScipy) {
    auto src = randomImage(64, 48, Depth::BP16, 0, 4000, 31);
    auto gauss = ZuPixelFilter::applyGaussian(*src, 1.2, 0.8, 3.0, nullptr);
    // Only the size of this kernel matters to the script, which works out the weights itself from
    // the two sigmas. The filter's own weights are therefore not compared with themselves.
    const Kernel gk = ZuPixelFilter::mkGaussianFilter(1.2, 0.8, 3.0);
    auto gExpected = testsupport::runOracle(kPrelude + R"(
yy, xx = np.mgrid[-hy:hy + 1, -hx:hx + 1].astype(float)
w = np.exp(-xx**2 / (2 * 1.2**2) - yy**2 / (2 * 0.8**2))
w = w / w.sum()
out = wrap16(ndi.convolve(img, w, mode='constant')[hy:ys - hy, hx:xs - hx])
)" + kPrint,
                                            kernelAndImage(gk, *src));
    EXPECT_EQ(window(*gauss, static_cast<int32_t>(gk[0].size() / 2), static_cast<int32_t>(gk.size() / 2)),
              gExpected);

    auto lap = ZuPixelFilter::applyLaplacian(*src);
    ASSERT_EQ(lap->depth(), Depth::BP16);
    const Kernel lk{{0, 1, 0}, {1, -4, 1}, {0, 1, 0}};
    auto lExpected = testsupport::runOracle(kPrelude + R"(
out = wrap16(ndi.convolve(img, k, mode='constant')[1:ys - 1, 1:xs - 1])
)" + kPrint,
                                            kernelAndImage(lk, *src));
    EXPECT_EQ(window(*lap, 1, 1), lExpected);
    expectBorder(*lap, 1, 1, 0);
    auto reals = std::make_shared<Image>(64, 48, Depth::BP32);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            reals->setDoubleValue(x, y, src->getValue(x, y));
    // The real form neither rounds nor wraps. With whole pixels of 0..4000 the result lies within
    // -16000..16000, so it must equal the 16-bit result exactly.
    auto lapD = ZuPixelFilter::applyLaplacianDouble(*reals);
    ASSERT_EQ(lapD->depth(), Depth::BP32);
    std::vector<double> lapReal;
    for (int32_t y = 1; y < 47; ++y)
        for (int32_t x = 1; x < 63; ++x)
            lapReal.push_back(lapD->getDoubleValue(x, y));
    EXPECT_EQ(lapReal, lExpected); // no value here reaches the 16-bit wrap

    // Moving average, plain and over non-zero values only, on a sparse image.
    auto sparse = randomImage(30, 20, Depth::BP16, 1, 500, 41, 0.6);
    // Weights of 1 make the convolution a plain sum over 25 pixels; the script divides afterwards.
    const Kernel box(5, std::vector<double>(5, 1.0));
    // n counts the non-zero pixels in the window, and the maximum with 1 avoids a division by
    // zero. Where the centre pixel is 0 the non-zero form writes nothing, so the script expects
    // the -7 the destination was filled with.
    auto mExpected = testsupport::runOracle(kPrelude + R"(
s = ndi.convolve(img, k, mode='constant')
n = ndi.convolve((img != 0).astype(float), k, mode='constant')
plain = np.floor(s / 25.0 + 0.5)[2:ys - 2, 2:xs - 2]
nz = np.where(img != 0, np.floor(s / np.maximum(n, 1) + 0.5), -7)[2:ys - 2, 2:xs - 2]
out = np.concatenate([plain.ravel(), nz.ravel()])
)" + kPrint,
                                            kernelAndImage(box, *sparse));
    auto plain = ZuPixelFilter::applyMovingAverage(*sparse, 2, nullptr);
    // -7 cannot be a mean of values from 1 to 500, so it marks the pixels the filter passed over.
    auto nzDst = std::make_shared<Image>(30, 20, Depth::BP16);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x)
            nzDst->setValue(x, y, -7);
    ZuPixelFilter::applyMovingAverage(*sparse, 2, 0, 0, 29, 19, true, nzDst);
    auto got = window(*plain, 2, 2);
    const auto nz = window(*nzDst, 2, 2);
    got.insert(got.end(), nz.begin(), nz.end());
    EXPECT_EQ(got, mExpected);
}

TEST(PixelConvolution, RoundingTable) {
    struct Case {
        const char* name;
        int32_t value;
        double weight;
        int32_t expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The tie cases show that halves go up: 2.5 gives 3 and -2.5 gives -2. Larger results keep
    // their low 32 bits, so 2^33 + 5 gives 5. The infinities behave like the limits of a 64-bit
    // integer, whose low 32 bits are all ones (-1) and all zeros (0).
    const Case cases[] = {
        {"half up", 5, 0.5, 3},
        {"negative half up", -5, 0.5, -2},
        {"below half", 3, 0.49, 1},
        {"low 32 bits of 2^33 + 5.3", 1, 8589934592.0 + 5.3, 5},
        {"low 32 bits of 2^32 + 2^31", 1, 6442450944.0, INT32_MIN},
        {"infinity", 1, inf, -1},
        {"minus infinity", 1, -inf, 0},
        {"not a number", 1, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        // With a 1 x 1 image and a 1 x 1 kernel the result is just value * weight, so the rounding
        // is seen on its own.
        auto src = imageOf({{c.value}});
        auto dst = ZuPixelFilter::applyConvolution(*src, Kernel{{c.weight}}, nullptr);
        EXPECT_EQ(dst->getValue(0, 0), c.expected) << c.name;
    }
}

TEST(PixelConvolution, ColourConvolutionRoundsEachByteHalfToEvenAndCarries) {
    struct Case {
        const char* name;
        uint32_t packed;
        double weight;
        uint32_t expected;
    };
    // Rounding is done per byte, with halves going to the even number, before the bytes are added
    // at their places. Nothing is clamped: 0xc0 * 2 = 0x180 puts its upper 1 into the next byte.
    const Case cases[] = {
        {"1.5 gives 2", 0x03u, 0.5, 0x02u},
        {"2.5 gives 2", 0x05u, 0.5, 0x02u},
        {"each byte alone", 0x05030503u, 0.5, 0x02020202u},
        {"identity keeps the top byte", 0xff123456u, 1.0, 0xff123456u},
        {"a byte above 255 carries", 0x0000c0u, 2.0, 0x000180u},
        // -1 - 2 * 256 = -513: red borrows from green, green from blue.
        {"a negative weight borrows", 0x000201u, -1.0, static_cast<uint32_t>(-513)},
    };
    for (const Case& c : cases) {
        auto p = imageOf({{static_cast<int32_t>(c.packed)}});
        // The filter draws its progress bar on standard error; capturing it and dropping the text
        // keeps the test log readable.
        testing::internal::CaptureStderr();
        ZuPixelFilter::convolutionForColor(*p, Kernel{{c.weight}});
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(static_cast<uint32_t>(p->getValue(0, 0)), c.expected) << c.name;
    }
    // Outside the processed region every pixel becomes 0; bounds are exclusive.
    auto p = randomImage(8, 6, Depth::BP32, 1, 1000, 2);
    testing::internal::CaptureStderr();
    // The kernel copies its centre pixel, so zeros come only from the region rule. The exclusive
    // region 1..6 by 1..5 loses one more pixel on each side to the 3 x 3 kernel, leaving x = 2..4
    // and y = 2..3.
    ZuPixelFilter::convolutionForColor(*p, Kernel{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 1, 1, 6, 5);
    testing::internal::GetCapturedStderr();
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            if (!(x >= 2 && x < 5 && y >= 2 && y < 4)) {
                EXPECT_EQ(p->getValue(x, y), 0) << x << ", " << y;
            }
}

TEST(PixelConvolution, ColourConvolutionAgainstScipy) {
    // Each byte convolved on its own, rounded half to even, packed back with
    // carries and the 32-bit wrap; the pixels outside the window become 0.
    const Kernel k = eighths(3, 5, 12);
    auto src = std::make_shared<Image>(24, 16, Depth::BP32);
    std::mt19937 gen(8);
    // Without arguments the distribution covers every 32-bit pattern, so the top byte and the sign
    // bit are used as well.
    std::uniform_int_distribution<uint32_t> packed;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x)
            src->setValue(x, y, static_cast<int32_t>(packed(gen)));
    auto image = std::make_shared<Image>(*src);
    testing::internal::CaptureStderr();
    ZuPixelFilter::convolutionForColor(*image, k);
    testing::internal::GetCapturedStderr();
    // The mask turns negative pixels into unsigned 32-bit values before the bytes are cut out.
    // np.rint rounds halves to even as the filter must, and since the weights are in eighths, such
    // halves are exact. The sum of the four shifted bytes is wrapped to 32 bits only at the end.
    const auto expected = testsupport::runOracle(kPrelude + R"(
u = img.astype(np.int64) & 0xffffffff
total = np.zeros((ys, xs), dtype=np.int64)
for b in range(4):
    c = ((u >> (8 * b)) & 255).astype(float)
    total += np.rint(ndi.convolve(c, k, mode='constant')).astype(np.int64) << (8 * b)
total = ((total + 2**31) % 2**32) - 2**31
out = np.zeros((ys, xs), dtype=np.int64)
out[hy:ys - hy, hx:xs - hx] = total[hy:ys - hy, hx:xs - hx]
)" + kPrint,
                                                 kernelAndImage(k, *src));
    EXPECT_EQ(valuesOf(*image), expected);
}

TEST(PixelConvolution, MedianAgainstScipy) {
    for (int32_t r : {1, 2}) {
        auto src = randomImage(40, 30, Depth::BP16, -30000, 30000, 50u + static_cast<unsigned>(r));
        const int32_t side = 2 * r + 1;
        // The weights are not used by this script; the kernel only carries the side of the window,
        // 3 or 5, to it.
        const Kernel shape(static_cast<size_t>(side), std::vector<double>(static_cast<size_t>(side), 1.0));
        const auto expected = testsupport::runOracle(kPrelude + R"(
out = ndi.median_filter(img, size=kr, mode='constant')[hy:ys - hy, hx:xs - hx]
)" + kPrint,
                                                     kernelAndImage(shape, *src));
        auto dst = ZuPixelFilter::applyMedian(*src, r, false, nullptr);
        EXPECT_EQ(window(*dst, r, r), expected) << "r = " << r;
        expectBorder(*dst, r, r, 0);
        // In place keeps the border and reads only the original values.
        auto inPlace = std::make_shared<Image>(*src);
        testing::internal::CaptureStderr();
        // Medians written back while later windows still read the image would change those
        // windows, so equality with the oracle requires the original values to be kept.
        ZuPixelFilter::_median(*inPlace, r);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(window(*inPlace, r, r), expected) << "r = " << r;
        // The in-place form leaves the border as it was, whereas a new destination has 0 there.
        EXPECT_EQ(inPlace->getValue(0, 0), src->getValue(0, 0));
    }
}

TEST(PixelConvolution, MedianOfNonZeroValues) {
    // Two non-zero values 4 and 9: the upper of the middle two.
    auto two = imageOf({{0, 4, 0}, {0, 0, 0}, {9, 0, 0}});
    // The centre pixel is itself 0 and still gets a value, unlike in the non-zero moving average,
    // which passes over such pixels.
    EXPECT_EQ(ZuPixelFilter::applyMedian(*two, 1, true, nullptr)->getValue(1, 1), 9);
    // No non-zero value at all: 0 is written over what the destination held.
    auto none = imageOf({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    auto dst = imageOf({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});
    ZuPixelFilter::applyMedian(*none, 1, true, dst);
    EXPECT_EQ(dst->getValue(1, 1), 0);
    // A given destination keeps its border; only the window is written.
    EXPECT_EQ(dst->getValue(0, 0), 7);
    // A radius-1 median of a 3 x 3 image computes the centre only.
    auto small = imageOf({{5, 1, 2}, {3, 9, 4}, {8, 6, 7}});
    // The nine values are 1 to 9, so the median is 5.
    EXPECT_EQ(valuesOf(*ZuPixelFilter::applyMedian(*small, 1, false, nullptr)),
              (std::vector<double>{0, 0, 0, 0, 5, 0, 0, 0, 0}));
}

TEST(PixelConvolution, MedianBarStopsShortOnStandardError) {
    auto p = randomImage(10, 10, Depth::BP16, 0, 100, 9);
    testing::internal::CaptureStderr();
    ZuPixelFilter::_median(*p, 1, 0, 0, 9, 9, false);
    const std::string bar = testing::internal::GetCapturedStderr();
    // The expected text has 24 marks and no line end: the bar of this small image stops before the
    // hundred percent mark.
    EXPECT_EQ(bar, "Median : finish = 81\n\t|" + std::string(29, '.') + "100%\n\t|" + std::string(24, '*'));
    // A radius beyond the image computes nothing, even a very large one.
    auto same = std::make_shared<Image>(*p);
    testing::internal::CaptureStderr();
    // Twice this radius no longer fits in 32 bits, so a window limit computed in that width would
    // overflow. The image must come back unchanged.
    ZuPixelFilter::_median(*same, 2000000000);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(valuesOf(*same), valuesOf(*p));
    // A full bar ends its line after the thirtieth mark.
    auto q = randomImage(40, 6, Depth::BP32, 0, 100, 9);
    testing::internal::CaptureStderr();
    ZuPixelFilter::convolutionForColor(*q, Kernel{{1}});
    // The image is 40 wide and 6 high, so the total of 6 counts rows. With fewer rows than places
    // on the bar there is one mark for each row and no line end.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Convolution : finish = 6\n\t|" + std::string(29, '.') + "100%\n\t|" + std::string(6, '*'));
    auto big = randomImage(3, 40, Depth::BP32, 0, 100, 9);
    testing::internal::CaptureStderr();
    ZuPixelFilter::convolutionForColor(*big, Kernel{{1}});
    // 40 rows share the thirty places, so not every row draws a mark.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Convolution : finish = 40\n\t|" +
                                                          std::string(29, '.') + "100%\n\t|" +
                                                          std::string(30, '*') + "\n");
}

TEST(PixelConvolution, BadInputIsRefusedBeforeAnythingIsWritten) {
    auto src = randomImage(9, 7, Depth::BP16, 1, 100, 4);
    // Makes a new destination full of 7s for each case, so that any write before the refusal shows
    // up.
    auto filled = [] {
        auto d = std::make_shared<Image>(9, 7, Depth::BP16);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x)
                d->setValue(x, y, 7);
        return d;
    };
    // 9 x 7 pixels.
    const std::vector<double> sevens(63, 7.0);
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<Image>&)> run;
    };
    // The cases cover three kinds of bad input: kernels that are empty, ragged or without a
    // centre, regions that leave the image, and a destination smaller than the source.
    const Case indexCases[] = {
        {"kernel without rows", [&](auto d) { ZuPixelFilter::applyConvolution(*src, Kernel{}, d); }},
        {"even rows",
         [&](auto d) {
             ZuPixelFilter::applyConvolution(*src, Kernel{{1, 1, 1}, {1, 1, 1}}, d);
         }},
        {"even columns",
         [&](auto d) {
             ZuPixelFilter::applyConvolution(*src, Kernel{{1, 1}, {1, 1}, {1, 1}}, d);
         }},
        {"ragged",
         [&](auto d) {
             ZuPixelFilter::applyConvolution(*src, Kernel{{1, 1, 1}, {1, 1}, {1, 1, 1}}, d);
         }},
        {"even real kernel",
         [&](auto d) {
             ZuPixelFilter::applyConvolutionDouble(*src, Kernel{{1, 1}}, d);
         }},
        {"even separable kernel",
         [&](auto d) {
             ZuPixelFilter::applyConvolutionDouble(*src, {1, 1}, {1, 1, 1}, d);
         }},
        {"moving average region outside",
         [&](auto d) { ZuPixelFilter::applyMovingAverage(*src, 1, -1, 0, 8, 6, false, d); }},
        {"median region outside", [&](auto d) { ZuPixelFilter::_median(*d, 1, 0, 0, 9, 6, false); }},
        {"colour region outside",
         [&](auto d) { ZuPixelFilter::convolutionForColor(*d, Kernel{{1}}, 0, 0, 10, 7); }},
        {"in-place kernel without rows", [&](auto d) { ZuPixelFilter::convolution(*d, Kernel{}); }},
        {"in-place even kernel",
         [&](auto d) {
             ZuPixelFilter::convolution(*d, Kernel{{1, 1}});
         }},
        {"destination too small",
         [&](auto) {
             // Leaves the image it is handed alone, as it brings its own 4 x 4 destination for the
             // 9 x 7 source.
             ZuPixelFilter::applyConvolution(*src, Kernel{{1}}, std::make_shared<Image>(4, 4, Depth::BP16));
         }},
    };
    for (const Case& c : indexCases) {
        auto d = filled();
        EXPECT_THROW(c.run(d), jsem::IndexError) << c.name;
        // An exception alone would not prove the order; the untouched 7s show that the check comes
        // before the first write.
        EXPECT_EQ(valuesOf(*d), sevens) << c.name;
    }

    // Radius or sigma not positive: the destination comes back as it was.
    auto d = filled();
    EXPECT_EQ(ZuPixelFilter::applyMedian(*src, 0, false, d), d);
    // Without a destination there is nothing to hand back, so the result is null, and a caller who
    // may pass such a radius has to expect that.
    EXPECT_EQ(ZuPixelFilter::applyMedian(*src, -1, false, nullptr), nullptr);
    EXPECT_EQ(ZuPixelFilter::applyMovingAverage(*src, 0, nullptr), nullptr);
    EXPECT_EQ(ZuPixelFilter::applyGaussian(*src, 0, 1, 3, nullptr), nullptr);
    EXPECT_EQ(ZuPixelFilter::applyGaussian(*src, 1, -1, 3, d), d);
    EXPECT_EQ(ZuPixelFilter::applyGaussianDouble(*src, -1, 1, 3, nullptr), nullptr);
    EXPECT_EQ(valuesOf(*d), sevens);

    // A source of no storable depth cannot have a destination made for it.
    zupkg::fund::parl::ZuParl unmade;
    // Confirms the precondition of the next two checks: an image that has not been made reports a
    // depth that no new destination can take.
    ASSERT_EQ(unmade.depth(), Depth::BPU);
    EXPECT_THROW(ZuPixelFilter::applyConvolution(unmade, Kernel{{1}}, nullptr),
                 zupkg::fund::voxels::ZuVoxelMakingFailureException);
    EXPECT_THROW(ZuPixelFilter::applyMedian(unmade, 1, false, nullptr),
                 zupkg::fund::voxels::ZuVoxelMakingFailureException);
}

TEST(PixelConvolution, ImagesSmallerThanTheKernel) {
    auto src = randomImage(4, 4, Depth::BP16, 1, 100, 8);
    const Kernel k5(5, std::vector<double>(5, 1.0));
    // A 5 x 5 kernel needs two pixels on every side, which no pixel of a 4 x 4 image has. The new
    // destination therefore stays 0.
    auto dst = ZuPixelFilter::applyConvolution(*src, k5, nullptr);
    EXPECT_EQ(valuesOf(*dst), std::vector<double>(16, 0.0));
    auto copy = std::make_shared<Image>(*src);
    // In place the whole image counts as border, so the source pixels are replaced by 0.
    ZuPixelFilter::convolution(*copy, k5);
    EXPECT_EQ(valuesOf(*copy), std::vector<double>(16, 0.0));
    // sigma * factor below 0.5: one tap, the source reproduced.
    auto g = ZuPixelFilter::applyGaussian(*src, 0.1, 0.1, 3.0, nullptr);
    EXPECT_EQ(valuesOf(*g), valuesOf(*src));
}

} // namespace
