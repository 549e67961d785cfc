// Voxel thresholds, Otsu's threshold, histogram equalisation, normalisation,
// grey from colour and point operations, against the stated cases and
// numpy.
#include "VolumeFixtures.hpp"
#include "zupkg/fund/voxels/ZuFreeVoxels.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

namespace {

using namespace volumetest;
using zupkg::fund::voxels::ZuFreeVoxels;
using zupkg::fund::voxels::ZuVoxels;
using zupkg::tk::ImageFilter::ZuVoxelFilter;

// The list runs along x in an n by 1 by 1 volume, so an index in the list is the voxel's x, and
// five values end at x = 4. The box arguments in the Otsu cases below rely on this layout.
std::shared_ptr<ZuMemoryVoxelBufferm> filled(Depth d, const std::vector<int32_t>& values) {
    auto v = std::make_shared<ZuMemoryVoxelBufferm>(static_cast<int32_t>(values.size()), 1, 1, d);
    for (size_t i = 0; i < values.size(); ++i)
        v->setValue(static_cast<int32_t>(i), 0, 0, values[i]);
    return v;
}

TEST(VoxelThresholds, StatedCases) {
    struct Case {
        const char* name;
        Depth depth;
        std::vector<int32_t> in;
        // The operation works in place. Wrapping each call in a lambda lets one table hold
        // overloads with different parameter lists.
        std::function<void(ZuVoxels&)> op;
        std::vector<int32_t> out;
    };
    // Thresholds are inclusive: with a threshold of 10 the voxel 10 passes and 9 does not. Without
    // given levels, voxels that pass become 127 in BP8 and 32767 in BP16, the others 0.
    // Normalising rounds halves up, so 20 in 10..30 maps to 127.5 and then 128. Mapping 10..20
    // onto 0..100 would send 40 to 300, which is held at 100.
    const Case cases[] = {
        {"threshold BP8",
         Depth::BP8,
         {3, 10, 50, -5},
         [](ZuVoxels& v) { ZuVoxelFilter::threshold(v, 10); },
         {0, 127, 127, 0}},
        // BP1 reads a set voxel as its bit's mask.
        {"threshold BP1",
         Depth::BP1,
         {0, 1, 1, 0},
         [](ZuVoxels& v) { ZuVoxelFilter::threshold(v, 1); },
         {0, 2, 4, 0}},
        {"threshold BP1 high",
         Depth::BP1,
         {0, 1, 1, 0},
         [](ZuVoxels& v) { ZuVoxelFilter::threshold(v, 3); },
         {0, 0, 4, 0}},
        {"threshold BP16",
         Depth::BP16,
         {9, 10},
         [](ZuVoxels& v) { ZuVoxelFilter::threshold(v, 10); },
         {0, 32767}},
        {"threshold fg bg",
         Depth::BP16,
         {9, 10, 11},
         [](ZuVoxels& v) { ZuVoxelFilter::threshold(v, 10, 7, -2); },
         {-2, 7, 7}},
        {"threshold BP64D",
         Depth::BP64D,
         {9, 10},
         [](ZuVoxels& v) { ZuVoxelFilter::threshold(v, 10); },
         {0, 0}},
        {"normalize",
         Depth::BP16,
         {10, 20, 30},
         [](ZuVoxels& v) { ZuVoxelFilter::normalize(v, 0, 255); },
         {0, 128, 255}},
        {"normalize clamps",
         Depth::BP16,
         {0, 10, 20, 40},
         [](ZuVoxels& v) { ZuVoxelFilter::normalize(v, 10, 20, 0, 100); },
         {0, 0, 100, 100}},
        {"cal 2 negates",
         Depth::BP32,
         {5, -7, INT32_MIN},
         [](ZuVoxels& v) { ZuVoxelFilter::cal(2, v); },
         {-5, 7, INT32_MIN}},
        {"cal 3 clears", Depth::BP32, {5, -7}, [](ZuVoxels& v) { ZuVoxelFilter::cal(3, v); }, {0, 0}},
        {"cal 1 keeps", Depth::BP32, {5, -7}, [](ZuVoxels& v) { ZuVoxelFilter::cal(1, v); }, {5, -7}},
        {"cal add constant",
         Depth::BP8,
         {5, 127},
         [](ZuVoxels& v) { ZuVoxelFilter::cal(1, v, 3); },
         {8, -126}},
        {"cal divide constant",
         Depth::BP32,
         {7, -7},
         [](ZuVoxels& v) { ZuVoxelFilter::cal(4, v, 2); },
         {3, -3}},
    };
    for (const Case& c : cases) {
        // Integer results wrap at the stored depth instead of saturating: 127 + 3 = 130 is read
        // back from BP8 as -126, and negating INT32_MIN gives INT32_MIN again. Division by a
        // constant drops the fraction towards zero, so -7 / 2 is -3.
        auto v = filled(c.depth, c.in);
        c.op(*v);
        EXPECT_EQ(valuesOf(*v), c.out) << c.name;
    }
}

TEST(VoxelThresholds, PointOperations) {
    // The operands mix signs so that truncating division and the sign of the remainder show, and
    // INT32_MAX makes addition overflow.
    const std::vector<int32_t> a{7, -7, 12, INT32_MAX}, b{2, 2, -5, 1};
    struct Case {
        int32_t mode;
        std::vector<int32_t> out;
    };
    // Modes 0 to 6 are add, subtract, multiply, divide, remainder, bitwise and, bitwise or. For
    // the third pair, 12 and -5, they give 7, 17, -60, -2, 2, 8 and -1. A negative mode swaps the
    // operands: -1 gives -5 - 12 = -17, and -3 gives 2 / 7 = 0 for the first pair. Mode 7 leaves
    // the volume as it was.
    const Case cases[] = {
        {0, {9, -5, 7, INT32_MIN}},
        {1, {5, -9, 17, INT32_MAX - 1}},
        {2, {14, -14, -60, INT32_MAX}},
        {3, {3, -3, -2, INT32_MAX}},
        {4, {1, -1, 2, 0}},
        {5, {2, 0, 8, 1}},
        {6, {7, -5, -1, INT32_MAX}},
        {-1, {-5, 9, -17, INT32_MIN + 2}},
        {-3, {0, 0, 0, 0}},
        {7, a},
    };
    for (const Case& c : cases) {
        auto v = filled(Depth::BP32, a);
        const auto w = filled(Depth::BP32, b);
        ZuVoxelFilter::primop(c.mode, *v, w.get());
        EXPECT_EQ(valuesOf(*v), c.out) << c.mode;
    }
    // A zero divisor fails at its voxel, the voxels before it changed.
    auto v = filled(Depth::BP32, {8, 9, 10});
    const auto w = filled(Depth::BP32, {2, 0, 5});
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::primop(3, *v, w.get()); }), "jsem.ArithmeticError");
    // 8 / 2 was stored before 9 / 0 raised the error, and 10 was not reached. There is no
    // rollback, so a caller that catches the error holds a partly changed volume.
    EXPECT_EQ(valuesOf(*v), (std::vector<int32_t>{4, 9, 10}));
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::primop(0, *v, nullptr); }), "jsem.NullReference");
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::cal(1, *v, nullptr); }), "jsem.NullReference");
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::mask(*v, nullptr); }), "jsem.NullReference");
    // The literal 0 selects the constant overload, since an exact int match beats a conversion to
    // a null pointer.
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::cal(4, *v, 0); }), "jsem.ArithmeticError");
    const auto shorter = filled(Depth::BP32, {1, 1});
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::primop(0, *v, shorter.get()); }), "jsem.IndexError");
    // The shorter operand runs out at x = 2, after 4 + 1 and 9 + 1 were stored. The sums also show
    // that the null operands and the zero constant above left {4, 9, 10} untouched.
    EXPECT_EQ(valuesOf(*v), (std::vector<int32_t>{5, 10, 10}));
    // cal with an image, and mask.
    auto c = filled(Depth::BP16, {1, 2, 3});
    // Modes of cal lie one above those of primop: 3 multiplies here, where primop uses 2. The
    // temporary operand lives until the end of the full expression, so its raw pointer stays valid
    // during the call.
    ZuVoxelFilter::cal(3, *c, filled(Depth::BP16, {4, 5, 6}).get());
    EXPECT_EQ(valuesOf(*c), (std::vector<int32_t>{4, 10, 18}));
    // A nonzero mask voxel keeps the value and does not scale it: 10 stays 10 under a mask of 3.
    // The mask may have another depth than the image.
    ZuVoxelFilter::mask(*c, filled(Depth::BP8, {0, 3, 0}).get());
    EXPECT_EQ(valuesOf(*c), (std::vector<int32_t>{0, 10, 0}));
}

