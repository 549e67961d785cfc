// The in-memory storage of BP8 images: 8-bit signed integers (-128 to 127), the low 8 bits of every value
// stored, in an array [z][y][x].
#pragma once

#include "zupkg/fund/voxels/ZuArrayVoxelBuffer.hpp"

namespace zupkg::fund::voxels {

class ZuMemoryVoxelBuffer8 : public ZuArrayVoxelBuffer<int8_t, ZuMemoryVoxelBuffer8> {
public:
    // Without data.
    ZuMemoryVoxelBuffer8();
    // All values 0; without data when a size is below 1.
    ZuMemoryVoxelBuffer8(int32_t xsize, int32_t ysize, int32_t zsize);
    // A copy of any image, whatever its depth.
    explicit ZuMemoryVoxelBuffer8(const ZuConstVoxels& src);
    ZuMemoryVoxelBuffer8(const ZuMemoryVoxelBuffer8& src);
    explicit ZuMemoryVoxelBuffer8(const std::shared_ptr<ZuVoxelBuffer>& buf);
    // Adopts the array: the caller and the storage share its values.
    explicit ZuMemoryVoxelBuffer8(Array values);
    ~ZuMemoryVoxelBuffer8() override;
};

} // namespace zupkg::fund::voxels
