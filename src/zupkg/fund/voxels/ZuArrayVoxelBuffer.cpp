/*
 * Keeps a three-dimensional block of 8, 16 or 32-bit integers or of doubles, and makes, copies,
 * reads and writes such blocks. Per-voxel access goes through array(), which fails while there is
 * no data, and addresses the block as (z, y, x). Raw blocks travel big-endian: readBuffer fills a
 * new array through readValues, which turns the values and measures integers stretch by stretch,
 * and writeBuffer sends the array out through writeValues. The measured ranges stay tied to the
 * array that was read, and rangeAsRead hands them out. Copies run through the kernels where the
 * source can be read in bulk, else voxel by voxel.
 */
#include "zupkg/fund/voxels/ZuArrayVoxelBuffer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "jsem/Casts.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuByteSwap.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer64D.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::voxels {

namespace {

using Depth = ZuConstVoxels::Depth;

// Raw blocks move through memory in pieces of this size.
constexpr int64_t kChunkBytes = 1 << 20;

// The last branch takes whatever is not one of the three integer types, so a new element type
// needs a branch of its own here and in bitsText before it is instantiated.
template <class T> constexpr Depth depthOf() {
    if constexpr (std::is_same_v<T, int8_t>)
        return Depth::BP8;
    else if constexpr (std::is_same_v<T, int16_t>)
        return Depth::BP16;
    else if constexpr (std::is_same_v<T, int32_t>)
        return Depth::BP32;
    else
        return Depth::BP64D;
}

template <class T> constexpr const char* bitsText() {
    if constexpr (std::is_same_v<T, int8_t>)
        return "8";
    else if constexpr (std::is_same_v<T, int16_t>)
        return "16";
    else if constexpr (std::is_same_v<T, int32_t>)
        return "32";
    else
        return "64D";
}

// There is no entry for one byte, so bigEndianBits does not compile for int8_t; writeValues sends
// such values out without it.
template <size_t N> struct UnsignedOf;
template <> struct UnsignedOf<2> { using type = uint16_t; };
template <> struct UnsignedOf<4> { using type = uint32_t; };
template <> struct UnsignedOf<8> { using type = uint64_t; };

template <class U> U byteSwapped(U v) {
    if constexpr (sizeof(U) == 2)
        return __builtin_bswap16(v);
    else if constexpr (sizeof(U) == 4)
        return __builtin_bswap32(v);
    else
        return __builtin_bswap64(v);
}

// Big-endian bits of one value; every NaN is written as the one canonical NaN.
template <class T> auto bigEndianBits(T v) {
    using U = typename UnsignedOf<sizeof(T)>::type;
    U bits;
    // A plain bit_cast would carry a NaN's sign and payload into the output, and equal-looking
    // blocks could then differ in their bytes.
    if constexpr (std::is_same_v<T, double>)
        bits = std::isnan(v) ? U{0x7FF8000000000000ull} : std::bit_cast<U>(v);
    else
        bits = static_cast<U>(v);
    // On a little-endian host the int16_t value 258 has the bits 0x0102, which are swapped to
    // 0x0201 and so lie in memory as 01 02.
    return std::endian::native == std::endian::big ? bits : byteSwapped(bits);
}

// Reverses the bytes of n values in place.
template <class T> void reverseBytes(T* p, int64_t n) {
    reverseValueBytes(p, static_cast<size_t>(n), sizeof(T));
}

// The smallest and largest values of the stretches read so far, as getValue
// and getUnsignedValue give them.
struct StretchRanges {
    // Starts inverted, so the first pair added replaces both ends, and merging a range that
    // nothing was added to changes nothing.
    std::pair<int32_t, int32_t> plain{std::numeric_limits<int32_t>::max(),
                                      std::numeric_limits<int32_t>::min()};
    std::pair<int32_t, int32_t> unsignedRead = plain;

