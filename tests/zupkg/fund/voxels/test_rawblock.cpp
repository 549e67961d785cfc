// The raw voxel block: its bytes for every depth, reading it back, and the
// refusals of bad input before anything is allocated or changed.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "jsem/DataStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer1.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer64D.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

using namespace voxeltest;
using testsupport::fromHex;
using testsupport::toHex;

// Each case checks one block along four routes: written by the image, by a clone of its storage,
// by a clone of the image, and written again after being read into an empty image.
TEST(RawBlock, BytesOfEveryDepth) {
    struct Case {
        Depth depth;
        int32_t x, y;
        std::vector<double> values; // set x fastest; doubles for BP64D, else integers
        const char* hex;
    } cases[] = {
        {Depth::BP8, 2, 1, {-1, 5}, "ff05"},
        {Depth::BP8, 2, 1, {300, -129}, "2c7f"},
        {Depth::BP16, 1, 1, {-2}, "fffe"},
        {Depth::BP16, 3, 1, {0x1234, 70000, -32768}, "123411708000"},
        {Depth::BP32, 1, 1, {1}, "00000001"},
        {Depth::BP32, 2, 1, {-2, 0x12345678}, "fffffffe12345678"},
        {Depth::BP64D, 1, 1, {1.0}, "3ff0000000000000"},
        {Depth::BP64D, 2, 1, {-2.5, std::nan("7")}, "c0040000000000007ff8000000000000"},
        // x = 0 and x = 9 of row 0 set: 10 x 2 bits in rows of 2 bytes.
        {Depth::BP1, 10, 2, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "01020000"},
        {Depth::BP1, 3, 1, {0, 5, 1}, "06"},
    };
    // Integers keep their low bytes, high byte first: 300 is 0x12C and gives 2c, -129 gives 7f,
    // and 70000 is 0x11170 and gives 1170. In the bit case {0, 5, 1}, voxels 1 and 2 set bits 1
    // and 2, which makes 06.
    for (const auto& c : cases) {
        ZuMemoryVoxelBufferm image(c.x, c.y, 1, c.depth);
        for (size_t i = 0; i < c.values.size(); ++i) {
            // With a width of 10, index 9 lands on x = 9, y = 0. A list shorter than the image
            // leaves the remaining voxels at zero, which is why the second bit row is 0000.
            auto x = static_cast<int32_t>(i % c.x), y = static_cast<int32_t>(i / c.x);
            // Doubles need their own setter, as the integer cast below would cut -2.5 to -2 and is
            // undefined for a NaN.
            if (c.depth == Depth::BP64D)
                image.setDoubleValue(x, y, 0, c.values[i]);
            else
                image.setValue(x, y, 0, static_cast<int32_t>(c.values[i]));
        }
        std::string block = blockOf(image);
        // A NaN is written in one fixed form, 7ff8000000000000, whatever payload std::nan("7")
        // gave it.
        EXPECT_EQ(toHex(block), c.hex) << c.depth;
        auto storageCopy = std::dynamic_pointer_cast<ZuVoxelBuffer>(storageOf(image)->clone());
        EXPECT_EQ(blockOf(*storageCopy), block) << c.depth;
        auto copy = std::dynamic_pointer_cast<ZuVoxelBuffer>(image.clone());
        EXPECT_EQ(blockOf(*copy), block) << c.depth;

        // The target starts without a storage, so readBuffer has to build one from the sizes and
        // depth it is given; the block carries neither.
        ZuMemoryVoxelBufferm back;
        auto in = dataOver(block);
        EXPECT_EQ(back.readBuffer(c.x, c.y, 1, c.depth, *in), ZuConstVoxels::RW_FINISHED);
        EXPECT_EQ(back.depth(), c.depth);
        EXPECT_EQ(blockOf(back), block) << c.depth;
    }
}

