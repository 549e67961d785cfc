/*
 * Adapts frame sources to the voxel interface by ignoring z, and reads names that are not cameras
 * through openVideoSource.
 */
#include "zupkg/fund/videop/ZuAbstVideoPixels.hpp"

#include "zupkg/fund/videop/VideoSource.hpp"
#include "zupkg/fund/videop/ZuVideoPixelMacro.hpp"

namespace zupkg::fund::videop {

ZuAbstVideoPixels::~ZuAbstVideoPixels() = default;

int32_t ZuAbstVideoPixels::getValue(int32_t x, int32_t y, int32_t) const {
    return getValue(x, y);
}

int32_t ZuAbstVideoPixels::parseVideoName(const Path& name) {
    return ZuVideoPixelMacro::parseVideoName(name);
}

std::shared_ptr<pixels::ZuPixels> ZuAbstVideoPixels::readVideoPixels(const Path& name) {
    // Returning none leaves the camera to the caller; the null maker below is thus never needed
    // for a camera name.
    if (!name || parseVideoName(name) >= 0) return nullptr;
    return openVideoSource(name, nullptr);
}

} // namespace zupkg::fund::videop
