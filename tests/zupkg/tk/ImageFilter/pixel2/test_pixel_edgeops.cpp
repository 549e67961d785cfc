// The Prewitt, Sobel and Roberts operators against numpy slicing formulas,
// their direction forms, non-peak suppression by sector and the multi-scale
// edge strength with its reports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../pixel/PixelTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/pixels/ZuCroppingPixels.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::fund::debug::ZuDebug;
using zupkg::tk::ImageFilter::ZuImageFilterException;
using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;
using Pixels = ZuPixelFilter::ZuPixels;

// Marks pixels that an operator must leave alone. The script below writes the same number outside
// the interior, so the two must be changed together.
constexpr int32_t kUntouched = 31111;

// BP32 by default, so that derivatives and scaled angles fit without wrapping.
std::shared_ptr<Image> filled(int32_t xs, int32_t ys, Depth depth = Depth::BP32) {
    auto img = std::make_shared<Image>(xs, ys, depth);
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x)
            img->setValue(x, y, kUntouched);
    return img;
}

// The oracle prints gx, gy, magnitude, angle form and code form planes,
// each over the whole image with kUntouched outside the interior.
const std::string kGradients = R"(
import sys
import numpy as np
a = np.loadtxt(sys.argv[1])
kind, scale, dpc = int(a[0]), a[1], a[2]
xs, ys = int(a[3]), int(a[4])
f = a[5:5 + xs * ys].astype(np.int64).reshape(ys, xs)
if kind == 2:
    d1 = f[1:, 1:] - f[:-1, :-1]
    d2 = f[1:, :-1] - f[:-1, 1:]
    gx, gy, box = d1, d2, (slice(0, ys - 1), slice(0, xs - 1))
else:
    c = 2 if kind == 1 else 1
    gx = f[:-2, 2:] + c * f[1:-1, 2:] + f[2:, 2:] - f[:-2, :-2] - c * f[1:-1, :-2] - f[2:, :-2]
    gy = f[2:, :-2] + c * f[2:, 1:-1] + f[2:, 2:] - f[:-2, :-2] - c * f[:-2, 1:-1] - f[:-2, 2:]
    box = (slice(1, ys - 1), slice(1, xs - 1))
ang = np.arctan2(gy.astype(np.float64), gx.astype(np.float64))
angle = np.rint(scale * (ang / np.pi * 180))
code = np.floor(np.where(ang < 0, ang + 2 * np.pi, ang) * 180 / np.pi / dpc + 0.5)
outs = []
for plane in (gx, gy, np.abs(gx) + np.abs(gy), angle, code):
    o = np.full((ys, xs), 31111.0)
    o[box] = plane
    outs.append(o)
print(' '.join(repr(float(v)) for o in outs for v in o.ravel()))
)";

// Puts kind, scale and degrees per code in front of the image, in the order the script reads them.
// The script prints all five planes in any case, so a caller that skips the angle or the code
// plane can pass any scale, or any dpc other than 0, for it.
std::vector<double> gradientOracle(int kind, double scale, double dpc, const Image& img) {
    std::vector<double> in{static_cast<double>(kind), scale, dpc};
    const auto v = oracleInput(img);
    in.insert(in.end(), v.begin(), v.end());
    return testsupport::runOracle(kGradients, in);
}

// Cuts plane index out of the joined output: 0 gx, 1 gy, 2 magnitude, 3 angle form, 4 code form.
// For n = 357, plane 2 is the range from 714 up to but not including 1071.
std::vector<double> plane(const std::vector<double>& all, int index, size_t n) {
    return {all.begin() + static_cast<std::ptrdiff_t>(index * n),
            all.begin() + static_cast<std::ptrdiff_t>((index + 1) * n)};
}

// Lets one test body run all three operators, which share one parameter order: source, gx, gy,
// magnitude, direction, scale.
struct GradientCase {
    const char* name;
    int kind; // 0 Prewitt, 1 Sobel, 2 Roberts
    std::function<void(const ZuPixelFilter::ZuConstPixels&, Pixels&, Pixels&, Pixels&, Pixels&, double)> run;
};

