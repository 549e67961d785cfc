/*
 * Keeps pixel storage and a CVL header record side by side and moves both to and from a stream.
 * The makers and the reader defined here replace the record last, so a failure on the way leaves
 * the old one in place. Writing works on a copy of the record, adjusted to the storage, and so
 * leaves the image itself unchanged.
 */
#include "zupkg/fund/cvl/ZuCvl.hpp"

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/cvl/ZuNotCvlException.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"

namespace zupkg::fund::cvl {

namespace {

// The largest size the signed 16-bit row and column fields can state.
constexpr int32_t kMaxSize = 32767;

} // namespace

ZuCvl::ZuCvl() = default;

ZuCvl::ZuCvl(int32_t xsize, int32_t ysize, Depth depth)
    : ZuMemoryPixelBufferm(xsize, ysize, depth), _head(xsize, ysize, depth) {}

ZuCvl::ZuCvl(const pixels::ZuConstPixels& src)
    : ZuMemoryPixelBufferm(static_cast<const ZuConstVoxels&>(src)),
      _head(src.xsize(), src.ysize(), src.depth()) {}

// The comment gathered in src is not carried over; clone() is the copy that keeps it.
ZuCvl::ZuCvl(const ZuCvl& src)
    : ZuMemoryPixelBufferm(static_cast<const ZuConstVoxels&>(src)),
      _head(src.xsize(), src.ysize(), src.depth()) {}

ZuCvl::~ZuCvl() = default;

void ZuCvl::makeVoxels(int32_t xsize, int32_t ysize, Depth depth) {
    // Built first because it raises on a depth that has no CVL header, while the storage is still
    // untouched.
    ZuCvlHdrCmt head(xsize, ysize, depth);
    ZuMemoryPixelBufferm::makeVoxels(xsize, ysize, 1, depth);
    _head = std::move(head);
}

void ZuCvl::mkVoxels(int32_t xsize, int32_t ysize, Depth depth) {
    makeVoxels(xsize, ysize, depth);
}

void ZuCvl::makeVoxels(const ZuConstVoxels& src) {
    ZuCvlHdrCmt head(src.xsize(), src.ysize(), src.depth());
    ZuMemoryPixelBufferm::makeVoxels(src);
    _head = std::move(head);
}

void ZuCvl::mkVoxels(const ZuConstVoxels& src) {
    makeVoxels(src);
}

void ZuCvl::addArgs(const std::optional<std::string>& command,
                    const std::vector<std::optional<std::string>>* args) {
    _head.addArgs(command, args);
}

void ZuCvl::addArgs(const std::optional<std::string>& command, const std::vector<std::string>& args) {
    _head.addArgs(command, args);
}

const std::string& ZuCvl::getCmt() const {
    return _head.getCmt();
}

std::shared_ptr<ZuVoxels> ZuCvl::clone() const {
    // Fills an empty image part by part, because the copy constructor would make the header anew
    // and lose the comment.
    auto copy = std::make_shared<ZuCvl>();
    copy->_buf = cloneStorage();
    copy->_head = _head;
    copy->currZ = currZ;
    return copy;
}

int32_t ZuCvl::readVoxelsBase(jsem::DataInputStream& in) {
    ZuCvlHdrCmt head;
    try {
        head.readHdrCmt(in);
    } catch (const ZuNotCvlException& e) {
        // Only a wrong tag is wrapped; a stream that ends inside the header passes through as
        // EndOfFile.
        throw debug::ZuExceptionWrapper(e);
    }
    Depth d = head.depth();
    int32_t x = head.xsize(), y = head.ysize();
    // A BP1 row fills whole bytes: 9 pixels take (9 - 1) / 8 + 1 = 2. The x > 0 test is needed
    // because the division truncates toward zero, so x = 0 would otherwise count as 1 byte.
    int64_t bytes = d == Depth::BP1 ? voxels::ZuArrayLimit::checkedBytes(x > 0 ? (x - 1) / 8 + 1 : 0, y, 1, 1)
                                    : voxels::ZuArrayLimit::checkedBytes(x, y, 1,
                                                                         d == Depth::BP8    ? 1
                                                                         : d == Depth::BP16 ? 2
                                                                                            : 4);
    // Compares the size the header claims with what the stream still holds before readBuffer is
    // called. A stream that cannot tell its remaining length skips this test.
    if (auto left = in.remainingBytes(); left && *left < static_cast<uint64_t>(bytes))
        throw jsem::EndOfFile("CVL values of " + std::to_string(x) + " x " + std::to_string(y) +
                              " pixels need " + std::to_string(bytes) + " bytes, " + std::to_string(*left) +
                              " left in the stream");
    int32_t result = readBuffer(x, y, d, in);
    _head = std::move(head);
    return result;
}

int32_t ZuCvl::writeVoxelsBase(jsem::DataOutputStream& out) const {
    Depth d = depth();
    int32_t x = xsize(), y = ysize();
    int16_t bits = 0, bands = 0;
    switch (d) {
    // The record's own maker refuses BP1, so this is where a one-bit storage gets its bits and
    // bands.
    case Depth::BP1:
        bits = 1, bands = 1;
        break;
    case Depth::BP8:
        bits = 8, bands = 1;
        break;
    case Depth::BP16:
        bits = 16, bands = 2;
        break;
    case Depth::BP32:
        bits = 32, bands = 3;
        break;
    default:
        throw jsem::IOError("invalid depth : " + voxels::toString(d));
    }
    // Must come before the casts below, where 32768 would no longer fit and would turn into
    // -32768.
    if (x > kMaxSize || y > kMaxSize)
        throw jsem::IOError("CVL image of " + std::to_string(x) + " x " + std::to_string(y) +
                            " pixels exceeds 32767 in a size");

    ZuCvlHdrCmt head = _head;
    head._rows = static_cast<int16_t>(y);
    head._cols = static_cast<int16_t>(x);
    // A record made for another depth (or none) is described anew; one of
    // this depth keeps its fields as they were made or read.
    if (head._bp != bits) {
        // The type field and the comment are left as held.
        head._dims = 2;
        head._hpls = 1;
        head._plns = 1;
        head._bnds = bands;
        head._bp = bits;
        head._ebb = 0;
        head._sbb = 8;
        head._bb = 8;
        head._sbp = bits;
        head._ebp = 0;
    }
    // A comment that is too long is refused in here before the first byte, and the depth and size
    // checks have already passed, so a refused image leaves the stream untouched.
    head.writeHdrCmt(out);
    return writeBuffer(out);
}

} // namespace zupkg::fund::cvl
