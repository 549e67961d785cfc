// Static helpers of the voxel model: depths and bit counts, the linear-index
// arithmetic of the x-fastest order, whole-image copies, fills and value
// ranges, matching empty images, the 16-bit conversion, a text form of an
// image that can be pasted into source code as a string literal, copying a
// stream into a temporary file, and byte-order and unsigned conversions of
// single values.
//
// The colour functions: a packed colour is one 32-bit integer with red in
// bits 0-7, green in 8-15, blue in 16-23 and, where used, alpha in 24-31.
// Channel, packing, colour-space and pseudo-colour conversions; colour
// volumes split into channel volumes and joined again; and the default
// colour model through which packed pixels are shown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/fund/voxels/ZuColorModel.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace zupkg::fund::voxels {

class ZuVoxelMacro {
public:
    using Depth = ZuConstVoxels::Depth;

    ZuVoxelMacro() = default;

    // 1, 8, 16 or 32; other depths are a ZuUnknownDepthSpecifiedException.
    static int32_t Depth2int(Depth depth);
    // BP1, BP8, BP16 or BP32; other counts are a ZuUnknownDepthSpecifiedException.
    static Depth int2Depth(int32_t bits);

    // x + xsize * y + xsize * ysize * z, in 32-bit arithmetic.
    static int32_t index(const ZuConstVoxels& v, int32_t x, int32_t y, int32_t z);
    // The coordinates {x, y, z} of linear index i, in one array shared by
    // every call: copy them before the next call, from any thread.
    static std::vector<int32_t>& index(const ZuConstVoxels& v, int32_t i);
    // The same written into out[0..2] (as far as out reaches, then an index
    // failure); returns out.
    static std::vector<int32_t>& index(const ZuConstVoxels& v, int32_t i, std::vector<int32_t>& out);
    bool checkIndex(const ZuAbstVoxels& v, int32_t x, int32_t y, int32_t z) const;

    // Every voxel set to its value plus a (the storage cuts as it stores).
    static void addValue(ZuVoxels& v, int32_t a);
    static void fillValue(ZuVoxels& v, int32_t value);
    // dst = src over the overlap of the two images.
    static void copyVoxels(const ZuConstVoxels& src, ZuVoxels& dst);
    // The same over the inclusive box, each end clipped to the overlap (the
    // starts are not: the images' own checks refuse a negative start).
    static void copyVoxels(const ZuConstVoxels& src, ZuVoxels& dst, int32_t xs, int32_t xe, int32_t ys,
                           int32_t ye, int32_t zs, int32_t ze);
    // As above, reading src unsigned when unsignedValues is true.
    static void copyVoxels(const ZuConstVoxels& src, bool unsignedValues, ZuVoxels& dst);
    static void copyVoxels(const ZuConstVoxels& src, bool unsignedValues, ZuVoxels& dst, int32_t xs,
                           int32_t xe, int32_t ys, int32_t ye, int32_t zs, int32_t ze);
    // {min, max} of the values getValue gives, from the first voxel on; an
    // image without voxels gives {maxLimitValue(), minLimitValue()}.
    static std::vector<int32_t> obtainMinMaxValues(const ZuConstVoxels& v);
    // A new zeroed image of src's sizes and depth (or the given depth).
    static std::shared_ptr<ZuMemoryVoxelBufferm> makeBuffer(const ZuConstVoxels& src);
    static std::shared_ptr<ZuMemoryVoxelBufferm> makeBuffer(const ZuConstVoxels& src, Depth depth);
    // A new 16-bit storage of src's sizes holding src's values cut to 16 bits.
    static std::shared_ptr<ZuMemoryVoxelBuffer16> toShortVoxels(const ZuConstVoxels& src);

    // toString(v, ",", 36, 30).
    static std::string toString(const ZuConstVoxels& v);
    // The source text of a string literal: a quoted header line of the sizes
    // and the bit count, then the values in the radix, each followed by sep,
    // the literal broken into a new quoted line after every perLine values.
    static std::string toString(const ZuConstVoxels& v, const std::string& sep, int32_t radix,
                                int32_t perLine);
    // toVoxels(text, ",", 36).
    static std::shared_ptr<ZuMemoryVoxelBufferm> toVoxels(std::string_view text);
    // The image of the literal's value (its quoted pieces joined): tokens
    // cut at any character of sep, runs counting as one.
    static std::shared_ptr<ZuMemoryVoxelBufferm> toVoxels(std::string_view text, const std::string& sep,
                                                          int32_t radix);

    // Copies the rest of the stream into a new temporary file named prefix,
    // a unique part and ".tmp", and returns it. A failure other than the end
    // of the stream removes the file and is raised.
    static std::filesystem::path convertInputStreamToFile(jsem::InputStream& in, const std::string& prefix);
    // v.writeVoxels(path), any failure raised wrapped in ZuExceptionWrapper.
    static const ZuConstVoxels& write(const ZuConstVoxels& v, const Path& path);

    static int32_t chgByteOrder(int32_t v);
    static int16_t chgByteOrder(int16_t v);
    static int32_t unsignedByteValue(int32_t v) { return v & 0xff; }
    static int32_t unsignedShortValue(int32_t v) { return v & 0xffff; }
    static int32_t unsignedIntValue(int32_t v) { return v; }

