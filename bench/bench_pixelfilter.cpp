// The pixel filters beside their field's references, in the same run:
// - applyConvolution with a 5 x 5 kernel on a 4096 x 4096 BP16 image beside
//   scipy.ndimage.convolve of the same int16 array and weights;
// - fftDouble of a 1024 x 1024 image beside numpy.fft.fft2 of it.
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

// Copies a row-major square into a new 16-bit image, pixel (x, y) coming from index y * side + x.
// The vector must hold at least side * side values.
std::shared_ptr<ZuMemoryPixelBufferm> imageOf(const std::vector<int16_t>& values, int32_t side) {
    auto image = std::make_shared<ZuMemoryPixelBufferm>(side, side, Depth::BP16);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            image->setValue(
                x, y, values[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)]);
    return image;
}

// Prefix of both reference scripts: it supplies the median_seconds helper they call, so it has to
// come before their own lines.
const std::string kTiming = R"(
import time
)" + std::string(benchsupport::kPythonMedianSeconds);

} // namespace

int main() {
    char pattern[] = "/tmp/bench_pixelfilter_XXXXXX";
    // mkdtemp replaces the X characters inside pattern itself, so made points into that array,
    // which must stay writable.
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return 1;
    const std::string dir = made;

    // Convolution: a scan-like slice, smooth structure with noise.
    constexpr int32_t kSide = 4096;
    const std::vector<int16_t> slice = benchsupport::realisticVolume(kSide, kSide, 1);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Python opens it. Each value takes two bytes, hence size() * 2.
    std::ofstream(dir + "/slice.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(slice.data()), static_cast<std::streamsize>(slice.size() * 2));
    const auto src = imageOf(slice, kSide);
    const ZuPixelFilter::Kernel kernel = ZuPixelFilter::mkGaussianFilter(1.0, 1.0, 5.0);
    {
        std::ofstream k(dir + "/kernel.txt");
        // Seventeen significant digits bring a double back exactly from text, so both sides
        // convolve with the same weights.
        k.precision(17);
        for (const auto& row : kernel) {
            for (double w : row)
                k << w << ' ';
            k << '\n';
        }
    }
    std::shared_ptr<fund::pixels::ZuPixels> out;
    // The result is released between runs, outside the timing, so no run pays for freeing the one
    // before.
    const double ours = benchsupport::medianSeconds(
        [&] { out = ZuPixelFilter::applyConvolution(*src, kernel, nullptr); }, [&] { out.reset(); });
    // Mode 'constant' treats pixels beyond the border as zero. The script spells out 4096 in its
    // reshape, so it must change together with kSide.
    const double scipy = benchsupport::pythonSeconds(kTiming + R"(
import sys
import numpy as np
import scipy.ndimage as ndi
d = sys.argv[1]
img = np.fromfile(d + '/slice.raw', dtype=np.int16).reshape(4096, 4096)
k = np.loadtxt(d + '/kernel.txt')
print(median_seconds(lambda: ndi.convolve(img, k, mode='constant')))
)",
                                                     dir);
    // Both times are divided into the same 16.78 megapixels, so the reported ratio equals the
    // inverse ratio of the times.
    const double mpix = static_cast<double>(kSide) * kSide / 1e6;
    benchsupport::report("applyConvolution 5x5 4096x4096 BP16", mpix / ours, mpix / scipy, "Mpx/s");

    // FFT: the centre of the same slice.
    constexpr int32_t kFft = 1024;
    std::vector<int16_t> centre(static_cast<size_t>(kFft) * kFft);
    // The offset 1536 is (4096 - 1024) / 2, so rows and columns 1536 to 2559 of the slice are
    // taken.
    for (int32_t y = 0; y < kFft; ++y)
        for (int32_t x = 0; x < kFft; ++x)
            centre[static_cast<size_t>(y) * kFft + static_cast<size_t>(x)] =
                slice[static_cast<size_t>(y + 1536) * kSide + static_cast<size_t>(x + 1536)];
    std::ofstream(dir + "/centre.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(centre.data()), static_cast<std::streamsize>(centre.size() * 2));
    const auto fftSrc = imageOf(centre, kFft);
    // The three output images are allocated once, before the timing, and reused by every run.
    ZuMemoryPixelBufferm re(kFft, kFft, Depth::BP64D), im(kFft, kFft, Depth::BP64D),
        power(kFft, kFft, Depth::BP64D);
    const double oursFft =
        benchsupport::medianSeconds([&] { ZuPixelFilter::fftDouble(*fftSrc, re, im, power); });
    // The conversion to float64 happens while loading, outside the lambda, so only the transform
    // is timed. As above, the literal 1024 must match kFft.
    const double numpy = benchsupport::pythonSeconds(kTiming + R"(
import sys
import numpy as np
d = sys.argv[1]
img = np.fromfile(d + '/centre.raw', dtype=np.int16).reshape(1024, 1024).astype(np.float64)
print(median_seconds(lambda: np.fft.fft2(img)))
)",
                                                     dir);
    const double mfft = static_cast<double>(kFft) * kFft / 1e6;
    benchsupport::report("fftDouble 1024x1024", mfft / oursFft, mfft / numpy, "Mpx/s");

    // The files go first because a directory can be removed only when empty; one left behind,
    // reference.py included, would keep it in /tmp.
    std::remove((dir + "/slice.raw").c_str());
    std::remove((dir + "/centre.raw").c_str());
    std::remove((dir + "/kernel.txt").c_str());
    std::remove((dir + "/reference.py").c_str());
    std::remove(dir.c_str());
    return 0;
}
