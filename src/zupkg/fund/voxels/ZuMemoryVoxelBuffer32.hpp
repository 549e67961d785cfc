// The in-memory storage of BP32 images: 32-bit signed integers or packed colours, in an array [z][y][x].
#pragma once

#include "zupkg/fund/voxels/ZuArrayVoxelBuffer.hpp"

namespace zupkg::fund::voxels {

class ZuMemoryVoxelBuffer32 : public ZuArrayVoxelBuffer<int32_t, ZuMemoryVoxelBuffer32> {
public:
    // Without data.
    ZuMemoryVoxelBuffer32();
    // All values 0; without data when a size is below 1.
    ZuMemoryVoxelBuffer32(int32_t xsize, int32_t ysize, int32_t zsize);
    // A copy of any image, whatever its depth.
    explicit ZuMemoryVoxelBuffer32(const ZuConstVoxels& src);
    ZuMemoryVoxelBuffer32(const ZuMemoryVoxelBuffer32& src);
    explicit ZuMemoryVoxelBuffer32(const std::shared_ptr<ZuVoxelBuffer>& buf);
    // Adopts the array: the caller and the storage share its values.
    explicit ZuMemoryVoxelBuffer32(Array values);
    ~ZuMemoryVoxelBuffer32() override;
};

} // namespace zupkg::fund::voxels
