// An image read unsigned: getValue is the wrapped image's getUnsignedValue,
// so 8-bit grey levels 128 to 255 read as such instead of -128 to -1. The
// depth, and with it the limit values, stay the wrapped image's.
#pragma once

#include <memory>

#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"

namespace zupkg::fund::voxels {

class ZuUnsignedVoxels final : public ZuAbstVoxels {
public:
    // A null failure without an image.
    explicit ZuUnsignedVoxels(std::shared_ptr<ZuVoxels> vxl);

    // A view over a copy of the wrapped image: the two share no values.
    std::shared_ptr<ZuVoxels> clone() const override;
    Depth depth() const override;
    // The wrapped image.
    ZuBufferHandle getBuffer() const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;
    // The wrapped image's memory, read unsigned.
    std::optional<DirectView> directView() const override;
    // The unsigned range of the image it shows.
    std::optional<std::pair<int32_t, int32_t>> rangeAsRead(bool unsignedValues) const override;

    // mode < 0: v itself; 0: an unsigned view of v when v is BP8, else v;
    // mode > 0: an unsigned view of v whatever its depth.
    static std::shared_ptr<ZuVoxels> preferedSignedVoxels(const std::shared_ptr<ZuVoxels>& v, int32_t mode);
    static std::shared_ptr<ZuVoxels> preferedSignedVoxels(const std::shared_ptr<ZuVoxels>& v);

private:
    std::shared_ptr<ZuVoxels> vxl;
};

} // namespace zupkg::fund::voxels