// The expected bytes are built voxel by voxel with the plain data stream writers, independently of
// the block code under test, and the same block is then read back and compared by value.
TEST(RawBlock, BulkBytesAreThoseOfTheValueByValueWriters) {
    for (Depth d : kStorageDepths) {
        auto image = patternImage(d, 13, 3, 2);
        jsem::MemoryOutputStream sink;
        // The data stream owns only the borrowing wrapper, so the sink stays accessible here for
        // reading its bytes. It is declared first and thus outlives the writer.
        jsem::DataOutputStream oracle(std::make_unique<jsem::BorrowedOutputStream>(sink));
        for (int32_t z = 0; z < 2; ++z)
            for (int32_t y = 0; y < 3; ++y) {
                int byte = 0;
                for (int32_t x = 0; x < 13; ++x) {
                    switch (d) {
                    case Depth::BP1:
                        // The leftmost voxel is the lowest bit. Reading a set bit returns its
                        // mask, so the test is against zero and not against 1.
                        if (image->getValue(x, y, z) != 0) byte |= 1 << (x % 8);
                        // A row of 13 is written as two bytes, after x = 7 and after x = 12. The
                        // second holds five voxels, and the next row starts on a fresh byte.
                        if (x % 8 == 7 || x == 12) {
                            oracle.writeByte(byte);
                            byte = 0;
                        }
                        break;
                    case Depth::BP8:
                        oracle.writeByte(image->getValue(x, y, z));
                        break;
                    case Depth::BP16:
                        oracle.writeShort(image->getValue(x, y, z));
                        break;
                    case Depth::BP32:
                        oracle.writeInt(image->getValue(x, y, z));
                        break;
                    default:
                        oracle.writeDouble(image->getDoubleValue(x, y, z));
                    }
                }
            }
        // Flushing first makes sure that nothing is still held in the writer when the sink is
        // compared.
        oracle.flush();
        std::string block = blockOf(*image);
        EXPECT_EQ(block, sink.bytes()) << d;

        ZuMemoryVoxelBufferm back;
        auto in = dataOver(block);
        back.readBuffer(13, 3, 2, d, *in);
        for (int32_t z = 0; z < 2; ++z)
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 13; ++x) {
                    EXPECT_EQ(back.getValue(x, y, z), image->getValue(x, y, z));
                    double a = back.getDoubleValue(x, y, z), b = image->getDoubleValue(x, y, z);
                    // A NaN never equals itself, so two NaNs are accepted explicitly.
                    EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b)));
                }
    }
}

TEST(RawBlock, LargeBlocksCrossTheChunkBoundaries) {
    // 3 MiB of 16-bit values and doubles: several whole pieces of the read and
    // write steps and a partial one.
    for (Depth d : {Depth::BP16, Depth::BP64D}) {
        // The heights give blocks of nearly equal size: 1000 x 1573 x 2 is 3,146,000 bytes and
        // 1000 x 393 x 8 is 3,144,000.
        int32_t x = 1000, y = d == Depth::BP16 ? 1573 : 393, z = 1;
        auto image = std::make_shared<ZuMemoryVoxelBufferm>(x, y, z, d);
        for (int32_t j = 0; j < y; ++j)
            for (int32_t i = 0; i < x; ++i)
                image->setValue(i, j, 0, i * 31 + j * 7);
        std::string block = blockOf(*image);
        ASSERT_EQ(block.size(), static_cast<size_t>(x) * y * (d == Depth::BP16 ? 2 : 8));
        ZuMemoryVoxelBufferm back;
        auto in = dataOver(block);
        back.readBuffer(x, y, z, d, *in);
        // The last voxel lies in the final, partial piece. At 16 bits its value 999 * 31 + 1572 *
        // 7 = 41973 is stored as -23563, so the comparison is with the source image and not with
        // the formula.
        EXPECT_EQ(back.getValue(999, y - 1, 0), image->getValue(999, y - 1, 0));
        EXPECT_EQ(blockOf(back), block);
    }
}

TEST(RawBlock, BadInputFailsAndLeavesTheImageAsItWas) {
    struct Case {
        const char* what;
        int32_t x, y, z;
        Depth depth;
        size_t bytes;
    } cases[] = {
        {"stream ends early", 2, 2, 1, Depth::BP8, 3},
        {"stream ends early in the last double", 2, 1, 1, Depth::BP64D, 15},
        {"stream ends early in a bit row", 9, 2, 1, Depth::BP1, 3},
        {"negative size", -1, 5, 5, Depth::BP16, 100},
        {"negative bit row", -9, 1, 1, Depth::BP1, 100},
        {"64-bit byte count overflows", INT32_MAX, INT32_MAX, INT32_MAX, Depth::BP64D, 100},
        {"beyond the limit", 1 << 20, 1 << 20, 1 << 10, Depth::BP8, 100},
        {"depth without storage", 1, 1, 1, Depth::BPU, 100},
    };
    // The short streams miss by one byte: 2 x 2 bytes need 4, two doubles need 16, and two 9-bit
    // rows need 4. The size of 2^50 bytes fits 64 bits but exceeds the array limit, while
    // INT32_MAX cubed times 8 does not even fit.
    for (const auto& c : cases) {
        ZuMemoryVoxelBufferm image(2, 1, 1, Depth::BP32);
        image.setValue(1, 0, 0, 77);
        auto storageBefore = storageOf(image);
        auto in = dataOver(std::string(c.bytes, '\x01'));
        // Any exception will do here because the cases fail in different ways; the test of failure
        // kinds names the types.
        EXPECT_ANY_THROW(image.readBuffer(c.x, c.y, c.z, c.depth, *in)) << c.what;
        EXPECT_EQ(storageOf(image), storageBefore) << c.what;
        EXPECT_EQ(image.getValue(1, 0, 0), 77) << c.what;

        // The storages themselves keep their array too.
        if (c.depth == Depth::BPU) continue;
        // The temporary image is gone after this statement, but the shared pointer keeps its
        // storage alive. The value 1 at x = 0 reads back as 1 at every depth, including the 1-bit
        // one.
        auto s = storageOf(ZuMemoryVoxelBufferm(1, 1, 1, c.depth));
        s->setValue(0, 0, 0, 1);
        auto again = dataOver(std::string(c.bytes, '\x01'));
        EXPECT_ANY_THROW(s->readBuffer(c.x, c.y, c.z, c.depth, *again)) << c.what;
        EXPECT_EQ(s->getValue(0, 0, 0), 1) << c.what;
    }
}

