// How a frame source is chosen for a name, shared by the back ends and the
// choice by environment.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/pixels/ZuConstPixels.hpp"

namespace zupkg::fund::videop {

using CameraMaker = std::shared_ptr<pixels::ZuPixels> (*)(int32_t number);

// No name: camera 0; a camera pseudo-file name: that camera; any other name:
// the image the universal front end reads. Every failure on the way becomes
// the not-found failure carrying it as its cause.
std::shared_ptr<pixels::ZuPixels> openVideoSource(const voxels::Path& name, CameraMaker camera);

} // namespace zupkg::fund::videop
