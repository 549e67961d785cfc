// The inverse 2D transform of ZuPixelFilter, double-valued pixel images and
// the power-of-two window side.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelAccess.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace zupkg::tk::ImageFilter {

using namespace pixelaccess;

namespace {

bool powerOfTwo(int64_t n) {
    // Subtracting 1 flips the lowest set bit and those below it, so the mask is 0 only for a
    // single bit: 8 & 7 is 0, 6 & 5 is 4. The test n >= 1 keeps out 0, which the mask alone would
    // let through.
    return n >= 1 && (n & (n - 1)) == 0;
}

// The radix-2 transform indexes past its buffer for any other size.
void checkOutSizes(const ZuConstPixels& out) {
    if (!powerOfTwo(out.xsize()) || !powerOfTwo(out.ysize()))
        throw ZuImageFilterException("ifft: the output of " + std::to_string(out.xsize()) + " x " +
                                     std::to_string(out.ysize()) +
                                     " pixels is not a power of two on each side");
}

void checkArray(const ZuPixelFilter::Spectrum& a, int32_t xs, int32_t ys, const char* name) {
    // The outer length is settled first and fits also guards the loop, so no column beyond the
    // array is read. Longer arrays pass and their surplus is ignored.
    bool fits = a.size() >= static_cast<size_t>(xs);
    for (int32_t x = 0; fits && x < xs; ++x)
        fits = a[static_cast<size_t>(x)].size() >= static_cast<size_t>(ys);
    if (!fits)
        throw jsem::IndexError(std::string("ifft: the array ") + name + " does not hold [" +
                               std::to_string(xs) + "][" + std::to_string(ys) + "] values");
}

void checkImage(const ZuConstPixels& p, int32_t xs, int32_t ys, const char* name) {
    if (p.xsize() < xs || p.ysize() < ys)
        throw jsem::IndexError(std::string("ifft: ") + name + " of " + std::to_string(p.xsize()) + " x " +
                               std::to_string(p.ysize()) + " pixels does not hold " + std::to_string(xs) +
                               " x " + std::to_string(ys));
}

// Arrays [x][y] of out's sizes from f(image, x, y), x outer.
template <class F> ZuPixelFilter::Spectrum arrayOf(const ZuConstPixels& p, int32_t xs, int32_t ys, F&& f) {
    ZuPixelFilter::Spectrum a(static_cast<size_t>(xs), std::vector<double>(static_cast<size_t>(ys)));
    withReader(p, [&](auto rd) {
        for (int32_t x = 0; x < xs; ++x)
            for (int32_t y = 0; y < ys; ++y)
                a[static_cast<size_t>(x)][static_cast<size_t>(y)] = f(rd, x, y);
    });
    return a;
}

} // namespace

// Indices run [x][y] in re and im. Everything is checked and transformed in a private buffer
// first, so a refused call leaves out untouched.
ZuPixels& ZuPixelFilter::ifft(const Spectrum& re, const Spectrum& im, ZuPixels& out) {
    checkOutSizes(out);
    const int32_t xs = out.xsize(), ys = out.ysize();
    checkArray(re, xs, ys, "re");
    checkArray(im, xs, ys, "im");
    const size_t count = static_cast<size_t>(xs) * static_cast<size_t>(ys);
    // The buffer counts from 1 and slot 0 stays unused. Real and imaginary parts alternate with x
    // running fastest: for xs = 4, pixel (1, 2) has its real part at 1 + 2 * (2 * 4 + 1) = 19 and
    // its imaginary part at 20.
    std::vector<double> data(2 * count + 1, 0.0);
    size_t k = 1;
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x, k += 2) {
            data[k] = re[static_cast<size_t>(x)][static_cast<size_t>(y)];
            data[k + 1] = im[static_cast<size_t>(x)][static_cast<size_t>(y)];
        }
    // The sizes are 1-based too, hence the leading 0, and ys precedes xs because x varies fastest
    // in the buffer.
    _fourn(data, {0, ys, xs}, 2, -1);
    const auto n = static_cast<double>(count);
    withWriter(out, [&](auto wr) {
        // Starting at 1 in steps of 2 visits the real parts alone; the imaginary parts of the
        // result are dropped.
        size_t i = 1;
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x, i += 2)
                wr.set(x, y, halfUp(data[i] / n));
    });
    return out;
}

ZuPixels& ZuPixelFilter::ifftDouble(const ZuConstPixels& re, const ZuConstPixels& im, ZuPixels& out) {
    checkOutSizes(out);
    const int32_t xs = out.xsize(), ys = out.ysize();
    checkImage(re, xs, ys, "re");
    checkImage(im, xs, ys, "im");
    auto get = [](auto rd, int32_t x, int32_t y) { return rd.getDouble(x, y); };
    // Both images are copied into arrays before out is written, so out may be the same image as re
    // or im.
    return ifft(arrayOf(re, xs, ys, get), arrayOf(im, xs, ys, get), out);
}

ZuPixels& ZuPixelFilter::ifft(const ZuConstPixels& re, const ZuConstPixels& im, double scale, ZuPixels& out) {
    checkOutSizes(out);
    const int32_t xs = out.xsize(), ys = out.ysize();
    checkImage(re, xs, ys, "re");
    checkImage(im, xs, ys, "im");
    // In reals: 2t as a 32-bit product wraps for BP32 parts.
    const double t = static_cast<double>(re.maxLimitValue()) - 2;
    auto decode = [&](auto rd, int32_t x, int32_t y) {
        // This reduces to scale * v / t for a stored value v: with t = 100 and scale = 4, 50 gives
        // 2 * 4 * 150 / 200 - 4 = 2, 0 gives 0 and -100 gives -4.
        return 2 * scale * (t + rd.get(x, y)) / (2 * t) - scale;
    };
    return ifft(arrayOf(re, xs, ys, decode), arrayOf(im, xs, ys, decode), out);
}

ZuPixelFilter::PixelsRef ZuPixelFilter::toDoublePixels(const ZuConstPixels& src) {
    return toDoublePixels(src, nullptr);
}

ZuPixelFilter::PixelsRef ZuPixelFilter::toDoublePixels(const ZuConstPixels& src, PixelsRef dst) {
    // A given dst is filled and returned itself; it must hold src's width and height, and pixels
    // beyond them are not written.
    if (!dst) dst = std::make_shared<fund::mi::ZuMappedImage>(src.xsize(), src.ysize(), 1, Depth::BP32);
    for (int32_t y = 0; y < src.ysize(); ++y)
        for (int32_t x = 0; x < src.xsize(); ++x)
            dst->setDoubleValue(x, y, src.getValue(x, y));
    return dst;
}

int32_t ZuPixelFilter::maximumPowerOf2Under(int32_t value, int32_t limit) {
    if (limit <= 1) return 0;
    // Shifts stay in 64 bits; past 2^62 no int value can be exceeded anyway.
    int64_t p = int64_t{1} << std::min(limit - 1, 62);
    // Finds the first power above value and returns half of it: 100 stops at 128 and gives 64, 64
    // also gives 64, and values below 2 give 1. The limit caps the search: with limit = 5 the last
    // power tried is 16, so 100 gives 8.
    for (int32_t i = 1; i <= limit - 1 && i < 63; ++i)
        if (value < (int64_t{1} << i)) {
            p = int64_t{1} << i;
            break;
        }
    return static_cast<int32_t>(p / 2);
}

} // namespace zupkg::tk::ImageFilter
