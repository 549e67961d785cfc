// The base image: refusing defaults, making from bit counts and value lists,
// normalisation and the float-bit rule of the double accessors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "jsem/MemoryStream.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"

using namespace voxeltest;

// The base holds no image, so size, depth and value calls throw, while isAvailable still answers
// true and clear does nothing harmful.
TEST(AbstVoxels, DataOperationsRefuseAndTheHooksSaySo) {
    ZuAbstVoxels v;
    EXPECT_THROW(v.depth(), jsem::UnsupportedOperation);
    EXPECT_THROW(v.xsize(), jsem::UnsupportedOperation);
    EXPECT_THROW(v.getValue(0, 0, 0), jsem::UnsupportedOperation);
    EXPECT_THROW(v.setValue(0, 0, 0, 1), jsem::UnsupportedOperation);
    EXPECT_THROW(v.getBuffer(), jsem::UnsupportedOperation);
    EXPECT_THROW(v.chgDepth(Depth::BP8), jsem::UnsupportedOperation);
    EXPECT_THROW(v.makeVoxels(1, 1, 1, Depth::BP8), jsem::UnsupportedOperation);
    EXPECT_TRUE(v.isAvailable());
    v.clear();
    // Copying works here because the object is exactly of the base class; a subclass without its
    // own clone is refused, as the last test of this group shows.
    EXPECT_NE(v.clone(), nullptr);
    jsem::MemoryOutputStream out;
    try {
        v.writeVoxels(out);
        FAIL() << "the base writes no format";
    } catch (const jsem::UnsupportedOperation& e) {
        EXPECT_EQ(e.message(), "in ZuAbstVoxels");
    }
}

// 64 counts as unknown although a 64-bit depth exists: a bit count cannot name doubles, so callers
// such as RawFormat must map 64 to BP64D themselves.
TEST(AbstVoxels, MakingFromABitCount) {
    struct Case {
        int32_t bits;
        bool known;
        Depth depth;
    } cases[] = {{1, true, Depth::BP1},   {8, true, Depth::BP8},   {16, true, Depth::BP16},
                 {32, true, Depth::BP32}, {12, false, Depth::BPU}, {64, false, Depth::BPU},
                 {0, false, Depth::BPU}};
    for (const auto& c : cases) {
        ZuMemoryVoxelBufferm v(2, 2, 1, Depth::BP8);
        v.setValue(1, 1, 0, 9);
        if (c.known) {
            v.makeVoxels(4, 4, 1, c.bits);
            EXPECT_EQ(v.depth(), c.depth);
            EXPECT_EQ(v.xsize(), 4);
        } else {
            try {
                v.makeVoxels(4, 4, 1, c.bits);
                ADD_FAILURE() << c.bits;
            } catch (const ZuUnknownDepthSpecifiedException& e) {
                EXPECT_EQ(e.message(), "invalid depth : " + std::to_string(c.bits));
            }
            // The bit count has to be checked before the storage is replaced. A refused call
            // therefore leaves the 2 by 2 image and its 9 in place.
            EXPECT_EQ(v.xsize(), 2);
            EXPECT_EQ(v.getValue(1, 1, 0), 9);
        }
    }
}

// The list is read in the order x, then y, then z, so the third value lands on (0, 1, 0). The
// spare 99 is ignored, since reading stops when the voxels run out.
TEST(AbstVoxels, MakingFromAValueListSetsXFastestAndStopsAtTheFirstMissingValue) {
    ZuMemoryVoxelBufferm v;
    v.makeVoxels(2, 2, 1, Depth::BP8, {1, 2, 3, 4, 99});
    EXPECT_EQ(v.getValue(0, 0, 0), 1);
    EXPECT_EQ(v.getValue(1, 0, 0), 2);
    EXPECT_EQ(v.getValue(0, 1, 0), 3);
    EXPECT_EQ(v.getValue(1, 1, 0), 4);

    // The new storage is made before the list is read, so this failure does change the image: 1, 2
    // and 3 are stored, and (1, 1, 0) is the fresh 0, not the 4 of the call before.
    EXPECT_THROW(v.makeVoxels(2, 2, 1, Depth::BP8, {1, 2, 3}), jsem::IndexError);
    EXPECT_EQ(v.getValue(0, 1, 0), 3);
    EXPECT_EQ(v.getValue(1, 1, 0), 0);

    EXPECT_THROW(v.makeVoxels(2, 2, 1, Depth::BP8, nullptr), jsem::NullReference);
    // With an x size of 0 there is no voxel to fill, so the null list is never touched and no
    // exception comes.
    v.makeVoxels(0, 2, 1, Depth::BP8, nullptr);
}

