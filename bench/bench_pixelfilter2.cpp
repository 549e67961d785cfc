// The in-place smoothing and the edge operators beside their field's
// references, in the same run:
// - gaussian with sigma 2 and size factor 5 (an 11 x 11 kernel) on a
//   2048 x 2048 BP16 image beside scipy.ndimage.convolve of the same int16
//   array and weights;
// - sobelFilter (gx, gy, magnitude and direction) of that image, and of it
//   with ten times the contrast, beside OpenCV's Sobel in x and y and
//   cartToPolar.
// The references time themselves inside python3 (median of 5 after a
// warm-up), so interpreter start-up and file reading are not counted.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

using namespace zupkg;
using Depth = fund::voxels::ZuConstVoxels::Depth;
using fund::pixels::ZuMemoryPixelBufferm;
using tk::ImageFilter::ZuPixelFilter;

namespace {

constexpr int32_t kSide = 2048;

void fill(ZuMemoryPixelBufferm& image, const std::vector<int16_t>& values) {
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            image.setValue(x, y, values[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)]);
}

const std::string kTiming = R"(
import sys
import time
import numpy as np
d = sys.argv[1]
img = np.fromfile(d + '/slice.raw', dtype=np.int16).reshape(2048, 2048)
)" + std::string(benchsupport::kPythonMedianSeconds);

// OpenCV's Sobel in x and y and cartToPolar of the image in slice.raw.
const char* const kOpenCvSobel = R"(
import cv2
cv2.setNumThreads(1)
def sobel():
    sx = cv2.Sobel(img, cv2.CV_32F, 1, 0, ksize=3)
    sy = cv2.Sobel(img, cv2.CV_32F, 0, 1, ksize=3)
    return cv2.cartToPolar(sx, sy, angleInDegrees=True)
print(median_seconds(sobel))
)";

} // namespace

int main() {
    char pattern[] = "/tmp/bench_pixelfilter2_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return 1;
    const std::string dir = made;

    // A scan-like slice: smooth structure with noise.
    const std::vector<int16_t> slice = benchsupport::realisticVolume(kSide, kSide, 1);
    std::ofstream(dir + "/slice.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(slice.data()), static_cast<std::streamsize>(slice.size() * 2));
    const ZuPixelFilter::Kernel kernel = ZuPixelFilter::mkGaussianFilter(2.0, 2.0, 5.0);
    {
        std::ofstream k(dir + "/kernel.txt");
        k.precision(17);
        for (const auto& row : kernel) {
            for (double w : row)
                k << w << ' ';
            k << '\n';
        }
    }
    const double mpix = static_cast<double>(kSide) * kSide / 1e6;

    // In place: the image is restored, untimed, after each run.
    ZuMemoryPixelBufferm img(kSide, kSide, Depth::BP16);
    fill(img, slice);
    const double ours = benchsupport::medianSeconds([&] { ZuPixelFilter::gaussian(img, 2.0, 2.0, 5.0); },
                                                    [&] { fill(img, slice); });
    const double scipy = benchsupport::pythonSeconds(kTiming + R"(
import scipy.ndimage as ndi
k = np.loadtxt(d + '/kernel.txt')
print(median_seconds(lambda: ndi.convolve(img, k, mode='constant')))
)",
                                                     dir);
    benchsupport::report("gaussian 11x11 2048x2048 BP16", mpix / ours, mpix / scipy, "Mpx/s");

    ZuMemoryPixelBufferm gx(kSide, kSide, Depth::BP32), gy(kSide, kSide, Depth::BP32),
        mag(kSide, kSide, Depth::BP32), dir2(kSide, kSide, Depth::BP32);
    const double oursSobel =
        benchsupport::medianSeconds([&] { ZuPixelFilter::sobelFilter(img, gx, gy, mag, dir2, 100.0); });
    const double opencv = benchsupport::pythonSeconds(kTiming + kOpenCvSobel, dir);
    benchsupport::report("sobelFilter 2048x2048 BP16", mpix / oursSobel, mpix / opencv, "Mpx/s");

    // The same slice with ten times the contrast and noise, as a scanner
    // with a sharper kernel gives: most gradients are too large for the
    // look-up of small ones, so this measures the direction computed.
    std::vector<int16_t> sharp(slice.size());
    for (size_t i = 0; i < slice.size(); ++i)
        sharp[i] = static_cast<int16_t>(100 + (slice[i] - 100) * 10);
    std::ofstream(dir + "/slice.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(sharp.data()), static_cast<std::streamsize>(sharp.size() * 2));
    fill(img, sharp);
    const double oursSharp =
        benchsupport::medianSeconds([&] { ZuPixelFilter::sobelFilter(img, gx, gy, mag, dir2, 100.0); });
    const double opencvSharp = benchsupport::pythonSeconds(kTiming + kOpenCvSobel, dir);
    benchsupport::report("sobelFilter 2048x2048 BP16, contrast x10", mpix / oursSharp, mpix / opencvSharp,
                         "Mpx/s");

    std::remove((dir + "/slice.raw").c_str());
    std::remove((dir + "/kernel.txt").c_str());
    std::remove((dir + "/reference.py").c_str());
    std::remove(dir.c_str());
    return 0;
}
