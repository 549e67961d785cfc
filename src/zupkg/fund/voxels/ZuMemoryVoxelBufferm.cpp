/*
 * Forwards an image's sizes, values and block I/O to the one storage held in _buf, and decides how
 * that storage is made or replaced. A new storage comes zeroed from newStorage, or from
 * forOverwrite when a bulk copy is about to write every value; copyFrom then fills it, over arrays
 * where both sides offer them and voxel by voxel otherwise. A storage passed in is kept as the
 * shared object. Without a storage, sizes, depth and value accessors raise NullReference, whereas
 * getBuffer, directVoxels and rangeAsRead answer empty.
 */
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

#include <algorithm>

#include "jsem/Failure.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer1.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer64D.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::voxels {

namespace {

using Depth = ZuConstVoxels::Depth;

// A new storage of the depth, made with the sizes.
std::shared_ptr<ZuVoxelBuffer> newStorage(int32_t x, int32_t y, int32_t z, Depth depth) {
    switch (depth) {
    case Depth::BP1:
        return std::make_shared<ZuMemoryVoxelBuffer1>(x, y, z);
    case Depth::BP8:
        return std::make_shared<ZuMemoryVoxelBuffer8>(x, y, z);
    case Depth::BP16:
        return std::make_shared<ZuMemoryVoxelBuffer16>(x, y, z);
    case Depth::BP32:
        return std::make_shared<ZuMemoryVoxelBuffer32>(x, y, z);
    case Depth::BP64D:
        return std::make_shared<ZuMemoryVoxelBuffer64D>(x, y, z);
    default:
        // Reached for BPU, which has no storage class; makeLocal and readBuffer pass this failure
        // on, and chgDepth wraps it.
        throw ZuVoxelMakingFailureException("invalid depth : " + toString(depth));
    }
}

bool hasBlockLayout(Depth depth) {
    return depth == Depth::BP1 || depth == Depth::BP8 || depth == Depth::BP16 || depth == Depth::BP32 ||
           depth == Depth::BP64D;
}

} // namespace

ZuMemoryVoxelBufferm::ZuMemoryVoxelBufferm() = default;

ZuMemoryVoxelBufferm::ZuMemoryVoxelBufferm(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeLocal(xsize, ysize, zsize, depth);
}

ZuMemoryVoxelBufferm::ZuMemoryVoxelBufferm(const ZuConstVoxels& src) {
    makeLocal(src);
}

// Builds one of the five standard storages by src's depth, whatever class src's own storage has,
// whereas clone() asks the storage to copy itself. A source without storage fails with
// NullReference when its sizes are read.
ZuMemoryVoxelBufferm::ZuMemoryVoxelBufferm(const ZuMemoryVoxelBufferm& src) : ZuAbstVoxels() {
    makeLocal(src);
}

// A null buf is accepted here and shows up as NullReference at the first access through storage().
ZuMemoryVoxelBufferm::ZuMemoryVoxelBufferm(std::shared_ptr<ZuVoxelBuffer> buf) : _buf(std::move(buf)) {}

ZuMemoryVoxelBufferm::~ZuMemoryVoxelBufferm() = default;

const ZuVoxelBuffer& ZuMemoryVoxelBufferm::storage() const {
    if (!_buf) throw jsem::NullReference("image without storage");
    return *_buf;
}

ZuVoxelBuffer& ZuMemoryVoxelBufferm::storage() {
    if (!_buf) throw jsem::NullReference("image without storage");
    return *_buf;
}

std::shared_ptr<ZuVoxelBuffer> ZuMemoryVoxelBufferm::cloneStorage() const {
    // The cast must be dynamic: ZuVoxelBuffer derives virtually from ZuVoxels, which rules out a
    // static downcast. A null clone also ends in the TypeMismatch below.
    auto copy = std::dynamic_pointer_cast<ZuVoxelBuffer>(storage().clone());
    if (!copy) throw jsem::TypeMismatch("the copy of a storage is no storage");
    return copy;
}

std::shared_ptr<ZuVoxels> ZuMemoryVoxelBufferm::clone() const {
    auto copy = std::make_shared<ZuMemoryVoxelBufferm>();
    copy->_buf = cloneStorage();
    return copy;
}

