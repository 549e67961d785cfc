// Grey-level volume filters beside scipy.ndimage in the same run:
// gaussian(v, 1, 1, 1) on a 256^3 16-bit scan-like volume against
// scipy.ndimage.gaussian_filter (sigma 1, radius 2) of the volume in
// float64, as its users call it, and against scipy.ndimage.convolve with the
// same 5 x 5 x 5 kernel (OpenCV has no volume filter), and a grey dilation
// by a ball of radius 2 on 128^3 against grey_dilation with the same
// structure (its full box, -32768 outside the ball). scipy's side is timed
// inside its own interpreter around the call alone (one untimed warm-up,
// median of 5), so neither start-up nor file reading counts against it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "BenchSupport.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"
#include "zupkg/tk/MMorphology2/ZuMMorphology.hpp"

namespace {

using namespace zupkg::fund::voxels;
using zupkg::tk::ImageFilter::ZuVoxelFilter;
using zupkg::tk::MMorphology2::ZuMMorphology;
using zupkg::tk::MMorphology2::ZuStructuringElementGenerator;
using Depth = ZuConstVoxels::Depth;

// Copies row by row because the buffer may have rows longer than n. Row y of slice z is row z * n
// + y: for n = 256, z = 1, y = 2 it is row 258, which starts at 258 * rowLength in the buffer but
// at 258 * 256 = 66048 in the packed source.
std::shared_ptr<ZuMemoryVoxelBufferm> makeVolume(int32_t n) {
    auto v = std::make_shared<ZuMemoryVoxelBufferm>(n, n, n, Depth::BP16);
    const std::vector<int16_t> values = benchsupport::realisticVolume(n, n, n);
    const auto d = v->directVoxels();
    for (int32_t z = 0; z < n; ++z)
        for (int32_t y = 0; y < n; ++y)
            std::memcpy(static_cast<int16_t*>(d->data) + (static_cast<int64_t>(z) * n + y) * d->rowLength,
                        values.data() + (static_cast<size_t>(z) * n + y) * n, sizeof(int16_t) * n);
    return v;
}

// Writes xsize values per row and skips any padding, since numpy reshapes the file to exactly n x
// n x n. The voxels are read as int16_t, so the volume must be BP16.
void writeRaw(const ZuConstVoxels& v, const std::string& path) {
    const auto d = v.directVoxels();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int32_t z = 0; z < v.zsize(); ++z)
        for (int32_t y = 0; y < v.ysize(); ++y)
            std::fwrite(static_cast<int16_t*>(d->data) +
                            (static_cast<int64_t>(z) * v.ysize() + y) * d->rowLength,
                        sizeof(int16_t), static_cast<size_t>(v.xsize()), f);
    std::fclose(f);
}

// The first argument picks the operation, and conversion of the input stays outside run. The
// kernel arrives with its first index outermost, and transpose(2, 1, 0) makes that the last numpy
// axis, which is x. In the dilation, the 33 positions of the ball add 0 and the others add -32768;
// the int32 input keeps those sums from wrapping. Element 2 of the five sorted times is the
// median.
const char* kScipy = R"(
import sys, time
import numpy as np
from scipy import ndimage
op, path, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
a = np.fromfile(path, dtype=np.int16).reshape(n, n, n)
if op == 'gaussian':
    src = a.astype(np.float64)
    run = lambda: ndimage.gaussian_filter(src, 1.0, truncate=2.0, mode='constant')
elif op == 'convolve':
    k = np.array([float(v) for v in sys.argv[4].split(',')]).reshape(5, 5, 5).transpose(2, 1, 0)
    src = a.astype(np.float64)
    run = lambda: ndimage.convolve(src, k, mode='constant')
else:
    d = np.arange(-2, 3)
    dz, dy, dx = np.meshgrid(d, d, d, indexing='ij')
    s = np.where(dx * dx + dy * dy + dz * dz <= 4, 0.0, -32768.0)[::-1, ::-1, ::-1]
    src = a.astype(np.int32)
    run = lambda: ndimage.grey_dilation(src, structure=s, mode='constant', cval=-2**40)
run()
times = []
for i in range(5):
    t = time.perf_counter()
    run()
    times.append(time.perf_counter() - t)
print(sorted(times)[2])
)";

