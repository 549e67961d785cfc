// Voxel labelling and the voxel distance transform beside scipy.ndimage in
// the same run: label3D with n = 13 on a 256^3 BP8 volume of 30 % random
// foreground beside ndimage.label with 26-connectivity, and
// distanceTransform3D with n = 3 beside distance_transform_cdt (taxicab), on
// that volume and on a solid ball whose distances reach 120. scipy is timed
// inside Python, without the interpreter's start-up, on the same bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "BenchSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

namespace {

using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::ImageFilter::ZuVoxelFilter;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

// The Python text below has its own n = 256, and the ball's centre 128 and radius 120 are written
// out in main, so a new size has to be changed in all of these places.
constexpr int N = 256;
const std::string kDir = "/tmp/bench_labels";

// Prints five numbers, one a line: the component count, the seconds for labelling, for the
// distances on the random volume and on the ball, and the ball's largest distance. main reads them
// back by position, so both sides must keep this order.
const std::string kScipy = R"(
import sys, time, numpy as np, scipy.ndimage as ndi
n = 256
)" + std::string(benchsupport::kPythonMedianOf) +
                           R"(rnd = np.fromfile(sys.argv[1], dtype=np.int8).reshape(n, n, n) != 0
ball = np.fromfile(sys.argv[2], dtype=np.int8).reshape(n, n, n) != 0
st = np.ones((3, 3, 3), dtype=bool)
print(ndi.label(rnd, structure=st)[1])
print(median(lambda: ndi.label(rnd, structure=st), 5))
print(median(lambda: ndi.distance_transform_cdt(rnd, metric='taxicab'), 3))
print(median(lambda: ndi.distance_transform_cdt(ball, metric='taxicab'), 3))
print(int(ndi.distance_transform_cdt(ball, metric='taxicab').max()))
)";

// Writes N * N * N bytes, one per voxel, so it fits only BP8 volumes of the full size; the script
// reads them back as int8.
void save(const ZuMemoryVoxelBufferm& v, const std::string& path) {
    auto d = v.directVoxels();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(d->data, 1, static_cast<size_t>(N) * N * N, f);
    std::fclose(f);
}

} // namespace

int main() {
    std::system(("mkdir -p " + kDir).c_str());
    ZuMemoryVoxelBufferm rnd(N, N, N, Depth::BP8), ball(N, N, N, Depth::BP8);
    // The fixed seed gives the same random volume on every run, so component counts can be
    // compared between runs.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int z = 0; z < N; ++z)
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                if (u(gen) < 0.3) rnd.setValue(x, y, z, 1);
                const int dx = x - 128, dy = y - 128, dz = z - 128;
                // The ball spans 9 to 247 on each axis, clear of the volume's faces. The nearest
                // background to its centre lies 120 steps along an axis, as (248, 128, 128),
                // because the comparison is strict.
                if (dx * dx + dy * dy + dz * dz < 120 * 120) ball.setValue(x, y, z, 1);
            }
    save(rnd, kDir + "/random.i8");
    save(ball, kDir + "/ball.i8");

    // Made once, outside the timed calls, so our times leave out allocating the results, while
    // each ndimage call returns a new array.
    ZuMemoryVoxelBufferm labels(N, N, N, Depth::BP32), dist(N, N, N, Depth::BP32),
        ballDist(N, N, N, Depth::BP32);
    int count = 0;
    const double label =
        benchsupport::medianSeconds([&] { count = ZuVoxelFilter::label3D(rnd, 13, labels); });
    const double dt =
        benchsupport::medianSeconds([&] { ZuVoxelFilter::distanceTransform3D(rnd, 3, dist); }, 3);
    const double dtBall =
        benchsupport::medianSeconds([&] { ZuVoxelFilter::distanceTransform3D(ball, 3, ballDist); }, 3);

    const std::string script = kDir + "/reference.py";
    benchsupport::writeFile(script, kScipy);
    const std::string out = benchsupport::commandOutput("/usr/bin/python3 " + script + " " + kDir +
                                                        "/random.i8 " + kDir + "/ball.i8");
    int scipyCount = 0, scipyMax = 0;
    double sLabel = 0, sDt = 0, sDtBall = 0;
    // A script that stops early leaves fewer than five numbers, and the run ends here before a
    // ratio is divided by a time still at zero.
    if (std::sscanf(out.c_str(), "%d %lf %lf %lf %d", &scipyCount, &sLabel, &sDt, &sDtBall, &scipyMax) != 5) {
        std::fprintf(stderr, "scipy reference failed: %s\n", out.c_str());
        return 1;
    }
    // Only printed beside scipy's maximum, not compared in code; 120 is expected from both.
    int ourMax = 0;
    for (int z = 0; z < N; ++z)
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                ourMax = std::max(ourMax, ballDist.getValue(x, y, z));
    // Ratios are our time over scipy's, so lower is better: 0.5 s against 0.25 s gives 2.00, just
    // at the goal. Missing a goal doesn't change the exit status.
    std::printf(
        "label3D n=13, 256^3 BP8 30%% random: ours %.3f s (%d components), scipy label 26-conn %.3f s "
        "(%d components), ours/scipy time %.2f (goal <= 2)\n",
        label, count, sLabel, scipyCount, label / sLabel);
    std::printf(
        "distanceTransform3D n=3, same volume: ours %.3f s, scipy cdt taxicab %.3f s, ours/scipy time %.2f "
        "(goal <= 2)\n",
        dt, sDt, dt / sDt);
    std::printf("distanceTransform3D n=3, ball of radius 120: ours %.3f s (max %d), scipy cdt taxicab %.3f s "
                "(max %d), ours/scipy time %.2f (goal <= 2)\n",
                dtBall, ourMax, sDtBall, scipyMax, dtBall / sDtBall);
    return 0;
}
