/*
 * Supplies the constructors of the 16-bit storage and its two refusals to change depth. Each
 * constructor that takes arguments passes them to a makeLocal overload, which sets up the array.
 */
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"

#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"

namespace zupkg::fund::voxels {

ZuMemoryVoxelBuffer16::ZuMemoryVoxelBuffer16() = default;

ZuMemoryVoxelBuffer16::ZuMemoryVoxelBuffer16(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeLocal(xsize, ysize, zsize);
}

ZuMemoryVoxelBuffer16::ZuMemoryVoxelBuffer16(const ZuConstVoxels& src) {
    makeLocal(src);
}

// The base is default-constructed, so the image arrives through makeLocal, as from any other
// source.
ZuMemoryVoxelBuffer16::ZuMemoryVoxelBuffer16(const ZuMemoryVoxelBuffer16& src) : ZuArrayVoxelBuffer() {
    makeLocal(src);
}

ZuMemoryVoxelBuffer16::ZuMemoryVoxelBuffer16(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    // Tested before *buf is formed.
    if (!buf) throw jsem::NullReference("no storage");
    makeLocal(*buf);
}

ZuMemoryVoxelBuffer16::ZuMemoryVoxelBuffer16(Array values) {
    makeLocal(std::move(values));
}

ZuMemoryVoxelBuffer16::~ZuMemoryVoxelBuffer16() = default;

void ZuMemoryVoxelBuffer16::chgDepth(Depth depth) {
    // Names ZuAbstVoxels outright, so an override in between is skipped.
    ZuAbstVoxels::chgDepth(depth);
}

void ZuMemoryVoxelBuffer16::chgDepth(int32_t) {
    throw ZuCannotChgDepthException();
}

} // namespace zupkg::fund::voxels