TEST(VoxelThresholds, GreyFromColour) {
    const auto red = filled(Depth::BP32, {0xff, 0x00ff00, 0xff0000, 0x102030});
    // The grey value is the mean of the three low bytes: one full channel gives 255 / 3 = 85, and
    // 0x102030 gives (16 + 32 + 48) / 3 = 32.
    EXPECT_EQ(valuesOf(*ZuVoxelFilter::color2gray(*red)), (std::vector<int32_t>{85, 85, 85, 32}));
    EXPECT_EQ(ZuVoxelFilter::color2gray(*red)->depth(), Depth::BP16);
    const auto b = ZuVoxelFilter::color2brightness16(*red);
    // Unlike the plain mean, brightness weights the channels: a full low byte gives 25, a full
    // middle byte 50 and a full high byte 9.
    EXPECT_EQ(b->getValue(0, 0, 0), 25);
    EXPECT_EQ(b->getValue(1, 0, 0), 50);
    EXPECT_EQ(b->getValue(2, 0, 0), 9);
    std::shared_ptr<ZuVoxels> dst = std::make_shared<ZuMemoryVoxelBufferm>(4, 1, 1, Depth::BP32);
    // Comparing the shared pointers checks identity: a destination passed in is filled and handed
    // back, and it may be BP32 although a result made by the call is BP16.
    EXPECT_EQ(ZuVoxelFilter::color2gray(*red, dst), dst);
    EXPECT_EQ(dst->getValue(3, 0, 0), 32);
}

