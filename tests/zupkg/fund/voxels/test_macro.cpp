// The helper library: depths and bit counts, index arithmetic, copies,
// fills, value ranges, the 16-bit conversion, the text form, streams to
// temporary files and single-value conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "jsem/DataStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer1.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"

using namespace voxeltest;

// Only these four depths convert to a bit count and back. BP64D is refused in one direction and 64
// in the other, so it cannot be named by a number.
TEST(VoxelMacro, DepthsAndBitCounts) {
    struct Case {
        Depth depth;
        int32_t bits;
    } cases[] = {{Depth::BP1, 1}, {Depth::BP8, 8}, {Depth::BP16, 16}, {Depth::BP32, 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZuVoxelMacro::Depth2int(c.depth), c.bits);
        EXPECT_EQ(ZuVoxelMacro::int2Depth(c.bits), c.depth);
    }
    // The calls take different argument types, so each is wrapped in a function object to share
    // one table.
    struct Refused {
        std::function<void()> call;
        const char* message;
    } refused[] = {{[] { ZuVoxelMacro::int2Depth(24); }, "invalid depth : 24"},
                   {[] { ZuVoxelMacro::int2Depth(64); }, "invalid depth : 64"},
                   {[] { ZuVoxelMacro::Depth2int(Depth::BP64D); }, "invalid depth : BP64D"},
                   {[] { ZuVoxelMacro::Depth2int(Depth::BPU); }, "invalid depth : BPU"}};
    for (const auto& r : refused) {
        // Written out instead of EXPECT_THROW because the message is compared too. ADD_FAILURE
        // records a missing exception and lets the remaining cases run.
        try {
            r.call();
            ADD_FAILURE() << r.message;
        } catch (const ZuUnknownDepthSpecifiedException& e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
}

TEST(VoxelMacro, IndexArithmeticGoesBothWays) {
    // Three different sizes, so that mixing up two axes changes the result.
    ZuMemoryVoxelBufferm v(3, 4, 5, Depth::BP8);
    int32_t expected = 0;
    for (int32_t z = 0; z < 5; ++z)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 3; ++x, ++expected) {
                int32_t i = ZuVoxelMacro::index(v, x, y, z);
                ASSERT_EQ(i, expected);
                const std::vector<int32_t>& shared = ZuVoxelMacro::index(v, i);
                ASSERT_EQ(shared, (std::vector<int32_t>{x, y, z}));
                std::vector<int32_t> own(3);
                // This form fills the array it is given and returns that same array, so the result
                // does not depend on later calls.
                ASSERT_EQ(&ZuVoxelMacro::index(v, i, own), &own);
                ASSERT_EQ(own, shared);
            }
    // The shared array is one array, overwritten by the next call.
    auto& first = ZuVoxelMacro::index(v, 1);
    ZuVoxelMacro::index(v, 2);
    EXPECT_EQ(first[0], 2);
    // A short array takes what fits, then fails.
    std::vector<int32_t> two(2, -1);
    // 59 is the last voxel: 2 + 3 * (3 + 4 * 4), thus (2, 3, 4). x and y are stored before z finds
    // no room, which is why the array has changed although the call threw.
    EXPECT_THROW(ZuVoxelMacro::index(v, 59, two), jsem::IndexError);
    EXPECT_EQ(two, (std::vector<int32_t>{2, 3}));
    // 32-bit arithmetic wraps.
    ZuMemoryVoxelBuffer1 wide(1 << 20, 1, 1);
    // 2^20 * 2^12 is 2^32, which wraps to 0. The image has a single slice, so this also shows that
    // index() does not check z against the size.
    EXPECT_EQ(ZuVoxelMacro::index(wide, 0, 0, 1 << 12), 0);
    EXPECT_TRUE(ZuVoxelMacro().checkIndex(v, 2, 3, 4));
    EXPECT_FALSE(ZuVoxelMacro().checkIndex(v, 3, 0, 0));
}

TEST(VoxelMacro, CopiesOverTheOverlapAndTheClippedBox) {
    auto src = patternImage(Depth::BP32, 10, 10, 1);
    ZuMemoryVoxelBufferm dst(4, 20, 3, Depth::BP32);
    // 7 marks voxels the copy did not reach. The images share 4 x 10 x 1 voxels; everything beyond
    // that must keep the mark.
    ZuVoxelMacro::fillValue(dst, 7);
    ZuVoxelMacro::copyVoxels(*src, dst);
    for (int32_t z = 0; z < 3; ++z)
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 4; ++x)
                ASSERT_EQ(dst.getValue(x, y, z), z == 0 && y < 10 ? src->getValue(x, y, 0) : 7);

    ZuMemoryVoxelBufferm box(10, 10, 1, Depth::BP32);
    // Inclusive bounds: x 2 to 3, and y 8 to 100 cut to 8 to 9, so four voxels are copied and the
    // rest stay 0.
    ZuVoxelMacro::copyVoxels(*src, box, 2, 3, 8, 100, 0, 0);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(box.getValue(x, y, 0), x >= 2 && x <= 3 && y >= 8 ? src->getValue(x, y, 0) : 0);
    // A start below 0 is refused by the image itself.
    EXPECT_THROW(ZuVoxelMacro::copyVoxels(*src, box, -1, 3, 0, 0, 0, 0), jsem::IndexError);
}

