// The value extractor's refresh of a 2048 x 2048 16-bit slice with a list of
// 1,000 values (the grey refresh of the whole box, then every unlisted value
// drawn as 0), beside numpy's isin mask plus the same grey mapping of the
// same array, in the same run. Each side times itself: one untimed warm-up,
// median of 5; rates are refreshes/s, the ratio ours over numpy; the two
// pictures must be equal. Run it under an X display.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/lumo/ValueExtractor.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace {

using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::lumo::ZuLumoFrame;

constexpr int32_t kXY = 2048;

double numpySeconds(const std::string& dir, const std::string& raw, const std::string& list, int32_t mn,
                    int32_t mx) {
    const std::string script = dir + "/extract.py";
    std::ofstream(script)
        << "import sys, time\n"
           "import numpy as np\n"
           "a = np.fromfile(sys.argv[1], dtype=np.int16).reshape("
        << kXY << ", " << kXY
        << ")\n"
           "vals = np.array([int(t) for t in open(sys.argv[2]).read().split(',')], dtype=np.int16)\n"
           "mn, mx = "
        << mn << ", " << mx
        << "\n"
           "def run():\n"
           "    s = np.where(np.isin(a, vals), a, 0).astype(np.float64)\n"
           "    g = np.clip(np.rint((s - mn) * 255.0 / (mx - mn)), 0, 255).astype(np.uint32)\n"
           "    return g * 0x010101\n"
           "run().tofile(sys.argv[3])\n"
           "times = []\n"
           "for _ in range(5):\n"
           "    t = time.perf_counter()\n"
           "    run()\n"
           "    times.append(time.perf_counter() - t)\n"
           "print(sorted(times)[2])\n";
    const std::string command = "env OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + script + " " + raw + " " +
                                dir + "/list.txt " + dir + "/shown.u32";
    std::ofstream(dir + "/list.txt") << list;
    return benchsupport::firstNumberOf(command);
}

} // namespace

int main(int argc, char** argv) {
    if (!benchsupport::hasXDisplay()) return 2;
    QApplication app(argc, argv);
    const std::vector<int16_t> values = benchsupport::realisticVolume(kXY, kXY, 1);
    auto v =
        std::make_shared<ZuMemoryVoxelBufferm>(kXY, kXY, 1, zupkg::fund::voxels::ZuConstVoxels::Depth::BP16);
    std::memcpy(v->directVoxels()->data, values.data(), values.size() * sizeof(int16_t));
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());

    // 1,000 distinct values spread over the image's range and beyond, so
    // that the range always holds enough of them.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> pick(*lo, std::max<int32_t>(*hi, *lo + 3000));
    std::set<int32_t> chosen;
    while (chosen.size() < 1000)
        chosen.insert(pick(random));
    std::string list;
    for (int32_t c : chosen)
        list += (list.empty() ? "" : ",") + std::to_string(c);

    ZuLumoFrame* w = ZuLumoFrame::create(v, std::string("slice.mi"));
    w->setVisibility(512, 512, false);
    w->openValueExtractor();
    w->vextract->csvTA->setPlainText(QString::fromStdString(list));
    w->vextract->extractBtn->click();
    const int32_t mn = w->contrl->grgb[0]->contBar1->value(), mx = w->contrl->grgb[0]->contBar2->value();
    const double ours = benchsupport::medianSeconds([&] { w->flush(); });

    char dir[] = "/tmp/bench_extract_XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    const std::string raw = std::string(dir) + "/slice.raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 2));
    const double reference = numpySeconds(dir, raw, list, mn, mx);
    // Both sides must have drawn the same picture for the rates to compare.
    std::vector<uint32_t> shown(static_cast<size_t>(kXY) * kXY);
    std::ifstream(std::string(dir) + "/shown.u32", std::ios::binary)
        .read(reinterpret_cast<char*>(shown.data()), static_cast<std::streamsize>(shown.size() * 4));
    std::system((std::string("rm -rf ") + dir).c_str());
    if (reference <= 0) {
        std::fprintf(stderr, "numpy did not run\n");
        return 1;
    }
    if (shown != w->varea->displayBuffer()) {
        std::fprintf(stderr, "the extractor's display differs from numpy's picture\n");
        return 1;
    }
    std::printf("%d x %d BP16, 1000 listed values in (%d, %d), image (%d, %d), grey range (%d, %d)\n", kXY,
                kXY, *chosen.begin(), *chosen.rbegin(), *lo, *hi, mn, mx);
    benchsupport::report("extractor refresh (grey refresh + unlisted to 0)", 1 / ours, 1 / reference,
                         "refreshes/s");
    return 0;
}
