// Affine resampling, bicubic magnification and rotation of the pixel filters
// against numpy nearest-sampling and cubic-convolution oracles, with the
// edge cases of their rounding and their borders.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../pixel/PixelTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/pixels/ZuCroppingPixels.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::fund::debug::ZuDebug;
using zupkg::fund::mmatrix::ZuMMatrixImpl;
using zupkg::tk::ImageFilter::ZuImageFilterException;
using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;

// The outer vector holds the rows, so rows[i][j] multiplies x, y or 1 for j = 0, 1 or 2 in
// component i, the same layout the oracle reads back as m[i, j].
ZuMMatrixImpl matrixOf(const std::vector<std::vector<double>>& rows) {
    return ZuMMatrixImpl(rows);
}

// Reads a rounding flag, nine matrix entries row by row, width, height and the pixels. The
// products are summed in double and rounded once to single precision. With the flag set, u and v
// are rounded half to even and w is ignored; otherwise both are divided by w and rounded half up,
// a non-finite quotient counting as outside. The tests sx + 1 < xs and sy + 1 < ys mean that the
// last column and row are never sampled. Pixels without a sample stay 0, the others lose their
// fourth byte.
const std::string kAffine = R"(
import sys
import numpy as np
a = np.loadtxt(sys.argv[1])
halfEven = int(a[0]) == 1
m = a[1:10].astype(np.float32).astype(np.float64).reshape(3, 3)
xs, ys = int(a[10]), int(a[11])
img = a[12:12 + xs * ys].astype(np.int64).reshape(ys, xs)
out = np.zeros((ys, xs), dtype=np.int64)
for y in range(ys):
    for x in range(xs):
        u, v, w = [float(np.float32(m[i, 0] * x + m[i, 1] * y + m[i, 2])) for i in range(3)]
        if halfEven:
            sx, sy = int(np.rint(u)), int(np.rint(v))
        else:
            with np.errstate(all='ignore'):
                sx, sy = np.floor(u / w + 0.5), np.floor(v / w + 0.5)
            sx, sy = (int(sx), int(sy)) if np.isfinite(sx) and np.isfinite(sy) else (-1, -1)
        if 0 <= sx and sx + 1 < xs and 0 <= sy and sy + 1 < ys:
            out[y, x] = img[sy, sx] & 0xffffff
print(' '.join(str(int(v)) for v in out.ravel()))
)";

// Builds the number list whose positions kAffine hard-codes: the flag at 0, the matrix at 1 to 9,
// then the image. A change of order here needs the same change in the script's indices.
std::vector<double> affineInput(bool halfEven, const std::vector<std::vector<double>>& m, const Image& img) {
    std::vector<double> in{halfEven ? 1.0 : 0.0};
    for (const auto& row : m)
        in.insert(in.end(), row.begin(), row.end());
    // The image part begins with its width and height, which therefore land at indices 10 and 11,
    // with the pixel values from 12 on.
    const auto v = oracleInput(img);
    in.insert(in.end(), v.begin(), v.end());
    return in;
}

// The values span nearly the whole 32-bit range, so the fourth byte is usually set and its
// clearing shows: -1, for example, must come out as 16777215.
TEST(PixelGeometry, IdentityCopiesAllButTheLastRowAndColumnAndClearsTheFourthByte) {
    auto src = randomImage(9, 7, Depth::BP32, -2147483647, 2147483647, 1);
    const auto id = matrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    auto base = ZuPixelFilter::geometricTransformBaseOnAffineMatrix(*src, id);
    auto color = ZuPixelFilter::geometricTransformColor(*src, id, nullptr);
    EXPECT_EQ(base->depth(), Depth::BP32);
    EXPECT_EQ(base->zsize(), 1);
    using Const = const ZuPixelFilter::ZuConstPixels*;
    // Converting both results to one const pointer type lets a single loop check the two forms. At
    // x = 8 the sample would need 8 + 1 < 9, which fails, so the pixel is 0; y = 6 fails in the
    // same way against the height 7.
    for (Const out : {Const(base.get()), Const(color.get())})
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x)
                EXPECT_EQ(out->getValue(x, y), x == 8 || y == 6 ? 0 : (src->getValue(x, y) & 0xffffff))
                    << x << ", " << y;
}

