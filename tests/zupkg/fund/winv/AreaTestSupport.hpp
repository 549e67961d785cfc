// Helpers of the display area tests: volumes of a depth filled from a list,
// and the area's picture read back from the screen.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"

namespace areatest {

using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;

// A volume whose voxels, x fastest, are the values (stored as doubles for BP64D).
inline std::shared_ptr<ZuMemoryVoxelBufferm> volume(int32_t xs, int32_t ys, int32_t zs, Depth depth,
                                                    const std::vector<double>& values) {
    auto v = std::make_shared<ZuMemoryVoxelBufferm>(xs, ys, zs, depth);
    size_t i = 0;
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x, ++i) {
                const double value = values.at(i % values.size());
                if (depth == Depth::BP64D)
                    v->setDoubleValue(x, y, z, value);
                else
                    v->setValue(x, y, z, static_cast<int32_t>(value));
            }
    return v;
}

// What the widget shows, as 0xffRRGGBB pixels.
// A setter's range of the given ends.
inline zupkg::fund::winv::ZuRange range(std::vector<int32_t> ends) {
    return std::make_shared<std::vector<int32_t>>(std::move(ends));
}
inline zupkg::fund::winv::ZuRange range(int32_t min, int32_t max) {
    return range(std::vector<int32_t>{min, max});
}

// A grey setter of the tests' own, so that every point takes the per-point
// way, counting the points it is handed: a refresh of a whole slice of n
// points adds n.
class CountingGrey : public zupkg::fund::winv::ZuNormalizedGrayDisplayValueSetter {
public:
    using ZuNormalizedGrayDisplayValueSetter::ZuNormalizedGrayDisplayValueSetter;
    void setValue(zupkg::fund::winv::ZuVoxelArea& area, int32_t x, int32_t y, int32_t z,
                  int32_t value) override {
        ++points;
        ZuNormalizedGrayDisplayValueSetter::setValue(area, x, y, z, value);
    }
    int64_t points = 0;
};

inline QImage grabbed(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Our packed colour (red low) as the screen's 0xffRRGGBB.
inline uint32_t screenColour(uint32_t c) {
    return 0xff000000u | (c & 0xffu) << 16 | (c & 0xff00u) | (c >> 16 & 0xffu);
}

} // namespace areatest
