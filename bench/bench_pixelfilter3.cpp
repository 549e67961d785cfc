// Pixel labelling and Otsu's threshold beside scipy and scikit-image in the
// same run: labelV2 on a 4096 x 4096 binary image (thresholded smoothed
// noise, about half foreground) beside ndimage.label with 4-connectivity, and
// ohtsuThreshValue on a 4096 x 4096 8-bit image of the same field beside
// skimage.filters.threshold_otsu. The references are timed inside Python,
// without the interpreter's start-up, on the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::tk::ImageFilter::ZuPixelFilter;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

constexpr int N = 4096;
const std::string kDir = "/tmp/bench_pixelfilter3";

const std::string kReference = R"(
import sys, time, numpy as np, scipy.ndimage as ndi
from skimage.filters import threshold_otsu
n = 4096
)" + std::string(benchsupport::kPythonMedianOf) +
                               R"(binary = np.fromfile(sys.argv[1], dtype=np.int8).reshape(n, n) != 0
grey = np.fromfile(sys.argv[2], dtype=np.int8).reshape(n, n)
print(ndi.label(binary)[1])
print(median(lambda: ndi.label(binary), 5))
print(int(threshold_otsu(grey)))
print(median(lambda: threshold_otsu(grey), 5))
)";

// A smooth field on 0 .. 1: a coarse grid of uniform values, bilinearly
// interpolated, with a little noise on every pixel.
std::vector<float> smoothField(uint32_t seed) {
    constexpr int kCell = 32, kGrid = N / kCell + 2;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::normal_distribution<float> noise(0.0f, 0.03f);
    std::vector<float> grid(static_cast<size_t>(kGrid) * kGrid);
    for (float& g : grid)
        g = u(gen);
    std::vector<float> field(static_cast<size_t>(N) * N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const int gx = x / kCell, gy = y / kCell;
            const float fx = static_cast<float>(x % kCell) / kCell,
                        fy = static_cast<float>(y % kCell) / kCell;
            auto at = [&](int i, int j) {
                return grid[static_cast<size_t>(j) * kGrid + static_cast<size_t>(i)];
            };
            const float top = at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx;
            const float bottom = at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx;
            field[static_cast<size_t>(y) * N + static_cast<size_t>(x)] =
                top * (1 - fy) + bottom * fy + noise(gen);
        }
    return field;
}

void save(const std::vector<signed char>& bytes, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

int main() {
    std::system(("mkdir -p " + kDir).c_str());
    const auto field = smoothField(3);
    ZuMemoryPixelBufferm binary(N, N, Depth::BP32), grey(N, N, Depth::BP8);
    std::vector<signed char> binaryBytes(field.size()), greyBytes(field.size());
    size_t foreground = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const size_t i = static_cast<size_t>(y) * N + static_cast<size_t>(x);
            const int b = field[i] >= 0.5f ? 1 : 0;
            foreground += static_cast<size_t>(b);
            binary.setValue(x, y, b);
            binaryBytes[i] = static_cast<signed char>(b);
            // The field over the full signed 8-bit range, as both sides read it.
            const int g = static_cast<int>(std::lround(std::clamp(field[i], 0.0f, 1.0f) * 255.0f)) - 128;
            grey.setValue(x, y, g);
            greyBytes[i] = static_cast<signed char>(g);
        }
    save(binaryBytes, kDir + "/binary.i8");
    save(greyBytes, kDir + "/grey.i8");

    // labelV2 leaves the foreground non-zero, so each run does the same work.
    int count = 0;
    const double label = benchsupport::medianSeconds([&] { count = ZuPixelFilter::labelV2(binary); });
    int t = 0;
    const double otsu = benchsupport::medianSeconds([&] { t = ZuPixelFilter::ohtsuThreshValue(grey); });

    const std::string script = kDir + "/reference.py";
    benchsupport::writeFile(script, kReference);
    const std::string out = benchsupport::commandOutput("/usr/bin/python3 " + script + " " + kDir +
                                                        "/binary.i8 " + kDir + "/grey.i8");
    int scipyCount = 0, skimageT = 0;
    double sLabel = 0, sOtsu = 0;
    if (std::sscanf(out.c_str(), "%d %lf %d %lf", &scipyCount, &sLabel, &skimageT, &sOtsu) != 4) {
        std::fprintf(stderr, "reference failed: %s\n", out.c_str());
        return 1;
    }
    std::printf("labelV2, 4096^2 binary (%.1f%% foreground): ours %.3f s (%d components), scipy label 4-conn "
                "%.3f s (%d components), ours/scipy time %.2f (goal <= 3)\n",
                100.0 * static_cast<double>(foreground) / static_cast<double>(field.size()), label, count,
                sLabel, scipyCount, label / sLabel);
    std::printf(
        "ohtsuThreshValue, 4096^2 BP8: ours %.4f s (t = %d, below t is class 0), skimage threshold_otsu "
        "%.4f s (t = %d, at most t is class 0), ours/skimage time %.2f (goal <= 2)\n",
        otsu, t, sOtsu, skimageT, otsu / sOtsu);
    return 0;
}