void ZuMemoryVoxelBufferm::chgDepth(Depth depth) {
    // The new image is built aside and replaces _buf only at the end, since the old storage is the
    // source of the copy and must survive a failure. A value of 300 in a BP16 image becomes 44 at
    // BP8, which keeps the low 8 bits.
    auto image = std::make_shared<ZuMemoryVoxelBufferm>();
    int32_t x = xsize(), y = ysize(), z = zsize();
    try {
        image->makeLocalFor(*this, x, y, z, depth);
    } catch (const ZuVoxelMakingFailureException& e) {
        throw debug::ZuExceptionWrapper(e);
    }
    image->copyFrom(*this, std::min(x, image->xsize()), std::min(y, image->ysize()),
                    std::min(z, image->zsize()));
    // The image itself becomes the storage, so calls pass through two levels; a later chgDepth
    // replaces it, and the nesting grows no deeper.
    _buf = std::move(image);
}

ZuConstVoxels::Depth ZuMemoryVoxelBufferm::depth() const {
    return storage().depth();
}

ZuBufferHandle ZuMemoryVoxelBufferm::getBuffer() const {
    if (!_buf) return std::monostate{};
    return std::shared_ptr<ZuVoxels>(_buf);
}

double ZuMemoryVoxelBufferm::getDoubleValue(int32_t x, int32_t y, int32_t z) const {
    return storage().getDoubleValue(x, y, z);
}

int32_t ZuMemoryVoxelBufferm::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return storage().getUnsignedValue(x, y, z);
}

int32_t ZuMemoryVoxelBufferm::getValue(int32_t x, int32_t y, int32_t z) const {
    return storage().getValue(x, y, z);
}

void ZuMemoryVoxelBufferm::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeLocal(xsize, ysize, zsize, depth);
}

void ZuMemoryVoxelBufferm::makeVoxels(const ZuConstVoxels& src) {
    makeLocal(src);
}

void ZuMemoryVoxelBufferm::makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    _buf = buf;
}

void ZuMemoryVoxelBufferm::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeLocal(xsize, ysize, zsize, depth);
}

void ZuMemoryVoxelBufferm::mkVoxels(const ZuConstVoxels& src) {
    makeLocal(src);
}

void ZuMemoryVoxelBufferm::setDoubleValue(int32_t x, int32_t y, int32_t z, double value) {
    storage().setDoubleValue(x, y, z, value);
}

void ZuMemoryVoxelBufferm::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    storage().setValue(x, y, z, value);
}

int32_t ZuMemoryVoxelBufferm::xsize() const {
    return storage().xsize();
}

int32_t ZuMemoryVoxelBufferm::ysize() const {
    return storage().ysize();
}

int32_t ZuMemoryVoxelBufferm::zsize() const {
    return storage().zsize();
}

void ZuMemoryVoxelBufferm::chgByteOrder() {
    throw jsem::UnsupportedOperation();
}

void ZuMemoryVoxelBufferm::mkVoxels(const std::shared_ptr<ZuMemoryVoxelBuffer>& buf) {
    _buf = buf;
}

void ZuMemoryVoxelBufferm::mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    _buf = buf;
}

int32_t ZuMemoryVoxelBufferm::readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                                         jsem::InputStream& in) {
    // Sizes of -1 give an object without data, because the storage's own readBuffer makes the
    // array at the real sizes. An unsupported depth throws here, before anything is read from the
    // stream.
    std::shared_ptr<ZuVoxelBuffer> fresh = newStorage(-1, -1, -1, depth);
    int32_t result = fresh->readBuffer(xsize, ysize, zsize, depth, in);
    _buf = std::move(fresh);
    return result;
}

int32_t ZuMemoryVoxelBufferm::writeBuffer(jsem::OutputStream& out) const {
    const ZuVoxelBuffer& s = storage();
    // An adopted storage can report a depth that newStorage would not make, so the depth is
    // checked before any byte is written.
    if (!hasBlockLayout(s.depth())) throw jsem::IOError("invalid depth");
    return s.writeBuffer(out);
}

std::optional<ZuConstVoxels::Direct> ZuMemoryVoxelBufferm::directVoxels() const {
    if (!_buf) return std::nullopt;
    return _buf->directVoxels();
}

