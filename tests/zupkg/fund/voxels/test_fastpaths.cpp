// Bulk operations over in-memory arrays give exactly what the per-voxel
// loops give, on every depth and pair of depths. The per-voxel loops run on
// SlowImage, whose values bulk code cannot see; both sides are compared by
// their raw blocks (bit padding included) and their values.
#include <gtest/gtest.h>

#include <cmath>

#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer1.hpp"

using namespace voxeltest;

namespace {

// 13 is not a multiple of 8, so a row of 1-bit voxels ends inside a byte (8 + 5 bits). That brings
// partly used bytes into the comparisons, which a width of 8 or 16 would hide.
constexpr int32_t kX = 13, kY = 3, kZ = 2;

// The same values in an image that bulk code can read and one it cannot.
struct Pair {
    std::shared_ptr<ZuMemoryVoxelBufferm> fast;
    std::shared_ptr<SlowImage> slow;
};

// The slow image is filled from the fast one, so both start with equal values. Each call builds
// new images, which lets a test change a pair in place without affecting the next comparison.
Pair pairOf(Depth d) {
    Pair p{patternImage(d, kX, kY, kZ), nullptr};
    p.slow = std::make_shared<SlowImage>(static_cast<const ZuConstVoxels&>(*p.fast));
    return p;
}

// A failed ASSERT leaves only this helper, not the calling test, so the loops go on to the other
// depths; the text in what tells which combination differed.
void expectSame(const ZuMemoryVoxelBufferm& fast, const ZuMemoryVoxelBufferm& slow, const std::string& what) {
    ASSERT_EQ(fast.depth(), slow.depth()) << what;
    EXPECT_EQ(blockOf(fast), blockOf(slow)) << what;
    for (int32_t z = 0; z < fast.zsize(); ++z)
        for (int32_t y = 0; y < fast.ysize(); ++y)
            for (int32_t x = 0; x < fast.xsize(); ++x) {
                ASSERT_EQ(fast.getValue(x, y, z), slow.getValue(x, y, z)) << what << " at " << x << "," << y;
                double a = fast.getDoubleValue(x, y, z), b = slow.getDoubleValue(x, y, z);
                // NaN is unequal to itself, so two NaNs at the same place are accepted explicitly.
                ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << what;
            }
}

std::string name(Depth a, Depth b) {
    return toString(a) + " -> " + toString(b);
}

} // namespace

// The other tests rest on this one. If the pattern image offered no direct access, or SlowImage
// did, both sides of a comparison would take the same path and agree without proving anything.
TEST(FastPaths, ThePatternsReachIntoTheFastPaths) {
    EXPECT_TRUE(patternImage(Depth::BP16, 2, 2, 2)->directVoxels().has_value());
    EXPECT_FALSE(SlowImage(2, 2, 2, Depth::BP16).directVoxels().has_value());
}

TEST(FastPaths, CopiesMatchOnEveryPairOfDepths) {
    for (Depth s : kStorageDepths)
        for (Depth d : kStorageDepths) {
            Pair src = pairOf(s);
            ZuMemoryVoxelBufferm fast(kX, kY, kZ, d);
            SlowImage slow(kX, kY, kZ, d);
            ZuVoxelMacro::copyVoxels(*src.fast, fast);
            ZuVoxelMacro::copyVoxels(*src.slow, slow);
            expectSame(fast, slow, "copyVoxels " + name(s, d));

            for (bool unsignedValues : {false, true}) {
                ZuMemoryVoxelBufferm f(kX + 2, kY, kZ, d);
                SlowImage g(kX + 2, kY, kZ, d);
                // Bounds are inclusive: x 1 to 11, y 1 to 5, z 0. The source has rows 0 to 2 only,
                // so y stops at 2. The target is two voxels wider, so positions differ between the
                // images: (0, 1, 0) is index 13 in the source and 15 in the target.
                ZuVoxelMacro::copyVoxels(*src.fast, unsignedValues, f, 1, 11, 1, 5, 0, 0);
                ZuVoxelMacro::copyVoxels(*src.slow, unsignedValues, g, 1, 11, 1, 5, 0, 0);
                expectSame(f, g, "box copy " + name(s, d) + (unsignedValues ? " unsigned" : ""));
            }

            // Whole rows of some slices.
            ZuMemoryVoxelBufferm rows(kX, kY + 2, kZ, d);
            SlowImage slowRows(kX, kY + 2, kZ, d);
            // x covers the full width of both images. y is asked up to 8 but the source ends at
            // row 2, so rows 1 and 2 of slice 1 are copied. The target has 5 rows a slice instead
            // of 3, so slice 1 starts at voxel 65 there and at 39 in the source.
            ZuVoxelMacro::copyVoxels(*src.fast, rows, 0, kX - 1, 1, kY + 5, 1, 1);
            ZuVoxelMacro::copyVoxels(*src.slow, slowRows, 0, kX - 1, 1, kY + 5, 1, 1);
            expectSame(rows, slowRows, "row copy " + name(s, d));

            // A depth change copies into a storage of the new depth.
            Pair changed = pairOf(s);
            changed.fast->chgDepth(d);
            changed.slow->chgDepth(d);
            expectSame(*changed.fast, *changed.slow, "chgDepth " + name(s, d));
        }
}

