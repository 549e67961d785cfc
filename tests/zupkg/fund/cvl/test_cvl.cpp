// CVL files: the header bytes (checked against Python's struct module), the
// comment as one byte per character, failures of the tag and the bit
// count, a header that always describes the data written, the path forms
// and a table of corrupt inputs.
#include <gtest/gtest.h>

#include <random>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/cvl/ZuCvl.hpp"
#include "zupkg/fund/cvl/ZuCvlHdrCmt.hpp"
#include "zupkg/fund/cvl/ZuNotCvlException.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

using namespace zupkg::fund::cvl;
using namespace testsupport;
using testsupport::fromHex;
using testsupport::toHex;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// The 32 header bytes of a plain 3 x 2 image of 16 bits: a four-byte tag and fourteen big-endian
// 16-bit fields. The rows (0002) come before the columns (0003), the reverse of the constructor's
// order, so a swap of the two shows up here.
const std::string kHeader3x2 = "80005b54"
                               "0000"
                               "0000"
                               "0002"
                               "0001"
                               "0001"
                               "0002"
                               "0003"
                               "0002"
                               "0010"
                               "0000"
                               "0008"
                               "0008"
                               "0010"
                               "0000";

// Holds -3, -2, -1 in the first row and 7, 8, 9 in the second. The negative values show that
// 16-bit pixels keep their sign, and the 9 at (2, 1) is what later tests read to prove the image
// unchanged.
std::shared_ptr<ZuCvl> example() {
    auto c = std::make_shared<ZuCvl>(3, 2, Depth::BP16);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            c->setValue(x, y, 10 * y + x - 3);
    return c;
}