TEST(VoxelThresholds, OtsuStatedCases) {
    auto two = filled(Depth::BP16, {10, 20, 20, 10, 10});
    // Candidates 11 to 20 all split the 10s from the 20s with equal variance. Only a strictly
    // larger variance replaces the best one, so the lowest, 11, is returned.
    EXPECT_EQ(ZuVoxelFilter::ohtsuThreshValue(*two), 11);
    auto one = filled(Depth::BP16, {7, 7, 7});
    // A single value can't be split into two filled classes, so the result stays at its start
    // value 0. The next case, whose box ends at x = -1 and holds no voxels, gives 0 as well.
    EXPECT_EQ(ZuVoxelFilter::ohtsuThreshValue(*one), 0);
    EXPECT_EQ(ZuVoxelFilter::ohtsuThreshValue(*two, 0, 0, 0, -1, 0, 0), 0);
    // A given range: candidates below the values leave the lower class empty.
    EXPECT_EQ(ZuVoxelFilter::ohtsuThreshValue(*two, 0, 0, 0, 4, 0, 0, 0, 15), 11);
    // The first candidate, 15, already separates 10 from 20, so the start of the range is
    // returned. In the range 0 to 10 below, no candidate has a voxel beneath it, and the result is
    // 0.
    EXPECT_EQ(ZuVoxelFilter::ohtsuThreshValue(*two, 0, 0, 0, 4, 0, 0, 15, 30), 15);
    EXPECT_EQ(ZuVoxelFilter::ohtsuThreshValue(*two, 0, 0, 0, 4, 0, 0, 0, 10), 0);
}

// The per-candidate formula by brute force over every t from min to max.
const char* kOtsuOracle = R"(
import sys
import numpy as np
a = np.load(sys.argv[1]).astype(np.float64).ravel()
lo, hi = int(a.min()), int(a.max())
best, result = 4.9e-324, 0
with np.errstate(divide='ignore', invalid='ignore'):
    for t in range(lo, hi + 1):
        up, low = a[a >= t], a[a < t]
        nU, nL = float(len(up)), float(len(low))
        sU, sL = up.sum(), low.sum()
        var = nU * nL * (sL / nL - sU / nU) ** 2
        if var > best:
            best, result = var, t
