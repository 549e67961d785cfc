// Opening images through the universal image: a 4096 x 4096 PNG and P6 and a
// 512 x 512 x 256 16-bit gzipped MI volume, beside Pillow's
// Image.open().load() (timed inside Python, without its start-up) and
// gzip -dc, and beside the format's own reader to show what trying the
// earlier readers costs.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "BenchSupport.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/jimg/ZuJImg.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace {

using namespace zupkg::fund;
using Depth = voxels::ZuConstVoxels::Depth;

// The Python text in makePictures carries its own n = 4096, so the two must change together. This
// one feeds the printed size and the Mpixel count; a mismatch would skew every picture rate
// without any error.
constexpr int32_t kSide = 4096;
constexpr int32_t kVx = 512, kVy = 512, kVz = 256;

// Median seconds of Image.open(path).load() over five runs after a warm-up,
// measured by Python itself.
double pillowSeconds(const std::string& path) {
    // The script sits inside double quotes for the shell, so its Python strings use single quotes
    // only. The path follows as sys.argv[1], in single quotes of its own. The first once() is the
    // warm-up and its time is dropped; im.load() is inside the timed span because Image.open alone
    // only reads the header.
    std::string command = "/usr/bin/python3 -c \"import sys, time, statistics\n"
                          "from PIL import Image\n"
                          "Image.MAX_IMAGE_PIXELS = None\n"
                          "def once():\n"
                          "    t = time.perf_counter(); im = Image.open(sys.argv[1]); im.load()\n"
                          "    return time.perf_counter() - t\n"
                          "once()\n"
                          "print(statistics.median(once() for _ in range(5)))\" '" +
                          path + "'";
    std::FILE* p = popen(command.c_str(), "r");
    double seconds = 0;
    // A missing or unreadable answer leaves seconds at 0 and the run goes on, so a message on
    // stderr is what tells it from a measured time.
    if (p == nullptr || std::fscanf(p, "%lf", &seconds) != 1) std::fprintf(stderr, "Pillow did not answer\n");
    if (p) pclose(p);
    return seconds;
}

// A photograph-like picture (smooth gradients and a little noise), as PNG and P6.
void makePictures(const std::string& png, const std::string& ppm) {
    // The generator has a fixed seed, so each run codes the same pixels. Red steps by one every 16
    // columns: x = 160 gives 10 plus a noise of 0 to 7, hence 10 to 17, and x = 4095 with noise 3
    // gives 258, which wraps to 2. Pillow picks the format from the file suffix, so the two paths
    // must end in .png and .ppm.
    std::string command =
        "/usr/bin/python3 -c \"import sys, numpy\n"
        "from PIL import Image\n"
        "n = 4096\n"
        "y, x = numpy.mgrid[0:n, 0:n]\n"
        "rng = numpy.random.default_rng(7)\n"
        "noise = rng.integers(0, 8, (n, n))\n"
        "r = (x // 16 + noise) % 256; g = (y // 16 + noise) % 256; b = ((x + y) // 32) % 256\n"
        "im = Image.fromarray(numpy.dstack([r, g, b]).astype(numpy.uint8), 'RGB')\n"
        "im.save(sys.argv[1]); im.save(sys.argv[2])\" '" +
        png + "' '" + ppm + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "making the pictures failed\n");
}

// A scan-like volume: a smooth body in air, with a little noise.
void makeVolume(const std::string& path) {
    // The local pointer keeps its concrete type so that directVoxels can hand out the raw 16-bit
    // block to fill.
    auto storage = std::make_shared<voxels::ZuMemoryVoxelBufferm>(kVx, kVy, kVz, Depth::BP16);
    auto* values = static_cast<int16_t*>(storage->directVoxels()->data);
    std::vector<int16_t> v = benchsupport::realisticVolume(kVx, kVy, kVz);
    // One copy for the whole volume holds only while the rows lie end to end, that is while the
    // row length of the buffer equals kVx. A buffer with padded rows would need a copy per row.
    std::memcpy(values, v.data(), v.size() * sizeof(int16_t));
    // The voxels are filled before the image is built around them, so the file gets the finished
    // values whichever way the image holds the buffer.
    mi::ZuMappedImage(std::shared_ptr<voxels::ZuVoxelBuffer>(storage)).writeVoxels(path);
}

} // namespace

