// The base of the frame sources: their voxel face is the current frame, and
// the camera pseudo-file names are parsed here.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "zupkg/fund/videop/ZuVideoPixels.hpp"

namespace zupkg::fund::videop {

using voxels::Path;

class ZuAbstVideoPixels : public pixels::ZuAbstPixels, public virtual ZuVideoPixels {
public:
    ZuAbstVideoPixels() = default;
    ZuAbstVideoPixels(const ZuAbstVideoPixels&) = delete;
    ZuAbstVideoPixels& operator=(const ZuAbstVideoPixels&) = delete;
    ~ZuAbstVideoPixels() override;

    using ZuAbstPixels::getValue;

    // The current frame's value at (x, y), whatever z.
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y) const override = 0;

    // As ZuVideoPixelMacro::parseVideoName.
    static int32_t parseVideoName(const Path& name);
    // No name or a camera name: none. Any other name is read by the universal
    // image front end, which is returned when it has read it; otherwise the
    // not-found failure, carrying the cause when there is one.
    static std::shared_ptr<pixels::ZuPixels> readVideoPixels(const Path& name);
};

} // namespace zupkg::fund::videop
