/*
 * Fills a new storage through the inherited makeLocal overloads: from sizes, from a source's
 * values or from an array handed in; the default constructor leaves it without data.
 */
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"

#include "jsem/Failure.hpp"

namespace zupkg::fund::voxels {

ZuMemoryVoxelBuffer8::ZuMemoryVoxelBuffer8() = default;

ZuMemoryVoxelBuffer8::ZuMemoryVoxelBuffer8(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeLocal(xsize, ysize, zsize);
}

ZuMemoryVoxelBuffer8::ZuMemoryVoxelBuffer8(const ZuConstVoxels& src) {
    makeLocal(src);
}

ZuMemoryVoxelBuffer8::ZuMemoryVoxelBuffer8(const ZuMemoryVoxelBuffer8& src) : ZuArrayVoxelBuffer() {
    makeLocal(src);
}

ZuMemoryVoxelBuffer8::ZuMemoryVoxelBuffer8(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    if (!buf) throw jsem::NullReference("no storage");
    makeLocal(*buf);
}

ZuMemoryVoxelBuffer8::ZuMemoryVoxelBuffer8(Array values) {
    // Moving hands on the array handle, so the values themselves are not copied.
    makeLocal(std::move(values));
}

ZuMemoryVoxelBuffer8::~ZuMemoryVoxelBuffer8() = default;

} // namespace zupkg::fund::voxels
