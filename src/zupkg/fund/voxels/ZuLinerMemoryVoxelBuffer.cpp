/*
 * Keeps a voxel image in one flat array of 8-bit or 16-bit values and moves it to and from data
 * streams. Reads and writes of single voxels go through flatIndex, which turns three coordinates
 * into one checked position. The makeLocal functions and readBuffer fill a new array before they
 * touch the fields, so a failure leaves the old image whole. Adopted arrays are taken without a
 * length check, which is why access is tested against the array and not against the sizes.
 */
#include "zupkg/fund/voxels/ZuLinerMemoryVoxelBuffer.hpp"

#include <climits>
#include <type_traits>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::voxels {

namespace {

// Everything but int8_t counts as BP16, which holds because only int8_t and int16_t are
// instantiated below.
template <class T> constexpr ZuConstVoxels::Depth depthOf() {
    return std::is_same_v<T, int8_t> ? ZuConstVoxels::Depth::BP8 : ZuConstVoxels::Depth::BP16;
}

template <class T> constexpr const char* bitsText() {
    return std::is_same_v<T, int8_t> ? "8" : "16";
}

// A zeroed flat array of xsize * ysize * zsize values.
template <class T> ZuArray3<T> flatZeros(int32_t xsize, int32_t ysize, int32_t zsize) {
    // The byte count is divided back into a number of values, since the array is made as a single
    // row whose length must fit int32_t. A size of 2048 x 1024 x 1024 gives 2147483648 values, one
    // more than INT32_MAX, and is refused here if checkedBytes lets it pass.
    int64_t n = ZuArrayLimit::checkedBytes(xsize, ysize, zsize, sizeof(T)) / static_cast<int64_t>(sizeof(T));
    if (n > INT32_MAX)
        throw ZuVoxelMakingFailureException("too many voxels for one array : " + std::to_string(n));
    return ZuArray3<T>::zeros(static_cast<int32_t>(n), 1, 1);
}

[[noreturn]] void notImplemented() {
    throw jsem::IOError("not implemented");
}

} // namespace

template <class T> ZuLinerMemoryVoxelBufferT<T>::~ZuLinerMemoryVoxelBufferT() = default;

template <class T>
ZuLinerMemoryVoxelBufferT<T>::ZuLinerMemoryVoxelBufferT(int32_t xsize, int32_t ysize, int32_t zsize) {
    // makeLocal is not virtual, so it does the same work here as after construction.
    makeLocal(xsize, ysize, zsize);
}

template <class T>
ZuLinerMemoryVoxelBufferT<T>::ZuLinerMemoryVoxelBufferT(int32_t xsize, int32_t ysize, int32_t zsize,
                                                        Array values)
    : _xsize(xsize), _ysize(ysize), _zsize(zsize), _buff(std::move(values)) {}

template <class T> ZuLinerMemoryVoxelBufferT<T>::ZuLinerMemoryVoxelBufferT(const ZuConstVoxels& src) {
    makeLocal(src);
}

template <class T> int64_t ZuLinerMemoryVoxelBufferT<T>::flatIndex(int32_t x, int32_t y, int32_t z) const {
    if (!_buff.present()) throw jsem::NullReference("storage without data");
    // Widened to 64 bits before multiplying, so that a product beyond int32_t is not cut short
    // before the range test. With xsize 4 and ysize 3, voxel (1, 2, 1) is at 1 + 4 * (2 + 3 * 1) =
    // 21. A negative coordinate can be made up for by another: (-1, 1, 0) gives 3, the voxel (3,
    // 0, 0).
    int64_t i = x + static_cast<int64_t>(_xsize) * (y + static_cast<int64_t>(_ysize) * z);
    if (i < 0 || i >= _buff.count())
        throw jsem::IndexError("Index " + std::to_string(i) + " out of bounds for length " +
                               std::to_string(_buff.count()));
    return i;
}

// Called before makeLocal, so a wrong depth is refused while the old sizes and array are still in
// place.
template <class T> void ZuLinerMemoryVoxelBufferT<T>::requireDepth(Depth depth) const {
    if (depth != depthOf<T>())
        throw ZuVoxelMakingFailureException(std::string("bit per pixel is not ") + bitsText<T>());
}

template <class T> void ZuLinerMemoryVoxelBufferT<T>::makeLocal(int32_t xsize, int32_t ysize, int32_t zsize) {
    // Allocated before the sizes change: if this throws, sizes and array still belong together.
    Array fresh = flatZeros<T>(xsize, ysize, zsize);
    _xsize = xsize;
    _ysize = ysize;
    _zsize = zsize;
    _buff = std::move(fresh);
}

