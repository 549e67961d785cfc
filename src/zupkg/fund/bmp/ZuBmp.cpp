/*
 * Moves one slice between the in-memory image and a _BitMap, which does the file format work.
 * Reading decodes the whole file first, then shapes the image with makeVoxels() and fills it;
 * writing prepares a _BitMap of the slice's size, fills it and sends it out. Both directions copy
 * memory directly when the storage layout matches the bitmap's and otherwise go pixel by pixel.
 */
#include "zupkg/fund/bmp/ZuBmp.hpp"

#include <algorithm>
#include <cstring>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/bmp/_BitMap.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/pixels/ZuGreyLevels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace zupkg::fund::bmp {

namespace {

// Copies n values into a fresh array of zeros, skipping the blocks that are
// zero already: the pixels that a run-length file never reaches then cost
// no memory in the image either.
template <class T> void copyNonZero(const T* from, int64_t n, T* to) {
    constexpr int64_t kBlock = 4096 / sizeof(T);
    // One block is 4096 bytes: 4096 byte values or 1024 32-bit values. Skipping a block is right
    // only because the target already holds zeros there.
    static const T zeros[kBlock] = {};
    for (int64_t at = 0; at < n; at += kBlock) {
        // The last block may be shorter: 5000 bytes are handled as 4096 and then 904.
        const int64_t k = std::min(kBlock, n - at);
        const T* block = from + at;
        if (std::memcmp(block, zeros, static_cast<size_t>(k) * sizeof(T)) != 0)
            std::copy(block, block + k, to + at);
    }
}

} // namespace

ZuBmp::ZuBmp() = default;

ZuBmp::ZuBmp(int32_t xsize, int32_t ysize, int32_t bits)
    : ZuMemoryPixelBufferm(xsize, ysize, voxels::ZuVoxelMacro::int2Depth(bits)) {}

ZuBmp::ZuBmp(int32_t xsize, int32_t ysize, Depth depth) : ZuMemoryPixelBufferm(xsize, ysize, depth) {}

ZuBmp::ZuBmp(const pixels::ZuConstPixels& src)
    : ZuMemoryPixelBufferm(static_cast<const ZuConstVoxels&>(src)) {}

ZuBmp::ZuBmp(std::shared_ptr<pixels::ZuPixelBuffer> buffer)
    : ZuMemoryPixelBufferm(std::shared_ptr<voxels::ZuVoxelBuffer>(std::move(buffer))) {}

ZuBmp::~ZuBmp() = default;

std::shared_ptr<voxels::ZuVoxels> ZuBmp::clone() const {
    throw jsem::UnsupportedOperation("Not implemented");
}

int32_t ZuBmp::readVoxelsBase(jsem::DataInputStream& in) {
    _BitMap bmp;
    try {
        bmp.readBmp(in);
    } catch (const ZuNotBmpException& e) {
        // Only the missing tag is wrapped; end-of-file, format and index failures from the reader
        // pass through unchanged.
        throw debug::ZuExceptionWrapper(e);
    }
    const int32_t w = bmp.xsize(), h = bmp.ysize();
    const Depth d = bmp.depth();
    makeVoxels(w, h, 1, d);
    // Asked for after makeVoxels(), since that call sets up the storage the pointer refers to.
    std::optional<Direct> direct = directVoxels();
    // Counted in 64 bits: 50000 x 50000 pixels exceed the 32-bit range.
    const int64_t n = static_cast<int64_t>(w) * h;
    // A straight copy needs the same depth and rows without gaps, because the bitmap's rows lie
    // directly behind one another.
    if (direct && direct->depth == d && direct->rowLength == w) {
        if (d == Depth::BP8 && bmp.runLengthRead) {
            // Only the rows that runs reached hold anything but zeros.
            const uint8_t* from = bmp.icm_vram.data();
            auto* to = static_cast<uint8_t*>(direct->data);
            for (int32_t row : bmp.runLengthRows)
                std::copy_n(from + static_cast<int64_t>(row) * w, w, to + static_cast<int64_t>(row) * w);
        } else if (d == Depth::BP8)
            copyNonZero(bmp.icm_vram.data(), n, static_cast<uint8_t*>(direct->data));
        else
            copyNonZero(bmp.dcm_vram.data(), n, static_cast<int32_t*>(direct->data));
    } else {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                setValue(x, y, 0, bmp.getValue(x, y));
    }
    return RW_FINISHED;
}

int32_t ZuBmp::writeVoxelsBase(jsem::DataOutputStream& out) const {
    const int32_t w = xsize(), h = ysize(), z = currentZ();
    const Depth d = depth();
    _BitMap bmp;
    // Refuses a picture too large for the format before a byte reaches the stream.
    bmp.mkBmp(w, h, d);
    std::optional<Direct> direct = directVoxels();
    // The slice must also lie inside the storage, as the pointer arithmetic below is unchecked.
    // BP1 and BP16 are left out because a _BitMap holds only bytes or packed colours.
    const bool fast = direct && direct->depth == d && direct->rowLength == w && z >= 0 && z < direct->zsize &&
                      (d == Depth::BP8 || d == Depth::BP32);
    const int64_t n = static_cast<int64_t>(w) * h;
    if (fast && d == Depth::BP8) {
        // Slices lie one after another, n values each, so slice z begins at n * z.
        const int8_t* src = static_cast<const int8_t*>(direct->data) + n * z;
        std::copy(src, src + n, reinterpret_cast<int8_t*>(bmp.icm_vram.data()));
    } else if (fast) {
        const int32_t* src = static_cast<const int32_t*>(direct->data) + n * z;
        std::copy(src, src + n, bmp.dcm_vram.data());
    } else {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                int32_t v = getValue(x, y, z);
                // BP8 values go in as they are and serve as indices into the grey table; the other
                // depths become packed colours first.
                bmp.setValue(x, y, d == Depth::BP8 ? v : pixels::ZuGreyLevels::packedColourOf(d, v));
            }
    }
    bmp.writeBmp(out);
    return RW_FINISHED;
}

} // namespace zupkg::fund::bmp