double scipySeconds(const std::vector<std::string>& args) {
    // The process id keeps benchmarks running side by side from overwriting each other's script.
    std::string script = "/tmp/bench_voxelfilter_" + std::to_string(::getpid()) + ".py";
    std::FILE* f = std::fopen(script.c_str(), "w");
    std::fputs(kScipy, f);
    std::fclose(f);
    std::string cmd = "/usr/bin/python3 " + script;
    // Single quotes keep each argument whole for the shell, including the long comma list of
    // kernel weights.
    for (const auto& a : args)
        cmd += " '" + a + "'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    double seconds = 0;
    // Zero stands for no answer, also when the script ran but printed no number.
    if (p == nullptr || std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
    if (p != nullptr) ::pclose(p);
    // pclose has waited for Python to end, so the script is no longer needed.
    std::remove(script.c_str());
    return seconds;
}

} // namespace

int main() {
    const std::string raw256 = "/tmp/bench_voxelfilter_256_" + std::to_string(::getpid()) + ".raw";
    const std::string raw128 = "/tmp/bench_voxelfilter_128_" + std::to_string(::getpid()) + ".raw";

    // This volume stays unchanged: it is the source of the raw file and of the restored input for
    // each run.
    const auto volume = makeVolume(256);
    writeRaw(*volume, raw256);
    // gaussian overwrites the volume it is given, so it works on this copy.
    ZuMemoryVoxelBufferm work(*volume);
    const auto kernel = ZuVoxelFilter::mkGaussianFilter(1, 1, 1);
    std::ostringstream k;
    // Seventeen significant digits bring a double back exactly, so scipy convolves with the very
    // same weights.
    k.precision(17);
    // tellp is 0 only before the first number, so the 125 weights get 124 commas between them and
    // none in front, as the split in the script needs.
    for (const auto& a : kernel)
        for (const auto& b : a)
            for (double v : b)
                k << (k.tellp() > 0 ? "," : "") << v;
    // The second lambda restores the input. Without it the next run would filter data already
    // smoothed by the one before.
    const double ours = benchsupport::medianSeconds([&] { ZuVoxelFilter::gaussian(work, 1, 1, 1); },
                                                    [&] { ZuVoxelMacro::copyVoxels(*volume, work); });
    // The size must match the file: 256^3 values of two bytes are 33,554,432 bytes, and the
    // reshape fails on any other count. This reference filters one axis at a time with 5 weights
    // each, while the convolve below applies all 125 at once.
    const double scipyGauss = scipySeconds({"gaussian", raw256, "256"});
    const double scipy = scipySeconds({"convolve", raw256, "256", k.str()});
    const double mvox = 256.0 * 256 * 256 / 1e6;
    benchsupport::report("gaussian 1,1,1 on 256^3 BP16 / gaussian_filter", mvox / ours, mvox / scipyGauss,
                         "Mvox/s");
    benchsupport::report("   / scipy convolve 5x5x5", mvox / ours, mvox / scipy, "Mvox/s");

    // A smaller volume for the dilation: 128^3 is 2.097152 Mvox, an eighth of the one above.
    const auto small = makeVolume(128);
    writeRaw(*small, raw128);
    const auto ball = ZuStructuringElementGenerator::generateBallSE(2);
    ZuMemoryVoxelBufferm dst(128, 128, 128, Depth::BP16);
    // The result goes to dst and the source stays as it was, so no restoring step is needed
    // between runs.
    const double oursDil = benchsupport::medianSeconds([&] { ZuMMorphology::dilation(*small, *ball, dst); });
    const double scipyDil = scipySeconds({"dilate", raw128, "128"});
    const double mvoxSmall = 128.0 * 128 * 128 / 1e6;
    benchsupport::report("dilation ball r=2 on 128^3 BP16", mvoxSmall / oursDil, mvoxSmall / scipyDil,
                         "Mvox/s");
    // The plain seconds follow the rates, so that a reference that returned 0 can be recognised.
    std::printf(
        "seconds: gaussian ours %.3f gaussian_filter %.3f convolve %.3f; dilation ours %.3f scipy %.3f\n",
        ours, scipyGauss, scipy, oursDil, scipyDil);
    std::remove(raw256.c_str());
    std::remove(raw128.c_str());
    return 0;
}