// The numbers must match the script, where 1 doubles the middle weights and 2 switches to diagonal
// differences and a larger interior.
const GradientCase kGradientCases[] = {
    {"prewittFilter", 0, ZuPixelFilter::prewittFilter},
    {"sobelFilter", 1, ZuPixelFilter::sobelFilter},
    {"robertsFilter", 2, ZuPixelFilter::robertsFilter},
};

TEST(PixelEdgeOps, GradientOperatorsAgainstNumpySlicingFormulas) {
    // Small values keep the derivatives within the look-up of small
    // gradients, large ones outside it.
    for (int32_t range : {3000, 12})
        for (const GradientCase& c : kGradientCases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(range));
            auto src = randomImage(21, 17, Depth::BP16, -range, range, 5u + static_cast<unsigned>(c.kind));
            const size_t n = 21 * 17;
            // Scale 100 gives directions in hundredths of a degree. The 45 affects only the code
            // plane, which is not compared here.
            const auto expected = gradientOracle(c.kind, 100.0, 45, *src);
            auto gx = filled(21, 17), gy = filled(21, 17), mag = filled(21, 17), dir = filled(21, 17);
            c.run(*src, *gx, *gy, *mag, *dir, 100.0);
            // The whole planes are compared, so the marked border is checked together with the
            // interior.
            EXPECT_EQ(valuesOf(*gx), plane(expected, 0, n));
            EXPECT_EQ(valuesOf(*gy), plane(expected, 1, n));
            EXPECT_EQ(valuesOf(*mag), plane(expected, 2, n));
            EXPECT_EQ(valuesOf(*dir), plane(expected, 3, n));
        }
}

TEST(PixelEdgeOps, SobelCodesAgainstNumpyOnSignedAndLowByteValues) {
    for (int32_t range : {2000, 10}) {
        auto src = randomImage(19, 15, Depth::BP16, -range, range, 8);
        const size_t n = 19 * 15;
        // 7 does not divide 360, so it tests codes whose last sector is cut short.
        for (int32_t dpc : {45, 30, 7}) {
            SCOPED_TRACE(std::to_string(dpc) + " " + std::to_string(range));
            // The scale of 1.0 feeds only the angle plane, which sobel does not produce.
            const auto expected = gradientOracle(1, 1.0, dpc, *src);
            auto mag = filled(19, 15), dir = filled(19, 15);
            ZuPixelFilter::sobel(*src, *mag, *dir, dpc);
            EXPECT_EQ(valuesOf(*mag), plane(expected, 2, n));
            EXPECT_EQ(valuesOf(*dir), plane(expected, 4, n));
        }
    }
    auto src = randomImage(19, 15, Depth::BP16, -2000, 2000, 8);
    const size_t n = 19 * 15;
    // sobelUnsigned sees only the low byte of the unsigned value.
    auto lowByte = std::make_shared<Image>(19, 15, Depth::BP16);
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 19; ++x)
            lowByte->setValue(x, y, src->getUnsignedValue(x, y) & 0xff);
    const auto expected = gradientOracle(1, 1.0, 45, *lowByte);
    auto mag = filled(19, 15), dir = filled(19, 15);
    ZuPixelFilter::sobelUnsigned(*src, *mag, *dir, 45);
    EXPECT_EQ(valuesOf(*mag), plane(expected, 2, n));
    EXPECT_EQ(valuesOf(*dir), plane(expected, 4, n));
}

