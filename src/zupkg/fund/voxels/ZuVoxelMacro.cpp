/*
 * Converts, copies, fills, measures, prints and parses voxel images. Bulk work first asks an image
 * for its memory and, when it gets it, hands the job to ZuVoxelKernels; otherwise it goes voxel by
 * voxel through getValue and setValue, so both routes must keep giving the same result. The
 * copyVoxels overloads all end in the one that takes a box and an unsigned flag. toString and
 * toVoxels are inverses that share separator, radix and voxel order. The only state kept between
 * calls is the array behind the two-argument index.
 */
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "jsem/Arith.hpp"
#include "jsem/BufferedStream.hpp"
#include "jsem/Casts.hpp"
#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"

namespace zupkg::fund::voxels {

namespace {

using Depth = ZuConstVoxels::Depth;

// The platform's integer text in a radix from 2 to 36 (10 outside it):
// lower-case digits, a leading "-" for negative values.
std::string radixText(int32_t v, int32_t radix) {
    // A bad radix quietly becomes 10 here, while parseRadix refuses it.
    if (radix < 2 || radix > 36) radix = 10;
    // The digit loop yields nothing for zero, which would leave an empty text.
    if (v == 0) return "0";
    // Widened before the sign is dropped, because 2147483648, the magnitude of INT32_MIN, does not
    // fit in 32 bits.
    auto u = static_cast<int64_t>(v);
    bool negative = u < 0;
    if (negative) u = -u;
    // Digits arrive lowest first and are read back in reverse: 71 in radix 36 stores z (35), then
    // 1, and gives 1z. The longest case, 2^31 in radix 2, takes 32 places.
    char buf[40];
    int n = 0;
    while (u > 0) {
        buf[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[u % radix];
        u /= radix;
    }
    std::string out = negative ? "-" : "";
    while (n > 0)
        out += buf[--n];
    return out;
}

// The value of an ASCII digit or letter as a digit, or -1.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// The platform's integer parse in a radix: an optional sign and at least one
// digit of the radix, within the 32-bit range.
int32_t parseRadix(std::string_view text, int32_t radix) {
    // Quotes the whole text, sign included, and names the radix only when it is not 10.
    auto fail = [&]() -> jsem::NumberFormatError {
        std::string message = "For input string: \"" + std::string(text) + "\"";
        if (radix != 10) message += " under radix " + std::to_string(radix);
        return jsem::NumberFormatError(message);
    };
    if (radix < 2 || radix > 36)
        throw jsem::NumberFormatError("radix " + std::to_string(radix) + " out of range");
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    // Catches both an empty text and a lone sign.
    if (i >= text.size()) throw fail();
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        int d = digitValue(text[i]);
        if (d < 0 || d >= radix) throw fail();
        value = value * radix + d;
        // Checking after every digit keeps the 64-bit sum from overflowing on long input. 2^31
        // itself must pass here, since it is valid after a minus sign; without one, the INT32_MAX
        // test below refuses it.
        if (value > int64_t{1} << 31) throw fail();
    }
    if (negative) value = -value;
    if (value > INT32_MAX) throw fail();
    return static_cast<int32_t>(value);
}

// The characters (UTF-8 sequences) of a text.
std::vector<std::string_view> charactersOf(std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone decides the length: 0xE3 takes 3 bytes. A stray continuation byte
        // counts as a character of its own, and the bytes that follow a lead are not checked.
        size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the text is shortened to what is left, so substr and
        // the step stay in range.
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// The tokens of a text cut at any character of the delimiter set; runs of
// delimiters count as one and no token is empty.
class Tokens {
public:
    // All cutting happens here, and tokens_ holds its own copies, so next() does not depend on the
    // text still existing.
    Tokens(std::string_view text, std::string_view delimiters) : delimiters_(charactersOf(delimiters)) {
        std::string current;
        for (std::string_view c : charactersOf(text)) {
            if (std::find(delimiters_.begin(), delimiters_.end(), c) != delimiters_.end()) {
                // Skipping empty pieces is what merges runs and ignores a trailing delimiter:
                // "4,,5," gives 4 and 5. The clear() is needed because a moved-from string has no
                // guaranteed content.
                if (!current.empty()) tokens_.push_back(std::move(current));
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty()) tokens_.push_back(std::move(current));
    }
    const std::string& next() {
        // Reached by toVoxels when the text holds fewer values than its header's sizes call for.
        if (pos_ >= tokens_.size()) throw jsem::NoSuchElement();
        return tokens_[pos_++];
    }

private:
    std::vector<std::string_view> delimiters_;
    std::vector<std::string> tokens_;
    size_t pos_ = 0;
};

// Removes a file unless told to keep it.
class RemoveUnlessKept {
public:
    explicit RemoveUnlessKept(std::filesystem::path path) : path_(std::move(path)) {}
    ~RemoveUnlessKept() {
        if (!kept_) {
            // The error_code form keeps a failed removal from throwing out of a destructor, which
            // during unwinding would end the program.
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    // A copy would be a second guard on the same path and could delete a file the first was told
    // to keep.
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

// First and last index on each axis, both inclusive; a last below its first means an empty box.
struct Box {
    int32_t xs, xl, ys, yl, zs, zl;
};

// The box clipped at its ends to the overlap of the two images.
Box clippedBox(const ZuConstVoxels& src, const ZuConstVoxels& dst, int32_t xs, int32_t xe, int32_t ys,
               int32_t ye, int32_t zs, int32_t ze) {
    // With xe = INT32_MAX and widths 10 and 8, xl becomes 7. A width of 0 gives -1, so a loop from
    // 0 does not run. Starts pass through unchanged.
    int32_t xl = std::min(xe, std::min(src.xsize(), dst.xsize()) - 1);
    int32_t yl = std::min(ye, std::min(src.ysize(), dst.ysize()) - 1);
    int32_t zl = std::min(ze, std::min(src.zsize(), dst.zsize()) - 1);
    return {xs, xl, ys, yl, zs, zl};
}

} // namespace

int32_t ZuVoxelMacro::Depth2int(Depth depth) {
    switch (depth) {
    case Depth::BP1:
        return 1;
    case Depth::BP8:
        return 8;
    case Depth::BP16:
        return 16;
    case Depth::BP32:
        return 32;
    default:
        // BP64D ends here too, so toString refuses images of doubles.
        throw ZuUnknownDepthSpecifiedException("invalid depth : " + voxels::toString(depth));
    }
}

ZuConstVoxels::Depth ZuVoxelMacro::int2Depth(int32_t bits) {
    switch (bits) {
    case 1:
        return Depth::BP1;
    case 8:
        return Depth::BP8;
    case 16:
        return Depth::BP16;
    case 32:
        return Depth::BP32;
    default:
        throw ZuUnknownDepthSpecifiedException("invalid depth : " + std::to_string(bits));
    }
}

int32_t ZuVoxelMacro::index(const ZuConstVoxels& v, int32_t x, int32_t y, int32_t z) {
    // Unsigned arithmetic makes an oversized index wrap, where signed overflow would be undefined.
    // With sizes 10 by 5 per plane, (3, 2, 1) gives 3 + 20 + 50 = 73.
    auto xs = static_cast<uint32_t>(v.xsize());
    auto ys = static_cast<uint32_t>(v.ysize());
    return static_cast<int32_t>(static_cast<uint32_t>(x) + xs * static_cast<uint32_t>(y) +
                                xs * ys * static_cast<uint32_t>(z));
}

std::vector<int32_t>& ZuVoxelMacro::index(const ZuConstVoxels& v, int32_t i) {
    return index(v, i, _retValue_index);
}

std::vector<int32_t>& ZuVoxelMacro::index(const ZuConstVoxels& v, int32_t i, std::vector<int32_t>& out) {
    int32_t xs = v.xsize();
    int32_t plane = static_cast<int32_t>(static_cast<uint32_t>(xs) * static_cast<uint32_t>(v.ysize()));
    // Undoes the linear index: for 73 with xs 10 and plane 50, the remainder in the plane is 23,
    // giving x = 3, y = 2 and z = 1.
    int32_t values[3] = {jsem::irem(jsem::irem(i, plane), xs), jsem::idiv(jsem::irem(i, plane), xs),
                         jsem::idiv(i, plane)};
    for (size_t k = 0; k < 3; ++k) {
        // Checked per element, so a too short array keeps the coordinates written before the
        // failure: with two elements, x and y are set, then index 2 throws.
        if (k >= out.size())
            throw jsem::IndexError("Index " + std::to_string(k) + " out of bounds for length " +
                                   std::to_string(out.size()));
        out[k] = values[k];
    }
    return out;
}

bool ZuVoxelMacro::checkIndex(const ZuAbstVoxels& v, int32_t x, int32_t y, int32_t z) const {
    return v.checkIndex(x, y, z);
}

void ZuVoxelMacro::addValue(ZuVoxels& v, int32_t a) {
    // Adds in unsigned so that INT32_MAX + 1 wraps to INT32_MIN instead of being undefined. Both
    // routes below use it, which keeps them equal.
    auto plus = [a](int32_t value) {
        return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(a));
    };
    if (auto direct = v.directVoxels()) {
        // For BP1 the value read is the bit mask, not 1: a set voxel at x = 3 reads 8, so adding
        // -1 gives 7 and it stays set, while adding -8 clears it.
        ZuVoxelKernels::transform(*direct, plus);
        return;
    }
    int32_t xs = v.xsize(), ys = v.ysize(), zs = v.zsize();
    for (int32_t x = 0; x < xs; ++x)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t z = 0; z < zs; ++z)
                v.setValue(x, y, z, plus(v.getValue(x, y, z)));
}

void ZuVoxelMacro::fillValue(ZuVoxels& v, int32_t value) {
    if (auto direct = v.directVoxels()) {
        ZuVoxelKernels::fill(*direct, value);
        return;
    }
    int32_t xs = v.xsize(), ys = v.ysize(), zs = v.zsize();
    for (int32_t x = 0; x < xs; ++x)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t z = 0; z < zs; ++z)
                v.setValue(x, y, z, value);
}

void ZuVoxelMacro::copyVoxels(const ZuConstVoxels& src, ZuVoxels& dst) {
    // The INT32_MAX ends are cut down by clippedBox to the last index both images have.
    copyVoxels(src, false, dst, 0, INT32_MAX, 0, INT32_MAX, 0, INT32_MAX);
}

void ZuVoxelMacro::copyVoxels(const ZuConstVoxels& src, ZuVoxels& dst, int32_t xs, int32_t xe, int32_t ys,
                              int32_t ye, int32_t zs, int32_t ze) {
    copyVoxels(src, false, dst, xs, xe, ys, ye, zs, ze);
}

void ZuVoxelMacro::copyVoxels(const ZuConstVoxels& src, bool unsignedValues, ZuVoxels& dst) {
    copyVoxels(src, unsignedValues, dst, 0, INT32_MAX, 0, INT32_MAX, 0, INT32_MAX);
}

void ZuVoxelMacro::copyVoxels(const ZuConstVoxels& src, bool unsignedValues, ZuVoxels& dst, int32_t xs,
                              int32_t xe, int32_t ys, int32_t ye, int32_t zs, int32_t ze) {
    Box b = clippedBox(src, dst, xs, xe, ys, ye, zs, ze);
    // The kernels compute row addresses without a range check, so a negative start must not reach
    // them; it goes to the per-voxel loop instead.
    if (b.xs >= 0 && b.ys >= 0 && b.zs >= 0) {
        auto from = src.directView();
        auto to = dst.directVoxels();
        // The source needs only a readable view, but the target must expose its own storage; if
        // either is lacking, the loop below does the work.
        if (from && to) {
            ZuVoxelKernels::copy(*from, unsignedValues, *to, b.xs, b.xl, b.ys, b.yl, b.zs, b.zl);
            return;
        }
    }
    // The unsigned flag matters when widening: a BP8 voxel stored as -1 arrives in a 16-bit image
    // as 255 with it and as -1 without.
    for (int32_t z = b.zs; z <= b.zl; ++z)
        for (int32_t y = b.ys; y <= b.yl; ++y)
            for (int32_t x = b.xs; x <= b.xl; ++x)
                dst.setValue(x, y, z, unsignedValues ? src.getUnsignedValue(x, y, z) : src.getValue(x, y, z));
}

std::vector<int32_t> ZuVoxelMacro::obtainMinMaxValues(const ZuConstVoxels& v) {
    int32_t xs = v.xsize(), ys = v.ysize(), zs = v.zsize();
    // Must come first: both minMax and the first getValue below need at least one voxel.
    if (xs < 1 || ys < 1 || zs < 1) return {v.maxLimitValue(), v.minLimitValue()};
    if (auto direct = v.directView()) {
        auto [lo, hi] = ZuVoxelKernels::minMax(*direct);
        return {lo, hi};
    }
    int32_t lo = v.getValue(0, 0, 0);
    int32_t hi = lo;
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                int32_t value = v.getValue(x, y, z);
                lo = std::min(lo, value);
                hi = std::max(hi, value);
            }
    return {lo, hi};
}

std::shared_ptr<ZuMemoryVoxelBufferm> ZuVoxelMacro::makeBuffer(const ZuConstVoxels& src) {
    int32_t xs = src.xsize(), ys = src.ysize(), zs = src.zsize();
    return std::make_shared<ZuMemoryVoxelBufferm>(xs, ys, zs, src.depth());
}

std::shared_ptr<ZuMemoryVoxelBufferm> ZuVoxelMacro::makeBuffer(const ZuConstVoxels& src, Depth depth) {
    int32_t xs = src.xsize(), ys = src.ysize(), zs = src.zsize();
    return std::make_shared<ZuMemoryVoxelBufferm>(xs, ys, zs, depth);
}

std::shared_ptr<ZuMemoryVoxelBuffer16> ZuVoxelMacro::toShortVoxels(const ZuConstVoxels& src) {
    int32_t xs = src.xsize(), ys = src.ysize(), zs = src.zsize();
    auto out = std::make_shared<ZuMemoryVoxelBuffer16>(xs, ys, zs);
    // Values are read signed, so -1 stays -1, while 70000 from a 32-bit image is cut to 4464.
    copyVoxels(src, *out);
    return out;
}

std::string ZuVoxelMacro::toString(const ZuConstVoxels& v) {
    // The separator and radix must match the defaults of toVoxels, or default output no longer
    // reads back.
    return toString(v, ",", 36, 30);
}

std::string ZuVoxelMacro::toString(const ZuConstVoxels& v, const std::string& sep, int32_t radix,
                                   int32_t perLine) {
    const std::string q = "\"";
    // Closes the current quoted piece, adds a plus and LSEP, and opens the next piece.
    const std::string lineBreak = q + "+" + io::ZuIOMacro::LSEP + q;
    int32_t xs = v.xsize(), ys = v.ysize(), zs = v.zsize();
    // Taken before any text is built, so an unsupported depth fails at once.
    int32_t bits = Depth2int(v.depth());
    // The header is decimal whatever the radix of the values.
    std::string out = q + std::to_string(xs) + sep + std::to_string(ys) + sep + std::to_string(zs) + sep +
                      std::to_string(bits) + sep + lineBreak;
    int32_t n = 0;
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                out += radixText(v.getValue(x, y, z), radix);
                out += sep;
                ++n;
                // A count that is an exact multiple of perLine breaks after the last value too: 60
                // voxels at 30 per line end in an empty quoted piece, which adds nothing to the
                // joined text.
                if (jsem::irem(n, perLine) == 0) out += lineBreak;
            }
    return out + q;
}

std::shared_ptr<ZuMemoryVoxelBufferm> ZuVoxelMacro::toVoxels(std::string_view text) {
    return toVoxels(text, ",", 36);
}

std::shared_ptr<ZuMemoryVoxelBufferm> ZuVoxelMacro::toVoxels(std::string_view text, const std::string& sep,
                                                             int32_t radix) {
    Tokens tokens(text, sep);
    // The four header tokens are read as decimal, so 10 means ten here even when the values are in
    // radix 36.
    int32_t xs = jsem::parseIntOrThrow(tokens.next());
    int32_t ys = jsem::parseIntOrThrow(tokens.next());
    int32_t zs = jsem::parseIntOrThrow(tokens.next());
    Depth depth = int2Depth(jsem::parseIntOrThrow(tokens.next()));
    auto image = std::make_shared<ZuMemoryVoxelBufferm>(xs, ys, zs, depth);
    // Must visit voxels in the order toString writes them, x fastest. Tokens left over after the
    // last voxel are ignored.
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                image->setValue(x, y, z, parseRadix(tokens.next(), radix));
    return image;
}

std::filesystem::path ZuVoxelMacro::convertInputStreamToFile(jsem::InputStream& in,
                                                             const std::string& prefix) {
    jsem::TempFile file = jsem::createTempFile(prefix, ".tmp");
    // Armed right after the file is created, so any later failure removes it. The stream is
    // declared after the guard and is therefore destroyed before the removal.
    RemoveUnlessKept guard(file.path);
    jsem::BufferedOutputStream out(std::make_unique<jsem::FdOutputStream>(file.fd, true, file.path), 8192);
    std::vector<unsigned char> chunk(8192);
    for (;;) {
        size_t n = in.read(chunk.data(), chunk.size());
        // A read of zero bytes is taken as the end of the stream.
        if (n == 0) break;
        out.write(chunk.data(), n);
    }
    // Closed explicitly while the guard is still armed: an error in writing out the last buffered
    // bytes then raises and removes the file. Calling keep() earlier would leave a truncated file
    // behind.
    out.close();
    guard.keep();
    return file.path;
}

const ZuConstVoxels& ZuVoxelMacro::write(const ZuConstVoxels& v, const Path& path) {
    try {
        v.writeVoxels(path);
    } catch (const jsem::Failure& e) {
        throw debug::ZuExceptionWrapper(e);
    } catch (const std::exception& e) {
        throw debug::ZuExceptionWrapper(jsem::asFailure(e));
    }
    return v;
}

// Reverses the four bytes, 0x01020304 becoming 0x04030201; applying it twice restores the value.
int32_t ZuVoxelMacro::chgByteOrder(int32_t v) {
    return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v)));
}

int16_t ZuVoxelMacro::chgByteOrder(int16_t v) {
    return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(v)));
}

} // namespace zupkg::fund::voxels
