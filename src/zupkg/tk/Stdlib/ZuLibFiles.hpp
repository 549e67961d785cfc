// What the file family of ZuLib needs in its declarations: paths, streams,
// readers and the image types it reads and writes.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jsem/Reader.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"
