// The in-memory storages: width rules, the packed 1-bit rows, making and
// copying with their depth tests, byte order, clearing a shared array and
// copies of their own.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <thread>
#include <vector>

#include "jsem/MemoryStream.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer1.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer64D.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

using namespace voxeltest;

namespace {
// Builds the storage class directly, without an image around it, so that one loop can put every
// depth through the same calls.
std::shared_ptr<ZuVoxelBuffer> storage(Depth d, int32_t x, int32_t y, int32_t z) {
    switch (d) {
    case Depth::BP1:
        return std::make_shared<ZuMemoryVoxelBuffer1>(x, y, z);
    case Depth::BP8:
        return std::make_shared<ZuMemoryVoxelBuffer8>(x, y, z);
    case Depth::BP16:
        return std::make_shared<ZuMemoryVoxelBuffer16>(x, y, z);
    case Depth::BP32:
        return std::make_shared<ZuMemoryVoxelBuffer32>(x, y, z);
    // Any depth not named above ends up here, BPU included, so callers must pass only depths that
    // have a storage.
    default:
        return std::make_shared<ZuMemoryVoxelBuffer64D>(x, y, z);
    }
}
} // namespace

TEST(Storages, StoreTheLowBitsWithoutClamping) {
    struct Case {
        Depth depth;
        int32_t stored, value, unsignedValue;
    } cases[] = {
        {Depth::BP8, 200, -56, 200},  {Depth::BP8, 300, 44, 44},
        {Depth::BP8, -1, -1, 255},    {Depth::BP16, 70000, 4464, 4464},
        {Depth::BP16, -1, -1, 65535}, {Depth::BP16, 32768, -32768, 32768},
        {Depth::BP32, -1, -1, -1},    {Depth::BP32, INT32_MIN, INT32_MIN, INT32_MIN},
        {Depth::BP64D, -7, -7, -7},   {Depth::BP64D, INT32_MAX, INT32_MAX, INT32_MAX},
        {Depth::BP1, 7, 1, 1},        {Depth::BP1, 0, 0, 0},
    };
    // Values wrap and do not clamp: 200 - 256 is -56, 300 - 256 is 44, and 70000 - 65536 is 4464.
    // The unsigned reading differs only at 8 and 16 bits; at BP32 and BP64D a stored -1 stays -1.
    for (const auto& c : cases) {
        auto s = storage(c.depth, 3, 2, 1);
        EXPECT_EQ(s->depth(), c.depth);
        s->setValue(0, 0, 0, c.stored);
        EXPECT_EQ(s->getValue(0, 0, 0), c.value) << c.depth << " " << c.stored;
        EXPECT_EQ(s->getUnsignedValue(0, 0, 0), c.unsignedValue) << c.depth << " " << c.stored;
        // The neighbour must stay 0. At BP1 it shares a byte with the voxel just written.
        EXPECT_EQ(s->getValue(1, 0, 0), 0);
    }
}

TEST(Storages, DoubleStorageTruncatesSaturatesAndKeepsTrueDoubles) {
    struct Case {
        double stored;
        int32_t value;
    } cases[] = {{-2.7, -2},          {2.7, 2},          {1e300, INT32_MAX},
                 {-1e300, INT32_MIN}, {std::nan(""), 0}, {INFINITY, INT32_MAX}};
    // Reading as an integer cuts toward zero, so -2.7 gives -2 and not -3. Values beyond the range
    // stop at its ends, and NaN gives 0.
    for (const auto& c : cases) {
        ZuMemoryVoxelBuffer64D s(1, 1, 1);
        s.setDoubleValue(0, 0, 0, c.stored);
        EXPECT_EQ(s.getValue(0, 0, 0), c.value) << c.stored;
        EXPECT_EQ(s.getUnsignedValue(0, 0, 0), c.value);
        // NaN is unequal to itself, so the comparison would fail even for a value kept correctly.
        if (!std::isnan(c.stored)) {
            EXPECT_EQ(s.getDoubleValue(0, 0, 0), c.stored);
        }
    }
}

