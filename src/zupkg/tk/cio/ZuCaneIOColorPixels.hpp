// The cane's colour frame seen as a BP32 pixel image, so that every image
// operation can read it. Each read asks the device anew: capture first,
// then read. The z coordinate is not used.
#pragma once

#include <memory>

#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "zupkg/tk/cio/ZuCaneIO.hpp"

namespace zupkg::tk::cio {

class ZuCaneIOColorPixels : public fund::pixels::ZuAbstPixels {
public:
    explicit ZuCaneIOColorPixels(std::shared_ptr<ZuCaneIO> cio);

    using ZuAbstPixels::getValue;

    Depth depth() const override { return Depth::BP32; }
    int32_t xsize() const override { return cio->getXSizeColor(); }
    int32_t ysize() const override { return cio->getYSizeColor(); }
    int32_t zsize() const override { return 1; }
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    // The device object itself.
    fund::voxels::ZuBufferHandle getBuffer() const override;
    std::string className() const override { return "zupkg.tk.cio.ZuCaneIOColorPixels"; }

protected:
    std::shared_ptr<ZuCaneIO> cio;
};

} // namespace zupkg::tk::cio
