// A BMP file seen as an in-memory pixel image: every generic way of reading
// and writing an image (path, "-", gzip by name, stream) reads and writes
// Windows bitmaps.
//
// Reading gives BP8 palette indices for 1, 4 and 8-bit files and BP32 packed
// colours for 24-bit files; the colour table does not reach the image.
// Writing the current slice gives an 8-bit grey-table file for BP8, a 24-bit
// file of packed colours for BP32, and a 24-bit grey file (R = G = B) for the
// other depths: a set BP1 voxel is white, wider values are clamped to 0..255.
#pragma once

#include <cstdint>
#include <memory>

#include "jsem/DataStream.hpp"
#include "zupkg/fund/bmp/ZuNotBmpException.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"

namespace zupkg::fund::bmp {

class ZuBmp : public pixels::ZuMemoryPixelBufferm {
public:
    ZuBmp();
    // The bit count as a depth; ZuUnknownDepthSpecifiedException for others.
    ZuBmp(int32_t xsize, int32_t ysize, int32_t bits);
    ZuBmp(int32_t xsize, int32_t ysize, Depth depth);
    explicit ZuBmp(const pixels::ZuConstPixels& src);
    // The buffer itself, shared.
    explicit ZuBmp(std::shared_ptr<pixels::ZuPixelBuffer> buffer);
    ~ZuBmp() override;

    // Not supported ("Not implemented").
    std::shared_ptr<voxels::ZuVoxels> clone() const override;

protected:
    // One bitmap replaces the image's contents; the image is changed only
    // once the whole bitmap has been read. A stream without the tag raises
    // ZuNotBmpException wrapped in ZuExceptionWrapper.
    int32_t readVoxelsBase(jsem::DataInputStream& in) override;
    int32_t writeVoxelsBase(jsem::DataOutputStream& out) const override;
};

} // namespace zupkg::fund::bmp
