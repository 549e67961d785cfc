/*
 * Holds a PARL header and a voxel buffer in step and moves both to and from a stream. The
 * makeVoxels overloads build the new parts before they replace the old ones, and mkVoxels and
 * several constructors go through them. Other access mostly runs through head() and buffer(),
 * which raise NullReference once clear() has dropped the parts. Reading takes the header first,
 * because its sizes and depth tell how many bytes of values follow; writing keeps the same order.
 * readHdr replaces the header alone, so directVoxels compares both parts before it offers direct
 * access.
 */
#include "zupkg/fund/parl/ZuParl.hpp"

#include <typeinfo>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/parl/ZuNotParlException.hpp"
#include "zupkg/fund/pixels/ZuInvalidZSliceException.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace zupkg::fund::parl {

using voxels::ZuMemoryVoxelBufferm;

ZuParl::ZuParl() : _head(std::make_shared<ZuParlHdr>()), _buf(std::make_shared<ZuMemoryVoxelBufferm>()) {}

ZuParl::ZuParl(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth)
    : _buf(std::make_shared<ZuMemoryVoxelBufferm>(xsize, ysize, zsize, depth)) {
    _head = std::make_shared<ZuParlHdr>(xsize, ysize, zsize, depth);
}

ZuParl::ZuParl(const ZuConstVoxels& src) {
    // Inside a constructor the virtual call resolves to ZuParl's own makeVoxels, so an override in
    // a subclass does not run here.
    makeVoxels(src);
}

ZuParl::ZuParl(std::shared_ptr<ZuVoxelBuffer> buffer) {
    makeVoxels(buffer);
}

ZuParl::ZuParl(const ZuParl& src) : ZuAbstPixels() {
    // The base is default-constructed, so src's slice is not carried over; clone() is the way to
    // keep slice and records.
    makeVoxels(static_cast<const ZuConstVoxels&>(src));
}

ZuParl::~ZuParl() = default;

// --- header ---

void ZuParl::addArgs(const jsem::Object& object, const std::vector<std::optional<std::string>>* args) {
    head().addArgs(object, args);
}

void ZuParl::addArgs(const std::optional<std::string>& name,
                     const std::vector<std::optional<std::string>>* args) {
    head().addArgs(name, args);
}

void ZuParl::addArgs(const jsem::Object& object, const std::vector<std::string>& args) {
    head().addArgs(object, args);
}

void ZuParl::addArgs(const std::optional<std::string>& name, const std::vector<std::string>& args) {
    head().addArgs(name, args);
}

void ZuParl::addCmt(const std::string& text) {
    head().addCmt(text);
}

void ZuParl::addCmts(const std::vector<std::string>& texts) {
    head().addCmts(texts);
}

void ZuParl::addExData(const ZuParlExDataList& list) {
    head().addExData(list);
}

std::vector<std::string> ZuParl::getCmts() const {
    return head().getCmts();
}

ZuParlExDataList& ZuParl::getExData() {
    return head().getExData();
}

bool ZuParl::isSigned() const {
    return true;
}

bool ZuParl::isUnsigned() const {
    // Derived from the virtual isSigned, so a subclass that overrides that one changes both
    // answers.
    return !isSigned();
}

void ZuParl::readHdr(jsem::DataInputStream& in) {
    // Afterwards xsize() and depth() answer from the file, while fixZ still tests against the
    // buffer's z size.
    head().readHdr(in);
}

void ZuParl::readHdr(const voxels::Path& path) {
    head().readHdr(path);
}

// --- image ---

void ZuParl::chgDepth(Depth depth) {
    // The cast also gives null when there is no buffer at all; buffer() in the message below then
    // raises NullReference instead of the type mismatch.
    auto memory = std::dynamic_pointer_cast<ZuMemoryVoxelBufferm>(_buf);
    if (!memory)
        throw jsem::TypeMismatch("the depth of a PARL image changes only over an in-memory image, not over " +
                                 buffer().className());
    // Fetched before the buffer changes, so that a missing header throws while both parts are
    // still as they were.
    ZuParlHdr& h = head();
    memory->chgDepth(depth);
    h.chgDepth(depth);
}

void ZuParl::clear() {
    // makeVoxels can fill the image again, since it sets both members without asking head() or
    // buffer(); reading from a stream cannot, because it needs both to exist.
    _head.reset();
    _buf.reset();
}

void ZuParl::cloneInto(ZuParl& copy) const {
    // Both clones are made before copy is touched, so a failure in either leaves copy unchanged.
    auto cloned = std::dynamic_pointer_cast<ZuVoxelBuffer>(buffer().clone());
    if (!cloned) throw jsem::TypeMismatch("the copy of " + buffer().className() + " is no voxel buffer");
    copy._head = head().clone();
    copy._buf = std::move(cloned);
    copy._currentZ = _currentZ;
}

std::shared_ptr<ZuVoxels> ZuParl::clone() const {
    auto copy = std::make_shared<ZuParl>();
    cloneInto(*copy);
    return copy;
}

ZuConstVoxels::Depth ZuParl::depth() const {
    return head().depth();
}

void ZuParl::fixZ(int32_t z) {
    // A z size of 3 admits 0, 1 and 2; a z size of 0 admits no slice.
    if (z < 0 || z >= buffer().zsize()) throw pixels::ZuInvalidZSliceException();
    _currentZ = z;
}

voxels::ZuBufferHandle ZuParl::getBuffer() const {
    // Called only for its check, so that a cleared image throws here and does not hand out a null
    // handle.
    buffer();
    return std::static_pointer_cast<ZuVoxels>(_buf);
}

