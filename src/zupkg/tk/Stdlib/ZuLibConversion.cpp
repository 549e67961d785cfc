// ZuLib: value copies with stretches, linear maps, packed colours, byte
// packing and voxel-wise arithmetic.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace zupkg::tk::Stdlib {

using fund::mi::ZuMappedImage;
using fund::pixels::ZuConstPixels;
using fund::pixels::ZuPixels;
using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuMemoryVoxelBufferm;
using fund::voxels::ZuVoxelMacro;
using fund::voxels::ZuVoxels;
using Depth = ZuConstVoxels::Depth;

namespace {

// Nearest integer with halves toward +infinity, exact (floor(v + 0.5) is
// not: 0.49999999999999994 + 0.5 rounds to 1), then the platform's
// conversion (NaN 0, saturating).
int32_t halfUp(double v) {
    // Comparing the fraction with 0.5 sends 2.5 to 3 and -2.5, whose floor is -3, to -2. A NaN
    // fails the comparison and reaches the conversion unchanged.
    const double f = std::floor(v);
    return jsem::d2i(v - f >= 0.5 ? f + 1 : f);
}

// Under the default rounding mode halves go to the even neighbour, so 2.5 gives 2 where halfUp
// gives 3. The two helpers are not interchangeable.
int32_t rintToInt(double v) {
    return jsem::d2i(std::nearbyint(v));
}

int32_t read(const ZuConstVoxels& v, int32_t x, int32_t y, int32_t z, bool unsignedValues) {
    return unsignedValues ? v.getUnsignedValue(x, y, z) : v.getValue(x, y, z);
}

// {min, max} of every voxel, over contiguous storage where the image has it.
template <class T>
void minMaxTyped(const ZuConstVoxels::Direct& d, bool unsignedValues, int32_t& mn, int32_t& mx) {
    const T* base = static_cast<const T*>(d.data);
    for (int64_t r = 0; r < int64_t{d.ysize} * d.zsize; ++r) {
        const T* p = base + r * d.rowLength;
        // Local copies, because for 32-bit voxels the compiler has to assume that writing through
        // mn or mx could change the data being read.
        int32_t lmn = mn, lmx = mx;
        for (int32_t x = 0; x < d.xsize; ++x) {
            int32_t val = p[x];
            // The storage type is signed, so the mask turns a stored -1 into 255 for bytes, and
            // below into 65535 for 16 bits.
            if constexpr (sizeof(T) == 1)
                if (unsignedValues) val &= 0xff;
            if constexpr (sizeof(T) == 2)
                if (unsignedValues) val &= 0xffff;
            lmn = std::min(lmn, val);
            lmx = std::max(lmx, val);
        }
        mn = lmn;
        mx = lmx;
    }
}

// The bounds start inverted so that the first voxel replaces both. An image without voxels
// therefore returns {2147483647, -2147483648}, with the minimum above the maximum.
std::vector<int32_t> minMax(const ZuConstVoxels& v, bool unsignedValues) {
    int32_t mn = std::numeric_limits<int32_t>::max(), mx = std::numeric_limits<int32_t>::min();
    const auto d = v.directVoxels();
    if (d && d->depth == Depth::BP8) {
        minMaxTyped<int8_t>(*d, unsignedValues, mn, mx);
    } else if (d && d->depth == Depth::BP16) {
        minMaxTyped<int16_t>(*d, unsignedValues, mn, mx);
    } else if (d && d->depth == Depth::BP32 && !unsignedValues) {
        // An unsigned reading of 32-bit voxels is left to the loop below, where getUnsignedValue
        // decides what it means.
        minMaxTyped<int32_t>(*d, false, mn, mx);
    } else {
        for (int32_t z = 0; z < v.zsize(); ++z)
            for (int32_t y = 0; y < v.ysize(); ++y)
                for (int32_t x = 0; x < v.xsize(); ++x) {
                    const int32_t val = read(v, x, y, z, unsignedValues);
                    mn = std::min(mn, val);
                    mx = std::max(mx, val);
                }
    }
    return {mn, mx};
}

// dst(x, y, z) = map(src(x, y, z)) over src's sizes. When both images lie in
// memory, src is 8 or 16 bits and dst at least as large, the map is
// tabulated once per possible value and applied over the arrays: the same
// values the per-voxel path stores, without a call per voxel.
template <class Map> void mapValues(const ZuConstVoxels& src, ZuVoxels& dst, bool unsignedValues, Map map) {
    const auto s = src.directVoxels();
    const auto d = dst.directVoxels();
    // The array path writes without a call to dst, so dst has to cover src in all three directions
    // before its memory is used directly.
    const bool fits = s && d && d->xsize >= s->xsize && d->ysize >= s->ysize && d->zsize >= s->zsize;
    const bool tabulable = fits && (s->depth == Depth::BP8 || s->depth == Depth::BP16) &&
                           (d->depth == Depth::BP8 || d->depth == Depth::BP16 || d->depth == Depth::BP32);
    if (tabulable) {
        const bool wide = s->depth == Depth::BP16;
        const int32_t count = wide ? 65536 : 256;
        // Entry i is the stored value of the source value whose low bits are i.
        std::vector<int32_t> table(static_cast<size_t>(count));
        // The map runs here for each possible value, even those no voxel holds. It must therefore
        // depend on the value alone and accept values outside the image's minimum and maximum.
        for (int32_t i = 0; i < count; ++i) {
            // Turns the bit pattern back into the value the caller asked for: i = 240 from a byte
            // image is 240 unsigned and -16 signed.
            const int32_t v = unsignedValues ? i : (wide ? static_cast<int16_t>(i) : static_cast<int8_t>(i));
            table[static_cast<size_t>(i)] = map(v);
        }
        // The pointer arguments are null and never read; they just carry the element types of
        // source and destination into the lambda.
        auto run = [&](auto* srcType, auto* dstType) {
            using S = std::remove_pointer_t<decltype(srcType)>;
            using D = std::remove_pointer_t<decltype(dstType)>;
            using U = std::make_unsigned_t<S>;
            const S* sp = static_cast<const S*>(s->data);
            D* dp = static_cast<D*>(d->data);
            for (int64_t z = 0; z < s->zsize; ++z)
                for (int64_t y = 0; y < s->ysize; ++y) {
                    // Each image steps by its own rowLength and ysize, since dst may be larger
                    // than src. The cast to U in the lookup keeps the index within the table: a
                    // stored -1 becomes 255 or 65535 instead of a negative index.
                    const S* p = sp + s->rowLength * (y + int64_t{s->ysize} * z);
                    D* q = dp + d->rowLength * (y + int64_t{d->ysize} * z);
                    for (int32_t x = 0; x < s->xsize; ++x)
                        q[x] = static_cast<D>(table[static_cast<U>(p[x])]); // low bits, as setValue keeps
                }
        };
        if (wide) {
            if (d->depth == Depth::BP8)
                run(static_cast<int16_t*>(nullptr), static_cast<int8_t*>(nullptr));
            else if (d->depth == Depth::BP16)
                run(static_cast<int16_t*>(nullptr), static_cast<int16_t*>(nullptr));
            else
                run(static_cast<int16_t*>(nullptr), static_cast<int32_t*>(nullptr));
        } else {
            if (d->depth == Depth::BP8)
                run(static_cast<int8_t*>(nullptr), static_cast<int8_t*>(nullptr));
            else if (d->depth == Depth::BP16)
                run(static_cast<int8_t*>(nullptr), static_cast<int16_t*>(nullptr));
            else
                run(static_cast<int8_t*>(nullptr), static_cast<int32_t*>(nullptr));
        }
        return;
    }
    // Taken for 32-bit sources, for images without direct storage and for a dst smaller than src.
    // It computes the map anew for each voxel.
    for (int32_t z = 0; z < src.zsize(); ++z)
        for (int32_t y = 0; y < src.ysize(); ++y)
            for (int32_t x = 0; x < src.xsize(); ++x)
                dst.setValue(x, y, z, map(read(src, x, y, z, unsignedValues)));
}

// The differences in 64 bits: in 32 they wrap for 32-bit images whose range
// passes 2^31, and the maximum would come out negative instead of 255.
int32_t truncatedByte(int32_t v, int32_t mn, int32_t mx) {
    const auto num = static_cast<float>(int64_t{v} - mn);
    const auto den = static_cast<float>(int64_t{mx} - mn);
    return jsem::f2i(num / den * 255.0f);
}

void requireBytesDepth(Depth depth) {
    if (depth == Depth::BP1 || depth == Depth::BP64D || depth == Depth::BPU)
        throw fund::voxels::ZuUnknownDepthSpecifiedException("invalid depth : " +
                                                             fund::voxels::toString(depth));
}

// Spreads a two-bit code over the byte range: 0, 1, 2 and 3 give 0, 127, 191 and 255. Code 0 is
// set apart because the formula would give 63 instead of black.
int32_t channelLevel(int32_t code) {
    return code == 0 ? 0 : code * 64 + 63;
}

} // namespace

