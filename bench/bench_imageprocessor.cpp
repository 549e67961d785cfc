// A 10-row operation script (push, bin ohtsu, label2d, regionSizes, pop,
// dilation and erosion by a disk, invertValue, calValue, extract) on a
// 2048 x 2048 16-bit viewer window, with the duplicating setter as the
// script window installs it, beside the same pipeline in numpy and
// scipy.ndimage in the same run (the reference's time includes starting
// python and importing scipy, about 0.3 s).
// Run under an X server: xvfb-run -a scripts/bench imageprocessor
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "jsem/LineScanner.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"
#include "zupkg/tk/lumo/ImageProcessorCaller.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace {

using zupkg::tk::lumo::ImageProcessor;
using zupkg::tk::lumo::ZuLumoFrame;

constexpr int kSide = 2048;

const char* kScript = "push,0\nbin,ohtsu\nlabel2d\nregionSizes\npop,0\ndilation,disk,2\nerosion,disk,2\n"
                      "invertValue\ncalValue,0.5,10\nextract,0>20000\n";

const char* kReference = R"(
import sys, numpy as np
from scipy import ndimage
img = np.fromfile(sys.argv[1], dtype=np.int16).reshape(2048, 2048).astype(np.int32)
stack = img.copy()
h = np.bincount(img.ravel() - img.min())
p = h / h.sum(); w = np.cumsum(p); mu = np.cumsum(p * np.arange(len(p))); mt = mu[-1]
t = np.nanargmax((mt * w - mu) ** 2 / (w * (1 - w) + 1e-300)) + img.min()
print("# Ohtsu threshold = %d" % t)
b = (img >= t).astype(np.int32)
lab, n = ndimage.label(b, structure=np.ones((3, 3)))
print("# labelNum = %d" % n)
for v, c in enumerate(np.bincount(lab.ravel())): print("# Size of Region[%d] = %d" % (v, c))
img = stack.copy()
y, x = np.ogrid[-2:3, -2:3]; disk = x * x + y * y <= 4
img = ndimage.grey_dilation(img, footprint=disk)
img = ndimage.grey_erosion(img, footprint=disk)
img = 32767 - (img & 0xffff)
img = np.rint(0.5 * img + 10).astype(np.int32)
img[(img < 0) | (img > 20000)] = 0
)";

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto values = benchsupport::realisticVolume(kSide, kSide, 1);
    const auto dir = std::filesystem::temp_directory_path() / "zu_bench_imageprocessor";
    std::filesystem::create_directories(dir);
    const auto raw = (dir / "in.raw").string(), py = (dir / "ref.py").string();
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 2));
    std::ofstream(py) << kReference;

    auto volume = [&] {
        auto v = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(
            kSide, kSide, 1, zupkg::fund::voxels::ZuConstVoxels::Depth::BP16);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                v->setValue(x, y, 0, values[static_cast<size_t>(y) * kSide + x]);
        return v;
    };
    ZuLumoFrame* w = ZuLumoFrame::create(volume(), std::string("bench"));
    struct Sink : zupkg::tk::lumo::ZuLumoTextSink {
        size_t bytes = 0;
        void append(const std::string& t) override { bytes += t.size(); }
    } sink;
    ImageProcessor ip;
    zupkg::fund::csv2::ZuCsvImpl table;
    jsem::LineScanner scanner{std::string(kScript)};
    table.parse(scanner, zupkg::fund::csv2::ZuCsv::PATTERN_COMMA_SEPARATED, nullptr);

    const double ours = benchsupport::medianSeconds(
        [&] {
            zupkg::tk::lumo::ZuDuplicatingSetterScope scope(w->displayArea("bench"));
            ip.process(*w, table, sink);
        },
        [&] { w->displayArea("bench").makeVoxels(volume(), w->getValueSetter(), nullptr, nullptr, QSize()); },
        3);
    // Where the time goes: each row alone, in script order, on the state the
    // rows before it left.
    {
        w->displayArea("bench").makeVoxels(volume(), w->getValueSetter(), nullptr, nullptr, QSize());
        zupkg::tk::lumo::ZuDuplicatingSetterScope scope(w->displayArea("bench"));
        jsem::LineScanner rows{std::string(kScript)};
        for (int32_t y = 0; y < table.ysize(); ++y) {
            zupkg::fund::csv2::ZuCsvImpl one;
            jsem::LineScanner line{
                *table.getString(0, y) + std::string(",") +
                (table.xsize(y) > 1 ? jsem::textOf(table.get(1, y)) : std::string()) +
                (table.xsize(y) > 2 ? "," + jsem::textOf(table.get(2, y)) : std::string()) +
                (table.xsize(y) > 3 ? "," + jsem::textOf(table.get(3, y)) : std::string())};
            one.parse(line, zupkg::fund::csv2::ZuCsv::PATTERN_COMMA_SEPARATED, nullptr);
            const auto start = std::chrono::steady_clock::now();
            ip.process(*w, one, sink);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("  row %-18s %.3f s\n", table.getString(0, y)->c_str(), s);
        }
    }
    const double reference = benchsupport::medianCommandSeconds({"/usr/bin/python3", py, raw}, 3);
    std::printf("10-row script on %d x %d 16-bit: ours %.3f s, numpy + scipy.ndimage %.3f s\n", kSide, kSide,
                ours, reference);
    benchsupport::report("script (images/s)", 1.0 / ours, 1.0 / reference, "images/s");
    std::filesystem::remove_all(dir);
    return 0;
}
