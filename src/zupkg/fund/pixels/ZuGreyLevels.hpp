// How an image value becomes a colour where images leave the toolkit as
// colour pictures (platform images, BMP colour files, the platform's
// codecs): 32-bit values are packed colours, every other depth is a grey
// level shown as R = G = B.
#pragma once

#include <algorithm>
#include <cstdint>

#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

namespace zupkg::fund::pixels {

class ZuGreyLevels {
public:
    using Depth = voxels::ZuConstVoxels::Depth;

    // The rules per depth, as function objects, so that whole-image loops
    // choose one once and run it inline.
    struct Byte {
        int32_t operator()(int32_t v) const { return (v & 0xff) * 0x010101; }
    };
    struct Bit {
        int32_t operator()(int32_t v) const { return v != 0 ? 0xffffff : 0; }
    };
    struct Clamped {
        int32_t operator()(int32_t v) const { return std::clamp(v, 0, 255) * 0x010101; }
    };

    // The packed colour (red in bits 0-7, green 8-15, blue 16-23) of value v
    // of an image of the depth: BP32 as it is; BP8 the unsigned byte; a set
    // BP1 voxel white; BP16 and wider grey values clamped to 0..255.
    static int32_t packedColourOf(Depth depth, int32_t v) {
        switch (depth) {
        case Depth::BP32:
            return v;
        case Depth::BP8:
            return Byte{}(v);
        case Depth::BP1:
            return Bit{}(v);
        default:
            return Clamped{}(v);
        }
    }
};

} // namespace zupkg::fund::pixels
