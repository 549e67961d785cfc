// EPS files: the text written line for line, grey stretching and colours
// (rendered by Ghostscript as an independent reader), refusals before the
// first line, reading back our own files, the path forms and a table of
// corrupt inputs.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/eps/ZuEps.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

using namespace zupkg::fund::eps;
using namespace testsupport;
using testsupport::toHex;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// Fills the image row by row with x running fastest, so for a 3 by 2 image the fifth value lands
// at x 1, y 1. The at call throws if a test passes too few values, while surplus ones go
// unnoticed.
std::shared_ptr<ZuEps> imageOf(int32_t xs, int32_t ys, Depth d, const std::vector<int32_t>& values) {
    auto e = std::make_shared<ZuEps>(xs, ys, d);
    size_t i = 0;
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x)
            e->setValue(x, y, values.at(i++));
    return e;
}

using testsupport::linesOf;

// The pixel rows of an EPS file (the lines between colorimage and grestore).
std::vector<std::string> rowsOf(const std::string& text) {
    auto lines = linesOf(text);
    std::vector<std::string> rows;
    bool in = false;
    // The order of the three tests matters: grestore ends the loop before it can be stored, and
    // the flag is raised only after the store, so neither marker line ends up among the rows. Text
    // without a colorimage line gives an empty result.
    for (const auto& l : lines) {
        if (l == "grestore") break;
        if (in) rows.push_back(l);
        if (l == "false 3 colorimage") in = true;
    }
    return rows;
}

// Starts from an image without size or depth, so whatever the caller then sees came from the file.
// A failure in readVoxels passes straight through to the test.
std::shared_ptr<ZuEps> readBack(const std::string& text, Feed feed = Feed::Memory) {
    auto e = std::make_shared<ZuEps>();
    auto in = streamOf(text, feed);
    e->readVoxels(*in);
    return e;
}

// Ghostscript's rendering of the file, one pixel per image pixel, as hex RGB rows.
std::vector<std::string> rendered(const std::string& text, int32_t xs, int32_t ys) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("a.eps"), text);
    // At 72 dots per inch one PostScript point is one pixel, and -g cuts the page to the image
    // size, so each image pixel becomes exactly one output pixel. The EPS text has no showpage of
    // its own, so it is given after the file; without it no page would be put out.
    auto r =
        testsupport::runCommand({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72",
                                 "-g" + std::to_string(xs) + "x" + std::to_string(ys),
                                 "-sOutputFile=" + dir.file("a.ppm"), dir.file("a.eps"), "-c", "showpage"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string ppm = testsupport::readAll(dir.file("a.ppm"));
    // P6, comment lines, width height, 255, then the bytes.
    size_t at = 0;
    int fields = 0;
    // Each field ends in a single blank or line end, and at steps just past it. For "P6", "4 3"
    // and "255" on three lines it moves through 3, 5, 7 and 11, and 11 is the first pixel byte.
    // Comment lines are skipped without being counted. Stopping at four fields matters because
    // pixel bytes may themselves look like blanks or line ends.
    while (fields < 4 && at < ppm.size()) {
        if (ppm[at] == '#') {
            at = ppm.find('\n', at) + 1;
            continue;
        }
        size_t end = ppm.find_first_of(" \n", at);
        ++fields;
        at = end + 1;
    }
    std::string pixels = ppm.substr(at);
    // Three bytes per pixel, so 4 by 3 pixels give 36. This has to be an EXPECT, as the ASSERT
    // forms return without a value and do not compile in a function that returns rows.
    EXPECT_EQ(pixels.size(), static_cast<size_t>(xs) * ys * 3);
    std::vector<std::string> rows;
    for (int32_t y = 0; y < ys; ++y)
        rows.push_back(toHex(pixels.substr(static_cast<size_t>(y) * xs * 3, xs * 3)));
    return rows;
}

// The message says that only eps files made by zupkg.fund.eps.ZuEps can be read. Tests compare it
// whole, so the wording and its full-width full stop must match the reader's exactly.
const std::string kNotOurs = "zupkg.fund.eps.ZuEps で作成した eps しか読み込めません．";

} // namespace