// The masks keep the low 16 bits in two's complement, so -1 becomes ffff and -8 becomes fff8. The
// corrupt-size cases rely on this to write negative fields.
std::string be16(int v) {
    return std::string{static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

// A header with the given comment length, rows, columns and bits, the other fields as written here.
std::string header(int lcom, int rows, int cols, int bp, int bnds = 2) {
    // bp fills two fields, the ninth and the thirteenth. bnds is not derived from bp: a comparison
    // with written bytes must pass 1 for 8 bits and 3 for 32, while the default 2 fits 16.
    return fromHex("80005b54") + be16(lcom) + be16(0) + be16(2) + be16(1) + be16(1) + be16(rows) +
           be16(cols) + be16(bnds) + be16(bp) + be16(0) + be16(8) + be16(8) + be16(bp) + be16(0);
}

} // namespace

TEST(CvlFormat, ExampleBytesMatchPythonStruct) {
    std::string bytes = bytesOf(*example());
    ASSERT_EQ(bytes.size(), 32u + 12u);
    EXPECT_EQ(toHex(bytes.substr(0, 32)), kHeader3x2);
    // The > in both formats means big-endian without padding, so I14h gives exactly 4 + 28 bytes.
    // Python packs the same numbers on its own, which checks the hex constant and the pixel order,
    // row by row, as well as the writer.
    auto r = testsupport::runPython(R"(
import struct, sys
head = struct.pack('>I14h', 0x80005B54, 0, 0, 2, 1, 1, 2, 3, 2, 16, 0, 8, 8, 16, 0)
vals = struct.pack('>6h', -3, -2, -1, 7, 8, 9)
sys.stdout.write((head + vals).hex())
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(toHex(bytes), r.out);
    ZuCvl back;
    jsem::MemoryInputStream in(bytes);
    // Reading replaces the size and depth of a default-made image with those of the stream, and
    // returns 1 on success.
    ASSERT_EQ(back.readVoxels(in), 1);
    EXPECT_EQ(back.getValue(0, 0), -3);
    EXPECT_EQ(back.getValue(2, 1), 9);
    EXPECT_EQ(back.depth(), Depth::BP16);
}

TEST(CvlFormat, CommandLineComment) {
    auto c = example();
    // A space follows the name and each argument, then a line feed closes the line, which is why a
    // blank stands before the line end.
    c->addArgs(std::optional<std::string>("conv"), std::vector<std::string>{"a", "b"});
    EXPECT_EQ(c->getCmt(), "conv a b \n");
    std::vector<std::optional<std::string>> some = {std::nullopt};
    // An absent name adds nothing, but an absent argument is written as the word null. The call
    // appends its line to the earlier one.
    c->addArgs(std::nullopt, &some);
    EXPECT_EQ(c->getCmt(), "conv a b \nnull \n");
    std::string bytes = bytesOf(*c);
    // Bytes 4 and 5 hold the comment length: 10 characters of the first line and 6 of the second
    // give 16, or 0010. The comment itself starts right after the 32 header bytes, before the
    // pixels.
    EXPECT_EQ(toHex(bytes.substr(4, 2)), "0010");
    EXPECT_EQ(bytes.substr(32, 16), "conv a b \nnull \n");
    ZuCvl back;
    jsem::MemoryInputStream in(bytes);
    back.readVoxels(in);
    EXPECT_EQ(back.getCmt(), c->getCmt());
    // A clone carries the comment along, while the copy constructor takes the pixels and starts
    // with an empty one.
    EXPECT_EQ(std::dynamic_pointer_cast<ZuCvl>(c->clone())->getCmt(), c->getCmt());
    EXPECT_EQ(ZuCvl(*c).getCmt(), "");
}

TEST(CvlFormat, CommentBytesAreCharacters) {
    // Two comment bytes, e9 and 41, then the single pixel 05. In memory the comment is UTF-8, so
    // e9 grows to two bytes there and must shrink to one again on writing, or the length field and
    // the pixel offset would be wrong.
    std::string file = header(2, 1, 1, 8, 1) + "\xe9\x41" + "\x05";
    ZuCvl c;
    jsem::MemoryInputStream in(file);
    ASSERT_EQ(c.readVoxels(in), 1);
    // The literal is split because A is a hexadecimal digit and would otherwise be taken into the
    // escape before it.
    EXPECT_EQ(c.getCmt(), "\xc3\xa9"
                          "A"); // U+00E9 and A
    EXPECT_EQ(toHex(bytesOf(c)), toHex(file));
    // A character beyond one byte is written as its low 8 bits.
    ZuCvl w(1, 1, Depth::BP8);
    // The low 8 bits of 3042 are 42; the 20 and 0a after it are the blank and line feed that end
    // the line. The three UTF-8 bytes of the character count as one.
    w.addArgs(std::optional<std::string>("\xe3\x81\x82"), nullptr); // U+3042
    EXPECT_EQ(toHex(bytesOf(w).substr(32, 3)), "42200a");
}

TEST(CvlFormat, TagAndBitsFailures) {
    struct Case {
        std::string bytes;
        const char* cause;
        const char* message;
    } cases[] = {
        {fromHex("80005b55") + header(0, 1, 1, 8).substr(4) + "x", "zupkg.fund.cvl.ZuNotCvlException",
         "zupkg.fund.cvl.ZuNotCvlException: invalid cvl-tag"},
        {header(0, 1, 1, 12) + "xx", "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException",
         "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException: invalid depth : 12"},
        {header(0, 1, 1, 0) + "xx", "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException",
         "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException: invalid depth : 0"},
    };
    for (const auto& c : cases) {
        auto image = example();
        // Makes a new stream for each call, since every check below reads again and a used stream
        // would no longer start at the tag.
        auto in = [&] { return std::make_unique<jsem::MemoryInputStream>(c.bytes); };
        // The reader throws a wrapper and the specific failure is its cause, so the outer type,
        // the cause's type and the message are checked separately.
        EXPECT_EQ(outcome([&] { image->readVoxels(*in()); }), "zupkg.fund.debug.ZuExceptionWrapper");
        EXPECT_EQ(causeName([&] { image->readVoxels(*in()); }), c.cause);
        EXPECT_EQ(messageOf([&] { image->readVoxels(*in()); }), c.message);
        EXPECT_EQ(image->getValue(2, 1), 9); // unchanged
    }
    // A header that has read nothing states no valid depth, and asking for it fails in the same
    // wrapped form as a bad bit count in a file.
    ZuCvlHdrCmt h;
    EXPECT_EQ(outcome([&] { h.depth(); }), "zupkg.fund.debug.ZuExceptionWrapper");
    // This failure arrives unwrapped, unlike the one above. One-bit images have no value here
    // although such files can be read.
    EXPECT_EQ(outcome([&] { ZuCvlHdrCmt::depth2bnds(Depth::BP1); }),
              "zupkg.fund.voxels.ZuVoxelMakingFailureException");
    EXPECT_EQ(ZuCvlHdrCmt::depth2bb(Depth::BP32), 8);
}

TEST(CvlFormat, OneBitImagesReadAndWriteBack) {
    // 10 x 2 pixels: rows of 2 bytes.
    std::string file = header(0, 2, 10, 1, 1) + fromHex("8001"
                                                        "ff03");
    // Pixels fill each byte from its lowest bit, and a set pixel reads as its bit in place, not as
    // 1. Pixel 7 is the top bit of 80 and gives 128, pixel 8 is the lowest bit of the second byte
    // and gives 1, and pixel 9 of the row ff03 gives 2.
    ZuCvl c;
    jsem::MemoryInputStream in(file);
    ASSERT_EQ(c.readVoxels(in), 1);
    EXPECT_EQ(c.depth(), Depth::BP1);
    EXPECT_EQ(c.getValue(7, 0), 128);
    EXPECT_EQ(c.getValue(8, 0), 1);
    EXPECT_EQ(c.getValue(0, 0), 0);
    EXPECT_EQ(c.getValue(9, 1), 2);
    EXPECT_EQ(toHex(bytesOf(c)), toHex(file));
}

TEST(CvlFormat, ReadFieldsAreKeptAndClonesWriteThem) {
    // Foreign values in the kept fields, bits 16 with sbp 12.
    std::string file = fromHex("80005b54"
                               "0000"
                               "0005"
                               "0002"
                               "0001"
                               "0001"
                               "0001"
                               "0002"
                               "0002"
                               "0010"
                               "0003"
                               "0008"
                               "0008"
                               "000c"
                               "0004") +
                       fromHex("00010002");
    // The fields holding 5, 3, 12 and 4 differ from what a new image writes, so equal output shows
    // they were kept from the reading and not filled in again.
    ZuCvl c;
    jsem::MemoryInputStream in(file);
    c.readVoxels(in);
    EXPECT_EQ(toHex(bytesOf(c)), toHex(file));
    EXPECT_EQ(toHex(bytesOf(*c.clone())), toHex(file));
    // A copy, as of any pixel image, gets a header of its own.
    EXPECT_EQ(toHex(bytesOf(ZuCvl(c)).substr(0, 32)), toHex(header(0, 1, 2, 16, 2)));
}

TEST(CvlFormat, WrittenHeaderDescribesTheStorage) {
    // The storage remade through the pixel image's own operations.
    auto c = example();
    // makePixels knows nothing of CVL, so the header must follow the storage at writing time. A
    // stale one would still say 2 rows, 3 columns and 16 bits.
    c->makePixels(5, 4, Depth::BP8);
    c->setValue(4, 3, -7);
    std::string bytes = bytesOf(*c);
    EXPECT_EQ(toHex(bytes.substr(0, 32)), toHex(header(0, 4, 5, 8, 1)));
    EXPECT_EQ(bytes.size(), 32u + 20u);
    ZuCvl back;
    jsem::MemoryInputStream in(bytes);
    back.readVoxels(in);
    EXPECT_EQ(back.xsize(), 5);
    EXPECT_EQ(back.getValue(4, 3), -7);

    auto d = example();
    // The depth change alone moves the bit fields to 32 and bnds to 3; rows and columns stay.
    d->chgDepth(Depth::BP32);
    EXPECT_EQ(toHex(bytesOf(*d).substr(0, 32)), toHex(header(0, 2, 3, 32, 3)));

    // Three slices are all written under a header of one plane; reading takes the first.
    zupkg::fund::pixels::ZuMemoryPixelBufferm slices(
        zupkg::fund::voxels::ZuMemoryVoxelBufferm(2, 1, 3, Depth::BP8));
    ZuCvl three(slices);
    three.setValue(1, 0, 2, 5);
    // Six pixel bytes, 2 x 1 for each of the three slices, follow the header, yet the field at
    // byte 12 stays 1. A reader therefore stops after the first two bytes.
    std::string many = bytesOf(three);
    EXPECT_EQ(many.size(), 32u + 6u);
    EXPECT_EQ(toHex(many.substr(12, 2)), "0001");
    ZuCvl first;
    jsem::MemoryInputStream in3(many);
    first.readVoxels(in3);
    EXPECT_EQ(first.zsize(), 1);
}

// Header fields are signed 16-bit numbers, so 32767 is the largest size or comment length. Each
// case goes one past that or uses a depth without a header form.
TEST(CvlFormat, WhatNoHeaderCanStateIsRefusedBeforeTheFirstByte) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ZuCvl>()> make;
    } cases[] = {
        {"32768 columns",
         [] {
             auto c = std::make_shared<ZuCvl>(1, 1, Depth::BP8);
             c->makePixels(32768, 1, Depth::BP8);
             return c;
         }},
        {"32768 rows",
         [] {
             auto c = std::make_shared<ZuCvl>(1, 1, Depth::BP8);
             c->makePixels(1, 32768, Depth::BP8);
             return c;
         }},
        {"a comment of 32768 characters",
         [] {
             auto c = std::make_shared<ZuCvl>(1, 1, Depth::BP8);
             // addArgs adds a blank and a line feed, so 32766 letters make 32768 characters.
             c->addArgs(std::optional<std::string>(std::string(32766, 'c')), nullptr);
             return c;
         }},
        {"doubles",
         [] {
             auto c = std::make_shared<ZuCvl>(1, 1, Depth::BP8);
             c->makePixels(1, 1, Depth::BP64D);
             return c;
         }},
    };
    for (const auto& c : cases) {
        auto image = c.make();
        jsem::MemoryOutputStream out;
        EXPECT_EQ(outcome([&] { image->writeVoxels(out); }), "jsem.IOError") << c.name;
        EXPECT_EQ(out.bytes().size(), 0u) << c.name;
        std::string path = dir.file("refused.cvl");
        // An existing file must survive the refusal, so the check has to come before the target is
        // opened for writing.
        testsupport::writeAll(path, "older");
        EXPECT_EQ(outcome([&] { image->writeVoxels(path); }), "jsem.IOError") << c.name;
        EXPECT_EQ(testsupport::readAll(path), "older") << c.name;
    }
    // A comment of exactly 32767 characters still fits.
    ZuCvl fits(1, 1, Depth::BP8);
    // 32765 letters and the two added characters give 32767, and the file ends with one byte of
    // pixel.
    fits.addArgs(std::optional<std::string>(std::string(32765, 'c')), nullptr);
    EXPECT_EQ(bytesOf(fits).size(), 32u + 32767u + 1u);
}