    void add(const std::pair<int32_t, int32_t>& p, const std::pair<int32_t, int32_t>& u) {
        plain = {std::min(plain.first, p.first), std::max(plain.second, p.second)};
        unsignedRead = {std::min(unsignedRead.first, u.first), std::max(unsignedRead.second, u.second)};
    }
};

// Fills dst with n values and widens ranges by what they span. Each stretch records its result in
// a slot of its own, so threads working at the same time do not update a shared range; the slots
// are merged once the read has returned. The assertion on the stretch size keeps a value from
// being split between two stretches.
template <class T> void readValues(jsem::DataInputStream& in, T* dst, int64_t n, StretchRanges& ranges) {
    // Each stretch is turned, and for integers measured, while it is still
    // in the core's own cache, on whichever thread read it.
    static_assert(kTurnStretchBytes % sizeof(T) == 0);
    const size_t bytes = static_cast<size_t>(n) * sizeof(T);
    constexpr bool measured = std::is_integral_v<T>;
    // Rounded up so that a short last stretch has a slot too: 300000 int16_t values are 600000
    // bytes, which at 262144 bytes a stretch makes 3 slots. Doubles are not measured and get none.
    std::vector<StretchRanges> found(measured ? (bytes + kTurnStretchBytes - 1) / kTurnStretchBytes : 0);
    auto* first = reinterpret_cast<unsigned char*>(dst);
    in.readFullyInStretches(dst, bytes, kTurnStretchBytes, [&](unsigned char* at, size_t k) {
        auto* values = reinterpret_cast<T*>(at);
        const auto count = static_cast<int32_t>(k / sizeof(T));
        // The turn has to come before the measuring below, which reads the values in the host's
        // order.
        if constexpr (sizeof(T) > 1 && std::endian::native == std::endian::little)
            reverseBytes(values, count);
        if constexpr (measured) {
            // Presents the stretch as an image of one slice and one row, count voxels wide, so
            // that the image kernel can measure it.
            const ZuConstVoxels::Direct d{depthOf<T>(), values, count, 1, 1, count};
            const auto plain = ZuVoxelKernels::minMax(d);
            // 32-bit values read the same either way.
            auto unsignedRead = plain;
            // The unsigned range cannot be worked out from the plain one. The bytes {-1, 1} and
            // {-1, 0, 1} both span (-1, 1), but read unsigned they span (1, 255) and (0, 255), so
            // a second pass is needed.
            if constexpr (sizeof(T) < 4) {
                ZuConstVoxels::DirectView u = ZuVoxelKernels::whole(d);
                u.unsignedValues = true;
                unsignedRead = ZuVoxelKernels::minMax(u);
            }
            // The distance from the start of the block picks the slot: a stretch that begins at
            // byte 524288 belongs to slot 2.
            found[static_cast<size_t>(at - first) / kTurnStretchBytes].add(plain, unsignedRead);
        }
    });
    for (const StretchRanges& r : found)
        ranges.add(r.plain, r.unsignedRead);
}

template <class T> void writeValues(jsem::DataOutputStream& out, const T* src, int64_t n) {
    if constexpr (sizeof(T) == 1) {
        // Single bytes have no order to turn and go out straight from the array.
        out.write(src, static_cast<size_t>(n));
    } else {
        constexpr int64_t chunk = kChunkBytes / static_cast<int64_t>(sizeof(T));
        // The values are turned in a scratch block because the array must keep the host's order.
        // The block holds at most 1 MiB, so 300000 doubles leave in pieces of 131072, 131072 and
        // 37856 values.
        std::vector<unsigned char> scratch(static_cast<size_t>(std::min(n, chunk)) * sizeof(T));
        while (n > 0) {
            int64_t m = std::min(n, chunk);
            unsigned char* p = scratch.data();
            for (int64_t i = 0; i < m; ++i) {
                auto bits = bigEndianBits(src[i]);
                std::memcpy(p + i * static_cast<int64_t>(sizeof bits), &bits, sizeof bits);
            }
            out.write(p, static_cast<size_t>(m) * sizeof(T));
            src += m;
            n -= m;
        }
    }
}

} // namespace

template <class T, class Leaf> ZuArrayVoxelBuffer<T, Leaf>::~ZuArrayVoxelBuffer() = default;

// A storage without data fails here with a null failure, and one without slices or rows with an
// index failure, both raised by xsize(). The measured ranges are not handed on, so the copy
// answers rangeAsRead with nothing.
template <class T, class Leaf> std::shared_ptr<ZuVoxels> ZuArrayVoxelBuffer<T, Leaf>::clone() const {
    auto copy = std::make_shared<Leaf>();
    int32_t x = xsize(), y = ysize(), z = zsize();
    if (x < 1 || y < 1 || z < 1)
        copy->_buff = _buff;
    else
        copy->makeLocal(*this);
    return copy;
}

template <class T, class Leaf> void ZuArrayVoxelBuffer<T, Leaf>::chgDepth(Depth) {
    throw ZuCannotChgDepthException();
}

template <class T, class Leaf> void ZuArrayVoxelBuffer<T, Leaf>::clear() {
    // Ranges from an earlier read may stay behind; rangeAsRead gives nothing while there is no
    // array.
    _buff = Array();
}

