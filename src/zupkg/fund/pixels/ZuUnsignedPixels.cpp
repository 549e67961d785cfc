/*
 * Forwards each call to the wrapped image and answers both getValue and getUnsignedValue with its
 * unsigned reading. Sizes and depth are asked for anew on each call, so changes to the wrapped
 * image show at once.
 */
#include "zupkg/fund/pixels/ZuUnsignedPixels.hpp"

#include "jsem/Failure.hpp"

namespace zupkg::fund::pixels {

ZuUnsignedPixels::ZuUnsignedPixels(std::shared_ptr<ZuPixels> pxl) : pxl(std::move(pxl)) {
    // Tests the member, because the parameter of the same name has been moved from and is empty by
    // now.
    if (!this->pxl) throw jsem::NullReference("no pixel image to wrap");
}

ZuConstVoxels::Depth ZuUnsignedPixels::depth() const {
    return pxl->depth();
}

int32_t ZuUnsignedPixels::getUnsignedValue(int32_t x, int32_t y) const {
    return pxl->getUnsignedValue(x, y);
}

int32_t ZuUnsignedPixels::getUnsignedValue(int32_t x, int32_t y, int32_t) const {
    return pxl->getUnsignedValue(x, y);
}

int32_t ZuUnsignedPixels::getValue(int32_t x, int32_t y) const {
    return pxl->getUnsignedValue(x, y);
}

// A different z gives the same pixel; to read another slice, move the wrapped image with its own
// fixZ.
int32_t ZuUnsignedPixels::getValue(int32_t x, int32_t y, int32_t) const {
    return pxl->getUnsignedValue(x, y);
}

void ZuUnsignedPixels::setValue(int32_t x, int32_t y, int32_t value) {
    pxl->setValue(x, y, value);
}

void ZuUnsignedPixels::setValue(int32_t x, int32_t y, int32_t, int32_t value) {
    pxl->setValue(x, y, value);
}

int32_t ZuUnsignedPixels::xsize() const {
    return pxl->xsize();
}

int32_t ZuUnsignedPixels::ysize() const {
    return pxl->ysize();
}

int32_t ZuUnsignedPixels::zsize() const {
    return pxl->zsize();
}

} // namespace zupkg::fund::pixels
