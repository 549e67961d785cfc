// Shows a packed colour image with its red, green and blue channels each
// stretched over a range of its own (red in bits 0-7). Only the display is
// written, at (x, y) for any z; the volume is never changed through it.
#pragma once

#include <array>
#include <cstdint>

#include "zupkg/fund/winv/ZuValueSetter.hpp"

namespace zupkg::tk::lumo {

class NormalizedColorValueSetter : public fund::winv::ZuDirectValueSetter {
public:
    NormalizedColorValueSetter() = default;

    // rint((v - min) * 255 / (max - min)) in double, saturated to an int
    // (NaN as 0) and clamped to 0..255: equal ends give 255 above, 0 at and
    // below.
    static int32_t normalize(int32_t v, int32_t min, int32_t max);
    void setValue(fund::winv::ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;

    // Red, green, blue; written in place by the colour contrast bars.
    std::array<int32_t, 3> rgbMin{0, 0, 0};
    std::array<int32_t, 3> rgbMax{255, 255, 255};
};

} // namespace zupkg::tk::lumo