// The matrices have zeros in front of x and y, so all output pixels sample the one position (u, v)
// and the whole result is a single repeated value. That isolates the rounding from the geometry.
TEST(PixelGeometry, SamplePositionsRoundEachInItsOwnWay) {
    auto src = randomImage(6, 6, Depth::BP32, 1, 0xffffff, 2);
    struct Case {
        double u, v;
        int32_t base;  // half to even
        int32_t color; // half up
    };
    // Column 0, row 3 is where several of the cases below land, among them the ones that come from
    // slightly negative u.
    const int32_t at03 = src->getValue(0, 3);
    // For u = 0.5 half to even gives column 0, while floor(0.5 + 0.5) gives column 1. For u = -0.5
    // both give 0, and for -0.6 both give -1, which is outside. 4.4 rounds to 4, accepted since 4
    // + 1 < 6; 4.6 rounds to 5, the last column, and yields 0. The source is drawn from 1 upwards,
    // so 0 stands for a rejected sample.
    for (const Case c : {Case{-0.4, 3.2, at03, at03}, Case{-0.6, 3.2, 0, 0}, Case{-0.5, 3.0, at03, at03},
                         Case{0.5, 3.0, at03, src->getValue(1, 3)},
                         Case{4.4, 3.0, src->getValue(4, 3), src->getValue(4, 3)}, Case{4.6, 3.0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v));
        const auto m = matrixOf({{0, 0, c.u}, {0, 0, c.v}, {0, 0, 1}});
        auto base = ZuPixelFilter::geometricTransformBaseOnAffineMatrix(*src, m);
        auto color = ZuPixelFilter::geometricTransformColor(*src, m, nullptr);
        // 36 is the 6 x 6 output, compared in full because the position does not depend on x or y.
        EXPECT_EQ(valuesOf(*base), std::vector<double>(36, c.base));
        EXPECT_EQ(valuesOf(*color), std::vector<double>(36, c.color));
    }
}

// With a third component of 2 the position (x, y) becomes (x / 2, y / 2), so the image is enlarged
// twofold from its top left corner.
TEST(PixelGeometry, ColorFormDividesByTheThirdComponent) {
    auto src = randomImage(8, 8, Depth::BP32, 1, 0xffffff, 3);
    auto dst = std::make_shared<Image>(8, 8, Depth::BP32);
    // A destination passed in is filled and handed back as the same object; with nullptr, as in
    // the other tests, the result is an image of the function's own.
    auto same =
        ZuPixelFilter::geometricTransformColor(*src, matrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}), dst);
    EXPECT_EQ(same.get(), dst.get());
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // Half up again: x = 1 gives floor(1.0) = 1 and x = 7 gives floor(4.0) = 4. The
            // largest index is 4, well short of the last column 7, so no pixel falls to the zero
            // border and the source can be compared directly.
            const int32_t sx = static_cast<int32_t>(std::floor(x / 2.0 + 0.5));
            const int32_t sy = static_cast<int32_t>(std::floor(y / 2.0 + 0.5));
            EXPECT_EQ(dst->getValue(x, y), src->getValue(sx, sy)) << x << ", " << y;
        }
}

