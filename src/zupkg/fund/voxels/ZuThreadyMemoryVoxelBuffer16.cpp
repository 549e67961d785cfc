/*
 * Adds to the 16-bit storage a clone of its own class and a reading overload that refuses, and
 * implements a task that decodes a big-endian block row by row into an array supplied by its
 * owner.
 */
#include "zupkg/fund/voxels/ZuThreadyMemoryVoxelBuffer16.hpp"

#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::voxels {

ZuThreadyMemoryVoxelBuffer16::ZuThreadyMemoryVoxelBuffer16() = default;

ZuThreadyMemoryVoxelBuffer16::ZuThreadyMemoryVoxelBuffer16(int32_t xsize, int32_t ysize, int32_t zsize)
    : ZuMemoryVoxelBuffer16(xsize, ysize, zsize) {}

ZuThreadyMemoryVoxelBuffer16::ZuThreadyMemoryVoxelBuffer16(const ZuConstVoxels& src)
    : ZuMemoryVoxelBuffer16(src) {}

// The cast selects the base constructor that copies from any image.
ZuThreadyMemoryVoxelBuffer16::ZuThreadyMemoryVoxelBuffer16(const ZuThreadyMemoryVoxelBuffer16& src)
    : ZuMemoryVoxelBuffer16(static_cast<const ZuConstVoxels&>(src)) {}

ZuThreadyMemoryVoxelBuffer16::ZuThreadyMemoryVoxelBuffer16(const std::shared_ptr<ZuVoxelBuffer>& buf)
    : ZuMemoryVoxelBuffer16(buf) {}

ZuThreadyMemoryVoxelBuffer16::~ZuThreadyMemoryVoxelBuffer16() = default;

std::shared_ptr<ZuVoxels> ZuThreadyMemoryVoxelBuffer16::clone() const {
    return std::make_shared<ZuThreadyMemoryVoxelBuffer16>(*this);
}

// An int32_t fourth argument lands here, while a Depth goes to the inherited readBuffer.
int32_t ZuThreadyMemoryVoxelBuffer16::readBuffer(int32_t, int32_t, int32_t, int32_t, jsem::InputStream&) {
    throw ZuVoxelMakingFailureException();
}

void ThreadyReader16::run() {
    if (!is) throw jsem::NullReference("no stream to read");
    // An empty block ends before the array is looked at, so buf may then be absent; the stream is
    // required even so.
    if (xs <= 0 || ys <= 0 || zs <= 0) return;
    if (!buf.present()) throw jsem::NullReference("no array to read into");
    std::vector<unsigned char> row(static_cast<size_t>(xs) * 2);
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y) {
            // The row must be there before its bytes are read.
            buf.at(z, y, xs - 1);
            try {
                // Rows decoded before a failure stay in buf; the failing row is left untouched,
                // because its bytes go to the scratch row first.
                is->readFully(row.data(), row.size());
            } catch (const jsem::IOError& e) {
                throw debug::ZuExceptionWrapper(e);
            }
            int16_t* out = buf.row(z, y);
            // The high byte comes first: 0x01 0x2C gives 300, and 0xFF 0xFE gives 65534, which
            // becomes -2 as a signed value.
            for (int32_t x = 0; x < xs; ++x)
                out[x] = static_cast<int16_t>(static_cast<uint16_t>(row[2 * static_cast<size_t>(x)] << 8 |
                                                                    row[2 * static_cast<size_t>(x) + 1]));
        }
}

} // namespace zupkg::fund::voxels
