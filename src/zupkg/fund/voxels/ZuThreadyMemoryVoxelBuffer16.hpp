// The ordinary 16-bit storage with one more reading operation, whose
// fourth argument is a plain bit count: it always refuses. And the task
// that reads a 16-bit raw block into a given array.
#pragma once

#include <cstdint>
#include <memory>

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"

namespace zupkg::fund::voxels {

class ZuThreadyMemoryVoxelBuffer16 : public ZuMemoryVoxelBuffer16 {
public:
    ZuThreadyMemoryVoxelBuffer16();
    ZuThreadyMemoryVoxelBuffer16(int32_t xsize, int32_t ysize, int32_t zsize);
    explicit ZuThreadyMemoryVoxelBuffer16(const ZuConstVoxels& src);
    ZuThreadyMemoryVoxelBuffer16(const ZuThreadyMemoryVoxelBuffer16& src);
    explicit ZuThreadyMemoryVoxelBuffer16(const std::shared_ptr<ZuVoxelBuffer>& buf);
    ~ZuThreadyMemoryVoxelBuffer16() override;

    using ZuMemoryVoxelBuffer16::readBuffer;

    // A copy of this class with values of its own.
    std::shared_ptr<ZuVoxels> clone() const override;
    // Always a ZuVoxelMakingFailureException; reads nothing.
    virtual int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, int32_t bits,
                               jsem::InputStream& in);
};

// Reads zs * ys * xs big-endian 16-bit values from `is` into buf[z][y][x],
// z outermost. Input and output failures, the early end included, come out
// wrapped in ZuExceptionWrapper; an array smaller than the sizes is an index
// failure.
class ThreadyReader16 {
public:
    ThreadyReader16() = default;
    void run();

    int32_t xs = 0;
    int32_t ys = 0;
    int32_t zs = 0;
    ZuArray3<int16_t> buf;
    std::shared_ptr<jsem::InputStream> is;
};

} // namespace zupkg::fund::voxels