TEST(EpsWriter, RedAndBlueFileLineForLine) {
    // Red sits in the lowest byte of a BP32 value and blue in bits 16 to 23. So 255 is written as
    // ff0000 and 0xff << 16 as 0000ff, which together make the row ff00000000ff.
    auto e = imageOf(2, 1, Depth::BP32, {255, 0xff << 16});
    jsem::MemoryOutputStream out;
    ASSERT_EQ(e->writeVoxels(out), 1);
    // The writer leaves a stream it was handed open; closing it stays with the caller.
    EXPECT_FALSE(out.closed());
    // The numbers follow from the size: str holds one row, 2 pixels of 3 bytes, hence 6, and the
    // header line carries width, height and bits for the reader. The -1 and the final 1 in the
    // matrix flip the y axis, so the first row written is the top one.
    EXPECT_EQ(out.bytes(),
              "%!\n"
              "%%BoundingBox: 0 0 2 1\n"
              "%%Creator: zupkg.fund.eps.ZuEps\n"
              "%%%%zupkg.fund.eps.ZuEps:header 2 1 32\n"
              "%%%%zupkg.fund.eps.ZuEps: This eps file can be read only by zupkg.fund.eps.ZuEps\n"
              "1 dict begin gsave\n"
              "/str 6 string def\n"
              "2 1 scale\n"
              "2 1 8\n"
              "[2 0 0 -1 0 1]\n"
              "{ currentfile str readhexstring pop }\n"
              "false 3 colorimage\n"
              "ff00000000ff\n"
              "grestore\n"
              "end\n");
    auto back = readBack(out.bytes());
    EXPECT_EQ(back->depth(), Depth::BP32);
    EXPECT_EQ(back->getValue(0, 0), 255);
    EXPECT_EQ(back->getValue(1, 0), 0xff << 16);
}

TEST(EpsWriter, GreyLevels) {
    // The smallest value maps to 00 and the largest to ff, rounded to the nearest level. BP8
    // values are signed: in -128 to 127, zero is 128 steps up and gives 80. In the BP16 case zero
    // lies at 127.5 and rounds up to 80 as well. A constant image has no range to stretch and
    // comes out black, except in BP1, where a set voxel is white even when all are set.
    struct Case {
        const char* name;
        int32_t xs;
        Depth depth;
        std::vector<int32_t> values;
        std::string row;
    } cases[] = {
        {"two BP8 values", 2, Depth::BP8, {10, 20}, "000000ffffff"},
        {"constant BP16", 3, Depth::BP16, {700, 700, 700}, "000000000000000000"},
        {"BP8 extremes and zero", 3, Depth::BP8, {-128, 0, 127}, "000000808080ffffff"},
        {"BP16 stretch", 3, Depth::BP16, {-1000, 0, 1000}, "000000808080ffffff"},
        {"BP1 set voxels are white", 3, Depth::BP1, {1, 1, 1}, "ffffffffffffffffff"},
        {"BP1 mixed", 3, Depth::BP1, {0, 1, 0}, "000000ffffff000000"},
    };
    for (const auto& c : cases) {
        auto e = imageOf(c.xs, 1, c.depth, c.values);
        std::string text = bytesOf(*e);
        auto rows = rowsOf(text);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0], c.row) << c.name;
    }
    // Grey files read back as their grey levels: 255 in BP8 reads -1.
    auto back = readBack(bytesOf(*imageOf(2, 1, Depth::BP8, {10, 20})));
    // The stretch is not undone on reading: 10 and 20 went out as 00 and ff, and the header does
    // not keep the old range.
    EXPECT_EQ(back->depth(), Depth::BP8);
    EXPECT_EQ(back->getValue(0, 0), 0);
    EXPECT_EQ(back->getValue(1, 0), -1);
}

