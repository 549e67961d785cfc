/*
 * Turns a raw file into a mapped image, one slice at a time. Both public readers call readSlices
 * and differ only in voxel depth and bytes per sample. The slice count is fixed from the file
 * length before the image is created, then each slice is read into one reused buffer and either
 * written straight into the image's memory or set voxel by voxel. A file shorter than one slice
 * unit yields an image with zero slices.
 */
#include "zupkg/tk/Stdlib/ZuOtherImageReader.hpp"

#include <cstdint>
#include <vector>

#include "jsem/BufferedStream.hpp"
#include "jsem/FileStream.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::tk::Stdlib {

using fund::mi::ZuMappedImage;
using Depth = fund::voxels::ZuConstVoxels::Depth;

namespace {

constexpr int32_t kSide = 512;
// Equals 512 * 512 * 2, the size of one 16-bit slice. The 8-bit reader divides by it as well,
// although its slices take only 262144 bytes.
constexpr int64_t kSliceBytes = 524288;
constexpr int64_t kPlane = static_cast<int64_t>(kSide) * kSide;

// Reads the whole slices that the file's length counts (one per 524288
// bytes), each of sampleBytes-byte samples.
std::shared_ptr<ZuMappedImage> readSlices(const std::string& path, Depth depth, int sampleBytes) {
    auto file = jsem::FileInputStream::open(path);
    const std::optional<uint64_t> length = file->remainingBytes();
    // The slice count depends on the length, so a source that cannot report one is refused.
    if (!length) throw jsem::IOError(path + " (not a regular file: its length is unknown)");
    // The length in 64 bits: files of 2 GiB and more keep every slice.
    const int64_t nz64 = static_cast<int64_t>(*length) / kSliceBytes;
    // The image takes a 32-bit slice count, so the range is checked before the narrowing below.
    if (nz64 > INT32_MAX)
        throw fund::voxels::ZuVoxelMakingFailureException(path + ": " + std::to_string(nz64) + " slices");
    const int32_t nz = static_cast<int32_t>(nz64);
    jsem::BufferedInputStream in(std::move(file), 1 << 20);
    auto image = std::make_shared<ZuMappedImage>(kSide, kSide, nz, depth);

    // For a file of 1048576 bytes there are 2 slices: the 16-bit layout reads all of it, the 8-bit
    // layout 524288 bytes.
    const int64_t read = nz64 * kPlane * sampleBytes;
    // The 8-bit layout leaves half of every file unread: say so.
    if (sampleBytes == 1 && static_cast<int64_t>(*length) > read)
        fund::debug::ZuDebug::println(path + ": " + std::to_string(static_cast<int64_t>(*length) - read) +
                                      " bytes after " + std::to_string(nz) + " slices are not read");

    std::vector<uint8_t> bytes(static_cast<size_t>(kPlane * sampleBytes));
    const std::optional<fund::voxels::ZuConstVoxels::Direct> direct = image->directVoxels();
    for (int32_t z = 0; z < nz; ++z) {
        in.readFully(bytes.data(), bytes.size());
        // The fast path needs the expected sample type and rows stored without gaps, since it
        // addresses slice z at kPlane * z and copies the slice as one run.
        if (direct && direct->depth == depth && direct->rowLength == kSide) {
            if (sampleBytes == 1) {
                auto* out = static_cast<int8_t*>(direct->data) + kPlane * z;
                for (int64_t i = 0; i < kPlane; ++i)
                    out[i] = static_cast<int8_t>(bytes[static_cast<size_t>(i)]);
            } else {
                auto* out = static_cast<int16_t*>(direct->data) + kPlane * z;
                // The low byte comes first: 0x34, 0x12 becomes 0x1234. Going through uint16_t and
                // then int16_t restores the sign, so 0xFF, 0xFF becomes -1.
                for (int64_t i = 0; i < kPlane; ++i)
                    out[i] = static_cast<int16_t>(static_cast<uint16_t>(
                        bytes[static_cast<size_t>(2 * i)] | bytes[static_cast<size_t>(2 * i + 1)] << 8));
            }
            continue;
        }
        // The index runs on across rows, so x varies fastest in the file, then y, the same order
        // as in the direct copy.
        size_t i = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                int32_t v;
                if (sampleBytes == 1) {
                    v = bytes[i++];
                } else {
                    v = static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
                    i += 2;
                }
                image->setValue(x, y, z, v);
            }
    }
    in.close();
    image->addCmt("convert from : " + path);
    return image;
}

} // namespace

std::shared_ptr<ZuMappedImage> ZuOtherImageReader::readLiverKALTOutput(const std::string& path) {
    return readSlices(path, Depth::BP8, 1);
}

std::shared_ptr<ZuMappedImage> ZuOtherImageReader::readVoxelsCADM(const std::string& path) {
    return readSlices(path, Depth::BP16, 2);
}

} // namespace zupkg::tk::Stdlib
