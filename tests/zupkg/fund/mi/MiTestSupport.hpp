// Helpers of the MI tests: images to and from bytes in memory.
#pragma once

#include <memory>
#include <string>

#include "jsem/MemoryStream.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"

namespace mitest {

inline std::string toBytes(const zupkg::fund::mi::ZuMappedImage& image) {
    jsem::MemoryOutputStream out;
    image.writeVoxels(static_cast<jsem::OutputStream&>(out));
    return out.bytes();
}

inline int32_t readInto(zupkg::fund::mi::ZuMappedImage& image, const std::string& bytes) {
    jsem::MemoryInputStream in(bytes);
    return image.readVoxels(static_cast<jsem::InputStream&>(in));
}

// The tag element: key 0, length 10, "MIFormat00".
inline std::string tag() {
    return std::string("\0\0\0\0\0\x0a", 6) + "MIFormat00";
}

} // namespace mitest