// Returns the source's signed {min, max}, measured before anything is written. Without normalize,
// values are passed on as they are and a narrower dst keeps their low bits.
std::vector<int32_t> ZuLib::any2any(const ZuConstVoxels& src, ZuVoxels& dst, bool normalize) {
    const std::vector<int32_t> mm = minMax(src, false);
    if (!normalize) {
        mapValues(src, dst, false, [](int32_t v) { return v; });
        return mm;
    }
    const double lo = dst.minLimitValue(), hi = dst.maxLimitValue();
    // The span is taken in double, as the difference of two 32-bit values can pass the int range.
    // With dst limits 0 and 255 and a source of 100 to 300, the value 200 maps to 127.5 and is
    // stored as 128.
    const double mn = mm[0], span = static_cast<double>(mm[1]) - mm[0];
    mapValues(src, dst, false, [=](int32_t v) { return halfUp(lo + (hi - lo) * ((v - mn) / span)); });
    return mm;
}

// The range is measured with the same signedness as the values are read, so v stays between mm[0]
// and mm[1] when it is scaled. Without normalize the plain value goes to setValue.
std::vector<int32_t> ZuLib::any2byte(const ZuConstPixels& src, ZuPixels& dst, bool unsignedValues,
                                     bool normalize) {
    const std::vector<int32_t> mm = minMax(src, unsignedValues);
    for (int32_t y = 0; y < src.ysize(); ++y)
        for (int32_t x = 0; x < src.xsize(); ++x) {
            int32_t v = unsignedValues ? src.getUnsignedValue(x, y) : src.getValue(x, y);
            if (normalize) v = truncatedByte(v, mm[0], mm[1]);
            dst.setValue(x, y, v);
        }
    return mm;
}

