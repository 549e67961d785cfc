// A box of another image addressed from the box's corner: (x, y, z) is the
// wrapped image's (x + xs, y + ys, z + zs). Coordinates are not tested
// against the box: whole-image loops over the view's sizes see exactly the
// box, anything else reaches the wrapped image as it is. The box values are
// copied in when the view is made.
#pragma once

#include <memory>

#include "jsem/Stream.hpp"
#include "zupkg/fund/bbox/ZuBBox3i.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"

namespace zupkg::fund::voxels {

class ZuCroppingVoxels : public ZuAbstVoxels {
public:
    // The box from (xs, ys, zs) to (xe, ye, ze), both ends inclusive. A null
    // failure without an image.
    ZuCroppingVoxels(std::shared_ptr<ZuVoxels> img, int32_t xs, int32_t ys, int32_t zs, int32_t xe,
                     int32_t ye, int32_t ze);
    ZuCroppingVoxels(std::shared_ptr<ZuVoxels> img, const bbox::ZuBBox3i& box);

    using ZuAbstVoxels::makeVoxels;
    using ZuAbstVoxels::writeVoxels;

    // A view of the same image and box.
    std::shared_ptr<ZuVoxels> clone() const override;
    // ZuCannotChgDepthException.
    void chgDepth(Depth depth) override;
    Depth depth() const override;
    // The wrapped image.
    ZuBufferHandle getBuffer() const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    // The view cannot be remade from sizes, images or storages, read or
    // written: unsupported operations.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(const ZuConstVoxels& src) override;
    void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    // xe - xs + 1, ye - ys + 1, ze - zs + 1: 0 or less for an empty box.
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;
    // The wrapped image's memory moved by the box corner, when the whole
    // box lies inside that memory.
    std::optional<DirectView> directView() const override;
    // Does nothing.
    virtual void chgByteOrder();
    // Points the view at another image and box.
    virtual void makeVoxels(std::shared_ptr<ZuVoxels> img, int32_t xs, int32_t ys, int32_t zs, int32_t xe,
                            int32_t ye, int32_t ze);
    virtual void makeVoxels(std::shared_ptr<ZuVoxels> img, const bbox::ZuBBox3i& box);
    virtual int32_t readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                               jsem::InputStream& in);
    virtual int32_t writeBuffer(jsem::OutputStream& out) const;

private:
    void makeLocal(std::shared_ptr<ZuVoxels> img, int32_t xs, int32_t ys, int32_t zs, int32_t xe, int32_t ye,
                   int32_t ze);
    void makeLocal(std::shared_ptr<ZuVoxels> img, const bbox::ZuBBox3i& box);

    std::shared_ptr<ZuVoxels> img;
    int32_t xs = 0, ys = 0, zs = 0;
    int32_t xe = -1, ye = -1, ze = -1;
};

} // namespace zupkg::fund::voxels
