// Named raw files: headerless voxel files whose sizes, pixel type, byte
// order and data offset stand in the file name, as in
// ct_512_512_100_us_b_0.raw (x, y, z, type b s i ub us ui, order B or L,
// offset in bytes). Values follow the offset with x fastest, then y, then z.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jsem/Regex.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::fund::nraw {

using voxels::ZuConstVoxels;
using voxels::ZuVoxels;

class ZuNamedRaw {
public:
    static inline const std::string fileNamePattern =
        "(?i).*_(\\d+)_(\\d+)_(\\d+)_([b|s|i|u.*b|u.*s|u.*i].*)_([b|l].*)_(\\d+).*";
    static inline const std::string FILENAME_EXTENTION = "raw";

    // The pattern over one name, not yet tried.
    class Matcher {
    public:
        explicit Matcher(std::string name);
        // Tries the pattern on the whole name.
        bool matches();
        // Group g of the last successful match.
        std::string group(int g) const;

    private:
        std::shared_ptr<const jsem::Regex> pattern_;
        std::string name_;
        jsem::Match match_;
    };

    // Whether the whole name matches fileNamePattern.
    static bool checkFileName(const std::string& name);
    static Matcher getMatcher(const std::string& name);

    // readRaw(fileName, 0, 0, 0, none, none, 0).
    static std::shared_ptr<ZuVoxels> readRaw(const std::string& fileName);
    // A new mapped image read from the file. The fields of a matching name
    // replace the arguments. An unknown type or order is an IOError before
    // the file is opened; negative or unholdable sizes an InvalidArgument; a
    // file shorter than offset + data EndOfFile.
    static std::shared_ptr<ZuVoxels> readRaw(const std::string& fileName, int32_t xsize, int32_t ysize,
                                             int32_t zsize, const std::optional<std::string>& pixelType,
                                             const std::optional<std::string>& byteOrder, int32_t offset);

    // writeRaw(image, prefix, false, big-endian, 0).
    static void writeRaw(const ZuConstVoxels& image, const std::string& prefix);
    // Writes prefix_X_Y_Z_[U]T_O_OFFSET.raw; no byte order means the host's.
    // A depth other than BP8, BP16, BP32 is refused before the file is made.
    static void writeRaw(const ZuConstVoxels& image, const std::string& prefix, bool unsignedValues,
                         std::optional<std::endian> byteOrder, int32_t offset);
    // Help::message(indexOfBaseItem, indent).
    static std::string helpMessage(int32_t indexOfBaseItem, const std::string& indent);
};

} // namespace zupkg::fund::nraw