std::vector<int32_t> ZuLib::any2byte(const ZuConstVoxels& src, ZuVoxels& dst, bool unsignedValues,
                                     bool normalize) {
    const std::vector<int32_t> mm = minMax(src, unsignedValues);
    // The same flag goes to minMax and mapValues; mixing them would scale values against a range
    // they do not lie in.
    if (normalize)
        mapValues(src, dst, unsignedValues,
                  [mn = mm[0], mx = mm[1]](int32_t v) { return truncatedByte(v, mn, mx); });
    else
        mapValues(src, dst, unsignedValues, [](int32_t v) { return v; });
    return mm;
}

// Maps a given range instead of the measured one and clamps what lies outside. With {100, 300}, 50
// gives 0, 400 gives 255 and 200 gives 128, rounded half up where the normalizing overloads
// truncate.
void ZuLib::any2byte(const ZuConstVoxels& src, ZuVoxels& dst, const std::vector<int32_t>& range) {
    // Elements beyond the first two are ignored; fewer than two throw before dst is touched.
    if (range.size() < 2)
        throw jsem::IndexError("any2byte: the range holds " + std::to_string(range.size()) +
                               " values, not 2");
    const double lo = range[0], span = static_cast<double>(range[1]) - range[0];
    mapValues(src, dst, false, [=](int32_t v) { return std::clamp(halfUp((v - lo) / span * 255), 0, 255); });
}

// Extends the line through (inLow, outLow) and (inHigh, outHigh) without clamping. For 0..2 to
// 0..5 the gain is 2.5, so 1 gives 2.5, rounded to the even 2, and 3 gives 7.5, stored as 8.
ZuVoxels& ZuLib::linerConverter(ZuVoxels& v, int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh) {
    const double g = (static_cast<double>(outHigh) - outLow) / (static_cast<double>(inHigh) - inLow);
    const double in0 = inLow, out0 = outLow;
    // In place: each voxel is read before it is written, as the map goes.
    mapValues(v, v, false, [=](int32_t value) { return rintToInt(out0 + g * (value - in0)); });
    return v;
}

