// The header and comment of a CVL file.
//
// Layout, big-endian: the tag 0x80005B54, fourteen signed 16-bit fields
// (comment length, type, dims, hpls, plns, rows, cols, bnds, bp, ebb, sbb,
// bb, sbp, ebp), the comment (one byte per character, Latin-1), then the
// pixel values. The comment is held as UTF-8 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jsem/DataStream.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

namespace zupkg::fund::cvl {

class ZuCvl;

class ZuCvlHdrCmt final {
public:
    using Depth = voxels::ZuConstVoxels::Depth;

    static constexpr uint32_t TCIP_SUN4 = 0x80005B54u;
    // The platform's line separator.
    static inline const std::string LSEP = "\n";

    // The tag, every field 0, no comment.
    ZuCvlHdrCmt() = default;
    // The header for writing one xsize x ysize image of the depth.
    ZuCvlHdrCmt(int32_t xsize, int32_t ysize, Depth depth);
    ZuCvlHdrCmt(const ZuCvlHdrCmt&) = default;
    ZuCvlHdrCmt& operator=(const ZuCvlHdrCmt&) = default;

    // Every field 0 and an empty comment.
    void makeLocal();
    void makeCvlHdrCmt() { makeLocal(); }
    // Deprecated twin of makeCvlHdrCmt.
    void mkCvlHdrCmt() { makeLocal(); }
    // dims 2, hpls and plns 1, the sizes (cut to 16 bits), bnds, bp, sbb 8,
    // bb 8, sbp = bp, an empty comment. A depth other than BP8, BP16, BP32 is
    // a ZuVoxelMakingFailureException "invalid depth".
    void makeLocal(int32_t xsize, int32_t ysize, Depth depth);
    void makeCvlHdrCmt(int32_t xsize, int32_t ysize, Depth depth) { makeLocal(xsize, ysize, depth); }
    void mkCvlHdrCmt(int32_t xsize, int32_t ysize, Depth depth) { makeLocal(xsize, ysize, depth); }

    // 1, 2, 3 for BP8, BP16, BP32; others ZuVoxelMakingFailureException "invalid depth".
    static int32_t depth2bnds(Depth depth);
    // Always 8.
    static int32_t depth2bb(Depth depth);
    // From the bits field: 1, 8, 16, 32; another value is a
    // ZuExceptionWrapper around ZuUnknownDepthSpecifiedException.
    Depth depth() const;
    int32_t xsize() const { return _cols; }
    int32_t ysize() const { return _rows; }
    const std::string& getCmt() const { return _comment; }
    // Appends "command " (when present), each argument and " " ("null" for
    // an absent one), then LSEP.
    void addArgs(const std::optional<std::string>& command,
                 const std::vector<std::optional<std::string>>* args);
    void addArgs(const std::optional<std::string>& command, const std::vector<std::string>& args);

    // Replaces the fields and comment with the stream's. A wrong tag is a
    // ZuNotCvlException "invalid cvl-tag"; the data ending inside the
    // header or comment, EndOfFile.
    void readHdrCmt(jsem::DataInputStream& in);
    // Writes the header as held, its length field being the comment's
    // length. A comment beyond 32767 characters is refused (IOError) before
    // the first byte.
    void writeHdrCmt(jsem::DataOutputStream& out) const;
    ZuCvlHdrCmt clone() const { return *this; }

private:
    friend class ZuCvl;

    int32_t _tag = static_cast<int32_t>(TCIP_SUN4);
    int16_t _lcom = 0, _type = 0, _dims = 0, _hpls = 0, _plns = 0, _rows = 0, _cols = 0, _bnds = 0, _bp = 0,
            _ebb = 0, _sbb = 0, _bb = 0, _sbp = 0, _ebp = 0;
    std::string _comment;
};

} // namespace zupkg::fund::cvl