TEST(RawBlock, FailureKinds) {
    ZuMemoryVoxelBufferm image;
    auto shortStream = dataOver("abc");
    EXPECT_THROW(image.readBuffer(2, 2, 1, Depth::BP8, *shortStream), jsem::EndOfFile);
    auto bytes = dataOver("");
    EXPECT_THROW(image.readBuffer(-1, 1, 1, Depth::BP8, *bytes), ZuVoxelMakingFailureException);
    try {
        image.readBuffer(1, 1, 1, Depth::BPU, *bytes);
        FAIL();
    } catch (const ZuVoxelMakingFailureException& e) {
        EXPECT_EQ(e.message(), "invalid depth : BPU");
    }
    // A limit of 1 KiB refuses a 2 KiB block before reading a byte of it.
    int64_t limit = ZuArrayLimit::maxBytes();
    ZuArrayLimit::setMaxBytes(1024);
    auto big = dataOver(std::string(4096, '\0'));
    // 32 x 32 voxels of two bytes are 2048 bytes against a limit of 1024. The constructor below is
    // bound by the same limit.
    EXPECT_THROW(image.readBuffer(32, 32, 1, Depth::BP16, *big), ZuVoxelMakingFailureException);
    EXPECT_THROW(ZuMemoryVoxelBufferm(32, 32, 1, Depth::BP16), ZuVoxelMakingFailureException);
    ZuArrayLimit::setMaxBytes(limit);
    EXPECT_EQ(big->readByte(), 0);
    // Only data streams carry the block.
    jsem::MemoryInputStream plain("abcd");
    jsem::MemoryOutputStream plainOut;
    EXPECT_THROW(image.readBuffer(2, 2, 1, Depth::BP8, plain), jsem::TypeMismatch);
    ZuMemoryVoxelBuffer8 s(1, 1, 1);
    EXPECT_THROW(s.writeBuffer(plainOut), jsem::TypeMismatch);
}

TEST(RawBlock, ZeroSizesReadNothing) {
    ZuMemoryVoxelBufferm image;
    auto in = dataOver("xyz");
    EXPECT_EQ(image.readBuffer(0, 3, 3, Depth::BP16, *in), ZuConstVoxels::RW_FINISHED);
    // The first byte is still waiting, so a block of width 0 consumed nothing even though it
    // reported success.
    EXPECT_EQ(in->readByte(), 'x');
    EXPECT_THROW(image.xsize(), jsem::NullReference);
}

namespace {
// A shared storage of a depth that has no block layout.
class UndeterminedStorage : public ZuMemoryVoxelBuffer8 {
public:
    // The storage has a real voxel, so a failure to write it can come only from its depth.
    UndeterminedStorage() : ZuMemoryVoxelBuffer8(1, 1, 1) {}
    Depth depth() const override { return Depth::BPU; }
};
} // namespace

TEST(RawBlock, AStorageOfUndeterminedDepthHasNoBlock) {
    ZuMemoryVoxelBufferm image(std::make_shared<UndeterminedStorage>());
    try {
        blockOf(image);
        FAIL();
    } catch (const jsem::IOError& e) {
        // Writing reports the depth as an I/O failure with the bare text; making an image of that
        // depth throws a different type and adds the depth's name.
        EXPECT_EQ(e.message(), "invalid depth");
    }
}