TEST(PixelEdgeOps, DirectionsOfALargeImageFollowItsDerivatives) {
    // A megapixel image takes the wider look-up of small gradients; values
    // within +-45 give derivatives on both sides of it. Each direction must
    // be the form of the derivatives written beside it.
    const int32_t xs = 1100, ys = 1000;
    // The Sobel weights on either side add up to 4, so a derivative can reach 8 * 45 = 360, past
    // the 256 that is counted below.
    auto src = randomImage(xs, ys, Depth::BP16, -45, 45, 21);
    Image gx(xs, ys, Depth::BP32), gy(xs, ys, Depth::BP32), mag(xs, ys, Depth::BP32),
        dir(xs, ys, Depth::BP32);
    ZuPixelFilter::sobelFilter(*src, gx, gy, mag, dir, 100.0);
    Image codeMag(xs, ys, Depth::BP32), code(xs, ys, Depth::BP32);
    // 30 degrees per code gives a second direction form of the same derivatives.
    ZuPixelFilter::sobel(*src, codeMag, code, 30);
    int64_t beyond = 0, wrong = 0;
    for (int32_t y = 1; y < ys - 1; ++y)
        for (int32_t x = 1; x < xs - 1; ++x) {
            // The derivatives come from the images the filter wrote, so this checks the directions
            // against them and not the derivatives themselves.
            const double a = std::atan2(gy.getValue(x, y), gx.getValue(x, y));
            // nearbyint rounds halves to even in the default rounding mode, as np.rint does in the
            // script.
            const auto angle = static_cast<int32_t>(std::nearbyint(100.0 * (a / 3.141592653589793 * 180)));
            // Codes count from 0 to 360 degrees, so negative angles gain a full turn first: -90
            // becomes 270, which is code 9 at 30 degrees per code.
            const double full = a < 0 ? a + 6.283185307179586 : a;
            const auto c = static_cast<int32_t>(std::floor(full * 180 / 3.141592653589793 / 30 + 0.5));
            // Mismatches are summed and checked once, since an assertion per pixel would run over
            // a million times and could print as many messages.
            wrong += dir.getValue(x, y) != angle || code.getValue(x, y) != c;
            beyond += std::abs(gx.getValue(x, y)) >= 256 || std::abs(gy.getValue(x, y)) >= 256;
        }
    EXPECT_EQ(wrong, 0);
    // Makes sure the random image really produced derivatives outside the small range; without
    // them the test would pass without covering that path.
    EXPECT_GT(beyond, 100);
}

TEST(PixelEdgeOps, ConstantImageGivesZeroEverywhereInside) {
    auto src = imageOf(std::vector<std::vector<int32_t>>(6, std::vector<int32_t>(7, 55)));
    for (const GradientCase& c : kGradientCases) {
        auto gx = filled(7, 6), gy = filled(7, 6), mag = filled(7, 6), dir = filled(7, 6);
        c.run(*src, *gx, *gy, *mag, *dir, 100.0);
        // Roberts uses a 2 x 2 window and starts at 0, while the 3 x 3 operators start at 1. All
        // of them stop before the last column and row, hence the shared upper bounds of 6 and 5.
        const int32_t x0 = c.kind == 2 ? 0 : 1, y0 = x0;
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 7; ++x) {
                // A flat interior must be written as 0, direction included, since atan2(0, 0) is
                // 0; pixels outside it must keep the mark.
                const bool inside = x >= x0 && x < 6 && y >= y0 && y < 5;
                for (const auto* p : {gx.get(), gy.get(), mag.get(), dir.get()})
                    EXPECT_EQ(p->getValue(x, y), inside ? 0 : kUntouched) << c.name << " " << x << ", " << y;
            }
    }
    auto mag = filled(7, 6), dir = filled(7, 6);
    ZuPixelFilter::sobel(*src, *mag, *dir);
    EXPECT_EQ(dir->getValue(3, 3), 0);
}

// The step lies between columns 4 and 5, and the windows of both columns reach across it. Both get
// the same magnitude, and a pixel is suppressed only by a strictly larger neighbour, so the edge
// stays two pixels wide.
TEST(PixelEdgeOps, VerticalStepIsKeptOnBothSidesByNonPeakSuppression) {
    std::vector<std::vector<int32_t>> rows(8, std::vector<int32_t>(10, 0));
    for (auto& row : rows)
        for (int32_t x = 5; x < 10; ++x)
            row[static_cast<size_t>(x)] = 100;
    auto src = imageOf(rows, Depth::BP16);
    auto gx = filled(10, 8), gy = filled(10, 8), mag = filled(10, 8), dir = filled(10, 8);
    ZuPixelFilter::sobelFilter(*src, *gx, *gy, *mag, *dir, 100.0);
    auto code = filled(10, 8), cmag = filled(10, 8), out = filled(10, 8);
    ZuPixelFilter::sobel(*src, *cmag, *code);
    ZuPixelFilter::suppressNonPeaks(*cmag, *code, *out);
    for (int32_t y = 1; y < 7; ++y)
        for (int32_t x = 1; x < 9; ++x) {
            // The Sobel weights 1 + 2 + 1 times the step of 100 give 400.
            const int32_t edge = x == 4 || x == 5 ? 400 : 0;
            EXPECT_EQ(gx->getValue(x, y), edge) << x;
            EXPECT_EQ(gy->getValue(x, y), 0);
            EXPECT_EQ(dir->getValue(x, y), 0);
            EXPECT_EQ(code->getValue(x, y), 0);
            EXPECT_EQ(out->getValue(x, y), edge) << x;
        }
    // The suppression has no full neighbourhood at the border and leaves those pixels of the
    // output as they were.
    EXPECT_EQ(out->getValue(0, 3), kUntouched);
    EXPECT_EQ(out->getValue(9, 3), kUntouched);
}

