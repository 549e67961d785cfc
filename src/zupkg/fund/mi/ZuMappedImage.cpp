/*
 * Keeps a voxel image as one shared buffer plus a lazily made list of extra elements, and turns
 * both into a tagged byte stream and back. The voxel accessors go through buffer(), which throws
 * while there is no buffer, so an image made empty has to be read into or given voxels first.
 * Reading checks the format tag, then hands one keyed element at a time to parseElement, which
 * gathers sizes and voxel data in a ReadState; readVoxelsBase installs them once the stream has
 * ended. Writing encodes the tag, the sizes and the elements in memory, then sends them out ahead
 * of the voxel data.
 */
#include "zupkg/fund/mi/ZuMappedImage.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mi/HelpMI.hpp"
#include "zupkg/fund/pixels/ZuInvalidZSliceException.hpp"
#include "zupkg/fund/voxels/ImageFront.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace zupkg::fund::mi {

using debug::ZuExceptionWrapper;
using voxels::ZuMemoryVoxelBufferm;
using voxels::ZuVoxelMacro;

namespace {

using Depth = ZuConstVoxels::Depth;

// The mapped image behind v: v itself, or the image a front end (the
// universal image) has read. Views are not looked through.
std::shared_ptr<const ZuMappedImage> mappedImageOf(const ZuConstVoxels& v, const ZuMappedImage*& direct) {
    // At most one of the two results is set. direct is a plain pointer to v and lives only as long
    // as v does, while the returned pointer shares ownership of the image behind a front end. For
    // other images both are null.
    direct = dynamic_cast<const ZuMappedImage*>(&v);
    if (direct != nullptr) return nullptr;
    if (auto* front = dynamic_cast<const voxels::ImageFront*>(&v))
        return std::dynamic_pointer_cast<const ZuMappedImage>(
            std::shared_ptr<const ZuVoxels>(front->imageBehind()));
    return nullptr;
}

// Fails before anything is allocated when the stream can tell that it holds
// fewer bytes than the voxel data of the sizes.
void requireVoxelData(const jsem::InputStream& in, int32_t xs, int32_t ys, int32_t zs, Depth depth) {
    std::optional<uint64_t> left = in.remainingBytes();
    // A stream that cannot tell its remaining length passes unchecked, and so do sizes below 1,
    // which need no data.
    if (!left || xs < 1 || ys < 1 || zs < 1) return;
    int64_t rows = static_cast<int64_t>(ys) * zs;
    // One-bit rows are padded to whole bytes: 10 x 4 x 3 voxels are 12 rows of (10 + 7) / 8 = 2
    // bytes, 24 in all. At 16 bits the same sizes need 12 * 10 * 2 = 240.
    int64_t need = depth == Depth::BP1 ? rows * ((static_cast<int64_t>(xs) + 7) / 8)
                                       : rows * xs * (ZuVoxelMacro::Depth2int(depth) / 8);
    // More bytes than needed are fine, since further elements may follow the voxel data.
    if (static_cast<uint64_t>(need) > *left)
        throw jsem::EndOfFile("the voxel data of " + std::to_string(xs) + " x " + std::to_string(ys) + " x " +
                              std::to_string(zs) + " voxels needs " + std::to_string(need) +
                              " bytes, the stream holds " + std::to_string(*left));
}

std::vector<int8_t> bytesOf(const std::string& text) {
    return std::vector<int8_t>(reinterpret_cast<const int8_t*>(text.data()),
                               reinterpret_cast<const int8_t*>(text.data()) + text.size());
}

std::string textOf(const std::vector<int8_t>& bytes) {
    return jsem::decodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            false);
}

[[noreturn]] void invalidKey(int32_t key) {
    throw ZuInvalidMIKeyException("MIKey " + std::to_string(key) + " が使用されていますが，(" +
                                  std::to_string(ZuMappedImage::MIK_MIN_RESERVED) + ", " +
                                  std::to_string(ZuMappedImage::MIK_MAX_RESERVED) +
                                  ")内の MIKey はシステム予約です．");
}

