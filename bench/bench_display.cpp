// A 2048 x 2048 16-bit CT-like slice refreshed through the normalised grey
// value setter and flushed to the screen image, beside numpy doing the same
// mapping on the same array in the same run: int64 differences, times 255,
// divided by the range, rint, clip to 0..255 and packing the grey into
// uint32 (python3-numpy, timed inside the interpreter: one untimed warm-up,
// median of 5). Rates are Mpixel/s; the ratio is ours over numpy. Both run
// on one thread.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "BenchSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

namespace {

using namespace zupkg::fund::winv;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;

constexpr int32_t kSize = 2048;
constexpr double kMpixel = static_cast<double>(kSize) * kSize / 1e6;

// numpy's median seconds for the mapping of the raw int16 file, or -1.
double numpySeconds(const std::string& dir, const std::string& raw, int32_t min, int32_t max) {
    const std::string script = dir + "/map.py";
    std::ofstream(script) << "import sys, time\n"
                             "import numpy as np\n"
                             "a = np.fromfile(sys.argv[1], dtype=np.int16).reshape("
                          << kSize << ", " << kSize << ")\n"
                          << "mn, mx = " << min << ", " << max
                          << "\n"
                             "def run():\n"
                             "    d = (a.astype(np.int64) - mn) * 255 / (mx - mn)\n"
                             "    g = np.clip(np.rint(d), 0, 255).astype(np.uint32)\n"
                             "    return g * np.uint32(0x010101)\n"
                          << benchsupport::kPythonMedianOfRun;
    // One thread, as ours runs.
    const std::string command = "env OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + script + " " + raw;
    return benchsupport::firstNumberOf(command);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::vector<int16_t> values = benchsupport::realisticVolume(kSize, kSize, 1);
    auto slice = std::make_shared<ZuMemoryVoxelBufferm>(kSize, kSize, 1, ZuConstVoxels::Depth::BP16);
    std::memcpy(slice->directVoxels()->data, values.data(), values.size() * sizeof(int16_t));
    auto grey = std::make_shared<ZuNormalizedGrayDisplayValueSetter>(*slice);
    const auto [min, max] = ZuValueNormalizerImpl::ends(grey->getMinMaxValues());
    ZuVoxelArea area(slice, grey);

    const double ours = benchsupport::medianSeconds([&] {
        area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
        area.flushQuickly();
    });
    const double refresh = benchsupport::medianSeconds(
        [&] { area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr); });

    char dir[] = "/tmp/bench_display_XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    const std::string raw = std::string(dir) + "/slice.raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 2));
    const double reference = numpySeconds(dir, raw, min, max);
    std::system((std::string("rm -rf ") + dir).c_str());
    if (reference <= 0) {
        std::fprintf(stderr, "numpy did not run\n");
        return 1;
    }
    std::printf("2048 x 2048 BP16, range (%d, %d)\n", min, max);
    benchsupport::report("grey refresh + flush", kMpixel / ours, kMpixel / reference, "Mpixel/s");
    benchsupport::report("grey refresh alone", kMpixel / refresh, kMpixel / reference, "Mpixel/s");
    return 0;
}