TEST(PixelEdgeOps, DirectionFormsAtChosenAngles) {
    // gy < 0 with gx = 0 is -90 degrees: -9000 at scale 100, code 6 (270 degrees).
    auto falling = imageOf({{9, 9, 9}, {5, 5, 5}, {0, 0, 0}});
    auto gx = filled(3, 3), gy = filled(3, 3), mag = filled(3, 3), dir = filled(3, 3);
    ZuPixelFilter::sobelFilter(*falling, *gx, *gy, *mag, *dir, 100.0);
    EXPECT_EQ(gx->getValue(1, 1), 0);
    // gy is the lower row minus the upper one: 0 - (9 + 18 + 9) = -36.
    EXPECT_LT(gy->getValue(1, 1), 0);
    EXPECT_EQ(dir->getValue(1, 1), -9000);
    // About 350 degrees: gx = 1000, gy = -176 gives code 8 with 45 per code.
    // Built so that gx = 4 * a and gy = 4 * b: a ramp along x and a small one along -y.
    auto img = std::make_shared<Image>(3, 3, Depth::BP32);
    // Along x the two outer columns differ by 250 and along y the two outer rows by -44. Times the
    // weight sum 4 this gives gx = 1000 and gy = -176, so the magnitude |gx| + |gy| is 1176.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            img->setValue(x, y, 125 * x - 22 * y);
    auto mag2 = filled(3, 3), code = filled(3, 3);
    ZuPixelFilter::sobel(*img, *mag2, *code, 45);
    // About 350.02 degrees. Above 337.5 the rounding goes up to the next code: 350.02 / 45 + 0.5
    // is 8.28, so the code is 8 and is not wrapped back to 0. Code that reads directions must
    // therefore accept both 0 and 8 for the same axis.
    const double degrees = std::atan2(-176.0, 1000.0) * 180 / 3.141592653589793 + 360;
    ASSERT_GT(degrees, 337.5);
    EXPECT_EQ(code->getValue(1, 1), 8);
    EXPECT_EQ(mag2->getValue(1, 1), 1176);
    // The code is a division by the degrees per code, so 0 is refused.
    EXPECT_THROW(ZuPixelFilter::sobel(*img, *mag2, *code, 0), ZuImageFilterException);
}

TEST(PixelEdgeOps, SobelUnsignedCountsTheLowByteOnly) {
    // 300 is 44 in its low byte: a step of 44, not 300.
    auto src = imageOf({{0, 0, 300}, {0, 0, 300}, {0, 0, 300}}, Depth::BP16);
    auto mag = filled(3, 3), dir = filled(3, 3);
    ZuPixelFilter::sobelUnsigned(*src, *mag, *dir, 45);
    EXPECT_EQ(mag->getValue(1, 1), 4 * 44);
    // Writes over the same two images, so the second magnitude replaces the first: 1200 against
    // 176.
    ZuPixelFilter::sobel(*src, *mag, *dir, 45);
    EXPECT_EQ(mag->getValue(1, 1), 4 * 300);
}

