// A direct colour model: how a packed pixel word splits into red, green,
// blue and alpha by channel masks. getRGB gives the colour in the platform's
// default packing (alpha 24-31, red 16-23, green 8-15, blue 0-7), opaque when
// the model has no alpha mask.
#pragma once

#include <cstdint>

namespace zupkg::fund::voxels {

class ZuColorModel {
public:
    ZuColorModel(int32_t bits, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                 uint32_t alphaMask = 0);

    int32_t getPixelSize() const { return bits_; }
    uint32_t getRedMask() const { return red_.mask; }
    uint32_t getGreenMask() const { return green_.mask; }
    uint32_t getBlueMask() const { return blue_.mask; }
    uint32_t getAlphaMask() const { return alpha_.mask; }
    bool hasAlpha() const { return alpha_.mask != 0; }

    // Each channel of the pixel scaled to 0..255.
    int32_t getRed(int32_t pixel) const { return red_.of(pixel); }
    int32_t getGreen(int32_t pixel) const { return green_.of(pixel); }
    int32_t getBlue(int32_t pixel) const { return blue_.of(pixel); }
    int32_t getAlpha(int32_t pixel) const { return alpha_.mask != 0 ? alpha_.of(pixel) : 255; }
    // The pixel's colour as 0xAARRGGBB.
    int32_t getRGB(int32_t pixel) const {
        return static_cast<int32_t>(
            static_cast<uint32_t>(getAlpha(pixel)) << 24 | static_cast<uint32_t>(getRed(pixel)) << 16 |
            static_cast<uint32_t>(getGreen(pixel)) << 8 | static_cast<uint32_t>(getBlue(pixel)));
    }

private:
    struct Channel {
        uint32_t mask = 0;
        int shift = 0;
        uint32_t max = 0; // the mask shifted down: the channel's largest value
        explicit Channel(uint32_t m);
        Channel() = default;
        int32_t of(int32_t pixel) const {
            if (mask == 0) return 0;
            uint32_t v = (static_cast<uint32_t>(pixel) & mask) >> shift;
            if (max == 255) return static_cast<int32_t>(v);
            // Channels of other widths scale to 8 bits, rounded.
            return static_cast<int32_t>((v * 255u + max / 2) / max);
        }
    };

    int32_t bits_;
    Channel red_, green_, blue_, alpha_;
};

} // namespace zupkg::fund::voxels
