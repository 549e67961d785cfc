// What the in-memory storages of 8, 16 and 32-bit integers and of doubles
// share: one ZuArray3 of values, the sizes it gives, the width rule of its
// element type, copying, the byte-order change and the raw voxel block.
//
// T is the element type and Leaf the storage class built on it; the leaf
// classes add their constructors. Every per-voxel access is bounds-checked;
// bulk work runs over the array (directVoxels()).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuVoxelBuffer.hpp"

namespace zupkg::fund::voxels {

template <class T, class Leaf>
class ZuArrayVoxelBuffer : public ZuAbstVoxels, public virtual ZuMemoryVoxelBuffer {
public:
    using Array = ZuArray3<T>;

    ZuArrayVoxelBuffer(const ZuArrayVoxelBuffer&) = delete;
    ZuArrayVoxelBuffer& operator=(const ZuArrayVoxelBuffer&) = delete;
    ~ZuArrayVoxelBuffer() override;

    using ZuAbstVoxels::makeVoxels;
    using ZuAbstVoxels::mkVoxels;
    using ZuAbstVoxels::writeVoxels;

    // A copy of its own class with an array of its own.
    std::shared_ptr<ZuVoxels> clone() const override;
    // ZuCannotChgDepthException: a storage keeps its depth.
    void chgDepth(Depth depth) override;
    // Drops the storage's hold on its array; whoever else holds it keeps it.
    void clear() override;
    Depth depth() const override;
    // The array itself (shared), or nothing without data.
    ZuBufferHandle getBuffer() const override;
    double getDoubleValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    bool isAvailable() const override;
    // The depth must be the storage's own, else ZuVoxelMakingFailureException.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    // src must be of the storage's depth, else ZuVoxelMakingFailureException.
    void makeVoxels(const ZuConstVoxels& src) override;
    void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void mkVoxels(const ZuConstVoxels& src) override;
    void setDoubleValue(int32_t x, int32_t y, int32_t z, double value) override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    // An I/O failure: a storage has no file format.
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;

    void chgByteOrder() override;
    // A new zeroed array when all three sizes are at least 1; else nothing changes.
    virtual void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize);
    virtual void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize);
    void mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    // Reads into a new array and keeps it only once every value has arrived:
    // a failed read leaves the storage as it was. Negative or too large sizes
    // fail before anything is allocated; the depth argument is not used.
    int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                       jsem::InputStream& in) override;
    int32_t writeBuffer(jsem::OutputStream& out) const override;

    std::optional<Direct> directVoxels() const override;
    // Measured by readBuffer, for the array it read (integer depths).
    std::optional<std::pair<int32_t, int32_t>> rangeAsRead(bool unsignedValues) const override;

protected:
    ZuArrayVoxelBuffer() = default;

    // The array, or a null failure without data.
    const Array& array() const;
    void makeLocal(int32_t xsize, int32_t ysize, int32_t zsize);
    // Sizes of src, a new zeroed array, then every value of src. (A bulk copy
    // that writes every value skips the zeros.)
    void makeLocal(const ZuConstVoxels& src);
    void makeLocal(Array values);
    // Checks the depth of a depth-testing operation.
    void requireDepth(Depth depth) const;

    Array _buff;

private:
    friend class ZuMemoryVoxelBufferm;
    // A storage whose array is left for a bulk copy that writes every value.
    static std::shared_ptr<Leaf> forOverwrite(int32_t xsize, int32_t ysize, int32_t zsize);

    // The ranges readBuffer measured, and the array they belong to: an
    // array put in place since then has none (its block is another one,
    // even where it took the freed block's place).
    struct RangesAsRead {
        std::weak_ptr<T[]> block;
        int64_t count;
        std::pair<int32_t, int32_t> plain;
        std::pair<int32_t, int32_t> unsignedRead;
    };
    std::optional<RangesAsRead> _rangesAsRead;
};

} // namespace zupkg::fund::voxels
