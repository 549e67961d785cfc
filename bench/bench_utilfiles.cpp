// The animated GIF writer beside Pillow's save(save_all=True), and isotropic
// resampling beside scipy.ndimage.zoom(order=1) along z, on the same data in
// the same run. Each reference times its own work inside Python (median of
// 5 after a warm-up), so interpreter start-up and data loading stay out of it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "jsem/FileStream.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"
#include "zupkg/tk/Stdlib/ZuVoxelIsotropizer.hpp"

using zupkg::fund::mi::ZuMappedImage;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// Scripts, raw inputs and both GIFs share this folder under fixed names, so a later run overwrites
// them. The path goes unquoted into shell commands and must hold no spaces.
const std::string kDir = "/tmp/zu_bench_utilfiles";

// The arguments are the raw file, frame count, height, width and output path. The appended text
// times a function called run, so that name must stay. Frames are built outside run and are not
// timed; the first one does the saving, so only frames[1:] are appended.
const std::string kPillowGif = R"(
import sys, time
import numpy as np
from PIL import Image
n, h, w = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
a = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(n, h, w, 3)
frames = [Image.fromarray(a[i], 'RGB') for i in range(n)]
out = sys.argv[5]
def run():
    frames[0].save(out, save_all=True, append_images=frames[1:], duration=100, loop=0)
)" + std::string(benchsupport::kPythonMedianOfRun);

// Only the z axis is scaled: with a ratio of 2.5, 100 slices become 250 while rows and columns
// keep their size. order=1 means linear interpolation.
const std::string kScipyZoom = R"(
import sys, time
import numpy as np
from scipy import ndimage
n, h, w, ratio = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
a = np.fromfile(sys.argv[1], dtype=np.int16).reshape(n, h, w)
def run():
    return ndimage.zoom(a, (ratio, 1, 1), order=1)
)" + std::string(benchsupport::kPythonMedianOfRun);

// Returns the seconds printed by the script. The script file is rewritten on each call, so calls
// must follow one another and not overlap.
double pythonSeconds(const std::string& script, const std::vector<std::string>& args) {
    const std::string path = kDir + "/script.py";
    benchsupport::writeFile(path, script);
    // Arguments are joined by plain spaces for the shell, so each must be a single word without
    // special characters.
    std::string command = "/usr/bin/python3 " + path;
    for (const std::string& a : args)
        command += " " + a;
    int status = 0;
    const std::string out = benchsupport::commandOutput(command, &status);
    // A ratio against a missing reference would mean nothing, so the whole benchmark stops here
    // with the command shown.
    if (status != 0 || out.empty()) {
        std::fprintf(stderr, "the reference failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::atof(out.c_str());
}

void writeBytes(const std::string& path, const void* data, size_t n) {
    auto out = jsem::FileOutputStream::create(path);
    out->write(data, n);
    // Closed before returning, because Python opens the file next and must find all its bytes.
    out->close();
}

// Takes seconds and prints milliseconds. The ratio is one of times, so below 1 means ours is
// faster: 0.05 s against 0.1 s prints 50.0, 100.0 and 0.50.
void line(const std::string& name, double ours, double reference) {
    std::printf("%-58s ours %8.1f ms   reference %8.1f ms   ratio %.2f\n", name.c_str(), ours * 1e3,
                reference * 1e3, ours / reference);
    std::fflush(stdout);
}

// 64 frames of a scene of soft shapes drifting over a gradient, each frame
// drawn in a palette of at most 256 colours (6 x 7 x 6 levels).
ZuMappedImage animation(int32_t n, int32_t side, std::vector<uint8_t>& rgb) {
    // Fills the image and rgb with the same pixels. The bytes run by frame, row and column with
    // three per pixel, which is the shape the Pillow script gives them; 64 frames of 256 x 256
    // take 12,582,912 bytes.
    ZuMappedImage v(side, side, n, Depth::BP32);
    rgb.resize(static_cast<size_t>(n) * side * side * 3);
    size_t k = 0;
    for (int32_t z = 0; z < n; ++z)
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                // The centre moves on a circle of radius 0.3 side. At 0.1 radian a frame, frame 63
                // stands at 6.3, so 64 frames make about one full turn.
                const double t = z * 0.1;
                const double cx = side * (0.5 + 0.3 * std::cos(t)), cy = side * (0.5 + 0.3 * std::sin(t));
                const double d = std::hypot(x - cx, y - cy) / side;
                // Flat up to a quarter of the side, then an exponential fall that starts at 1, so
                // there is no step at the rim. At d = 0.35 it is exp(-1.2), about 0.30.
                const double body = d < 0.25 ? 1.0 : std::exp(-(d - 0.25) * 12);
                const int r = static_cast<int>(std::lround(5 * (0.3 + 0.7 * body) * x / side));
                const int g = static_cast<int>(std::lround(6 * (0.5 + 0.5 * std::sin(y * 0.03 + t))));
                const int b = static_cast<int>(std::lround(5 * body));
                // The factors spread the levels over a byte: 5 x 51 = 255 for red and blue, 6 x 42
                // = 252 for green. There are 6 x 7 x 6 = 252 possible colours, which fit one GIF
                // palette.
                const int R = r * 51, G = g * 42, B = b * 51;
                // Red goes in the lowest byte: R = 255, G = 42, B = 51 packs to 255 + 10752 +
                // 3342336 = 3353343.
                v.setValue(x, y, z, R | G << 8 | B << 16);
                rgb[k++] = static_cast<uint8_t>(R);
                rgb[k++] = static_cast<uint8_t>(G);
                rgb[k++] = static_cast<uint8_t>(B);
            }
    return v;
}

} // namespace

