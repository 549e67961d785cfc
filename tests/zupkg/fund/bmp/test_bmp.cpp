// BMP files: the written layouts, reading of every bit count and header
// form, cross-checks with Pillow in both directions, and damaged files.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/PillowSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/bmp/ZuBmp.hpp"
#include "zupkg/fund/debug/ZuException.hpp"

using namespace zupkg::fund::bmp;
using testsupport::fromHex;
using testsupport::toHex;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// Low byte first, as BMP stores its numbers. The narrowing to char keeps the low eight bits of
// each shifted value, so 24 becomes 18 00.
std::string le16(int32_t v) {
    return std::string{char(v), char(v >> 8)};
}
// Negative numbers come out in two's complement, which is how a top-down height gets into a
// header: -2 becomes fe ff ff ff. 1086 is 0x43e and becomes 3e 04 00 00.
std::string le32(int32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A bitmap file around the given colour table and pixel bytes. extraInfo
// lengthens the information header, gap puts bytes between table and
// pixels; bfSize and bfOffBits follow from them unless given.
struct BmpLayout {
    // The tests fill this struct by position, as in {3, 2, 8, 0, 0, table, pixels}, so the order
    // of the fields must stay. A clrUsed of 0 stands for the full table of the bit count, such as
    // 16 entries for 4 bits; a shorter table needs its length here.
    int32_t width = 1, height = 1, bits = 8, compression = 0, clrUsed = 0;
    std::string table;
    std::string pixels;
    int32_t extraInfo = 0;
    int32_t gap = 0;
    // Set only to make the header disagree with the bytes that follow, such as an offset of 100
    // that points into a table ending at 1078.
    std::optional<int32_t> offBits{}, size{};
};

// Nothing is checked here, so a layout can describe a damaged file as easily as a good one. For 2
// x 2 pixels of 8 bits with 16 table entries the offset is 14 + 40 + 64 = 118 and the size is 118
// + 8 = 126.
std::string makeBmp(const BmpLayout& s) {
    int32_t off = s.offBits.value_or(14 + 40 + s.extraInfo + static_cast<int32_t>(s.table.size()) + s.gap);
    int32_t size = s.size.value_or(14 + 40 + s.extraInfo + static_cast<int32_t>(s.table.size()) + s.gap +
                                   static_cast<int32_t>(s.pixels.size()));
    std::string b = "BM" + le32(size) + le16(0) + le16(0) + le32(off);
    // These fields add up to exactly 40 bytes. The first one counts the extra bytes too, which
    // tells a reader how far to skip to reach the table.
    b += le32(40 + s.extraInfo) + le32(s.width) + le32(s.height) + le16(1) + le16(s.bits) +
         le32(s.compression) + le32(static_cast<int32_t>(s.pixels.size())) + le32(2925) + le32(2925) +
         le32(s.clrUsed) + le32(0);
    // Neither this filler nor the one in the gap is zero, so a reader that failed to skip it would
    // show it: gap bytes taken for 8-bit pixels would read as 119.
    b += std::string(static_cast<size_t>(s.extraInfo), '\x55');
    b += s.table;
    b += std::string(static_cast<size_t>(s.gap), '\x77');
    b += s.pixels;
    return b;
}

// Each entry is blue, green, red and a zero byte. Entry i is the grey level i, so an index and the
// level it selects are the same number; a table of two holds levels 0 and 1, not black and white.
std::string greyTable(int n) {
    std::string t;
    for (int i = 0; i < n; ++i)
        t += std::string{char(i), char(i), char(i), 0};
    return t;
}

// A table whose entries are no greys.
std::string colourTable(int n) {
    std::string t;
    // i equals 255 - i for no whole number, so the first two bytes of an entry differ for every i.
    // The third wraps in the narrowing: entry 40 gets 280 - 256 = 24.
    for (int i = 0; i < n; ++i)
        t += std::string{char(i), char(255 - i), char(i * 7), 0};
    return t;
}

// The cast picks the stream form of writeVoxels, which also takes a file path in other tests.
std::string writeToBytes(const ZuBmp& image) {
    jsem::MemoryOutputStream out;
    image.writeVoxels(static_cast<jsem::OutputStream&>(out));
    return out.bytes();
}

// The image may already hold pixels: a successful read replaces size, depth and values, so tests
// can reuse one object. The stream lives only for this call.
void readBytes(ZuBmp& image, const std::string& bytes) {
    jsem::MemoryInputStream in(bytes);
    image.readVoxels(static_cast<jsem::InputStream&>(in));
}

// Values of every pixel, row by row, as text.
std::string valuesOf(const ZuBmp& image) {
    // Each value is followed by a space, the last one too, so expected texts must end in a space.
    // Bytes print signed: a stored 200 shows as -56.
    std::ostringstream out;
    for (int y = 0; y < image.ysize(); ++y)
        for (int x = 0; x < image.xsize(); ++x)
            out << image.getValue(x, y) << ' ';
    return out.str();
}

// Pillow's view of a BMP file: mode, size and each pixel as the toolkit
// reads it (colours packed red low, bits 0 or 1, bytes signed).
std::string pillowDump(const std::string& path) {
    const auto p = testsupport::pillowPicture(path);
    std::string out = p.mode + " " + std::to_string(p.width) + " " + std::to_string(p.height) + " ";
    for (size_t i = 0; i < p.pixels(); ++i) {
        // After this step the numbers follow getValue: any nonzero bit is 1, and a single-band 200
        // becomes 200 - 256 = -56. Colours have three bands and keep their packed value.
        int32_t v = p.packed(i);
        if (p.mode == "1")
            v = v ? 1 : 0;
        else if (p.bands == 1 && v > 127)
            v -= 256;
        out += std::to_string(v) + " ";
    }
    return out + "\n";
}

} // namespace