template <class T, class Leaf> ZuConstVoxels::Depth ZuArrayVoxelBuffer<T, Leaf>::depth() const {
    return depthOf<T>();
}

template <class T, class Leaf> ZuBufferHandle ZuArrayVoxelBuffer<T, Leaf>::getBuffer() const {
    if (!_buff.present()) return std::monostate{};
    return _buff;
}

template <class T, class Leaf>
double ZuArrayVoxelBuffer<T, Leaf>::getDoubleValue(int32_t x, int32_t y, int32_t z) const {
    if constexpr (std::is_same_v<T, double>)
        return array().at(z, y, x);
    else
        return ZuAbstVoxels::getDoubleValue(x, y, z);
}

template <class T, class Leaf>
int32_t ZuArrayVoxelBuffer<T, Leaf>::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    T v = array().at(z, y, x);
    // The value is widened with its sign and then masked: the int8_t value -1 gives 255 and the
    // int16_t value -2 gives 65534. A 32-bit value has no wider result to go to and keeps its
    // sign.
    if constexpr (std::is_same_v<T, int8_t>)
        return v & 0xff;
    else if constexpr (std::is_same_v<T, int16_t>)
        return v & 0xffff;
    else if constexpr (std::is_same_v<T, int32_t>)
        return v;
    else
        return jsem::d2i(v);
}

template <class T, class Leaf>
int32_t ZuArrayVoxelBuffer<T, Leaf>::getValue(int32_t x, int32_t y, int32_t z) const {
    T v = array().at(z, y, x);
    if constexpr (std::is_same_v<T, double>)
        return jsem::d2i(v);
    else
        return v;
}

template <class T, class Leaf> bool ZuArrayVoxelBuffer<T, Leaf>::isAvailable() const {
    return _buff.present();
}

template <class T, class Leaf>
void ZuArrayVoxelBuffer<T, Leaf>::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    // Checked first, so a wrong depth leaves the present array in place.
    requireDepth(depth);
    makeLocal(xsize, ysize, zsize);
}

template <class T, class Leaf> void ZuArrayVoxelBuffer<T, Leaf>::makeVoxels(const ZuConstVoxels& src) {
    requireDepth(src.depth());
    makeLocal(src);
}

template <class T, class Leaf>
void ZuArrayVoxelBuffer<T, Leaf>::makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    if (!buf) throw jsem::NullReference("no storage");
    // The cast picks the overload that takes an image, which also checks the depth.
    makeVoxels(static_cast<const ZuConstVoxels&>(*buf));
}

template <class T, class Leaf>
void ZuArrayVoxelBuffer<T, Leaf>::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeVoxels(xsize, ysize, zsize, depth);
}

template <class T, class Leaf> void ZuArrayVoxelBuffer<T, Leaf>::mkVoxels(const ZuConstVoxels& src) {
    makeVoxels(src);
}

template <class T, class Leaf>
void ZuArrayVoxelBuffer<T, Leaf>::mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    makeVoxels(buf);
}

template <class T, class Leaf>
void ZuArrayVoxelBuffer<T, Leaf>::setDoubleValue(int32_t x, int32_t y, int32_t z, double value) {
    if constexpr (std::is_same_v<T, double>)
        array().at(z, y, x) = value;
    else
        ZuAbstVoxels::setDoubleValue(x, y, z, value);
}

template <class T, class Leaf>
void ZuArrayVoxelBuffer<T, Leaf>::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    if constexpr (std::is_same_v<T, int8_t>)
        array().at(z, y, x) = jsem::i2b(value);
    else if constexpr (std::is_same_v<T, int16_t>)
        array().at(z, y, x) = jsem::i2s(value);
    else if constexpr (std::is_same_v<T, int32_t>)
        array().at(z, y, x) = value;
    else
        setDoubleValue(x, y, z, value);
}

template <class T, class Leaf> int32_t ZuArrayVoxelBuffer<T, Leaf>::writeVoxels(jsem::OutputStream&) const {
    throw jsem::IOError("not implemented");
}

template <class T, class Leaf> int32_t ZuArrayVoxelBuffer<T, Leaf>::xsize() const {
    const Array& a = array();
    // The width belongs to a row, so an array without slices or rows has none to give and asking
    // for it fails, whereas zsize() simply answers 0. Callers that may meet an empty array should
    // ask zsize() first, then ysize(), then xsize().
    if (a.zsize() == 0 || a.ysize() == 0) throw jsem::IndexError("Index 0 out of bounds for length 0");
    return a.xsize();
}

