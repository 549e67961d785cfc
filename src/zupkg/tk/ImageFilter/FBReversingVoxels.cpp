/*
 * Computes each value on demand from the shared image, so later changes to that image show through
 * the view at once.
 */
#include "zupkg/tk/ImageFilter/FBReversingVoxels.hpp"

#include "jsem/Failure.hpp"

namespace zupkg::tk::ImageFilter {

FBReversingVoxels::FBReversingVoxels(std::shared_ptr<const fund::voxels::ZuConstVoxels> img)
    : img(std::move(img)) {
    // Needs this->, since the plain name is the parameter, already emptied by the move.
    if (!this->img) throw jsem::NullReference("no image to reverse");
}

FBReversingVoxels::Depth FBReversingVoxels::depth() const {
    return img->depth();
}

int32_t FBReversingVoxels::getValue(int32_t x, int32_t y, int32_t z) const {
    // 0 and -3 give 1, while 1 and 255 give 0.
    return img->getValue(x, y, z) < 1 ? 1 : 0;
}

int32_t FBReversingVoxels::getUnsignedValue(int32_t, int32_t, int32_t) const {
    throw jsem::UnsupportedOperation();
}

void FBReversingVoxels::setValue(int32_t, int32_t, int32_t, int32_t) {
    throw jsem::UnsupportedOperation();
}

int32_t FBReversingVoxels::xsize() const {
    return img->xsize();
}
int32_t FBReversingVoxels::ysize() const {
    return img->ysize();
}
int32_t FBReversingVoxels::zsize() const {
    return img->zsize();
}

} // namespace zupkg::tk::ImageFilter
