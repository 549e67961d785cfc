// A rectangular window onto another pixel image, addressed from the
// window's corner: (x, y) is the wrapped image's (x + xs, y + ys) at its
// current slice. Coordinates are not tested against the window, and the
// window not against the image. The view has no z size and no
// three-dimensional accessors (unsupported operations): it is used through
// its two-dimensional ones.
#pragma once

#include <memory>

#include "jsem/Stream.hpp"
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"

namespace zupkg::fund::pixels {

class ZuCroppingPixels : public ZuAbstPixels {
public:
    // The window from column xs and row ys to column xe and row ye, both
    // ends inclusive. A null failure without an image.
    ZuCroppingPixels(std::shared_ptr<ZuPixels> img, int32_t xs, int32_t ys, int32_t xe, int32_t ye);

    using ZuAbstPixels::checkIndex;
    using ZuAbstPixels::getUnsignedValue;
    using ZuAbstPixels::getValue;
    using ZuAbstPixels::makeVoxels;
    using ZuAbstPixels::setValue;
    using ZuAbstPixels::writeVoxels;

    // The wrapped image's test at the shifted point: true anywhere inside
    // it, also outside the window.
    bool checkIndex(int32_t x, int32_t y) const override;
    // Does nothing.
    virtual void chgByteOrder();
    // ZuCannotChgDepthException.
    void chgDepth(Depth depth) override;
    Depth depth() const override;
    // The wrapped image.
    voxels::ZuBufferHandle getBuffer() const override;
    int32_t getUnsignedValue(int32_t x, int32_t y) const override;
    int32_t getValue(int32_t x, int32_t y) const override;
    // The view cannot be remade, read or written: unsupported operations.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, int32_t bits) override;
    void makeVoxels(const ZuConstVoxels& src) override;
    void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    virtual int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                               jsem::InputStream& in);
    virtual int32_t writeBuffer(jsem::OutputStream& out) const;
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    // Points the view at another image and window.
    virtual void makeVoxels(std::shared_ptr<ZuPixels> img, int32_t xs, int32_t ys, int32_t xe, int32_t ye);
    void setValue(int32_t x, int32_t y, int32_t value) override;
    // xe - xs + 1 and ye - ys + 1.
    int32_t xsize() const override;
    int32_t ysize() const override;

private:
    std::shared_ptr<ZuPixels> img;
    int32_t xs = 0;
    int32_t ys = 0;
    int32_t xe = -1;
    int32_t ye = -1;
};

} // namespace zupkg::fund::pixels