// The value is moved from the source range to the target range, clamped, then rounded: 50 in 0 to
// 100 gives 127.5 in 0 to 255, stored as 128. In the last row 0 - INT32_MIN also wraps, and
// dividing by -1 gives a large positive result, which is clamped to 255.
TEST(AbstVoxels, NormalizeValuesMapsClampsAndRoundsHalfUp) {
    struct Case {
        int32_t srcMin, srcMax, dstMin, dstMax, in, out;
    } cases[] = {
        {0, 100, 0, 255, 50, 128},  // 127.5 rounds up
        {0, 100, 0, 255, 200, 255}, // clamped above
        {0, 100, 0, 255, -10, 0},   // clamped below
        {0, 100, 0, 255, 100, 255},
        {5, 5, 0, 10, 5, 0},                    // 0 / 0 is NaN, stored as 0
        {5, 5, 0, 10, 6, 10},                   // +infinity clamped
        {5, 5, 0, 10, 4, 0},                    // -infinity clamped
        {5, 5, 3, 10, 5, 0},                    // NaN passes both clamps: 0 though below dstMin
        {0, 4, -5, 0, 1, -4},                   // -3.75
        {0, 2, -5, 0, 1, -2},                   // -2.5 rounds up to -2
        {0, 2, -3, 2, 1, 0},                    // -0.5 rounds up to 0
        {INT32_MIN, INT32_MAX, 0, 255, 0, 255}, // the differences wrap: S is -1
    };
    for (const auto& c : cases) {
        ZuMemoryVoxelBufferm v(1, 1, 1, Depth::BP32);
        // The same case runs on an image that hides its array, so the bulk path and the per-voxel
        // path must agree on the wrapping, NaN and rounding rows.
        SlowImage slow(1, 1, 1, Depth::BP32);
        v.setValue(0, 0, 0, c.in);
        slow.setValue(0, 0, 0, c.in);
        v.normalizeValues(c.srcMin, c.srcMax, c.dstMin, c.dstMax);
        slow.normalizeValues(c.srcMin, c.srcMax, c.dstMin, c.dstMax);
        EXPECT_EQ(v.getValue(0, 0, 0), c.out) << c.in << " in [" << c.srcMin << ", " << c.srcMax << "]";
        EXPECT_EQ(slow.getValue(0, 0, 0), c.out);
    }
}

TEST(AbstVoxels, DoublesInIntegerImagesAreFloatBitPatterns) {
    ZuMemoryVoxelBufferm v32(1, 1, 1, Depth::BP32);
    v32.setDoubleValue(0, 0, 0, 0.1);
    EXPECT_EQ(v32.getDoubleValue(0, 0, 0), 0.10000000149011612);
    // The double is narrowed to a float first, and the integer is that float's bit pattern,
    // 0x3DCCCCCD. Reading back widens the float, which is why 0.1 returns with float precision
    // only.
    EXPECT_EQ(v32.getValue(0, 0, 0), 1036831949);
    EXPECT_EQ(v32.getFloatValue(0, 0, 0), 0.1f);
    EXPECT_EQ(v32.getFValue(0, 0, 0), 0.1f);

    ZuMemoryVoxelBufferm v8(1, 1, 1, Depth::BP8);
    v8.setDoubleValue(0, 0, 0, 1.5); // 0x3FC00000: the low 8 bits are 0
    EXPECT_EQ(v8.getValue(0, 0, 0), 0);
    EXPECT_EQ(v8.getDoubleValue(0, 0, 0), 0.0);
    // Here the integer 100 is taken as float bits, which is the subnormal 100 * 2^-149, about
    // 1.4E-43.
    v8.setValue(0, 0, 0, 100);
    EXPECT_EQ(v8.getDoubleValue(0, 0, 0), 1.401298464324817E-43);

    // A NaN keeps its payload bits.
    float nan = std::bit_cast<float>(0x7FA00001);
    // Bit 22 is clear, so this is a signalling NaN. A detour through double would set that bit on
    // common hardware and store 0x7FE00001 instead, so the float setter must copy the bits
    // directly.
    v32.setFloatValue(0, 0, 0, nan);
    EXPECT_EQ(v32.getValue(0, 0, 0), 0x7FA00001);
    v32.setFValue(0, 0, 0, -2.0f);
    EXPECT_EQ(v32.getValue(0, 0, 0), static_cast<int32_t>(0xC0000000));
}

// Plain does not override clone. Refusing keeps the base from handing back an object of the wrong
// class that has lost the subclass part.
TEST(AbstVoxels, TheBaseCopyIsOfItsOwnClassOnly) {
    class Plain : public ZuAbstVoxels {};
    Plain plain;
    EXPECT_THROW(plain.clone(), jsem::UnsupportedOperation);
}