TEST(Bmp, OnePixelColourFileIsFiftyEightBytes) {
    ZuBmp image(1, 1, Depth::BP32);
    // Red is the lowest byte, then green and blue, so the value is 0x7f332211. The file wants blue
    // first, giving 33 22 11, and the top byte 7f is not written.
    image.setValue(0, 0, 0x11 | 0x22 << 8 | 0x33 << 16 | 0x7f << 24);
    std::string bytes = writeToBytes(image);
    // 14 + 40 bytes of headers, three colour bytes and one pad byte that fills the row to a
    // multiple of four.
    ASSERT_EQ(bytes.size(), 58u);
    EXPECT_EQ(toHex(bytes), "424d"
                            "3a000000"
                            "0000"
                            "0000"
                            "36000000"
                            "28000000"
                            "01000000"
                            "01000000"
                            "0100"
                            "1800"
                            "00000000"
                            "04000000"
                            "6d0b0000"
                            "6d0b0000"
                            "00000000"
                            "00000000"
                            "33221100");
}

TEST(Bmp, ThreeByTwoGreyFileIs1086Bytes) {
    ZuBmp image(3, 2, 8);
    // Row 0 holds 0, 1, 2 and row 1 holds -118, -117, -116. The negative ones check that a signed
    // value is written as its plain byte: -118 is 138, or 8a.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setValue(x, y, 10 * y + x - (y ? 128 : 0));
    std::string bytes = writeToBytes(image);
    // 14 + 40 + 1024 for the table + 2 rows of 4 bytes. The fields checked next are the file size
    // 1086, the pixel offset 1078, the pixel byte count 8 and the table length 256.
    ASSERT_EQ(bytes.size(), 1086u);
    EXPECT_EQ(toHex(bytes.substr(2, 4)), "3e040000");
    EXPECT_EQ(toHex(bytes.substr(10, 4)), "36040000");
    EXPECT_EQ(toHex(bytes.substr(34, 4)), "08000000");
    EXPECT_EQ(toHex(bytes.substr(46, 4)), "00010000");
    EXPECT_EQ(bytes.substr(54, 1024), greyTable(256));
    // The row y = 1 first, each padded with one zero byte.
    EXPECT_EQ(toHex(bytes.substr(1078)), "8a8b8c00"
                                         "00010200");
}

