// The flat-array storages: every voxel in one array, voxel (x, y, z) at
// index x + xsize * (y + ysize * z). Only that index is tested, against the
// array's length, so a coordinate beyond its own axis whose index still
// falls inside addresses another voxel (x = xsize, y = 0 is voxel (0, 1)).
//
// The raw block is the ordinary storages' (1 or 2 big-endian bytes per
// value, x fastest), so blocks move between the two kinds. These storages
// have no file format of their own, cannot be copied with clone() and keep
// their depth.
#pragma once

#include <cstdint>
#include <memory>

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuVoxelBuffer.hpp"

namespace zupkg::fund::voxels {

template <class T>
class ZuLinerMemoryVoxelBufferT : public ZuAbstVoxels, public virtual ZuLinerMemoryVoxelBuffer {
public:
    // The values, as one flat row.
    using Array = ZuArray3<T>;

    ZuLinerMemoryVoxelBufferT(const ZuLinerMemoryVoxelBufferT&) = delete;
    ZuLinerMemoryVoxelBufferT& operator=(const ZuLinerMemoryVoxelBufferT&) = delete;
    ~ZuLinerMemoryVoxelBufferT() override;

    using ZuAbstVoxels::makeVoxels;
    using ZuAbstVoxels::mkVoxels;
    using ZuAbstVoxels::readVoxels;
    using ZuAbstVoxels::writeVoxels;

    // ZuCannotChgDepthException.
    void chgDepth(Depth depth) override;
    Depth depth() const override;
    // The flat array (shared), or nothing without data.
    ZuBufferHandle getBuffer() const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    bool isAvailable() const override;
    // The depth must be the storage's own, else ZuVoxelMakingFailureException
    // and nothing changes.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(const ZuConstVoxels& src) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void mkVoxels(const ZuConstVoxels& src) override;
    // An I/O failure "not implemented".
    int32_t readVoxels(jsem::InputStream& in) override;
    // The low bits of the value.
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    // An I/O failure "not implemented".
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;

    // Does nothing.
    void chgByteOrder() override;
    // A new zeroed array.
    virtual void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize);
    // Adopts the caller's values itself, whatever their length; accesses
    // beyond it are index failures.
    virtual void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Array values);
    virtual void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize);
    // The flag and the byte order are not used.
    virtual void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth, bool flag,
                          int32_t byteOrder);
    virtual void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, bool flag, int32_t byteOrder);
    void mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    // A new array of the sizes read from a big-endian data stream; it
    // replaces the old one only once every value has arrived. The depth
    // argument is not used.
    int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                       jsem::InputStream& in) override;
    int32_t writeBuffer(jsem::OutputStream& out) const override;

protected:
    ZuLinerMemoryVoxelBufferT() = default;
    ZuLinerMemoryVoxelBufferT(int32_t xsize, int32_t ysize, int32_t zsize);
    ZuLinerMemoryVoxelBufferT(int32_t xsize, int32_t ysize, int32_t zsize, Array values);
    // A new array holding src's values, whatever its depth.
    explicit ZuLinerMemoryVoxelBufferT(const ZuConstVoxels& src);

private:
    int64_t flatIndex(int32_t x, int32_t y, int32_t z) const;
    void requireDepth(Depth depth) const;
    void makeLocal(int32_t xsize, int32_t ysize, int32_t zsize);
    void makeLocal(const ZuConstVoxels& src);

    int32_t _xsize = 0;
    int32_t _ysize = 0;
    int32_t _zsize = 0;
    Array _buff;
};

// 8-bit signed values.
class ZuLinerMemoryVoxelBuffer8 : public ZuLinerMemoryVoxelBufferT<int8_t> {
public:
    // Without data.
    ZuLinerMemoryVoxelBuffer8();
    // All values 0.
    ZuLinerMemoryVoxelBuffer8(int32_t xsize, int32_t ysize, int32_t zsize);
    // The caller's values themselves.
    ZuLinerMemoryVoxelBuffer8(int32_t xsize, int32_t ysize, int32_t zsize, Array values);
    // A copy of any image, whatever its depth.
    explicit ZuLinerMemoryVoxelBuffer8(const ZuConstVoxels& src);
    explicit ZuLinerMemoryVoxelBuffer8(const std::shared_ptr<ZuVoxelBuffer>& buf);
    ~ZuLinerMemoryVoxelBuffer8() override;
};

// 16-bit signed values.
class ZuLinerMemoryVoxelBuffer16 : public ZuLinerMemoryVoxelBufferT<int16_t> {
public:
    ZuLinerMemoryVoxelBuffer16();
    ZuLinerMemoryVoxelBuffer16(int32_t xsize, int32_t ysize, int32_t zsize);
    ZuLinerMemoryVoxelBuffer16(int32_t xsize, int32_t ysize, int32_t zsize, Array values);
    explicit ZuLinerMemoryVoxelBuffer16(const ZuConstVoxels& src);
    explicit ZuLinerMemoryVoxelBuffer16(const std::shared_ptr<ZuVoxelBuffer>& buf);
    ~ZuLinerMemoryVoxelBuffer16() override;
};

} // namespace zupkg::fund::voxels
