/*
 * Supplies constructors that start without data or pass their arguments to a makeLocal overload,
 * which sets up the array.
 */
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"

#include "jsem/Failure.hpp"

namespace zupkg::fund::voxels {

ZuMemoryVoxelBuffer32::ZuMemoryVoxelBuffer32() = default;

ZuMemoryVoxelBuffer32::ZuMemoryVoxelBuffer32(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeLocal(xsize, ysize, zsize);
}

ZuMemoryVoxelBuffer32::ZuMemoryVoxelBuffer32(const ZuConstVoxels& src) {
    makeLocal(src);
}

// The base starts empty; makeLocal alone brings in the image.
ZuMemoryVoxelBuffer32::ZuMemoryVoxelBuffer32(const ZuMemoryVoxelBuffer32& src) : ZuArrayVoxelBuffer() {
    makeLocal(src);
}

ZuMemoryVoxelBuffer32::ZuMemoryVoxelBuffer32(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    // A null pointer has to be refused before it is dereferenced below.
    if (!buf) throw jsem::NullReference("no storage");
    makeLocal(*buf);
}

ZuMemoryVoxelBuffer32::ZuMemoryVoxelBuffer32(Array values) {
    makeLocal(std::move(values));
}

ZuMemoryVoxelBuffer32::~ZuMemoryVoxelBuffer32() = default;

} // namespace zupkg::fund::voxels