TEST(Bmp, RoundTripsAndGreyOfOtherDepths) {
    ZuBmp bytes(16, 16, Depth::BP8);
    // Every byte value once, from -128 to 127, so a slip in sign handling anywhere in the range
    // shows up.
    for (int i = 0; i < 256; ++i)
        bytes.setValue(i % 16, i / 16, i - 128);
    ZuBmp back;
    readBytes(back, writeToBytes(bytes));
    EXPECT_EQ(back.depth(), Depth::BP8);
    EXPECT_EQ(valuesOf(back), valuesOf(bytes));

    ZuBmp colours(3, 3, Depth::BP32);
    // The unsigned product wraps without undefined behaviour and usually sets the top byte. That
    // byte has no place in 24 bits per pixel, so 0x9e3779b9 comes back as 0x3779b9, hence the mask
    // below.
    for (int i = 0; i < 9; ++i)
        colours.setValue(i % 3, i / 3, static_cast<int32_t>(0x9e3779b9u * (i + 1)));
    readBytes(back, writeToBytes(colours));
    EXPECT_EQ(back.depth(), Depth::BP32);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(back.getValue(i % 3, i / 3), colours.getValue(i % 3, i / 3) & 0xffffff) << i;

    // Grey depths other than 8 bits come out as R = G = B.
    struct Case {
        Depth depth;
        int32_t value;
        int32_t grey;
    };
    // Values outside 0 to 255 are clamped, not cut to a byte: 300 gives 255 and -5 gives 0. A set
    // single bit becomes full white. 70000 does not fit 16 bits, but even its low 16 bits, 4464,
    // are above 255.
    const Case cases[] = {{Depth::BP16, 100, 100}, {Depth::BP16, 300, 255},  {Depth::BP16, -5, 0},
                          {Depth::BP1, 1, 255},    {Depth::BP1, 0, 0},       {Depth::BP64D, 77, 77},
                          {Depth::BP16, 255, 255}, {Depth::BP16, 70000, 255}};
    for (const Case& c : cases) {
        ZuBmp grey(1, 1, c.depth);
        grey.setValue(0, 0, c.value);
        std::string file = writeToBytes(grey);
        // The size shows the form chosen: 58 bytes is a 24-bit file, where an 8-bit one with its
        // table would take 14 + 40 + 1024 + 4 = 1082.
        ASSERT_EQ(file.size(), 58u);
        EXPECT_EQ(toHex(file.substr(54, 3)), toHex(std::string(3, char(c.grey)))) << c.value;
        readBytes(back, file);
        // The factor repeats the grey in all three colours: 100 becomes 0x646464.
        EXPECT_EQ(back.getValue(0, 0), c.grey * 0x010101) << c.value;
    }
}