TEST(CvlFormat, CopiesOfDepthsWithoutHeaderFailAndChangeNothing) {
    auto c = example();
    zupkg::fund::voxels::ZuMemoryVoxelBufferm doubles(2, 2, 1, Depth::BP64D);
    // The depth has to be checked before the old storage is given up; the two lines below would
    // fail otherwise.
    EXPECT_EQ(outcome([&] { c->makeVoxels(doubles); }), "zupkg.fund.voxels.ZuVoxelMakingFailureException");
    EXPECT_EQ(c->depth(), Depth::BP16);
    EXPECT_EQ(c->getValue(2, 1), 9);
    EXPECT_EQ(outcome([&] { ZuCvl(2, 2, Depth::BP1); }), "zupkg.fund.voxels.ZuVoxelMakingFailureException");
    // The source is 2 wide and 3 high, so the new header has 3 rows and 2 columns.
    zupkg::fund::voxels::ZuMemoryVoxelBufferm bytes(2, 3, 1, Depth::BP8);
    c->makeVoxels(bytes);
    EXPECT_EQ(toHex(bytesOf(*c).substr(0, 32)), toHex(header(0, 3, 2, 8, 1)));
}

TEST(CvlFiles, PathGzipAndStandardStreams) {
    testsupport::TempDir dir;
    auto c = example();
    c->addArgs(std::optional<std::string>("x"), nullptr);
    std::string plain = bytesOf(*c);
    for (const char* name : {"a.cvl", "b.cvl.gz", "c.CVL.Gz"}) {
        ASSERT_EQ(c->writeVoxels(dir.file(name)), 1);
        ZuCvl back;
        ASSERT_EQ(back.readVoxels(dir.file(name)), 1);
        EXPECT_EQ(toHex(bytesOf(back)), toHex(plain)) << name;
    }
    // A round trip would also succeed if nothing were compressed, so an outside gzip confirms the
    // compressed form for this name.
    EXPECT_EQ(testsupport::runCommand({"gzip", "-dc", dir.file("b.cvl.gz")}).out, plain);
    std::string out = dir.file("stdout.bin");
    // The path "-" means standard output when writing and standard input when reading. A child
    // process does it so that the test's own descriptors stay as they are, and its exit code 0
    // reports success.
    EXPECT_EQ(inChildWithFd(1, out, [&] { return c->writeVoxels("-") == 1 ? 0 : 1; }), 0);
    EXPECT_EQ(testsupport::readAll(out), plain);
    // Reads the file the first child wrote, so the two steps must keep this order.
    EXPECT_EQ(inChildWithFd(0, out,
                            [&] {
                                ZuCvl in;
                                in.readVoxels("-");
                                return in.getValue(2, 1) == 9 && in.getCmt() == "x \n" ? 0 : 1;
                            }),
              0);
}

