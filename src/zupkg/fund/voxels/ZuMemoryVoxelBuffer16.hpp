// The in-memory storage of BP16 images: 16-bit signed integers, the low 16 bits of every value stored, in an
// array [z][y][x].
#pragma once

#include "zupkg/fund/voxels/ZuArrayVoxelBuffer.hpp"

namespace zupkg::fund::voxels {

class ZuMemoryVoxelBuffer16 : public ZuArrayVoxelBuffer<int16_t, ZuMemoryVoxelBuffer16> {
public:
    // Without data.
    ZuMemoryVoxelBuffer16();
    // All values 0; without data when a size is below 1.
    ZuMemoryVoxelBuffer16(int32_t xsize, int32_t ysize, int32_t zsize);
    // A copy of any image, whatever its depth.
    explicit ZuMemoryVoxelBuffer16(const ZuConstVoxels& src);
    ZuMemoryVoxelBuffer16(const ZuMemoryVoxelBuffer16& src);
    explicit ZuMemoryVoxelBuffer16(const std::shared_ptr<ZuVoxelBuffer>& buf);
    // Adopts the array: the caller and the storage share its values.
    explicit ZuMemoryVoxelBuffer16(Array values);
    ~ZuMemoryVoxelBuffer16() override;

    // The base's refusal (unsupported operation), unlike the other storages.
    void chgDepth(Depth depth) override;
    // ZuCannotChgDepthException.
    virtual void chgDepth(int32_t bits);
};

} // namespace zupkg::fund::voxels