template <class T> void ZuLinerMemoryVoxelBufferT<T>::makeLocal(const ZuConstVoxels& src) {
    int32_t xs = src.xsize(), ys = src.ysize(), zs = src.zsize();
    // The old array stays until the end, so src may even be this object.
    Array fresh = flatZeros<T>(xs, ys, zs);
    T* p = fresh.data();
    int64_t i = 0;
    // x runs fastest, then y, then z, so the running i equals the position flatIndex computes for
    // the same voxel. The cast keeps the low bits only: in 8-bit storage 200 becomes -56 and 300
    // becomes 44. No depth is compared here; callers that insist on one use requireDepth first.
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x, ++i)
                p[i] = static_cast<T>(static_cast<uint32_t>(src.getValue(x, y, z)));
    _xsize = xs;
    _ysize = ys;
    _zsize = zs;
    _buff = std::move(fresh);
}

template <class T> void ZuLinerMemoryVoxelBufferT<T>::chgDepth(Depth) {
    throw ZuCannotChgDepthException();
}

template <class T> ZuConstVoxels::Depth ZuLinerMemoryVoxelBufferT<T>::depth() const {
    return depthOf<T>();
}

template <class T> ZuBufferHandle ZuLinerMemoryVoxelBufferT<T>::getBuffer() const {
    if (!_buff.present()) return std::monostate{};
    return _buff;
}

template <class T>
int32_t ZuLinerMemoryVoxelBufferT<T>::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    // The stored value is signed and was sign-extended by getValue; the mask undoes that. An 8-bit
    // -56 comes back as 200, a 16-bit -1 as 65535.
    return getValue(x, y, z) & (std::is_same_v<T, int8_t> ? 0xff : 0xffff);
}

template <class T> int32_t ZuLinerMemoryVoxelBufferT<T>::getValue(int32_t x, int32_t y, int32_t z) const {
    return _buff.data()[flatIndex(x, y, z)];
}

// Tells only that an array is held, not that it is long enough for the sizes.
template <class T> bool ZuLinerMemoryVoxelBufferT<T>::isAvailable() const {
    return _buff.present();
}

template <class T>
void ZuLinerMemoryVoxelBufferT<T>::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    requireDepth(depth);
    makeLocal(xsize, ysize, zsize);
}

// Stricter than the constructor from an image: src must have this storage's own depth, so no value
// is narrowed here.
template <class T> void ZuLinerMemoryVoxelBufferT<T>::makeVoxels(const ZuConstVoxels& src) {
    requireDepth(src.depth());
    makeLocal(src);
}

// This and the other mkVoxels overloads only forward to makeVoxels. The calls are virtual wherever
// makeVoxels is, so a subclass that overrides makeVoxels changes both names.
template <class T>
void ZuLinerMemoryVoxelBufferT<T>::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeVoxels(xsize, ysize, zsize, depth);
}

template <class T> void ZuLinerMemoryVoxelBufferT<T>::mkVoxels(const ZuConstVoxels& src) {
    makeVoxels(src);
}

template <class T> int32_t ZuLinerMemoryVoxelBufferT<T>::readVoxels(jsem::InputStream&) {
    notImplemented();
}

template <class T>
void ZuLinerMemoryVoxelBufferT<T>::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    _buff.data()[flatIndex(x, y, z)] = static_cast<T>(static_cast<uint32_t>(value));
}

template <class T> int32_t ZuLinerMemoryVoxelBufferT<T>::writeVoxels(jsem::OutputStream&) const {
    notImplemented();
}

template <class T> int32_t ZuLinerMemoryVoxelBufferT<T>::xsize() const {
    return _xsize;
}

template <class T> int32_t ZuLinerMemoryVoxelBufferT<T>::ysize() const {
    return _ysize;
}

template <class T> int32_t ZuLinerMemoryVoxelBufferT<T>::zsize() const {
    return _zsize;
}

template <class T> void ZuLinerMemoryVoxelBufferT<T>::chgByteOrder() {}

template <class T>
void ZuLinerMemoryVoxelBufferT<T>::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeLocal(xsize, ysize, zsize);
}

// No length is compared with the sizes. Too short an array shows up later, as an index failure in
// flatIndex or at the end of writeBuffer.
template <class T>
void ZuLinerMemoryVoxelBufferT<T>::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Array values) {
    _xsize = xsize;
    _ysize = ysize;
    _zsize = zsize;
    _buff = std::move(values);
}

template <class T> void ZuLinerMemoryVoxelBufferT<T>::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeVoxels(xsize, ysize, zsize);
}

template <class T>
void ZuLinerMemoryVoxelBufferT<T>::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth, bool,
                                            int32_t) {
    makeVoxels(xsize, ysize, zsize, depth);
}

template <class T>
void ZuLinerMemoryVoxelBufferT<T>::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, bool, int32_t) {
    makeVoxels(xsize, ysize, zsize);
}

// This class declares no makeVoxels for a shared pointer; the call reaches the overload that the
// using-declaration brings in from ZuAbstVoxels.
template <class T> void ZuLinerMemoryVoxelBufferT<T>::mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    makeVoxels(buf);
}

