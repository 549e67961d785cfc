// The MI byte layout and the reader's and writer's rules: tags, size and
// buffer elements, keys and the reserved range, and what a failed read or
// write leaves behind.
#include <gtest/gtest.h>

#include "MiTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"

using namespace zupkg::fund::mi;
using mitest::readInto;
using mitest::tag;
using mitest::toBytes;
using testsupport::fromHex;
using testsupport::toHex;
using zupkg::fund::debug::ZuExceptionWrapper;
using Depth = ZuConstVoxels::Depth;

namespace {

// The failure a wrapper carries.
const jsem::Failure& causeOf(const ZuExceptionWrapper& w) {
    // The callers use the result inside their catch block, while the wrapper that carries the
    // failure still exists.
    return *w.cause();
}

// The highest byte comes first, as in the MI stream: 300 gives 00 00 01 2c. The casts keep the low
// 8 bits of each shifted value and are needed because braces do not allow narrowing.
std::string be32(int32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Key 1, a length of 12 and three integers, 18 bytes together. This form has no number of slices,
// and a reader takes the image as a single slice.
std::string sizeElement2D(int32_t x, int32_t y, int32_t bits) {
    return fromHex("00010000000c") + be32(x) + be32(y) + be32(bits);
}

} // namespace

TEST(MIFormat, ThreeByTwoByteImageIsFortySixBytes) {
    ZuMappedImage image(3, 2, 1, Depth::BP8);
    int v = 1;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setValue(x, y, 0, v++ * (y == 1 ? -1 : 1));
    std::string bytes = toBytes(image);
    EXPECT_EQ(toHex(bytes), "00000000000a" + toHex("MIFormat00") + "00010000000c000000030000000200000008" +
                                "000200000006" + "010203fcfbfa");
    EXPECT_EQ(bytes.size(), 46u);

    ZuMappedImage back;
    EXPECT_EQ(readInto(back, bytes), 1);
    EXPECT_EQ(back.xsize(), 3);
    EXPECT_EQ(back.ysize(), 2);
    EXPECT_EQ(back.zsize(), 1);
    EXPECT_EQ(back.depth(), Depth::BP8);
    EXPECT_EQ(back.getValue(2, 1, 0), -6);
}

TEST(MIFormat, SizeElementAndBufferLengthPerDepth) {
    struct Case {
        int32_t x, y, z;
        Depth depth;
        const char* sizeHex; // length field and data of the size element
        int32_t bufferLength;
    };
    const Case cases[] = {
        {5, 4, 1, Depth::BP8, "0000000c000000050000000400000008", 20},
        {2, 2, 3, Depth::BP16,
         "00000010000000020000000200000003"
         "00000010",
         24},
        {1, 1, 2, Depth::BP32,
         "00000010000000010000000100000002"
         "00000020",
         8},
        // Rows of a bit image are padded to whole bytes, and the length field says so.
        {10, 3, 1, Depth::BP1, "0000000c0000000a0000000300000001", 6},
    };
    for (const Case& c : cases) {
        ZuMappedImage image(c.x, c.y, c.z, c.depth);
        image.setValue(c.x - 1, c.y - 1, c.z - 1, 1);
        std::string bytes = toBytes(image);
        std::string size = toHex(bytes.substr(18, 4 + (c.z < 2 ? 12 : 16)));
        EXPECT_EQ(size, c.sizeHex) << toString(c.depth);
        size_t at = 16 + 2 + size.size() / 2;
        EXPECT_EQ(toHex(bytes.substr(at, 6)), "0002" + toHex(be32(c.bufferLength))) << toString(c.depth);
        EXPECT_EQ(bytes.size(), at + 6 + c.bufferLength) << toString(c.depth);
        ZuMappedImage back;
        readInto(back, bytes);
        EXPECT_EQ(back.getValue(c.x - 1, c.y - 1, c.z - 1), image.getValue(c.x - 1, c.y - 1, c.z - 1));
        EXPECT_EQ(back.depth(), c.depth);
    }
    EXPECT_EQ(ZuMappedImage::bufferLength(65536, 65536, 1, Depth::BP8), 2147483647);
    EXPECT_EQ(ZuMappedImage::bufferLength(0, 5, 5, Depth::BP32), 0);
}

TEST(MIFormat, ThreeDimensionalSizeOfOneSliceWritesBackAsTwoDimensional) {
    std::string file = tag() +
                       fromHex("000100000010"
                               "00000002"
                               "00000001"
                               "00000001"
                               "00000008") +
                       fromHex("000200000002"
                               "0709");
    ZuMappedImage image;
    readInto(image, file);
    EXPECT_EQ(image.zsize(), 1);
    EXPECT_EQ(image.getValue(1, 0, 0), 9);
    EXPECT_EQ(toHex(toBytes(image).substr(16, 6)), "00010000000c");
}

TEST(MIFormat, TagRules) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message; // none: the read succeeds
    };
    const Case cases[] = {
        {"any version digits", fromHex("00000000000a") + "MIFormat99", nullptr},
        {"wrong prefix", fromHex("00000000000a") + "MIFormaX00", "MIキーが不正です．"},
        {"short tag", fromHex("000000000008") + "MIFormat", "MIキーの文字列長が不正です．"},
        {"wrong first key", fromHex("00010000000a") + "MIFormat00", "MIキーのタグが不正です．"},
    };
    for (const Case& c : cases) {
        ZuMappedImage image;
        if (c.message == nullptr) {
            EXPECT_EQ(readInto(image, c.bytes), 1) << c.name;
            EXPECT_FALSE(image.isAvailable()) << c.name;
            continue;
        }
        try {
            readInto(image, c.bytes);
            ADD_FAILURE() << c.name;
        } catch (const jsem::IOError& e) {
            EXPECT_EQ(e.message(), std::string(c.message)) << c.name;
        }
    }
    // A stream that ends inside the tag, an empty one included, fails.
    for (size_t n : {0, 1, 5, 15}) {
        ZuMappedImage image;
        EXPECT_THROW(readInto(image, tag().substr(0, n)), jsem::EndOfFile) << n;
    }
}