TEST(EpsWriter, StretchSpansEverySliceButWritesTheCurrentOne) {
    zupkg::fund::voxels::ZuMemoryVoxelBufferm volume(2, 1, 2, Depth::BP8);
    volume.setValue(0, 0, 0, 0);
    volume.setValue(1, 0, 0, 100);
    volume.setValue(0, 0, 1, 50);
    volume.setValue(1, 0, 1, 50);
    zupkg::fund::pixels::ZuMemoryPixelBufferm slices(volume);
    ZuEps e(slices);
    e.fixZ(1);
    // Slice 1 holds only 50, so stretched alone it would be constant and black. The range 0 to 100
    // comes from slice 0, and 50 of 100 is 127.5, which rounds to 80.
    EXPECT_EQ(rowsOf(bytesOf(e)), (std::vector<std::string>{"808080808080"}));
    // A clone keeps the slice; a copy starts at slice 0.
    auto c = std::dynamic_pointer_cast<ZuEps>(e.clone());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(rowsOf(bytesOf(*c)), (std::vector<std::string>{"808080808080"}));
    // Slice 0 holds 0 and 100, the ends of the range, hence black and white. The fixZ(1) made on e
    // does not carry over here.
    EXPECT_EQ(rowsOf(bytesOf(ZuEps(e))), (std::vector<std::string>{"000000ffffff"}));
}

