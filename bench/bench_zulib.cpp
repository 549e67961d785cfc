// The image utility library's re-orientation and depth stretch beside numpy
// on the same 512 x 512 x 256 16-bit volume: T_DIR_YZX against
// np.ascontiguousarray(a.transpose(2, 0, 1)), and any2any into 8 bits
// against a vectorised numpy stretch (min, max, scale, exact half-up,
// narrowing). numpy times itself inside Python (one warm-up, median of 5),
// so its start-up and file reading are left out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

using zupkg::fund::mi::ZuMappedImage;
using zupkg::tk::Stdlib::ZuLib;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// x varies fastest and z slowest, so numpy sees the same voxels as an array of shape (256, 512,
// 512), indexed z, y, x.
constexpr int kX = 512, kY = 512, kZ = 256;

// The seconds numpy's own clock gives for the operation on the volume in path.
double numpySeconds(const std::string& path, const std::string& operation) {
    // The operation is pasted in as the body of op(), so it must return its result, and its
    // continuation lines must carry the same four-space indent. Deleting r after the clock has
    // stopped keeps freeing the result out of the timing.
    const std::string script =
        "import numpy as np, time, statistics\n"
        "a = np.fromfile('" +
        path + "', dtype='<i2').reshape(" + std::to_string(kZ) + ", " + std::to_string(kY) + ", " +
        std::to_string(kX) +
        ")\n"
        "def op():\n"
        "    " +
        operation +
        "\n"
        "op()\n"
        "times = []\n"
        "for _ in range(5):\n"
        "    t = time.perf_counter(); r = op(); times.append(time.perf_counter() - t); del r\n"
        "print(statistics.median(times))\n";
    const std::string scriptPath = jsem::createTempFile("bench_zulib", ".py").path;
    {
        auto out = jsem::FileOutputStream::create(scriptPath);
        out->write(script.data(), script.size());
        // The script must be completely written before Python opens it.
        out->close();
    }
    const std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 "
                                "/usr/bin/python3 " +
                                scriptPath;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        std::fprintf(stderr, "cannot run %s\n", command.c_str());
        std::exit(1);
    }
    // Reading one byte less than the zeroed buffer holds keeps the text terminated for strtod.
    char buffer[256] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe.get());
    // release() hands the pipe to this explicit pclose, which gives the exit status and keeps the
    // deleter from closing it a second time.
    if (pclose(pipe.release()) != 0 || got == 0) {
        std::fprintf(stderr, "the numpy reference failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::strtod(buffer, nullptr);
}

// Both times come in as seconds. The ratio is ours over numpy's, so 0.050 s against 0.100 s prints
// 0.50, and a value below 1 means ours is faster.
void line(const std::string& name, double ours, double reference) {
    std::printf("%-40s ours %8.1f ms   numpy %8.1f ms   ratio %.2f\n", name.c_str(), ours * 1e3,
                reference * 1e3, ours / reference);
    std::fflush(stdout);
}

} // namespace

int main() {
    const std::vector<int16_t> values = benchsupport::realisticVolume(kX, kY, kZ);
    ZuMappedImage volume(kX, kY, kZ, Depth::BP16);
    std::memcpy(volume.directVoxels()->data, values.data(), values.size() * sizeof(int16_t));

    // numpy reads these raw values back as little-endian 16-bit integers, so both sides work on
    // identical voxels.
    const std::string path = jsem::createTempFile("bench_zulib", ".i16").path;
    {
        auto out = jsem::FileOutputStream::create(path);
        out->write(values.data(), values.size() * sizeof(int16_t));
        out->close();
    }

    std::shared_ptr<ZuMappedImage> turned;
    const double ours1 = benchsupport::medianSeconds(
        [&] { turned = ZuLib::transformation(volume, ZuLib::T_DIR_YZX); }, [&] { turned.reset(); });
    // Axes (2, 0, 1) of a z, y, x array give x, z, y, so y becomes the fastest axis and the shape
    // (512, 256, 512). A transpose alone is just a view; ascontiguousarray forces the real copy.
    line("transformation T_DIR_YZX", ours1,
         numpySeconds(path, "return np.ascontiguousarray(a.transpose(2, 0, 1))"));

    ZuMappedImage bytes(kX, kY, kZ, Depth::BP8);
    const double ours2 = benchsupport::medianSeconds([&] { ZuLib::any2any(volume, bytes, true); });
    // The minimum maps to -128 and the maximum to 127. Adding one when the fraction reaches 0.5
    // rounds halves upwards: 0.5 gives 1, and -0.5 has floor -1 and gives 0.
    line("any2any BP16 -> BP8, stretched", ours2,
         numpySeconds(path, "mn, mx = int(a.min()), int(a.max())\n"
                            "    x = -128.0 + 255.0 * ((a - mn) / (mx - mn))\n"
                            "    f = np.floor(x)\n"
                            "    return (f + (x - f >= 0.5)).astype(np.int8)"));
    std::remove(path.c_str());
    return 0;
}
