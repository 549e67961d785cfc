// The universal image: which reader takes each format whatever the name,
// standard input, the not-found failure, bytes of any kind, the writing
// table read back by independent readers, and camera names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Random48.hpp"
#include "support/PillowSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/bmp/ZuBmp.hpp"
#include "zupkg/fund/cvl/ZuCvl.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/eps/ZuEps.hpp"
#include "zupkg/fund/jimg/ZuJImg.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/videop/ZuZSwappingVideoVoxels.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace {

using testsupport::readAll;
using testsupport::runCommand;
using testsupport::runPython;
using testsupport::TempDir;
using testsupport::writeAll;
using zupkg::fund::debug::ZuDebug;
using zupkg::fund::uimg::ZuUniversalImage;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

// The whole message is compared, the Japanese part included, so this copy has to match the
// reader's text byte for byte. Only reads by path raise it; the stream form answers 0 instead.
const std::string kNotFound = "Appropriate image classes are not found. (適切な画像クラスが見付かりません．)";

// Failed attempts are reported silently; the tests keep the default mode
// of the convention everywhere else.
class Quiet : public ::testing::Test {
protected:
    // Selecting a treater hands back the mode that was in force, and TearDown puts it back, so a
    // test outside this fixture meets the mode it would have had anyway.
    void SetUp() override { previous_ = ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION); }
    void TearDown() override { ZuDebug::selectExceptionTreater(previous_); }

private:
    int32_t previous_ = 0;
};

// The values of slice 0, row order, as the image gives them.
std::vector<int32_t> valuesOf(const zupkg::fund::voxels::ZuConstVoxels& v) {
    // x runs fastest, so entry i belongs to x = i % xsize and y = i / xsize; the expected lists in
    // this file are built in that order. Further slices are left out, whatever zsize is.
    std::vector<int32_t> out;
    for (int32_t y = 0; y < v.ysize(); ++y)
        for (int32_t x = 0; x < v.xsize(); ++x)
            out.push_back(v.getValue(x, y, 0));
    return out;
}

// openssl's -K option takes the raw key as hexadecimal digits, while the library hands it out as
// bytes.
std::string hexOf(const std::vector<uint8_t>& key) {
    return testsupport::toHex(std::string(key.begin(), key.end()));
}

// Pillow's view of a picture file: one packed colour (red low) per pixel.
std::vector<int32_t> pillowColours(const std::string& path) {
    // Asking for "RGB" makes grey and palette pictures arrive as three channels too: a grey of 20
    // comes back as 0x141414.
    const auto picture = testsupport::pillowPicture(path, "RGB");
    std::vector<int32_t> out;
    for (size_t i = 0; i < picture.pixels(); ++i)
        out.push_back(picture.packed(i));
    return out;
}

// One input of the reading table, made in a folder.
struct Fixture {
    std::string name;       // the format
    std::string trueName;   // file name under its own extension
    std::string misleading; // the same bytes under another
    std::string reader;     // the class that must take it
    Depth depth;
    // The size the reader must report. z counts the slices, though values below covers the first
    // one alone.
    int32_t w, h, z;
    std::vector<int32_t> values; // slice 0, row order, getValue
    // At 0 the low 24 bits have to agree exactly, since near compares three bytes. That is wide
    // enough for the 8 and 16-bit depths as well as for packed colours.
    int32_t tolerance = 0;       // per channel, for lossy pictures
    // Read only by name, as a video: streams have no video step.
    bool byNameOnly = false;
};

// The small image every fixture holds in its own way: 5 x 3, colours and greys.
int32_t colourAt(int32_t i) {
    // Red is the low byte, then green, then blue. For i = 7: red 280 & 0xFF = 24, green 255 - 105
    // = 150, blue 630 & 0xFF = 118, packed 0x769618. The masks matter once i passes 17, where the
    // green term goes negative: i = 18 gives -15, kept as 241. The Python script in makeFixtures
    // repeats this formula, so a change here belongs there too.
    return ((i * 40) & 0xFF) | (((255 - i * 15) & 0xFF) << 8) | (((i * 90) & 0xFF) << 16);
}

// Holds 24 values from -12000 to 11000 in steps of 1000, so a reader that lost the sign or the
// second slice would show it.
std::shared_ptr<zupkg::fund::mi::ZuMappedImage> miImage() {
    auto m = std::make_shared<zupkg::fund::mi::ZuMappedImage>(4, 3, 2, Depth::BP16);
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                m->setValue(x, y, z, (x + 4 * y + 12 * z) * 1000 - 12000);
    return m;
}

