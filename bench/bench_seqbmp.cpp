// The viewer's sequential BMP command over a 512 x 512 x 300 8-bit CT-like
// stack (every slice through the grey setter into one BMP file) beside
// ImageMagick writing the same slices as BMP files from the raw stack
// (convert -size 512x512 -depth 8 gray:stack.raw out_%05d.bmp), in the same
// run. Each side: one untimed warm-up, median of 5; rates are stacks/s, the
// ratio ours over ImageMagick. Run it under an X display.
#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace {

using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::lumo::ZuLumoFrame;

constexpr int32_t kXY = 512;
constexpr int32_t kZ = 300;
// Debian's ImageMagick, whatever stands earlier on PATH.
constexpr const char* kConvert = "/usr/bin/convert";

// Standard error to /dev/null for the scope: the command's 300 "output :" lines.
class QuietStderr {
public:
    QuietStderr() : saved_(::dup(2)) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(null);
    }
    ~QuietStderr() {
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

} // namespace

int main(int argc, char** argv) {
    if (!benchsupport::hasXDisplay()) return 2;
    if (!std::filesystem::exists(kConvert)) {
        std::fprintf(stderr, "ImageMagick's convert is missing (scripts/deps --bench)\n");
        return 2;
    }
    QApplication app(argc, argv);
    // The 16-bit scan-like stack brought to bytes, as an 8-bit series keeps it.
    const std::vector<int16_t> scan = benchsupport::realisticVolume(kXY, kXY, kZ);
    std::vector<uint8_t> bytes(scan.size());
    for (size_t i = 0; i < scan.size(); ++i)
        bytes[i] = static_cast<uint8_t>(std::clamp((scan[i] + 1100) / 10, 0, 255));
    auto v =
        std::make_shared<ZuMemoryVoxelBufferm>(kXY, kXY, kZ, zupkg::fund::voxels::ZuConstVoxels::Depth::BP8);
    for (int32_t z = 0; z < kZ; ++z)
        for (int32_t y = 0; y < kXY; ++y)
            for (int32_t x = 0; x < kXY; ++x)
                v->setValue(x, y, z, bytes[(static_cast<size_t>(z) * kXY + y) * kXY + x]);

    char dir[] = "/tmp/bench_seqbmp_XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    const std::string raw = std::string(dir) + "/stack.raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::create_directory(std::string(dir) + "/ours");
    std::filesystem::create_directory(std::string(dir) + "/magick");

    ZuLumoFrame* w = ZuLumoFrame::create(v, std::string("ct"));
    QCoreApplication::processEvents();
    const std::string prefix = std::string(dir) + "/ours/ct_";
    double ours = 0;
    {
        const QuietStderr quiet;
        ours = benchsupport::medianSeconds([&] { w->saveSequentialBmp(prefix); });
    }
    const double reference =
        benchsupport::medianCommandSeconds({kConvert, "-size", "512x512", "-depth", "8", "gray:" + raw,
                                            std::string(dir) + "/magick/out_%05d.bmp"});
    const auto ourSize = std::filesystem::file_size(prefix + "00000.bmp");
    const auto theirSize = std::filesystem::file_size(std::string(dir) + "/magick/out_00000.bmp");
    delete w;
    std::system((std::string("rm -rf ") + dir).c_str());
    std::printf("%d x %d x %d BP8 -> %d BMP files (ours %ju bytes each, ImageMagick %ju)\n", kXY, kXY, kZ, kZ,
                static_cast<uintmax_t>(ourSize), static_cast<uintmax_t>(theirSize));
    benchsupport::report("sequential bmp", 1 / ours, 1 / reference, "stacks/s");
    return 0;
}