// Both ends are included: 1023 is reserved, 1024 is free. The format's own keys 0 to 3 and
// MIK_UNDEF lie inside the range.
bool reserved(int32_t key) {
    return key >= ZuMappedImage::MIK_MIN_RESERVED && key <= ZuMappedImage::MIK_MAX_RESERVED;
}

} // namespace

// What a read has gathered but not yet put into the image: a size element
// whose zeros are made only when no buffer element follows, and voxel data
// read into a buffer of its own. Nothing of it reaches the image unless the
// whole stream reads well, so a damaged file can neither leave the image
// half-changed nor make it allocate a buffer its data never fills.
struct ZuMappedImage::ReadState {
    struct Size {
        int32_t xsize, ysize, zsize;
        Depth depth;
    };
    // Between elements at most one of pending and staged is set. A size element clears both before
    // it sets pending, and a buffer element turns pending into staged.
    std::optional<Size> pending;
    std::shared_ptr<ZuMemoryVoxelBufferm> staged;
};

// --- construction ---

ZuMappedImage::ZuMappedImage() = default;

ZuMappedImage::ZuMappedImage(int32_t xsize, int32_t ysize, int32_t zsize, int32_t bits) {
    makeLocal(xsize, ysize, zsize, ZuVoxelMacro::int2Depth(bits));
}

ZuMappedImage::ZuMappedImage(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeLocal(xsize, ysize, zsize, depth);
}

ZuMappedImage::ZuMappedImage(const ZuConstVoxels& src) {
    makeLocal(src);
}

// The cast selects the voxel constructor; without it this constructor would delegate to itself.
// That path copies voxels only, so the copy starts without comment or elements.
ZuMappedImage::ZuMappedImage(const ZuMappedImage& src)
    : ZuMappedImage(static_cast<const ZuConstVoxels&>(src)) {}

ZuMappedImage::ZuMappedImage(std::shared_ptr<ZuVoxelBuffer> buf) {
    makeLocal(buf);
}

ZuMappedImage::ZuMappedImage(voxels::ZuArray3<int8_t> values)
    : _buf(std::make_shared<voxels::ZuMemoryVoxelBuffer8>(std::move(values))) {}

ZuMappedImage::ZuMappedImage(voxels::ZuArray3<int16_t> values)
    : _buf(std::make_shared<voxels::ZuMemoryVoxelBuffer16>(std::move(values))) {}

ZuMappedImage::ZuMappedImage(voxels::ZuArray3<int32_t> values)
    : _buf(std::make_shared<voxels::ZuMemoryVoxelBuffer32>(std::move(values))) {}

ZuMappedImage::~ZuMappedImage() = default;

// The new buffer is complete before _buf is assigned, so a constructor that throws leaves the old
// voxels and elements in place. The constructors, makeVoxels and mkVoxels all end in one of the
// makeLocal overloads.
void ZuMappedImage::makeLocal(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    _buf = std::make_shared<ZuMemoryVoxelBufferm>(xsize, ysize, zsize, depth);
    _elements.reset();
}

void ZuMappedImage::makeLocal(const ZuConstVoxels& src) {
    // The old buffer stays alive until the copy is made: src may be this image.
    std::shared_ptr<ZuVoxelBuffer> copy = std::make_shared<ZuMemoryVoxelBufferm>(src);
    _buf = std::move(copy);
    // This holds for src being this image too: making an image from itself keeps the voxels but
    // drops its comment.
    _elements.reset();
}

// The buffer is shared, not copied, so later changes show to its other holders. A null buf leaves
// the image without a buffer, and isAvailable() then answers false.
void ZuMappedImage::makeLocal(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    _buf = buf;
    _elements.reset();
}

// --- the buffer ---

const ZuVoxelBuffer& ZuMappedImage::buffer() const {
    if (!_buf) throw jsem::NullReference("mapped image without voxel buffer");
    return *_buf;
}

ZuVoxelBuffer& ZuMappedImage::buffer() {
    if (!_buf) throw jsem::NullReference("mapped image without voxel buffer");
    return *_buf;
}