template <class T>
int32_t ZuLinerMemoryVoxelBufferT<T>::readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth,
                                                 jsem::InputStream& in) {
    // The 16-bit branch needs readShorts, which a plain input stream lacks, so the stream's real
    // type is tested before anything is allocated.
    auto* data = dynamic_cast<jsem::DataInputStream*>(&in);
    if (data == nullptr) throw jsem::TypeMismatch("the voxel block is read from a data input stream");
    Array fresh = flatZeros<T>(xsize, ysize, zsize);
    size_t n = static_cast<size_t>(fresh.count());
    // Both calls take a number of values; for int8_t that is also the number of bytes.
    if constexpr (std::is_same_v<T, int8_t>)
        data->readFully(fresh.data(), n);
    else
        data->readShorts(fresh.data(), n);
    _xsize = xsize;
    _ysize = ysize;
    _zsize = zsize;
    _buff = std::move(fresh);
    return RW_FINISHED;
}

template <class T> int32_t ZuLinerMemoryVoxelBufferT<T>::writeBuffer(jsem::OutputStream& out) const {
    auto* data = dynamic_cast<jsem::DataOutputStream*>(&out);
    if (data == nullptr) throw jsem::TypeMismatch("the voxel block is written to a data output stream");
    int64_t n = static_cast<int64_t>(_xsize) * _ysize * _zsize;
    // An empty image writes nothing and succeeds, even without an array, so this test comes before
    // the one for missing data.
    if (_xsize <= 0 || _ysize <= 0 || _zsize <= 0) return RW_FINISHED;
    if (!_buff.present()) throw jsem::NullReference("storage without data");
    // An adopted array shorter than the sizes: write what it has, then fail
    // where the first missing value would be.
    int64_t have = n < _buff.count() ? n : _buff.count();
    if constexpr (std::is_same_v<T, int8_t>)
        data->write(_buff.data(), static_cast<size_t>(have));
    else
        data->writeShorts(_buff.data(), static_cast<size_t>(have));
    if (have < n)
        throw jsem::IndexError("Index " + std::to_string(have) + " out of bounds for length " +
                               std::to_string(_buff.count()));
    return RW_FINISHED;
}

// The member templates are defined only in this source file, so the types in use must be
// instantiated here. Another value type would need its own line, and depthOf, bitsText and the
// int8_t tests would have to learn about it.
template class ZuLinerMemoryVoxelBufferT<int8_t>;
template class ZuLinerMemoryVoxelBufferT<int16_t>;

// Sizes stay 0 and no array is held: voxel access throws NullReference, while writeBuffer succeeds
// without output.
ZuLinerMemoryVoxelBuffer8::ZuLinerMemoryVoxelBuffer8() = default;
ZuLinerMemoryVoxelBuffer8::ZuLinerMemoryVoxelBuffer8(int32_t xsize, int32_t ysize, int32_t zsize)
    : ZuLinerMemoryVoxelBufferT(xsize, ysize, zsize) {}
ZuLinerMemoryVoxelBuffer8::ZuLinerMemoryVoxelBuffer8(int32_t xsize, int32_t ysize, int32_t zsize,
                                                     Array values)
    : ZuLinerMemoryVoxelBufferT(xsize, ysize, zsize, std::move(values)) {}
ZuLinerMemoryVoxelBuffer8::ZuLinerMemoryVoxelBuffer8(const ZuConstVoxels& src)
    : ZuLinerMemoryVoxelBufferT(src) {}
// The null test sits inside the base's argument, so a null pointer is refused before it is
// dereferenced and before the base constructor runs. The values are then copied from any depth.
ZuLinerMemoryVoxelBuffer8::ZuLinerMemoryVoxelBuffer8(const std::shared_ptr<ZuVoxelBuffer>& buf)
    : ZuLinerMemoryVoxelBufferT(buf ? static_cast<const ZuConstVoxels&>(*buf)
                                    : throw jsem::NullReference("no storage")) {}
ZuLinerMemoryVoxelBuffer8::~ZuLinerMemoryVoxelBuffer8() = default;

ZuLinerMemoryVoxelBuffer16::ZuLinerMemoryVoxelBuffer16() = default;
ZuLinerMemoryVoxelBuffer16::ZuLinerMemoryVoxelBuffer16(int32_t xsize, int32_t ysize, int32_t zsize)
    : ZuLinerMemoryVoxelBufferT(xsize, ysize, zsize) {}
ZuLinerMemoryVoxelBuffer16::ZuLinerMemoryVoxelBuffer16(int32_t xsize, int32_t ysize, int32_t zsize,
                                                       Array values)
    : ZuLinerMemoryVoxelBufferT(xsize, ysize, zsize, std::move(values)) {}
ZuLinerMemoryVoxelBuffer16::ZuLinerMemoryVoxelBuffer16(const ZuConstVoxels& src)
    : ZuLinerMemoryVoxelBufferT(src) {}
ZuLinerMemoryVoxelBuffer16::ZuLinerMemoryVoxelBuffer16(const std::shared_ptr<ZuVoxelBuffer>& buf)
    : ZuLinerMemoryVoxelBufferT(buf ? static_cast<const ZuConstVoxels&>(*buf)
                                    : throw jsem::NullReference("no storage")) {}
ZuLinerMemoryVoxelBuffer16::~ZuLinerMemoryVoxelBuffer16() = default;

} // namespace zupkg::fund::voxels
