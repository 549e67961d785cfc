// A read-only view that swaps foreground and background of a voxel image:
// a value below 1 reads as 1, any other as 0. The viewed image is shared,
// never copied or changed; the view's sizes and depth are its own. Writing
// and unsigned reading are unsupported operations.
#pragma once

#include <memory>

#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"

namespace zupkg::tk::ImageFilter {

class FBReversingVoxels : public fund::voxels::ZuAbstVoxels {
public:
    // A null failure without an image.
    explicit FBReversingVoxels(std::shared_ptr<const fund::voxels::ZuConstVoxels> img);

    using ZuAbstVoxels::getUnsignedValue;
    using ZuAbstVoxels::getValue;
    using ZuAbstVoxels::setValue;

    Depth depth() const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    // Unsupported, without a message.
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    // Unsupported, without a message.
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;

private:
    std::shared_ptr<const fund::voxels::ZuConstVoxels> img;
};

} // namespace zupkg::tk::ImageFilter
