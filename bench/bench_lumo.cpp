// Building a viewer window over a 512 x 512 x 300 16-bit CT-like volume: the
// scan of the value range and the first refresh of slice 0 through the grey
// setter, up to the window shown, beside numpy's min() and max() over the
// same array plus its grey mapping of one slice, in the same run. Each side
// times itself: one untimed warm-up, median of 5; rates are windows/s and
// volumes/s, the ratio ours over numpy. Run it under an X display.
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
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace {

using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::lumo::ZuLumoFrame;

constexpr int32_t kXY = 512;
constexpr int32_t kZ = 300;

// numpy's median seconds for min, max and one slice's grey mapping, or -1.
double numpySeconds(const std::string& dir, const std::string& raw) {
    const std::string script = dir + "/range.py";
    std::ofstream(script)
        << "import sys, time\n"
           "import numpy as np\n"
           "a = np.fromfile(sys.argv[1], dtype=np.int16).reshape("
        << kZ << ", " << kXY << ", " << kXY
        << ")\n"
           "def run():\n"
           "    mn, mx = int(a.min()), int(a.max())\n"
           "    s = a[0].astype(np.float64)\n"
           "    g = np.clip(np.rint((s - mn) * 255.0 / (mx - mn)), 0, 255).astype(np.uint32)\n"
           "    return g * 0x010101\n"
        << benchsupport::kPythonMedianOfRun;
    const std::string command = "env OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + script + " " + raw;
    return benchsupport::firstNumberOf(command);
}

} // namespace

int main(int argc, char** argv) {
    if (!benchsupport::hasXDisplay()) return 2;
    QApplication app(argc, argv);
    const std::vector<int16_t> values = benchsupport::realisticVolume(kXY, kXY, kZ);
    auto v =
        std::make_shared<ZuMemoryVoxelBufferm>(kXY, kXY, kZ, zupkg::fund::voxels::ZuConstVoxels::Depth::BP16);
    std::memcpy(v->directVoxels()->data, values.data(), values.size() * sizeof(int16_t));

    ZuLumoFrame* w = nullptr;
    const double ours = benchsupport::medianSeconds(
        [&] {
            w = ZuLumoFrame::create(v, std::string("ct.mi"));
            QCoreApplication::processEvents();
        },
        [&] {
            // Deleted, not closed: closing the last window would end the process.
            delete w;
            w = nullptr;
        });
    const ZuLumoFrame* last = ZuLumoFrame::create(v, std::string("ct.mi"));
    const auto range = *last->valueRange;
    delete last;

    char dir[] = "/tmp/bench_lumo_XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    const std::string raw = std::string(dir) + "/volume.raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 2));
    const double reference = numpySeconds(dir, raw);
    std::system((std::string("rm -rf ") + dir).c_str());
    if (reference <= 0) {
        std::fprintf(stderr, "numpy did not run\n");
        return 1;
    }
    std::printf("%d x %d x %d BP16, range (%d, %d)\n", kXY, kXY, kZ, range[0], range[1]);
    benchsupport::report("window built (range scan, first refresh)", 1 / ours, 1 / reference, "volumes/s");
    return 0;
}
