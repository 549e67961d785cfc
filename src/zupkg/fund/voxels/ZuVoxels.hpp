// The write side of every voxel image: setting values, (re)making the image,
// reading it from files and streams, clearing it.
#pragma once

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

namespace zupkg::fund::voxels {

class ZuVoxelBuffer;

class ZuVoxels : public virtual ZuConstVoxels {
public:
    virtual void clear() = 0;
    // All values 0.
    virtual void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) = 0;
    // A copy of src.
    virtual void makeVoxels(const ZuConstVoxels& src) = 0;
    // From a storage: an in-memory image adopts it, a storage copies it.
    virtual void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) = 0;
    virtual int32_t readGZippedVoxels(jsem::InputStream& in) = 0;
    // Deprecated: the path form of the stream form above ("-" is a file).
    virtual int32_t readGZippedVoxels(const Path& path) = 0;
    virtual int32_t readVoxels(const std::filesystem::path& file) = 0;
    virtual int32_t readVoxels(jsem::InputStream& in) = 0;
    virtual int32_t readVoxels(const Path& path) = 0;
    virtual void setDoubleValue(int32_t x, int32_t y, int32_t z, double value) = 0;
    virtual void setValue(int32_t x, int32_t y, int32_t z, int32_t value) = 0;

    // A text names a path, not a file object.
    int32_t readGZippedVoxels(const std::string& path) { return readGZippedVoxels(Path(path)); }
    int32_t readGZippedVoxels(const char* path) { return readGZippedVoxels(Path(path)); }
    int32_t readVoxels(const std::string& path) { return readVoxels(Path(path)); }
    int32_t readVoxels(const char* path) { return readVoxels(Path(path)); }
};

} // namespace zupkg::fund::voxels
