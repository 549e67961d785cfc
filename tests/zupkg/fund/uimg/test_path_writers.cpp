// Every writer by file name, on a disk that fills up during the write: the
// failure reaches the caller, the old file stays byte for byte and nothing
// is left beside it; a write with room replaces the old file whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/bmp/ZuBmp.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/cvl/ZuCvl.hpp"
#include "zupkg/fund/eps/ZuEps.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace {

namespace fs = std::filesystem;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;
using testsupport::readAll;
using testsupport::TempDir;
using testsupport::writeAll;

// Far below what each writer writes, even compressed.
constexpr uint64_t kRoom = 4096;
// Much shorter than kRoom and unlike any writer's output, so a truncated or partly replaced file
// shows up in the comparison.
const std::string kOld = "the old file, which a failed write must leave as it is\n";

// Values that do not compress: the writes stay far larger than kRoom.
uint32_t noise(uint32_t& state) {
    // A linear congruential step that wraps modulo 2^32. The low bits of such a generator repeat
    // after short periods, so the lowest eight are dropped, which leaves values below 2^24. The
    // caller keeps the state, so each call continues the sequence.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// 96 x 96 pixels of one byte are 9216 bytes, over twice kRoom. The seed is fixed, so each call
// builds the same picture, and the tests can compare the bytes of separate writes.
std::shared_ptr<zupkg::fund::pixels::ZuMemoryPixelBufferm> picture() {
    auto p = std::make_shared<zupkg::fund::pixels::ZuMemoryPixelBufferm>(96, 96, Depth::BP8);
    uint32_t state = 1;
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 96; ++x)
            p->setValue(x, y, 0, static_cast<int32_t>(noise(state) & 0xff));
    return p;
}

// 64 x 64 x 3 voxels of two bytes are 24576 bytes. The mask 0x7fff keeps each value within the
// positive range of a signed 16-bit number. The sizes also appear in the name of the raw file in
// writers().
std::shared_ptr<zupkg::fund::voxels::ZuMemoryVoxelBufferm> volume() {
    auto v = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(64, 64, 3, Depth::BP16);
    uint32_t state = 2;
    for (int32_t z = 0; z < 3; ++z)
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                v->setValue(x, y, z, static_cast<int32_t>(noise(state) & 0x7fff));
    return v;
}

// 3200 values in 800 rows of 4. Dividing by 7 gives most of them long fractions, which keeps the
// printed table large.
std::shared_ptr<zupkg::fund::csv2::ZuCsvImpl> table() {
    auto t = std::make_shared<zupkg::fund::csv2::ZuCsvImpl>();
    uint32_t state = 3;
    for (int32_t y = 0; y < 800; ++y)
        for (int32_t x = 0; x < 4; ++x)
            t->setDouble(x, y, static_cast<double>(noise(state)) / 7.0);
    return t;
}

// 1600 values, again from a fixed seed, so that writing the matrix twice gives equal files.
zupkg::fund::mmatrix::ZuMMatrixImpl matrix() {
    zupkg::fund::mmatrix::ZuMMatrixImpl m(40, 40);
    uint32_t state = 4;
    for (int32_t i = 0; i < 40; ++i)
        for (int32_t j = 0; j < 40; ++j)
            m.setValue(i, j, static_cast<double>(noise(state)) / 3.0);
    return m;
}

// The name does more than label the case: its ending is part of the path the writer gets, and the
// standard output test picks its cases by it.
struct Writer {
    const char* name; // the file written, in a folder of its own
    std::function<void(const std::string& path)> write;
};

