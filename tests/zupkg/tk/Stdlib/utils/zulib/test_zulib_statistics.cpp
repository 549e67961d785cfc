// The measuring family against numpy versions of the same sums: ranges,
// means, region statistics, differences, products, cross-correlation,
// template matching and the between-class threshold; and small
// hand-checked cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/pixels/ZuCroppingPixels.hpp"
#include "zupkg/fund/voxels/ZuFreeVoxels.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"
#include "zupkg/tk/Stdlib/utils/zulib/ZuLibTestImages.hpp"

namespace {

using namespace zulibtest;
using zupkg::fund::debug::ZuDebug;
using zupkg::tk::Stdlib::ZuLib;

// Runs the script with the temporary folder as argv[1] and reads its
// printed numbers (repr of Python floats and ints, so exact).
std::vector<double> numbersFrom(const testsupport::TempDir& dir, const std::string& script) {
    // The prelude gives every script numpy and the folder d, with its slash already attached, so
    // scripts write d + 'a.npy'.
    const auto run = testsupport::runPython("import numpy as np, sys\nd = sys.argv[1] + '/'\n" + script,
                                            {dir.path().string()});
    // ASSERT_EQ returns without a value and so can't be used in a function that returns a vector.
    // A failed run yields too few numbers, and the callers stop at their size checks.
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<double> out;
    std::istringstream in(run.out);
    std::string word;
    while (in >> word)
        out.push_back(std::strtod(word.c_str(), nullptr));
    return out;
}

// Provides two signed images and a mask, each both in memory and as a file for numpy. The fixed
// seeds make each run see the same data.
class ZuLibStatisticsNumpy : public ::testing::Test {
protected:
    void SetUp() override {
        a = randomImage(17, 13, 7, Depth::BP16, -1000, 1000, 1);
        b = randomImage(17, 13, 7, Depth::BP16, -1000, 1000, 2);
        // The mask values lie on both sides of 1, the least value at which cross-correlation
        // counts a voxel, and include negative ones.
        mask = randomImage(17, 13, 7, Depth::BP8, -1, 2, 3);
        testsupport::saveNpy(*a, dir.file("a.npy"));
        testsupport::saveNpy(*b, dir.file("b.npy"));
        testsupport::saveNpy(*mask, dir.file("m.npy"));
    }
    testsupport::TempDir dir;
    std::shared_ptr<ZuMappedImage> a, b, mask;
};

TEST_F(ZuLibStatisticsNumpy, RangesMeansDifferencesAndProducts) {
    // The numpy slices are half-open and ordered z, y, x, while ZuLib takes inclusive corners:
    // slice(2, 11) is x from 2 to 10. The script also adds up the squared differences slice by
    // slice; limit is the total through slice 2, and early the first running total above it.
    const auto want = numbersFrom(dir, R"(
a = np.load(d + 'a.npy').astype(np.int64); b = np.load(d + 'b.npy').astype(np.int64)
box = (slice(1, 6), slice(3, 10), slice(2, 11))
per_slice = ((a - b) ** 2).sum(axis=(1, 2)).cumsum()
limit = int(per_slice[2])
early = next(int(s) for s in per_slice if s > limit)
print(a.min(), a.max(), a[box].min(), a[box].max(), repr(a[0, 3:10, 2:11].mean()),
      np.abs(a - b)[box].sum(), np.abs(a - 37)[box].sum(), ((a - b) ** 2).sum(),
      ((a - 37) ** 2)[box].sum(), limit, early, (a * b).sum(), per_slice[0])
)");
    ASSERT_EQ(want.size(), 13u);
    // A mapped image is also a pixel image, whose range is that of its slice.
    const zupkg::fund::voxels::ZuConstVoxels& volume = *a;
    // The reference to the voxel type picks the overload that covers the whole volume.
    EXPECT_EQ(ZuLib::range(volume), (std::vector<int32_t>{int32_t(want[0]), int32_t(want[1])}));
    EXPECT_EQ(ZuLib::getRange(*a), (std::vector<int32_t>{int32_t(want[0]), int32_t(want[1])}));
    // Here the bounds come in pairs, x from and to, then y, then z. The calls to sad and ssd below
    // describe the same box by its lower corner followed by its upper corner.
    EXPECT_EQ(ZuLib::range(*a, 2, 10, 3, 9, 1, 5),
              (std::vector<int32_t>{int32_t(want[2]), int32_t(want[3])}));
    // Takes no z and reads slice 0, as the expected mean does.
    EXPECT_EQ(ZuLib::averageValue(*a, 2, 3, 10, 9), want[4]);
    EXPECT_EQ(ZuLib::sad(*a, *b, 2, 3, 1, 10, 9, 5), int64_t(want[5]));
    EXPECT_EQ(ZuLib::sad(*a, 37, 2, 3, 1, 10, 9, 5), int64_t(want[6]));
    EXPECT_EQ(ZuLib::ssd(*a, *b), int64_t(want[7]));
    // With the largest 64-bit limit the sum never ends early, so the whole box is compared.
    EXPECT_EQ(ZuLib::ssd(*a, 37, 2, 3, 1, 10, 9, 5, std::numeric_limits<int64_t>::max()), int64_t(want[8]));
    // The limit form returns after the first whole slice that passes it.
    EXPECT_EQ(ZuLib::ssd(*a, *b, 0, 0, 0, 16, 12, 6, int64_t(want[9])), int64_t(want[10]));
    EXPECT_EQ(ZuLib::inPro(*a, *b), int64_t(want[11]));
    // Limit 0: the first slice already differs, so its sum comes back alone.
    EXPECT_EQ(ZuLib::ssd(*a, *b, 0, 0, 0, 16, 12, 6, 0), int64_t(want[12]));
    EXPECT_EQ(ZuLib::ssd(zupkg::fund::voxels::ZuFreeVoxels(a), zupkg::fund::voxels::ZuFreeVoxels(b), 0, 0, 0,
                         16, 12, 6, 0),
              int64_t(want[12]));
}

// The script computes the correlation one voxel at a time. Offsets count from each box's own
// corner, so steps and modulus select the same pattern in both. A voxel counts if dx + dy + dz is
// divisible by the modulus and each mask given holds at least 1 there. The biases are added before
// summing, and a product of variances up to 1e-10 gives 0.
TEST_F(ZuLibStatisticsNumpy, CrossCorrelationWithMasksStepsAndModulus) {
    // a's box at (1, 2, 0) against b's at (3, 0, 1), 12 x 10 x 6.
    const auto want = numbersFrom(dir, R"(
a = np.load(d + 'a.npy'); b = np.load(d + 'b.npy'); m = np.load(d + 'm.npy')
def cc(a, ax, ay, az, am, abias, b, bx, by, bz, bm, bbias, xs, ys, zs, xst, yst, zst, mod):
    n = si = sj = sii = sij = sjj = 0.0
    for dz in range(0, zs, zst):
        for dy in range(0, ys, yst):
            for dx in range(0, xs, xst):
                if (dz + dy + dx) % mod != 0: continue
                if am is not None and am[az + dz, ay + dy, ax + dx] < 1: continue
                if bm is not None and bm[bz + dz, by + dy, bx + dx] < 1: continue
                i = float(int(a[az + dz, ay + dy, ax + dx]) + abias)
                j = float(int(b[bz + dz, by + dy, bx + dx]) + bbias)
                n += 1; si += i; sj += j; sii += i * i; sij += i * j; sjj += j * j
    if n == 0: return 0.0
    k = (sii / n - si * (si / n) / n) * (sjj / n - sj * (sj / n) / n)
    return (sij / n - (si / n) * (sj / n)) / np.sqrt(k) if k > 1e-10 else 0.0
print(repr(cc(a, 1, 2, 0, m, 5, b, 3, 0, 1, m, -7, 12, 10, 6, 2, 1, 3, 2)),
      repr(cc(a, 1, 2, 0, None, 5, b, 3, 0, 1, None, -7, 12, 10, 6, 1, 1, 1, 1)),
      repr(cc(a, 1, 2, 0, None, 5, b, 3, 0, 1, None, -7, 12, 10, 6, 1, 1, 1, 3)),
      repr(cc(a, 1, 2, 0, None, 5, b, 3, 0, 1, None, -7, 12, 10, 6, 3, 2, 1, 1)),
      repr(cc(a, 0, 0, 0, None, 0, a, 0, 0, 0, None, 0, 17, 13, 7, 1, 1, 1, 1)))
)");
    ASSERT_EQ(want.size(), 5u);
    // After the box size 12, 10, 6 come the steps 2, 1, 3 and then the modulus 2. One mask serves
    // both images, but is read at each box's own position.
    EXPECT_DOUBLE_EQ(ZuLib::crossCorrelation(*a, 1, 2, 0, mask.get(), 5, *b, 3, 0, 1, mask.get(), -7, 12, 10,
                                             6, 2, 1, 3, 2),
                     want[0]);
    EXPECT_DOUBLE_EQ(ZuLib::crossCorrelation(*a, 1, 2, 0, 5, *b, 3, 0, 1, -7, 12, 10, 6), want[1]);
    // A single number after the size is the modulus, whereas three numbers, as in the next call,
    // are the steps.
    EXPECT_DOUBLE_EQ(ZuLib::crossCorrelation(*a, 1, 2, 0, 5, *b, 3, 0, 1, -7, 12, 10, 6, 3), want[2]);
    EXPECT_DOUBLE_EQ(ZuLib::crossCorrelation(*a, 1, 2, 0, 5, *b, 3, 0, 1, -7, 12, 10, 6, 3, 2, 1), want[3]);
    EXPECT_DOUBLE_EQ(ZuLib::crossCorrelation(*a, 0, 0, 0, 0, *a, 0, 0, 0, 0, 17, 13, 7), want[4]);
    // An image correlated with itself gives 1 but for rounding, which checks the script's own
    // formula.
    EXPECT_NEAR(want[4], 1.0, 1e-12);
    // This form takes the inclusive upper corner (16, 12, 6), where crossCorrelation takes the
    // size 17, 13, 7.
    EXPECT_NEAR(ZuLib::__crossCorrelation(*a, *a, 0, 0, 0, 16, 12, 6), 1.0, 1e-12);
    const auto flat = image(5, 5, 2, Depth::BP16, [](int32_t, int32_t, int32_t) { return 42; });
    // A constant image has variance 0. The result is then a plain 0 instead of the quotient 0 / 0.
    EXPECT_EQ(ZuLib::crossCorrelation(*flat, 0, 0, 0, 0, *flat, 0, 0, 0, 0, 5, 5, 2), 0.0);
    EXPECT_EQ(ZuLib::__crossCorrelation(*flat, *a, 0, 0, 0, 4, 4, 1), 0.0);
    // The modulus is a divisor, so 0 raises the arithmetic error.
    EXPECT_THROW(ZuLib::crossCorrelation(*a, 0, 0, 0, 0, *b, 0, 0, 0, 0, 4, 4, 2, 0), jsem::ArithmeticError);
    // A step below 1 would never end the loop.
    EXPECT_THROW(ZuLib::crossCorrelation(*a, 0, 0, 0, 0, *b, 0, 0, 0, 0, 4, 4, 2, 1, 0, 1),
                 zupkg::tk::Stdlib::ZuStdlibException);
}

// The template slides over the image, and the position with the least sum of absolute differences
// wins. The result is x, y and that sum.
TEST(ZuLibStatistics, TemplateMatchingEqualsASlidingSad) {
    testsupport::TempDir dir;
    const auto img = image(64, 64, 1, Depth::BP16, [](int32_t x, int32_t y, int32_t) {
        return (x * 37 + y * 91 + (x * y) % 17) % 251;
    });
    testsupport::saveNpy(*img, dir.file("i.npy"));
    // Covers odd, even and mixed sides. The window spans twice the halved side, so a 3 x 3
    // template is compared by its first 2 x 2 pixels. For 1 x 1 the window is empty, and the first
    // position, (0, 0), wins with sum 0.
    const struct {
        int32_t w, h, cx, cy;
    } templates[] = {{3, 3, 5, 7}, {4, 6, 30, 20}, {5, 4, 50, 41}, {1, 1, 9, 9}};
    // The strict comparison keeps the first of equal sums in row order, so the order of the loops
    // is part of the expected result.
    std::string script = "im = np.load(d + 'i.npy')[0].astype(np.int64)\n"
                         "def match(t):\n"
                         "    th, tw = t.shape; ih, iw = im.shape; best = (0, 0, 2147483647)\n"
                         "    for i in range(th // 2, ih - th // 2):\n"
                         "        for j in range(tw // 2, iw - tw // 2):\n"
                         "            s = int(np.abs(im[i - th // 2:i + th // 2, j - tw // 2:j + tw // 2]\n"
                         "                    - t[:2 * (th // 2), :2 * (tw // 2)]).sum())\n"
                         "            if s < best[2]: best = (j, i, s)\n"
                         "    return best\n";
    for (const auto& t : templates) {
        // One is added wherever x + y is divisible by 3. Of the 2 x 2 pixels compared for the 3 x
        // 3 template only (0, 0) is changed, so its sum at (5, 7) is 1.
        const auto tpl = image(t.w, t.h, 1, Depth::BP16, [&](int32_t x, int32_t y, int32_t) {
            // Cut from the image about its centre, then disturbed a little.
            return img->getValue(t.cx - t.w / 2 + x, t.cy - t.h / 2 + y, 0) + ((x + y) % 3 == 0 ? 1 : 0);
        });
        const std::string name = std::to_string(t.w) + "x" + std::to_string(t.h);
        testsupport::saveNpy(*tpl, dir.file(name + ".npy"));
        script += "print(*match(np.load(d + '" + name + ".npy')[0].astype(np.int64)))\n";
    }
    const auto want = numbersFrom(dir, script);
    // Three numbers per template, in the order of the table; the loop below indexes them as 3 * k
    // onward.
    ASSERT_EQ(want.size(), 3 * std::size(templates));
    for (size_t k = 0; k < std::size(templates); ++k) {
        // Has to repeat the formula used for the saved template, or numpy and ZuLib would be
        // matching different data.
        const auto tpl =
            image(templates[k].w, templates[k].h, 1, Depth::BP16, [&](int32_t x, int32_t y, int32_t) {
                return img->getValue(templates[k].cx - templates[k].w / 2 + x,
                                     templates[k].cy - templates[k].h / 2 + y, 0) +
                       ((x + y) % 3 == 0 ? 1 : 0);
            });
        EXPECT_EQ(
            ZuLib::templateMatching(*img, *tpl),
            (std::vector<int32_t>{int32_t(want[3 * k]), int32_t(want[3 * k + 1]), int32_t(want[3 * k + 2])}))
            << templates[k].w << " x " << templates[k].h;
    }
    // An exact 3 x 3 cut at (5, 7) is found there with score 0.
    const auto cut = image(3, 3, 1, Depth::BP16,
                           [&](int32_t x, int32_t y, int32_t) { return img->getValue(4 + x, 6 + y, 0); });
    EXPECT_EQ(ZuLib::templateMatching(*img, *cut)[2], 0);
    // A template larger than the image never fits.
    const auto big = image(80, 80, 1, Depth::BP16, [](int32_t, int32_t, int32_t) { return 0; });
    // No position is tried, so the starting values come back; 2147483647 in the last place thus
    // marks that nothing was found.
    EXPECT_EQ(ZuLib::templateMatching(*img, *big), (std::vector<int32_t>{0, 0, 2147483647}));
}

// Each label has a row with count, mean x, mean y, mean value, greatest value and the central
// second moments xx, xy and yy. Label 0 is background and is left out. The greatest value starts
// from 0, so a region of negative values only would report 0.
TEST(ZuLibStatistics, RegionStatisticsEqualsNumpy) {
    testsupport::TempDir dir;
    const auto values = randomImage(23, 19, 1, Depth::BP16, -300, 300, 7);
    const auto labels = randomImage(23, 19, 1, Depth::BP16, 0, 4, 8);
    // The random labels end at 4, so this pixel makes up region 5 by itself.
    labels->setValue(3, 4, 0, 5); // the one pixel of label 5
    values->setValue(3, 4, 0, 9);
    testsupport::saveNpy(*values, dir.file("v.npy"));
    testsupport::saveNpy(*labels, dir.file("l.npy"));
    const auto want = numbersFrom(dir, R"(
v = np.load(d + 'v.npy')[0]; l = np.load(d + 'l.npy')[0]
rows = [[0.0] * 8 for _ in range(7)]
for x in range(l.shape[1]):
    for y in range(l.shape[0]):
        L = int(l[y, x])
        if L == 0: continue
        r = rows[L]; val = float(v[y, x])
        r[0] += 1; r[1] += x; r[2] += y; r[3] += val; r[4] = max(r[4], val)
        r[5] += float(x * x); r[6] += float(x * y); r[7] += float(y * y)
for r in rows:
    n = r[0]
    if n > 1:
        r[1] /= n; r[2] /= n; r[3] /= n
        r[5] = r[5] / n - r[1] * r[1]; r[6] = r[6] / n - r[1] * r[2]; r[7] = r[7] / n - r[2] * r[2]
print(*[repr(c) for r in rows for c in r])
)");
    ASSERT_EQ(want.size(), 56u);
    const auto rows = ZuLib::regionStatistics(*values, *labels, 7);
    ASSERT_EQ(rows.size(), 7u);
    for (size_t r = 0; r < 7; ++r)
        for (size_t c = 0; c < 8; ++c)
            EXPECT_DOUBLE_EQ(rows[r][c], want[r * 8 + c]) << "row " << r << " column " << c;
    // Means and moments are formed only for more than one pixel. A single one keeps its raw sums:
    // for (3, 4) these are 3 * 3 = 9, 3 * 4 = 12 and 4 * 4 = 16.
    EXPECT_EQ(rows[5], (std::vector<double>{1, 3, 4, 9, 9, 9, 12, 16}));
    // Row 0 belongs to the background and label 6 does not occur, so both keep their zeros.
    EXPECT_EQ(rows[0], std::vector<double>(8, 0.0));
    EXPECT_EQ(rows[6], std::vector<double>(8, 0.0));
    // The row count must exceed the largest label: five rows end at index 4, and label 5 falls
    // outside.
    EXPECT_THROW(ZuLib::regionStatistics(*values, *labels, 5), jsem::IndexError);
}

TEST(ZuLibStatistics, ThresholdEqualsA64BitNumpyVersion) {
    // Two levels of 160,000 pixels: N1 * N2 passes 2^31 and would wrap in 32 bits.
    testsupport::TempDir dir;
    jsem::Random48 random(5);
    const auto img = image(400, 400, 1, Depth::BP16, [&](int32_t x, int32_t y, int32_t) {
        // A disc of radius 120 lies wholly inside the image and covers about 45,000 pixels, which
        // leaves about 115,000. Their product is near 5.2 * 10^9, well past 2^31.
        const bool high = (x - 150) * (x - 150) + (y - 220) * (y - 220) < 120 * 120;
        return (high ? 60 : 20) + random.nextInt(9);
    });
    testsupport::saveNpy(*img, dir.file("t.npy"));
    // Each candidate t splits the pixels into those below it and the rest, and scores n1 * n2
    // times the squared difference of the means. Candidates that fall in the gap between the two
    // levels split alike and score the same; the strict comparison keeps the lowest.
    const auto want = numbersFrom(dir, R"(
v = np.load(d + 't.npy')[0].astype(np.int64).ravel()
mn, mx = int(v.min()), int(v.max())
best, th = 5e-324, 0
for t in range(mn + 1, mx):
    lo = v[v < t]; hi = v[v >= t]
    n1, n2 = len(lo), len(hi)
    d = int(lo.sum()) / n1 - int(hi.sum()) / n2
    score = float(n1 * n2) * (d * d)
    if score > best: best, th = score, t
print(th, repr(best))
)");
    ASSERT_EQ(want.size(), 2u);
    // The corners are inclusive, hence 399. The result holds the threshold first and its score
    // second.
    const std::vector<double> got = ZuLib::threshValueByInterclassVariance(*img, 0, 0, 399, 399);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_DOUBLE_EQ(got[1], want[1]);
}

TEST(ZuLibStatistics, ThresholdSmallCasesAndTheSharedArray) {
    // With values 0 and 1 there is no candidate above the minimum and below the maximum. The
    // starting pair remains: threshold 0 and the smallest positive double.
    const auto two = image(2, 1, 1, Depth::BP16, [](int32_t x, int32_t, int32_t) { return x; });
    auto& first = ZuLib::threshValueByInterclassVariance(*two, 0, 0, 1, 0);
    EXPECT_EQ(first[0], 0.0);
    EXPECT_EQ(first[1], std::numeric_limits<double>::denorm_min());
    const auto four = image(4, 1, 1, Depth::BP16, [](int32_t x, int32_t, int32_t) { return x < 2 ? 0 : 10; });
    auto& second = ZuLib::threshValueByInterclassVariance(*four, 0, 0, 3, 0);
    // Every call returns the same array, so this second call has overwritten what first refers to.
    // A caller who needs both results must copy the earlier one.
    EXPECT_EQ(&first, &second);
    // The candidates 1 to 9 all split 0, 0 from 10, 10 and score 2 * 2 * 10^2 = 400; the lowest is
    // kept.
    EXPECT_EQ(second[0], 1.0);
    EXPECT_EQ(second[1], 4.0 * 100);
    // A 32-bit image whose values span more than 2^31.
    const auto wide = image(4, 1, 1, Depth::BP32,
                            [](int32_t x, int32_t, int32_t) { return x < 2 ? -2000000000.0 : 2000000000.0; });
    // The means lie 4 * 10^9 apart, which 32 bits can't hold. The lowest candidate, minimum + 1,
    // wins again.
    EXPECT_EQ(ZuLib::threshValueByInterclassVariance(*wide, 0, 0, 3, 0)[0], -1999999999.0);
}

TEST(ZuLibStatistics, SmallCasesOfRangesPointsAndRegions) {
    const auto p =
        image(6, 5, 2, Depth::BP16, [](int32_t x, int32_t y, int32_t z) { return x + 10 * y + 100 * z; });
    // Here x runs from 3 to 2, so the box is empty and the untouched starting extremes come back,
    // with the minimum above the maximum. The next call does the same with z.
    EXPECT_EQ(ZuLib::range(*p, 3, 2, 0, 4), (std::vector<int32_t>{2147483647, -2147483648}));
    EXPECT_EQ(ZuLib::range(*p, 0, 5, 0, 4, 1, 0), (std::vector<int32_t>{2147483647, -2147483648}));
    EXPECT_EQ(ZuLib::range(*p, 1, 2, 3, 4), (std::vector<int32_t>{31, 42}));
    // The cast selects the overload for pixel images, which sees slice 0 alone: the greatest value
    // is 5 + 40, not one of the values from 100 up in slice 1.
    EXPECT_EQ(ZuLib::range(static_cast<const zupkg::fund::pixels::ZuConstPixels&>(*p)),
              (std::vector<int32_t>{0, 45}));
    // An empty region has sum 0 and count 0, and the mean is NaN rather than an exception.
    EXPECT_TRUE(std::isnan(ZuLib::averageValue(*p, 3, 0, 2, 0)));
    // size 4 gives the 5 x 5 window; the pixels outside are left out.
    const int32_t previous = ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION);
    // The window covers x and y from 0 to 4, all inside, and the values are symmetric about the
    // middle, so the mean is the pixel itself.
    EXPECT_EQ(ZuLib::avePxlValue(2, 2, *p, 4), 22.0);
    // At the corner four of the nine pixels exist, and the sum is divided by 4, not by 9.
    EXPECT_EQ(ZuLib::avePxlValue(0, 0, *p, 3), (0 + 1 + 10 + 11) / 4.0);
    ZuDebug::selectExceptionTreater(previous);
    const auto u = image(3, 1, 1, Depth::BP16, [](int32_t x, int32_t, int32_t) { return x == 1 ? -1 : 5; });
    // With true the 16-bit values are read as unsigned, so -1 becomes 65535 and moves from minimum
    // to maximum.
    EXPECT_EQ(ZuLib::getRange(*u, true), (std::vector<int32_t>{5, 65535}));
    EXPECT_EQ(ZuLib::getRange(*u, false), (std::vector<int32_t>{-1, 5}));