TEST(PixelEdgeOps, SuppressNonPeaksComparesAlongTheCodedSector) {
    // One magnitude per neighbour pair, only that pair's second neighbour
    // above the centre (5); the direction is given in degrees (1 per code).
    enum Sector { H, D, V, A };
    const std::vector<std::vector<int32_t>> magnitudes[] = {
        {{1, 1, 1}, {1, 5, 9}, {1, 1, 1}}, // H: (x - 1, y), (x + 1, y)
        {{1, 1, 1}, {1, 5, 1}, {1, 1, 9}}, // D: (x - 1, y - 1), (x + 1, y + 1)
        {{1, 1, 1}, {1, 5, 1}, {1, 9, 1}}, // V: (x, y - 1), (x, y + 1)
        {{1, 1, 1}, {1, 5, 1}, {9, 1, 1}}, // A: (x + 1, y - 1), (x - 1, y + 1)
    };
    struct Case {
        int32_t degrees;
        Sector sector;
    };
    // The degrees sit on either side of the sector limits at 22.5, 67.5, 112.5 and so on, and the
    // pattern repeats after 180 because opposite directions share a neighbour pair. -40 and 400
    // lie outside the full turn and fall to the horizontal pair without being wrapped: 400 wrapped
    // would be 40, in D.
    for (const Case c :
         {Case{0, H},   Case{22, H},  Case{23, D},  Case{67, D},  Case{68, V},  Case{112, V}, Case{113, A},
          Case{157, A}, Case{158, H}, Case{202, H}, Case{203, D}, Case{247, D}, Case{248, V}, Case{292, V},
          Case{293, A}, Case{337, A}, Case{338, H}, Case{360, H}, Case{-40, H}, Case{400, H}})
        for (int k = 0; k < 4; ++k) {
            // All four patterns are tried for a direction. The 9 must suppress the centre when it
            // lies on the coded pair and must be ignored in the other three.
            auto m = imageOf(magnitudes[k]);
            // A 3 x 3 image has one interior pixel, so only the centre direction counts.
            auto d = imageOf({{0, 0, 0}, {0, c.degrees, 0}, {0, 0, 0}});
            auto out = filled(3, 3);
            ZuPixelFilter::suppressNonPeaks(*m, *d, *out, 1);
            EXPECT_EQ(out->getValue(1, 1), k == c.sector ? 0 : 5) << c.degrees << " with pair " << k;
            EXPECT_EQ(out->getValue(0, 0), kUntouched);
        }
    // Code 2 at 45 degrees per code is vertical: the larger horizontal
    // neighbours do not count.
    auto m = imageOf({{0, 1, 0}, {9, 5, 9}, {0, 0, 0}});
    auto d = imageOf({{0, 0, 0}, {0, 2, 0}, {0, 0, 0}});
    auto out = filled(3, 3);
    // The same rule through the name restrainNonPeaks: 2 * 45 = 90 degrees compares with 1 above
    // and 0 below, so 5 stays although 9 lies on both sides.
    ZuPixelFilter::restrainNonPeaks(*m, *d, *out, 45);
    EXPECT_EQ(out->getValue(1, 1), 5);
    // Equal neighbours keep the pixel.
    auto row = imageOf({{0, 0, 0, 0}, {5, 5, 5, 5}, {0, 0, 0, 0}});
    auto zero = imageOf({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    auto kept = filled(4, 3);
    // The middle pixels of a plateau have neighbours of 5 on both sides; the comparison is strict,
    // so neither is removed.
    ZuPixelFilter::suppressNonPeaks(*row, *zero, *kept);
    EXPECT_EQ(kept->getValue(1, 1), 5);
    EXPECT_EQ(kept->getValue(2, 1), 5);
}

TEST(PixelEdgeOps, SuppressNonPeaksIntoItsOwnMagnitudeSeesEarlierSuppressions) {
    // Along x, left to right: 5 is suppressed by 6, after which 4 no longer
    // has the larger neighbour it has in an untouched magnitude.
    const std::vector<std::vector<int32_t>> rows{{0, 0, 0, 0, 0, 0}, {0, 6, 5, 4, 3, 0}, {0, 0, 0, 0, 0, 0}};
    // Direction 0 everywhere, so only the left and right neighbours are compared.
    auto zero = imageOf(std::vector<std::vector<int32_t>>(3, std::vector<int32_t>(6, 0)));
    auto m = imageOf(rows);
    auto out = filled(6, 3);
    ZuPixelFilter::suppressNonPeaks(*m, *zero, *out);
    auto self = imageOf(rows);
    // Source and output are one image here, so the pixel to the left has already been replaced
    // when the next is compared. At x = 3 the left neighbour is 0 instead of 5 and the right one
    // is 3, so 4 stays; then 3 is removed by the 4.
    ZuPixelFilter::suppressNonPeaks(*self, *zero, *self);
    auto line = [](const Image& p) {
        std::vector<int32_t> v;
        for (int32_t x = 1; x < 5; ++x)
            v.push_back(p.getValue(x, 1));
        return v;
    };
    EXPECT_EQ(line(*out), (std::vector<int32_t>{6, 0, 0, 0}));
    EXPECT_EQ(line(*self), (std::vector<int32_t>{6, 0, 4, 0}));
}

// Counts the failures handed to the debug convention while alive.
class CountingReports {
public:
    // Switches failures to the display mode and keeps the value that is handed back, for the
    // destructor. The hook captures this, so the object must stay in place while it is installed
    // and must not be copied or moved.
    CountingReports() : mode_(ZuDebug::selectExceptionTreater(ZuDebug::ET_DISPLAYING_STACK_TRACE)) {
        ZuDebug::setDisplayHook([this](const jsem::Failure&, const std::string&) { ++count; });
    }
    // The hook has to go before the object does, as it would otherwise count into a dead one. It
    // is cleared and not set back to an earlier hook, so two instances must not overlap.
    ~CountingReports() {
        ZuDebug::selectExceptionTreater(mode_);
        ZuDebug::setDisplayHook(nullptr);
    }
    // Read directly by the tests; it grows by one with each call of the hook.
    int count = 0;

private:
    // The treater to select again at the end.
    int32_t mode_;
};

TEST(PixelEdgeOps, RosenfeldWithRadiusOneOnAVerticalStep) {
    std::vector<std::vector<int32_t>> rows(5, std::vector<int32_t>(8, 0));
    for (auto& row : rows)
        for (int32_t x = 4; x < 8; ++x)
            row[static_cast<size_t>(x)] = 100;
    auto src = imageOf(rows, Depth::BP16);
    CountingReports reports;
    // With radius 1 the strength along x is f(x + 1) - f(x), so only column 3, just left of the
    // step, sees the difference of 100.
    auto out = ZuPixelFilter::rosenfeld(*src, {1});
    EXPECT_EQ(out->depth(), Depth::BP16);
    // Strengths: 100 just left of the step, 0 elsewhere inside; the last
    // column and row stay 0 and are reported once each.
    for (int32_t y = 0; y < 4; ++y) {
        // The strengths are stretched so that the largest becomes 65535: (100 - 0) / (100 - 0) *
        // 65535. A signed 16-bit read shows this as -1, so callers need getUnsignedValue.
        EXPECT_EQ(out->getValue(3, y), -1) << y; // 65535 in 16 signed bits
        EXPECT_EQ(out->getUnsignedValue(3, y), 65535);
        EXPECT_EQ(out->getValue(2, y), 0);
        EXPECT_EQ(out->getValue(7, y), 0);
    }
    // 5 pixels of the last column and 7 more of the last row.
    EXPECT_EQ(reports.count, 5 + 7);
}

TEST(PixelEdgeOps, RosenfeldReportsOncePerScaleAndAgreesWithNumpy) {
    auto src = randomImage(12, 10, Depth::BP16, 0, 400, 13);
    const std::vector<int32_t> radii{1, 2};
    CountingReports reports;
    auto out = ZuPixelFilter::rosenfeld(*src, radii);
    // Scale 1 fails on the last column and row; scale 2 also on the first
    // column and row and on the two last ones.
    int expected = 0;
    // Counts the pixel and scale pairs whose window leaves the image. Radius 1 fits on 11 * 9
    // pixels and fails on 21; radius 2 fits on 9 * 7 and fails on 57; together that makes 78
    // reports.
    for (int32_t x = 0; x < 12; ++x)
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t t : radii)
                expected += (x + t >= 12 || x - t + 1 < 0 || y + t >= 10 || y - t + 1 < 0) ? 1 : 0;
    EXPECT_EQ(reports.count, expected);
    // The strength is the product over the scales that fit; one that does not is skipped, so at x
    // = 0 radius 1 alone counts. The extremes are updated after each scale and so include the
    // partial products, which affects the final stretch. The radii are written out again in the
    // script and must match those above.
    const auto oracle = testsupport::runOracle(R"(
import sys
import numpy as np
a = np.loadtxt(sys.argv[1])
xs, ys = int(a[0]), int(a[1])
f = a[2:2 + xs * ys].reshape(ys, xs)
val = np.zeros((ys, xs))
big, small = -1.0, np.finfo(np.float64).max
for x in range(xs):
    for y in range(ys):
        p = 1.0
        for t in (1, 2):
            if x + t >= xs or x - t + 1 < 0 or y + t >= ys or y - t + 1 < 0:
                continue
            gx = sum(f[y, x + u] - f[y, x - u + 1] for u in range(1, t + 1))
            gy = sum(f[y + u, x] - f[y - u + 1, x] for u in range(1, t + 1))
            p = p * np.sqrt((gx / t) ** 2 + (gy / t) ** 2)
            val[y, x] = p
            big, small = max(big, p), min(small, p)
o = np.trunc((val - small) / (big - small) * 65535).astype(np.int64)
o = ((o + 32768) % 65536) - 32768
print(' '.join(str(int(v)) for v in o.ravel()))
)",
                                               oracleInput(*src));
    EXPECT_EQ(valuesOf(*out), oracle);
}

