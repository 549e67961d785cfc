/*
 * Stores a 32-bit voxel volume as separately allocated z slices. Every change of size, in
 * makeLocal or readBuffer, takes fresh planes from zeroPlanes, fills them if there is data, and
 * only then replaces sizes, planes and flag together, so a failure on the way leaves the old
 * volume intact. Access to single voxels goes through at(), which does the checking. The
 * makeVoxels overloads that know a depth accept only BP32, while the constructors convert from
 * other depths. Stream forms of readVoxels and writeVoxels, byte order changes and depth changes
 * are refused by throwing.
 */
#include "zupkg/fund/voxels/ZuZPlaneMemoryVoxelBuffer32.hpp"

#include <climits>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::voxels {

ZuZPlaneMemoryVoxelBuffer32::ZuZPlaneMemoryVoxelBuffer32() = default;

ZuZPlaneMemoryVoxelBuffer32::ZuZPlaneMemoryVoxelBuffer32(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeLocal(xsize, ysize, zsize);
}

ZuZPlaneMemoryVoxelBuffer32::ZuZPlaneMemoryVoxelBuffer32(const ZuConstVoxels& src) {
    makeLocal(src);
}

// Goes straight to makeLocal, so unlike makeVoxels it does not require the source to be BP32.
ZuZPlaneMemoryVoxelBuffer32::ZuZPlaneMemoryVoxelBuffer32(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    if (!buf) throw jsem::NullReference("no storage");
    makeLocal(*buf);
}

ZuZPlaneMemoryVoxelBuffer32::~ZuZPlaneMemoryVoxelBuffer32() = default;

std::vector<ZuArray3<int32_t>> ZuZPlaneMemoryVoxelBuffer32::zeroPlanes(int32_t xsize, int32_t ysize,
                                                                       int32_t zsize) {
    // The whole volume is checked at 4 bytes per value before anything is allocated.
    ZuArrayLimit::checkedBytes(xsize, ysize, zsize, 4);
    int64_t plane = static_cast<int64_t>(xsize) * ysize;
    // The product is formed in 64 bits because 46341 * 46341 = 2147488281 already exceeds
    // INT32_MAX, and the count is narrowed to int32_t below.
    if (plane > INT32_MAX)
        throw ZuVoxelMakingFailureException("too many voxels for one plane : " + std::to_string(plane));
    std::vector<ZuArray3<int32_t>> planes;
    planes.reserve(static_cast<size_t>(zsize));
    // Each plane is made as a flat run of values, so the x + xsize * y indexing is entirely this
    // class's own.
    for (int32_t z = 0; z < zsize; ++z)
        planes.push_back(ZuArray3<int32_t>::zeros(static_cast<int32_t>(plane), 1, 1));
    return planes;
}

// Returns a writable pointer although const, so that setValue and the readers share one set of
// checks. Since x and y are tested only through the combined index, x = 12, y = 0 in a plane 10
// wide and at least 2 high addresses voxel (2, 1).
int32_t* ZuZPlaneMemoryVoxelBuffer32::at(int32_t x, int32_t y, int32_t z) const {
    if (!_hasPlanes) throw jsem::NullReference("storage without planes");
    if (z < 0 || static_cast<size_t>(z) >= _buff.size())
        throw jsem::IndexError("Index " + std::to_string(z) + " out of bounds for length " +
                               std::to_string(_buff.size()));
    const ZuArray3<int32_t>& plane = _buff[static_cast<size_t>(z)];
    int64_t i = x + static_cast<int64_t>(_xsize) * y;
    if (i < 0 || i >= plane.count())
        throw jsem::IndexError("Index " + std::to_string(i) + " out of bounds for length " +
                               std::to_string(plane.count()));
    return plane.data() + i;
}

void ZuZPlaneMemoryVoxelBuffer32::requireDepth(Depth depth) const {
    if (depth != Depth::BP32) throw ZuVoxelMakingFailureException("bit per pixel is not 32");
}

void ZuZPlaneMemoryVoxelBuffer32::makeLocal(int32_t xsize, int32_t ysize, int32_t zsize) {
    // Allocation comes first because it can throw; the members change only after it has succeeded.
    auto planes = zeroPlanes(xsize, ysize, zsize);
    _xsize = xsize;
    _ysize = ysize;
    _zsize = zsize;
    _buff = std::move(planes);
    _hasPlanes = true;
}

void ZuZPlaneMemoryVoxelBuffer32::makeLocal(const ZuConstVoxels& src) {
    int32_t xs = src.xsize(), ys = src.ysize(), zs = src.zsize();
    // The old planes stay in place while the new ones are filled, so src may even be this storage
    // itself.
    auto planes = zeroPlanes(xs, ys, zs);
    // x outermost, then y, then z.
    for (int32_t x = 0; x < xs; ++x)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t z = 0; z < zs; ++z)
                planes[static_cast<size_t>(z)].data()[x + static_cast<int64_t>(xs) * y] =
                    src.getValue(x, y, z);
    _xsize = xs;
    _ysize = ys;
    _zsize = zs;
    _buff = std::move(planes);
    _hasPlanes = true;
}