TEST(VoxelMacro, CopiesReadSignedOrUnsigned) {
    ZuMemoryVoxelBufferm src(1, 1, 1, Depth::BP8);
    // Stored as eight set bits, which read as 255 unsigned and -1 signed; the wider BP32 target
    // can hold either.
    src.setValue(0, 0, 0, -1);
    ZuMemoryVoxelBufferm dst(1, 1, 1, Depth::BP32);
    ZuVoxelMacro::copyVoxels(src, true, dst);
    EXPECT_EQ(dst.getValue(0, 0, 0), 255);
    ZuVoxelMacro::copyVoxels(src, false, dst);
    EXPECT_EQ(dst.getValue(0, 0, 0), -1);
    ZuVoxelMacro::copyVoxels(src, true, dst, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(dst.getValue(0, 0, 0), 255);
}

TEST(VoxelMacro, ValueRangesStartFromTheFirstVoxel) {
    // The rows with only positive or only negative values catch a search that starts from 0: {5,
    // 5, 5} would give a minimum of 0, and {-7, -3, -4} a maximum of 0.
    struct Case {
        Depth depth;
        std::vector<int32_t> values;
        std::vector<int32_t> range;
    } cases[] = {
        {Depth::BP8, {5, 5, 5}, {5, 5}},
        {Depth::BP64D, {5, 5, 5}, {5, 5}},
        {Depth::BP64D, {-7, -3, -4}, {-7, -3}},
        {Depth::BP16, {-2, 300, 0}, {-2, 300}},
        {Depth::BP32, {INT32_MIN, 0, INT32_MAX}, {INT32_MIN, INT32_MAX}},
    };
    for (const auto& c : cases) {
        ZuMemoryVoxelBufferm v;
        v.makeVoxels(3, 1, 1, c.depth, c.values);
        EXPECT_EQ(ZuVoxelMacro::obtainMinMaxValues(v), c.range) << c.depth;
    }
    // BP1 reads bit masks: voxels 1 and 3 of every row set give up to 8.
    ZuMemoryVoxelBufferm bits(4, 2, 1, Depth::BP1);
    for (int32_t y = 0; y < 2; ++y) {
        bits.setValue(1, y, 0, 1);
        bits.setValue(3, y, 0, 1);
    }
    EXPECT_EQ(ZuVoxelMacro::obtainMinMaxValues(bits), (std::vector<int32_t>{0, 8}));
    // No voxels: the depth's limits, max first.
    ZuMemoryVoxelBuffer1 empty(0, 1, 1);
    EXPECT_EQ(ZuVoxelMacro::obtainMinMaxValues(empty), (std::vector<int32_t>{1, 0}));
}

TEST(VoxelMacro, FillsAndOffsetsCutAsTheStorageStores) {
    ZuMemoryVoxelBufferm v(2, 2, 2, Depth::BP8);
    // 300 is 256 + 44, and 8 bits keep the 44.
    ZuVoxelMacro::fillValue(v, 300);
    EXPECT_EQ(ZuVoxelMacro::obtainMinMaxValues(v), (std::vector<int32_t>{44, 44}));
    // 44 + 100 = 144 is beyond 127 and is stored as 144 - 256 = -112; the sum wraps and is not
    // held at the limit.
    ZuVoxelMacro::addValue(v, 100);
    EXPECT_EQ(v.getValue(1, 1, 1), -112);
}

TEST(VoxelMacro, MatchingImagesAndTheShortCopy) {
    auto src = patternImage(Depth::BP32, 3, 2, 4);
    // 70000 is 65536 + 4464, so the 16-bit copy below keeps 4464.
    src->setValue(2, 1, 3, 70000);
    // makeBuffer takes over sizes and depth but no values: the voxel set above reads 0 in the new
    // image.
    auto same = ZuVoxelMacro::makeBuffer(*src);
    EXPECT_EQ(same->depth(), Depth::BP32);
    EXPECT_EQ(same->zsize(), 4);
    EXPECT_EQ(same->getValue(2, 1, 3), 0);
    auto other = ZuVoxelMacro::makeBuffer(*src, Depth::BP1);
    EXPECT_EQ(other->depth(), Depth::BP1);
    EXPECT_EQ(other->xsize(), 3);
    auto shorts = ZuVoxelMacro::toShortVoxels(*src);
    EXPECT_EQ(shorts->xsize(), 3);
    EXPECT_EQ(shorts->ysize(), 2);
    EXPECT_EQ(shorts->zsize(), 4);
    EXPECT_EQ(shorts->getValue(2, 1, 3), 4464);
}

TEST(VoxelMacro, TextFormIsAStringLiteral) {
    const std::string n = zupkg::fund::io::ZuIOMacro::LSEP;
    ZuMemoryVoxelBufferm two;
    // Values are written in base 36 unless told otherwise, so 35 becomes z. Each line is a quoted
    // piece, joined to the next by a plus sign.
    two.makeVoxels(2, 1, 1, Depth::BP8, {1, 35});
    EXPECT_EQ(ZuVoxelMacro::toString(two), "\"2,1,1,8,\"+" + n + "\"1,z,\"");

    ZuMemoryVoxelBufferm three;
    three.makeVoxels(3, 1, 1, Depth::BP16, {-255, 10, 7});
    // Base 16, two values a line: -255 is -ff and 10 is a. The header stays decimal, or its bit
    // count 16 would read 10.
    EXPECT_EQ(ZuVoxelMacro::toString(three, ",", 16, 2), "\"3,1,1,16,\"+" + n + "\"-ff,a,\"+" + n + "\"7,\"");
    // Three values fill the line exactly, so a new line is begun that stays empty and closes as
    // "".
    EXPECT_EQ(ZuVoxelMacro::toString(three, ";", 10, 3),
              "\"3;1;1;16;\"+" + n + "\"-255;10;7;\"+" + n + "\"\"");
    // The header carries the depth as a bit count, which BP64D does not have.
    EXPECT_THROW(ZuVoxelMacro::toString(*patternImage(Depth::BP64D, 1, 1, 1)),
                 ZuUnknownDepthSpecifiedException);
}

TEST(VoxelMacro, TextFormReadsBack) {
    auto back = ZuVoxelMacro::toVoxels("2,1,1,8,1,z,");
    EXPECT_EQ(back->depth(), Depth::BP8);
    EXPECT_EQ(back->getValue(0, 0, 0), 1);
    EXPECT_EQ(back->getValue(1, 0, 0), 35);
    // Any character of sep cuts; runs count as one; what follows the last voxel is ignored.
    auto cut = ZuVoxelMacro::toVoxels(";;3 ;1;1,16  -FF a 7 junk", "; ,", 16);
    EXPECT_EQ(cut->getValue(0, 0, 0), -255);
    EXPECT_EQ(cut->getValue(2, 0, 0), 7);
    // Every depth round-trips through the text.
    for (Depth d : {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP32}) {
        auto image = patternImage(d, 7, 3, 2);
        // 42 values at five a line, so the text has many line joins to survive.
        std::string text = ZuVoxelMacro::toString(*image, ",", 36, 5);
        std::string value;
        bool inside = false;
        // toString gives source text for a literal, while toVoxels wants the literal's value.
        // Keeping only what stands between quotes drops the quotes, the plus signs and the line
        // breaks.
        for (char c : text) {
            if (c == '"')
                inside = !inside;
            else if (inside)
                value += c;
        }
        EXPECT_EQ(blockOf(*ZuVoxelMacro::toVoxels(value)), blockOf(*image)) << d;
    }
    EXPECT_THROW(ZuVoxelMacro::toVoxels("2,1,1,8,1"), jsem::NoSuchElement);
    EXPECT_THROW(ZuVoxelMacro::toVoxels("2,1,1,8,1,!"), jsem::NumberFormatError);
    // zzzzzzz is 36^7 - 1 = 78364164095, too large for 32 bits. It is refused as a number, not cut
    // to the depth the way a stored value is.
    EXPECT_THROW(ZuVoxelMacro::toVoxels("1,1,1,8,zzzzzzz"), jsem::NumberFormatError);
    EXPECT_THROW(ZuVoxelMacro::toVoxels("1,1,1,12,0"), ZuUnknownDepthSpecifiedException);
    // x is a valid base 36 digit, but the sizes are read as decimal numbers.
    EXPECT_THROW(ZuVoxelMacro::toVoxels("1,x,1,8,0"), jsem::NumberFormatError);
}

namespace {
// A stream that gives some bytes, then fails.
class BreakingStream : public jsem::InputStream {
public:
    using InputStream::read;
    size_t read(void* buf, size_t n) override {
        // The failure comes only after 10 bytes were delivered, so a temporary file may already
        // have been started. given_ never passes 10, which keeps the subtraction below from
        // wrapping.
        if (given_ >= 10) throw jsem::IOError("device gone");
        size_t k = std::min<size_t>(n, 10 - given_);
        std::memset(buf, 'a', k);
        given_ += k;
        return k;
    }

private:
    size_t given_ = 0;
};

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}
} // namespace

