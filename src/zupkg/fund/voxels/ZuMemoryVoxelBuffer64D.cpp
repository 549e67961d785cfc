/*
 * Each constructor that takes sizes or a source fills the new storage through a makeLocal overload
 * inherited from ZuArrayVoxelBuffer; the default one leaves it without data.
 */
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer64D.hpp"

#include "jsem/Failure.hpp"

namespace zupkg::fund::voxels {

ZuMemoryVoxelBuffer64D::ZuMemoryVoxelBuffer64D() = default;

ZuMemoryVoxelBuffer64D::ZuMemoryVoxelBuffer64D(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeLocal(xsize, ysize, zsize);
}

ZuMemoryVoxelBuffer64D::ZuMemoryVoxelBuffer64D(const ZuConstVoxels& src) {
    makeLocal(src);
}

ZuMemoryVoxelBuffer64D::ZuMemoryVoxelBuffer64D(const ZuMemoryVoxelBuffer64D& src) : ZuArrayVoxelBuffer() {
    makeLocal(src);
}

ZuMemoryVoxelBuffer64D::ZuMemoryVoxelBuffer64D(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    // Checked first because makeLocal takes the storage by reference.
    if (!buf) throw jsem::NullReference("no storage");
    makeLocal(*buf);
}

ZuMemoryVoxelBuffer64D::~ZuMemoryVoxelBuffer64D() = default;

} // namespace zupkg::fund::voxels
