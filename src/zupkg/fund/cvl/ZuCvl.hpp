// A 2D in-memory pixel image that reads and writes itself as a CVL file.
//
// The header written always describes the storage written: sizes, bits and
// bands come from the storage at write time, the other fields and the
// comment from the record held (made with the image or read with it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jsem/DataStream.hpp"
#include "zupkg/fund/cvl/ZuCvlHdrCmt.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"

namespace zupkg::fund::cvl {

using voxels::ZuConstVoxels;
using voxels::ZuVoxels;

class ZuCvl : public pixels::ZuMemoryPixelBufferm {
public:
    // No storage, an empty header.
    ZuCvl();
    // xsize x ysize x 1 of the depth (BP8, BP16 or BP32) and its header.
    ZuCvl(int32_t xsize, int32_t ysize, Depth depth);
    // A copy of src, every slice; the header for its sizes and depth.
    explicit ZuCvl(const pixels::ZuConstPixels& src);
    // As the copy of any pixel image: a header made anew, slice 0.
    ZuCvl(const ZuCvl& src);
    ~ZuCvl() override;

    using ZuMemoryPixelBufferm::makeVoxels;
    using ZuMemoryPixelBufferm::mkVoxels;

    void makeVoxels(int32_t xsize, int32_t ysize, Depth depth);
    // Deprecated twin of the above.
    void mkVoxels(int32_t xsize, int32_t ysize, Depth depth);
    // A copy of src, every slice, and a header for it; a depth without a
    // CVL header changes nothing and is raised.
    void makeVoxels(const ZuConstVoxels& src) override;
    void mkVoxels(const ZuConstVoxels& src) override;

    void addArgs(const std::optional<std::string>& command,
                 const std::vector<std::optional<std::string>>* args);
    void addArgs(const std::optional<std::string>& command, const std::vector<std::string>& args);
    const std::string& getCmt() const;

    // Storage, header record and slice copied.
    std::shared_ptr<ZuVoxels> clone() const override;

protected:
    int32_t readVoxelsBase(jsem::DataInputStream& in) override;
    // Refuses before the first byte a storage without a CVL depth, sizes
    // beyond 32767 and a comment beyond 32767 characters (IOError).
    int32_t writeVoxelsBase(jsem::DataOutputStream& out) const override;

private:
    ZuCvlHdrCmt _head;
};

} // namespace zupkg::fund::cvl
