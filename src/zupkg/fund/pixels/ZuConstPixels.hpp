// The pixel interfaces: a voxel image seen at one z slice, its current slice.
//
// ZuConstPixels reads, ZuPixels also writes, moves between slices and
// remakes the image; ZuPixelBuffer is a storage seen as a pixel image and
// ZuMemoryPixelBuffer marks the in-memory ones. The two-dimensional
// accessors act at currentZ(); the three-dimensional ones stay as the voxel
// interfaces give them. clone() is the voxel image's: the copy is a pixel
// image of the same class.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuVoxelBuffer.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::fund::pixels {

using voxels::Path;
using voxels::ZuConstVoxels;
using voxels::ZuMemoryVoxelBuffer;
using voxels::ZuVoxelBuffer;
using voxels::ZuVoxels;

class ZuConstPixels : public virtual ZuConstVoxels {
public:
    using ZuConstVoxels::checkIndex;
    using ZuConstVoxels::getDoubleValue;
    using ZuConstVoxels::getUnsignedValue;
    using ZuConstVoxels::getValue;

    // Whether (x, y) lies inside the image at the current slice.
    virtual bool checkIndex(int32_t x, int32_t y) const = 0;
    virtual int32_t currentZ() const = 0;
    virtual double getDoubleValue(int32_t x, int32_t y) const = 0;
    virtual int32_t getUnsignedValue(int32_t x, int32_t y) const = 0;
    virtual int32_t getValue(int32_t x, int32_t y) const = 0;
    virtual int32_t writePixels(const std::filesystem::path& file) const = 0;
    virtual int32_t writePixels(jsem::OutputStream& out) const = 0;
    virtual int32_t writePixels(const Path& path) const = 0;

    // A text names a path, not a file object.
    int32_t writePixels(const std::string& path) const { return writePixels(Path(path)); }
    int32_t writePixels(const char* path) const { return writePixels(Path(path)); }
};

class ZuPixels : public virtual ZuConstPixels, public virtual ZuVoxels {
public:
    using ZuConstPixels::getDoubleValue;
    using ZuConstPixels::getUnsignedValue;
    using ZuConstPixels::getValue;
    using ZuVoxels::setDoubleValue;
    using ZuVoxels::setValue;

    // Moves to slice z; images that test the slice raise ZuInvalidZSliceException.
    virtual void fixZ(int32_t z) = 0;
    virtual void makePixels(int32_t xsize, int32_t ysize, Depth depth) = 0;
    virtual void makePixels(const ZuConstPixels& src) = 0;
    virtual int32_t readPixels(const std::filesystem::path& file) = 0;
    virtual int32_t readPixels(jsem::InputStream& in) = 0;
    virtual int32_t readPixels(const Path& path) = 0;
    virtual void setDoubleValue(int32_t x, int32_t y, double value) = 0;
    virtual void setValue(int32_t x, int32_t y, int32_t value) = 0;

    int32_t readPixels(const std::string& path) { return readPixels(Path(path)); }
    int32_t readPixels(const char* path) { return readPixels(Path(path)); }
};

class ZuPixelBuffer : public virtual ZuVoxelBuffer, public virtual ZuPixels {
public:
    using ZuVoxelBuffer::readBuffer;

    // Takes the storage itself.
    virtual void makePixels(const std::shared_ptr<ZuPixelBuffer>& buffer) = 0;
    // Deprecated twin of makePixels(buffer).
    virtual void mkPixels(const std::shared_ptr<ZuPixelBuffer>& buffer) = 0;
    // One slice of xsize x ysize values of the depth from a big-endian data stream.
    virtual int32_t readBuffer(int32_t xsize, int32_t ysize, Depth depth, jsem::InputStream& in) = 0;

    using ZuPixels::makePixels;
};

class ZuMemoryPixelBuffer : public virtual ZuPixels,
                            public virtual ZuMemoryVoxelBuffer,
                            public virtual ZuPixelBuffer {};

} // namespace zupkg::fund::pixels