print(result)
)";

TEST(VoxelThresholds, OtsuEqualsBruteForce) {
    struct Case {
        int32_t lo, hi;
        unsigned seed;
    };
    // The ranges cover negative values, an offset far from zero, the bottom of the 16-bit range
    // and two neighbouring values, where a histogram index that forgets the minimum would go
    // wrong.
    const Case cases[] = {{-100, 100, 1}, {0, 199, 2}, {1000, 1200, 3}, {-32768, -32568, 4}, {5, 6, 5}};
    for (const Case& c : cases) {
        const auto v = randomVolume(9, 8, 7, Depth::BP16, c.lo, c.hi, c.seed);
        testsupport::TempDir dir;
        testsupport::saveNpy(*v, dir.file("v.npy"));
        const auto want = pythonNumbers(kOtsuOracle, {dir.file("v.npy")});
        // Stops the test here if the script printed nothing, since want[0] would then read past
        // the end.
        ASSERT_EQ(want.size(), 1u);
        EXPECT_EQ(ZuVoxelFilter::ohtsuThreshValue(*v), static_cast<int32_t>(want[0])) << c.lo;
        const ZuFreeVoxels view(v);
        EXPECT_EQ(ZuVoxelFilter::ohtsuThreshValue(view), static_cast<int32_t>(want[0])) << c.lo;
    }
    // Values spread a thousand apart (a range far wider than the box) split
    // into the same classes; the first candidate above the lower class wins.
    const auto v = randomVolume(9, 8, 7, Depth::BP16, 0, 199, 9);
    // BP32 is needed because 1000 * 199 - 50000 = 149000 does not fit in 16 bits.
    ZuMemoryVoxelBufferm wide(9, 8, 7, Depth::BP32);
    for (int32_t z = 0; z < 7; ++z)
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 9; ++x)
                wide.setValue(x, y, z, 1000 * v->getValue(x, y, z) - 50000);
    const int32_t t = ZuVoxelFilter::ohtsuThreshValue(*v);
    // As the first candidate of equal ones wins, t - 1 is the largest value in the lower class.
    // After scaling, the first candidate above that class is one more than its scaled value: t =
    // 100 gives 99000 - 50000 + 1 = 49001.
    EXPECT_EQ(ZuVoxelFilter::ohtsuThreshValue(wide), 1000 * (t - 1) - 50000 + 1);
}

// Equalisation and normalisation as numpy's histogram, cumulative sum and
// clamps give them.
const char* kMappingOracle = R"(
import sys
import numpy as np
a = np.load(sys.argv[1]).astype(np.int64)
op = sys.argv[2]
p = [int(v) for v in sys.argv[3:]]
if op == 'equalize':
    lo, hi = p
    if lo > hi:
        lo, hi = int(a.min()), int(a.max())
    c = np.clip(a, lo, hi)
    h = np.bincount((c - lo).ravel(), minlength=hi - lo + 1)
    s = np.cumsum(h).astype(np.float64)
    lut = np.trunc(lo + (hi - lo) * s / a.size).astype(np.int64)
    out = lut[c - lo]
else:
    inMin, inMax, outMin, outMax = p
    if inMax < inMin:
        inMin, inMax = int(a.min()), int(a.max())
    r = outMin + (outMax - outMin) * ((a - inMin).astype(np.float64) / (inMax - inMin))
    out = np.minimum(outMax, np.maximum(np.floor(r + 0.5).astype(np.int64), outMin))
print(' '.join(str(int(v)) for v in out.ravel()))
)";

