// The storage side of an image: the raw voxel block on data streams, the
// byte-order change and making from another storage; and the markers of the
// in-memory storages.
#pragma once

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::fund::voxels {

class ZuVoxelBuffer : public virtual ZuVoxels {
public:
    // Reverses the byte order of every stored value in place.
    virtual void chgByteOrder() = 0;
    // Deprecated twin of makeVoxels(buf).
    virtual void mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) = 0;
    // Makes the storage with the given sizes and reads every value from a
    // big-endian data input stream (another kind of stream is a type
    // mismatch). Returns RW_FINISHED.
    virtual int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                               jsem::InputStream& in) = 0;
    // Writes every value to a big-endian data output stream. Returns RW_FINISHED.
    virtual int32_t writeBuffer(jsem::OutputStream& out) const = 0;
};

// The storage keeps every voxel in memory.
class ZuMemoryVoxelBuffer : public virtual ZuVoxelBuffer {};
// In memory, in one flat array.
class ZuLinerMemoryVoxelBuffer : public virtual ZuMemoryVoxelBuffer {};
// In memory, one array per z slice.
class ZuZPlaneMemoryVoxelBuffer : public virtual ZuMemoryVoxelBuffer {};

} // namespace zupkg::fund::voxels
