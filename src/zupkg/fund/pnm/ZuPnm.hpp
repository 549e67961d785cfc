// The PNM image: a 2D pixel image held in an in-memory pixel buffer, read
// from and written to the portable-anymap formats P2 (grey text), P3 (colour
// text), P5 (grey bytes) and P6 (colour bytes).
//
// P2 becomes BP8, or BP16 when its maxval is above 255; P3 and P6 become
// BP32 packed colours (red in bits 0-7, green 8-15, blue 16-23); P5 becomes
// BP8. Samples are stored as they stand: maxval is neither a scale nor a
// clamp. P1, P4, 16-bit binary files and colour text above 255 are refused.
//
// The stream writer writes text by depth (BP8 P2, BP16 P2 with the image's
// own maxval, BP32 P3); the binary forms are separate writers. The text
// writers and writeP6 close the stream they are given; writeP5 leaves it
// open and unflushed.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jsem/DataStream.hpp"
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"

namespace zupkg::fund::pnm {

using pixels::ZuConstPixels;
using pixels::ZuPixelBuffer;
using voxels::ZuBufferHandle;
using voxels::ZuConstVoxels;
using voxels::ZuVoxelBuffer;
using voxels::ZuVoxels;

class ZuPnm : public pixels::ZuAbstPixels {
public:
    // The line separator that ends every header and text line.
    static const std::string LSEP;

    // No storage: not available.
    ZuPnm();
    // A new zero-filled xsize x ysize storage of 1, 8, 16 or 32 bits (else
    // ZuUnknownDepthSpecifiedException).
    ZuPnm(int32_t xsize, int32_t ysize, int32_t bits);
    ZuPnm(int32_t xsize, int32_t ysize, Depth depth);
    // An in-memory pixel image over src's own storage: src must be a pixel
    // buffer (else a type mismatch), and the two share their values.
    explicit ZuPnm(const std::shared_ptr<ZuConstPixels>& src);
    // buffer itself is the storage, shared.
    explicit ZuPnm(std::shared_ptr<ZuPixelBuffer> buffer);
    // Any other pixel image or buffer: a pixel buffer is taken as the
    // storage itself, anything else as src above.
    template <class P>
    requires(std::derived_from<P, ZuConstPixels> && !std::same_as<P, ZuConstPixels> &&
             !std::same_as<P, ZuPixelBuffer>) explicit ZuPnm(std::shared_ptr<P> image)
        : ZuPnm(upcast(std::move(image))) {}
    ~ZuPnm() override;

    using ZuAbstPixels::getUnsignedValue;
    using ZuAbstPixels::getValue;
    using ZuAbstPixels::makeVoxels;
    using ZuAbstPixels::mkVoxels;
    using ZuAbstPixels::setValue;
    using ZuAbstPixels::writeVoxels;

    // Not supported: "Not implemented".
    std::shared_ptr<ZuVoxels> clone() const override;
    Depth depth() const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;
    bool isAvailable() const override;
    // The storage, as a voxel buffer; none when there is none.
    ZuBufferHandle getBuffer() const override;
    // The value at (x, y) of the storage's current slice; z is not used.
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;

    // A new xsize x ysize storage of the depth; zsize is not used.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    // A new storage of src's sizes and depth holding a copy of every value.
    void makeVoxels(const ZuConstVoxels& src) override;
    void mkVoxels(const ZuConstVoxels& src) override;
    // buffer becomes the storage; it must be a pixel buffer (else a type mismatch).
    void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buffer) override;
    void mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buffer);

    // P2 (BP8 and BP16) or P3 (BP32) text by depth; another depth is the
    // I/O failure "Unknown depth". Closes out.
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    // Text writers: header lines, then the samples, ten to a line (P2) or six
    // pixels to a line (P3), the count running on over image rows; each
    // sample is followed by a space or a line end. They close out, and a
    // failure of out is raised as ZuIOException.
    void writeP2(jsem::OutputStream& out) const;
    // P2 with maxval the largest unsigned 16-bit value of the image (at least 1).
    void writeP2Short(jsem::OutputStream& out) const;
    void writeP3(jsem::OutputStream& out) const;
    // Binary writers with maxval 255: P5 the low byte of every value, P6 red,
    // green and blue. writeP5 neither flushes nor closes out; writeP6 does both.
    void writeP5(jsem::OutputStream& out) const;
    void writeP6(jsem::OutputStream& out) const;

    // The values in memory when the storage's one slice is what the accessors give.
    std::optional<Direct> directVoxels() const override;

protected:
    // One PNM image from the stream into new storage; returns 1.
    int32_t readVoxelsBase(jsem::DataInputStream& in) override;

private:
    template <class P> static auto upcast(std::shared_ptr<P> image) {
        if constexpr (std::derived_from<P, ZuPixelBuffer>)
            return std::shared_ptr<ZuPixelBuffer>(std::move(image));
        else
            return std::shared_ptr<ZuConstPixels>(std::move(image));
    }
    const ZuPixelBuffer& storage() const;
    ZuPixelBuffer& storage();
    void writeText(jsem::OutputStream& out, int32_t kind) const;
    void writeBinary(jsem::OutputStream& out, bool colour) const;

    std::shared_ptr<ZuPixelBuffer> buf;
};

} // namespace zupkg::fund::pnm