TEST(Storages, BitStorageUsesPackedRowsAndReachesItsPaddingBits) {
    // Ten voxels occupy two bytes, so positions 10 to 15 exist in memory although they lie outside
    // the width.
    ZuMemoryVoxelBuffer1 s(10, 1, 1);
    EXPECT_EQ(s.xsize(), 10);
    // The handle is taken before the writes and still shows them below, so getBuffer() gives out
    // the live array and not a snapshot.
    auto handle = s.getBuffer();
    ASSERT_TRUE(std::holds_alternative<ZuArray3<int8_t>>(handle));
    EXPECT_EQ(std::get<ZuArray3<int8_t>>(handle).xsize(), 2);

    s.setValue(9, 0, 0, 7);
    // x = 9 is bit 1 of byte 1, so its mask is 2; the 7 passed in counts only as non-zero. The
    // array is addressed as (z, y, byte).
    EXPECT_EQ(s.getValue(9, 0, 0), 2);
    EXPECT_EQ(std::get<ZuArray3<int8_t>>(handle).at(0, 0, 1), 2);
    s.setValue(9, 0, 0, 0);
    EXPECT_EQ(s.getValue(9, 0, 0), 0);

    // Bit 7 is the sign bit of the int8_t it lives in, yet it must read as 128 and not as -128.
    s.setValue(7, 0, 0, 1);
    EXPECT_EQ(s.getValue(7, 0, 0), 128);
    // x = 12 is beyond the width but still inside the second byte, as bit 4 with mask 16. The
    // bounds are those of the byte array, so the first x refused is 16.
    s.setValue(12, 0, 0, 1);
    EXPECT_EQ(s.getValue(12, 0, 0), 16);
    EXPECT_THROW(s.getValue(16, 0, 0), jsem::IndexError);
    // In C++ -1 / 8 is 0, so a byte index found by plain division would wrongly accept this
    // position.
    EXPECT_THROW(s.getValue(-1, 0, 0), jsem::IndexError);
    EXPECT_THROW(s.setValue(0, 1, 0, 1), jsem::IndexError);

    // Widths round up to whole bytes, 9 to 2 and 17 to 3. A width of 0 still gives one byte, so
    // the result cannot be used to detect an empty row.
    struct Rows {
        int32_t xsize, bytes;
    } rows[] = {{1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}, {0, 1}};
    for (const auto& r : rows)
        EXPECT_EQ(ZuMemoryVoxelBuffer1::rowBytes(r.xsize), r.bytes) << r.xsize;
}

TEST(Storages, OutsideTheArrayIsAnIndexFailure) {
    for (Depth d : kStorageDepths) {
        auto s = storage(d, 3, 2, 2);
        EXPECT_THROW(s->getValue(0, 0, 2), jsem::IndexError) << d;
        EXPECT_THROW(s->getValue(0, 2, 0), jsem::IndexError) << d;
        EXPECT_THROW(s->setValue(0, 0, -1, 1), jsem::IndexError) << d;
        // Three voxels share one byte at BP1, so x = 3 falls on a padding bit there and is
        // readable.
        if (d != Depth::BP1) {
            EXPECT_THROW(s->getValue(3, 0, 0), jsem::IndexError) << d;
        }
    }
}

TEST(Storages, WithoutDataTheyAreUnavailableAndRefuseSizesAndValues) {
    for (Depth d : kStorageDepths) {
        // A height of 0 is enough to leave the storage without an array, although the other two
        // sizes are valid.
        auto s = storage(d, 2, 0, 1);
        auto* base = dynamic_cast<ZuAbstVoxels*>(s.get());
        ASSERT_NE(base, nullptr);
        EXPECT_FALSE(base->isAvailable()) << d;
        EXPECT_THROW(s->getValue(0, 0, 0), jsem::NullReference) << d;
        EXPECT_THROW(s->ysize(), jsem::NullReference) << d;
        // The 1-bit storage is left out: its width counts voxels, which the byte width of an array
        // could not tell.
        if (d != Depth::BP1) {
            EXPECT_THROW(s->xsize(), jsem::NullReference) << d;
        }
        EXPECT_TRUE(std::holds_alternative<std::monostate>(s->getBuffer()));
    }
    // A making call with a size below 1 keeps the array there is.
    ZuMemoryVoxelBuffer8 kept(2, 2, 1);
    kept.setValue(1, 1, 0, 5);
    // The call neither throws nor clears; the old 2 x 2 array and its value remain.
    kept.makeVoxels(0, 4, 4);
    EXPECT_EQ(kept.getValue(1, 1, 0), 5);
}

