// The static library of 2D filters on pixel images. One class, its families
// declared in the sections below and implemented in ZuPixelFilter<Family>.cpp.
#pragma once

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

    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================
};

} // namespace zupkg::tk::ImageFilter
