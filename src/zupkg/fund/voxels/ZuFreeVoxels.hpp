// An image without boundary over another image: reading outside the wrapped
// image gives 0 and writing outside is ignored, so neighbourhood loops can
// run over the border without tests. Each access asks the wrapped image's
// checkIndex once. Nothing is copied; the view cannot be remade, read or
// written (unsupported operations).
#pragma once

#include <memory>

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"

namespace zupkg::fund::voxels {

class ZuFreeVoxels : public ZuAbstVoxels {
public:
    // A null failure without an image.
    explicit ZuFreeVoxels(std::shared_ptr<ZuVoxels> img);

    using ZuAbstVoxels::makeVoxels;
    using ZuAbstVoxels::writeVoxels;

    // A view of the same image.
    std::shared_ptr<ZuVoxels> clone() const override;
    // ZuCannotChgDepthException.
    void chgDepth(Depth depth) override;
    Depth depth() const override;
    // The wrapped image.
    ZuBufferHandle getBuffer() const override;
    // The wrapped image's doubles, 0 outside it.
    double getDoubleValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(const ZuConstVoxels& src) override;
    void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    void setDoubleValue(int32_t x, int32_t y, int32_t z, double value) override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;
    // Does nothing.
    virtual void chgByteOrder();
    virtual int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                               jsem::InputStream& in);
    virtual int32_t writeBuffer(jsem::OutputStream& out) const;

private:
    std::shared_ptr<ZuVoxels> img;
};

} // namespace zupkg::fund::voxels
