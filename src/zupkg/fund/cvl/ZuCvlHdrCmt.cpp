/*
 * Builds, reads and writes the fixed record that precedes the pixel values of a CVL stream, and
 * collects command lines as its comment. The comment is converted on the way in and out, because
 * memory and stream hold it in different encodings. The field lists in the reader and the writer
 * give the stream order and must stay in step.
 */
#include "zupkg/fund/cvl/ZuCvlHdrCmt.hpp"

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/cvl/ZuNotCvlException.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::cvl {

namespace {

// The longest comment the signed 16-bit length field can state.
constexpr size_t kMaxComment = 32767;

} // namespace

ZuCvlHdrCmt::ZuCvlHdrCmt(int32_t xsize, int32_t ysize, Depth depth) {
    makeLocal(xsize, ysize, depth);
}

void ZuCvlHdrCmt::makeLocal() {
    _lcom = _type = _dims = _hpls = _plns = _rows = _cols = _bnds = _bp = _ebb = _sbb = _bb = _sbp = _ebp = 0;
    _comment.clear();
}

void ZuCvlHdrCmt::makeLocal(int32_t xsize, int32_t ysize, Depth depth) {
    // Evaluated before any field is set, so an invalid depth raises with the record unchanged.
    int16_t bnds = static_cast<int16_t>(depth2bnds(depth));
    _lcom = 0;
    _type = 0;
    _dims = 2;
    _hpls = 1;
    _plns = 1;
    // The cut to 16 bits is unchecked here; ZuCvl sets both sizes again from its storage, after a
    // range check, when it writes.
    _rows = static_cast<int16_t>(ysize);
    _cols = static_cast<int16_t>(xsize);
    _bnds = bnds;
    // The last branch can only be BP32, since depth2bnds has already refused the depths other than
    // these three.
    _bp = static_cast<int16_t>(depth == Depth::BP8 ? 8 : depth == Depth::BP16 ? 16 : 32);
    _ebb = 0;
    _sbb = 8;
    _bb = static_cast<int16_t>(depth2bb(depth));
    _sbp = _bp;
    _ebp = 0;
    _comment.clear();
}

int32_t ZuCvlHdrCmt::depth2bnds(Depth depth) {
    switch (depth) {
    case Depth::BP8:
        return 1;
    case Depth::BP16:
        return 2;
    case Depth::BP32:
        return 3;
    default:
        throw voxels::ZuVoxelMakingFailureException("invalid depth");
    }
}

int32_t ZuCvlHdrCmt::depth2bb(Depth) {
    return 8;
}

ZuCvlHdrCmt::Depth ZuCvlHdrCmt::depth() const {
    try {
        return voxels::ZuVoxelMacro::int2Depth(_bp);
    } catch (const voxels::ZuUnknownDepthSpecifiedException& e) {
        throw debug::ZuExceptionWrapper(e);
    }
}

void ZuCvlHdrCmt::addArgs(const std::optional<std::string>& command,
                          const std::vector<std::optional<std::string>>* args) {
    // Command "crop" with the arguments "a" and an absent one appends "crop a null " and a line
    // end. Earlier text stays, so repeated calls build up a history.
    if (command) _comment += *command + " ";
    if (args != nullptr)
        for (const auto& a : *args)
            _comment += a.value_or("null") + " ";
    _comment += LSEP;
}

void ZuCvlHdrCmt::addArgs(const std::optional<std::string>& command, const std::vector<std::string>& args) {
    std::vector<std::optional<std::string>> list(args.begin(), args.end());
    addArgs(command, &list);
}

void ZuCvlHdrCmt::readHdrCmt(jsem::DataInputStream& in) {
    // Clears the record before the tag is checked, so a failed read does not bring the earlier
    // content back. ZuCvl reads into a local record and keeps its own.
    makeLocal();
    int32_t tag = in.readInt();
    // The tag has its top bit set and is negative as a signed int, hence the comparison as
    // unsigned.
    if (static_cast<uint32_t>(tag) != TCIP_SUN4) throw ZuNotCvlException("invalid cvl-tag");
    _tag = tag;
    for (int16_t* field : {&_lcom, &_type, &_dims, &_hpls, &_plns, &_rows, &_cols, &_bnds, &_bp, &_ebb, &_sbb,
                           &_bb, &_sbp, &_ebp})
        *field = in.readShort();
    // A zero or negative length means that no comment bytes follow.
    if (_lcom >= 1) {
        std::string bytes(static_cast<size_t>(_lcom), '\0');
        in.readFully(bytes.data(), bytes.size());
        // Each byte is the code point of the same value, so 0xE9 becomes the two UTF-8 bytes C3
        // A9. The unsigned type keeps bytes from 0x80 up from turning negative.
        for (unsigned char c : bytes)
            jsem::appendUtf8(_comment, c);
    }
}

void ZuCvlHdrCmt::writeHdrCmt(jsem::DataOutputStream& out) const {
    // Counted in UTF-16 units because one byte is written per unit; a character outside the basic
    // plane counts as two.
    std::u16string units = jsem::toUtf16(_comment);
    if (units.size() > kMaxComment)
        throw jsem::IOError("CVL comment of " + std::to_string(units.size()) + " characters exceeds " +
                            std::to_string(kMaxComment));
    std::string bytes;
    bytes.reserve(units.size());
    for (char16_t u : units)
        bytes.push_back(static_cast<char>(u & 0xff));

    out.writeInt(_tag);
    // The length comes from the text just converted and not from _lcom, which addArgs does not
    // update.
    out.writeShort(static_cast<int>(units.size()));
    for (int16_t field : {_type, _dims, _hpls, _plns, _rows, _cols, _bnds, _bp, _ebb, _sbb, _bb, _sbp, _ebp})
        out.writeShort(field);
    out.write(bytes);
}

} // namespace zupkg::fund::cvl