// Unlike makeLocal, this keeps the buffer object and the element list. Whoever shares the buffer
// therefore sees the new sizes as well, and elements added before a read survive the size element.
ZuVoxelBuffer& ZuMappedImage::makeVoxelBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    if (_buf)
        _buf->makeVoxels(xsize, ysize, zsize, depth);
    else
        _buf = std::make_shared<ZuMemoryVoxelBufferm>(xsize, ysize, zsize, depth);
    return *_buf;
}

namespace {
template <class T> voxels::ZuArray3<T> arrayOf(const ZuVoxelBuffer& buf, const char* what) {
    voxels::ZuBufferHandle handle = buf.getBuffer();
    // get_if gives null when the handle holds some other alternative, so asking a 16-bit array for
    // 8-bit values ends in the mismatch below and not in a conversion.
    if (auto* a = std::get_if<voxels::ZuArray3<T>>(&handle)) return *a;
    throw jsem::TypeMismatch(buf.className() + " holds no " + what + " array");
}
} // namespace

voxels::ZuArray3<int8_t> ZuMappedImage::getBuffer8() const {
    return arrayOf<int8_t>(buffer(), "8-bit");
}

voxels::ZuArray3<int16_t> ZuMappedImage::getBuffer16() const {
    return arrayOf<int16_t>(buffer(), "16-bit");
}

voxels::ZuArray3<int32_t> ZuMappedImage::getBuffer32() const {
    return arrayOf<int32_t>(buffer(), "32-bit");
}

bool ZuMappedImage::isSigned() const {
    return true;
}

std::shared_ptr<ZuVoxels> ZuMappedImage::clone() const {
    throw jsem::UnsupportedOperation("Not implemented");
}

void ZuMappedImage::chgDepth(Depth depth) {
    // buffer() has already thrown if there is no buffer, so _buf can be dereferenced for the
    // message on the next line.
    auto* image = dynamic_cast<ZuMemoryVoxelBufferm*>(&buffer());
    if (image == nullptr) throw jsem::TypeMismatch(_buf->className() + " is no in-memory voxel image");
    image->chgDepth(depth);
}

// Only this image's share of the buffer is given up; a buffer that was handed in lives on with its
// other owners.
void ZuMappedImage::clear() {
    _buf.reset();
    _elements.reset();
}

ZuConstVoxels::Depth ZuMappedImage::depth() const {
    return buffer().depth();
}

voxels::ZuBufferHandle ZuMappedImage::getBuffer() const {
    // Called only for its check: without a buffer this throws, so the handle never carries a null
    // pointer.
    buffer();
    return std::shared_ptr<ZuVoxels>(_buf);
}

double ZuMappedImage::getDoubleValue(int32_t x, int32_t y, int32_t z) const {
    return buffer().getDoubleValue(x, y, z);
}

int32_t ZuMappedImage::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return buffer().getUnsignedValue(x, y, z);
}

int32_t ZuMappedImage::getValue(int32_t x, int32_t y, int32_t z) const {
    return buffer().getValue(x, y, z);
}

// The one question about the buffer that can be asked before there is one; depth(), the sizes and
// the value accessors throw in that state.
bool ZuMappedImage::isAvailable() const {
    return _buf != nullptr;
}

void ZuMappedImage::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeLocal(xsize, ysize, zsize, depth);
}

void ZuMappedImage::makeVoxels(const ZuConstVoxels& src) {
    makeLocal(src);
}

void ZuMappedImage::makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    makeLocal(buf);
}

// Calls makeLocal directly and not makeVoxels, so a subclass that overrides one of the two
// families has to override the other as well.
void ZuMappedImage::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeLocal(xsize, ysize, zsize, depth);
}

void ZuMappedImage::mkVoxels(const ZuConstVoxels& src) {
    makeLocal(src);
}

void ZuMappedImage::mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    makeLocal(buf);
}

// The value goes into the shared buffer, so it also changes for every other image built on the
// same buffer.
void ZuMappedImage::setDoubleValue(int32_t x, int32_t y, int32_t z, double value) {
    buffer().setDoubleValue(x, y, z, value);
}