TEST(Bmp, ReadingBitCountsAndHeaderForms) {
    struct Case {
        const char* name;
        BmpLayout layout;
        const char* values;
        Depth depth;
    };
    // Bits are taken from the high end and the first row in the file is the bottom one. ff 40
    // gives eight ones, then 0 and 1, for y = 1; 00 c0 gives eight zeros and two ones for y = 0.
    // The expected text starts with y = 0.
    BmpLayout mono{10,
                   2,
                   1,
                   0,
                   0,
                   greyTable(2),
                   fromHex("ff400000"
                           "00c00000")};
    // The high nibble is the left pixel: 12 30 gives 1 2 3, and the last nibble is padding, since
    // the row has only three pixels.
    BmpLayout four{3,
                   2,
                   4,
                   0,
                   0,
                   greyTable(16),
                   fromHex("12300000"
                           "f0e00000")};
    // The ff in the second row is padding and must not appear among the values.
    BmpLayout eight{2,
                    2,
                    8,
                    0,
                    16,
                    greyTable(16),
                    fromHex("01020000"
                            "0304ff00")};
    BmpLayout colour{1,
                     2,
                     24,
                     0,
                     0,
                     "",
                     fromHex("33221100"
                             "66554400")};
    BmpLayout topDown = eight;
    // A negative height means the first row in the file is the top one, so the same bytes now read
    // 1 2 3 4 instead of 3 4 1 2.
    topDown.height = -2;
    BmpLayout longHeader = eight;
    // The header is then 40 + 84 = 124 bytes long and the table starts at 138, so a reader that
    // assumed 40 would take filler for the table.
    longHeader.extraInfo = 84; // a version 5 header
    BmpLayout gap = eight;
    gap.gap = 6;
    BmpLayout rleEmpty{3, 1, 8, 1, 0, greyTable(256), fromHex("0305")};
    // The size now equals the pixel offset, 1078, which leaves no run-length data by the file's
    // own count. The run 03 05 is still there but must be ignored; reading it would give 5 5 5.
    rleEmpty.size = 14 + 40 + 1024;
    const Case cases[] = {
        {"1 bit, width 10", mono, "0 0 0 0 0 0 0 0 1 1 1 1 1 1 1 1 1 1 0 1 ", Depth::BP8},
        {"4 bits, width 3", four, "15 0 14 1 2 3 ", Depth::BP8},
        {"8 bits, table of 16", eight, "3 4 1 2 ", Depth::BP8},
        {"24 bits", colour, "6706500 3351057 ", Depth::BP32},
        {"top-down rows", topDown, "1 2 3 4 ", Depth::BP8},
        {"longer information header", longHeader, "3 4 1 2 ", Depth::BP8},
        {"gap before the pixels", gap, "3 4 1 2 ", Depth::BP8},
        {"run-length data of no bytes", rleEmpty, "0 0 0 ", Depth::BP8},
    };
    for (const Case& c : cases) {
        ZuBmp image;
        readBytes(image, makeBmp(c.layout));
        EXPECT_EQ(valuesOf(image), c.values) << c.name;
        EXPECT_EQ(image.depth(), c.depth) << c.name;
        EXPECT_EQ(image.zsize(), 1) << c.name;
    }
}

TEST(Bmp, RunLengthDecoding) {
    // The bottom row gets three 04, five 06, the literal bytes 45 56 67 with a pad byte, and two
    // 78, which ends at x = 13. 00 02 05 01 moves 5 right and 1 up, to x = 18 in row 1, where two
    // 78 reach the edge. 00 00 starts row 0, which gets nine 1e, and 00 01 ends the data. Pixels
    // passed over stay 0.
    BmpLayout rle{20,
                  3,
                  8,
                  1,
                  0,
                  greyTable(256),
                  fromHex("03040506000345566700027800020501027800000"
                          "91e0001")};
    ZuBmp image;
    readBytes(image, makeBmp(rle));
    auto row = [&](int y) {
        std::string s;
        for (int x = 0; x < 20; ++x)
            s += toHex(std::string(1, char(image.getValue(x, y))));
        return s;
    };
    EXPECT_EQ(row(2), "04040406060606064556677878"
                      "00000000000000");
    EXPECT_EQ(row(1), "000000000000000000000000000000000000"
                      "7878");
    EXPECT_EQ(row(0), "1e1e1e1e1e1e1e1e1e"
                      "0000000000000000000000");

    // RLE4: runs alternate nibbles; an absolute run of 3 takes 2 bytes and a pad byte.
    BmpLayout rle4{6,
                   1,
                   4,
                   2,
                   0,
                   greyTable(16),
                   fromHex("03ab"
                           "0003"
                           "12f0"
                           "00"
                           "0001")};
    readBytes(image, makeBmp(rle4));
    EXPECT_EQ(valuesOf(image), "10 11 10 1 2 15 ");
}