// The third row is deliberately not (0, 0, 1). The colour form must divide by it, while the base
// form must give the same result as an oracle that ignores it.
TEST(PixelGeometry, RandomAffineMatricesAgainstNumpyNearestSampling) {
    std::mt19937 gen(17);
    // The tilt is small enough to keep the divisor away from zero: at the far corner (22, 18) it
    // differs from 1 by at most 0.01 * 22 + 0.01 * 18 + 0.01 = 0.41.
    std::uniform_real_distribution<float> turn(-0.6f, 0.6f), scale(0.7f, 1.4f), shift(-3.0f, 3.0f),
        tilt(-0.01f, 0.01f);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        auto src =
            randomImage(23, 19, Depth::BP32, -2147483647, 2147483647, 100u + static_cast<unsigned>(round));
        // The cosine and the sine come from two separate draws, so the matrix is a general affine
        // map and not a pure rotation with scaling.
        const double c = std::cos(turn(gen)), s = std::sin(turn(gen)), k = scale(gen);
        // Entries already in single precision, as the matrix keeps them.
        auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
        // Braced lists are evaluated from left to right, so the draws keep a fixed order and the
        // seed reproduces the same matrices. The 5 added to the x shift puts it between 2 and 8,
        // which leaves some samples outside the source.
        const std::vector<std::vector<double>> rows{{f(k * c), f(-s), f(shift(gen) + 5)},
                                                    {f(s), f(k * c), f(shift(gen))},
                                                    {f(tilt(gen)), f(tilt(gen)), f(1.0 + tilt(gen))}};
        const auto m = matrixOf(rows);
        // The oracle gets the rows themselves and not values read back from the matrix. This works
        // because f has already rounded them to single precision, so both sides start from
        // identical numbers.
        const auto base = testsupport::runOracle(kAffine, affineInput(true, rows, *src));
        const auto color = testsupport::runOracle(kAffine, affineInput(false, rows, *src));
        EXPECT_EQ(valuesOf(*ZuPixelFilter::geometricTransformBaseOnAffineMatrix(*src, m)), base);
        EXPECT_EQ(valuesOf(*ZuPixelFilter::geometricTransformColor(*src, m, nullptr)), color);
    }
}

// Covers matrices of the wrong shape and destinations of the wrong size, which raise different
// exception types.
TEST(PixelGeometry, AffineRefusalsLeaveTheDestinationAsItWas) {
    auto src = randomImage(6, 5, Depth::BP32, 1, 99, 4);
    // Neither this shape nor the one below is 3 x 3, and the refusal needs no destination to be
    // involved.
    EXPECT_THROW(ZuPixelFilter::geometricTransformBaseOnAffineMatrix(*src, ZuMMatrixImpl(2, 3)),
                 ZuImageFilterException);
    EXPECT_THROW(ZuPixelFilter::geometricTransformColor(*src, ZuMMatrixImpl(3, 4), nullptr),
                 ZuImageFilterException);
    const auto id = matrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    // One column narrower than the 6 x 5 source, so column 5 has nowhere to go even under the
    // identity.
    auto small = std::make_shared<Image>(5, 5, Depth::BP32);
    EXPECT_THROW(ZuPixelFilter::geometricTransformColor(*src, id, small), jsem::IndexError);
    // A destination larger than the source takes samples the source does not have.
    auto large = randomImage(12, 12, Depth::BP32, 1, 99, 5);
    // The shifted matrix maps (0, 0) to (4, 0), a position the source does have. Writing pixel by
    // pixel until the first failure would therefore alter the destination; the comparison with
    // this snapshot demands that it does not.
    const auto before = valuesOf(*large);
    EXPECT_THROW(
        ZuPixelFilter::geometricTransformColor(*src, matrixOf({{1, 0, 4}, {0, 1, 0}, {0, 0, 1}}), large),
        jsem::IndexError);
    EXPECT_EQ(valuesOf(*large), before);
}