void ZuMappedImage::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    buffer().setValue(x, y, z, value);
}

int32_t ZuMappedImage::xsize() const {
    return buffer().xsize();
}

int32_t ZuMappedImage::ysize() const {
    return buffer().ysize();
}

int32_t ZuMappedImage::zsize() const {
    return buffer().zsize();
}

void ZuMappedImage::fixZ(int32_t z) {
    // With 5 slices, 0 to 4 pass. A negative z is refused before zsize() is asked, and a refused z
    // leaves the current slice as it was.
    if (z < 0 || z >= zsize()) throw pixels::ZuInvalidZSliceException();
    _currentZ = z;
}

// The test is for the exact class because a subclass may override getValue, as
// ZuUnsignedMappedImage does; direct access would bypass that override. Such images, and those
// without a buffer, give none and do not throw.
std::optional<ZuConstVoxels::Direct> ZuMappedImage::directVoxels() const {
    // Only where the accessors give exactly the buffer's values.
    if (!_buf || typeid(*this) != typeid(ZuMappedImage)) return std::nullopt;
    return _buf->directVoxels();
}

std::optional<std::pair<int32_t, int32_t>> ZuMappedImage::rangeAsRead(bool unsignedValues) const {
    if (!_buf || typeid(*this) != typeid(ZuMappedImage)) return std::nullopt;
    return _buf->rangeAsRead(unsignedValues);
}

// --- elements and comment ---

void ZuMappedImage::addElementLocal(std::shared_ptr<ZuMIElement> e) {
    // A null list means that no element was ever added since the last reset. copyElementsOf tells
    // this apart from an empty list. No key is checked here, which is how the comment with its
    // reserved key gets in.
    if (!_elements) {
        _elements = std::make_shared<std::vector<std::shared_ptr<ZuMIElement>>>();
        _elements->reserve(10);
    }
    _elements->push_back(std::move(e));
}

void ZuMappedImage::addElement(std::shared_ptr<ZuMIElement> e) {
    if (!e) throw jsem::NullReference("no element");
    // A reserved key would be misread later: an element written with key 2 would come back through
    // parseElement as voxel data. Free keys may repeat; getElement then finds the first, while the
    // writer puts out each of them.
    if (reserved(e->key())) invalidKey(e->key());
    addElementLocal(std::move(e));
}

std::shared_ptr<ZuMIElement> ZuMappedImage::getElement(int16_t key) const {
    if (!_elements) return nullptr;
    for (const std::shared_ptr<ZuMIElement>& e : *_elements)
        if (e && e->key() == key) return e;
    return nullptr;
}

// Replaces the whole list, this image's comment included. The elements themselves are shared, so a
// later addCmt that extends a shared comment element shows in both images. A source without a list
// changes nothing.
void ZuMappedImage::copyElementsOf(const ZuMappedImage& m) {
    if (!m._elements) return;
    // Built aside first: m may be this image.
    auto list = std::make_shared<std::vector<std::shared_ptr<ZuMIElement>>>();
    list->reserve(std::max<size_t>(10, m._elements->size()));
    for (const std::shared_ptr<ZuMIElement>& e : *m._elements)
        if (e) list->push_back(e);
    _elements = std::move(list);
}

void ZuMappedImage::addExtraDataOf(const ZuConstVoxels* v) {
    if (v == nullptr) return;
    const ZuMappedImage* direct = nullptr;
    // Holding the shared pointer keeps the image behind a front end alive while its elements are
    // copied.
    std::shared_ptr<const ZuMappedImage> wrapped = mappedImageOf(*v, direct);
    if (direct != nullptr)
        copyElementsOf(*direct);
    else if (wrapped)
        copyElementsOf(*wrapped);
}

void ZuMappedImage::extractExData(const ZuConstVoxels* v) {
    addExtraDataOf(v);
}

