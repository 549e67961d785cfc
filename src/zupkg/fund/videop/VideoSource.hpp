// How a frame source is chosen for a name, shared by the back ends and the
// choice by environment.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/pixels/ZuConstPixels.hpp"

namespace zupkg::fund::videop {

using CameraMaker = std::shared_ptr<pixels::ZuPixels> (*)(int32_t number);

// Reads a named image file: the image, or none when no reader took the
// file; failures are raised. The universal image front end, which stands
// above the frame sources, installs itself here whenever it is linked in.
using ImageFileReader = std::shared_ptr<pixels::ZuPixels> (*)(const voxels::Path& name);
void setImageFileReader(ImageFileReader reader);

// No name: camera 0; a camera pseudo-file name: that camera; any other name:
// the image the installed image file reader reads. Every failure on the way
// becomes the not-found failure carrying it as its cause.
std::shared_ptr<pixels::ZuPixels> openVideoSource(const voxels::Path& name, CameraMaker camera);

} // namespace zupkg::fund::videop