TEST(PixelGeometry, MagnifyBicubicEdgeCases) {
    // On a constant 100, (1, 0) samples x = 0.5, whose left neighbour is missing.
    auto flat = imageOf(std::vector<std::vector<int32_t>>(3, std::vector<int32_t>(4, 100)), Depth::BP16);
    auto twice = ZuPixelFilter::magnifyBicubic(*flat, 2, 1);
    EXPECT_EQ(twice->xsize(), 8);
    EXPECT_EQ(twice->ysize(), 3);
    EXPECT_EQ(twice->depth(), Depth::BP16);
    // The columns 0, 1 and 2 weigh 0.625, 0.625 and -0.125 at x = 0.5, in sum 1.125. Weights of
    // missing neighbours are not redistributed, so the value is 112.5, and half to even makes it
    // 112. A result of 113 would point to half up.
    EXPECT_EQ(twice->getValue(1, 0), 112);
    // On a whole position the centre weighs 1 and the other neighbours 0, so missing ones do not
    // matter here.
    EXPECT_EQ(twice->getValue(0, 0), 100);
    // 3 * 2.5 = 7.5 rounds to even: 8 columns.
    auto narrow = randomImage(3, 4, Depth::BP16, 0, 50, 6);
    EXPECT_EQ(ZuPixelFilter::magnifyBicubic(*narrow, 2.5, 1)->xsize(), 8);
    // 3 * 1.5 = 4.5 goes down to 4, the opposite direction from 7.5, which tells half to even from
    // half up.
    EXPECT_EQ(ZuPixelFilter::magnifyBicubic(*narrow, 1.5, 1)->xsize(), 4);
    // Magnification 1 is the identity.
    auto img = randomImage(11, 9, Depth::BP32, -100000, 100000, 7);
    EXPECT_EQ(valuesOf(*ZuPixelFilter::magnifyBicubic(*img, 1, 1)), valuesOf(*img));
    // The colour form works on the three low bytes alone, so its identity holds only after
    // masking: a source value of -1 comes back as 16777215, whereas the plain form keeps negative
    // values.
    EXPECT_EQ(valuesOf(*ZuPixelFilter::magnifyBicubicColor(*img, 1, 1)), [&] {
        std::vector<double> v;
        for (double d : valuesOf(*img))
            v.push_back(static_cast<int32_t>(d) & 0xffffff);
        return v;
    }());
    // A magnification that leaves no pixel is refused.
    EXPECT_THROW(ZuPixelFilter::magnifyBicubic(*img, 0.01, 1), ZuImageFilterException);
    // 9 * -2 would ask for -18 rows. Together with the case above, where 11 * 0.01 = 0.11 rounds
    // to 0 columns, this covers both a zero and a negative size.
    EXPECT_THROW(ZuPixelFilter::magnifyBicubic(*img, 1, -2), ZuImageFilterException);
    // NaN compares false with everything, so a check written as "size is below 1" would let it
    // through; it has to be refused as well.
    EXPECT_THROW(ZuPixelFilter::magnifyBicubicColor(*img, std::nan(""), 1), ZuImageFilterException);
}

TEST(PixelGeometry, GetIntBicubicClampsAndRoundsHalfToEven) {
    struct Case {
        double v;
        int32_t expected;
    };
    // 2.5 and 3.5 round to the even neighbours 2 and 4. Values below 0 or above 255 end at the
    // limits, 255.4 included, and NaN must map to 0 instead of reaching an undefined conversion to
    // an integer.
    for (const Case c : {Case{-3.2, 0}, Case{255.4, 255}, Case{2.5, 2}, Case{3.5, 4}, Case{254.6, 255},
                         Case{-0.0, 0}, Case{0.49, 0}, Case{std::nan(""), 0}})
        EXPECT_EQ(ZuPixelFilter::getIntBicubic(c.v), c.expected) << c.v;
}

