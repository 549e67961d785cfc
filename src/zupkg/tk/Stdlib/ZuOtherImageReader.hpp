// Two headerless volume formats of another program, stacks of 512 x 512
// slices whose count comes from the file length alone: 8-bit samples
// (readLiverKALTOutput; only the first half of the file is read, as that
// program lays it out) and 16-bit signed little-endian samples
// (readVoxelsCADM). Bytes beyond the last whole slice are not read. The
// result's comment records the source path.
#pragma once

#include <memory>
#include <string>

#include "zupkg/fund/mi/ZuMappedImage.hpp"

namespace zupkg::tk::Stdlib {

class ZuOtherImageReader {
public:
    ZuOtherImageReader() = default;

    // BP8: samples 128 to 255 read back as -128 to -1.
    static std::shared_ptr<fund::mi::ZuMappedImage> readLiverKALTOutput(const std::string& path);
    // BP16.
    static std::shared_ptr<fund::mi::ZuMappedImage> readVoxelsCADM(const std::string& path);
};

} // namespace zupkg::tk::Stdlib