TEST(Storages, DepthTestingOperationsNameTheirOwnDepth) {
    ZuMemoryVoxelBufferm other8(1, 1, 1, Depth::BP8);
    ZuMemoryVoxelBufferm other16(1, 1, 1, Depth::BP16);
    struct Case {
        Depth depth;
        const char* message;
    } cases[] = {{Depth::BP1, "bit per pixel is not 1"},
                 {Depth::BP8, "bit per pixel is not 8"},
                 {Depth::BP16, "bit per pixel is not 16"},
                 {Depth::BP32, "bit per pixel is not 32"},
                 {Depth::BP64D, "bit per pixel is not 64D"}};
    for (const auto& c : cases) {
        auto s = storage(c.depth, 2, 2, 1);
        s->setValue(0, 0, 0, 1);
        // The wrong depth is BP16, except for the 16-bit storage itself, which is offered BP8.
        Depth wrong = c.depth == Depth::BP16 ? Depth::BP8 : Depth::BP16;
        try {
            s->makeVoxels(4, 4, 1, wrong);
            // A non-fatal failure lets the loop go on to the remaining depths, where FAIL() would
            // leave the test.
            ADD_FAILURE() << c.depth;
        } catch (const ZuVoxelMakingFailureException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // The depth is tested before the array is replaced, so a refused call loses no values.
        EXPECT_EQ(s->getValue(0, 0, 0), 1);
        if (c.depth == Depth::BP1) continue; // copies from any depth
        const ZuConstVoxels& src = c.depth == Depth::BP16 ? other8 : other16;
        EXPECT_THROW(s->makeVoxels(src), ZuVoxelMakingFailureException) << c.depth;
        EXPECT_THROW(s->makeVoxels(storageOf(src)), ZuVoxelMakingFailureException) << c.depth;
        // The refused sources are one voxel wide, so a width of 2 shows that neither call took
        // over their size.
        EXPECT_EQ(s->xsize(), 2);
    }
}

TEST(Storages, CopiesFromAnyImageInTheConstructor) {
    auto src = patternImage(Depth::BP32, 5, 3, 2);
    // The copying constructors do not test the depth as makeVoxels does: a 32-bit source is
    // accepted here, and the 8-bit storage keeps the low byte of each value.
    ZuMemoryVoxelBuffer8 s8(*src);
    ZuMemoryVoxelBuffer1 s1(*src);
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                int32_t v = src->getValue(x, y, z);
                EXPECT_EQ(s8.getValue(x, y, z), static_cast<int8_t>(v));
                // Only zero against non-zero can be compared, since a set bit reads back as its
                // mask, for instance 16 at x = 4.
                EXPECT_EQ(s1.getValue(x, y, z) != 0, v != 0);
            }
    // The bit storage copies over the common extent, setting a bit for every non-zero value.
    ZuMemoryVoxelBuffer1 bits(3, 1, 1);
    bits.makeVoxels(static_cast<const ZuConstVoxels&>(*src));
    // The bit storage takes the source's sizes, growing from 3 x 1 x 1 to a width of 5 and a depth
    // of 2 slices.
    EXPECT_EQ(bits.xsize(), 5);
    EXPECT_EQ(bits.zsize(), 2);
}

TEST(Storages, ByteOrderChanges) {
    ZuMemoryVoxelBuffer16 s16(2, 1, 1);
    s16.setValue(0, 0, 0, 0x0102);
    // Swapped, 0x00FF becomes 0xFF00, which reads as -256 because the result is signed again.
    s16.setValue(1, 0, 0, 0x00FF);
    s16.chgByteOrder();
    EXPECT_EQ(s16.getValue(0, 0, 0), 0x0201);
    EXPECT_EQ(s16.getValue(1, 0, 0), -256);

    ZuMemoryVoxelBuffer32 s32(1, 1, 1);
    s32.setValue(0, 0, 0, 0x12345678);
    s32.chgByteOrder();
    EXPECT_EQ(s32.getValue(0, 0, 0), 0x78563412);

    // Doubles reverse all eight bytes of their bit pattern and come back whole.
    ZuMemoryVoxelBuffer64D s64(1, 1, 1);
    // 1.75 has the bits 0x3FFC000000000000. Reversed they are 0x000000000000FC3F, a tiny denormal
    // number, so the check compares bits and not a decimal value.
    s64.setDoubleValue(0, 0, 0, 1.75);
    s64.chgByteOrder();
    EXPECT_EQ(std::bit_cast<uint64_t>(s64.getDoubleValue(0, 0, 0)), 0x000000000000FC3Full);
    s64.chgByteOrder();
    EXPECT_EQ(s64.getDoubleValue(0, 0, 0), 1.75);

    // Storages with elements of one byte or less have no byte order to change and refuse the call.
    EXPECT_THROW(ZuMemoryVoxelBuffer8(1, 1, 1).chgByteOrder(), jsem::UnsupportedOperation);
    EXPECT_THROW(ZuMemoryVoxelBuffer1(1, 1, 1).chgByteOrder(), jsem::UnsupportedOperation);
}

