// Helpers of the voxel tests: raw blocks as bytes, data streams over bytes,
// an image that bulk code cannot see into, a small file format, and value
// patterns that reach every depth's limits.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "jsem/DataStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace voxeltest {

using namespace zupkg::fund::voxels;
using Depth = ZuConstVoxels::Depth;

inline const std::vector<Depth> kStorageDepths = {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP32,
                                                  Depth::BP64D};

// The raw voxel block the storage writes.
inline std::string blockOf(const ZuVoxelBuffer& buffer) {
    jsem::MemoryOutputStream sink;
    jsem::DataOutputStream data(std::make_unique<jsem::BorrowedOutputStream>(sink));
    buffer.writeBuffer(data);
    data.flush();
    return sink.bytes();
}

inline std::unique_ptr<jsem::DataInputStream> dataOver(std::string bytes) {
    return std::make_unique<jsem::DataInputStream>(
        std::make_unique<jsem::MemoryInputStream>(std::move(bytes)));
}

// An in-memory image that hides its array, as an image whose accessors
// differ from its storage's must: bulk code takes the per-voxel path for it.
class SlowImage : public ZuMemoryVoxelBufferm {
public:
    using ZuMemoryVoxelBufferm::ZuMemoryVoxelBufferm;
    std::optional<Direct> directVoxels() const override { return std::nullopt; }
};

// A small format over the raw block: x, y, z and the bit count (64 for
// doubles) as ints, then the block. The hooks return `result`.
class RawFormat : public ZuMemoryVoxelBufferm {
public:
    using ZuMemoryVoxelBufferm::ZuMemoryVoxelBufferm;
    int32_t result = RW_FINISHED;
    mutable int hookCalls = 0;

protected:
    int32_t readVoxelsBase(jsem::DataInputStream& in) override {
        ++hookCalls;
        int32_t x = in.readInt(), y = in.readInt(), z = in.readInt(), bits = in.readInt();
        readBuffer(x, y, z, bits == 64 ? Depth::BP64D : ZuVoxelMacro::int2Depth(bits), in);
        return result;
    }
    int32_t writeVoxelsBase(jsem::DataOutputStream& out) const override {
        ++hookCalls;
        out.writeInt(xsize());
        out.writeInt(ysize());
        out.writeInt(zsize());
        out.writeInt(depth() == Depth::BP64D ? 64 : ZuVoxelMacro::Depth2int(depth()));
        writeBuffer(out);
        return result;
    }
};

// Values that reach each depth's limits and cut across widths.
inline int32_t patternValue(int32_t i) {
    static const int32_t edges[] = {0,     1,   -1,    127,       128,       -128,       -129,
                                    255,   256, 32767, 32768,     -32768,    -32769,     65535,
                                    70000, 300, 44,    INT32_MAX, INT32_MIN, 0x12345678, -7};
    constexpr int32_t n = sizeof edges / sizeof edges[0];
    if (i < n) return edges[i];
    return static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u);
}

inline double patternDouble(int32_t i) {
    static const double edges[] = {0.0,    -0.0,         2.5,           -2.7,      1e300,
                                   -1e300, std::nan(""), INFINITY,      -INFINITY, 0.49,
                                   1.75,   2147483647.9, -2147483648.9, 4e9,       1e-310};
    constexpr int32_t n = sizeof edges / sizeof edges[0];
    if (i < n) return edges[i];
    return (static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u)) / 7.0;
}

// An image of the depth holding the patterns (doubles through setDoubleValue).
inline std::shared_ptr<ZuMemoryVoxelBufferm> patternImage(Depth depth, int32_t x, int32_t y, int32_t z) {
    auto image = std::make_shared<ZuMemoryVoxelBufferm>(x, y, z, depth);
    int32_t i = 0;
    for (int32_t k = 0; k < z; ++k)
        for (int32_t j = 0; j < y; ++j)
            for (int32_t h = 0; h < x; ++h, ++i)
                if (depth == Depth::BP64D)
                    image->setDoubleValue(h, j, k, patternDouble(i));
                else
                    image->setValue(h, j, k, patternValue(i));
    return image;
}

// The storage of an in-memory image.
inline std::shared_ptr<ZuVoxelBuffer> storageOf(const ZuConstVoxels& image) {
    auto handle = image.getBuffer();
    auto* p = std::get_if<std::shared_ptr<ZuVoxels>>(&handle);
    return p ? std::dynamic_pointer_cast<ZuVoxelBuffer>(*p) : nullptr;
}

} // namespace voxeltest