int main() {
    std::system(("mkdir -p " + kDir).c_str());
    zupkg::fund::debug::ZuDebug::setPrinter(nullptr);

    {
        const int32_t n = 64, side = 256;
        std::vector<uint8_t> rgb;
        const ZuMappedImage v = animation(n, side, rgb);
        writeBytes(kDir + "/frames.rgb", rgb.data(), rgb.size());
        const std::string ours = kDir + "/ours.gif";
        const double t = benchsupport::medianSeconds(
            [&] { zupkg::tk::Stdlib::ZuLib::writeAnimationGif(v, 10, 0, 4, ours); });
        const double ref =
            pythonSeconds(kPillowGif, {kDir + "/frames.rgb", std::to_string(n), std::to_string(side),
                                       std::to_string(side), kDir + "/pillow.gif"});
        line("writeAnimationGif 64 x 256 x 256 vs Pillow save_all", t, ref);
        // The sizes are shown beside the times because a writer can gain speed by compressing
        // less.
        std::printf("  sizes: ours %ld bytes, Pillow %ld bytes\n",
                    static_cast<long>(std::filesystem::file_size(ours)),
                    static_cast<long>(std::filesystem::file_size(kDir + "/pillow.gif")));
    }
    {
        const int32_t nx = 512, ny = 512, nz = 100;
        const std::vector<int16_t> values = benchsupport::realisticVolume(nx, ny, nz);
        writeBytes(kDir + "/volume.i16", values.data(), values.size() * sizeof(int16_t));
        ZuMappedImage v(nx, ny, nz, Depth::BP16);
        size_t i = 0;
        // x runs fastest, as in the values just written to the file, so both sides resample
        // identical voxels.
        for (int32_t z = 0; z < nz; ++z)
            for (int32_t y = 0; y < ny; ++y)
                for (int32_t x = 0; x < nx; ++x)
                    v.setValue(x, y, z, values[i++]);
        // The slice distance over the pixel size, 1.0 / 0.4 = 2.5, is the ratio handed to scipy
        // below; change one and the other must follow.
        zupkg::tk::Stdlib::ZuVoxelIsotropizer iso(0.4, 0.4, 1.0);
        std::shared_ptr<ZuMappedImage> out;
        // The result is dropped in the second lambda, so freeing it is not timed.
        const double t =
            benchsupport::medianSeconds([&] { out = iso.createIsotropicImage(v); }, [&] { out.reset(); });
        const double ref = pythonSeconds(kScipyZoom, {kDir + "/volume.i16", std::to_string(nz),
                                                      std::to_string(ny), std::to_string(nx), "2.5"});
        line("createIsotropicImage 512 x 512 x 100 BP16 x2.5 vs scipy zoom", t, ref);
    }
    return 0;
}