TEST(VoxelThresholds, EqualizeAndNormalizeEqualNumpy) {
    const auto src = randomVolume(11, 9, 6, Depth::BP16, -300, 900, 8);
    testsupport::TempDir dir;
    testsupport::saveNpy(*src, dir.file("v.npy"));
    // The parameters become command line arguments after the operation's name, in the order in
    // which the script unpacks them.
    auto oracle = [&](const char* op, std::vector<int32_t> p) {
        std::vector<std::string> args{dir.file("v.npy"), op};
        for (int32_t v : p)
            args.push_back(std::to_string(v));
        return asInts(pythonNumbers(kMappingOracle, args));
    };
    // A lower limit above the upper one, as in 1 and 0, asks for the volume's own minimum and
    // maximum.
    EXPECT_EQ(valuesOf(*ZuVoxelFilter::equalizeHistogram(*src, 1, 0)), oracle("equalize", {1, 0}));
    EXPECT_EQ(valuesOf(*ZuVoxelFilter::equalizeHistogram(*src, 0, 500)), oracle("equalize", {0, 500}));
    for (int32_t v : valuesOf(*ZuVoxelFilter::equalizeHistogram(*src, 0, 0)))
        EXPECT_EQ(v, 0);
    // Normalising overwrites its input, so both calls get their own copy of the source that was
    // saved for numpy.
    ZuMemoryVoxelBufferm a(*src), b(*src);
    ZuVoxelFilter::normalize(a, 0, 255);
    // The overload without an input range must act as the script does for 1 and -1, where the
    // reversed pair selects the data's minimum and maximum.
    EXPECT_EQ(valuesOf(a), oracle("normalize", {1, -1, 0, 255}));
    // One input step becomes 2000 / 500 = 4 output steps, so inputs outside -100..400 must be held
    // at -1000 or 1000: 900 would map to 3000.
    ZuVoxelFilter::normalize(b, -100, 400, -1000, 1000);
    EXPECT_EQ(valuesOf(b), oracle("normalize", {-100, 400, -1000, 1000}));
}

TEST(VoxelThresholds, TypedLoopsEqualPerVoxelPath) {
    const Depth depths[] = {Depth::BP8, Depth::BP16, Depth::BP32};
    for (Depth d : depths) {
        const auto src = randomVolume(8, 7, 6, d, -120, 120, 50);
        const auto other = randomVolume(8, 7, 6, d, -120, 120, 51);
        const ZuFreeVoxels otherView(other);
        // Runs the operation once on plain buffers and once on views, so that both operands take
        // the same route. The slow result is read from the buffer behind the view, which also
        // proves that writes reach it.
        auto inPlace = [&](const char* name, const std::function<void(ZuVoxels&, const ZuConstVoxels&)>& op) {
            ZuMemoryVoxelBufferm fast(*src);
            auto slow = std::make_shared<ZuMemoryVoxelBufferm>(*src);
            ZuFreeVoxels slowView(slow);
            op(fast, *other);
            op(slowView, otherView);
            EXPECT_EQ(valuesOf(fast), valuesOf(*slow)) << name << " " << toString(d);
        };
        inPlace("threshold", [](ZuVoxels& v, const ZuConstVoxels&) { ZuVoxelFilter::threshold(v, 3); });
        inPlace("normalize", [](ZuVoxels& v, const ZuConstVoxels&) { ZuVoxelFilter::normalize(v, -50, 60); });
        // Products reach 120 * 120 = 14400, beyond BP8, so both routes must also agree on how they
        // wrap.
        inPlace("primop", [](ZuVoxels& v, const ZuConstVoxels& w) { ZuVoxelFilter::primop(2, v, &w); });
        inPlace("cal", [](ZuVoxels& v, const ZuConstVoxels& w) { ZuVoxelFilter::cal(2, v, &w); });
        inPlace("mask", [](ZuVoxels& v, const ZuConstVoxels& w) { ZuVoxelFilter::mask(v, &w); });
        const ZuFreeVoxels view(src);
        // These filters return new volumes, so the source can be shared between both routes
        // without copies.
        EXPECT_EQ(valuesOf(*ZuVoxelFilter::equalizeHistogram(*src, 1, 0)),
                  valuesOf(*ZuVoxelFilter::equalizeHistogram(view, 1, 0)));
        EXPECT_EQ(valuesOf(*ZuVoxelFilter::color2brightness16(*src)),
                  valuesOf(*ZuVoxelFilter::color2brightness16(view)));
        EXPECT_EQ(valuesOf(*ZuVoxelFilter::color2gray(*src)), valuesOf(*ZuVoxelFilter::color2gray(view)));
        EXPECT_EQ(ZuVoxelFilter::ohtsuThreshValue(*src), ZuVoxelFilter::ohtsuThreshValue(view));
    }
}

} // namespace
