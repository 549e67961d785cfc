// The read side of every voxel image: sizes, depth, values, the index test,
// copying and writing to files and streams.
//
// Voxels are addressed (x, y, z), each a 32-bit signed integer, with linear
// index x + xsize * (y + ysize * z); whole-image loops run z outermost and x
// innermost, and streams hold values in that order. A 2D image is an image
// whose z size is 1.
//
// Images are shared through std::shared_ptr. The read, write and storage
// sides are interfaces inherited virtually, so one class may take them from
// several paths (an in-memory image is both an image and a storage).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "jsem/Object.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"

namespace zupkg::fund::voxels {

// A path of the file operations: none and "-" mean a standard stream.
using Path = std::optional<std::string>;

class ZuVoxels;

// What getBuffer() hands out, the next layer down: a storage's value array,
// the storage (or wrapped image) of an image, or another object of a format.
using ZuBufferHandle =
    std::variant<std::monostate, ZuArray3<int8_t>, ZuArray3<int16_t>, ZuArray3<int32_t>, ZuArray3<double>,
                 std::shared_ptr<ZuVoxels>, std::shared_ptr<jsem::Object>>;

class ZuConstVoxels : public virtual jsem::Object {
public:
    // Voxel depths in declaration order; the position is the ordinal.
    enum class Depth { BP1, BP8, BP16, BP32, BP64D, BPU };

    static inline const std::string STDIN = "-";
    static inline const std::string STDOUT = "-";
    static constexpr int32_t RW_UNDEF = 0;
    static constexpr int32_t RW_FINISHED = 1;

    // A new list of the six depths in declaration order.
    static std::vector<Depth> values();
    // The depth whose name is exactly `name`; an invalid argument otherwise.
    static Depth valueOf(std::string_view name);

    // The values of an image laid out contiguously in memory, for bulk loops
    // that must not pay a virtual call per voxel. Rows of rowLength values
    // (bytes for BP1, whose voxel x is bit x % 8 of byte x / 8) follow one
    // another, y within z.
    struct Direct {
        Depth depth;
        void* data;
        int32_t xsize;
        int32_t ysize;
        int32_t zsize;
        int32_t rowLength;
    };

    // The values a view reads from an image in memory without holding any
    // of its own: the view's (x, y, z) is the storage's (x + x0, y + y0,
    // z + z0), its getValue reads with the storage's unsigned rule when
    // unsignedValues is set, and its getUnsignedValue always does. The view's
    // sizes are given and its box lies inside the storage. Integer reads
    // only: a view's getDoubleValue need not be the storage's.
    struct DirectView {
        Direct storage;
        int32_t x0;
        int32_t y0;
        int32_t z0;
        int32_t xsize;
        int32_t ysize;
        int32_t zsize;
        bool unsignedValues;
    };

    virtual bool checkIndex(int32_t x, int32_t y, int32_t z) const = 0;
    virtual std::shared_ptr<ZuVoxels> clone() const = 0;
    virtual Depth depth() const = 0;
    virtual ZuBufferHandle getBuffer() const = 0;
    virtual double getDoubleValue(int32_t x, int32_t y, int32_t z) const = 0;
    virtual int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const = 0;
    virtual int32_t getValue(int32_t x, int32_t y, int32_t z) const = 0;
    // The largest and smallest value of the image's depth (0 and 0 for
    // BP64D and BPU).
    virtual int32_t maxLimitValue() const;
    virtual int32_t minLimitValue() const;
    virtual int32_t writeGZippedVoxels(jsem::OutputStream& out) const = 0;
    // Deprecated: the path form of the stream form above ("-" is a file).
    virtual int32_t writeGZippedVoxels(const Path& path) const = 0;
    virtual int32_t writeVoxels(const std::filesystem::path& file) const = 0;
    virtual int32_t writeVoxels(jsem::OutputStream& out) const = 0;
    virtual int32_t writeVoxels(const Path& path) const = 0;
    virtual int32_t xsize() const = 0;
    virtual int32_t ysize() const = 0;
    virtual int32_t zsize() const = 0;

    // A text names a path, not a file object.
    int32_t writeGZippedVoxels(const std::string& path) const { return writeGZippedVoxels(Path(path)); }
    int32_t writeGZippedVoxels(const char* path) const { return writeGZippedVoxels(Path(path)); }
    int32_t writeVoxels(const std::string& path) const { return writeVoxels(Path(path)); }
    int32_t writeVoxels(const char* path) const { return writeVoxels(Path(path)); }

    // The image's values in memory when they are exactly what the accessors
    // of this very class give; none for anything else (the default).
    virtual std::optional<Direct> directVoxels() const { return std::nullopt; }
    // Where getValue and getUnsignedValue read memory that bulk readers may
    // read instead: the image's own values (directVoxels()) by default.
    virtual std::optional<DirectView> directView() const;
    // The smallest and largest value getValue gave (getUnsignedValue, with
    // unsignedValues) over the whole image as its values came in from a
    // stream, measured on the way; none for an image not read so, or one
    // that cannot tell (the default). It keeps no record of changes since:
    // only code that has just read the image may use it in place of a scan.
    virtual std::optional<std::pair<int32_t, int32_t>> rangeAsRead(bool unsignedValues) const;
};

// The depth's name ("BP8").
std::string toString(ZuConstVoxels::Depth depth);
std::ostream& operator<<(std::ostream& out, ZuConstVoxels::Depth depth);

} // namespace zupkg::fund::voxels
