// A pixel image read unsigned: the values of another pixel image through its
// getUnsignedValue, at that image's own current slice. Writes go to the
// wrapped image at its current slice; nothing is copied.
#pragma once

#include <memory>

#include "zupkg/fund/pixels/ZuAbstPixels.hpp"

namespace zupkg::fund::pixels {

class ZuUnsignedPixels final : public ZuAbstPixels {
public:
    // A null failure without an image.
    explicit ZuUnsignedPixels(std::shared_ptr<ZuPixels> pxl);

    using ZuAbstPixels::getUnsignedValue;
    using ZuAbstPixels::getValue;
    using ZuAbstPixels::setValue;

    Depth depth() const override;
    // The wrapped image's unsigned value at its current slice; z is not used.
    int32_t getUnsignedValue(int32_t x, int32_t y) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    // The wrapped image's setValue at its current slice; z is not used.
    void setValue(int32_t x, int32_t y, int32_t value) override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;

private:
    std::shared_ptr<ZuPixels> pxl;
};

} // namespace zupkg::fund::pixels
