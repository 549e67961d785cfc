/*
 * Stretches the three bytes of a packed colour separately over their own ranges, then writes the
 * repacked colour to the area's display.
 */
#include "zupkg/tk/lumo/NormalizedColorValueSetter.hpp"

#include <algorithm>
#include <cmath>

#include "jsem/Casts.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

namespace zupkg::tk::lumo {

int32_t NormalizedColorValueSetter::normalize(int32_t v, int32_t min, int32_t max) {
    // Widening to double before subtracting keeps wide ranges from overflowing 32 bits; 100 in
    // 50..150 gives 127.5, rounded to 128.
    const double q = (static_cast<double>(v) - min) * 255.0 / (static_cast<double>(max) - min);
    return std::clamp(jsem::d2i(std::nearbyint(q)), 0, 255);
}

void NormalizedColorValueSetter::setValue(fund::winv::ZuVoxelArea& area, int32_t x, int32_t y, int32_t,
                                          int32_t value) {
    const int32_t c = value & 0xffffff;
    const int32_t r = normalize(c & 0xff, rgbMin[0], rgbMax[0]);
    const int32_t g = normalize((c >> 8) & 0xff, rgbMin[1], rgbMax[1]);
    const int32_t b = normalize((c >> 16) & 0xff, rgbMin[2], rgbMax[2]);
    area.setDisplayValue(x, y, r | g << 8 | b << 16);
}

} // namespace zupkg::tk::lumo