template <class T, class Leaf> int32_t ZuArrayVoxelBuffer<T, Leaf>::ysize() const {
    const Array& a = array();
    if (a.zsize() == 0) throw jsem::IndexError("Index 0 out of bounds for length 0");
    return a.ysize();
}

template <class T, class Leaf> int32_t ZuArrayVoxelBuffer<T, Leaf>::zsize() const {
    return array().zsize();
}

// Works in place, so whoever shares the array through getBuffer() sees the turned values as well.
template <class T, class Leaf> void ZuArrayVoxelBuffer<T, Leaf>::chgByteOrder() {
    if constexpr (sizeof(T) == 1) {
        throw jsem::UnsupportedOperation();
    } else {
        const Array& a = array();
        reverseBytes(a.data(), a.count());
        // The block stays the same while its values change, so rangeAsRead could not tell from the
        // block that the old ranges no longer hold.
        _rangesAsRead.reset();
    }
}

template <class T, class Leaf>
void ZuArrayVoxelBuffer<T, Leaf>::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeLocal(xsize, ysize, zsize);
}

template <class T, class Leaf>
void ZuArrayVoxelBuffer<T, Leaf>::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeVoxels(xsize, ysize, zsize);
}

template <class T, class Leaf>
int32_t ZuArrayVoxelBuffer<T, Leaf>::readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth,
                                                jsem::InputStream& in) {
    auto* data = dynamic_cast<jsem::DataInputStream*>(&in);
    if (data == nullptr) throw jsem::TypeMismatch("the voxel block is read from a data input stream");
    // Comes before the test for empty sizes, so that a negative size is a failure and not taken
    // for an empty block. An empty block then finishes without reading from the stream or touching
    // the present array.
    const int64_t bytes = ZuArrayLimit::checkedBytes(xsize, ysize, zsize, sizeof(T));
    if (xsize < 1 || ysize < 1 || zsize < 1) return RW_FINISHED;
    // Where the stream can tell its remaining length, a short one fails before the array is
    // allocated: 100 x 100 x 10 values of int16_t need 200000 bytes.
    const std::optional<uint64_t> left = data->remainingBytes();
    if (left && *left < static_cast<uint64_t>(bytes))
        throw jsem::EndOfFile("the values of " + std::to_string(xsize) + " x " + std::to_string(ysize) +
                              " x " + std::to_string(zsize) + " voxels need " + std::to_string(bytes) +
                              " bytes, the stream holds " + std::to_string(*left));
    // Lives outside the callback so that the ranges keep growing over however many steps the array
    // is read in.
    StretchRanges ranges;
    Array fresh = Array::readInSteps(xsize, ysize, zsize, left.has_value(),
                                     [&](T* at, int64_t n) { readValues(*data, at, n, ranges); });
    _buff = std::move(fresh);
    // Has to follow the move, since it records the block and count of the array now in place. The
    // block is held weakly, so remembering the ranges does not keep a dropped array alive.
    if constexpr (std::is_integral_v<T>)
        _rangesAsRead = RangesAsRead{_buff.block(), _buff.count(), ranges.plain, ranges.unsignedRead};
    return RW_FINISHED;
}

template <class T, class Leaf>
int32_t ZuArrayVoxelBuffer<T, Leaf>::writeBuffer(jsem::OutputStream& out) const {
    auto* data = dynamic_cast<jsem::DataOutputStream*>(&out);
    if (data == nullptr) throw jsem::TypeMismatch("the voxel block is written to a data output stream");
    // Asked from the outside in: the short circuit stops at a zero before ysize() or xsize() would
    // fail on an empty array.
    if (zsize() > 0 && ysize() > 0 && xsize() > 0) writeValues(*data, _buff.data(), _buff.count());
    return RW_FINISHED;
}

template <class T, class Leaf>
std::optional<ZuConstVoxels::Direct> ZuArrayVoxelBuffer<T, Leaf>::directVoxels() const {
    // A class derived from Leaf may override the per-voxel access, which bulk work on the raw
    // array would bypass, so just an object of exactly Leaf gives its array out.
    if (typeid(*this) != typeid(Leaf) || !_buff.present() || _buff.count() == 0) return std::nullopt;
    return Direct{depthOf<T>(), _buff.data(), _buff.xsize(), _buff.ysize(), _buff.zsize(), _buff.xsize()};
}

