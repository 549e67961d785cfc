// The PARL header record: sizes, kind word, depth and the extra-data
// records (comments among them), read from and written to the front of a
// PARL file.
//
// Layout, every integer 32-bit big-endian: the 8 bytes "PaRLif00", bytes per
// voxel (1, 2 or 4), x, y and z size, kind, two reserved words, then records
// (number, length n, n bytes) up to the number 0. The voxel values follow.
//
// Records read from a file keep their bytes exactly, so reading and writing
// a file again gives the same file; only records made here are padded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jsem/DataStream.hpp"
#include "jsem/Object.hpp"
#include "zupkg/fund/parl/ZuParlExData.hpp"
#include "zupkg/fund/parl/ZuParlExDataIdentifier.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

namespace zupkg::fund::parl {

using ZuParlExDataList = std::vector<std::shared_ptr<ZuParlExData>>;

class ZuParlHdr final : public ZuParlExDataIdentifier {
public:
    using Depth = voxels::ZuConstVoxels::Depth;

    static inline const std::string PARLTAG = "PaRLif00";

    // Depth BPU, sizes and kind 0, no records.
    ZuParlHdr() = default;
    // The given sizes and depth, kind 0, no records.
    ZuParlHdr(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    ZuParlHdr(const ZuParlHdr&) = default;
    ZuParlHdr& operator=(const ZuParlHdr&) = default;

    int32_t xsize() const { return _xsize; }
    int32_t ysize() const { return _ysize; }
    int32_t zsize() const { return _zsize; }
    Depth depth() const { return _depth; }
    int32_t kind() const { return _kind; }
    void chgDepth(Depth depth) { _depth = depth; }

    // One comment record holding the text (UTF-8 bytes, NUL-padded).
    void addCmt(const std::string& text);
    void addCmts(const std::vector<std::string>& texts);
    // One comment: the name (nothing when absent), then " " and each
    // argument ("null" for an absent one); no arguments give the name alone.
    void addArgs(const std::optional<std::string>& name, const std::vector<std::optional<std::string>>* args);
    void addArgs(const std::optional<std::string>& name, const std::vector<std::string>& args);
    // The same with the object's dotted class name.
    void addArgs(const jsem::Object& object, const std::vector<std::optional<std::string>>* args);
    void addArgs(const jsem::Object& object, const std::vector<std::string>& args);
    // The texts of the comment records in list order, without their NUL padding.
    std::vector<std::string> getCmts() const;
    // Appends the records the list holds when the call begins, shared.
    void addExData(const ZuParlExDataList& list);
    // The record list itself.
    ZuParlExDataList& getExData() { return _exData; }
    const ZuParlExDataList& getExData() const { return _exData; }
    // Same sizes, kind and depth; a new list holding the same records.
    std::shared_ptr<ZuParlHdr> clone() const;

    // Reads the header and leaves the stream at the first voxel value. A
    // stream without the tag (also one shorter than the tag) is a
    // ZuNotParlException "invalid parl-tag" and changes nothing; otherwise
    // sizes, kind and depth are replaced and the file's records appended.
    // Bytes per voxel other than 1, 2, 4: ZuUnknownDepthSpecifiedException;
    // the data ending inside a field or record: EndOfFile; a negative record
    // length: NegativeSize.
    void readHdr(jsem::DataInputStream& in);
    // The header of a file ("-" or none: the standard input, left open). No
    // gzip whatever the name.
    void readHdr(const voxels::Path& path);
    void readHdr(const std::string& path) { readHdr(voxels::Path(path)); }
    void readHdr(const char* path) { readHdr(voxels::Path(path)); }
    // Writes the header; neither flushes nor closes. A depth other than
    // BP8, BP16, BP32 (ZuExceptionWrapper around
    // ZuUnknownDepthSpecifiedException) or a record numbered 0
    // (InvalidArgument) is refused before the first byte.
    void writeHdr(jsem::DataOutputStream& out) const;

private:
    int32_t _xsize = 0;
    int32_t _ysize = 0;
    int32_t _zsize = 0;
    int32_t _kind = 0;
    Depth _depth = Depth::BPU;
    ZuParlExDataList _exData;
};

} // namespace zupkg::fund::parl
