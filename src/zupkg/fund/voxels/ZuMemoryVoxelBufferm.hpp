// The ordinary in-memory image: it holds one storage chosen by depth
// (ZuMemoryVoxelBuffer1 ... 64D) and forwards sizes and values to it. Being
// a storage itself, it can serve as the storage of another image.
//
// A storage the image makes is its own; one handed in (constructor or
// makeVoxels with a storage) is shared with whoever handed it in.
//
// Bulk code works on the storage's array (directVoxels()), for subclasses
// too: a subclass whose 3-argument value accessors give anything but the
// storage's values must override directVoxels().
// getDoubleValue / setDoubleValue are forwarded too, so a BP64D image keeps
// true doubles while the other depths keep the float-bit rule of their
// storages.
#pragma once

#include <memory>
#include <optional>

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/fund/voxels/ZuVoxelBuffer.hpp"

namespace zupkg::fund::voxels {

class ZuMemoryVoxelBufferm : public ZuAbstVoxels, public virtual ZuMemoryVoxelBuffer {
public:
    // No storage.
    ZuMemoryVoxelBufferm();
    // A new storage of the depth, all values 0; BPU is a ZuVoxelMakingFailureException.
    ZuMemoryVoxelBufferm(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    // A new storage of src's sizes and depth holding a copy of its values.
    explicit ZuMemoryVoxelBufferm(const ZuConstVoxels& src);
    ZuMemoryVoxelBufferm(const ZuMemoryVoxelBufferm& src);
    // The storage is buf itself, shared.
    explicit ZuMemoryVoxelBufferm(std::shared_ptr<ZuVoxelBuffer> buf);
    ZuMemoryVoxelBufferm& operator=(const ZuMemoryVoxelBufferm&) = delete;
    ~ZuMemoryVoxelBufferm() override;

    using ZuAbstVoxels::makeVoxels;
    using ZuAbstVoxels::mkVoxels;

    // A copy holding a copy of the storage: the two share no values.
    std::shared_ptr<ZuVoxels> clone() const override;
    // Rebuilds the image at another depth, values cut to its width; the
    // storage then is a new in-memory image. A depth without storage is
    // raised as ZuExceptionWrapper and changes nothing.
    void chgDepth(Depth depth) override;
    Depth depth() const override;
    // The storage object itself.
    ZuBufferHandle getBuffer() const override;
    double getDoubleValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(const ZuConstVoxels& src) override;
    // Adopts buf as the storage.
    void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void mkVoxels(const ZuConstVoxels& src) override;
    void setDoubleValue(int32_t x, int32_t y, int32_t z, double value) override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;

    // Unsupported: the storage's own is reached through getBuffer().
    void chgByteOrder() override;
    virtual void mkVoxels(const std::shared_ptr<ZuMemoryVoxelBuffer>& buf);
    void mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    // A new storage of the depth reads the block; it replaces the old one
    // only when the read has succeeded.
    int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                       jsem::InputStream& in) override;
    // The storage's block; an I/O failure "invalid depth" for a storage of a
    // depth without block layout.
    int32_t writeBuffer(jsem::OutputStream& out) const override;

    // The storage's values in memory.
    std::optional<Direct> directVoxels() const override;
    // The storage's, for this very class.
    std::optional<std::pair<int32_t, int32_t>> rangeAsRead(bool unsignedValues) const override;

protected:
    // A deep copy of the storage, for the clone of a subclass.
    std::shared_ptr<ZuVoxelBuffer> cloneStorage() const;

    std::shared_ptr<ZuVoxelBuffer> _buf;

private:
    const ZuVoxelBuffer& storage() const;
    ZuVoxelBuffer& storage();
    void makeLocal(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    // The same for a bulk copy from src that writes every value: the array
    // is not zeroed first when the copy can run over arrays.
    void makeLocalFor(const ZuConstVoxels& src, int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    void makeLocal(const ZuConstVoxels& src);
    // Copies src's values over the given extent into the storage.
    void copyFrom(const ZuConstVoxels& src, int32_t xsize, int32_t ysize, int32_t zsize);
};

} // namespace zupkg::fund::voxels
