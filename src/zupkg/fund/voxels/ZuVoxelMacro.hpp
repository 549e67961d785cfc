// Static helpers of the voxel model: depths and bit counts, the linear-index
// arithmetic of the x-fastest order, whole-image copies, fills and value
// ranges, matching empty images, the 16-bit conversion, a text form of an
// image that can be pasted into source code as a string literal, copying a
// stream into a temporary file, and byte-order and unsigned conversions of
// single values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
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

private:
    static inline std::vector<int32_t> _retValue_index = std::vector<int32_t>(3);
};

} // namespace zupkg::fund::voxels