int32_t ZuParl::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return buffer().getUnsignedValue(x, y, z);
}

int32_t ZuParl::getValue(int32_t x, int32_t y, int32_t z) const {
    return buffer().getValue(x, y, z);
}

bool ZuParl::isAvailable() const {
    return _head != nullptr && _buf != nullptr;
}

void ZuParl::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    // The buffer first: a depth it refuses leaves the image as it was.
    auto fresh = std::make_shared<ZuMemoryVoxelBufferm>(xsize, ysize, zsize, depth);
    _head = std::make_shared<ZuParlHdr>(xsize, ysize, zsize, depth);
    _buf = std::move(fresh);
}

void ZuParl::makeVoxels(const ZuConstVoxels& src) {
    // src may be this very image, so its sizes, depth and values are all taken before the members
    // are replaced. The new header starts without records, even then.
    int32_t xs = src.xsize(), ys = src.ysize(), zs = src.zsize();
    Depth depth = src.depth();
    auto fresh = std::make_shared<ZuMemoryVoxelBufferm>(src);
    _head = std::make_shared<ZuParlHdr>(xs, ys, zs, depth);
    _buf = std::move(fresh);
}

void ZuParl::makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buffer) {
    // Checked first because the header is built from the buffer's sizes; the old parts stay in
    // place when this throws.
    if (!buffer) throw jsem::NullReference("no voxel buffer");
    auto fresh =
        std::make_shared<ZuParlHdr>(buffer->xsize(), buffer->ysize(), buffer->zsize(), buffer->depth());
    _head = std::move(fresh);
    _buf = buffer;
}

void ZuParl::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeVoxels(xsize, ysize, zsize, depth);
}

void ZuParl::mkVoxels(const ZuConstVoxels& src) {
    makeVoxels(src);
}

void ZuParl::mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buffer) {
    makeVoxels(buffer);
}

void ZuParl::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    buffer().setValue(x, y, z, value);
}

int32_t ZuParl::xsize() const {
    return head().xsize();
}

int32_t ZuParl::ysize() const {
    return head().ysize();
}

int32_t ZuParl::zsize() const {
    return head().zsize();
}

std::optional<ZuConstVoxels::Direct> ZuParl::directVoxels() const {
    // Limited to the exact class: a subclass may override getValue or setValue, and direct access
    // would bypass that. A cleared image gives none here, where the other accessors throw.
    if (typeid(*this) != typeid(ZuParl) || !_buf || !_head) return std::nullopt;
    auto direct = _buf->directVoxels();
    // Only while header and buffer agree on what the image is.
    if (!direct || direct->depth != _head->depth() || direct->xsize != _head->xsize() ||
        direct->ysize != _head->ysize() || direct->zsize != _head->zsize())
        return std::nullopt;
    return direct;
}

// --- files ---

int32_t ZuParl::readVoxelsBase(jsem::DataInputStream& in) {
    // Both parts are fetched before the first read, so a cleared image throws without consuming
    // any of the stream.
    ZuParlHdr& h = head();
    ZuVoxelBuffer& b = buffer();
    try {
        h.readHdr(in);
    } catch (const ZuNotParlException& e) {
        // Only a wrong tag is wrapped; other failures of readHdr, such as an unknown depth, pass
        // through as they are.
        throw debug::ZuExceptionWrapper(e);
    }
    // After a successful readHdr the depth is BP8, BP16 or BP32, so the last case means BP32. An
    // image of 4 x 3 x 2 voxels at BP16 has width 2 and needs 48 bytes.
    int32_t width = h.depth() == Depth::BP8 ? 1 : h.depth() == Depth::BP16 ? 2 : 4;
    int64_t bytes = voxels::ZuArrayLimit::checkedBytes(h.xsize(), h.ysize(), h.zsize(), width);
    // When the stream can tell its remaining length, a short one is refused before the buffer is
    // touched; otherwise the check is skipped and the read itself has to find the end.
    if (auto left = in.remainingBytes(); left && *left < static_cast<uint64_t>(bytes))
        throw jsem::EndOfFile("PARL values of " + std::to_string(h.xsize()) + " x " +
                              std::to_string(h.ysize()) + " x " + std::to_string(h.zsize()) +
                              " voxels need " + std::to_string(bytes) + " bytes, " + std::to_string(*left) +
                              " left in the stream");
    b.readBuffer(h.xsize(), h.ysize(), h.zsize(), h.depth(), in);
    return RW_FINISHED;
}

int32_t ZuParl::writeVoxels(jsem::OutputStream& out) const {
    const ZuParlHdr& h = head();
    const ZuVoxelBuffer& b = buffer();
    jsem::DataOutputStream data(std::make_unique<jsem::BorrowedOutputStream>(out));
    h.writeHdr(data);
    int32_t result = b.writeBuffer(data);
    // data closes first, so that anything it still holds can reach out before out is closed.
    data.close();
    out.close();
    return result;
}

// --- parts ---

const ZuParlHdr& ZuParl::head() const {
    if (!_head) throw jsem::NullReference("PARL image without header");
    return *_head;
}

ZuParlHdr& ZuParl::head() {
    if (!_head) throw jsem::NullReference("PARL image without header");
    return *_head;
}

const ZuVoxelBuffer& ZuParl::buffer() const {
    if (!_buf) throw jsem::NullReference("PARL image without voxel buffer");
    return *_buf;
}

ZuVoxelBuffer& ZuParl::buffer() {
    if (!_buf) throw jsem::NullReference("PARL image without voxel buffer");
    return *_buf;
}

} // namespace zupkg::fund::parl
