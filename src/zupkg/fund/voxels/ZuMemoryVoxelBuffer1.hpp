// The in-memory storage of BP1 images: one bit per voxel, rows of
// (xsize - 1) / 8 + 1 bytes. Voxel x is bit x % 8 (least significant first)
// of byte x / 8 of its row; it reads back as 0 or as its bit's mask (1, 2,
// 4 ... 128) and is set by any non-zero value. The bits of a row's last byte
// beyond xsize - 1 are padding that can still be read and written.
#pragma once

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"

namespace zupkg::fund::voxels {

class ZuMemoryVoxelBuffer1 : public ZuMemoryVoxelBuffer8 {
public:
    // The mask of voxel x, indexed by x % 8.
    static constexpr int32_t MASK[8] = {1, 2, 4, 8, 16, 32, 64, 128};

    // Without data.
    ZuMemoryVoxelBuffer1();
    ZuMemoryVoxelBuffer1(int32_t xsize, int32_t ysize, int32_t zsize);
    // A copy of any image: a bit set for every non-zero value.
    explicit ZuMemoryVoxelBuffer1(const ZuConstVoxels& src);
    ZuMemoryVoxelBuffer1(const ZuMemoryVoxelBuffer1& src);
    explicit ZuMemoryVoxelBuffer1(const std::shared_ptr<ZuVoxelBuffer>& buf);
    ~ZuMemoryVoxelBuffer1() override;

    using ZuMemoryVoxelBuffer8::makeVoxels;

    std::shared_ptr<ZuVoxels> clone() const override;
    Depth depth() const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    // The depth must be BP1, else ZuVoxelMakingFailureException.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    // Any depth: packed rows of src's sizes, then a bit for every non-zero
    // value over the common extent.
    void makeVoxels(const ZuConstVoxels& src) override;
    void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t xsize() const override;
    // Packed rows when all sizes allow them (xsize 0 still gives one byte);
    // the x size becomes xsize in any case.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize) override;
    // Reads the packed rows as they are; a failed read changes nothing.
    int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                       jsem::InputStream& in) override;
    int32_t writeBuffer(jsem::OutputStream& out) const override;

    std::optional<Direct> directVoxels() const override;

    // Bytes per row for an x size.
    static int32_t rowBytes(int32_t xsize) { return (xsize - 1) / 8 + 1; }

private:
    int8_t& byteOf(int32_t x, int32_t y, int32_t z) const;

    int32_t _xsize = 0;
};

} // namespace zupkg::fund::voxels
