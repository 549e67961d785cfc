// The static library of 2D filters on pixel images. One class, its families
// declared in the sections below and implemented in ZuPixelFilter<Family>.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/tk/ImageFilter/ZuImageFilterException.hpp"

namespace zupkg::tk::ImageFilter {

class ZuPixelFilter {
public:
    ZuPixelFilter() = default;

    // ---------------------------------------------------------------------
    // Constants, convolution, smoothing and median (ZuPixelFilterConvolution.cpp)
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // FFT and frequency masks (ZuPixelFilterFFT.cpp)
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Colour conversions (ZuPixelFilterColor.cpp)
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Edge following, line segments and affine fit (ZuPixelFilterEdges.cpp)
    // ---------------------------------------------------------------------

    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================

    // ---------------------------------------------------------------------
    // Binary morphology, distance transform and connectivity (ZuPixelFilterBinary.cpp)
    // ---------------------------------------------------------------------
    // These work on the current slice. The neighbourhood operations compute
    // the interior only (1 <= x <= xsize - 2, 1 <= y <= ysize - 2); new
    // targets are one-slice in-memory images of the source's sizes and depth.

    // The first non-zero neighbour's value (4 neighbours for connectivity 4,
    // 8 for any other) written to dst; the pixel's own value is not read and
    // a pixel without one is left as it was. A null dst is made new.
    static std::shared_ptr<fund::pixels::ZuPixels>
    __dilation(const fund::pixels::ZuConstPixels& src, int32_t connectivity,
               std::shared_ptr<fund::pixels::ZuPixels> dst = nullptr);
    // A non-zero pixel whose 4 (connectivity 4) or 8 neighbours are all
    // non-zero copied to dst; nothing written elsewhere.
    static std::shared_ptr<fund::pixels::ZuPixels>
    __erosion(const fund::pixels::ZuConstPixels& src, int32_t connectivity,
              std::shared_ptr<fund::pixels::ZuPixels> dst = nullptr);
    // In place, on a snapshot of the slice: a pixel other than value next to
    // value becomes value, others 0 (clearOthers) or kept. A connectivity
    // other than 4 or 8 is a ZuImageFilterException at the first pixel
    // that needs it.
    static void dilation(fund::pixels::ZuPixels& pixels, int32_t value, int32_t connectivity,
                         bool clearOthers);
    // In place, on a snapshot: a pixel equal to value with a neighbour that
    // is not becomes 0.
    static void erosion(fund::pixels::ZuPixels& pixels, int32_t value, int32_t connectivity);
    // n > 0: n dilations clearing others; n < 0: -n erosions; in order.
    static void erodilation(fund::pixels::ZuPixels& pixels, const std::vector<int32_t>& steps,
                            int32_t connectivity, int32_t value = 1);
    // City-block distances of the non-zero pixels to the nearest zero or
    // border pixel, capped at the depth's largest value; weighted, each step
    // into a pixel costs its value (8 and 16 bits read unsigned, negative
    // 32-bit values as 0, so the rounds always end).
    static std::shared_ptr<fund::pixels::ZuPixels> distanceTransform(const fund::pixels::ZuConstPixels& src,
                                                                     bool weighted);
    // One round of the distance transform: a forward pass into work, a
    // backward pass into current; true when current changed.
    static bool transform(const fund::pixels::ZuConstPixels& src, fund::pixels::ZuPixels& current,
                          fund::pixels::ZuPixels& work, bool grayWeighted);
    // A new parl image holding the 4-connectivity number of every interior pixel.
    static std::shared_ptr<fund::parl::ZuParl> calConnectivityNumber(const fund::pixels::ZuConstPixels& src);
    // Every non-zero pixel set to 1.
    static void binary(fund::pixels::ZuPixels& pixels);
    // Every pixel other than keptValue set to newValue.
    static void binary(fund::pixels::ZuPixels& pixels, int32_t newValue, int32_t keptValue);
    // low <= v <= high becomes inValue, others outValue (over the inclusive
    // region, not clipped, in the second form).
    static fund::pixels::ZuPixels& extractValues(fund::pixels::ZuPixels& pixels, int32_t low, int32_t high,
                                                 int32_t inValue, int32_t outValue);
    static fund::pixels::ZuPixels& extractValues(fund::pixels::ZuPixels& pixels, int32_t low, int32_t high,
                                                 int32_t inValue, int32_t outValue, int32_t x0, int32_t y0,
                                                 int32_t x1, int32_t y1);
    // The inclusive rectangle set to value; not clipped.
    static fund::pixels::ZuPixels& fill(fund::pixels::ZuPixels& pixels, int32_t value, int32_t x0, int32_t y0,
                                        int32_t x1, int32_t y1);
    // Every pixel below threshold set to value.
    static fund::pixels::ZuPixels& foreground(fund::pixels::ZuPixels& pixels, int32_t threshold,
                                              int32_t value);

private:
    // The 4-connectivity number of (x, y), non-zero as foreground, raw
    // values multiplied in 32 bits.
    static int32_t calCNum(const fund::pixels::ZuConstPixels& src, int32_t x, int32_t y);

public:
    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================
};

} // namespace zupkg::tk::ImageFilter