TEST(PixelEdgeOps, RosenfeldDegenerateInputs) {
    auto flat = imageOf(std::vector<std::vector<int32_t>>(4, std::vector<int32_t>(4, 3)));
    CountingReports reports;
    // All strengths are equal, so the range to stretch by is zero; the output must still be plain
    // zeros. The empty list of radii below has no strength at all and must end the same way.
    EXPECT_EQ(valuesOf(*ZuPixelFilter::rosenfeld(*flat, {1})), std::vector<double>(16, 0.0));
    EXPECT_EQ(valuesOf(*ZuPixelFilter::rosenfeld(*flat, {})), std::vector<double>(16, 0.0));
    // Radius 1 on this 4 x 4 image would report 7 border pixels. That the count does not move for
    // {1, 0} shows that the whole list is checked before the first scale runs.
    const int before = reports.count;
    EXPECT_THROW(ZuPixelFilter::rosenfeld(*flat, {1, 0}), ZuImageFilterException);
    EXPECT_THROW(ZuPixelFilter::rosenfeld(*flat, {-2}), ZuImageFilterException);
    EXPECT_EQ(reports.count, before);
}

TEST(PixelEdgeOps, OutputsSmallerThanTheSourceAreRefusedBeforeAnyWrite) {
    auto src = randomImage(6, 6, Depth::BP16, 0, 50, 14);
    // One column short. The small image takes a different role from call to call: direction, gx,
    // magnitude, and the direction input of the suppression.
    auto ok = filled(6, 6), small = filled(5, 6);
    EXPECT_THROW(ZuPixelFilter::sobelFilter(*src, *ok, *ok, *ok, *small, 1.0), jsem::IndexError);
    EXPECT_THROW(ZuPixelFilter::robertsFilter(*src, *small, *ok, *ok, *ok, 1.0), jsem::IndexError);
    EXPECT_THROW(ZuPixelFilter::sobel(*src, *small, *ok), jsem::IndexError);
    EXPECT_THROW(ZuPixelFilter::suppressNonPeaks(*src, *small, *ok), jsem::IndexError);
    // ok was an output in all four calls, so any pixel written before a refusal would show here.
    EXPECT_EQ(valuesOf(*ok), std::vector<double>(36, kUntouched));
}