// Writes the files into dir and returns what a reader must make of them. The fixtures hold bare
// file names, so the caller has to keep the same dir alive and resolve the names through it.
std::vector<Fixture> makeFixtures(const TempDir& dir) {
    std::vector<Fixture> out;
    // Stores the same bytes under both names, so a result that differs between them can only come
    // from the name.
    auto add = [&](Fixture f, const std::string& bytes) {
        writeAll(dir.file(f.trueName), bytes);
        writeAll(dir.file(f.misleading), bytes);
        // The move comes last because both file names are still read from f above.
        out.push_back(std::move(f));
    };
    // MI, plain, gzipped and ciphered.
    auto m = miImage();
    // The cast below settles which overload of writeVoxels runs: the one that takes an output
    // stream.
    jsem::MemoryOutputStream miBytes;
    m->writeVoxels(static_cast<jsem::OutputStream&>(miBytes));
    std::vector<int32_t> miValues = valuesOf(*m);
    add({"MI", "a.mi", "a.jpg", "mi", Depth::BP16, 4, 3, 2, miValues}, miBytes.bytes());
    // gzip works as a filter here: the MI bytes go in on its standard input and the packed ones
    // come back in gz.out. The second name of this fixture, "b", has no extension at all and is
    // opened again at the end of ReadsEachFormatWhateverItsName.
    auto gz = runCommand({"gzip", "-9", "-c"}, miBytes.bytes());
    EXPECT_EQ(gz.status, 0);
    add({"MI gzipped", "b.mi.gz", "b", "mi", Depth::BP16, 4, 3, 2, miValues}, gz.out);
    // The cipher goes over the gzipped bytes, so a reader has to decipher first and unpack
    // afterwards. With -K the key is used as given, with no salt header in front of the output,
    // and ECB needs no initial vector. The key is whatever defaultPasswd answers at this moment.
    auto ciphered = runCommand(
        {"openssl", "enc", "-aes-128-ecb", "-K", hexOf(zupkg::fund::voxels::ZuAbstVoxels::defaultPasswd())},
        gz.out);
    EXPECT_EQ(ciphered.status, 0) << ciphered.err;
    add({"ciphered MI", "c.mi", "c.bmp", "mi", Depth::BP16, 4, 3, 2, miValues}, ciphered.out);

    // Pictures that Pillow writes and reads back for the expected values.
    auto made =
        runPython("import sys\nfrom PIL import Image\n"
                  "im = Image.new('RGB', (5, 3))\n"
                  "im.putdata([((i * 40) & 255, (255 - i * 15) & 255, (i * 90) & 255) for i in range(15)])\n"
                  "d = sys.argv[1]\n"
                  "im.save(d + '/p.png'); im.save(d + '/p.bmp'); im.save(d + '/p.jpg', quality=95)\n"
                  "im.convert('P', palette=Image.ADAPTIVE, colors=16).save(d + '/p.gif')\n",
                  {dir.path().string()});
    // Python has to succeed before the loop below, which reads the four files it saved in dir.
    EXPECT_EQ(made.status, 0) << made.err;
    struct Picture {
        const char* name;
        const char* file;
        const char* misleading;
        // JPEG alone gets a margin, 3 per channel, since two decoders may round the same file
        // differently.
        int32_t tolerance;
    };
    for (const Picture& p : {Picture{"PNG", "p.png", "p.mi", 0}, Picture{"JPEG", "p.jpg", "p.png", 3},
                             Picture{"GIF", "p.gif", "p.pgm", 0}, Picture{"BMP", "p.bmp", "p.gif", 0}}) {
        // The true file exists already, written by Python, so this loop copies the bytes to the
        // misleading name itself and does not go through add.
        std::string bytes = readAll(dir.file(p.file));
        // The expected colours are Pillow's reading of the finished file, not the formula's, so
        // what JPEG lost in writing does not count against the reader. The "m_" prefix keeps the
        // misleading copies off the true files: without it the JPEG copy would overwrite p.png,
        // and the BMP copy p.gif. BMP is expected from the jimg class as well, not from the bmp
        // one.
        Fixture f{p.name, p.file, std::string("m_") + p.misleading, "jimg",     Depth::BP32, 5,
                  3,      1,      pillowColours(dir.file(p.file)),  p.tolerance};
        writeAll(dir.file(f.misleading), bytes);
        out.push_back(f);
    }

    // PNM of every kind we read.
    std::vector<int32_t> colours, greys;
    // The maximum in the header decides the depth expected below: 255 goes with BP8 for grey,
    // while the 1000 of p2w goes with BP16.
    std::string p3 = "P3\n5 3\n255\n", p6 = "P6\n5 3\n255\n", p2 = "P2\n5 3\n255\n", p5 = "P5\n5 3\n255\n",
                p2w = "P2\n5 3\n1000\n";
    std::vector<int32_t> wide;
    for (int32_t i = 0; i < 15; ++i) {
        int32_t c = colourAt(i);
        colours.push_back(c);
        // P3 spells the channels out as decimal text and P6 below holds them as single bytes, both
        // red first, so the two fixtures share one list of expected colours.
        p3 += std::to_string(c & 0xFF) + " " + std::to_string((c >> 8) & 0xFF) + " " +
              std::to_string((c >> 16) & 0xFF) + "\n";
        p6 += std::string{static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                          static_cast<char>((c >> 16) & 0xFF)};
        int32_t g = i * 17;
        // getValue gives 8-bit voxels as signed numbers, so the expected list needs the same
        // narrowing: i = 8 is written as 136 and read as -120.
        greys.push_back(static_cast<int8_t>(g));
        p2 += std::to_string(g) + " ";
        p5 += static_cast<char>(g);
        // The largest value is 14 * 60 = 840, which stays under the stated maximum of 1000.
        wide.push_back(i * 60);
        p2w += std::to_string(i * 60) + " ";
    }
    add({"P2", "g.pgm", "g.png", "pnm", Depth::BP8, 5, 3, 1, greys}, p2);
    add({"P2 16-bit", "w.pgm", "w.jpg", "pnm", Depth::BP16, 5, 3, 1, wide}, p2w);
    add({"P3", "c.ppm", "c.gif", "pnm", Depth::BP32, 5, 3, 1, colours}, p3);
    add({"P5", "g5.pgm", "g5.bmp", "pnm", Depth::BP8, 5, 3, 1, greys}, p5);
    add({"P6", "c6.ppm", "c6.png", "pnm", Depth::BP32, 5, 3, 1, colours}, p6);

    // The formats without an outside reader: what each class makes of the
    // bytes it wrote is what the chain must give.
    auto own = [&](const char* name, const char* file, const char* misleading, const char* reader,
                   zupkg::fund::voxels::ZuVoxels& written, zupkg::fund::voxels::ZuVoxels& direct) {
        // The image is written to memory and read back into direct, and the expected depth, size
        // and values are taken from direct. A change that the format itself makes to the image is
        // thus part of the expectation; what is tested is that the universal image picks the same
        // class and gets the same result.
        jsem::MemoryOutputStream bytes;
        written.writeVoxels(static_cast<jsem::OutputStream&>(bytes));
        jsem::MemoryInputStream in(bytes.bytes());
        direct.readVoxels(static_cast<jsem::InputStream&>(in));
        add({name, file, misleading, reader, direct.depth(), direct.xsize(), direct.ysize(), direct.zsize(),
             valuesOf(direct)},
            bytes.bytes());
    };
    // The Back objects start without a size and get theirs from readVoxels inside own.
    zupkg::fund::parl::ZuParl parl(4, 3, 2, Depth::BP16), parlBack;
    zupkg::fund::cvl::ZuCvl cvl(5, 3, Depth::BP8), cvlBack;
    zupkg::fund::eps::ZuEps eps(5, 3, Depth::BP32), epsBack;
    // The running index is split with x fastest: i = 17 goes to x = 1, y = 1, z = 1 with the value
    // 17 * 700 - 3000 = 8900.
    for (int32_t i = 0; i < 24; ++i)
        parl.setValue(i % 4, (i / 4) % 3, i / 12, i * 700 - 3000);
    for (int32_t i = 0; i < 15; ++i) {
        cvl.setValue(i % 5, i / 5, 0, i * 17);
        eps.setValue(i % 5, i / 5, 0, colourAt(i));
    }
    own("PARL", "v.parl", "v.ppm", "parl", parl, parlBack);
    own("CVL", "v.cvl", "v.jpg", "cvl", cvl, cvlBack);
    own("EPS", "v.eps", "v.bmp", "eps", eps, epsBack);

    // Bitmaps are for no reader of ours; the video library opens them as a
    // one-frame video of colours.
    const int32_t white = 0xFFFFFF, black = 0;
    add({"P1",
         "b1.pbm",
         "b1.png",
         "video",
         Depth::BP32,
         3,
         2,
         1,
         {white, black, white, black, black, white},
         0,
         true},
        "P1\n3 2\n0 1 0\n1 1 0\n");
    // 0x50 is 0101 0000 in bits, and the width of 4 uses the upper half: white, black, white,
    // black. The length 8 counts seven header characters and this one data byte.
    add({"P4", "b4.pbm", "b4.jpg", "video", Depth::BP32, 4, 1, 1, {white, black, white, black}, 0, true},
        std::string("P4\n4 1\n\x50", 8));
    return out;
}