    // --- packed colours (ZuVoxelMacroColor.cpp) ---
    // Arrays of colour values hold at least three doubles; a shorter one is
    // an index failure at its first missing element.

    static int32_t int2red(int32_t v) { return v & 0xff; }
    static int32_t int2green(int32_t v) { return (v >> 8) & 0xff; }
    static int32_t int2blue(int32_t v) { return (v >> 16) & 0xff; }
    static int32_t int2alpha(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) >> 24); }
    static int32_t int2band1(int32_t v) { return int2red(v); }
    static int32_t int2band2(int32_t v) { return int2green(v); }
    static int32_t int2band3(int32_t v) { return int2blue(v); }
    static int32_t int2band4(int32_t v) { return int2alpha(v); }
    // Channel 0 red, 1 green, 2 blue, 3 alpha; any other channel gives v.
    static int32_t int2rgba(int32_t v, int32_t channel);
    // {red, green, blue} into rgb; returns rgb.
    static std::vector<double>& int2rgb(int32_t v, std::vector<double>& rgb);
    // Luminance 0.299 R + 0.587 G + 0.114 B, halves rounded to even.
    static int32_t int2y(int32_t v);

    // Each channel's low byte.
    static int32_t rgb2int(int32_t r, int32_t g, int32_t b);
    // Each of rgb[0..2] rounded (halves to even), clamped to 0..255.
    static int32_t rgb2int(const std::vector<double>& rgb);
    // Each channel clamped to 0..255.
    static int32_t rgb2intSafe(int32_t r, int32_t g, int32_t b);
    // r + (g << 8) + (b << 16) + (a << 24), unmasked: channels beyond 0..255
    // carry into the next one.
    static int32_t rgba2int(int32_t r, int32_t g, int32_t b, int32_t a);
    static int32_t band2int(int32_t b1, int32_t b2, int32_t b3, int32_t b4) {
        return rgba2int(b1, b2, b3, b4);
    }
    // Grey: the low byte of v in red, green and blue.
    static int32_t band2int(int32_t v) { return (v & 0xff) * 0x010101; }

    // Colour spaces. YC1C2 is {Y, R - Y, B - Y}; YSH is {Y, S, h} with the
    // saturation S = |(C1, C2)| and the hue h = atan2(C1, C2). in and out
    // may be one array.
    static std::vector<double>& rgb2yc1c2(const std::vector<double>& rgb, std::vector<double>& out);
    // R and B rounded, G rounded from them; not clamped.
    static std::vector<double>& yc1c22rgb(const std::vector<double>& ycc, std::vector<double>& out);
    static std::vector<double>& yc1c22ysh(const std::vector<double>& ycc, std::vector<double>& out);
    static std::vector<double>& ysh2yc1c2(const std::vector<double>& ysh, std::vector<double>& out);

    // Pseudo-colours, packed without alpha.
    // The 64-colour label palette of the low six bits.
    static int32_t int2PseudoColor(int32_t v);
    // Mode 1 the label palette, mode 2 the rainbow map, otherwise v itself.
    static int32_t int2PseudoColor(int32_t v, int32_t mode);
    // The rainbow map of t on the scale 0..255: black below 1, then purple,
    // blue, cyan, green, yellow and red; channels are not clamped above 255.
    static int32_t int2PseudoColor2(double t);
    static int32_t int2PseudoColor2(int32_t t) { return int2PseudoColor2(static_cast<double>(t)); }
    // The rainbow map of v scaled from [min, max] onto 0..255.
    static int32_t int2PseudoColor2(double v, double min, double max);
    static int32_t int2PseudoColor2(int32_t v, int32_t min, int32_t max);
    // The same scale reversed.
    static int32_t int2PseudoColor3(int32_t v, int32_t min, int32_t max);
    // The reversed scale shifted so that min is red and max and above pure
    // blue; v below 0 is black.
    static int32_t int2PseudoColor4(int32_t v, int32_t min, int32_t max);
    // The t in 0..255 whose int2PseudoColor4(t, 0, 255) is nearest to c
    // (channel distances summed; ties keep the smaller t).
    static int32_t pseudoColor42Int(int32_t c);

    // Three new 16-bit volumes of src's sizes: red, green and blue of every
    // packed colour of src.
    static std::vector<std::shared_ptr<ZuMemoryVoxelBuffer16>> decomposeColorImage(const ZuConstVoxels& src);
    // A new 32-bit volume of planes[2]'s sizes packing rgb2int of the three
    // planes' values; the other planes must cover that box.
    static std::shared_ptr<ZuMemoryVoxelBuffer32>
    composeColorImage(const std::vector<std::shared_ptr<const ZuConstVoxels>>& planes);
    template <class P>
    static std::shared_ptr<ZuMemoryVoxelBuffer32>
    composeColorImage(const std::vector<std::shared_ptr<P>>& planes) {
        return composeColorImage(
            std::vector<std::shared_ptr<const ZuConstVoxels>>(planes.begin(), planes.end()));
    }
    // 32 bits, red mask 0xff, green 0xff00, blue 0xff0000, no alpha.
    static const ZuColorModel& getDefaultColorModel();
    // The platform's code of images laid out as the default colour model.
    static int32_t getDefaultImageType() { return 4; }

private:
    static inline std::vector<int32_t> _retValue_index = std::vector<int32_t>(3);
};

} // namespace zupkg::fund::voxels