TEST(EpsWriter, GhostscriptDrawsWhatWasWritten) {
    // Colours: every channel at several levels, and rows in order top to bottom.
    std::vector<int32_t> colours = {0x0000ff, 0x00ff00, 0xff0000, 0xffffff, 0x000000, 0x123456,
                                    0x808080, 0x7f00ff, 0x00a5ff, 0x563412, 0xc0c0c0, 0x010203};
    auto c = imageOf(4, 3, Depth::BP32, colours);
    auto drawn = rendered(bytesOf(*c), 4, 3);
    for (int y = 0; y < 3; ++y) {
        std::string expected;
        for (int x = 0; x < 4; ++x) {
            int v = colours[static_cast<size_t>(4 * y + x)];
            char buf[7];
            // The lowest byte is printed first because it is red, so 0x123456 is expected as
            // 563412. The buffer holds six digits and the closing zero.
            std::snprintf(buf, sizeof buf, "%02x%02x%02x", v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
            expected += buf;
        }
        EXPECT_EQ(drawn[static_cast<size_t>(y)], expected) << "row " << y;
    }
    // Grey: a BP16 ramp and a 1-bit mask.
    auto g = imageOf(3, 2, Depth::BP16, {-1000, 0, 1000, 500, -500, 250});
    // The range is -1000 to 1000. So 500 gives 1500 / 2000 * 255 = 191.25 or bf, -500 gives 63.75
    // or 40, and 250 gives 159.4 or 9f. The second row being drawn second also shows that the
    // image is not upside down.
    EXPECT_EQ(rendered(bytesOf(*g), 3, 2),
              (std::vector<std::string>{"000000808080ffffff", "bfbfbf4040409f9f9f"}));
    auto m = imageOf(3, 1, Depth::BP1, {1, 0, 1});
    EXPECT_EQ(rendered(bytesOf(*m), 3, 1), (std::vector<std::string>{"ffffff000000ffffff"}));
}

TEST(EpsWriter, DepthsWithoutBitsAreRefusedBeforeTheFirstLine) {
    testsupport::TempDir dir;
    for (Depth d : {Depth::BP64D, Depth::BPU}) {
        ZuEps e;
        // Only BP64D gets pixels; the BPU round keeps the image as constructed. That is why its
        // failure is checked only for not being ok, while BP64D must name the exact wrapper and
        // cause.
        if (d == Depth::BP64D) e.makePixels(2, 2, d);
        jsem::MemoryOutputStream out;
        std::string got = outcome([&] { e.writeVoxels(out); });
        if (d == Depth::BP64D) {
            EXPECT_EQ(got, "zupkg.fund.debug.ZuExceptionWrapper");
            EXPECT_EQ(causeName([&] { e.writeVoxels(out); }),
                      "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException");
        } else {
            EXPECT_NE(got, "ok");
        }
        // Holds for every write tried on this stream so far: the refusal must come before even the
        // "%!" line.
        EXPECT_EQ(out.bytes().size(), 0u);
        // With the path form the old contents must survive, so the depth has to be checked before
        // the file is opened for writing, since opening would already empty it.
        testsupport::writeAll(dir.file("x.eps"), "older");
        EXPECT_NE(outcome([&] { e.writeVoxels(dir.file("x.eps")); }), "ok");
        EXPECT_EQ(testsupport::readAll(dir.file("x.eps")), "older");
    }
}

TEST(EpsReader, HeaderLines) {
    std::string ours = bytesOf(*imageOf(2, 1, Depth::BP8, {0, 5}));
    // Two percent signs are enough; a later header line wins.
    std::string two = ours;
    two.replace(two.find("%%%%zupkg.fund.eps.ZuEps:header"), 4, "%%");
    // The values 0 and 5 stretch to 00 and ff, so a correctly read second pixel is -1.
    EXPECT_EQ(readBack(two)->getValue(1, 0), -1);
    std::string later = ours;
    // The added line has one percent sign, several blanks and a trailing word, and is accepted all
    // the same. It turns 2 1 8 into 1 1 16, so only the first six digits of the twelve-digit row
    // are needed.
    later.insert(later.find("1 dict"), "%zupkg.fund.eps.ZuEps:header   1 1 16 trailing\n");
    auto one = readBack(later);
    EXPECT_EQ(one->xsize(), 1);
    EXPECT_EQ(one->depth(), Depth::BP16);
    // CR LF line ends read alike.
    std::string crlf;
    for (char ch : ours)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(readBack(crlf)->getValue(1, 0), -1);
}

TEST(EpsReader, FailuresLeaveTheImageAsItWas) {
    std::string ours = bytesOf(*imageOf(2, 2, Depth::BP32, {1, 2, 3, 4}));
    std::string rows = "000000000000\n000000000000\n";
    // Swaps everything between the colorimage line and grestore for the given rows. The 19 is the
    // length of "false 3 colorimage" with its line end. The header still says 2 by 2 in 32 bits,
    // so the reader wants two rows of at least 12 digits.
    auto replaceRows = [&](const std::string& with) {
        std::string t = ours;
        size_t at = t.find("false 3 colorimage\n") + 19;
        t.replace(at, t.find("grestore") - at, with);
        return t;
    };
    std::string header = ours.substr(0, ours.find("1 dict"));
    // Which failure comes depends on how far reading gets. Without a usable header before
    // colorimage it is an IOError, and text that ends before the last row gives NoSuchElement.
    // With one row gone, grestore is read as the second row and its 8 characters are fewer than
    // 12, hence IndexError. The pairs "-1" and "+f" would pass a number parser that takes signs,
    // so they are listed to keep such pairs refused.
    struct Case {
        const char* name;
        std::string text;
        const char* failure;
    } cases[] = {
        {"another program's EPS", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\nfalse 3 colorimage\nff\n",
         "jsem.IOError"},
        {"header after colorimage", "false 3 colorimage\n" + header, "jsem.IOError"},
        {"nothing at all", "", "jsem.IOError"},
        {"bits 12", "%%%%zupkg.fund.eps.ZuEps:header 1 1 12\n", "zupkg.fund.debug.ZuExceptionWrapper"},
        {"size beyond 32 bits", "%%%%zupkg.fund.eps.ZuEps:header 99999999999 1 8\n",
         "jsem.NumberFormatError"},
        {"a row missing", ours.substr(0, ours.find("false 3 colorimage\n") + 19) + "000000000000\n",
         "jsem.NoSuchElement"},
        {"the trailer taken for a row", replaceRows("000000000000\n"), "jsem.IndexError"},
        {"a short row", replaceRows("000000000000\n00000000000\n"), "jsem.IndexError"},
        {"not hexadecimal", replaceRows("000000000000\n0000000000zz\n"), "jsem.NumberFormatError"},
        {"a sign", replaceRows("000000000000\n00000000-1ff\n"), "jsem.NumberFormatError"},
        {"a plus", replaceRows("+f0000000000\n000000000000\n"), "jsem.NumberFormatError"},
    };
    for (const auto& c : cases)
        for (Feed feed : {Feed::Memory, Feed::OneByte}) {
            // The image starts as one pixel of value 9 and must still be that afterwards, even
            // when the first row was good and only the second failed. OneByte repeats each case
            // with the other feed.
            auto e = imageOf(1, 1, Depth::BP8, {9});
            auto in = streamOf(c.text, feed);
            EXPECT_EQ(outcome([&] { e->readVoxels(*in); }), c.failure) << c.name;
            EXPECT_EQ(e->xsize(), 1) << c.name;
            EXPECT_EQ(e->getValue(0, 0), 9) << c.name;
        }
    auto e = std::make_shared<ZuEps>();
    auto in = streamOf("", Feed::Memory);
    EXPECT_EQ(messageOf([&] { e->readVoxels(*in); }), kNotOurs);
    // Rows longer than the image are fine: the rest is not looked at.
    EXPECT_EQ(readBack(replaceRows("00000000000011\n000000000000zz\n"))->xsize(), 2);
    // Two well-formed rows put in by the same helper read fine, which shows that the failures
    // above come from the rows themselves and not from the replacing.
    EXPECT_EQ(readBack(replaceRows(rows))->getValue(1, 1), 0);
}

TEST(EpsFiles, PathGzipAndStandardStreams) {
    testsupport::TempDir dir;
    auto e = imageOf(3, 2, Depth::BP32, {1, 2, 3, 0x10203, 0xffffff, 0});
    std::string plain = bytesOf(*e);
    // The upper-case name is checked by reading back only; for b.eps.gz the gzip program confirms
    // below that the file really is compressed.
    for (const char* name : {"a.eps", "b.eps.gz", "c.EPS.GZ"}) {
        ASSERT_EQ(e->writeVoxels(dir.file(name)), 1);
        ZuEps back;
        ASSERT_EQ(back.readVoxels(dir.file(name)), 1);
        EXPECT_EQ(bytesOf(back), plain) << name;
    }
    EXPECT_EQ(testsupport::readAll(dir.file("a.eps")), plain);
    EXPECT_EQ(testsupport::runCommand({"gzip", "-dc", dir.file("b.eps.gz")}).out, plain);
    std::string out = dir.file("stdout.eps");
    // A path of "-" means standard output for writing and standard input for reading. The child's
    // result is its exit status, so 0 stands for success, and the file written here is the input
    // of the next step.
    EXPECT_EQ(inChildWithFd(1, out, [&] { return e->writeVoxels("-") == 1 ? 0 : 1; }), 0);
    EXPECT_EQ(testsupport::readAll(out), plain);
    EXPECT_EQ(inChildWithFd(0, out,
                            [&] {
                                ZuEps in;
                                in.readVoxels("-");
                                // Pixel 1, 1 is the fifth value of the list, 1 * 3 + 1 = 4 counted
                                // from zero, so it must be 0xffffff.
                                return in.getValue(1, 1) == 0xffffff ? 0 : 1;
                            }),
              0);
}

TEST(EpsCorrupt, TruncatedRandomAndOversizedInputs) {
    ArrayLimit limit(int64_t{1} << 28);
    std::string good = bytesOf(*imageOf(3, 2, Depth::BP16, {1, 2, 3, 4, 5, 6}));
    // Damaged input may fail in different ways, but only with these names. Any other outcome fails
    // the test, so a new kind of failure in the reader has to be added here on purpose.
    const std::set<std::string> clean = {"ok",
                                         "jsem.IOError",
                                         "jsem.NoSuchElement",
                                         "jsem.IndexError",
                                         "jsem.NumberFormatError",
                                         "zupkg.fund.debug.ZuExceptionWrapper",
                                         "zupkg.fund.voxels.ZuVoxelMakingFailureException"};
    for (Feed feed : {Feed::Memory, Feed::OneByte})
        for (size_t n = 0; n <= good.size(); ++n) {
            auto e = std::make_shared<ZuEps>();
            auto in = streamOf(good.substr(0, n), feed);
            std::string got = outcome([&] { e->readVoxels(*in); });
            EXPECT_TRUE(clean.count(got)) << got << " cut at " << n;
            // Once the last row is whole the file reads.
            if (n >= good.find("grestore") - 1) {
                // The bound is the position of the line end after the last row, so the shortest
                // text that must read lacks even that line end. The trailer is therefore not
                // needed for reading.
                EXPECT_EQ(got, "ok") << n;
            }
        }
    // The fixed seed gives the same inputs on each run, so a failure can be repeated. About a
    // quarter of the bytes are line ends, which breaks the noise into many short lines.
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        std::string bytes(static_cast<size_t>(rng() % 200), '\0');
        for (auto& b : bytes)
            b = static_cast<char>(rng() % 4 == 0 ? '\n' : rng());
        // Pure noise would hardly ever get past the header search. Every third input therefore
        // starts with a good 3 by 2 header and a colorimage line, so that the noise is read as
        // pixel rows.
        if (i % 3 == 0) bytes = good.substr(0, good.find("false")) + "false 3 colorimage\n" + bytes;
        for (Feed feed : {Feed::Memory, Feed::OneByte}) {
            auto e = std::make_shared<ZuEps>();
            auto in = streamOf(bytes, feed);
            std::string got = outcome([&] { e->readVoxels(*in); });
            EXPECT_TRUE(clean.count(got)) << got;
        }
    }
    // Sizes no data backs: refused by the length left, or by the rows that never come.
    std::string huge = "%%%%zupkg.fund.eps.ZuEps:header 8000 8000 32\nfalse 3 colorimage\n";
    for (Feed feed : {Feed::Memory, Feed::OneByte}) {
        auto e = std::make_shared<ZuEps>();
        auto in = streamOf(huge, feed);
        // The header claims 64 million pixels, yet the text ends right after colorimage, so the
        // failure must be the one for a missing row.
        EXPECT_EQ(outcome([&] { e->readVoxels(*in); }), "jsem.NoSuchElement");
    }
    // A long line without an end in front of any header is no file of ours.
    auto e = std::make_shared<ZuEps>();
    auto in = streamOf(std::string(3 << 20, 'x'), Feed::Memory);
    EXPECT_EQ(messageOf([&] { e->readVoxels(*in); }), kNotOurs);
}

TEST(EpsFiles, AFullDiskIsAFailure) {
    auto e = imageOf(2, 1, Depth::BP32, {255, 0xff << 16});
    // No room fails on the first byte, 100 bytes run out shortly after the header line, and one
    // byte short fails only at the very end. The last is the easiest to lose, as the error may not
    // show until buffered output is flushed.
    for (size_t room : {size_t{0}, size_t{100}, bytesOf(*e).size() - 1}) {
        FullOutputStream out(room);
        EXPECT_EQ(outcome([&] { e->writeVoxels(out); }), "jsem.IOError") << room;
    }
}