// The returned pointer is owned by the element list and is valid only while that element is held.
ZuMIByteArray* ZuMappedImage::commentElement() const {
    std::shared_ptr<ZuMIElement> e = getElement(MIK_CMNT);
    if (!e) return nullptr;
    auto* bytes = dynamic_cast<ZuMIByteArray*>(e.get());
    if (bytes == nullptr) throw jsem::TypeMismatch("the comment element is no byte-array element");
    return bytes;
}

void ZuMappedImage::addCmt(const std::optional<std::string>& text) {
    // Only a missing text is ignored. An empty text still makes the comment element if there is
    // none, after which getCmt no longer answers none.
    if (!text) return;
    std::vector<int8_t> bytes = bytesOf(*text);
    if (ZuMIByteArray* cmt = commentElement()) {
        cmt->addBytes(bytes);
        return;
    }
    // addElement would refuse the reserved comment key, hence the unchecked way in.
    addElementLocal(
        std::make_shared<ZuMIByteArray>(MIK_CMNT, std::make_shared<std::vector<int8_t>>(std::move(bytes))));
}

void ZuMappedImage::addCmt(const ZuMappedImage& m) {
    // getCmt returns a string of its own, so m may be this image: the comment "ab" becomes "abab".
    addCmt(m.getCmt());
}

void ZuMappedImage::addCmt(const ZuConstVoxels& v) {
    const ZuMappedImage* direct = nullptr;
    std::shared_ptr<const ZuMappedImage> wrapped = mappedImageOf(v, direct);
    if (direct != nullptr)
        addCmt(direct->getCmt());
    else if (wrapped)
        addCmt(wrapped->getCmt());
}

std::optional<std::string> ZuMappedImage::getCmt() const {
    ZuMIByteArray* cmt = commentElement();
    // Three answers are possible: none without an element, an empty string for an element without
    // bytes, and the decoded text otherwise.
    if (cmt == nullptr) return std::nullopt;
    const ZuBytes& bytes = cmt->getBytes();
    return bytes ? textOf(*bytes) : std::string();
}

void ZuMappedImage::addArgs(const std::optional<std::string>& name,
                            const std::vector<std::optional<std::string>>* args) {
    addCmt(io::ZuIOMacro::toArgString(name, args) + io::ZuIOMacro::LSEP);
}

// --- reading ---

void ZuMappedImage::parseMITag(jsem::DataInputStream& in) {
    if (in.readShort() != MIK_TAG) throw jsem::IOError("MIキーのタグが不正です．");
    // The length has to be exactly 10, the size of MI_TAG, which is also what the array below can
    // hold.
    if (in.readInt() != static_cast<int32_t>(MI_TAG.size()))
        throw jsem::IOError("MIキーの文字列長が不正です．");
    char tag[10];
    in.readFully(tag, sizeof tag);
    // All ten bytes are consumed but only the first eight compared, so "MIFormat01" is accepted
    // just like "MIFormat00".
    if (std::memcmp(tag, MI_TAG.data(), MI_TAG_PREFIX_LENGTH) != 0) throw jsem::IOError("MIキーが不正です．");
}