int main() {
    using benchsupport::medianCommandSeconds;
    using benchsupport::medianSeconds;
    using benchsupport::report;

    // The readers tried before the right one fail silently, as in any program.
    debug::ZuDebug::selectExceptionTreater(debug::ZuDebug::ET_NO_OPERATION);
    // The suffixes matter: makePictures relies on them to get a PNG and a P6. The files stay
    // registered until deleteRegisteredFiles at the end of main.
    std::string png = jsem::createTempFile("bench_uimg", ".png").path;
    std::string ppm = jsem::createTempFile("bench_uimg", ".ppm").path;
    std::string migz = jsem::createTempFile("bench_uimg", ".mi.gz").path;
    makePictures(png, ppm);
    makeVolume(migz);
    std::printf("files in %s: %d x %d PNG and P6, %d x %d x %d BP16 MI.gz\n", jsem::tempDirectory().c_str(),
                kSide, kSide, kVx, kVy, kVz);

    // Starting from a double keeps the product out of integer arithmetic: 4096 x 4096 / 1e6 is
    // 16.777216 Mpixel, and the volume below comes to 67.108864 Mvoxel.
    const double pictureMPix = double{kSide} * kSide / 1e6;
    const double volumeMVox = double{kVx} * kVy * kVz / 1e6;
    // These two outlive the timed lambdas on purpose. Each run leaves its image here, and the
    // second lambda releases it, so that freeing the voxels is not counted as reading time.
    std::shared_ptr<uimg::ZuUniversalImage> front;
    std::shared_ptr<voxels::ZuVoxels> direct;
    auto viaFront = [&](const std::string& path) {
        return medianSeconds(
            [&] {
                // A new image for each run keeps anything learnt from the previous file out of the
                // measurement; its construction is part of the timed work.
                front = std::make_shared<uimg::ZuUniversalImage>();
                front->readVoxels(path);
            },
            [&] { front.reset(); });
    };
    // The reader type differs per format, so make is a generic parameter that returns a shared
    // pointer to the concrete class; direct then holds it through the common base.
    auto viaOwn = [&](auto make, const std::string& path) {
        return medianSeconds(
            [&] {
                auto image = make();
                image->readVoxels(path);
                // Without this second owner the image would be destroyed when the lambda returns,
                // still inside the timed span.
                direct = image;
            },
            [&] { direct.reset(); });
    };

    // Each format is timed three ways on one file, then turned into rates. Both rates share the
    // same pixel count, so their quotient is the inverse quotient of the times: 0.2 s against 0.1
    // s shows as half the rate.
    double pngFront = viaFront(png);
    double pngOwn = viaOwn([] { return std::make_shared<jimg::ZuJImg>(); }, png);
    double pngPillow = pillowSeconds(png);
    report("PNG 4096^2, front end vs Pillow", pictureMPix / pngFront, pictureMPix / pngPillow, "Mpixel/s");
    report("PNG 4096^2, front end vs codec image alone", pictureMPix / pngFront, pictureMPix / pngOwn,
           "Mpixel/s");

    double ppmFront = viaFront(ppm);
    double ppmOwn = viaOwn([] { return std::make_shared<pnm::ZuPnm>(); }, ppm);
    double ppmPillow = pillowSeconds(ppm);
    report("P6 4096^2, front end vs Pillow", pictureMPix / ppmFront, pictureMPix / ppmPillow, "Mpixel/s");
    report("P6 4096^2, front end vs PNM image alone", pictureMPix / ppmFront, pictureMPix / ppmOwn,
           "Mpixel/s");

    double miFront = viaFront(migz);
    double miOwn = viaOwn([] { return std::make_shared<mi::ZuMappedImage>(); }, migz);
    // gzip only decompresses and builds no image, yet its time is divided into the same voxel
    // count so that the two rates can be compared.
    double gunzip = medianCommandSeconds({"gzip", "-dc", migz});
    report("MI.gz 512x512x256, front end vs gzip -dc", volumeMVox / miFront, volumeMVox / gunzip, "Mvoxel/s");
    report("MI.gz 512x512x256, front end vs MI image alone", volumeMVox / miFront, volumeMVox / miOwn,
           "Mvoxel/s");
    std::printf(
        "goals: within 1.2 x of Pillow and of gzip; the earlier readers add under 5 %% to the own reader\n");
    // This must come after the last measurement, since the readers and gzip open the files anew
    // for each run.
    jsem::deleteRegisteredFiles();
    return 0;
}
