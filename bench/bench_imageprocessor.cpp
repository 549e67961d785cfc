// A 10-row operation script (gaussian2d, push, bin ohtsu, label2d,
// regionSizes, pop, dilation by a disk, sobelFilter, pop of the magnitude,
// calValue) on a 2048 x 2048 16-bit viewer window, with the duplicating
// setter as the script window installs it, beside the same pipeline in
// scipy.ndimage and in scikit-image, in the same run. Each side times itself
// inside its own process (one untimed warm-up, median of 5 for Python, of 3
// for the script); both print the Otsu threshold, the region count, the
// largest region and the sum of the final image, so a reader sees that the
// three compute the same thing.
// Run under an X server: xvfb-run -a scripts/bench imageprocessor
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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

const char* kScript = "gaussian2d,2\npush,0\nbin,ohtsu\nlabel2d\nregionSizes\npop,0\ndilation,disk,2\n"
                      "sobelFilter,1,2,3,4\npop,3\ncalValue,0.5,10\n";

// The rows' rules: the Gaussian kernel of side 11 (sigma 2, size factor 5)
// rounded half up with the 5-pixel border cleared; the first threshold of
// largest between-class variance, the class at and above it the
// foreground; 4-connected labels; the largest neighbour over the disk of
// radius 2 (positions outside the image left out); the Sobel derivatives,
// |gx| + |gy| and 100 * the angle in degrees on the interior, kept in 16
// bits; then 0.5 * v + 10 rounded half to even.
const char* kReference = R"(
import sys, time
import numpy as np
from scipy import ndimage
from skimage import filters, measure, morphology

raw = np.fromfile(sys.argv[1], dtype=np.int16).reshape(2048, 2048)
y, x = np.ogrid[-2:3, -2:3]
disk = x * x + y * y <= 4

def interior(a, r):
    a[:r, :] = 0; a[-r:, :] = 0; a[:, :r] = 0; a[:, -r:] = 0
    return a

def otsu(img):
    lo = int(img.min())
    h = np.bincount((img.ravel().astype(np.int64) - lo))
    v = np.nonzero(h)[0]
    c = h[v]
    v = v + lo
    nL = np.cumsum(c)[:-1]; sL = np.cumsum(v * c)[:-1]
    n = c.sum(); total = (v * c).sum()
    nU = n - nL; sU = total - sL
    var = (nU.astype(np.float64) * nL) * (sL / nL - sU / nU) ** 2
    return int(v[:-1][np.argmax(var)] + 1)

def sizes_text(lab):
    return "".join("# Size of Region[%d] = %d\n" % (i, c) for i, c in enumerate(np.bincount(lab.ravel())))

def edges(gx, gy):
    mag = interior(np.abs(gx) + np.abs(gy), 1)
    ang = interior(np.rint(100 * (np.arctan2(gy, gx) / np.pi * 180)), 1)
    return [interior(gx, 1).astype(np.int16), interior(gy, 1).astype(np.int16), mag.astype(np.int16),
            ang.astype(np.int16)]

def scipy_run():
    g = ndimage.gaussian_filter(raw.astype(np.float64), 2.0, truncate=2.5)
    g = interior(np.floor(g + 0.5), 5).astype(np.int16)
    stack = g.copy()
    t = otsu(g)
    lab, n = ndimage.label(g >= t)
    text = sizes_text(lab)
    img = ndimage.grey_dilation(stack, footprint=disk, mode='nearest').astype(np.int32)
    slots = edges(ndimage.sobel(img, axis=1), ndimage.sobel(img, axis=0))
    out = np.rint(0.5 * slots[2] + 10).astype(np.int16)
    return t, n, np.bincount(lab.ravel())[1:].max(initial=0), int(out.astype(np.int64).sum())

def skimage_run():
    g = filters.gaussian(raw.astype(np.float64), sigma=2.0, truncate=2.5, preserve_range=True)
    g = interior(np.floor(g + 0.5), 5).astype(np.int16)
    stack = g.copy()
    t = int(filters.threshold_otsu(g)) + 1
    lab, n = measure.label(g >= t, connectivity=1, return_num=True)
    text = sizes_text(lab)
    img = morphology.dilation(stack, morphology.disk(2)).astype(np.int32)
    f = img.astype(np.float64)
    slots = edges(np.rint(4 * filters.sobel(f, axis=1)).astype(np.int32),
                  np.rint(4 * filters.sobel(f, axis=0)).astype(np.int32))
    out = np.rint(0.5 * slots[2] + 10).astype(np.int16)
    return t, n, np.bincount(lab.ravel())[1:].max(initial=0), int(out.astype(np.int64).sum())