// Which of the known classes the wrapped image is.
std::string readerOf(const ZuUniversalImage& u) {
    // The first cast that succeeds decides, so a class derived from another one in this list would
    // have to be tested before it.
    auto v = u.getVoxels();
    if (std::dynamic_pointer_cast<zupkg::fund::mi::ZuMappedImage>(v)) return "mi";
    if (std::dynamic_pointer_cast<zupkg::fund::jimg::ZuJImg>(v)) return "jimg";
    if (std::dynamic_pointer_cast<zupkg::fund::bmp::ZuBmp>(v)) return "bmp";
    if (std::dynamic_pointer_cast<zupkg::fund::pnm::ZuPnm>(v)) return "pnm";
    if (std::dynamic_pointer_cast<zupkg::fund::parl::ZuParl>(v)) return "parl";
    if (std::dynamic_pointer_cast<zupkg::fund::cvl::ZuCvl>(v)) return "cvl";
    if (std::dynamic_pointer_cast<zupkg::fund::eps::ZuEps>(v)) return "eps";
    if (std::dynamic_pointer_cast<zupkg::fund::videop::ZuZSwappingVideoVoxels>(v)) return "video";
    // No fixture names this answer, so an unlisted class turns up as a failed comparison of names.
    return "other";
}

// Compares bytes 0, 1 and 2 separately, so a difference cannot carry from one channel into the
// next: 0x0A0000 and 0x0C0000 differ by 2, not by 131072. Bits 24 to 31 are ignored. A wrong sign
// is still caught at tolerance 0: -120 and 136 share the low byte 0x88, but the next byte is 0xFF
// in one and 0 in the other.
bool near(int32_t a, int32_t b, int32_t tolerance) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(((a >> s) & 0xFF) - ((b >> s) & 0xFF)) > tolerance) return false;
    return true;
}