    std::vector<int32_t> top = {5, 1, 7, 1};
    // The list holds pairs whose second numbers are the values kept. The 3 replaces the first of
    // the two equal 1s, in place; the numbers 5 and 7 stay.
    EXPECT_EQ(ZuLib::extractMaxValues(3, top), (std::vector<int32_t>{5, 3, 7, 1}));
    // 0 is not greater than any value kept, so the list stays as it was.
    EXPECT_EQ(ZuLib::extractMaxValues(0, top), (std::vector<int32_t>{5, 3, 7, 1}));
    std::vector<int32_t> bottom = {5, 9, 7, 9};
    // The mirror image: 3 takes the place of the first of the two greatest values.
    EXPECT_EQ(ZuLib::extractMinValues(3, bottom), (std::vector<int32_t>{5, 3, 7, 9}));
    std::vector<int32_t> empty;
    EXPECT_THROW(ZuLib::extractMaxValues(1, empty), jsem::IndexError);
    EXPECT_THROW(ZuLib::extractMinValues(1, empty), jsem::IndexError);

    // The greatest value in the box is 3 + 20, at its far corner (3, 2, 0).
    auto& peak = ZuLib::getPeakPoint(*p, 0, 0, 0, 3, 2, 0);
    EXPECT_EQ(peak, (std::vector<int32_t>{3, 2, 0}));
    auto& again = ZuLib::getPeakPoint(*p, 1, 1, 1, 2, 2, 1);
    // Like the threshold, the peak comes back in one shared array: peak shows the second call's
    // point although its own call came earlier.
    EXPECT_EQ(&peak, &again);
    EXPECT_EQ(peak, (std::vector<int32_t>{2, 2, 1}));
    ZuLib::getPeakPoint(*p, 2, 0, 0, 1, 0, 0); // empty: unchanged
    EXPECT_EQ(peak, (std::vector<int32_t>{2, 2, 1}));