template <class T, class Leaf>
std::optional<std::pair<int32_t, int32_t>>
ZuArrayVoxelBuffer<T, Leaf>::rangeAsRead(bool unsignedValues) const {
    // Tests the exact class as directVoxels() does. A block that has been freed locks to null and
    // so does not match the array now in place.
    if (typeid(*this) != typeid(Leaf) || !_rangesAsRead || !_buff.present() ||
        _rangesAsRead->block.lock() != _buff.block() || _rangesAsRead->count != _buff.count())
        return std::nullopt;
    return unsignedValues ? _rangesAsRead->unsignedRead : _rangesAsRead->plain;
}

template <class T, class Leaf> const ZuArray3<T>& ZuArrayVoxelBuffer<T, Leaf>::array() const {
    if (!_buff.present()) throw jsem::NullReference("storage without data");
    return _buff;
}

template <class T, class Leaf>
void ZuArrayVoxelBuffer<T, Leaf>::makeLocal(int32_t xsize, int32_t ysize, int32_t zsize) {
    if (xsize >= 1 && ysize >= 1 && zsize >= 1) _buff = Array::zeros(xsize, ysize, zsize);
}

template <class T, class Leaf> void ZuArrayVoxelBuffer<T, Leaf>::makeLocal(const ZuConstVoxels& src) {
    // Taken before _buff is replaced, because src may be this storage or a view of it.
    int32_t x = src.xsize(), y = src.ysize(), z = src.zsize();
    if (x < 1 || y < 1 || z < 1) return;
    // Doubles copy as doubles; every other copy travels as integers.
    bool doubles = std::is_same_v<T, double> && src.depth() == Depth::BP64D;
    // A view of this storage reads the new array, as the per-voxel copy does.
    bool bulk = typeid(*this) == typeid(Leaf) && &src != static_cast<const ZuConstVoxels*>(this) &&
                ZuVoxelKernels::bulkReadable(src, doubles, _buff.present() ? _buff.data() : nullptr);
    // Leaving out the zeros is possible in the bulk case because the copies below cover 0 to x -
    // 1, 0 to y - 1 and 0 to z - 1, which is the whole new array.
    _buff = bulk ? Array::forOverwrite(x, y, z) : Array::zeros(x, y, z);
    if (bulk) {
        // Has a value here: bulk implies an object of exactly Leaf, and the new array has at least
        // one voxel.
        auto to = directVoxels();
        if (doubles)
            ZuVoxelKernels::copyDoubles(*src.directVoxels(), *to, 0, x - 1, 0, y - 1, 0, z - 1);
        else
            ZuVoxelKernels::copy(*src.directView(), false, *to, 0, x - 1, 0, y - 1, 0, z - 1);
        return;
    }
    // Goes through the virtual accessors of both sides, so overrides in derived classes take part
    // in the copy.
    for (int32_t k = 0; k < z; ++k)
        for (int32_t j = 0; j < y; ++j)
            for (int32_t i = 0; i < x; ++i)
                if (doubles)
                    setDoubleValue(i, j, k, src.getDoubleValue(i, j, k));
                else
                    setValue(i, j, k, src.getValue(i, j, k));
}

template <class T, class Leaf> void ZuArrayVoxelBuffer<T, Leaf>::makeLocal(Array values) {
    _buff = std::move(values);
}

// The message names the storage's own depth, not the one asked for: an int16_t storage answers
// "bit per pixel is not 16".
template <class T, class Leaf> void ZuArrayVoxelBuffer<T, Leaf>::requireDepth(Depth depth) const {
    if (depth != depthOf<T>())
        throw ZuVoxelMakingFailureException(std::string("bit per pixel is not ") + bitsText<T>());
}

template <class T, class Leaf>
std::shared_ptr<Leaf> ZuArrayVoxelBuffer<T, Leaf>::forOverwrite(int32_t xsize, int32_t ysize, int32_t zsize) {
    auto storage = std::make_shared<Leaf>();
    // The sizes skip the at-least-1 test of makeLocal, so the caller has to check them, and has to
    // write all values before any is read.
    storage->_buff = Array::forOverwrite(xsize, ysize, zsize);
    return storage;
}

// The member templates are defined in this source file, so a further element type or leaf class
// needs a line here to link. The leaf headers are included above because make_shared and typeid
// need the complete classes.
template class ZuArrayVoxelBuffer<int8_t, ZuMemoryVoxelBuffer8>;
template class ZuArrayVoxelBuffer<int16_t, ZuMemoryVoxelBuffer16>;
template class ZuArrayVoxelBuffer<int32_t, ZuMemoryVoxelBuffer32>;
template class ZuArrayVoxelBuffer<double, ZuMemoryVoxelBuffer64D>;

} // namespace zupkg::fund::voxels