// Returns void because the ASSERT inside needs that. A failed ASSERT leaves this function only;
// the calling test goes on.
void expectRead(const ZuUniversalImage& u, const Fixture& f) {
    EXPECT_EQ(readerOf(u), f.reader);
    EXPECT_EQ(u.depth(), f.depth);
    EXPECT_EQ(u.xsize(), f.w);
    EXPECT_EQ(u.ysize(), f.h);
    EXPECT_EQ(u.zsize(), f.z);
    std::vector<int32_t> got = valuesOf(u);
    // Has to stop the function on a mismatch, since the loop indexes both lists by the size of
    // got.
    ASSERT_EQ(got.size(), f.values.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(near(got[i], f.values[i], f.tolerance)) << i << ": " << got[i] << " vs " << f.values[i];
}

using UniversalImage = Quiet;

// Every file is read twice into fresh objects, once by path and once as a stream of the same
// bytes, and both results are held against the same fixture.
TEST_F(UniversalImage, ReadsEachFormatWhateverItsName) {
    TempDir dir;
    for (const Fixture& f : makeFixtures(dir)) {
        for (const std::string& file : {f.trueName, f.misleading}) {
            // Adds the format and file name to any failure reported inside this pass of the loop.
            SCOPED_TRACE(f.name + " as " + file);
            ZuUniversalImage u;
            ASSERT_EQ(u.readVoxels(dir.file(file)), 1);
            expectRead(u, f);
            // The stream form reads the same bytes the same way.
            ZuUniversalImage s;
            jsem::MemoryInputStream in(readAll(dir.file(file)));
            // The stream form does not try video, so the bitmaps end in a plain 0 here, with no
            // exception, although the read by path just above took them.
            if (f.byNameOnly) {
                EXPECT_EQ(s.readVoxels(static_cast<jsem::InputStream&>(in)), 0);
                continue;
            }
            ASSERT_EQ(s.readVoxels(static_cast<jsem::InputStream&>(in)), 1);
            // A stream read that succeeds also closes the stream it was given.
            EXPECT_TRUE(in.closed());
            expectRead(s, f);
        }
    }
    // The second slice of the MI volume came through as well.
    ZuUniversalImage u;
    // "b" is the gzipped MI volume under the name without extension.
    u.readVoxels(dir.file("b"));
    // The last voxel of the volume: index 3 + 4 * 2 + 12 * 1 = 23, value 11000. The fixtures
    // compare slice 0 only, so this is the check on the second one.
    EXPECT_EQ(u.getValue(3, 2, 1), (3 + 8 + 12) * 1000 - 12000);
}

// "-" reads the standard input, which is closed for good afterwards: each
// case runs in a child process.
TEST_F(UniversalImage, ReadsEachFormatFromStandardInput) {
    // In this style the child starts the test program afresh and runs this test up to its
    // EXPECT_EXIT, so it makes the fixtures anew. It has to be set before the first EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    for (const Fixture& f : makeFixtures(dir)) {
        // Standard input is a stream, and the streams have no video step that could take these.
        if (f.byNameOnly) continue;
        SCOPED_TRACE(f.name);
        // The misleading name serves only to open the file; the reader is given "-" and sees
        // nothing but bytes.
        std::string path = dir.file(f.misleading);
        // The file has to become descriptor 0 before the read begins. Checks made in the child do
        // not reach the parent's results, so the outcome is gathered in ok and passed on as the
        // exit code: 0 for success, 3 for any mismatch.
        EXPECT_EXIT(
            {
                int fd = ::open(path.c_str(), O_RDONLY);
                ::dup2(fd, 0);
                ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION);
                ZuUniversalImage u;
                bool ok = u.readVoxels("-") == 1 && readerOf(u) == f.reader && u.depth() == f.depth;
                std::vector<int32_t> got = valuesOf(u);
                ok = ok && got.size() == f.values.size();
                for (size_t i = 0; ok && i < got.size(); ++i)
                    ok = near(got[i], f.values[i], f.tolerance);
                // Standard input is closed now.
                try {
                    // Reading on must raise IOError. A call that returns normally, even with an
                    // end-of-input answer, counts as a failure.
                    jsem::standardInput()->read();
                    ok = false;
                } catch (const jsem::IOError&) {
                }
                std::_Exit(ok ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

struct Refusal {
    const char* name;
    // The whole content of the file, which is also fed to the stream form.
    std::string bytes;
};

TEST_F(UniversalImage, NoReaderIsTheNotFoundFailureNamingThePath) {
    TempDir dir;
    // The last case is recognisable as P6 but cut short: 4 x 4 pixels of three bytes need 48 bytes
    // and two follow. It has to end in the same failure as content that belongs to no format.
    const std::vector<Refusal> cases = {
        {"text", "hello, world\n"},
        {"empty", ""},
        {"gzip of text", runCommand({"gzip", "-c"}, "not an image\n").out},
        {"truncated P6", "P6 4 4 255\n\x01\x02"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // The name promises a PNG in each case, so the extension alone must not make a reader
        // accept the bytes.
        std::string path = dir.file("x.png");
        writeAll(path, c.bytes);
        ZuUniversalImage u;
        try {
            u.readVoxels(path);
            ADD_FAILURE() << "no failure";
        } catch (const jsem::IOError& f) {
            EXPECT_EQ(f.message().value_or(""), kNotFound);
            // The outer message is the same for any file, so the path has to come from the cause.
            // ASSERT keeps the next line from using a cause that is not there.
            ASSERT_TRUE(f.cause());
            EXPECT_NE(f.cause()->toString().find(path), std::string::npos) << f.cause()->toString();
        }
        // The local form tells the caller without a failure.
        EXPECT_NE(ZuUniversalImage().readVoxelsLocal(path), 1);
        // The same bytes as a stream give 0 without an exception: only the form that takes a path
        // throws.
        jsem::MemoryInputStream in(c.bytes);
        EXPECT_EQ(ZuUniversalImage().readVoxels(static_cast<jsem::InputStream&>(in)), 0);
    }
    // A missing file: the not-found failure caused by the file not being there.
    ZuUniversalImage u;
    try {
        u.readVoxels(dir.file("absent.png"));
        ADD_FAILURE() << "no failure";
    } catch (const jsem::IOError& f) {
        EXPECT_EQ(f.message().value_or(""), kNotFound);
        ASSERT_TRUE(f.cause());
        // The type of the cause is what tells a missing file from one that no reader takes; the
        // outer message is identical.
        EXPECT_STREQ(f.cause()->typeName(), "jsem.FileNotFound");
        EXPECT_NE(f.cause()->toString().find("absent.png"), std::string::npos);
    }
}

// A read that nothing took is explained by one failure naming the file: the
// reader's that the first bytes, or else the name, say the file is for, or
// the video reader's for a video's name; the readers tried on the way (the
// video grabber among them) print nothing, even where failures are printed.
TEST(UniversalImageWhy, TheReaderTheFileNamesExplainsIt) {
    TempDir dir;
    const auto made = runPython("import sys\n"
                                "from PIL import Image\n"
                                "Image.new('RGB', (40, 30), (9, 80, 200)).save(sys.argv[1])\n",
                                {dir.file("whole.png")});
    ASSERT_EQ(made.status, 0) << made.err;
    // Kept in memory so that one case below can cut its end off.
    const std::string png = readAll(dir.file("whole.png"));
    struct Case {
        std::string name, bytes, why; // why: after the path and ": "
    };
    // The second case holds four of the eight signature bytes. Cutting 20 bytes off the good PNG
    // removes its 12-byte end chunk and 8 bytes before that, while the signature stays, so the PNG
    // reader has to be the one that explains it. An empty why asks only that the message begin
    // with the path and a colon.
    const Case cases[] = {
        {"bad.png", "not a picture at all", "PNG: invalid signature"},
        {"short.png", "\x89PNG", "PNG: invalid signature"},
        // The content says PNG whatever the name.
        {"cut.dat", png.substr(0, png.size() - 20), "PNG: "},
        {"bad.bmp", "BMx", ""},
        {"x.dat", "hello, world\n", "no image reader takes it, and it is no video"},
        {"clip.mp4", "hello, world\n", "cannot be opened as a video"},
    };
    // Printing is switched on deliberately: a reader that reported its failed attempt would now
    // write to standard error, and the capture below would not be empty. This test is outside the
    // Quiet fixture, so it restores the mode itself.
    const int32_t mode = ZuDebug::selectExceptionTreater(ZuDebug::ET_PRINTING_STACK_TRACE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        writeAll(path, c.bytes);
        ZuUniversalImage u;
        // The capture encloses the read alone, and has to be ended by GetCapturedStderr before the
        // next pass starts another.
        testing::internal::CaptureStderr();
        const int32_t read = u.readVoxelsLocal(path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(read, 1);
        EXPECT_EQ(err, "");
        // whyNotRead is filled by the read just made on this same object, so u has to be the one
        // that failed.
        ASSERT_TRUE(u.whyNotRead());
        const std::string why = u.whyNotRead()->message().value_or("");
        if (c.name == "clip.mp4") {
            // The video message joins path and reason with a space, not a colon, and is compared
            // whole.
            EXPECT_EQ(why, path + " " + c.why);
        } else {
            // rfind with position 0 looks only at the start, so this asks whether why begins with
            // the text. The reader may add further detail behind it.
            EXPECT_EQ(why.rfind(path + ": " + c.why, 0), 0u) << why;
            // For x.dat the phrase must stand directly behind the path and ": ", hence size + 2.
            // In the other cases it must not occur at all, because there a particular reader gives
            // the reason.
            EXPECT_EQ(why.find("no image reader"), c.name == "x.dat" ? path.size() + 2 : std::string::npos)
                << why;
        }
        // The public read carries it as the not-found failure's cause.
        try {
            // A new object is used, so the same explanation has to come out of a second,
            // independent read of the file.
            ZuUniversalImage().readVoxels(path);
            ADD_FAILURE() << "no failure";
        } catch (const jsem::IOError& f) {
            EXPECT_EQ(f.message().value_or(""), kNotFound);
            ASSERT_TRUE(f.cause());
            EXPECT_EQ(f.cause()->message().value_or(""), why);
        }
    }
    ZuDebug::selectExceptionTreater(mode);
    // A read that took the file leaves nothing to explain.
    ZuUniversalImage u;
    EXPECT_EQ(u.readVoxelsLocal(dir.file("whole.png")), 1);
    // An empty answer here is what lets a caller tell a taken file from a refused one after
    // readVoxelsLocal.
    EXPECT_FALSE(u.whyNotRead());
}

// Whatever the bytes, a read ends in 1 or 0 and never crashes or asks for
// memory the input cannot fill: every prefix of every fixture, and random
// bytes behind each format's first bytes.
TEST_F(UniversalImage, AnyBytesEndInAResult) {
    TempDir dir;
    std::vector<std::string> inputs;
    for (const Fixture& f : makeFixtures(dir)) {
        std::string bytes = readAll(dir.file(f.trueName));
        // Files of up to 400 bytes are cut at every length. Longer ones are cut at intervals to
        // bound the work: 1000 bytes give a step of 5 and 200 prefixes. n starts at 0, so the
        // empty input is covered too.
        size_t step = bytes.size() > 400 ? bytes.size() / 200 : 1;
        for (size_t n = 0; n < bytes.size(); n += step)
            inputs.push_back(bytes.substr(0, n));
    }
    // The fixed seed makes the same inputs come up in each run, so a failure can be repeated.
    jsem::Random48 random(15);
    // Eight beginnings with 30 inputs each, every one followed by 0 to 299 random bytes. The
    // familiar first bytes lead the readers past their first check and into the parsing behind it;
    // the empty beginning leaves everything to chance.
    for (const std::string& start : {std::string("P5 "), std::string("P2 "), std::string("\x1f\x8b\x08", 3),
                                     std::string("BM"), std::string("\x89PNG\r\n\x1a\n"),
                                     std::string("GIF89a"), std::string("\xff\xd8\xff", 3), std::string()}) {
        for (int32_t k = 0; k < 30; ++k) {
            std::string bytes = start;
            int32_t n = random.nextInt(300);
            for (int32_t i = 0; i < n; ++i)
                bytes.push_back(static_cast<char>(random.nextInt(256)));
            inputs.push_back(bytes);
        }
    }
    // Headers that promise huge images.
    inputs.push_back("P6 60000 60000 255\n");
    // Two rows of 2000000000 make 4000000000 pixels, more than a signed 32-bit count can hold,
    // with three values present.
    inputs.push_back("P2 2000000000 2 65535\n1 2 3\n");
    for (const std::string& bytes : inputs) {
        jsem::MemoryInputStream in(bytes);
        int32_t r = ZuUniversalImage().readVoxels(static_cast<jsem::InputStream&>(in));
        // Either answer will do, since a random input may happen to be readable. An exception of
        // any kind would fail the test.
        EXPECT_TRUE(r == 0 || r == 1);
    }
}

TEST_F(UniversalImage, ConstructorsAndRefusals) {
    ZuUniversalImage empty;
    // Without a buffer the object exists but has no size: it has to be given an image or read one
    // before the accessors can be used.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.getBuffer()));
    EXPECT_THROW(empty.xsize(), jsem::NullReference);

    ZuUniversalImage sized(3, 2, 2, Depth::BP8);
    EXPECT_EQ(sized.zsize(), 2);
    // Only the low byte fits an 8-bit voxel: 300 - 256 = 44. As 44 is below 128, the signed and
    // unsigned readings agree.
    sized.setValue(2, 1, 1, 300);
    EXPECT_EQ(sized.getValue(2, 1, 1), 44);
    EXPECT_EQ(sized.getUnsignedValue(2, 1, 1), 44);
    EXPECT_THROW(ZuUniversalImage(2, 2, 1, Depth::BPU), zupkg::fund::voxels::ZuVoxelMakingFailureException);

    auto buffer = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(2, 2, 1, Depth::BP32);
    // Passing the shared pointer wraps the buffer without copying it, so a value set through the
    // image appears in the buffer, and getBuffer returns the same object.
    ZuUniversalImage shared(buffer);
    shared.setValue(1, 1, 0, 77);
    EXPECT_EQ(buffer->getValue(1, 1, 0), 77);
    EXPECT_EQ(std::get<std::shared_ptr<zupkg::fund::voxels::ZuVoxels>>(shared.getBuffer()).get(),
              static_cast<zupkg::fund::voxels::ZuVoxels*>(buffer.get()));
    // The pixel forms act at the current slice.
    shared.setValue(0, 1, 5);
    EXPECT_EQ(shared.getValue(0, 1), 5);

    // Passing a reference to the buffer copies it instead: the later change to 1 does not reach
    // the copy, which keeps the 77 set earlier.
    ZuUniversalImage copy(*buffer);
    buffer->setValue(1, 1, 0, 1);
    EXPECT_EQ(copy.getValue(1, 1, 0), 77);

    try {
        copy.chgDepth(Depth::BP8);
        ADD_FAILURE() << "no failure";
    } catch (const zupkg::fund::voxels::ZuCannotChgDepthException& f) {
        EXPECT_EQ(f.message().value_or(""), "not supported");
    }
    EXPECT_THROW(copy.clone(), jsem::UnsupportedOperation);
}

// An image of every kind the writers meet.
std::shared_ptr<zupkg::fund::voxels::ZuMemoryVoxelBufferm>
volumeOf(Depth depth, int32_t w, int32_t h, int32_t z, const std::function<int32_t(int32_t)>& at) {
    // at receives the running index with x fastest, then y, then the slice. In a 3 x 2 volume the
    // voxel (2, 1, 2) gets at(2 + 3 + 12) = at(17).
    auto v = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(w, h, z, depth);
    for (int32_t k = 0; k < z; ++k)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                v->setValue(x, y, k, at(x + w * y + w * h * k));
    return v;
}

TEST_F(UniversalImage, WritesTheFormatTheNameSelects) {
    TempDir dir;
    auto colour = volumeOf(Depth::BP32, 6, 4, 1, colourAt);
    auto grey = volumeOf(Depth::BP8, 6, 4, 1, [](int32_t i) { return i * 10; });
    // The largest value is 23 * 1500 = 34500, which fits 16 bits only when taken as unsigned. The
    // "w.PPM" case expects exactly that number in the file's header.
    auto wide = volumeOf(Depth::BP16, 6, 4, 1, [](int32_t i) { return i * 1500; });
    // 18 values from -4 to 13, six to a slice. The CSV case expects -4 to 1, the first slice
    // alone, while the MI and PARL cases check the last voxel, 13.
    auto volume = volumeOf(Depth::BP16, 3, 2, 3, [](int32_t i) { return i - 4; });

    auto pillow = [&](const std::string& path) {
        // No mode is requested, so the picture keeps its own and the text shows whether grey was
        // written as grey ("L") or as colour ("RGB").
        const auto picture = testsupport::pillowPicture(path);
        std::string out = picture.format + " " + picture.mode + " " + std::to_string(picture.width) + " " +
                          std::to_string(picture.height) + "\n";
        for (size_t i = 0; i < picture.pixels(); ++i)
            out += (i ? " " : "") + std::to_string(picture.packed(i));
        return out + "\n";
    };
    // Gives the values in the same form as the second line made by pillow, so that the two texts
    // can be compared whole.
    auto joined = [](const std::vector<int32_t>& v) {
        std::string s;
        for (int32_t x : v)
            s += (s.empty() ? "" : " ") + std::to_string(x);
        return s + "\n";
    };
    std::vector<int32_t> colourValues = valuesOf(*colour), greyUnsigned;
    // Pillow reports grey as 0 to 255, whereas valuesOf gives signed numbers from 128 up: 130
    // would appear there as -126. Hence the separate list.
    for (int32_t i = 0; i < 24; ++i)
        greyUnsigned.push_back((i * 10) & 0xFF);

    // The name selects the writer, and check is then given the full path of the file that came
    // out.
    struct Case {
        const char* name;
        std::shared_ptr<zupkg::fund::voxels::ZuVoxels> image;
        std::function<void(const std::string&)> check;
    };
    auto miBack = [&](const std::shared_ptr<zupkg::fund::voxels::ZuVoxels>& expected, bool gzipped) {
        // The returned function runs long after miBack has ended, so it captures by value; a
        // reference to expected or gzipped would be left dangling.
        return [=](const std::string& path) {
            std::string bytes = readAll(path);
            // 1f 8b are the first two bytes of a gzip file, so this checks both ways: packed when
            // the name asks for it, plain when it does not.
            EXPECT_EQ(bytes.substr(0, 2) == "\x1f\x8b", gzipped);
            if (gzipped) {
                EXPECT_EQ(runCommand({"gzip", "-t", path}).status, 0);
            }
            zupkg::fund::mi::ZuMappedImage back;
            // The outside gzip does the unpacking, so the library's own unpacking cannot hide a
            // mistake in its packing.
            jsem::MemoryInputStream in(gzipped ? runCommand({"gzip", "-dc", path}).out : bytes);
            back.readVoxels(static_cast<jsem::InputStream&>(in));
            EXPECT_EQ(back.depth(), expected->depth());
            EXPECT_EQ(back.zsize(), expected->zsize());
            EXPECT_EQ(back.getValue(2, 1, back.zsize() - 1), expected->getValue(2, 1, expected->zsize() - 1));
        };
    };
    // Names differ in case on purpose, and "out.mi.gz.bak" must still come out as gzipped MI, so
    // the selection does not rest on the last extension alone. Some lambdas hold references to the
    // images and helpers above, which is sound because they are run within this test.
    const std::vector<Case> cases = {
        {"out.MI.GZ", volume, miBack(volume, true)},
        {"out.mi.gz.bak", volume, miBack(volume, true)},
        {"out.mi", volume, miBack(volume, false)},
        {"c.bmp", colour,
         [&](const std::string& p) { EXPECT_EQ(pillow(p), "BMP RGB 6 4\n" + joined(colourValues)); }},
        {"g.BMP", grey,
         [&](const std::string& p) { EXPECT_EQ(pillow(p), "BMP L 6 4\n" + joined(greyUnsigned)); }},
        {"c.gif", colour,
         [&](const std::string& p) {
             // Only the format word is compared, leaving the GIF's mode open. The colours must
             // match exactly, which a palette allows: 24 pixels need at most 24 entries.
             std::string out = pillow(p);
             EXPECT_EQ(out.substr(0, out.find(' ')), "GIF");
             std::vector<int32_t> back = pillowColours(p);
             EXPECT_EQ(back, colourValues);
         }},
        {"c.jpeg", colour,
         [&](const std::string& p) {
             // The 13 characters are the first line, "JPEG RGB 6 4" and its line break. JPEG
             // alters colours, so from here on only the number of pixels is checked.
             EXPECT_EQ(pillow(p).substr(0, 13), "JPEG RGB 6 4\n");
             std::vector<int32_t> back = pillowColours(p);
             ASSERT_EQ(back.size(), 24u);
         }},
        {"g.JPG", grey,
         [&](const std::string& p) {
             // Grey written as grey.
             std::vector<int32_t> back = pillowColours(p);
             ASSERT_EQ(back.size(), 24u);
             // Multiplying by 0x010101 repeats the grey in all three channels, as pillowColours
             // returns it: i = 2 gives 20, or 0x141414. The margin of 12 per channel allows for
             // the JPEG loss.
             for (int32_t i = 0; i < 24; ++i)
                 EXPECT_TRUE(near(back[i], (i * 10 & 0xFF) * 0x010101, 12)) << i;
         }},
        {"g.pgm", grey,
         [&](const std::string& p) {
             EXPECT_EQ(readAll(p).substr(0, 3), "P2\n");
             EXPECT_EQ(runCommand({"pamfile", p}).status, 0);
             // The file goes through an outside converter to PNG, so the values compared are the
             // ones that netpbm found in it.
             auto png = runCommand({"pnmtopng", p});
             ASSERT_EQ(png.status, 0);
             writeAll(p + ".png", png.out);
             EXPECT_EQ(pillow(p + ".png"), "PNG L 6 4\n" + joined(greyUnsigned));
         }},
        {"w.PPM", wide,
         [&](const std::string& p) {
             // A grey image becomes P2 even under a PPM name, and the stated maximum is the
             // largest value in the image, 34500, not the limit of the depth.
             EXPECT_EQ(readAll(p).substr(0, 13), "P2\n6 4\n34500\n");
             EXPECT_EQ(runCommand({"pamfile", p}).status, 0);
         }},
        {"c32.pgm", colour,
         [&](const std::string& p) {
             // The reverse of the case above: a colour image becomes P3 although the name says
             // pgm, so the image's depth decides the kind.
             EXPECT_EQ(readAll(p).substr(0, 3), "P3\n");
             EXPECT_EQ(runCommand({"pamfile", p}).status, 0);
             EXPECT_EQ(pillowColours(p), colourValues);
         }},
        {"c.eps", colour,
         [&](const std::string& p) {
             // The nullpage device draws nothing, so Ghostscript only proves that the file runs
             // without an error. The colours are checked by the library's own EPS reader below.
             auto gs = runCommand(
                 {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=nullpage", p});
             EXPECT_EQ(gs.status, 0) << gs.err;
             zupkg::fund::eps::ZuEps back;
             ASSERT_EQ(back.readVoxels(p), 1);
             EXPECT_EQ(valuesOf(back), colourValues);
         }},
        {"v.PARL", volume,
         [&](const std::string& p) {
             zupkg::fund::parl::ZuParl back;
             ASSERT_EQ(back.readVoxels(p), 1);
             EXPECT_EQ(back.zsize(), 3);
             EXPECT_EQ(back.getValue(2, 1, 2), volume->getValue(2, 1, 2));
         }},
        {"g.cvl", grey,
         [&](const std::string& p) {
             zupkg::fund::cvl::ZuCvl back;
             ASSERT_EQ(back.readVoxels(p), 1);
             EXPECT_EQ(valuesOf(back), valuesOf(*grey));
         }},
        {"v.csv", volume, [&](const std::string& p) { EXPECT_EQ(readAll(p), "-4,-3,-2\n-1,0,1\n"); }},
        {"v.bmp", volume,
         [&](const std::string& p) {
             auto pixels = pillowColours(p);
             // 3 x 2 pixels: of the three slices just one ends up in the picture.
             ASSERT_EQ(pixels.size(), 6u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.name);
        // The constructor takes a buffer while Case holds the more general type. The cast succeeds
        // because volumeOf made every image in the table.
        ZuUniversalImage u(std::dynamic_pointer_cast<zupkg::fund::voxels::ZuVoxelBuffer>(c.image));
        // check opens the file, so there is no point in going on to it after a failed write.
        ASSERT_EQ(u.writeVoxels(path), 1);
        c.check(path);
    }
}

TEST_F(UniversalImage, WritingFailures) {
    TempDir dir;
    auto grey = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(2, 2, 1, Depth::BP8);
    // An unknown name leaves an existing file of that name alone.
    std::string png = dir.file("out.png");
    writeAll(png, "keep me");
    ZuUniversalImage u(grey);
    try {
        u.writeVoxels(png);
        ADD_FAILURE() << "no failure";
    } catch (const zupkg::fund::debug::ZuExceptionWrapper& f) {
        // The path form wraps the failure, so the message to look at is that of the cause.
        ASSERT_TRUE(f.cause());
        EXPECT_EQ(f.cause()->message().value_or(""), "Unknown Image Type : " + png);
    }
    EXPECT_EQ(readAll(png), "keep me");
    // The stream form raises its failures as they are.
    jsem::MemoryOutputStream out;
    try {
        // The second argument only selects the format by its ending; the bytes would go to out,
        // and no file of that name is involved.
        u.writeVoxels(out, "x.tiff");
        ADD_FAILURE() << "no failure";
    } catch (const jsem::IOError& f) {
        EXPECT_EQ(f.message().value_or(""), "Unknown Image Type : x.tiff");
    }
    // The name x.ppm is a known one, so the refusal below is due to the BP64D depth and not to the
    // choice of writer.
    ZuUniversalImage reals(
        std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(2, 2, 1, Depth::BP64D));
    EXPECT_THROW(reals.writeVoxels(out, "x.ppm"), jsem::IOError);
    // A write that fails leaves the file it would have replaced, and nothing beside it.
    std::string ppm = dir.file("x.ppm");
    writeAll(ppm, "older picture");
    EXPECT_THROW(reals.writeVoxels(ppm), zupkg::fund::debug::ZuExceptionWrapper);
    // The old content survives the failure, so the target must not be opened for overwriting
    // before the picture is known to be writable.
    EXPECT_EQ(readAll(ppm), "older picture");
    EXPECT_THROW(u.writeVoxels(dir.file("x.jpxg")), zupkg::fund::debug::ZuExceptionWrapper);
    // Exactly out.png and x.ppm remain: neither the refused x.jpxg nor a working file from the
    // failed writes may be left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    // A write that succeeds replaces it, keeping its permissions.
    std::filesystem::permissions(ppm, std::filesystem::perms(0640));
    ASSERT_EQ(u.writeVoxels(ppm), 1);
    EXPECT_EQ(readAll(ppm).substr(0, 3), "P2\n");
    // A replacement file made with default permissions would fail here; the mode 0640 has to be
    // carried over.
    EXPECT_EQ(std::filesystem::status(ppm).permissions(), std::filesystem::perms(0640));
    // A folder that is not there.
    EXPECT_THROW(u.writeVoxels(dir.file("no/such/x.pgm")), zupkg::fund::debug::ZuExceptionWrapper);
}

// "-" writes the wrapped image in its own format to the standard output.
TEST_F(UniversalImage, WritesToStandardOutputInItsOwnFormat) {
    // In this style the child is forked at this point and shares dir and path with the parent,
    // which reads the child's output file after it has ended.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    writeAll(dir.file("in.pgm"), "P5\n3 1\n255\n\x01\x02\x09");
    std::string path = dir.file("stdout.bin");
    // Descriptor 1 is pointed at the file before the write. _Exit does not flush standard streams,
    // so the bytes must have left the program's buffers by the time writeVoxels returns.
    EXPECT_EXIT(
        {
            ZuUniversalImage u;
            u.readVoxels(dir.file("in.pgm"));
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            std::_Exit(u.writeVoxels("-") == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    // The input was binary P5 and the output is text: what is kept is the PNM family, not its
    // variant. The space after the last value belongs to the expected bytes.
    EXPECT_EQ(readAll(path), "P2\n3 1\n255\n1 2 9 ");
}

} // namespace

namespace {

// A name ending in "raw" goes to the named-raw reader and nowhere else.
TEST_F(UniversalImage, NamedRawByNameAlone) {
    TempDir dir;
    // 3 x 2 x 1 unsigned 16-bit big-endian values after a 4-byte header.
    std::string path = dir.file("ct_3_2_1_us_b_4.raw");
    // The first four bytes are the header to skip; were they taken as data, the first value would
    // be 0xdead. Then come two rows of three: 0001 0102 ffff and 8000 0010 7fff.
    writeAll(path, testsupport::fromHex("deadbeef"
                                        "0001"
                                        "0102"
                                        "ffff"
                                        "8000"
                                        "0010"
                                        "7fff"));
    ZuUniversalImage u;
    ASSERT_EQ(u.readVoxels(path), 1);
    EXPECT_EQ(u.xsize(), 3);
    EXPECT_EQ(u.ysize(), 2);
    // Checks the byte order: the bytes 00 01 would read as 256 the other way round.
    EXPECT_EQ(u.getUnsignedValue(0, 0, 0), 1);
    // The unsigned getter is needed here, since ffff and 8000 are negative as signed 16-bit
    // numbers.
    EXPECT_EQ(u.getUnsignedValue(2, 0, 0), 0xFFFF);
    EXPECT_EQ(u.getUnsignedValue(0, 1, 0), 0x8000);
    EXPECT_EQ(u.getUnsignedValue(2, 1, 0), 0x7FFF);

    // A PNM file under a raw name is not tried as PNM.
    for (const char* name : {"x.raw", "draw", "STRAW"}) {
        SCOPED_TRACE(name);
        std::string p = dir.file(name);
        writeAll(p, "P2 1 1 255 7\n");
        try {
            ZuUniversalImage().readVoxels(p);
            ADD_FAILURE() << "no failure";
        } catch (const jsem::IOError& f) {
            EXPECT_EQ(f.message().value_or(""), kNotFound);
            EXPECT_TRUE(f.cause());
        }
    }

    // Written under the whole name as prefix: signed, big-endian, offset 0.
    auto volume = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(3, 2, 2, Depth::BP16);
    for (int32_t i = 0; i < 12; ++i)
        volume->setValue(i % 3, (i / 3) % 2, i / 6, i * 3000 - 15000);
    ZuUniversalImage w(volume);
    std::string prefix = dir.file("vol.raw");
    ASSERT_EQ(w.writeVoxels(prefix), 1);
    // The writer appends size, sample type, byte order and offset to the name it was given, so the
    // result is not at prefix itself. This is the form of name that the reader takes its layout
    // from.
    std::string written = prefix + "_3_2_2_S_B_0.raw";
    // numpy reads the file as big-endian signed 16-bit numbers with no header, independently of
    // the library. The expected text then fixes the order: x fastest, then y, then the slice.
    auto r =
        runPython("import sys, numpy\nprint(' '.join(map(str, numpy.fromfile(sys.argv[1], dtype='>i2'))))\n",
                  {written});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (int32_t i = 0; i < 12; ++i)
        expected += (i ? " " : "") + std::to_string(i * 3000 - 15000);
    EXPECT_EQ(r.out, expected + "\n");
    // A failure of the named-raw writer is treated and gives 0.
    ZuUniversalImage reals(
        std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(1, 1, 1, Depth::BP64D));
    // Unlike the picture formats in WritingFailures, which throw for this depth, a raw name
    // reports the refusal only through the return value, so a caller has to look at it.
    EXPECT_EQ(reals.writeVoxels(dir.file("r.raw")), 0);
}

// A video file becomes a volume of its frames; ffmpeg decodes the same frames.
TEST_F(UniversalImage, VideoFileBecomesAVolumeOfFrames) {
    TempDir dir;
    std::string video = dir.file("clip.avi");
    // Three frames of 8 x 6 stored as uncompressed colour, so the values can be compared exactly,
    // without a margin.
    auto made = runCommand({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=8x6:rate=5",
                            "-frames:v", "3", "-c:v", "rawvideo", "-pix_fmt", "bgr24", video});
    ASSERT_EQ(made.status, 0) << made.err;
    auto frames =
        runCommand({"ffmpeg", "-loglevel", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(frames.status, 0) << frames.err;
    // 3 frames of 48 pixels with 3 bytes each make 432 bytes. The loop below indexes into them
    // without any further check.
    ASSERT_EQ(frames.out.size(), 3u * 8 * 6 * 3);
    ZuUniversalImage u;
    ASSERT_EQ(u.readVoxels(video), 1);
    EXPECT_EQ(readerOf(u), "video");
    ASSERT_EQ(u.zsize(), 3);
    EXPECT_EQ(u.xsize(), 8);
    EXPECT_EQ(u.ysize(), 6);
    for (int32_t z = 0; z < 3; ++z)
        for (int32_t i = 0; i < 48; ++i) {
            // Skips z whole frames and i pixels: z = 1, i = 10 starts at byte (48 + 10) * 3 = 174
            // and is the pixel x = 2, y = 1. The bytes come as red, green, blue, and red is the
            // low byte of the packed value.
            const auto* p = reinterpret_cast<const uint8_t*>(frames.out.data()) + (z * 48 + i) * 3;
            EXPECT_EQ(u.getValue(i % 8, i / 8, z), p[0] | p[1] << 8 | p[2] << 16) << z << " " << i;
        }
}

// Camera pseudo-names are found anywhere in the name, in any case; without a
// camera each is the not-found failure caused by the camera's silence, never
// by a missing file.
TEST_F(UniversalImage, CameraNamesWithoutACamera) {
    struct Name {
        const char* name;
        int32_t camera; // -1: not a camera name
    };
    // The digits behind "device" are the camera number, with or without a character between:
    // "Device7" gives 7 and "device-3.png" gives 3, not -3. The last three names each miss
    // something: the number, the "zu", and the separator between "video" and "pixels".
    const std::vector<Name> names = {
        {"zuvideo_pixels_device_0", 0},
        {"ZuVideo_Pixels_Device7", 7},
        {"/dev/shm/myZUvideoX_yPIXELSzDEVICE:12", 12},
        {"zu.video_pixels.device-3.png", 3},
        {"zuvideo_pixels_device_", -1},
        {"video_pixels_device_2", -1},
        {"zuvideopixels_device_2", -1},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        try {
            ZuUniversalImage().readVoxels(n.name);
            ADD_FAILURE() << "no failure";
        } catch (const jsem::IOError& f) {
            EXPECT_EQ(f.message().value_or(""), kNotFound);
            ASSERT_TRUE(f.cause());
            if (n.camera < 0) {
                // A name that does not fit the pattern is treated as an ordinary path, and there
                // is no such file.
                EXPECT_STREQ(f.cause()->typeName(), "jsem.FileNotFound");
            } else {
                EXPECT_STRNE(f.cause()->typeName(), "jsem.FileNotFound");
                // The number must appear in the cause, which shows that the digits were taken from
                // the name correctly and not merely that some camera failed.
                EXPECT_NE(f.cause()->toString().find("camera " + std::to_string(n.camera)), std::string::npos)
                    << f.cause()->toString();
            }
        }
    }
}

} // namespace

namespace {

// The key of ciphered files comes from the pass-phrase setting, whatever it
// holds; a ciphered file need not hold gzip.
TEST_F(UniversalImage, CipheredFilesFollowThePassPhraseSetting) {
    TempDir dir;
    // The name of the environment variable is taken from the class, so the test follows if it is
    // changed there.
    const std::string variable = zupkg::fund::voxels::ZuAbstVoxels::CIPHER_PASSPHRASE_VARIABLE;
    std::string p5 = "P5\n2 2\n255\n\x01\x02\x03\x04";
    // defaultPasswd is asked anew at each call, so the key depends on whether the variable is set
    // when cipher runs. That is why the order of the writes and of setenv matters.
    auto cipher = [&](const std::string& bytes) {
        auto r = runCommand({"openssl", "enc", "-aes-128-ecb", "-K",
                             hexOf(zupkg::fund::voxels::ZuAbstVoxels::defaultPasswd())},
                            bytes);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    // Ciphered before the variable is set, and without gzip inside.
    writeAll(dir.file("plain.bin"), cipher(p5));
    ::setenv(variable.c_str(), "another phrase of ours", 1);
    // Ciphered after the variable is set, so this file has a different key from plain.bin.
    writeAll(dir.file("other.bin"), cipher(runCommand({"gzip", "-c"}, p5).out));
    ZuUniversalImage u;
    // The reader follows the setting at the time of each read: while the variable is set it opens
    // other.bin and refuses plain.bin, and after unsetenv the two change places. A key remembered
    // from the first read would fail here.
    EXPECT_EQ(u.readVoxelsLocal(dir.file("other.bin")), 1);
    EXPECT_EQ(u.getValue(1, 1, 0), 4);
    EXPECT_NE(ZuUniversalImage().readVoxelsLocal(dir.file("plain.bin")), 1);
    ::unsetenv(variable.c_str());
    EXPECT_NE(ZuUniversalImage().readVoxelsLocal(dir.file("other.bin")), 1);
    ZuUniversalImage plain;
    ASSERT_EQ(plain.readVoxelsLocal(dir.file("plain.bin")), 1);
    // Once deciphered, the bytes are a bare P5 picture, and the choice of reader goes by them: the
    // name ends in .bin and gives no hint.
    EXPECT_EQ(readerOf(plain), "pnm");
    EXPECT_EQ(valuesOf(plain), (std::vector<int32_t>{1, 2, 3, 4}));
}

// Inputs far beyond any buffer: every attempt still starts at the first byte.
TEST_F(UniversalImage, LargeInputsReadFromTheStart) {
    TempDir dir;
    auto big = std::make_shared<zupkg::fund::eps::ZuEps>(900, 700, Depth::BP32);
    for (int32_t y = 0; y < 700; ++y)
        for (int32_t x = 0; x < 900; ++x)
            big->setValue(x, y, 0, colourAt(x + y));
    // The extension says nothing about EPS, so the reader has to be found by trying the content.
    std::string eps = dir.file("big.data");
    ASSERT_EQ(big->writeVoxels(eps), 1);
    // Makes sure the input really is large, above 3 MiB; with a smaller file the rest of the test
    // would prove little.
    ASSERT_GT(std::filesystem::file_size(eps), 3u << 20);
    ZuUniversalImage u;
    ASSERT_EQ(u.readVoxels(eps), 1);
    EXPECT_EQ(readerOf(u), "eps");
    EXPECT_EQ(u.getValue(899, 699, 0), colourAt(899 + 699));

    // A million values in text form, ten to a line. The maximum of 65535 leads to the BP16 depth
    // expected below.
    std::string p2 = "P2\n1000 1000\n65535\n";
    for (int32_t i = 0; i < 1000000; ++i)
        p2 += std::to_string(i % 60000) + (i % 10 == 9 ? "\n" : " ");
    jsem::MemoryInputStream in(p2);
    ZuUniversalImage s;
    ASSERT_EQ(s.readVoxels(static_cast<jsem::InputStream&>(in)), 1);
    EXPECT_EQ(s.depth(), Depth::BP16);
    // The last pixel has index 999999, and 999999 % 60000 = 39999. That is above 32767, so the
    // unsigned getter is the one that returns it as written.
    EXPECT_EQ(s.getUnsignedValue(999, 999, 0), 999999 % 60000);
}

} // namespace
