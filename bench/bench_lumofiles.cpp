// The viewer's file road over a 512 x 512 x 300 16-bit CT-like volume, in
// the same run:
// - the entry point opening the .mi.gz until the window shows, beside the
//   toolkit's own MI reader on the same file (readGZippedVoxels), and beside
//   `gzip -dc` of it;
// - the entry point opening the plain .mi until shown, beside `cat` of it
//   (and beside the MI reader alone, which shows how much of it the read is);
// - save2File of the whole volume as .mi.gz, beside `gzip -6 -c` of the
//   same MI bytes.
// Each case and its references are timed in turns: one untimed warm-up of
// each, then median of 5; rates are MB/s of the uncompressed
// MI bytes, the ratio ours over the reference (1 / 1.3 = 0.77 is "within
// 1.3 times the reference's time"). Run it under an X display.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "BenchSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"
#include "zupkg/tk/lumo/ZuMain.hpp"

namespace {

using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::lumo::ZuLumoFrame;

constexpr int32_t kXY = 512;
constexpr int32_t kZ = 300;

// The newest window of the list.
ZuLumoFrame* newest() {
    return ZuLumoFrame::lumoFrameAt(ZuLumoFrame::lumoFrames()->size() - 1);
}

} // namespace

int main(int argc, char** argv) {
    if (!benchsupport::hasXDisplay()) return 2;
    QApplication app(argc, argv);
    char dir[] = "/tmp/bench_lumofiles_XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    const std::string folder = dir;
    const std::vector<int16_t> values = benchsupport::realisticVolume(kXY, kXY, kZ);
    auto v =
        std::make_shared<ZuMemoryVoxelBufferm>(kXY, kXY, kZ, zupkg::fund::voxels::ZuConstVoxels::Depth::BP16);
    std::memcpy(v->directVoxels()->data, values.data(), values.size() * sizeof(int16_t));
    const std::string gz = folder + "/ct.mi.gz";
    const std::string mi = folder + "/ct.mi";
    zupkg::fund::uimg::ZuUniversalImage(v).writeVoxels(zupkg::fund::voxels::Path(gz));
    zupkg::fund::uimg::ZuUniversalImage(v).writeVoxels(zupkg::fund::voxels::Path(mi));
    const double megabytes = static_cast<double>(std::filesystem::file_size(mi)) / 1e6;

    // The entry point until the window shows; the window is deleted, not
    // closed, between runs: closing the last window would end the process.
    // Each case is timed in turns with its references, so that they all see
    // the same load.
    auto open = [](const std::string& file) {
        return [file] {
            zupkg::tk::lumo::ZuMain::main({file}, nullptr);
            QCoreApplication::processEvents();
        };
    };
    const auto closeWindow = [] { delete newest(); };
    // Read images are freed untimed, as the windows are.
    std::unique_ptr<zupkg::fund::mi::ZuMappedImage> read;
    auto reader = [&read](const std::string& file, bool gzipped) {
        return [&read, file, gzipped] {
            read = std::make_unique<zupkg::fund::mi::ZuMappedImage>();
            if (gzipped)
                read->readGZippedVoxels(zupkg::fund::voxels::Path(file));
            else
                read->readVoxels(zupkg::fund::voxels::Path(file));
        };
    };
    const auto freeRead = [&read] { read.reset(); };
    auto command = [](std::vector<std::string> argv) { return [argv] { benchsupport::runQuietly(argv); }; };

    const std::vector<double> gzTimes = benchsupport::interleavedMedianSeconds(
        {open(gz), reader(gz, true), command({"gzip", "-dc", gz})}, {closeWindow, freeRead, nullptr});
    const double openGz = gzTimes[0], readerGz = gzTimes[1], gunzip = gzTimes[2];
    // The reader alone on the plain file shows how much of the open is the read.
    const std::vector<double> miTimes = benchsupport::interleavedMedianSeconds(
        {open(mi), command({"cat", mi}), reader(mi, false)}, {closeWindow, nullptr, freeRead});
    const double openMi = miTimes[0], cat = miTimes[1], readerMi = miTimes[2];

    zupkg::tk::lumo::ZuMain::main({gz}, nullptr);
    ZuLumoFrame* w = newest();
    const std::vector<double> saveTimes = benchsupport::interleavedMedianSeconds(
        {[&] { w->save2File(folder, "out.mi.gz"); }, command({"gzip", "-6", "-c", mi})});
    const double save = saveTimes[0], gzip6 = saveTimes[1];
    const auto ours = std::filesystem::file_size(folder + "/out.mi.gz");
    const double theirs = benchsupport::gzip6Bytes({mi});
    delete w;
    std::system((std::string("rm -rf ") + folder).c_str());

    std::printf("%d x %d x %d BP16, %.1f MB of MI; saved .mi.gz %ju bytes, gzip -6 %.0f bytes\n", kXY, kXY,
                kZ, megabytes, static_cast<uintmax_t>(ours), theirs);
    benchsupport::report("lumo .mi.gz until shown / MI reader", megabytes / openGz, megabytes / readerGz,
                         "MB/s");
    benchsupport::report("lumo .mi.gz until shown / gzip -dc", megabytes / openGz, megabytes / gunzip,
                         "MB/s");
    benchsupport::report("lumo .mi until shown / cat", megabytes / openMi, megabytes / cat, "MB/s");
    benchsupport::report("lumo .mi until shown / MI reader", megabytes / openMi, megabytes / readerMi,
                         "MB/s");
    benchsupport::report("MI reader .mi / cat", megabytes / readerMi, megabytes / cat, "MB/s");
    benchsupport::report("save2File as .mi.gz / gzip -6", megabytes / save, megabytes / gzip6, "MB/s");
    return 0;
}