TEST(PixelGeometry, MagnifyBicubicAgainstACubicConvolutionOracle) {
    auto img = randomImage(8, 6, Depth::BP32, 0, 0xffffff, 8);
    // Each output pixel maps back to (x / mx, y / my) and sums a 5 x 5 neighbourhood with the
    // cubic weights cb, which reach 0 at distance 2. Neighbours outside the image are skipped
    // without rescaling the rest. The grey sum is rounded half to even and not clamped; the colour
    // sums are kept per byte, clamped to 0 to 255, rounded and packed again. All grey values are
    // printed before the colour ones.
    const auto expected = testsupport::runOracle(R"(
import sys
import numpy as np
a = np.loadtxt(sys.argv[1])
mx, my = a[0], a[1]
xs, ys = int(a[2]), int(a[3])
img = a[4:4 + xs * ys].astype(np.int64).reshape(ys, xs)
def cb(t):
    t = abs(t)
    return 1 - 2 * t * t + t ** 3 if t < 1 else (4 - 8 * t + 5 * t * t - t ** 3 if t < 2 else 0.0)
nx, ny = int(np.rint(xs * mx)), int(np.rint(ys * my))
grey, color = [], []
for y in range(ny):
    for x in range(nx):
        px, py = x / mx, y / my
        ix, iy = int(px), int(py)
        s, c = 0.0, [0.0, 0.0, 0.0]
        for ky in range(-2, 3):
            for kx in range(-2, 3):
                qx, qy = ix + kx, iy + ky
                if 0 <= qx < xs and 0 <= qy < ys:
                    w = cb(qy - py) * cb(qx - px)
                    v = int(img[qy, qx])
                    s += v * cb(qy - py) * cb(qx - px)
                    for ch in range(3):
                        c[ch] += ((v >> (8 * ch)) & 255) * cb(qy - py) * cb(qx - px)
        grey.append(int(np.rint(s)))
        cl = [0 if v < 0 else 255 if v > 255 else int(np.rint(v)) for v in c]
        color.append(cl[0] + 256 * cl[1] + 65536 * cl[2])
print(' '.join(str(v) for v in grey + color))
)",
                                                 [&] {
                                                     // The two magnifications come first, matching a[0]
                                                     // and a[1]; they turn 8 x 6 pixels into 20 x 9.
                                                     std::vector<double> in{2.5, 1.5};
                                                     const auto v = oracleInput(*img);
                                                     in.insert(in.end(), v.begin(), v.end());
                                                     return in;
                                                 }());
    auto grey = valuesOf(*ZuPixelFilter::magnifyBicubic(*img, 2.5, 1.5));
    const auto color = valuesOf(*ZuPixelFilter::magnifyBicubicColor(*img, 2.5, 1.5));
    // The oracle prints two results of 180 values each, hence the factor 2. The assertion stops
    // the test before two lists of different length are compared.
    ASSERT_EQ(grey.size() * 2, expected.size());
    // Appending colour to grey rebuilds the order in which the oracle prints them.
    grey.insert(grey.end(), color.begin(), color.end());
    EXPECT_EQ(grey, expected);
}

TEST(PixelGeometry, RotateByZeroCopiesAllButTheLastRowAndColumn) {
    // The values stay within -500 to 500, so the filler 4242 cannot be mistaken for a copied
    // pixel. It reveals that rotate leaves points without a sample alone, where the affine forms
    // write 0.
    auto src = randomImage(7, 6, Depth::BP16, -500, 500, 9);
    auto dst = std::make_shared<Image>(7, 6, Depth::BP16);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 7; ++x)
            dst->setValue(x, y, 4242);
    EXPECT_EQ(&ZuPixelFilter::rotate(*src, 3, 3, 0.0, *dst), dst.get());
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(dst->getValue(x, y), x == 6 || y == 5 ? 4242 : src->getValue(x, y)) << x << ", " << y;
    // A destination smaller than the source keeps what it holds.
    auto small = std::make_shared<Image>(3, 3, Depth::BP16);
    EXPECT_NO_THROW(ZuPixelFilter::rotate(*src, 3, 3, 0.5, *small));
}

TEST(PixelGeometry, RotateSkipsTheSamePointsOnImagesAndViews) {
    // The in-memory image skips points outside without raising; a view
    // raises and catches: both leave the same pixels.
    using Crop = zupkg::fund::pixels::ZuCroppingPixels;
    // The centres lie inside the image, on its corner and outside it, and the angles go up to a
    // half turn, so the number of skipped points varies widely between the cases.
    for (double angle : {0.0, 0.3, -1.1, 2.5, 3.141592653589793})
        for (auto [cx, cy] : {std::pair{8, 6}, std::pair{0, 0}, std::pair{-3, 20}}) {
            SCOPED_TRACE(std::to_string(angle) + " " + std::to_string(cx) + " " + std::to_string(cy));
            auto src = randomImage(17, 13, Depth::BP16, -900, 900, 12);
            // The corners of a crop are inclusive: 0 to 16 and 0 to 12 cover all 17 x 13 pixels,
            // so both calls see the same source values.
            Crop view(src, 0, 0, 16, 12);
            auto a = randomImage(17, 13, Depth::BP16, 0, 9, 13);
            // Both destinations start from the same random values, so pixels that rotate skips
            // also have to agree, and a stray write in one of the two shows up.
            auto b = std::make_shared<Image>(*a);
            ZuPixelFilter::rotate(*src, cx, cy, angle, *a);
            ZuPixelFilter::rotate(view, cx, cy, angle, *b);
            EXPECT_EQ(valuesOf(*a), valuesOf(*b));
        }
}