TEST(MIFormat, KeysAfterTheTag) {
    // Reserved keys nobody registered fail; keys outside the range are kept.
    for (int16_t key : {int16_t(0), int16_t(-1), int16_t(500), int16_t(1023), int16_t(-1023)}) {
        std::string file = tag() + std::string{char(key >> 8), char(key)} + fromHex("00000001") + "x";
        ZuMappedImage image;
        try {
            readInto(image, file);
            ADD_FAILURE() << key;
        } catch (const ZuExceptionWrapper& w) {
            EXPECT_NE(dynamic_cast<const ZuInvalidMIKeyException*>(&causeOf(w)), nullptr) << key;
        }
    }
    for (int16_t key : {int16_t(1024), int16_t(-1024), int16_t(4931)}) {
        std::string file = tag() + std::string{char(key >> 8), char(key)} + fromHex("00000002") + "ab";
        ZuMappedImage image;
        readInto(image, file);
        auto kept = std::dynamic_pointer_cast<ZuMIByteArray>(image.getElement(key));
        ASSERT_TRUE(kept) << key;
        EXPECT_EQ(std::string(kept->getBytes()->begin(), kept->getBytes()->end()), "ab");
    }
    // An element registered before the read reads its own key.
    std::string file = tag() + fromHex("1343") + fromHex("00000006") + "a,1.5\n";
    ZuMappedImage image;
    auto table = std::make_shared<ZuMICsv>(int16_t(4931));
    image.addElement(table);
    readInto(image, file);
    ASSERT_TRUE(table->getCsv());
    EXPECT_EQ(table->getCsv()->getString(0, 0), "a");
    EXPECT_EQ(table->getCsv()->getDouble(1, 0), 1.5);
    EXPECT_EQ(image.getElement(4931), table);
}

TEST(MIFormat, SizeAndBufferElements) {
    // A size element without a buffer element gives zeros.
    ZuMappedImage zeros;
    readInto(zeros, tag() + sizeElement2D(2, 2, 16));
    EXPECT_EQ(zeros.depth(), Depth::BP16);
    EXPECT_EQ(zeros.getValue(1, 1, 0), 0);

    // The buffer's length field is not used: the sizes decide, and the next
    // key follows the voxel data directly.
    ZuMappedImage image;
    readInto(image, tag() + sizeElement2D(2, 1, 8) +
                        fromHex("0002"
                                "7fffffff"
                                "0506") +
                        fromHex("0003") + fromHex("00000002") + "hi");
    EXPECT_EQ(image.getValue(0, 0, 0), 5);
    EXPECT_EQ(image.getValue(1, 0, 0), 6);
    EXPECT_EQ(image.getCmt(), "hi");

    // Two comment elements join; a second size element makes the buffer anew.
    ZuMappedImage twice;
    readInto(twice, tag() + fromHex("000300000001") + "a" + sizeElement2D(1, 1, 8) +
                        fromHex("000200000001"
                                "09") +
                        fromHex("000300000001") + "b" + sizeElement2D(3, 1, 32));
    EXPECT_EQ(twice.getCmt(), "ab");
    EXPECT_EQ(twice.xsize(), 3);
    EXPECT_EQ(twice.depth(), Depth::BP32);
    EXPECT_EQ(twice.getValue(0, 0, 0), 0);
}