// The result has 32 bits per voxel in every mode, which leaves room for packed colours. Modes 1
// and 3 take a window from params, and any mode other than 1, 2 and 3 copies the values unchanged.
std::shared_ptr<ZuMappedImage> ZuLib::convertValues(const ZuConstVoxels& src, int32_t mode,
                                                    const std::vector<double>& params) {
    auto result = std::make_shared<ZuMappedImage>(src.xsize(), src.ysize(), src.zsize(), Depth::BP32);
    const bool empty = src.xsize() <= 0 || src.ysize() <= 0 || src.zsize() <= 0;
    // The window modes fail at the first voxel without their two params.
    if ((mode == 1 || mode == 3) && !empty && params.size() < 2)
        throw jsem::IndexError("convertValues: mode " + std::to_string(mode) +
                               " needs the two params low and high, given " + std::to_string(params.size()));
    switch (mode) {
    case 1: {
        const double low = params[0], high = params[1];
        mapValues(src, *result, false, [=](int32_t v) {
            const double m = (v - low) * 255 / (high - low);
            // 65793 is 1 + 256 + 65536, so the product repeats the level in the three low bytes:
            // 128 becomes 0x808080, a grey. The clamp comes first, as a level above 255 would
            // carry into the next byte.
            return halfUp(std::clamp(m, 0.0, 255.0)) * 65793;
        });
        break;
    }
    case 2:
        mapValues(src, *result, false, [](int32_t v) { return ZuVoxelMacro::int2PseudoColor(v); });
        break;
    case 3: {
        // The window is rounded to whole numbers before the comparisons, unlike mode 1, which uses
        // low and high as given. The level itself keeps its fraction when it goes to the colour
        // function.
        const int32_t lo = halfUp(params[0]), hi = halfUp(params[1]);
        mapValues(src, *result, false, [=](int32_t v) {
            const double m = v < lo   ? 0.0
                             : v > hi ? 255.0
                                      : (static_cast<double>(v) - lo) / (static_cast<double>(hi) - lo) * 255;
            return ZuVoxelMacro::int2PseudoColor2(m);
        });
        break;
    }
    default:
        mapValues(src, *result, false, [](int32_t v) { return v; });
    }
    return result;
}

// Packs voxels with x running fastest, then y, then z, low byte first: the 16-bit value 0x1234
// becomes 0x34, 0x12. Depths that pass the check and are neither BP8 nor BP16 give three bytes, so
// the top byte of a 32-bit voxel is dropped.
std::vector<int8_t> ZuLib::toByteArray(const ZuConstVoxels& v) {
    const Depth depth = v.depth();
    requireBytesDepth(depth);
    const int32_t per = depth == Depth::BP8 ? 1 : depth == Depth::BP16 ? 2 : 3;
    // Sized in 64 bits: a wrapped 32-bit size would under-allocate.
    const int64_t bytes = int64_t{v.xsize()} * v.ysize() * v.zsize() * per;
    if (bytes > std::numeric_limits<int32_t>::max())
        throw fund::voxels::ZuVoxelMakingFailureException(
            "toByteArray: " + std::to_string(bytes) + " bytes exceed the largest array of 2147483647 bytes");
    std::vector<int8_t> out(static_cast<size_t>(bytes));
    size_t i = 0;
    // The storage is read directly only if its depth equals the one per was chosen from; otherwise
    // the element type and byte count would not match.
    if (const auto d = v.directVoxels(); d && d->depth == depth) {
        auto pack = [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            for (int64_t z = 0; z < d->zsize; ++z)
                for (int64_t y = 0; y < d->ysize; ++y) {
                    const T* p = static_cast<const T*>(d->data) + d->rowLength * (y + int64_t{d->ysize} * z);
                    for (int32_t x = 0; x < d->xsize; ++x) {
                        // The detour through int32_t extends the sign, but the bits it adds lie
                        // above the bytes kept. Shifting the unsigned value brings in zeros.
                        const auto u = static_cast<uint32_t>(static_cast<int32_t>(p[x]));
                        for (int32_t b = 0; b < per; ++b)
                            out[i++] = static_cast<int8_t>(static_cast<uint8_t>(u >> (8 * b)));
                    }
                }
        };
        if (depth == Depth::BP8)
            pack(static_cast<int8_t*>(nullptr));
        else if (depth == Depth::BP16)
            pack(static_cast<int16_t*>(nullptr));
        else
            pack(static_cast<int32_t*>(nullptr));
        return out;
    }
    // Goes through getValue in the same voxel and byte order as pack, so the layout does not
    // depend on how the image is stored.
    for (int32_t z = 0; z < v.zsize(); ++z)
        for (int32_t y = 0; y < v.ysize(); ++y)
            for (int32_t x = 0; x < v.xsize(); ++x) {
                const auto u = static_cast<uint32_t>(v.getValue(x, y, z));
                for (int32_t b = 0; b < per; ++b)
                    out[i++] = static_cast<int8_t>(static_cast<uint8_t>(u >> (8 * b)));
            }
    return out;
}