TEST(VoxelMacro, StreamsBecomeTemporaryFilesOnlyWhenWhole) {
    testsupport::TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv. saved itself is used later
    // only to tell an unset variable from an empty one.
    std::string previous = saved ? saved : "";
    // Sends the temporary files to a directory of this test, where leftovers can be listed.
    setenv("TMPDIR", dir.path().c_str(), 1);

    std::string bytes(20000, '\0');
    // 7 is odd, so the pattern passes through all 256 byte values, zeros and line ends included,
    // before it repeats.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    jsem::DataInputStream in(std::make_unique<jsem::MemoryInputStream>(bytes));
    auto file = ZuVoxelMacro::convertInputStreamToFile(in, "voxels");
    EXPECT_EQ(file.parent_path(), dir.path());
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(file.filename().string().rfind("voxels", 0), 0u);
    EXPECT_EQ(file.extension(), ".tmp");
    EXPECT_EQ(testsupport::readAll(file.string()), bytes);
    // The finished file belongs to the caller. It has to go before the check below, which expects
    // an empty directory.
    std::filesystem::remove(file);

    BreakingStream broken;
    EXPECT_THROW(ZuVoxelMacro::convertInputStreamToFile(broken, "broken"), jsem::IOError);
    // The partly written file must be gone once the call has thrown, since the caller never
    // learned its name.
    EXPECT_TRUE(filesIn(dir.path()).empty());

    // A variable that was not set before is removed, not set to an empty text.
    if (saved)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(VoxelMacro, WriteWrapsEveryFailure) {
    ZuMemoryVoxelBufferm plain(1, 1, 1, Depth::BP8);
    testsupport::TempDir dir;
    try {
        // A bare memory image has no file format to write, so the write throws; the wrapper must
        // carry that original failure as its cause.
        ZuVoxelMacro::write(plain, dir.file("x"));
        FAIL();
    } catch (const zupkg::fund::debug::ZuExceptionWrapper& e) {
        ASSERT_NE(e.cause(), nullptr);
        EXPECT_STREQ(e.cause()->typeName(), "jsem.UnsupportedOperation");
    }
    RawFormat image(1, 1, 1, Depth::BP8);
    // The addresses are compared because write returns the image it was given, not a copy.
    EXPECT_EQ(&ZuVoxelMacro::write(image, dir.file("y")), &image);
}

TEST(VoxelMacro, SingleValues) {
    EXPECT_EQ(ZuVoxelMacro::chgByteOrder(0x12345678), 0x78563412);
    // The cast selects the 16-bit form; as a plain int the value would go through the 32-bit swap
    // and give 0xFF000000.
    EXPECT_EQ(ZuVoxelMacro::chgByteOrder(static_cast<int16_t>(0x00FF)), static_cast<int16_t>(0xFF00));
    EXPECT_EQ(ZuVoxelMacro::unsignedShortValue(-1), 65535);
    EXPECT_EQ(ZuVoxelMacro::unsignedByteValue(-1), 255);
    // 4294967295 does not fit the 32-bit result, so unlike the two narrower forms this one leaves
    // -1 as it is.
    EXPECT_EQ(ZuVoxelMacro::unsignedIntValue(-1), -1);
}
