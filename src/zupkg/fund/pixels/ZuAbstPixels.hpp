// The base of most pixel images: the two-dimensional accessors carried over
// the three-dimensional ones of ZuAbstVoxels at the current slice.
//
// Every accessor asks currentZ() anew, so a subclass that overrides it
// moves every accessor with it. The slice is not tested when it is set;
// an accessor at a slice the image lacks fails where the value is read.
#pragma once

#include <cstdint>

#include "jsem/Stream.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"

namespace zupkg::fund::pixels {

class ZuAbstPixels : public voxels::ZuAbstVoxels, public virtual ZuPixels {
public:
    ZuAbstPixels() = default;
    ZuAbstPixels(const ZuAbstPixels&) = default;
    ZuAbstPixels& operator=(const ZuAbstPixels&) = default;
    ~ZuAbstPixels() override;

    using ZuAbstVoxels::checkIndex;
    using ZuAbstVoxels::chkIndex;
    using ZuAbstVoxels::getDoubleValue;
    using ZuAbstVoxels::getFloatValue;
    using ZuAbstVoxels::getUnsignedValue;
    using ZuAbstVoxels::getValue;
    using ZuAbstVoxels::makeVoxels;
    using ZuAbstVoxels::setDoubleValue;
    using ZuAbstVoxels::setFloatValue;
    using ZuAbstVoxels::setValue;

    // 0 <= x < xsize(), 0 <= y < ysize() and the current slice inside the image.
    bool checkIndex(int32_t x, int32_t y) const override;
    // Deprecated twin of checkIndex(x, y).
    virtual bool chkIndex(int32_t x, int32_t y) const;
    int32_t currentZ() const override;
    // Any slice, without a test.
    void fixZ(int32_t z) override;
    double getDoubleValue(int32_t x, int32_t y) const override;
    virtual float getFloatValue(int32_t x, int32_t y) const;
    int32_t getUnsignedValue(int32_t x, int32_t y) const override;
    int32_t getValue(int32_t x, int32_t y) const override;
    // makeVoxels(xsize, ysize, 1, bits), then slice 0.
    virtual void makePixels(int32_t xsize, int32_t ysize, int32_t bits);
    // makeVoxels(xsize, ysize, 1, depth), then slice 0.
    void makePixels(int32_t xsize, int32_t ysize, Depth depth) override;
    // makeVoxels(src), every slice, then slice 0.
    void makePixels(const ZuConstPixels& src) override;
    // makeVoxels(src), keeping the current slice.
    virtual void mkPixels(const ZuConstPixels& src);
    int32_t readPixels(const std::filesystem::path& file) override;
    int32_t readPixels(jsem::InputStream& in) override;
    int32_t readPixels(const Path& path) override;
    using ZuPixels::readPixels;
    void setDoubleValue(int32_t x, int32_t y, double value) override;
    virtual void setFloatValue(int32_t x, int32_t y, float value);
    void setValue(int32_t x, int32_t y, int32_t value) override;
    int32_t writePixels(const std::filesystem::path& file) const override;
    int32_t writePixels(jsem::OutputStream& out) const override;
    int32_t writePixels(const Path& path) const override;
    using ZuConstPixels::writePixels;

protected:
    int32_t _currentZ = 0;
};

} // namespace zupkg::fund::pixels
