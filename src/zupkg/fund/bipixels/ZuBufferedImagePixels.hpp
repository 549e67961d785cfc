// A platform image (QImage) seen as a one-slice pixel image, without a copy:
// reads and writes go to the image at once.
//
// Values are the platform's packed word of each pixel, 0xAARRGGBB (alpha in
// bits 24-31, red 16-23, green 8-15, blue 0-7), not the toolkit's packed
// colour with red in the low byte; callers that need the toolkit's packing
// convert the channels themselves. The image is shared with whoever handed
// it in and must outlive the view's use of it.
#pragma once

#include <memory>

#include "jsem/Object.hpp"
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"

class QImage;

namespace zupkg::fund::bipixels {

using pixels::ZuAbstPixels;
using voxels::ZuConstVoxels;

// What getBuffer() hands out: the platform image itself.
class ZuBufferedImage : public jsem::Object {
public:
    explicit ZuBufferedImage(std::shared_ptr<QImage> image) : image_(std::move(image)) {}
    const std::shared_ptr<QImage>& image() const { return image_; }

private:
    std::shared_ptr<QImage> image_;
};

class ZuBufferedImagePixels : public ZuAbstPixels {
public:
    // A null failure without an image.
    explicit ZuBufferedImagePixels(std::shared_ptr<QImage> bimage);
    ~ZuBufferedImagePixels() override;

    using ZuAbstPixels::getUnsignedValue;
    using ZuAbstPixels::getValue;
    using ZuAbstPixels::setValue;

    // Drops the image: every later access is a null failure.
    void clear() override;
    // By the image's bits per pixel: 1, 8, 16 or 32; any other count is a
    // ZuExceptionWrapper around ZuUnknownDepthSpecifiedException.
    Depth depth() const override;
    // The platform image, as a ZuBufferedImage.
    voxels::ZuBufferHandle getBuffer() const override;
    // The image itself; none after clear().
    const std::shared_ptr<QImage>& bufferedImage() const { return bimage; }
    // The packed word of pixel (x, y); z is not used. Outside the image an
    // index failure.
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    // Stores the packed word as pixel (x, y); z is not used.
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    // 1.
    int32_t zsize() const override;

private:
    const QImage& image() const;
    QImage& image();
    void checkPoint(int32_t x, int32_t y) const;

    std::shared_ptr<QImage> bimage;
};

} // namespace zupkg::fund::bipixels
