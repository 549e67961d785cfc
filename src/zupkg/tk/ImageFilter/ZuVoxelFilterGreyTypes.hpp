// What the grey-level families of ZuVoxelFilter name in their declarations:
// the voxel and MI images and the real 3D kernel type.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::tk::ImageFilter::grey {

// k[x][y][z].
using Kernel3 = std::vector<std::vector<std::vector<double>>>;

} // namespace zupkg::tk::ImageFilter::grey
