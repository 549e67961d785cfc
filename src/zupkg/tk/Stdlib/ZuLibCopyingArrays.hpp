// What the cropping, copying and stacking and the array, vector and text
// families of ZuLib name in their declarations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Object.hpp"

namespace zupkg::fund::voxels {
class ZuConstVoxels;
class ZuVoxels;
class ZuMemoryVoxelBufferm;
} // namespace zupkg::fund::voxels

namespace zupkg::fund::pixels {
class ZuConstPixels;
class ZuPixels;
class ZuMemoryPixelBufferm;
} // namespace zupkg::fund::pixels

namespace zupkg::fund::parl {
class ZuParl;
}

namespace zupkg::fund::mi {
class ZuMappedImage;
}

namespace zupkg::fund::io {
class ZuStringTokenizer;
}