    const auto lab = image(3, 3, 1, Depth::BP16, [](int32_t x, int32_t y, int32_t) { return (x + y) % 2; });
    // The order is part of the contract: ascending by the first coordinate, then by the second.
    EXPECT_EQ(ZuLib::getRegionPoints(1, *lab, 0, 0, 2, 2),
              (std::vector<std::vector<int32_t>>{{0, 1}, {1, 0}, {1, 2}, {2, 1}}));

    const auto grid =
        image(7, 7, 1, Depth::BP16, [](int32_t x, int32_t y, int32_t) { return x >= 4 && y <= 2 ? 9 : 0; });
    // The nine cells are listed row by row, so the third entry is the top right one, the only area
    // of the image with values above 4.
    EXPECT_EQ(ZuLib::get3x3ValuePattern(*grid, 0, 0, 6, 6, 4.0),
              (std::vector<int32_t>{0, 0, 1, 0, 0, 0, 0, 0, 0}));

    // The sum runs over the length of the first vector, so the extra 9 in the second is ignored.
    // The last difference, 65535, has a square beyond 32 bits. A second vector shorter than the
    // first raises, as the next check shows.
    EXPECT_EQ(ZuLib::ssd(std::vector<int16_t>{1, -2, 32767}, std::vector<int16_t>{4, 2, -32768, 9}),
              9 + 16 + int64_t{65535} * 65535);
    EXPECT_THROW(ZuLib::ssd(std::vector<int16_t>{1, 2}, std::vector<int16_t>{1}), jsem::IndexError);
}