std::optional<std::pair<int32_t, int32_t>> ZuMemoryVoxelBufferm::rangeAsRead(bool unsignedValues) const {
    // A subclass may override the value accessors, and the storage's range would then not be that
    // of the values read; hence the exact type test.
    if (!_buf || typeid(*this) != typeid(ZuMemoryVoxelBufferm)) return std::nullopt;
    return _buf->rangeAsRead(unsignedValues);
}

void ZuMemoryVoxelBufferm::makeLocal(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    _buf = newStorage(xsize, ysize, zsize, depth);
}

void ZuMemoryVoxelBufferm::makeLocal(const ZuConstVoxels& src) {
    // Taken before _buf changes, as src may be this image or a view that reads through it.
    int32_t x = src.xsize(), y = src.ysize(), z = src.zsize();
    Depth depth = src.depth();
    // Copying from the storage being replaced: it must outlive the copy.
    std::shared_ptr<ZuVoxelBuffer> previous;
    if (static_cast<const ZuConstVoxels*>(_buf.get()) == &src) previous = _buf;
    // The array may come back without being zeroed, so copyFrom has to follow and cover the full
    // extent.
    makeLocalFor(src, x, y, z, depth);
    copyFrom(src, x, y, z);
}

void ZuMemoryVoxelBufferm::makeLocalFor(const ZuConstVoxels& src, int32_t xsize, int32_t ysize, int32_t zsize,
                                        Depth depth) {
    // Copying from this very image, or from a view of its storage, reads the
    // new storage: it must hold zeros.
    const auto own = _buf ? _buf->directVoxels() : std::nullopt;
    const bool doubles = depth == Depth::BP64D && src.depth() == Depth::BP64D;
    // Sizes below 1 take the zeroing path, whose storage then has no data. The address of the
    // present array goes along so that a source reading the same memory can be told apart.
    bool bulk = xsize >= 1 && ysize >= 1 && zsize >= 1 && &src != static_cast<const ZuConstVoxels*>(this) &&
                ZuVoxelKernels::bulkReadable(src, doubles, own ? own->data : nullptr);
    if (!bulk) {
        makeLocal(xsize, ysize, zsize, depth);
        return;
    }
    switch (depth) {
    case Depth::BP8:
        _buf = ZuMemoryVoxelBuffer8::forOverwrite(xsize, ysize, zsize);
        break;
    case Depth::BP16:
        _buf = ZuMemoryVoxelBuffer16::forOverwrite(xsize, ysize, zsize);
        break;
    case Depth::BP32:
        _buf = ZuMemoryVoxelBuffer32::forOverwrite(xsize, ysize, zsize);
        break;
    case Depth::BP64D:
        _buf = ZuMemoryVoxelBuffer64D::forOverwrite(xsize, ysize, zsize);
        break;
    default:
        // Bit rows keep zeros in their padding; no storage fails as ever.
        makeLocal(xsize, ysize, zsize, depth);
    }
}

void ZuMemoryVoxelBufferm::copyFrom(const ZuConstVoxels& src, int32_t xsize, int32_t ysize, int32_t zsize) {
    ZuVoxelBuffer& s = storage();
    // Doubles copy as doubles between BP64D images; all else as integers.
    bool doubles = s.depth() == Depth::BP64D && src.depth() == Depth::BP64D;
    auto to = s.directVoxels();
    // The bounds are inclusive: an xsize of 4 copies x from 0 to 3, and an xsize of 0 gives 0 to
    // -1, which the kernels treat as nothing to copy. When either side offers no array, control
    // falls through to the loop at the end.
    if (to && doubles) {
        if (auto from = src.directVoxels()) {
            ZuVoxelKernels::copyDoubles(*from, *to, 0, xsize - 1, 0, ysize - 1, 0, zsize - 1);
            return;
        }
    } else if (to) {
        if (auto from = src.directView()) {
            ZuVoxelKernels::copy(*from, false, *to, 0, xsize - 1, 0, ysize - 1, 0, zsize - 1);
            return;
        }
    }
    for (int32_t k = 0; k < zsize; ++k)
        for (int32_t j = 0; j < ysize; ++j)
            for (int32_t i = 0; i < xsize; ++i)
                if (doubles)
                    s.setDoubleValue(i, j, k, src.getDoubleValue(i, j, k));
                else
                    s.setValue(i, j, k, src.getValue(i, j, k));
}

} // namespace zupkg::fund::voxels