// Each entry builds its data anew inside the call, so no state passes from one write to the next.
// A new entry must write more than kRoom bytes, and the same bytes every time.
std::vector<Writer> writers() {
    using zupkg::fund::io::ZuIOMacro;
    return {
        {"plain.mi", [](const std::string& p) { zupkg::fund::mi::ZuMappedImage(volume()).writeVoxels(p); }},
        {"zipped.mi.gz",
         [](const std::string& p) { zupkg::fund::mi::ZuMappedImage(volume()).writeVoxels(p); }},
        {"ciphered.mi",
         [](const std::string& p) { zupkg::fund::mi::ZuMappedImage(volume()).writeVoxelss(p); }},
        {"by-file.mi",
         [](const std::string& p) { zupkg::fund::mi::ZuMappedImage(volume()).writeVoxels(fs::path(p)); }},
        {"static.mi", [](const std::string& p) { zupkg::fund::mi::ZuMappedImage::write(p, *volume()); }},
        {"picture.bmp", [](const std::string& p) { zupkg::fund::bmp::ZuBmp(picture()).writeVoxels(p); }},
        {"picture.pgm", [](const std::string& p) { zupkg::fund::pnm::ZuPnm(picture()).writeVoxels(p); }},
        {"volume.parl", [](const std::string& p) { zupkg::fund::parl::ZuParl(volume()).writeVoxels(p); }},
        {"volume.parl.gz", [](const std::string& p) { zupkg::fund::parl::ZuParl(volume()).writeVoxels(p); }},
        {"picture.cvl", [](const std::string& p) { zupkg::fund::cvl::ZuCvl(*picture()).writeVoxels(p); }},
        {"picture.eps", [](const std::string& p) { zupkg::fund::eps::ZuEps(*picture()).writeVoxels(p); }},
        {"table.csv", [](const std::string& p) { table()->print(p); }},
        {"table.obj", [](const std::string& p) { table()->writeObject(p); }},
        {"matrix.dat", [](const std::string& p) { matrix().write(p); }},
        {"matrix.dat.gz", [](const std::string& p) { matrix().write(p); }},
        {"raw_64_64_3_S_B_0.raw",
         [](const std::string& p) {
             // Cuts off the 18 characters of "_64_64_3_S_B_0.raw", because writeRaw takes the path
             // without them and adds them itself. If the sizes in volume() change, the name in
             // this entry and this count must change too.
             zupkg::fund::nraw::ZuNamedRaw::writeRaw(*volume(), p.substr(0, p.size() - 18));
         }},
        {"text.txt", [](const std::string& p) { ZuIOMacro::printStringToFile(std::string(9000, 't'), p); }},
        {"front.pgm",
         [](const std::string& p) { zupkg::fund::uimg::ZuUniversalImage(picture()).writeVoxels(p); }},
        {"front.mi.gz",
         [](const std::string& p) { zupkg::fund::uimg::ZuUniversalImage(volume()).writeVoxels(p); }},
    };
}

TEST(PathWriters, AFullDiskLeavesTheOldFileAndAGoodWriteReplacesIt) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        const std::string path = dir.file(w.name);
        writeAll(path, kOld);
        // The limit applies in a child process, so the writes further down have room. The child
        // returns 0 when the writer threw and 1 when it came back as if all had been written.
        const int status = testsupport::inChildWithFileSizeLimit(kRoom, [&] {
            try {
                w.write(path);
            } catch (const std::exception&) {
                return 0;
            }
            return 1;
        });
        EXPECT_EQ(status, 0) << "the failed write was not reported";
        EXPECT_EQ(readAll(path), kOld);
        // Exactly one entry may remain, the old file. A temporary file left by the failed write
        // would make it two.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "something was left beside it";

        // With room: the same bytes as a write to a fresh name.
        TempDir fresh;
        // Written under the same name in an empty folder, so the reference cannot contain anything
        // of an old file.
        w.write(fresh.file(w.name));
        const std::string expected = readAll(fresh.file(w.name));
        // Shows that the limit really cut the first write short. An output of 4096 bytes or less
        // would have fitted, and the failure above would prove nothing.
        EXPECT_GT(expected.size(), kRoom);
        // This time the old file is still in place. Equal bytes mean that nothing of it survives
        // and that the earlier failure has no effect on a later write.
        w.write(path);
        EXPECT_EQ(readAll(path), expected);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
    }
}

// "-" is the standard output, written directly: the same bytes as the file.
TEST(PathWriters, DashWritesTheSameBytesToTheStandardOutput) {
    for (const Writer& w : writers()) {
        // A std::string, since the tests on the start and end of the name need more than the plain
        // pointer in Writer.
        const std::string name = w.name;
        // Compressed names, named raw files, the front end's formats and a
        // file system path (where "-" is a file) keep to files.
        if (name.ends_with(".gz") || name.ends_with(".raw") || name.starts_with("front.") ||
            name == "by-file.mi")
            continue;
        SCOPED_TRACE(name);
        TempDir dir;
        // The file written by name is the reference. It shares the folder with the captured
        // output, whose name no writer uses.
        w.write(dir.file(name));
        const std::string out = dir.file("standard output");
        // Descriptor 1 leads to the file out only in the child, so the test's own messages stay
        // out of the compared bytes. The 0 shows that the child reached its end.
        EXPECT_EQ(testsupport::inChildWithFd(1, out,
                                             [&] {
                                                 w.write("-");
                                                 return 0;
                                             }),
                  0);
        // Comparing inside EXPECT_TRUE keeps a failure short, where EXPECT_EQ would print both
        // files, many of them binary.
        EXPECT_TRUE(readAll(out) == readAll(dir.file(name))) << "the bytes differ";
    }
}

} // namespace