// Pairs every depth with every depth, 25 combinations, and runs each measure once over storage and
// once through views. Neither side is an independent reference; the numpy tests above supply that
// for BP16.
TEST(ZuLibStatistics, DifferencesOverStorageEqualThePerVoxelPathOnEveryKind) {
    const struct {
        Depth depth;
        int32_t lo, hi;
    } kinds[] = {{Depth::BP1, 0, 1},
                 {Depth::BP8, -128, 127},
                 {Depth::BP16, -32768, 32767},
                 {Depth::BP32, -1000000000, 1000000000},
                 {Depth::BP64D, -1000, 1000}};
    // Raised before each image, so no two share a seed, while every run repeats the same data.
    int64_t seed = 50;
    for (const auto& ka : kinds)
        for (const auto& kb : kinds) {
            const auto a = randomImage(11, 6, 4, ka.depth, ka.lo, ka.hi, ++seed);
            const auto b = randomImage(11, 6, 4, kb.depth, kb.lo, kb.hi, ++seed);
            const zupkg::fund::voxels::ZuFreeVoxels va(a), vb(b);
            const std::string what = toString(ka.depth) + " with " + toString(kb.depth);
            EXPECT_EQ(ZuLib::sad(*a, *b, 1, 2, 0, 9, 5, 3), ZuLib::sad(va, vb, 1, 2, 0, 9, 5, 3)) << what;
            EXPECT_EQ(ZuLib::sad(*a, 77, 0, 0, 1, 10, 5, 2), ZuLib::sad(va, 77, 0, 0, 1, 10, 5, 2)) << what;
            EXPECT_EQ(ZuLib::ssd(*a, *b), ZuLib::ssd(va, vb)) << what;
            // Both paths have to stop at the same slice, as the partial sum is what gets compared.
            EXPECT_EQ(ZuLib::ssd(*a, *b, 0, 0, 0, 10, 5, 3, 1000),
                      ZuLib::ssd(va, vb, 0, 0, 0, 10, 5, 3, 1000))
                << what;
            EXPECT_EQ(ZuLib::ssd(*a, -5, 2, 1, 0, 8, 4, 3, 1 << 30),
                      ZuLib::ssd(va, -5, 2, 1, 0, 8, 4, 3, 1 << 30))
                << what;
            EXPECT_EQ(ZuLib::inPro(*a, *b), ZuLib::inPro(va, vb)) << what;
            // Each image also serves as the mask of the other. The doubles are compared exactly,
            // so the two paths may not differ even in rounding.
            EXPECT_EQ(ZuLib::crossCorrelation(*a, 1, 0, 1, b.get(), 3, *b, 0, 1, 0, a.get(), -2, 9, 5, 3, 1,
                                              2, 1, 2),
                      ZuLib::crossCorrelation(va, 1, 0, 1, &vb, 3, vb, 0, 1, 0, &va, -2, 9, 5, 3, 1, 2, 1, 2))
                << what;
            EXPECT_EQ(ZuLib::__crossCorrelation(*a, *b, 1, 1, 0, 10, 5, 3),
                      ZuLib::__crossCorrelation(va, vb, 1, 1, 0, 10, 5, 3))
                << what;
        }
    // A box beyond the image fails as its reads do.
    const auto a = randomImage(4, 4, 2, Depth::BP16, 0, 9, 1);
    // The upper corner is inclusive: x = 4 lies one past the last column of a 4 wide image.
    EXPECT_THROW(ZuLib::sad(*a, *a, 0, 0, 0, 4, 3, 1), jsem::IndexError);
    // Here the box is given by its size: 4 columns from x = 1 reach column 4.
    EXPECT_THROW(ZuLib::crossCorrelation(*a, 1, 0, 0, 0, *a, 0, 0, 0, 0, 4, 4, 2), jsem::IndexError);
    // Slice 2 lies past the last slice of a volume with two.
    EXPECT_THROW(ZuLib::__crossCorrelation(*a, *a, 0, 0, 0, 3, 3, 2), jsem::IndexError);
    EXPECT_THROW(ZuLib::ssd(*a, 0, 0, 0, 0, 3, 3, 2, std::numeric_limits<int64_t>::max()), jsem::IndexError);
    // ...unless the limit ends the sum first.
    EXPECT_NO_THROW(ZuLib::ssd(*a, -1, 0, 0, 0, 3, 3, 2, 0));
}

TEST(ZuLibStatistics, ThirtyTwoBitWraps) {
    const auto big = image(2, 1, 1, Depth::BP32, [](int32_t, int32_t, int32_t) { return 65536.0 * 3; });
    // 196608 * 196608 wraps to 0 in 32 bits before the 64-bit sum.
    EXPECT_EQ(ZuLib::inPro(*big, *big), 0);
    const auto ext = image(1, 1, 1, Depth::BP32, [](int32_t, int32_t, int32_t) { return -2147483648.0; });
    const auto zero = image(1, 1, 1, Depth::BP32, [](int32_t, int32_t, int32_t) { return 0; });
    // abs of the most negative difference stays negative, as in 32 bits.
    EXPECT_EQ(ZuLib::sad(*ext, *zero, 0, 0, 0, 0, 0, 0), -2147483648LL);
    // Unlike the product above, the square is formed in 64 bits: (2^31)^2 = 2^62 comes back whole.
    EXPECT_EQ(ZuLib::ssd(*ext, *zero), 4611686018427387904LL);
}

} // namespace