ZuConstVoxels::Depth ZuZPlaneMemoryVoxelBuffer32::depth() const {
    return Depth::BP32;
}

// The handle gets its own list of the shared planes. A later setValue shows through it, but once
// makeVoxels or readBuffer installs new planes, it still refers to the old ones.
ZuBufferHandle ZuZPlaneMemoryVoxelBuffer32::getBuffer() const {
    if (!_hasPlanes) return std::monostate{};
    return std::shared_ptr<jsem::Object>(std::make_shared<ZuZPlanes32>(_buff));
}

// The value already fills all 32 bits of the result, so there is nothing to mask: a voxel of
// 0xffffffff is returned as -1, just as by getValue.
int32_t ZuZPlaneMemoryVoxelBuffer32::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return *at(x, y, z);
}

int32_t ZuZPlaneMemoryVoxelBuffer32::getValue(int32_t x, int32_t y, int32_t z) const {
    return *at(x, y, z);
}

bool ZuZPlaneMemoryVoxelBuffer32::isAvailable() const {
    return _hasPlanes;
}

void ZuZPlaneMemoryVoxelBuffer32::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    requireDepth(depth);
    makeLocal(xsize, ysize, zsize);
}

void ZuZPlaneMemoryVoxelBuffer32::makeVoxels(const ZuConstVoxels& src) {
    // Checked before makeLocal, which would otherwise convert the values of another depth without
    // complaint.
    requireDepth(src.depth());
    makeLocal(src);
}

// The mkVoxels forms forward to the virtual makeVoxels, so a subclass that overrides the latter
// changes both.
void ZuZPlaneMemoryVoxelBuffer32::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeVoxels(xsize, ysize, zsize, depth);
}

void ZuZPlaneMemoryVoxelBuffer32::mkVoxels(const ZuConstVoxels& src) {
    makeVoxels(src);
}

int32_t ZuZPlaneMemoryVoxelBuffer32::readVoxels(jsem::InputStream&) {
    throw jsem::IOError("not implemented");
}

void ZuZPlaneMemoryVoxelBuffer32::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    *at(x, y, z) = value;
}

int32_t ZuZPlaneMemoryVoxelBuffer32::writeVoxels(jsem::OutputStream&) const {
    throw jsem::IOError("not implemented");
}

int32_t ZuZPlaneMemoryVoxelBuffer32::xsize() const {
    return _xsize;
}

int32_t ZuZPlaneMemoryVoxelBuffer32::ysize() const {
    return _ysize;
}

int32_t ZuZPlaneMemoryVoxelBuffer32::zsize() const {
    return _zsize;
}

void ZuZPlaneMemoryVoxelBuffer32::chgByteOrder() {
    throw debug::ZuExceptionWrapper(jsem::Failure("Not implemented"));
}

void ZuZPlaneMemoryVoxelBuffer32::chgDepth(int32_t) {
    throw ZuCannotChgDepthException();
}

void ZuZPlaneMemoryVoxelBuffer32::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeLocal(xsize, ysize, zsize);
}

void ZuZPlaneMemoryVoxelBuffer32::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize) {
    makeVoxels(xsize, ysize, zsize);
}

void ZuZPlaneMemoryVoxelBuffer32::mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    makeVoxels(buf);
}

// The depth argument is ignored: the block is read as 32-bit values in any case. The stream must
// be a DataInputStream, since readInts is what decodes them.
int32_t ZuZPlaneMemoryVoxelBuffer32::readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth,
                                                jsem::InputStream& in) {
    auto* data = dynamic_cast<jsem::DataInputStream*>(&in);
    if (data == nullptr) throw jsem::TypeMismatch("the voxel block is read from a data input stream");
    // Planes of the sizes given, whatever planes there were before.
    auto planes = zeroPlanes(xsize, ysize, zsize);
    for (auto& plane : planes)
        data->readInts(plane.data(), static_cast<size_t>(plane.count()));
    _xsize = xsize;
    _ysize = ysize;
    _zsize = zsize;
    _buff = std::move(planes);
    _hasPlanes = true;
    return RW_FINISHED;
}

int32_t ZuZPlaneMemoryVoxelBuffer32::writeBuffer(jsem::OutputStream& out) const {
    auto* data = dynamic_cast<jsem::DataOutputStream*>(&out);
    if (data == nullptr) throw jsem::TypeMismatch("the voxel block is written to a data output stream");
    // An empty volume writes nothing and still counts as finished. This also covers a storage
    // without planes, whose sizes are 0, before at() could throw for it.
    if (_xsize <= 0 || _ysize <= 0 || _zsize <= 0) return RW_FINISHED;
    // Every plane is made here with xsize * ysize values.
    int64_t plane = static_cast<int64_t>(_xsize) * _ysize;
    for (int32_t z = 0; z < _zsize; ++z)
        data->writeInts(at(0, 0, z), static_cast<size_t>(plane));
    return RW_FINISHED;
}

} // namespace zupkg::fund::voxels
