// Re-orientation against numpy's transpose and flips on every depth, over
// in-memory storage and over a view without it; the rotated, nearest and
// polar reads; magnification by replication.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuFreeVoxels.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"
#include "zupkg/tk/Stdlib/ZuStdlibException.hpp"
#include "zupkg/tk/Stdlib/utils/zulib/ZuLibTestImages.hpp"

namespace {

using namespace zulibtest;
using zupkg::fund::debug::ZuDebug;
using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::fund::voxels::ZuFreeVoxels;
using zupkg::tk::Stdlib::ZuLib;
using zupkg::tk::Stdlib::ZuStdlibException;

// Pairs one re-orientation code with the numpy expression that must give the same volume. The
// array is indexed (z, y, x), so the last axis is x: "[:, :, ::-1]" mirrors x, and "transpose(0,
// 2, 1)" swaps x and y within each slice.
struct Code {
    int32_t code;
    const char* numpy; // of the (z, y, x) array a
};

// The codes that transformation must accept; the tests below walk this table. The two quarter
// turns are a flip followed by a swap of x and y, so flipping the other axis turns the other way.
// For T_ROT_Z90 the output at (x, y) is the source at (y, h - 1 - x), where h is the source
// height.
const Code kCodes[] = {
    {ZuLib::T_DIR_XYZ, "a"},
    {ZuLib::T_DIR_XZY, "a.transpose(1, 0, 2)"},
    {ZuLib::T_DIR_YZX, "a.transpose(2, 0, 1)"},
    {ZuLib::T_DIR_MYZX, "a[:, ::-1, :].transpose(2, 0, 1)"},
    {ZuLib::T_DIR_MXYZ, "a[:, :, ::-1]"},
    {ZuLib::T_DIR_XMYZ, "a[:, ::-1, :]"},
    {ZuLib::T_ROT_Z90, "a[:, ::-1, :].transpose(0, 2, 1)"},
    {ZuLib::T_ROT_ZM90, "a[:, :, ::-1].transpose(0, 2, 1)"},
    {ZuLib::T_ROT_Z180, "a[:, ::-1, ::-1]"},
};

// Works in two passes over the same table of kinds. The first saves the inputs and builds one
// Python script for every depth and code, the second rebuilds the images and compares. The value
// functions must therefore depend on the coordinates alone.
TEST(ZuLibGeometry, TransformationEqualsNumpyOnEveryDepthAndStorage) {
    testsupport::TempDir dir;
    // One value function per depth. For the 3 x 4 x 5 volume the BP8 one runs from -128 to 2 + 30
    // + 200 - 128 = 104 and gives each voxel its own value; the quarter added for BP64D would
    // expose a detour through integers.
    const struct {
        Depth depth;
        double (*value)(int32_t, int32_t, int32_t);
    } kinds[] = {
        {Depth::BP1, [](int32_t x, int32_t y, int32_t z) -> double { return (x * 7 + y * 3 + z) % 3 == 0; }},
        {Depth::BP8, [](int32_t x, int32_t y, int32_t z) -> double { return x + 10 * y + 50 * z - 128; }},
        {Depth::BP16,
         [](int32_t x, int32_t y, int32_t z) -> double { return (x + 5 * y + 20 * z) * 997 - 32768; }},
        {Depth::BP32,
         [](int32_t x, int32_t y, int32_t z) -> double { return (x + 5 * y + 20 * z) * 123456789.0; }},
        {Depth::BP64D, [](int32_t x, int32_t y, int32_t z) { return x + 5 * y + 20 * z + 0.25; }},
    };
    std::string script = "import numpy as np, sys\nd = sys.argv[1]\n";
    // Numbers the files by position in kinds. Both loops have to count alike, or an image would be
    // compared with the output of another depth.
    int n = 0;
    for (const auto& k : kinds) {
        const auto src = image(3, 4, 5, k.depth, k.value);
        testsupport::saveNpy(*src, dir.file("in" + std::to_string(n) + ".npy"));
        // The input is loaded afresh for each code. The numpy flips and transposes are mere views
        // with changed strides, and ascontiguousarray lays them out in plain C order before
        // saving.
        for (const auto& c : kCodes)
            script += "a = np.load(d + '/in" + std::to_string(n) + ".npy')\nnp.save(d + '/out" +
                      std::to_string(n) + "_" + std::to_string(c.code) + ".npy', np.ascontiguousarray(" +
                      c.numpy + "))\n";
        ++n;
    }
    // A single Python process computes all 45 results, five depths by nine codes. The assertion
    // stops the test here, since the second pass needs the output files.
    const auto run = testsupport::runPython(script, {dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    n = 0;
    for (const auto& k : kinds) {
        const auto src = image(3, 4, 5, k.depth, k.value);
        // The same image seen through a view that offers no storage.
        const ZuFreeVoxels view(src);
        for (const auto& c : kCodes) {
            const auto want = testsupport::loadNpy(
                dir.file("out" + std::to_string(n) + "_" + std::to_string(c.code) + ".npy"));
            const std::string what = toString(k.depth) + " code " + std::to_string(c.code);
            const auto fast = ZuLib::transformation(*src, c.code);
            // The depth is checked apart from the values, because re-orienting must keep the depth
            // of the source on both paths.
            EXPECT_EQ(fast->depth(), k.depth) << what;
            expectEqualToArray(*fast, want, what + " in memory");
            const auto slow = ZuLib::transformation(view, c.code);
            EXPECT_EQ(slow->depth(), k.depth) << what;
            expectEqualToArray(*slow, want, what + " through a view");
        }
        ++n;
    }
}

// Needs no Python: the result over storage is held against the one through the view, which the
// test above ties to numpy. Since x stays below 100 and 100 * y below 7000, each voxel has its own
// value, so a misplaced one can't go unnoticed. The largest, 69 + 6600 + 14000 = 20669, fits 16
// bits.
TEST(ZuLibGeometry, TransformationOnLargerVolumeMatchesThePerVoxelPath) {
    // Large enough for the tiled copy to cross tile borders.
    const auto src =
        image(70, 67, 3, Depth::BP16, [](int32_t x, int32_t y, int32_t z) { return x + 100 * y + 7000 * z; });
    const ZuFreeVoxels view(src);
    for (const auto& c : kCodes) {
        const auto fast = ZuLib::transformation(*src, c.code);
        const auto slow = ZuLib::transformation(view, c.code);
        // A sum of squares is zero only if every compared voxel agrees. It is taken in both
        // orders, so each image serves once as the first operand.
        ASSERT_EQ(ZuLib::ssd(*fast, *slow), 0) << "code " << c.code;
        ASSERT_EQ(ZuLib::ssd(*slow, *fast), 0) << "code " << c.code;
    }
}

// Uses sides that differ, so a turn that forgot to swap width and height would fail at the size
// checks before any pixel is read.
TEST(ZuLibGeometry, QuarterTurnsUndoEachOther) {
    const auto src = randomImage(3, 2, 1, Depth::BP16, -500, 500, 11);
    const auto turned = ZuLib::transformation(*src, ZuLib::T_ROT_Z90);
    ASSERT_EQ(turned->xsize(), 2);
    ASSERT_EQ(turned->ysize(), 3);
    // The flip moves row 0 of the two rows to row 1, and the swap makes that row a column: source
    // (0, 0) lands at (1, 0).
    EXPECT_EQ(turned->getValue(1, 0, 0), src->getValue(0, 0, 0));
    const auto back = ZuLib::transformation(*turned, ZuLib::T_ROT_ZM90);
    ASSERT_EQ(back->xsize(), 3);
    EXPECT_EQ(ZuLib::ssd(*src, *back), 0);
    // The same round trip over several slices, with three different side lengths.
    const auto big = randomImage(3, 4, 5, Depth::BP32, -100000, 100000, 12);
    EXPECT_EQ(ZuLib::ssd(*big, *ZuLib::transformation(*ZuLib::transformation(*big, ZuLib::T_ROT_Z90),
                                                      ZuLib::T_ROT_ZM90)),
              0);
}

// An unsupported code must raise ZuStdlibException with no message at all, which is not the same
// as an empty text. An exception of another type leaves the loop and fails the test.
TEST(ZuLibGeometry, UnknownCodesFailWithoutMessage) {
    const auto src = image(3, 4, 5, Depth::BP8, [](int32_t, int32_t, int32_t) { return 1; });
    for (int32_t code : {1, 10, 15, 17, 26, 30, -1}) {
        try {
            ZuLib::transformation(*src, code);
            // Reached only when the call returns normally; it records the failure and lets the
            // remaining codes run.
            ADD_FAILURE() << "code " << code << " was accepted";
        } catch (const ZuStdlibException& e) {
            EXPECT_FALSE(e.message().has_value()) << code;
        }
    }
}

TEST(ZuLibGeometry, RotatedRead) {
    // The value 10 * x + y spells out the coordinates, so an expected 35 means column 3, row 5.
    // The turned reads below must hit such integers exactly, although sine and cosine of the
    // double nearest to pi are not exact.
    const auto p = image(8, 8, 1, Depth::BP16, [](int32_t x, int32_t y, int32_t) { return 10 * x + y; });
    EXPECT_EQ(ZuLib::getRotValue(3, 5, *p, 4, 4, 0.0), 35);
    // A quarter turn about (4, 4) reads (cx + 1, cy) at (cx, cy - 1).
    EXPECT_EQ(ZuLib::getRotValue(5, 4, *p, 4, 4, std::numbers::pi / 2), p->getValue(4, 3, 0));
    // A half turn about (4, 4) reads the point mirrored through the centre.
    EXPECT_EQ(ZuLib::getRotValue(6, 5, *p, 4, 4, std::numbers::pi), p->getValue(2, 3, 0));
    // -1 < X < 0: both columns are 0, the weight is 0 / 0, the result 0.
    const auto q = image(4, 4, 1, Depth::BP16, [](int32_t, int32_t, int32_t) { return 9; });
    EXPECT_EQ(ZuLib::getRotValue(0, 0, *q, 1, 1, 0.3), 0); // X = 1 - cos 0.3 - sin 0.3 = -0.25
    // The centre has offset zero from itself, so no angle moves it and the read returns the plain
    // pixel.
    EXPECT_EQ(ZuLib::getRotValue(1, 1, *q, 1, 1, 0.3), 9);
}

// Each coordinate is rounded on its own, with halves going up: (2.5, 3.49) reads column 3, row 3,
// and (2.49, 3.5) reads column 2, row 4.
TEST(ZuLibGeometry, NearestRead) {
    const auto p = image(6, 6, 1, Depth::BP16, [](int32_t x, int32_t y, int32_t) { return 10 * x + y; });
    EXPECT_EQ(ZuLib::pixelInterpolate(2.5, 3.49, *p, 0), 33);
    EXPECT_EQ(ZuLib::pixelInterpolate(2.49, 3.5, *p, 0), 24);
    // Pixel (0, 0) holds 0, and that comes back, not the 99 passed as last argument.
    EXPECT_EQ(ZuLib::pixelInterpolate(0.0, 0.0, *p, 99), 0);
}

// In the result the column is the angle, here one degree each, and the row is the radius. Around
// the centre (20, 20) radii up to 19 stay within the 41 x 41 source, so no read falls outside.
TEST(ZuLibGeometry, PolarViewTakesRaysByColumn) {
    const int32_t rmax = 20;
    auto src = image(41, 41, 1, Depth::BP32, [](int32_t x, int32_t y, int32_t) { return 1000 * x + y; });
    ZuMemoryPixelBufferm dst(360, rmax, Depth::BP32);
    ZuLib::uclid2pola(*src, 20, 20, rmax, dst, 0);
    for (int32_t j = 0; j < 360; j += 15)
        for (int32_t i = 0; i < rmax; ++i) {
            const double theta = j * 6.283185307179586 / 360;
            // The general form scales the row by rmax over the height of the target; both are 20
            // here, so r equals i.
            const int32_t r = i * rmax / rmax;
            // Adding 0.5 before the cast rounds to nearest. That holds only for positive sums,
            // which these are, as the coordinates lie between 1 and 39.
            const int32_t x = static_cast<int32_t>(20 + r * std::cos(theta) + 0.5);
            const int32_t y = static_cast<int32_t>(20 + r * std::sin(theta) + 0.5);
            ASSERT_EQ(dst.getValue(j, i), 1000 * x + y) << j << " degrees, radius " << i;
        }
    // At radius 0 every angle reads the centre, so the whole first row repeats one pixel.
    for (int32_t j = 0; j < 360; ++j)
        EXPECT_EQ(dst.getValue(j, 0), src->getValue(20, 20, 0));
}

TEST(ZuLibGeometry, PolarViewSkipsPointsOutsideTheSource) {
    // The treater is a process-wide setting. The previous one is kept and put back at the end, so
    // later tests don't inherit the choice made here.
    const int32_t previous = ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION);
    auto src = image(5, 5, 1, Depth::BP16, [](int32_t, int32_t, int32_t) { return 7; });
    // Four columns make 90 degrees each, and column 0 runs along +x from (2, 2): radius 2 reads x
    // = 4, the last column, while radius 9 would read x = 11.
    ZuMemoryPixelBufferm dst(4, 10, Depth::BP16);
    ZuLib::uclid2pola(*src, 2, 2, 10, dst, 0);
    EXPECT_EQ(dst.getValue(0, 2), 7); // radius 2: inside
    EXPECT_EQ(dst.getValue(0, 9), 0); // radius 9: outside, skipped
    // The same call now has to throw, so whether outside points are skipped depends on the
    // selected treater.
    ZuDebug::selectExceptionTreater(ZuDebug::ET_WRAPPING);
    EXPECT_ANY_THROW(ZuLib::uclid2pola(*src, 2, 2, 10, dst, 0));
    ZuDebug::selectExceptionTreater(previous);
}

TEST(ZuLibGeometry, Magnifications) {
    const auto one = image(1, 1, 3, Depth::BP16, [](int32_t, int32_t, int32_t z) { return 5 + z; });
    // Only x and y are magnified; the three slices stay three.
    const auto e2 = ZuLib::expandXY(*one, 2);
    ASSERT_EQ(e2->xsize(), 2);
    ASSERT_EQ(e2->ysize(), 2);
    ASSERT_EQ(e2->zsize(), 3);
    for (int32_t z = 0; z < 3; ++z)
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
                EXPECT_EQ(e2->getValue(x, y, z), 5 + z);
    const auto src = randomImage(4, 3, 2, Depth::BP8, -128, 127, 3);
    EXPECT_EQ(ZuLib::ssd(*src, *ZuLib::expandXY(*src, 1)), 0);
    const auto e3 = ZuLib::expandXY(*src, 3);
    const auto e3view = ZuLib::expandXY(ZuFreeVoxels(src), 3);
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                // Integer division maps each 3 x 3 block back to its source pixel: columns 3, 4
                // and 5 all show column 1.
                ASSERT_EQ(e3->getValue(x, y, z), src->getValue(x / 3, y / 3, z));
                ASSERT_EQ(e3view->getValue(x, y, z), src->getValue(x / 3, y / 3, z));
            }
    EXPECT_THROW(ZuLib::expandXY(*src, 0), jsem::ArithmeticError);
    // Reals keep their fractions.
    const auto reals =
        image(2, 2, 1, Depth::BP64D, [](int32_t x, int32_t y, int32_t) { return x + y + 0.5; });
    // Pixel (3, 3) halves to (1, 1), whose value is 1 + 1 + 0.5. The half turn below brings the
    // same pixel to (0, 0).
    EXPECT_EQ(ZuLib::expandXY(*reals, 2)->getDoubleValue(3, 3, 0), 2.5);
    EXPECT_EQ(ZuLib::transformation(*reals, ZuLib::T_ROT_Z180)->getDoubleValue(0, 0, 0), 2.5);

    const auto four = image(4, 4, 1, Depth::BP16, [](int32_t x, int32_t y, int32_t) { return 10 * x + y; });
    ZuMemoryPixelBufferm small(2, 2, Depth::BP16);
    // Shrinking picks pixels and averages nothing: target column 1 reads source column 4 * 1 / 2 =
    // 2, hence 20 rather than a mean.
    ZuLib::magnifyNearest(*four, small);
    EXPECT_EQ(small.getValue(0, 0), 0);
    EXPECT_EQ(small.getValue(1, 0), 20);
    EXPECT_EQ(small.getValue(0, 1), 2);
    EXPECT_EQ(small.getValue(1, 1), 22);
    // The two factors differ, and the one for y is not whole: rows 0 to 5 read source rows 0, 0,
    // 1, 2, 2, 3.
    ZuMemoryPixelBufferm large(8, 6, Depth::BP16);
    ZuLib::magnifyNearest(*four, large);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(large.getValue(x, y),
                      10 * static_cast<int32_t>(4.0 * x / 8) + static_cast<int32_t>(4.0 * y / 6));
}

} // namespace