TEST(CvlCorrupt, TruncatedAtEveryByteFailsCleanly) {
    auto c = example();
    c->addArgs(std::optional<std::string>("cmt"), nullptr);
    std::string good = bytesOf(*c);
    for (Feed feed : {Feed::Memory, Feed::OneByte}) {
        // The file has 49 bytes, 32 of header, 5 of comment and 12 of pixels, so the cuts fall in
        // all three parts. A cut at 0, an empty stream, is an end of file too.
        for (size_t n = 0; n < good.size(); ++n) {
            ZuCvl image;
            auto in = streamOf(good.substr(0, n), feed);
            EXPECT_EQ(outcome([&] { image.readVoxels(*in); }), "jsem.EndOfFile") << "cut at " << n;
        }
        ZuCvl image;
        auto in = streamOf(good, feed);
        ASSERT_EQ(image.readVoxels(*in), 1);
        EXPECT_EQ(toHex(bytesOf(image)), toHex(good));
    }
}

TEST(CvlCorrupt, ImpossibleSizesFailCleanly) {
    // 32767 x 32767 is 1073676289, just below 2^30. At 8 bits the largest image thus passes the
    // limit and fails for want of data, while at 32 bits, four times as large, it is refused
    // before reading. A negative comment length counts as no comment, and zero sizes need no data.
    ArrayLimit limit(int64_t{1} << 30);
    struct Case {
        const char* name;
        std::string bytes;
        const char* memory;
        const char* oneByte;
    } cases[] = {
        {"negative rows", header(0, -1, 1, 8), "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "zupkg.fund.voxels.ZuVoxelMakingFailureException"},
        {"negative columns, 1 bit", header(0, 1, -8, 1), "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "zupkg.fund.voxels.ZuVoxelMakingFailureException"},
        {"largest sizes, no data", header(0, 32767, 32767, 8, 1), "jsem.EndOfFile", "jsem.EndOfFile"},
        {"beyond the array limit", header(0, 32767, 32767, 32),
         "zupkg.fund.voxels.ZuVoxelMakingFailureException",
         "zupkg.fund.voxels.ZuVoxelMakingFailureException"},
        {"negative comment length", header(-2, 1, 1, 8) + "\x01", "ok", "ok"},
        {"zero sizes", header(0, 0, 0, 8), "ok", "ok"},
    };
    for (const auto& c : cases)
        for (Feed feed : {Feed::Memory, Feed::OneByte}) {
            ZuCvl image;
            auto in = streamOf(c.bytes, feed);
            EXPECT_EQ(outcome([&] { image.readVoxels(*in); }), feed == Feed::Memory ? c.memory : c.oneByte)
                << c.name;
        }
}

TEST(CvlCorrupt, RandomBytesGiveOnlyCleanOutcomes) {
    ArrayLimit limit(int64_t{1} << 28);
    // The fixed seed makes each run try the same inputs.
    std::mt19937 rng(99);
    std::string good = bytesOf(*example());
    for (int i = 0; i < 400; ++i) {
        std::string bytes(static_cast<size_t>(rng() % 80), '\0');
        for (auto& b : bytes)
            b = static_cast<char>(rng());
        // Purely random bytes would almost never pass the tag check, so odd rounds start with the
        // valid tag to reach the fields behind it.
        if (i % 2 == 1) bytes = good.substr(0, 4) + bytes;
        // Every fifth round drops the random bytes and changes one place of a good file. This must
        // come last, as it overwrites what the lines above built.
        if (i % 5 == 0) {
            bytes = good;
            bytes[rng() % good.size()] = static_cast<char>(rng());
        }
        for (Feed feed : {Feed::Memory, Feed::OneByte}) {
            ZuCvl image;
            auto in = streamOf(bytes, feed);
            std::string got = outcome([&] { image.readVoxels(*in); });
            // Searching backwards from position 0 tests only the start of the text. The input is
            // printed in hexadecimal so that a failing round can be repeated.
            EXPECT_EQ(got.rfind("foreign", 0), std::string::npos) << got << " " << toHex(bytes);
        }
    }
}

TEST(CvlFiles, AFullDiskIsAFailure) {
    // The file needs 44 bytes, so the writing stops before the tag, inside the header, and after 8
    // of the 12 pixel bytes.
    for (size_t room : {size_t{0}, size_t{10}, size_t{40}}) {
        FullOutputStream out(room);
        EXPECT_EQ(outcome([&] { example()->writeVoxels(out); }), "jsem.IOError") << room;
    }
}
