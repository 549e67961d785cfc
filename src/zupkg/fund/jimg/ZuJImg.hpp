// A pixel image read and written through the platform's image codecs: any
// format the codecs decode (chosen by content), and the format whose name
// the image type gives ("gif" unless a file name set it) for writing.
//
// Reading always gives a one-slice BP32 image of packed colours (red in bits
// 0-7, blue in bits 16-23; alpha dropped, nothing blended). Writing takes the
// current slice: BP32 values as packed colours, every other depth as grey
// (R = G = B: the unsigned byte for BP8, white for a set BP1 voxel, wider
// values clamped to 0..255).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "jsem/Stream.hpp"
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"

namespace zupkg::fund::jimg {

using voxels::ZuConstVoxels;

class ZuJImg : public pixels::ZuAbstPixels {
public:
    // No buffer until the first read.
    ZuJImg();
    ZuJImg(int32_t xsize, int32_t ysize, int32_t bits);
    ZuJImg(int32_t xsize, int32_t ysize, Depth depth);
    // A copy of src in a new in-memory pixel image.
    explicit ZuJImg(const pixels::ZuConstPixels& src);
    // The buffer itself, shared.
    explicit ZuJImg(std::shared_ptr<pixels::ZuPixelBuffer> buffer);
    ~ZuJImg() override;

    using ZuAbstPixels::getUnsignedValue;
    using ZuAbstPixels::getValue;
    using ZuAbstPixels::makeVoxels;
    using ZuAbstPixels::mkVoxels;
    using ZuAbstPixels::readVoxels;
    using ZuAbstPixels::setValue;
    using ZuAbstPixels::writeVoxels;

    Depth depth() const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;
    // The buffer's values at its current slice; z is not used.
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    // The buffer object.
    voxels::ZuBufferHandle getBuffer() const override;
    bool isAvailable() const override;

    // ZuCannotChgDepthException ("not supported").
    void chgDepth(Depth depth) override;
    // Not supported ("Not implemented").
    std::shared_ptr<voxels::ZuVoxels> clone() const override;
    // The image gets its pixels only from a constructor or by reading: these
    // are unsupported operations.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(const ZuConstVoxels& src) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void mkVoxels(const ZuConstVoxels& src) override;
    // Adopt a storage as the buffer, as the buffer constructor does.
    virtual void makeVoxels(const std::shared_ptr<pixels::ZuPixelBuffer>& buffer);
    void makeVoxels(const std::shared_ptr<voxels::ZuVoxelBuffer>& buffer) override;
    virtual void mkVoxels(const std::shared_ptr<voxels::ZuVoxelBuffer>& buffer);

    // Decodes one picture into a new buffer and returns 1; the stream is
    // closed on return. No decoder for the data: "unknown image format",
    // the buffer unchanged. Damaged data of a known format:
    // jsem::CorruptStream with the decoder's message, the buffer unchanged.
    int32_t readVoxels(jsem::InputStream& in) override;
    // As from the file's stream; a damaged picture's failure names the file.
    int32_t readVoxels(const voxels::Path& path) override;
    int32_t readVoxels(const std::filesystem::path& file) override;
    // Encodes the current slice under the image type and flushes the stream
    // (which stays open); returns 1. No encoder for the type: "fail to write
    // the image", raised after the flush.
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    // The type becomes the letters after the file name's last ".", as
    // written, when the name ends in such letters; else it stays.
    virtual void setImageType(const std::string& fileName);
    const std::string& imageType() const { return imageType_; }

private:
    pixels::ZuPixelBuffer& buffer() const;

    std::shared_ptr<pixels::ZuPixelBuffer> buf;
    std::string imageType_ = "gif";
};

} // namespace zupkg::fund::jimg