TEST(PixelEdgeOps, TypedAndPerPixelPathsAgreeOnEveryDepth) {
    using Crop = zupkg::fund::pixels::ZuCroppingPixels;
    // The mark does not fit into 8 bits, which does no harm here, because the two runs are
    // compared with each other and not with the mark.
    for (Depth depth : {Depth::BP8, Depth::BP16, Depth::BP32}) {
        SCOPED_TRACE(static_cast<int>(depth));
        auto src = randomImage(14, 11, depth, -120, 120, 15);
        // The last two numbers are the inclusive far corner, so the view covers the whole 14 x 11
        // image and must give the same results as the image itself.
        Crop view(src, 0, 0, 13, 10);
        // Runs all operators on one source and returns their outputs joined in a fixed order, so
        // that a single comparison covers them.
        auto run = [&](const ZuPixelFilter::ZuConstPixels& s, bool viewed) {
            std::vector<std::shared_ptr<Image>> o;
            for (int i = 0; i < 4; ++i)
                o.push_back(filled(14, 11, depth));
            std::vector<double> all;
            // The four outputs are reused by the next operator, so their values have to be copied
            // out after each step. They are read from the images even when the writes went through
            // views, as a view writes into the image beneath it.
            auto keep = [&] {
                for (auto& p : o) {
                    const auto v = valuesOf(*p);
                    all.insert(all.end(), v.begin(), v.end());
                }
            };
            // Views of the outputs too, so that the writes take the accessors' path.
            std::vector<std::shared_ptr<Crop>> w;
            for (auto& p : o)
                w.push_back(std::make_shared<Crop>(p, 0, 0, 13, 10));
            // Picks the image or its view, so the calls below are the same for both runs.
            auto out = [&](int i) -> Pixels& {
                return viewed ? static_cast<Pixels&>(*w[static_cast<size_t>(i)])
                              : static_cast<Pixels&>(*o[static_cast<size_t>(i)]);
            };
            ZuPixelFilter::prewittFilter(s, out(0), out(1), out(2), out(3), 100.0);
            keep();
            ZuPixelFilter::sobelFilter(s, out(0), out(1), out(2), out(3), 10.0);
            keep();
            ZuPixelFilter::robertsFilter(s, out(0), out(1), out(2), out(3), 1.0);
            keep();
            // sobel and sobelUnsigned fill two images each, so one keep() covers both.
            ZuPixelFilter::sobel(s, out(0), out(1), 45);
            ZuPixelFilter::sobelUnsigned(s, out(2), out(3), 30);
            keep();
            // The source serves as the magnitude, and out(1) still holds the codes that sobel
            // wrote at 45 degrees. This call must therefore stay after that one and use the same
            // 45.
            ZuPixelFilter::suppressNonPeaks(s, out(1), out(3), 45);
            keep();
            // rosenfeld returns its own image and so is appended directly. Radius 3 does not fit
            // near any side, which adds border cases for both paths.
            const auto r = valuesOf(*ZuPixelFilter::rosenfeld(s, {1, 3}));
            all.insert(all.end(), r.begin(), r.end());
            return all;
        };
        // rosenfeld reports its border pixels through the debug hook, which this object takes over
        // for both runs; the count itself is not used.
        CountingReports quiet;
        EXPECT_EQ(run(*src, false), run(view, true));
    }
}

