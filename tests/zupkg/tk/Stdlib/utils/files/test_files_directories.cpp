// Image directories of "z%05d.pnm" slices, read back by netpbm and Pillow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "jsem/Failure.hpp"
#include "support/PillowSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::voxels::ZuVoxelMacro;
using zupkg::tk::Stdlib::ZuLib;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// Writes volumes as directories with one PNM picture per z slice and reads them back with
// independent tools, so that the files are judged by other programs and not by the library's own
// reader. The helpers list a directory and extract the samples that netpbm sees. The tests go from
// plain 8, 16 and 32 bit slices to the grey window and the pseudo colours. Along the way they
// check what is left on disk after a refusal, which depends on whether the failure comes before or
// after the directory is made.
std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator gives the entries in no particular order, so they are sorted before being
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

// The samples of a plain PNM as netpbm writes them (pamtopnm -plain), after
// the header's three fields.
std::vector<int32_t> netpbmSamples(const std::string& path) {
    const testsupport::CommandResult r = testsupport::runCommand({"pamtopnm", "-plain", path});
    // A failed command is reported here without stopping; the samples then don't match in the
    // caller either.
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    std::vector<int32_t> samples;
    int v;
    // Stops at the first thing that is not a number, normally the end of the output.
    while (in >> v)
        samples.push_back(v);
    return samples;
}

} // namespace

TEST(ZuLibDirectories, EightBitSlicesReadBackByNetpbmAndPillow) {
    testsupport::TempDir tmp;
    ZuMappedImage v(4, 3, 2, Depth::BP8);
    // The largest value is 3*37 + 2*11 + 101 = 234, so the modulo never wraps and each voxel has
    // its own value. Swapped axes or slices would show up.
    auto value = [](int32_t x, int32_t y, int32_t z) { return (x * 37 + y * 11 + z * 101) % 256; };
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                v.setValue(x, y, z, value(x, y, z));
    const std::string dir = tmp.file("slices");
    ZuLib::writeVoxelsIntoDirectory(v, dir);
    ASSERT_EQ(filesIn(dir), (std::vector<std::string>{"z00000.pnm", "z00001.pnm"}));
    for (int32_t z = 0; z < 2; ++z) {
        SCOPED_TRACE(z);
        const std::string file = dir + (z == 0 ? "/z00000.pnm" : "/z00001.pnm");
        // P2 is the magic number of a plain-text greymap.
        EXPECT_EQ(testsupport::readAll(file).substr(0, 3), "P2\n");
        std::vector<int32_t> expected;
        // PNM stores the rows from top to bottom with x running fastest, which fixes the order of
        // the loops.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                expected.push_back(value(x, y, z));
        EXPECT_EQ(netpbmSamples(file), expected);
        const testsupport::PillowPicture p = testsupport::pillowPicture(file);
        EXPECT_EQ(p.width, 4);
        EXPECT_EQ(p.height, 3);
        EXPECT_EQ(p.samples, expected);
    }

    // The same directory again: refused, and the slices stay as they were.
    const std::string before = testsupport::readAll(dir + "/z00000.pnm");
    EXPECT_EQ(testsupport::messageOf([&] { ZuLib::writeVoxelsIntoDirectory(v, dir); }),
              "ディレクトリ「" + dir + "」が既に存在します");
    EXPECT_EQ(testsupport::readAll(dir + "/z00000.pnm"), before);
    EXPECT_EQ(filesIn(dir).size(), 2u);
}

TEST(ZuLibDirectories, SixteenAndThirtyTwoBitSlices) {
    testsupport::TempDir tmp;
    ZuMappedImage shorts(3, 2, 1, Depth::BP16);
    ZuMappedImage colours(3, 2, 1, Depth::BP32);
    const int32_t values[] = {0, 1000, 65535, 300, 40000, 7};
    for (int32_t i = 0; i < 6; ++i) {
        // Index i maps to column i % 3 and row i / 3, so i = 4 is voxel (1, 1).
        shorts.setValue(i % 3, i / 3, 0, values[i]);
        colours.setValue(i % 3, i / 3, 0, values[i] * 997);
    }
    ZuLib::writeVoxelsIntoDirectory(shorts, tmp.file("s"));
    ZuLib::writeVoxelsIntoDirectory(colours, tmp.file("c"));
    // 65535 must survive unchanged, which needs a maximum value above 255 in the header.
    EXPECT_EQ(netpbmSamples(tmp.file("s/z00000.pnm")), std::vector<int32_t>(values, values + 6));
    const testsupport::PillowPicture p = testsupport::pillowPicture(tmp.file("c/z00000.pnm"), "RGB");
    ASSERT_EQ(p.pixels(), 6u);
    // 65535 * 997 = 65338395 needs more than 24 bits. The picture keeps three bytes per pixel, so
    // the expected value is masked.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(p.packed(static_cast<size_t>(i)), (values[i] * 997) & 0xFFFFFF) << i;
}

TEST(ZuLibDirectories, DirectoriesThatCannotBeWritten) {
    testsupport::TempDir tmp;
    ZuMappedImage bits(2, 2, 2, Depth::BP1);
    const std::string dir = tmp.file("bits");
    EXPECT_EQ(testsupport::messageOf([&] { ZuLib::writeVoxelsIntoDirectory(bits, dir); }), "Unknown depth");
    // The directory is made before the depth is looked at, so the refusal leaves an empty one
    // behind.
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(filesIn(dir).empty());

    // Only the last level is made.
    ZuMappedImage bytes(2, 2, 1, Depth::BP8);
    // The parent directory is missing too, and it must not be created on the way.
    const std::string deep = tmp.file("no/such");
    EXPECT_EQ(testsupport::messageOf([&] { ZuLib::writeVoxelsIntoDirectory(bytes, deep); }),
              "ディレクトリ「" + deep + "」を生成できませんでした");
    EXPECT_FALSE(std::filesystem::exists(tmp.file("no")));
}