// Reads the layout toByteArray writes. BP8 and BP16 come back unchanged, but a 32-bit voxel
// returns without its top byte: -1 is packed as three bytes of 0xff and read as 16777215.
std::shared_ptr<ZuMemoryVoxelBufferm> ZuLib::toVoxels(int32_t xsize, int32_t ysize, int32_t zsize,
                                                      Depth depth, const std::vector<int8_t>& bytes) {
    if (depth == Depth::BP1)
        throw fund::voxels::ZuUnknownDepthSpecifiedException("invalid depth : " +
                                                             fund::voxels::toString(depth));
    auto image = std::make_shared<ZuMemoryVoxelBufferm>(xsize, ysize, zsize, depth);
    const int32_t per = depth == Depth::BP8 ? 1 : depth == Depth::BP16 ? 2 : 3;
    const int64_t need = int64_t{xsize} * ysize * zsize * per;
    // Checked once before the loops, which then index bytes without a test of their own. Surplus
    // bytes are ignored.
    if (static_cast<int64_t>(bytes.size()) < need)
        throw jsem::IndexError("toVoxels: " + std::to_string(need) + " bytes needed for " +
                               std::to_string(xsize) + " x " + std::to_string(ysize) + " x " +
                               std::to_string(zsize) + " " + fund::voxels::toString(depth) + ", given " +
                               std::to_string(bytes.size()));
    size_t i = 0;
    for (int32_t z = 0; z < zsize; ++z)
        for (int32_t y = 0; y < ysize; ++y)
            for (int32_t x = 0; x < xsize; ++x) {
                uint32_t u = 0;
                // Each byte passes through uint8_t before the shift; sign extension of a negative
                // one would set all the higher bits of u.
                for (int32_t b = 0; b < per; ++b)
                    u |= uint32_t{static_cast<uint8_t>(bytes[i++])} << (8 * b);
                image->setValue(x, y, z, static_cast<int32_t>(u));
            }
    return image;
}

// Runs over dst's sizes, so src must cover them. The grey is the plain mean of the three low
// bytes, and the top byte is ignored: 10, 20 and 31 sum to 61 and give 20. A third never ends in
// one half, so the tie rule has no effect.
ZuPixels& ZuLib::color2gray(const ZuConstPixels& src, ZuPixels& dst) {
    for (int32_t y = 0; y < dst.ysize(); ++y)
        for (int32_t x = 0; x < dst.xsize(); ++x) {
            const int32_t c = src.getValue(x, y);
            const int32_t sum = (c & 0xff) + ((c >> 8) & 0xff) + ((c >> 16) & 0xff);
            dst.setValue(x, y, rintToInt(sum / 3.0));
        }
    return dst;
}

// Takes two bits of the label per channel, lowest pair first: 27 has the pairs 3, 2, 1 and gives
// {255, 191, 127}. Just six bits count, so labels 64 apart share a colour. The returned buffer is
// reused, and a caller keeping a colour must copy it before the next call.
std::vector<int32_t>& ZuLib::label2pseudo(int32_t label) {
    retOfPseudo[0] = channelLevel(label & 3);
    retOfPseudo[1] = channelLevel((label >> 2) & 3);
    retOfPseudo[2] = channelLevel((label >> 4) & 3);
    return retOfPseudo;
}

// The last two arguments have no effect. The result lies in the same buffer as label2pseudo's, so
// a call to either replaces it.
std::vector<int32_t>& ZuLib::gray2color(int32_t v, int32_t, int32_t) {
    return label2pseudo(v);
}

namespace {

// Runs over a's sizes, so b and dst must cover them. The operands go through uint32_t because
// signed overflow is undefined in C++, while unsigned arithmetic wraps.
template <class Op> ZuVoxels& combine(const ZuConstVoxels& a, const ZuConstVoxels& b, ZuVoxels& dst, Op op) {
    for (int32_t z = 0; z < a.zsize(); ++z)
        for (int32_t y = 0; y < a.ysize(); ++y)
            for (int32_t x = 0; x < a.xsize(); ++x)
                dst.setValue(x, y, z,
                             static_cast<int32_t>(op(static_cast<uint32_t>(a.getValue(x, y, z)),
                                                     static_cast<uint32_t>(b.getValue(x, y, z)))));
    return dst;
}

} // namespace

// The sum wraps at 32 bits, and a narrower dst keeps its low bits: 200 + 100 is 300, which leaves
// 44 in a byte.
ZuVoxels& ZuLib::add(const ZuConstVoxels& a, const ZuConstVoxels& b, ZuVoxels& dst) {
    return combine(a, b, dst, [](uint32_t p, uint32_t q) { return p + q; });
}

// A difference below zero turns negative again in the conversion back to int32_t: 3 - 5 wraps to
// 4294967294 and is passed on as -2.
ZuVoxels& ZuLib::sub(const ZuConstVoxels& a, const ZuConstVoxels& b, ZuVoxels& dst) {
    return combine(a, b, dst, [](uint32_t p, uint32_t q) { return p - q; });
}

} // namespace zupkg::tk::Stdlib