void ZuMappedImage::parseElement(int16_t key, jsem::DataInputStream& in, ReadState& state) {
    // The key has already been consumed. Each case must read its own length field and the whole
    // payload, because the caller takes the next two bytes as the next key.
    switch (key) {
    case MIK_SIZE: {
        int32_t length = in.readInt();
        int32_t xs, ys, zs = 1;
        // The length counts the depth field too: 16 bytes are x, y, z and depth, 12 are x, y and
        // depth with z left at 1.
        if (length == 16) {
            xs = in.readInt();
            ys = in.readInt();
            zs = in.readInt();
        } else if (length == 12) {
            xs = in.readInt();
            ys = in.readInt();
        } else {
            throw jsem::IOError("２,３次元画像以外は現在のバージョンではサポートしていません．");
        }
        Depth depth = ZuVoxelMacro::int2Depth(in.readInt());
        // A later size element discards voxel data read before it, so a stream of size, buffer,
        // size ends with zeros in the last sizes.
        state.staged.reset();
        state.pending.reset();
        if (_buf && dynamic_cast<ZuMemoryVoxelBufferm*>(_buf.get()) == nullptr) {
            // A buffer of another kind re-makes itself at once, as it sees fit.
            makeVoxelBuffer(xs, ys, zs, depth);
        } else {
            // Sizes no buffer could hold fail here, before anything is allocated.
            if (xs >= 0 && ys >= 0 && zs >= 0)
                voxels::ZuArrayLimit::checkedBytes(xs, ys, zs,
                                                   std::max(1, ZuVoxelMacro::Depth2int(depth) / 8));
            state.pending = ReadState::Size{xs, ys, zs, depth};
        }
        return;
    }
    case MIK_BUFF: {
        // It could not give the extent of large blocks anyway, as bufferLength caps it at
        // 2147483647.
        in.readInt(); // the extent follows from the sizes, not from this field
        if (state.pending) {
            auto staged = std::make_shared<ZuMemoryVoxelBufferm>();
            const ReadState::Size& s = *state.pending;
            requireVoxelData(in, s.xsize, s.ysize, s.zsize, s.depth);
            staged->readBuffer(s.xsize, s.ysize, s.zsize, s.depth, in);
            // Handed over only after readBuffer has returned, so staged never points to a partly
            // read first block.
            state.staged = std::move(staged);
            state.pending.reset();
        } else if (state.staged) {
            // A second buffer element without a new size element reads into the same staged image,
            // so the last data win.
            ZuMemoryVoxelBufferm& s = *state.staged;
            requireVoxelData(in, s.xsize(), s.ysize(), s.zsize(), s.depth());
            s.readBuffer(s.xsize(), s.ysize(), s.zsize(), s.depth(), in);
        } else if (!_buf) {
            // An image without a buffer has no sizes to fall back on, so its stream must bring the
            // size element first.
            throw jsem::NullReference("buffer element before any size element");
        } else if (dynamic_cast<ZuMemoryVoxelBufferm*>(_buf.get()) != nullptr) {
            // This stream has given no sizes, so those of the present buffer apply. The data still
            // go aside, which keeps the present voxels intact if the stream breaks off.
            auto staged = std::make_shared<ZuMemoryVoxelBufferm>();
            requireVoxelData(in, _buf->xsize(), _buf->ysize(), _buf->zsize(), _buf->depth());
            staged->readBuffer(_buf->xsize(), _buf->ysize(), _buf->zsize(), _buf->depth(), in);
            state.staged = std::move(staged);
        } else {
            _buf->readBuffer(_buf->xsize(), _buf->ysize(), _buf->zsize(), _buf->depth(), in);
        }
        return;
    }
    case MIK_CMNT: {
        int32_t length = in.readInt();
        // Comments accumulate in stream order after what the image already holds: "a" in the image
        // and "b" in the stream give "ab", in one element.
        addCmt(textOf(readElementBytes(in, length)));
        return;
    }
    default:
        break;
    }
    // The element reads everything after the key itself, length included, mirroring
    // writeVoxelsBase, which writes the key and leaves the rest to writeElement.
    if (std::shared_ptr<ZuMIElement> registered = getElement(key)) {
        registered->readElement(in);
        return;
    }
    int32_t length = in.readInt();
    auto bytes = std::make_shared<std::vector<int8_t>>(readElementBytes(in, length));
    // The checked addElement is used on purpose: an unknown key in the reserved range, such as 7,
    // fails the read and is not kept.
    addElement(std::make_shared<ZuMIByteArray>(key, std::move(bytes)));
}