TEST(ZuLibDirectories, GreyWindow) {
    // Each expected grey is (v - min) * 255 / (max - min) with the fraction dropped, then limited
    // to 0..255. In the first window 500 gives 127.5, so 127, and 999 gives 254.7, so 254. In the
    // full range the differences themselves pass 32 bits. In the reversed window both differences
    // are negative: 10 gives -90 * 255 / -100 = 229.5, so 229, while -20 gives 306 and is cut to
    // 255.
    struct Case {
        const char* name;
        int32_t min, max;
        std::vector<int32_t> values, grey;
    } cases[] = {
        {"window 0..1000", 0, 1000, {500, 1200, -5, 0, 1000, 999}, {127, 255, 0, 0, 255, 254}},
        // (v - min) * 255 passes 32 bits here.
        {"range of 10^8",
         0,
         100000000,
         {50000000, 100000000, 25000000, 99999999, -1, 1},
         {127, 255, 63, 254, 0, 0}},
        {"full 32-bit range",
         INT32_MIN,
         INT32_MAX,
         {INT32_MIN, 0, INT32_MAX, -1, 1, 1 << 30},
         {0, 127, 255, 127, 127, 191}},
        {"reversed window", 100, 0, {0, 50, 100, 101, -20, 10}, {255, 127, 0, 0, 255, 229}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir tmp;
        ZuMappedImage v(3, 2, 1, Depth::BP32);
        // Fills the 3 x 2 slice row by row, the same order in which the samples are read back.
        for (int32_t i = 0; i < 6; ++i)
            v.setValue(i % 3, i / 3, 0, c.values[static_cast<size_t>(i)]);
        ZuLib::writeGrayVoxelsIntoDirectory(v, c.min, c.max, tmp.file("g"));
        EXPECT_EQ(testsupport::readAll(tmp.file("g/z00000.pnm")).substr(0, 2), "P2");
        EXPECT_EQ(netpbmSamples(tmp.file("g/z00000.pnm")), c.grey);
    }
    // min = max: the division failure, before the directory is made.
    testsupport::TempDir tmp;
    ZuMappedImage v(1, 1, 1, Depth::BP8);
    // An empty window makes the divisor zero. Unlike the unknown depth above, this fails early
    // enough to leave nothing on disk.
    EXPECT_EQ(testsupport::outcome([&] { ZuLib::writeGrayVoxelsIntoDirectory(v, 5, 5, tmp.file("d")); }),
              "jsem.ArithmeticError");
    EXPECT_FALSE(std::filesystem::exists(tmp.file("d")));
}

TEST(ZuLibDirectories, PseudoColours) {
    testsupport::TempDir tmp;
    ZuMappedImage v(4, 2, 1, Depth::BP16);
    // 64 + 6 has a bit above the six that the cube uses; it must give the same colour as 6.
    const int32_t values[] = {0, 1, 5, 63, 64 + 6, 128, 255, 42};
    for (int32_t i = 0; i < 8; ++i)
        v.setValue(i % 4, i / 4, 0, values[i]);
    // The colour cube: 2 bits a channel in steps of 85.
    ZuLib::writePseudoColorVoxelsIntoDirectory(v, 1, tmp.file("cube"));
    const testsupport::PillowPicture cube = testsupport::pillowPicture(tmp.file("cube/z00000.pnm"), "RGB");
    ASSERT_EQ(cube.pixels(), 8u);
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t c = values[i];
        // Bits 0-1 give red, 2-3 green and 4-5 blue. For 70 they are 2, 1 and 0, so the pixel is
        // (170, 85, 0).
        EXPECT_EQ(cube.samples[static_cast<size_t>(3 * i)], (c & 3) * 85) << c;
        EXPECT_EQ(cube.samples[static_cast<size_t>(3 * i + 1)], ((c >> 2) & 3) * 85) << c;
        EXPECT_EQ(cube.samples[static_cast<size_t>(3 * i + 2)], ((c >> 4) & 3) * 85) << c;
    }
    // The rainbow map of the data model, black at 0.
    ZuLib::writePseudoColorVoxelsIntoDirectory(v, 2, tmp.file("rainbow"));
    const testsupport::PillowPicture rainbow =
        testsupport::pillowPicture(tmp.file("rainbow/z00000.pnm"), "RGB");
    ASSERT_EQ(rainbow.pixels(), 8u);
    EXPECT_EQ(rainbow.packed(0), 0);
    // The mask removes the top byte of the mapped colour, which a three-channel picture can't
    // hold.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(rainbow.packed(i),
                  ZuVoxelMacro::int2PseudoColor2(static_cast<double>(values[i])) & 0xFFFFFF)
            << values[i];
    // Any other type keeps the values.
    ZuLib::writePseudoColorVoxelsIntoDirectory(v, 0, tmp.file("plain"));
    // All eight values fit into 24 bits, so they can be compared without a mask.
    const testsupport::PillowPicture plain = testsupport::pillowPicture(tmp.file("plain/z00000.pnm"), "RGB");
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(plain.packed(i), values[i]);
}
