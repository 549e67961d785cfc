// The in-place smoothing, the convolution and the edge operators beside
// their field's references, in the same run:
// - gaussian with sigma 2 and size factor 5 (an 11 x 11 kernel) on a
//   2048 x 2048 BP16 image beside scipy.ndimage.gaussian_filter (sigma 2,
//   radius 5) of the image in float64, as its users call it, and OpenCV's
//   GaussianBlur (11 x 11, sigma 2) of the float64 and of the int16 image;
// - applyConvolution with a 5 x 5 kernel beside scipy.ndimage.convolve of
//   the float64 image and OpenCV's filter2D of it with the flipped kernel;
// - sobelFilter (gx, gy, magnitude and direction) of that image, and of it
//   with ten times the contrast, beside OpenCV's Sobel in x and y and
//   cartToPolar.
// Ours runs on one thread, and so do the references (OpenCV's threads are
// set to 1). They time themselves inside python3 (median of 5 after a
// warm-up), so interpreter start-up, file reading and the conversion to
// float64 are not counted.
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
f64 = img.astype(np.float64)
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
    const double mpix = static_cast<double>(kSide) * kSide / 1e6;

    // In place: the image is restored, untimed, after each run.
    ZuMemoryPixelBufferm img(kSide, kSide, Depth::BP16);
    fill(img, slice);
    const double ours = benchsupport::medianSeconds([&] { ZuPixelFilter::gaussian(img, 2.0, 2.0, 5.0); },
                                                    [&] { fill(img, slice); });
    const double scipy = benchsupport::pythonSeconds(kTiming + R"(
import scipy.ndimage as ndi
print(median_seconds(lambda: ndi.gaussian_filter(f64, 2.0, truncate=2.5, mode='constant')))
)",
                                                     dir);
    const double opencv = benchsupport::pythonSeconds(kTiming + R"(
import cv2
cv2.setNumThreads(1)
print(median_seconds(lambda: cv2.GaussianBlur(f64, (11, 11), 2.0)))
)",
                                                      dir);
    const double opencv16 = benchsupport::pythonSeconds(kTiming + R"(
import cv2
cv2.setNumThreads(1)
print(median_seconds(lambda: cv2.GaussianBlur(img, (11, 11), 2.0)))
)",
                                                        dir);
    benchsupport::report("gaussian 11x11 2048x2048 BP16 / scipy", mpix / ours, mpix / scipy, "Mpx/s");
    benchsupport::report("   / OpenCV GaussianBlur float64", mpix / ours, mpix / opencv, "Mpx/s");
    benchsupport::report("   / OpenCV GaussianBlur int16", mpix / ours, mpix / opencv16, "Mpx/s");

    // A 5 x 5 kernel that is not separable: a Gaussian with a tilted ridge.
    ZuPixelFilter::Kernel k5 = ZuPixelFilter::mkGaussianFilter(1.0, 1.0, 5.0);
    for (size_t i = 0; i < 5; ++i)
        k5[i][i] += 0.02 * static_cast<double>(i + 1);
    {
        std::ofstream k(dir + "/kernel5.txt");
        k.precision(17);
        for (const auto& row : k5) {
            for (double w : row)
                k << w << ' ';
            k << '\n';
        }
    }
    const auto out5 = std::make_shared<ZuMemoryPixelBufferm>(kSide, kSide, Depth::BP16);
    const double ours5 = benchsupport::medianSeconds([&] { ZuPixelFilter::applyConvolution(img, k5, out5); });
    const double scipy5 = benchsupport::pythonSeconds(kTiming + R"(
import scipy.ndimage as ndi
k = np.loadtxt(d + '/kernel5.txt')
print(median_seconds(lambda: ndi.convolve(f64, k, mode='constant')))
)",
                                                      dir);
    const double opencv5 = benchsupport::pythonSeconds(kTiming + R"(
import cv2
cv2.setNumThreads(1)
k = np.ascontiguousarray(np.loadtxt(d + '/kernel5.txt')[::-1, ::-1])
print(median_seconds(lambda: cv2.filter2D(f64, -1, k, borderType=cv2.BORDER_CONSTANT)))
)",
                                                       dir);
    benchsupport::report("applyConvolution 5x5 2048x2048 BP16 / scipy", mpix / ours5, mpix / scipy5, "Mpx/s");
    benchsupport::report("   / OpenCV filter2D float64", mpix / ours5, mpix / opencv5, "Mpx/s");

    ZuMemoryPixelBufferm gx(kSide, kSide, Depth::BP32), gy(kSide, kSide, Depth::BP32),
        mag(kSide, kSide, Depth::BP32), dir2(kSide, kSide, Depth::BP32);
    const double oursSobel =
        benchsupport::medianSeconds([&] { ZuPixelFilter::sobelFilter(img, gx, gy, mag, dir2, 100.0); });
    const double opencvSobel = benchsupport::pythonSeconds(kTiming + kOpenCvSobel, dir);
    benchsupport::report("sobelFilter 2048x2048 BP16", mpix / oursSobel, mpix / opencvSobel, "Mpx/s");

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
    std::remove((dir + "/kernel5.txt").c_str());
    std::remove((dir + "/reference.py").c_str());
    std::remove(dir.c_str());
    return 0;
}