for name, run in (("scipy.ndimage", scipy_run), ("scikit-image", skimage_run)):
    r = run()
    times = []
    for _ in range(5):
        s = time.perf_counter(); run(); times.append(time.perf_counter() - s)
    times.sort()
    print("%s %.6f threshold=%d regions=%d largest=%d sum=%d" % ((name, times[2]) + r))
)";

struct Sink : zupkg::tk::lumo::ZuLumoTextSink {
    std::string text;
    void append(const std::string& t) override { text += t; }
};

// The number after key in text, or -1.
long long numberAfter(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size()));
}

struct Reference {
    std::string name;
    double seconds = -1;
    std::string stats;
};

std::vector<Reference> runReference(const std::string& script, const std::string& raw) {
    const std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 "
                                "OMP_NUM_THREADS=1 /usr/bin/python3 " +
                                script + " " + raw;
    int status = 0;
    std::istringstream out(benchsupport::commandOutput(command, &status));
    if (status != 0) std::fprintf(stderr, "the reference failed: %s\n", command.c_str());
    std::vector<Reference> refs;
    for (std::string line; std::getline(out, line);) {
        std::istringstream fields(line);
        Reference r;
        if (!(fields >> r.name >> r.seconds)) continue;
        std::getline(fields, r.stats);
        refs.push_back(r);
    }
    return refs;
}

} // namespace

int main(int argc, char** argv) {
    if (!benchsupport::hasXDisplay()) return 2;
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
        std::memcpy(v->directVoxels()->data, values.data(), values.size() * sizeof(int16_t));
        return v;
    };
    ZuLumoFrame* w = ZuLumoFrame::create(volume(), std::string("bench"));
    auto reset = [&] {
        w->displayArea("bench").makeVoxels(volume(), w->getValueSetter(), nullptr, nullptr, QSize());
    };
    Sink sink;
    ImageProcessor ip;
    zupkg::fund::csv2::ZuCsvImpl table;
    jsem::LineScanner scanner{std::string(kScript)};
    table.parse(scanner, zupkg::fund::csv2::ZuCsv::PATTERN_COMMA_SEPARATED, nullptr);

    const double ours = benchsupport::medianSeconds(
        [&] {
            sink.text.clear();
            zupkg::tk::lumo::ZuDuplicatingSetterScope scope(w->displayArea("bench"));
            ip.process(*w, table, sink);
        },
        reset, 3);
    // The statistics of one more run, read from the window and the output lines.
    sink.text.clear();
    {
        zupkg::tk::lumo::ZuDuplicatingSetterScope scope(w->displayArea("bench"));
        ip.process(*w, table, sink);
    }
    long long sum = 0, largest = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            sum += w->getValue(x, y, 0);
    for (size_t at = sink.text.find("# Size of Region[1]"); at != std::string::npos;
         at = sink.text.find("# Size of Region[", at + 1))
        largest = std::max(largest, numberAfter(sink.text.substr(at), "] = "));
    const long long threshold = numberAfter(sink.text, "# Ohtsu threshold = ");
    const long long regions = numberAfter(sink.text, "# labelNum = ");

    // Where the time goes: each row alone, in script order, on the state the
    // rows before it left.
    reset();
    {
        zupkg::tk::lumo::ZuDuplicatingSetterScope scope(w->displayArea("bench"));
        std::istringstream rows{std::string(kScript)};
        for (std::string row; std::getline(rows, row);) {
            zupkg::fund::csv2::ZuCsvImpl one;
            jsem::LineScanner line{row + "\n"};
            one.parse(line, zupkg::fund::csv2::ZuCsv::PATTERN_COMMA_SEPARATED, nullptr);
            const auto start = std::chrono::steady_clock::now();
            ip.process(*w, one, sink);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            long long rowSum = 0;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    rowSum += w->getValue(x, y, 0);
            std::printf("  row %-20s %.3f s, image sum %lld\n", row.c_str(), s, rowSum);
        }
    }

    const auto refs = runReference(py, raw);
    std::printf(
        "10-row script on %d x %d 16-bit: ours %.3f s threshold=%lld regions=%lld largest=%lld sum=%lld\n",
        kSide, kSide, ours, threshold, regions, largest, sum);
    for (const auto& r : refs)
        std::printf("  %-14s %.3f s%s\n", r.name.c_str(), r.seconds, r.stats.c_str());
    for (const auto& r : refs)
        benchsupport::report("script vs " + r.name + " (images/s)", 1.0 / ours, 1.0 / r.seconds, "images/s");
    if (refs.size() != 2) std::fprintf(stderr, "a reference gave no time\n");
    std::filesystem::remove_all(dir);
    return refs.size() == 2 ? 0 : 1;
}
