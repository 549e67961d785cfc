// The in-memory storage of BP64D images: doubles in an array [z][y][x]. It
// alone keeps true doubles through getDoubleValue / setDoubleValue; getValue
// truncates toward zero (saturating, NaN as 0) and setValue stores the
// integer exactly.
#pragma once

#include "zupkg/fund/voxels/ZuArrayVoxelBuffer.hpp"

namespace zupkg::fund::voxels {

class ZuMemoryVoxelBuffer64D : public ZuArrayVoxelBuffer<double, ZuMemoryVoxelBuffer64D> {
public:
    // Without data.
    ZuMemoryVoxelBuffer64D();
    // All values 0; without data when a size is below 1.
    ZuMemoryVoxelBuffer64D(int32_t xsize, int32_t ysize, int32_t zsize);
    // A copy of any image: a BP64D source gives its doubles, any other its integers.
    explicit ZuMemoryVoxelBuffer64D(const ZuConstVoxels& src);
    ZuMemoryVoxelBuffer64D(const ZuMemoryVoxelBuffer64D& src);
    explicit ZuMemoryVoxelBuffer64D(const std::shared_ptr<ZuVoxelBuffer>& buf);
    ~ZuMemoryVoxelBuffer64D() override;
};

} // namespace zupkg::fund::voxels