int32_t ZuMappedImage::readVoxelsBase(jsem::DataInputStream& in) {
    // Done ahead of the try block: nothing has changed yet, so a wrong tag needs no restoring and
    // its error goes out unwrapped.
    parseMITag(in);

    // What a failed read puts back.
    std::shared_ptr<std::vector<std::shared_ptr<ZuMIElement>>> savedList =
        _elements ? std::make_shared<std::vector<std::shared_ptr<ZuMIElement>>>(*_elements) : nullptr;
    // The saved list copies pointers, not elements. addCmt changes the comment element in place,
    // so its bytes have to be remembered separately.
    ZuMIByteArray* savedComment = commentElement();
    ZuBytes savedCommentBytes = savedComment != nullptr ? savedComment->getBytes() : nullptr;
    auto restore = [&] {
        _elements = savedList;
        // The plain pointer is still valid here because savedList shares ownership of the element.
        if (savedComment != nullptr) savedComment->_value = savedCommentBytes;
    };

    ReadState state;
    try {
        for (;;) {
            // The key is read byte by byte because the end of the stream is legal before its first
            // byte but an error before its second; a single readShort would not tell the two
            // apart.
            int high = in.read();
            if (high < 0) break; // the stream ends where a key would begin: done
            int low = in.read();
            if (low < 0) throw jsem::EndOfFile("the stream ends inside an element key");
            // The high byte comes first: 0x04, 0x01 gives 1025. The cast makes 0xFF, 0xFF the
            // negative key -1.
            parseElement(static_cast<int16_t>((high << 8) | low), in, state);
        }
        // The whole stream has been parsed at this point. Sizes still pending had no voxel data
        // after them, so the buffer is simply made in those sizes.
        if (state.pending) {
            const ReadState::Size& s = *state.pending;
            makeVoxelBuffer(s.xsize, s.ysize, s.zsize, s.depth);
        } else if (state.staged) {
            // An existing buffer takes over the staged storage and stays the same object, so those
            // who share it see the voxels that were read.
            if (_buf) {
                voxels::ZuBufferHandle storage = state.staged->getBuffer();
                auto* held = std::get_if<std::shared_ptr<ZuVoxels>>(&storage);
                auto asBuffer = held ? std::dynamic_pointer_cast<ZuVoxelBuffer>(*held) : nullptr;
                if (asBuffer)
                    _buf->makeVoxels(asBuffer);
                else
                    _buf->makeVoxels(0, 0, 0, state.staged->depth());
            } else {
                // With no earlier buffer to preserve, the staged image itself becomes the buffer.
                _buf = state.staged;
            }
        }
    } catch (const jsem::Failure& failure) {
        restore();
        throw ZuExceptionWrapper(failure);
    } catch (...) {
        // Catches what is no jsem::Failure, such as std::bad_alloc: the list and comment are put
        // back here too, but the exception passes on unwrapped.
        restore();
        throw;
    }
    return RW_FINISHED;
}

// --- writing ---

int32_t ZuMappedImage::bufferLength(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    if (xsize < 1 || ysize < 1 || zsize < 1) return 0;
    // Widened before multiplying: 50000 x 50000 rows are 2500000000, more than 32 bits with sign
    // can hold.
    int64_t rows = static_cast<int64_t>(ysize) * zsize;
    int64_t bytes;
    if (depth == Depth::BP1) {
        bytes = rows * ((static_cast<int64_t>(xsize) + 7) / 8);
    } else {
        int64_t width = ZuVoxelMacro::Depth2int(depth) / 8;
        // 2^31 rows of 2^31 values of 4 bytes still fit 64 bits.
        bytes = rows * xsize * width;
    }
    // 2048 x 2048 x 512 voxels of 16 bits take 4294967296 bytes and are reported as 2147483647.
    // The reader skips the field, so the cap does no harm to such images.
    return bytes > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(bytes);
}

