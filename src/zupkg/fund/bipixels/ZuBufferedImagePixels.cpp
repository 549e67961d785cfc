/*
 * Adapts the pixel interface to a QImage held by shared pointer. A pixel access first passes
 * checkPoint(), then reaches the image through image(), which turns a dropped image into a null
 * failure. After clear() the sizes, depth and pixels therefore fail, while getBuffer() answers
 * with an empty handle.
 */
#include "zupkg/fund/bipixels/ZuBufferedImagePixels.hpp"

#include <QImage>

#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"

namespace zupkg::fund::bipixels {

ZuBufferedImagePixels::ZuBufferedImagePixels(std::shared_ptr<QImage> bimage) : bimage(std::move(bimage)) {
    // The member is tested, not the parameter of the same name, which is empty after the move.
    if (!this->bimage) throw jsem::NullReference("no platform image");
}

ZuBufferedImagePixels::~ZuBufferedImagePixels() = default;

const QImage& ZuBufferedImagePixels::image() const {
    if (!bimage) throw jsem::NullReference("the platform image has been dropped");
    return *bimage;
}

QImage& ZuBufferedImagePixels::image() {
    if (!bimage) throw jsem::NullReference("the platform image has been dropped");
    return *bimage;
}

void ZuBufferedImagePixels::checkPoint(int32_t x, int32_t y) const {
    const QImage& im = image();
    // QImage answers a point outside with a warning and 0; ours is a failure.
    if (x < 0 || y < 0 || x >= im.width() || y >= im.height())
        throw jsem::IndexError("Coordinate out of bounds: (" + std::to_string(x) + ", " + std::to_string(y) +
                               ") outside " + std::to_string(im.width()) + " x " +
                               std::to_string(im.height()));
}

void ZuBufferedImagePixels::clear() {
    // Gives up only this view's reference; other holders keep the image alive.
    bimage.reset();
}

ZuConstVoxels::Depth ZuBufferedImagePixels::depth() const {
    // Formats of 24 or 64 bits per pixel, which QImage also has, end in the default case.
    int bits = image().depth();
    switch (bits) {
    case 1:
        return Depth::BP1;
    case 8:
        return Depth::BP8;
    case 16:
        return Depth::BP16;
    case 32:
        return Depth::BP32;
    default:
        throw debug::ZuExceptionWrapper(
            voxels::ZuUnknownDepthSpecifiedException("invalid depth : " + std::to_string(bits)));
    }
}

voxels::ZuBufferHandle ZuBufferedImagePixels::getBuffer() const {
    if (!bimage) return std::monostate{};
    // The wrapper shares ownership, so it stays usable after this view is cleared.
    return std::shared_ptr<jsem::Object>(std::make_shared<ZuBufferedImage>(bimage));
}

int32_t ZuBufferedImagePixels::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    // The packed word already fills all 32 bits, so there is no wider unsigned form to return.
    return getValue(x, y, z);
}

int32_t ZuBufferedImagePixels::getValue(int32_t x, int32_t y, int32_t) const {
    checkPoint(x, y);
    // An opaque pixel has its top bit set and so comes out negative: 0xFFFFFFFF is -1.
    return static_cast<int32_t>(image().pixel(x, y));
}

void ZuBufferedImagePixels::setValue(int32_t x, int32_t y, int32_t, int32_t value) {
    checkPoint(x, y);
    image().setPixel(x, y, static_cast<QRgb>(value));
}

int32_t ZuBufferedImagePixels::xsize() const {
    return image().width();
}

int32_t ZuBufferedImagePixels::ysize() const {
    return image().height();
}

int32_t ZuBufferedImagePixels::zsize() const {
    // Answers without touching the image, so it still works after clear().
    return 1;
}

} // namespace zupkg::fund::bipixels
