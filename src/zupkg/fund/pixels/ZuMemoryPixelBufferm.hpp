// The in-memory pixel image: the in-memory voxel image with a current slice
// and the two-dimensional accessors. The common concrete type of 2D images;
// the BMP, CVL and EPS classes derive from it and add their formats through
// the format hooks.
//
// Making it anew (sizes, depth, another pixel image, a storage) gives one
// slice and keeps the current slice; copying a voxel image in the
// constructor keeps all of its slices.
#pragma once

#include <cstdint>
#include <memory>

#include "jsem/Stream.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace zupkg::fund::pixels {

class ZuMemoryPixelBufferm : public voxels::ZuMemoryVoxelBufferm, public virtual ZuMemoryPixelBuffer {
public:
    // No storage yet.
    ZuMemoryPixelBufferm();
    // A new storage xsize x ysize x 1 of the depth, all values 0.
    ZuMemoryPixelBufferm(int32_t xsize, int32_t ysize, Depth depth);
    // A copy of src: every slice, its sizes, depth and values.
    explicit ZuMemoryPixelBufferm(const ZuConstVoxels& src);
    ZuMemoryPixelBufferm(const ZuMemoryPixelBufferm& src);
    // The storage is buffer itself, shared.
    explicit ZuMemoryPixelBufferm(std::shared_ptr<ZuVoxelBuffer> buffer);
    ZuMemoryPixelBufferm& operator=(const ZuMemoryPixelBufferm&) = delete;
    ~ZuMemoryPixelBufferm() override;

    using ZuMemoryVoxelBufferm::checkIndex;
    using ZuMemoryVoxelBufferm::getDoubleValue;
    using ZuMemoryVoxelBufferm::getFloatValue;
    using ZuMemoryVoxelBufferm::getUnsignedValue;
    using ZuMemoryVoxelBufferm::getValue;
    using ZuMemoryVoxelBufferm::makeVoxels;
    using ZuMemoryVoxelBufferm::mkVoxels;
    using ZuMemoryVoxelBufferm::readBuffer;
    using ZuMemoryVoxelBufferm::setDoubleValue;
    using ZuMemoryVoxelBufferm::setFloatValue;
    using ZuMemoryVoxelBufferm::setValue;

    // An in-memory pixel image at the same slice holding a copy of the
    // storage; format subclasses give copies of their own class.
    std::shared_ptr<ZuVoxels> clone() const override;
    // Inside the sizes, z included.
    bool checkIndex(int32_t x, int32_t y, int32_t z) const override;
    // Inside the sizes at the current slice.
    bool checkIndex(int32_t x, int32_t y) const override;
    virtual bool chkIndex(int32_t x, int32_t y) const;
    int32_t currentZ() const override;
    // Any slice, without a test.
    void fixZ(int32_t z) override;
    double getDoubleValue(int32_t x, int32_t y) const override;
    // The float whose bits are the value.
    virtual float getFloatValue(int32_t x, int32_t y) const;
    int32_t getUnsignedValue(int32_t x, int32_t y) const override;
    int32_t getValue(int32_t x, int32_t y) const override;
    // Bits 1, 8, 16 or 32, else ZuUnknownDepthSpecifiedException.
    virtual void makePixels(int32_t xsize, int32_t ysize, int32_t bits);
    void makePixels(int32_t xsize, int32_t ysize, Depth depth) override;
    // One slice of src's x and y sizes and depth holding src's current slice.
    void makePixels(const ZuConstPixels& src) override;
    // Takes the storage itself.
    void makePixels(const std::shared_ptr<ZuPixelBuffer>& buffer) override;
    // One slice: zsize is not used.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    // Deprecated twins of makePixels and makeVoxels.
    virtual void mkPixels(int32_t xsize, int32_t ysize, Depth depth);
    virtual void mkPixels(const ZuConstPixels& src);
    void mkPixels(const std::shared_ptr<ZuPixelBuffer>& buffer) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    // A new storage of the depth reads one slice of values.
    int32_t readBuffer(int32_t xsize, int32_t ysize, Depth depth, jsem::InputStream& in) override;
    int32_t readPixels(const std::filesystem::path& file) override;
    int32_t readPixels(jsem::InputStream& in) override;
    int32_t readPixels(const Path& path) override;
    using ZuPixels::readPixels;
    void setDoubleValue(int32_t x, int32_t y, double value) override;
    // Stores the float's 32-bit pattern unchanged.
    virtual void setFloatValue(int32_t x, int32_t y, float value);
    void setValue(int32_t x, int32_t y, int32_t value) override;
    int32_t writePixels(const std::filesystem::path& file) const override;
    int32_t writePixels(jsem::OutputStream& out) const override;
    int32_t writePixels(const Path& path) const override;
    using ZuConstPixels::writePixels;

protected:
    int32_t currZ = 0;
};

} // namespace zupkg::fund::pixels