TEST(Bmp, PillowReadsWhatWeWrite) {
    testsupport::TempDir dir;
    ZuBmp grey(13, 5, Depth::BP8), colour(7, 3, Depth::BP32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            grey.setValue(x, y, (x * 37 + y * 11) % 256);
    // x + 9 * y differs for every pixel, as x stays below 7. With n for that number, red is 4n,
    // green 2n and blue n, at most 96, so no colour carries into the next and swapped channels
    // would show.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            colour.setValue(x, y, static_cast<int32_t>((0x10204u * (x + 9 * y)) & 0xffffff));
    grey.writeVoxels(dir.file("g.bmp"));
    colour.writeVoxels(dir.file("c.bmp"));
    // Pillow sees the grey table and calls the picture L.
    EXPECT_EQ(pillowDump(dir.file("g.bmp")) + pillowDump(dir.file("c.bmp")),
              "L 13 5 " + valuesOf(grey) + "\nRGB 7 3 " + valuesOf(colour) + "\n");
}

TEST(Bmp, WeReadWhatPillowWritesAndDecodes) {
    testsupport::TempDir dir;
    // The script gets the directory as its first argument. The widths 11, 9, 5 and 6 all give rows
    // that need padding at their bit count; 6 colour pixels, for one, take 18 bytes and are filled
    // to 20.
    const char* make = R"(
import sys
from PIL import Image
d = sys.argv[1]
mono = Image.new('1', (11, 4))
mono.putdata([((x * 3 + y) % 5) < 2 for y in range(4) for x in range(11)])
mono.save(d + '/mono.bmp')
grey = Image.new('L', (9, 6))
grey.putdata([(x * 29 + y * 71) % 256 for y in range(6) for x in range(9)])
grey.save(d + '/grey.bmp')
pal = Image.new('P', (5, 3))
pal.putpalette([i % 256 for i in range(768)][::-1])
pal.putdata([(x + 5 * y) * 13 % 256 for y in range(3) for x in range(5)])
pal.save(d + '/pal.bmp')
rgb = Image.new('RGB', (6, 5))
rgb.putdata([((x * 40) % 256, (y * 50) % 256, (x * y * 7) % 256) for y in range(5) for x in range(6)])
rgb.save(d + '/rgb.bmp')
)";
    auto made = testsupport::runPython(make, {dir.path().string()});
    ASSERT_EQ(made.status, 0) << made.err;
    // Files Pillow did not write but decodes: 4-bit rows and RLE8 data. The
    // tables are coloured, so that Pillow keeps the indices, and the runs use
    // no delta, which this Pillow decodes out of step.
    testsupport::writeAll(dir.file("four.bmp"), makeBmp({5, 2, 4, 0, 0, colourTable(16),
                                                         fromHex("12345000"
                                                                 "abcde000")}));
    // The first row is three 04 and five literals with a pad byte, where fe and 80 read back as -2
    // and -128. The second covers 2 + 3 + 2 = 7 of its 8 pixels, so both readers must also agree
    // on the one left unset. The third is a single run of 91.
    testsupport::writeAll(dir.file("rle8.bmp"), makeBmp({8, 3, 8, 1, 0, colourTable(256),
                                                         fromHex("0304"
                                                                 "0005"
                                                                 "fe01027f80"
                                                                 "00"
                                                                 "0000"
                                                                 "0209"
                                                                 "00030a0b0c"
                                                                 "00"
                                                                 "0263"
                                                                 "0000"
                                                                 "0891"
                                                                 "0001")}));
    for (const char* name : {"mono.bmp", "grey.bmp", "pal.bmp", "rgb.bmp", "four.bmp", "rle8.bmp"}) {
        const std::string dump = pillowDump(dir.file(name));
        ZuBmp image;
        image.readVoxels(dir.file(name));
        std::istringstream oracle(dump);
        std::string mode;
        int w = 0, h = 0;
        oracle >> mode >> w >> h;
        std::string values;
        // Extraction stops right after the height, so the rest of the line keeps its leading
        // space; the comparison puts one before valuesOf to match.
        std::getline(oracle, values);
        EXPECT_EQ(image.xsize(), w) << name;
        EXPECT_EQ(image.ysize(), h) << name;
        EXPECT_EQ(" " + valuesOf(image), values) << name;
        EXPECT_EQ(image.depth(), mode == "RGB" ? Depth::BP32 : Depth::BP8) << name;
    }
}

