// Legacy VTK files of the structured-points kind, for volume viewers: an
// ASCII form padded to the cube of the image's largest size, a binary form
// of 16-bit big-endian samples, and a binary sample of a fixed 5 x 5 x 5
// volume with a four-colour lookup table. Nothing is closed or flushed; the
// sink's failures reach the caller, and what was written before stays.
//
// Binary headers write each UTF-16 unit of their text as its low byte, so
// only ASCII titles come out unchanged. Point counts are 64-bit products.
// (Image directories of PNM slices are ZuLib's writeVoxelsIntoDirectory.)
#pragma once

#include <optional>
#include <string>

#include "jsem/DataStream.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

namespace zupkg::tk::Stdlib {

class ZuVTKWriter {
public:
    static const std::string LSEP;

    // The ASCII form appended to a text.
    static std::string& writeParaviewText(const fund::voxels::ZuConstVoxels& voxels,
                                          const std::optional<std::string>& title, std::string& out);
    // The same text written to a byte stream as UTF-8.
    static jsem::OutputStream& writeParaviewText(const fund::voxels::ZuConstVoxels& voxels,
                                                 const std::optional<std::string>& title,
                                                 jsem::OutputStream& out);
    static jsem::DataOutputStream& writeParaviewBinaryShort(const fund::voxels::ZuConstVoxels& voxels,
                                                            const std::optional<std::string>& title,
                                                            jsem::DataOutputStream& out);
    // The fixed sample; voxels is not read.
    static jsem::DataOutputStream& _writeParaviewBinaryShort(const fund::voxels::ZuConstVoxels& voxels,
                                                             const std::optional<std::string>& title,
                                                             jsem::DataOutputStream& out);
};

} // namespace zupkg::tk::Stdlib