TEST(MIFormat, FailuresAfterTheTagAreWrappedAndLeaveTheImageAsItWas) {
    struct Case {
        const char* name;
        std::string body; // after the tag
        const char* message;
    };
    const Case cases[] = {
        {"size of 4 dimensions", fromHex("000100000014") + std::string(20, '\x01'),
         "２,３次元画像以外は現在のバージョンではサポートしていません．"},
        {"unknown depth", sizeElement2D(1, 1, 7), "invalid depth : 7"},
        {"one byte of a key", std::string("\x00", 1), nullptr},
        {"end inside a length", fromHex("00030000"), nullptr},
        {"end inside a comment", fromHex("000300000005") + "ab", nullptr},
        {"end inside the voxels", sizeElement2D(4, 4, 8) + fromHex("000200000010") + "short", nullptr},
        {"negative comment length", fromHex("0003ffffffff"), nullptr},
        {"impossible sizes", sizeElement2D(2147483647, 2147483647, 32), nullptr},
    };
    for (const Case& c : cases) {
        ZuMappedImage image(1, 1, 1, Depth::BP8);
        image.setValue(0, 0, 0, 42);
        image.addCmt("before");
        std::shared_ptr<ZuMIElement> mine = std::make_shared<ZuMIIntArray>(5000, nullptr);
        image.addElement(mine);
        try {
            readInto(image, tag() + fromHex("000300000001") + "!" +
                                fromHex("1389"
                                        "00000001") +
                                "q" + c.body);
            ADD_FAILURE() << c.name;
        } catch (const ZuExceptionWrapper& w) {
            if (c.message != nullptr) {
                EXPECT_EQ(causeOf(w).message(), std::string(c.message)) << c.name;
            }
        }
        EXPECT_EQ(image.xsize(), 1) << c.name;
        EXPECT_EQ(image.getValue(0, 0, 0), 42) << c.name;
        EXPECT_EQ(image.getCmt(), "before") << c.name;
        EXPECT_EQ(image.getElement(5000), mine) << c.name;
        EXPECT_FALSE(image.getElement(5001)) << c.name;
    }
}

TEST(MIFormat, BufferElementNeedsABuffer) {
    ZuMappedImage image;
    EXPECT_THROW(readInto(image, tag() + fromHex("000200000001") + "x"), ZuExceptionWrapper);
    EXPECT_FALSE(image.isAvailable());
}

TEST(MIFormat, RefusedWriteLeavesNothing) {
    for (Depth d : {Depth::BP64D}) {
        ZuMappedImage image(2, 2, 1, d);
        image.addCmt("c");
        jsem::MemoryOutputStream out;
        try {
            image.writeVoxels(static_cast<jsem::OutputStream&>(out));
            ADD_FAILURE();
        } catch (const ZuExceptionWrapper& w) {
            ASSERT_NE(dynamic_cast<const zupkg::fund::voxels::ZuUnknownDepthSpecifiedException*>(&causeOf(w)),
                      nullptr);
            EXPECT_EQ(causeOf(w).message(), std::string("invalid depth : BP64D"));
        }
        EXPECT_EQ(out.bytes().size(), 0u);
    }
    // An element that cannot write itself stops the write before its first byte too.
    ZuMappedImage image(2, 2, 1, Depth::BP8);
    image.addElement(std::make_shared<ZuMIIntArray>(5000, nullptr));
    jsem::MemoryOutputStream out;
    EXPECT_THROW(image.writeVoxels(static_cast<jsem::OutputStream&>(out)), jsem::NullReference);
    EXPECT_EQ(out.bytes().size(), 0u);
}

TEST(MIFormat, ExtraElementsAreWrittenInOrderBetweenSizeAndBuffer) {
    ZuMappedImage image(1, 1, 1, Depth::BP8);
    image.addElement(std::make_shared<ZuMIIntArray>(5000, std::make_shared<std::vector<int32_t>>(1, 7)));
    image.addCmt("hi");
    image.addElement(
        std::make_shared<ZuMIByteArray>(int16_t(-2000), std::make_shared<std::vector<int8_t>>()));
    std::string bytes = toBytes(image);
    EXPECT_EQ(toHex(bytes.substr(34)), "1388"
                                       "00000004"
                                       "00000007"
                                       "0003"
                                       "00000002"
                                       "6869"
                                       "f830"
                                       "00000000"
                                       "0002"
                                       "00000001"
                                       "00");
}
