// The per-slice 32-bit storage: one array of xsize * ysize values per z
// slice, voxel (x, y, z) at index x + xsize * y of plane z. Only z against
// the planes and that index against the plane are tested.
//
// The raw block is the ordinary 32-bit storage's (4 big-endian bytes per
// value, x fastest). The storage has no file format of its own, cannot be
// copied with clone() and keeps its depth.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jsem/Object.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuVoxelBuffer.hpp"

namespace zupkg::fund::voxels {

// What getBuffer() hands out: the planes themselves, shared.
class ZuZPlanes32 : public jsem::Object {
public:
    explicit ZuZPlanes32(std::vector<ZuArray3<int32_t>> planes) : planes(std::move(planes)) {}
    const std::vector<ZuArray3<int32_t>> planes;
};

class ZuZPlaneMemoryVoxelBuffer32 : public ZuAbstVoxels, public virtual ZuZPlaneMemoryVoxelBuffer {
public:
    // Without planes.
    ZuZPlaneMemoryVoxelBuffer32();
    // Zeroed planes.
    ZuZPlaneMemoryVoxelBuffer32(int32_t xsize, int32_t ysize, int32_t zsize);
    // Planes of src's sizes holding its values, whatever its depth.
    explicit ZuZPlaneMemoryVoxelBuffer32(const ZuConstVoxels& src);
    explicit ZuZPlaneMemoryVoxelBuffer32(const std::shared_ptr<ZuVoxelBuffer>& buf);
    ZuZPlaneMemoryVoxelBuffer32(const ZuZPlaneMemoryVoxelBuffer32&) = delete;
    ZuZPlaneMemoryVoxelBuffer32& operator=(const ZuZPlaneMemoryVoxelBuffer32&) = delete;
    ~ZuZPlaneMemoryVoxelBuffer32() override;

    using ZuAbstVoxels::chgDepth;
    using ZuAbstVoxels::makeVoxels;
    using ZuAbstVoxels::mkVoxels;
    using ZuAbstVoxels::readVoxels;
    using ZuAbstVoxels::writeVoxels;

    Depth depth() const override;
    // The planes (shared), or nothing without them.
    ZuBufferHandle getBuffer() const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    bool isAvailable() const override;
    // BP32 only, else ZuVoxelMakingFailureException and nothing changes.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(const ZuConstVoxels& src) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void mkVoxels(const ZuConstVoxels& src) override;
    // An I/O failure "not implemented".
    int32_t readVoxels(jsem::InputStream& in) override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;

    // Refused: ZuExceptionWrapper around a failure "Not implemented".
    void chgByteOrder() override;
    // ZuCannotChgDepthException.
    virtual void chgDepth(int32_t bits);
    // New zeroed planes.
    virtual void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize);
    virtual void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize);
    void mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    // New planes of the sizes read from a big-endian data stream; they
    // replace the old ones only once every value has arrived.
    int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                       jsem::InputStream& in) override;
    int32_t writeBuffer(jsem::OutputStream& out) const override;

private:
    int32_t* at(int32_t x, int32_t y, int32_t z) const;
    void requireDepth(Depth depth) const;
    void makeLocal(int32_t xsize, int32_t ysize, int32_t zsize);
    void makeLocal(const ZuConstVoxels& src);
    static std::vector<ZuArray3<int32_t>> zeroPlanes(int32_t xsize, int32_t ysize, int32_t zsize);

    int32_t _xsize = 0;
    int32_t _ysize = 0;
    int32_t _zsize = 0;
    bool _hasPlanes = false;
    std::vector<ZuArray3<int32_t>> _buff;
};

} // namespace zupkg::fund::voxels