TEST(Storages, KeepTheirDepth) {
    for (Depth d : kStorageDepths) {
        auto s = storage(d, 1, 1, 1);
        auto& base = dynamic_cast<ZuAbstVoxels&>(*s);
        // The 16-bit storage answers this overload with a different exception from the rest, while
        // the call with a plain number at the end does give ZuCannotChgDepthException. A caller
        // catching only one type would miss the other.
        if (d == Depth::BP16)
            EXPECT_THROW(base.chgDepth(Depth::BP8), jsem::UnsupportedOperation);
        else
            EXPECT_THROW(base.chgDepth(Depth::BP8), ZuCannotChgDepthException) << d;
    }
    EXPECT_THROW(ZuMemoryVoxelBuffer16(1, 1, 1).chgDepth(8), ZuCannotChgDepthException);
}

TEST(Storages, HaveNoFileFormat) {
    ZuMemoryVoxelBuffer8 s(1, 1, 1);
    jsem::MemoryOutputStream out;
    try {
        s.writeVoxels(out);
        FAIL();
    } catch (const jsem::IOError& e) {
        // Writing a storage to a stream fails as an I/O error, unlike the in-memory image, whose
        // path form throws UnsupportedOperation.
        EXPECT_EQ(e.message(), "not implemented");
    }
}

TEST(Storages, ClearingLeavesAnArrayHeldElsewhereIntact) {
    ZuMemoryVoxelBuffer16 s(4, 2, 3);
    s.setValue(3, 1, 2, 1234);
    // Copying the array handle shares its block, so clear() can drop the storage's hold on it
    // without ending its life.
    auto held = std::get<ZuArray3<int16_t>>(s.getBuffer());
    s.clear();
    EXPECT_FALSE(s.isAvailable());
    EXPECT_THROW(s.zsize(), jsem::NullReference);
    EXPECT_EQ(held.zsize(), 3);
    // The array is indexed slice first, so voxel (3, 1, 2) of the storage is at(2, 1, 3).
    EXPECT_EQ(held.at(2, 1, 3), 1234);
}

TEST(Storages, AnAdoptedArrayIsShared) {
    // The storage works directly on this block, in rows of three: voxel (2, 1, 0) is element 1 * 3
    // + 2 = 5. Writes are visible on both sides.
    auto block = std::make_shared<int32_t[]>(6);
    ZuArray3<int32_t> values(block, 6, 3, 2, 1);
    ZuMemoryVoxelBuffer32 s(values);
    s.setValue(2, 1, 0, 42);
    EXPECT_EQ(block[5], 42);
    block[0] = -3;
    EXPECT_EQ(s.getValue(0, 0, 0), -3);
    // 3 x 2 x 1 needs six elements, so a stated count of five is refused when the array is made.
    EXPECT_THROW(ZuArray3<int32_t>(block, 5, 3, 2, 1), jsem::InvalidArgument);
    // An array of no slices has no rows to measure.
    ZuMemoryVoxelBuffer32 empty(ZuArray3<int32_t>(block, 6, 3, 2, 0));
    EXPECT_EQ(empty.zsize(), 0);
    // Here an array exists but has no first slice, so the failure is an index error and not the
    // null reference of a storage without data.
    EXPECT_THROW(empty.xsize(), jsem::IndexError);
    EXPECT_THROW(empty.ysize(), jsem::IndexError);
}

TEST(Storages, ClonesShareNoValues) {
    for (Depth d : kStorageDepths) {
        // A width of 10 gives the 1-bit storage a second, partly used byte, and the set voxel at x
        // = 9 checks that this byte is copied too.
        auto s = storage(d, 10, 2, 1);
        s->setValue(0, 0, 0, 1);
        s->setValue(9, 0, 0, 1);
        auto copy = std::dynamic_pointer_cast<ZuVoxelBuffer>(s->clone());
        ASSERT_NE(copy, nullptr);
        const ZuVoxelBuffer& c = *copy;
        const ZuVoxelBuffer& o = *s;
        EXPECT_EQ(typeid(c), typeid(o));
        EXPECT_EQ(blockOf(*copy), blockOf(*s)) << d;
        // Clearing the copy's voxel must leave the original's set; a shared array would show 0 in
        // both.
        copy->setValue(0, 0, 0, 0);
        EXPECT_NE(s->getValue(0, 0, 0), 0) << d;
    }
    // Doubles are copied as doubles.
    ZuMemoryVoxelBuffer64D doubles(1, 1, 1);
    doubles.setDoubleValue(0, 0, 0, 2.5);
    EXPECT_EQ(doubles.clone()->getDoubleValue(0, 0, 0), 2.5);
    EXPECT_EQ(ZuMemoryVoxelBuffer64D(doubles).getDoubleValue(0, 0, 0), 2.5);
    EXPECT_THROW(ZuMemoryVoxelBuffer8().clone(), jsem::NullReference);
}