TEST(Bmp, FilesPlainAndGzipped) {
    testsupport::TempDir dir;
    ZuBmp image(4, 3, Depth::BP8);
    // The byte written is f9, or 249, so the value must also get its sign back on reading.
    image.setValue(3, 2, -7);
    for (const char* name : {"a.bmp", "a.bmp.gz"}) {
        image.writeVoxels(dir.file(name));
        ZuBmp back;
        back.readVoxels(dir.file(name));
        EXPECT_EQ(back.getValue(3, 2), -7) << name;
    }
    EXPECT_THROW(image.clone(), jsem::UnsupportedOperation);
}

TEST(Bmp, DamagedFilesFailCleanlyAndLeaveTheImage) {
    const std::string good = makeBmp({3, 2, 8, 0, 0, greyTable(256),
                                      fromHex("01020300"
                                              "04050600")});
    struct Case {
        const char* name;
        std::string bytes;
        const char* message; // none: any failure
    };
    // The extreme sizes aim at arithmetic: 100000 x 100000 wraps to 1410065408 in 32 bits, and the
    // minimum height has no positive counterpart in 32 bits, so it cannot simply be negated.
    std::vector<Case> cases = {
        {"16 bits", makeBmp({1, 1, 16, 0, 0, "", fromHex("00000000")}), "This color is not implemented."},
        {"32 bits", makeBmp({1, 1, 32, 0, 0, "", fromHex("00000000")}), "This color is not implemented."},
        {"offset into the table", makeBmp({1, 1, 8, 0, 0, greyTable(256), "\x01\0\0\0", 0, 0, 100}), nullptr},
        {"negative width", makeBmp({-3, 1, 24, 0, 0, "", fromHex("00000000")}), nullptr},
        {"huge sizes, few bytes", makeBmp({100000, 100000, 24, 0, 0, "", fromHex("00")}), nullptr},
        {"impossible sizes", makeBmp({2147483647, 2147483647, 8, 0, 0, greyTable(256), ""}), nullptr},
        {"impossible rle sizes", makeBmp({2147483647, 2147483647, 8, 1, 0, greyTable(256), fromHex("0001")}),
         nullptr},
        {"run beyond the pixels",
         makeBmp({2, 1, 8, 1, 0, greyTable(256),
                  fromHex("0307"
                          "0001")}),
         nullptr},
        {"delta beyond the pixels",
         makeBmp({2, 1, 8, 1, 0, greyTable(256),
                  fromHex("00020003"
                          "0107")}),
         nullptr},
        {"short information header", "BM" + le32(0) + le32(0) + le32(26) + le32(12) + std::string(8, '\1'),
         nullptr},
        {"negative table length", makeBmp({1, 1, 8, 0, -1, "", ""}), nullptr},
        {"minimum height", makeBmp({1, -2147483647 - 1, 8, 0, 0, greyTable(256), ""}), nullptr},
        // Sizes that leave no pixel fail here, not at the first size query.
        {"no columns", makeBmp({0, 2147483647, 24, 0, 0, "", ""}),
         "invalid bitmap size 0 x 2147483647 (no pixels)"},
        {"no columns, run-length", makeBmp({0, 2147483647, 8, 1, 0, greyTable(256), fromHex("0001")}),
         "invalid bitmap size 0 x 2147483647 (no pixels)"},
        {"no rows", makeBmp({5, 0, 8, 0, 0, greyTable(256), ""}), "invalid bitmap size 5 x 0 (no pixels)"},
        {"no columns, top-down", makeBmp({0, -3, 4, 0, 0, colourTable(16), ""}),
         "invalid bitmap size 0 x -3 (no pixels)"},
    };
    // Cuts at every length from 0 to 60 cover both headers byte by byte, then steps of 97 go on
    // through the table up to 1030. The full 1086 bytes are never used, as they would read without
    // failure.
    for (size_t n = 0; n < good.size(); n += (n < 60 ? 1 : 97))
        cases.push_back({"truncated", good.substr(0, n), nullptr});
    for (const Case& c : cases) {
        // A known pixel set before the read shows afterwards that a failed read changed neither
        // size nor value, however far it got.
        ZuBmp image(1, 1, Depth::BP8);
        image.setValue(0, 0, 42);
        try {
            readBytes(image, c.bytes);
            // This records the failure and goes on to the next case. The byte count tells the
            // truncated cases apart, since they share one name.
            ADD_FAILURE() << c.name << " " << c.bytes.size();
        } catch (const jsem::Failure& f) {
            if (c.message != nullptr) {
                EXPECT_EQ(f.message(), std::string(c.message)) << c.name;
            }
        }
        EXPECT_EQ(image.xsize(), 1) << c.name;
        EXPECT_EQ(image.getValue(0, 0), 42) << c.name;
    }
}