TEST(PixelGeometry, RotatePnmTurnsUnsignedValuesAndReportsAMissingImage) {
    auto buffer = randomImage(6, 5, Depth::BP8, 0, 255, 10);
    auto pnm = std::make_shared<zupkg::fund::pnm::ZuPnm>(buffer);
    auto turned = ZuPixelFilter::rotate(pnm, 0.0);
    ASSERT_TRUE(turned);
    EXPECT_NE(turned.get(), pnm.get());
    EXPECT_EQ(turned->depth(), Depth::BP8);
    // The bounds stop before the last row and column of the 6 x 5 image, which the rotation does
    // not copy even at angle 0.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(turned->getValue(x, y), buffer->getValue(x, y)) << x << ", " << y;
    int reports = 0;
    // The hook counts reports, so the test can tell that the missing image was reported exactly
    // once and not thrown or passed over in silence.
    ZuDebug::setDisplayHook([&](const jsem::Failure&, const std::string&) { ++reports; });
    // The call hands back the mode that was active before. It is process-wide state and is put
    // back below, so later tests meet the usual treatment of failures.
    const int32_t mode = ZuDebug::selectExceptionTreater(ZuDebug::ET_DISPLAYING_STACK_TRACE);
    EXPECT_EQ(ZuPixelFilter::rotate(std::shared_ptr<zupkg::fund::pnm::ZuPnm>(), 1.0), nullptr);
    ZuDebug::selectExceptionTreater(mode);
    // The hook holds a reference to the local counter, so it has to be removed before this
    // function returns.
    ZuDebug::setDisplayHook(nullptr);
    EXPECT_EQ(reports, 1);
}

// The crop covers the whole image but is reached through its accessors, so equal results show that
// the direct path and the accessor path compute the same thing.
TEST(PixelGeometry, TypedAndPerPixelPathsAgreeOnEveryDepth) {
    using Crop = zupkg::fund::pixels::ZuCroppingPixels;
    const auto m = matrixOf({{0.9, -0.2, 2}, {0.25, 1.1, -1}, {0, 0, 1}});
    for (Depth depth : {Depth::BP8, Depth::BP16, Depth::BP32}) {
        SCOPED_TRACE(static_cast<int>(depth));
        // The range -120 to 120 fits a signed byte, so the same values can be used at all three
        // depths, negative ones included.
        auto a = randomImage(13, 11, depth, -120, 120, 11);
        Crop view(a, 0, 0, 12, 10);
        EXPECT_EQ(valuesOf(*ZuPixelFilter::geometricTransformBaseOnAffineMatrix(*a, m)),
                  valuesOf(*ZuPixelFilter::geometricTransformBaseOnAffineMatrix(view, m)));
        EXPECT_EQ(valuesOf(*ZuPixelFilter::geometricTransformColor(*a, m, nullptr)),
                  valuesOf(*ZuPixelFilter::geometricTransformColor(view, m, nullptr)));
        EXPECT_EQ(valuesOf(*ZuPixelFilter::magnifyBicubic(*a, 1.7, 2.2)),
                  valuesOf(*ZuPixelFilter::magnifyBicubic(view, 1.7, 2.2)));
        // The horizontal factor 0.8 shrinks the image to 10 columns while 1.3 enlarges it to 14
        // rows, so both directions are covered in one call.
        EXPECT_EQ(valuesOf(*ZuPixelFilter::magnifyBicubicColor(*a, 0.8, 1.3)),
                  valuesOf(*ZuPixelFilter::magnifyBicubicColor(view, 0.8, 1.3)));
    }
}

} // namespace