TEST(FastPaths, StorageCopiesAndClonesMatch) {
    for (Depth s : kStorageDepths) {
        Pair src = pairOf(s);
        ZuMemoryVoxelBufferm fast(static_cast<const ZuConstVoxels&>(*src.fast));
        ZuMemoryVoxelBufferm slow(static_cast<const ZuConstVoxels&>(*src.slow));
        expectSame(fast, slow, "copy " + toString(s));
        // The clone is made by the storage, not voxel by voxel, and is wrapped in an image again
        // so that it can be held against the copy made from the slow side.
        ZuMemoryVoxelBufferm fastClone(
            std::dynamic_pointer_cast<ZuVoxelBuffer>(storageOf(*src.fast)->clone()));
        expectSame(fastClone, slow, "clone " + toString(s));
        // The bit storage copies any depth over the common extent.
        ZuMemoryVoxelBuffer1 bitsFast(*src.fast), bitsSlow(*src.slow);
        EXPECT_EQ(blockOf(bitsFast), blockOf(bitsSlow)) << toString(s);
        auto shorts = ZuVoxelMacro::toShortVoxels(*src.fast);
        auto shortsSlow = ZuVoxelMacro::toShortVoxels(*src.slow);
        EXPECT_EQ(blockOf(*shorts), blockOf(*shortsSlow)) << toString(s);
    }
}

TEST(FastPaths, FillsValueMapsAndExtremesMatch) {
    // Chosen for what cutting does to them: 300 does not fit 8 bits, 70000 does not fit 16, -1 has
    // all bits set, and INT32_MIN has only its top bit set, so its low 8 or 16 bits are 0.
    const int32_t fills[] = {0, 1, -1, 300, 70000, INT32_MIN};
    for (Depth d : kStorageDepths) {
        for (int32_t value : fills) {
            Pair p = pairOf(d);
            ZuVoxelMacro::fillValue(*p.fast, value);
            ZuVoxelMacro::fillValue(*p.slow, value);
            expectSame(*p.fast, *p.slow, "fill " + toString(d) + " " + std::to_string(value));
            // The fill has overwritten every value of p, so adding starts from a new pattern.
            Pair q = pairOf(d);
            ZuVoxelMacro::addValue(*q.fast, value);
            ZuVoxelMacro::addValue(*q.slow, value);
            expectSame(*q.fast, *q.slow, "add " + toString(d) + " " + std::to_string(value));
        }
        Pair n = pairOf(d);
        // Only agreement between the two sides is checked here, not the mapped values themselves.
        n.fast->normalizeValues(-1000, 1000, 0, 255);
        n.slow->normalizeValues(-1000, 1000, 0, 255);
        expectSame(*n.fast, *n.slow, "normalize " + toString(d));
        Pair m = pairOf(d);
        EXPECT_EQ(ZuVoxelMacro::obtainMinMaxValues(*m.fast), ZuVoxelMacro::obtainMinMaxValues(*m.slow))
            << toString(d);
    }
}
