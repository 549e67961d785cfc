// Stepping through the 100 slices of a 1024 x 1024 x 100 16-bit CT-like
// volume in the simple voxel window, each slice recomputed through the grey
// setter, pushed and painted before the next, beside OpenCV (python3-opencv)
// showing the same slices normalised to 8 bits with imshow and waitKey(1),
// in the same run on the same X display (run it under xvfb-run). Each side
// times whole passes over the 100 slices, one untimed warm-up pass, median
// of 5, inside its own process; rates are slices/s, the ratio ours over OpenCV.
#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "BenchSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/winv/ZuSimpleWinVoxels.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"

namespace {

using namespace zupkg::fund::winv;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;

constexpr int32_t kXY = 1024;
constexpr int32_t kZ = 100;

// OpenCV's median seconds for one pass, or -1.
double openCvSeconds(const std::string& dir, const std::string& raw, int32_t min, int32_t max) {
    const std::string script = dir + "/show.py";
    std::ofstream(script)
        << "import sys, time\n"
           "import numpy as np\n"
           "import cv2\n"
           "a = np.fromfile(sys.argv[1], dtype=np.int16).reshape("
        << kZ << ", " << kXY << ", " << kXY << ")\n"
        << "mn, mx = " << min << ", " << max
        << "\n"
           "alpha = 255.0 / (mx - mn)\n"
           "beta = -mn * alpha\n"
           "def run():\n"
           "    for z in range(a.shape[0]):\n"
           "        cv2.imshow('slices', cv2.convertScaleAbs(a[z], alpha=alpha, beta=beta))\n"
           "        cv2.waitKey(1)\n"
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
    const auto range = ZuValueNormalizerImpl::obtainMinMaxValues(*v);

    auto* w = new ZuSimpleWinVoxels("slices", v);
    QElapsedTimer waited;
    waited.start();
    while (!(w->windowHandle() != nullptr && w->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ZuVoxelArea* area = w->getVoxelArea();
    const double ours = benchsupport::medianSeconds([&] {
        for (int32_t z = 0; z < kZ; ++z) {
            w->fixZ(z);
            area->repaint();
            QCoreApplication::processEvents();
        }
    });
    w->clear();
    delete w;

    char dir[] = "/tmp/bench_winvoxels_XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    const std::string raw = std::string(dir) + "/volume.raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 2));
    const double reference = openCvSeconds(dir, raw, (*range)[0], (*range)[1]);
    std::system((std::string("rm -rf ") + dir).c_str());
    if (reference <= 0) {
        std::fprintf(stderr, "OpenCV did not run\n");
        return 1;
    }
    std::printf("1024 x 1024 x 100 BP16, range (%d, %d)\n", (*range)[0], (*range)[1]);
    benchsupport::report("slice steps with redraw", kZ / ours, kZ / reference, "slices/s");
    return 0;
}
