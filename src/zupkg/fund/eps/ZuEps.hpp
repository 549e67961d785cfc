// A 2D in-memory pixel image written as an Encapsulated PostScript file that
// draws it with one hexadecimal colorimage, and read back from files of its
// own making through their private header line.
//
// BP32 images are packed colours (red in bits 0-7); other depths are grey,
// their value range stretched to 0-255 (a 1-bit image: set voxels white).
#pragma once

#include <cstdint>
#include <string>

#include "jsem/Stream.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"

namespace zupkg::fund::eps {

using voxels::ZuConstVoxels;
using voxels::ZuVoxels;

class ZuEps : public pixels::ZuMemoryPixelBufferm {
public:
    static inline const std::string ZUEPS_CLASSNAME = "zupkg.fund.eps.ZuEps";
    static inline const std::string ZUEPS_HEADER = ZUEPS_CLASSNAME + ":header";

    ZuEps();
    ZuEps(int32_t xsize, int32_t ysize, Depth depth);
    explicit ZuEps(const pixels::ZuConstPixels& src);
    ZuEps(const ZuEps& src);
    ~ZuEps() override;

    std::shared_ptr<ZuVoxels> clone() const override;

    // Writes the current slice; flushes the stream without closing it. A
    // depth without a bit count is refused before the first line.
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    using ZuMemoryPixelBufferm::writeVoxels;
    // Reads a file written by writeVoxels. The image changes only once every
    // row has been read.
    int32_t readVoxels(jsem::InputStream& in) override;
    using ZuMemoryPixelBufferm::readVoxels;
};

} // namespace zupkg::fund::eps
