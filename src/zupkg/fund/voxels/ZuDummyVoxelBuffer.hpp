// A storage of sizes and a depth only, without values: every value reads
// 0 and writes are ignored. Reading a raw block keeps its sizes and depth
// and skips its bytes, so a stream stays in step; writing a block, and the
// file forms, are refused.
#pragma once

#include <cstdint>
#include <memory>

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/fund/voxels/ZuVoxelBuffer.hpp"

namespace zupkg::fund::voxels {

class ZuDummyVoxelBuffer : public ZuAbstVoxels, public virtual ZuVoxelBuffer {
public:
    // Sizes 0, depth BPU.
    ZuDummyVoxelBuffer();
    ZuDummyVoxelBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    // src's sizes and depth.
    explicit ZuDummyVoxelBuffer(const ZuConstVoxels& src);
    explicit ZuDummyVoxelBuffer(const std::shared_ptr<ZuVoxelBuffer>& buf);
    ZuDummyVoxelBuffer(const ZuDummyVoxelBuffer&) = default;
    ~ZuDummyVoxelBuffer() override;

    using ZuAbstVoxels::makeVoxels;
    using ZuAbstVoxels::readVoxels;
    using ZuAbstVoxels::writeVoxels;

    // A copy: the same sizes and depth.
    std::shared_ptr<ZuVoxels> clone() const override;
    // ZuCannotChgDepthException.
    void chgDepth(Depth depth) override;
    Depth depth() const override;
    // Nothing.
    ZuBufferHandle getBuffer() const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    // Keeps the sizes and the depth, any depth.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(const ZuConstVoxels& src) override;
    // An I/O failure "not implemented".
    int32_t readVoxels(jsem::InputStream& in) override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;

    // Refused: ZuExceptionWrapper around a failure without message.
    void chgByteOrder() override;
    void mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    // Prints the call on the standard error stream, keeps the sizes and the
    // depth and skips the block's bytes; a stream that ends first is an
    // end-of-file failure. Returns RW_FINISHED.
    int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                       jsem::InputStream& in) override;
    // An I/O failure "Dummy Voxel Buffer is used".
    int32_t writeBuffer(jsem::OutputStream& out) const override;

    // 0.
    static int32_t getUnsignedByteValue(int32_t v);

private:
    // Skips count bytes, asking again while the stream gives some.
    static void skipInputStream(jsem::InputStream& in, int64_t count);

    int32_t _xsize = 0;
    int32_t _ysize = 0;
    int32_t _zsize = 0;
    Depth _depth = Depth::BPU;
};

} // namespace zupkg::fund::voxels