TEST(Bmp, WrongTagIsWrappedAndStopsAtTheFirstWrongByte) {
    struct Case {
        std::string bytes;
        size_t consumed;
    };
    // A wrong second byte costs two bytes, a wrong first byte only one. Empty input ends before
    // any tag byte and gives an end-of-file failure instead.
    const Case cases[] = {{"BA" + std::string(60, '\0'), 2}, {"X" + std::string(60, '\0'), 1}, {"", 0}};
    for (const Case& c : cases) {
        jsem::MemoryInputStream in(c.bytes);
        // The data stream owns only the borrowing wrapper, so the test keeps the memory stream and
        // can ask it later how much is left. For the first case that is 62 - 60 = 2 bytes.
        jsem::DataInputStream data(std::make_unique<jsem::BorrowedInputStream>(in));
        ZuBmp image;
        try {
            image.readVoxels(static_cast<jsem::InputStream&>(data));
            ADD_FAILURE();
        } catch (const zupkg::fund::debug::ZuExceptionWrapper& w) {
            // The checks below dereference the cause, so the test has to stop here if there is
            // none.
            ASSERT_TRUE(w.cause());
            EXPECT_NE(dynamic_cast<const ZuNotBmpException*>(w.cause().get()), nullptr);
            EXPECT_EQ(w.cause()->message(), std::string("Invalid bitmap tag"));
        } catch (const jsem::EndOfFile&) {
            EXPECT_EQ(c.bytes.size(), 0u);
        }
        EXPECT_EQ(c.bytes.size() - in.remaining(), c.consumed);
    }
}

TEST(Bmp, RandomDamageGivesOnlyFailures) {
    // The fixed seed makes each run draw the same numbers, so a failing round can be repeated.
    std::mt19937 random(1234);
    const std::string seeds[] = {
        makeBmp({5, 3, 8, 1, 0, greyTable(256),
                 fromHex("0304"
                         "0005"
                         "0102030405"
                         "00"
                         "0002"
                         "0101"
                         "0001")}),
        makeBmp({5, 2, 4, 2, 0, greyTable(16),
                 fromHex("03ab"
                         "0003"
                         "12f0"
                         "00"
                         "0001")}),
        makeBmp({3, 2, 24, 0, 0, "", std::string(24, '\x11')}),
        makeBmp({9, 2, 1, 0, 0, greyTable(2),
                 fromHex("ff800000"
                         "00000000")}),
    };
    for (int round = 0; round < 3000; ++round) {
        // Each round damages a fresh copy, so changes do not pile up, and each seed gets 750 of
        // the 3000 rounds.
        std::string bytes = seeds[round % 4];
        int changes = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < changes; ++k)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        // Cutting comes after the changes, which therefore always index the full length. The new
        // length runs from 0 to one less than the old; 7 and 4 share no factor, so all four seeds
        // get cut.
        if (round % 7 == 0) bytes.resize(random() % bytes.size());
        ZuBmp image;
        // A read that succeeds is fine too, as damage may fall on pixel bytes only. An exception
        // that is no jsem::Failure escapes and fails the test.
        try {
            readBytes(image, bytes);
        } catch (const jsem::Failure&) {
        }
    }
}