// Arrays of a slice's size share regions of memory: each must start as
// zeros, whatever was freed before it, and never touch another's values,
// however they are freed (here, across more than one region, and from
// another thread).
TEST(Storages, MidSizeArraysStartAsZerosAndKeepTheirValues) {
    using zupkg::fund::voxels::ZuArray3;
    // The three helpers walk the whole array as one flat run, so a stray value anywhere in it is
    // found, not just at the corners.
    auto allZero = [](const ZuArray3<int32_t>& a) {
        for (int64_t i = 0; i < a.count(); ++i)
            if (a.data()[i] != 0) return false;
        return true;
    };
    auto fill = [](const ZuArray3<int32_t>& a, int32_t tag) {
        for (int64_t i = 0; i < a.count(); ++i)
            a.data()[i] = tag + static_cast<int32_t>(i);
    };
    auto holds = [](const ZuArray3<int32_t>& a, int32_t tag) {
        for (int64_t i = 0; i < a.count(); ++i)
            if (a.data()[i] != tag + static_cast<int32_t>(i)) return false;
        return true;
    };
    std::vector<ZuArray3<int32_t>> arrays;
    // From just over the mid-size threshold to just under the large one,
    // 100 MiB in all: more than one region.
    const int32_t rows[] = {65, 200, 1023, 511, 700};
    for (int round = 0; round < 9; ++round)
        for (int32_t y : rows) {
            arrays.push_back(ZuArray3<int32_t>::zeros(1024, y, 1));
            ASSERT_TRUE(allZero(arrays.back())) << "array " << arrays.size();
            // The tag is the array's one-based number shifted by 24 bits. The largest array has
            // 1,047,552 elements, fewer than 2^24, so no two arrays hold a common value and an
            // overlap would show. With 45 arrays the tags still fit 32 bits.
            fill(arrays.back(), static_cast<int32_t>(arrays.size()) << 24);
        }
    // Every other one freed, half of them on another thread.
    std::vector<ZuArray3<int32_t>> elsewhere;
    for (size_t i = 0; i < arrays.size(); i += 2) {
        // Indices 0, 4, 8 and so on move to the other vector and are freed by the thread; 2, 6, 10
        // and so on are freed right here by the assignment below.
        if (i % 4 == 0) elsewhere.push_back(std::move(arrays[i]));
        arrays[i] = ZuArray3<int32_t>();
    }
    // Joining at once means the frees have finished before the surviving arrays are checked and
    // new ones are made.
    std::thread([&] { elsewhere.clear(); }).join();
    for (size_t i = 1; i < arrays.size(); i += 2)
        EXPECT_TRUE(holds(arrays[i], static_cast<int32_t>(i + 1) << 24)) << "array " << i + 1;
    for (size_t i = 0; i < arrays.size(); i += 2) {
        // Arrays were added in the order of rows, so i % 5 gives the size this slot had before,
        // which suits the space just freed. Memory reused from a filled array must still read as
        // zeros.
        arrays[i] = ZuArray3<int32_t>::zeros(1024, rows[i % 5], 1);
        EXPECT_TRUE(allZero(arrays[i])) << "new array " << i + 1;
        // The minus applies before the shift, so these tags are negative. Even the first array
        // ends at -2^20 + 1,047,551 = -1025, so no new value can be mistaken for one of the
        // survivors' positive ones.
        fill(arrays[i], -static_cast<int32_t>(i + 1) << 20);
    }
    // The survivors are checked a second time because the new arrays have now been filled beside
    // them.
    for (size_t i = 1; i < arrays.size(); i += 2)
        EXPECT_TRUE(holds(arrays[i], static_cast<int32_t>(i + 1) << 24)) << "array " << i + 1;
    // All freed, then made again: the regions' pages come back as zeros.
    arrays.clear();
    for (int32_t y : rows) {
        arrays.push_back(ZuArray3<int32_t>::zeros(1024, y, 1));
        EXPECT_TRUE(allZero(arrays.back()));
    }
}
