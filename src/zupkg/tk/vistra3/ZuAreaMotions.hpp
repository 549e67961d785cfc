// The scene area's twelve motions in one table, for the panel's buttons and
// the action scripts alike.
#pragma once

#include <array>
#include <cstdint>

#include "zupkg/tk/vistra3/ZuVistraArea.hpp"

namespace zupkg::tk::vistra3 {

class ZuAreaMotions {
public:
    using Motion = void (ZuVistraArea::*)(double);

    // The objects' motions first, then the view point's; in each, the
    // rotations about x, y and z, then the translations along them.
    static constexpr std::array<Motion, 12> all = {
        &ZuVistraArea::rotObjectX,         &ZuVistraArea::rotObjectY,
        &ZuVistraArea::rotObjectZ,         &ZuVistraArea::transObjectX,
        &ZuVistraArea::transObjectY,       &ZuVistraArea::transObjectZ,
        &ZuVistraArea::rotViewPlatformX,   &ZuVistraArea::rotViewPlatformY,
        &ZuVistraArea::rotViewPlatformZ,   &ZuVistraArea::transViewPlatformX,
        &ZuVistraArea::transViewPlatformY, &ZuVistraArea::transViewPlatformZ,
    };

    // The index in all of a motion; axis 0, 1, 2 is x, y, z.
    static constexpr int32_t indexOf(bool viewPoint, bool translation, int32_t axis) {
        return (viewPoint ? 6 : 0) + (translation ? 3 : 0) + axis;
    }

    static void apply(ZuVistraArea& area, int32_t index, double amount) {
        (area.*all[static_cast<size_t>(index)])(amount);
    }
};

} // namespace zupkg::tk::vistra3