int32_t ZuMappedImage::writeVoxelsBase(jsem::DataOutputStream& out) const {
    // Everything that can refuse is settled before the first byte goes out:
    // the sizes, the depth and every extra element, which is encoded aside.
    const ZuVoxelBuffer& buf = buffer();
    int32_t xs = buf.xsize(), ys = buf.ysize(), zs = buf.zsize();
    Depth d = buf.depth();
    int32_t bits;
    try {
        bits = ZuVoxelMacro::Depth2int(d);
    } catch (const jsem::Failure& failure) {
        throw ZuExceptionWrapper(failure);
    }

    auto headSink = std::make_unique<jsem::MemoryOutputStream>();
    // Taken before the sink is moved into head; it stays usable for as long as head, the new
    // owner, exists.
    jsem::MemoryOutputStream* headBytes = headSink.get();
    jsem::DataOutputStream head(std::move(headSink));
    head.writeShort(MIK_TAG);
    head.writeInt(static_cast<int32_t>(MI_TAG.size()));
    head.write(MI_TAG);
    head.writeShort(MIK_SIZE);
    // A single slice uses the short form: 640 x 480 x 1 is written as 12, 640, 480 and the bit
    // count, and parseElement supplies the z size of 1.
    if (zs < 2) {
        head.writeInt(12);
        head.writeInt(xs);
        head.writeInt(ys);
    } else {
        head.writeInt(16);
        head.writeInt(xs);
        head.writeInt(ys);
        head.writeInt(zs);
    }
    head.writeInt(bits);
    // The comment is an ordinary entry of this list, so it needs no step of its own and keeps its
    // place among the others.
    if (_elements)
        for (const std::shared_ptr<ZuMIElement>& e : *_elements) {
            if (!e) continue;
            head.writeShort(e->key());
            e->writeElement(head);
        }
    // The buffer element comes last because its payload is not part of head: the voxel data must
    // follow this length field directly.
    head.writeShort(MIK_BUFF);
    head.writeInt(bufferLength(xs, ys, zs, d));
    // Flushed so that all that was written has reached the memory sink before its bytes are taken.
    head.flush();

    out.write(headBytes->bytes().data(), headBytes->bytes().size());
    buf.writeBuffer(out);
    out.flush();
    // The writer closes the stream itself, so a caller cannot append to it afterwards.
    out.close();
    return RW_FINISHED;
}

// --- files ---

std::shared_ptr<ZuMappedImage> ZuMappedImage::read(const Path& path) {
    // The new image has no elements registered, so free keys in the file arrive as plain
    // byte-array elements.
    auto image = std::make_shared<ZuMappedImage>();
    image->readVoxels(path);
    return image;
}

void ZuMappedImage::write(const Path& path, const ZuMappedImage& m) {
    m.writeVoxels(path);
}

void ZuMappedImage::write(const Path& path, const ZuConstVoxels& v) {
    std::shared_ptr<ZuMappedImage> copy;
    auto* mapped = dynamic_cast<const ZuMappedImage*>(&v);
    if (mapped != nullptr && mapped->_buf) {
        // The same bytes as a copy of the values would give, without the copy.
        copy = std::make_shared<ZuMappedImage>(mapped->_buf);
    } else {
        // Also taken by a mapped image that has no buffer to share.
        copy = std::make_shared<ZuMappedImage>(v);
    }
    // The constructors above take voxels only, so the comment and elements need this second step.
    // Sharing them is enough, as the copy is only written.
    copy->addExtraDataOf(&v);
    copy->writeVoxels(path);
}

std::string ZuMappedImage::helpMessage(int32_t indexOfBaseItem, const std::string& baseIndent) {
    return HelpMI::message(indexOfBaseItem, baseIndent);
}

// --- unsigned ---

ZuUnsignedMappedImage::ZuUnsignedMappedImage() = default;

ZuUnsignedMappedImage::ZuUnsignedMappedImage(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth)
    : ZuMappedImage(xsize, ysize, zsize, depth) {}

ZuUnsignedMappedImage::ZuUnsignedMappedImage(const ZuConstVoxels& src) : ZuMappedImage(src) {}

std::shared_ptr<ZuVoxels> ZuUnsignedMappedImage::clone() const {
    throw jsem::UnsupportedOperation("Not implemented");
}

int32_t ZuUnsignedMappedImage::getValue(int32_t x, int32_t y, int32_t z) const {
    // The qualified call bypasses virtual dispatch and reads the buffer unsigned. Writing works on
    // the buffer and not on getValue, so the same buffer gives the same voxel bytes from either
    // class.
    return ZuMappedImage::getUnsignedValue(x, y, z);
}

bool ZuUnsignedMappedImage::isSigned() const {
    // Has to agree with getValue above; isUnsigned() is derived from this answer.
    return false;
}

} // namespace zupkg::fund::mi