TEST(PixelEdgeOps, ASourceThatIsAlsoAnOutputSeesTheWritesInScanOrder) {
    // Per pixel, x outer and y inner: writing gx into the source changes
    // the later windows. The in-memory image and a view of it agree.
    for (Depth depth : {Depth::BP16, Depth::BP32}) {
        auto a = randomImage(9, 8, depth, -50, 50, 16);
        // Both copies must be taken before the first filter call, which overwrites a with gx.
        auto b = std::make_shared<Image>(*a);
        auto ref = std::make_shared<Image>(*a);
        auto o1 = filled(9, 8, depth), o2 = filled(9, 8, depth), o3 = filled(9, 8, depth);
        ZuPixelFilter::sobelFilter(*a, *a, *o1, *o2, *o3, 1.0);
        // The inclusive corner (8, 7) makes the view cover all 9 x 8 pixels of b.
        zupkg::fund::pixels::ZuCroppingPixels view(b, 0, 0, 8, 7);
        auto p1 = filled(9, 8, depth), p2 = filled(9, 8, depth), p3 = filled(9, 8, depth);
        // The view is source and gx output at once, like a above, so the writes reach b and are
        // seen by later windows.
        ZuPixelFilter::sobelFilter(view, view, *p1, *p2, *p3, 1.0);
        // a and b now hold gx instead of the source, so this compares the derivative written in
        // place.
        EXPECT_EQ(valuesOf(*a), valuesOf(*b));
        EXPECT_EQ(valuesOf(*o2), valuesOf(*p2));
        // And the result differs from reading an untouched copy.
        auto q0 = filled(9, 8, depth), q1 = filled(9, 8, depth), q2 = filled(9, 8, depth),
             q3 = filled(9, 8, depth);
        ZuPixelFilter::sobelFilter(*ref, *q0, *q1, *q2, *q3, 1.0);
        // Guards the test: if gy came out the same as from the untouched copy, the operator would
        // have read a private copy of its source and the order of the writes would not matter.
        EXPECT_NE(valuesOf(*q1), valuesOf(*o1));
    }
}

} // namespace
