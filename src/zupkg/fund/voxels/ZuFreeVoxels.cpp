/*
 * Guards each voxel access with the wrapped image's own index test: a coordinate it accepts is
 * forwarded unchanged, another reads 0 or is dropped on write. Depth and sizes are asked of the
 * wrapped image at each call, so the view follows its changes. The one field is a shared pointer,
 * which keeps the wrapped image alive as long as the view.
 */
#include "zupkg/fund/voxels/ZuFreeVoxels.hpp"

#include "jsem/Failure.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"

namespace zupkg::fund::voxels {

ZuFreeVoxels::ZuFreeVoxels(std::shared_ptr<ZuVoxels> img) : img(std::move(img)) {
    // The parameter has been moved from and hides the field, so the test must name this->img.
    if (!this->img) throw jsem::NullReference("no image to wrap");
}

std::shared_ptr<ZuVoxels> ZuFreeVoxels::clone() const {
    // Only the pointer is copied, so writes through the clone reach the same image.
    return std::make_shared<ZuFreeVoxels>(*this);
}

void ZuFreeVoxels::chgDepth(Depth) {
    throw ZuCannotChgDepthException();
}

ZuConstVoxels::Depth ZuFreeVoxels::depth() const {
    return img->depth();
}

ZuBufferHandle ZuFreeVoxels::getBuffer() const {
    return img;
}

int32_t ZuFreeVoxels::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return img->checkIndex(x, y, z) ? img->getUnsignedValue(x, y, z) : 0;
}

double ZuFreeVoxels::getDoubleValue(int32_t x, int32_t y, int32_t z) const {
    return img->checkIndex(x, y, z) ? img->getDoubleValue(x, y, z) : 0.0;
}

int32_t ZuFreeVoxels::getValue(int32_t x, int32_t y, int32_t z) const {
    return img->checkIndex(x, y, z) ? img->getValue(x, y, z) : 0;
}

void ZuFreeVoxels::makeVoxels(int32_t, int32_t, int32_t, Depth) {
    throw jsem::UnsupportedOperation();
}

void ZuFreeVoxels::makeVoxels(const ZuConstVoxels&) {
    throw jsem::UnsupportedOperation();
}

void ZuFreeVoxels::makeVoxels(const std::shared_ptr<ZuVoxelBuffer>&) {
    throw jsem::UnsupportedOperation();
}

void ZuFreeVoxels::setDoubleValue(int32_t x, int32_t y, int32_t z, double value) {
    if (img->checkIndex(x, y, z)) img->setDoubleValue(x, y, z, value);
}

void ZuFreeVoxels::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    // A value outside vanishes without a failure; a caller that must know has to ask the wrapped
    // image's checkIndex first.
    if (img->checkIndex(x, y, z)) img->setValue(x, y, z, value);
}

int32_t ZuFreeVoxels::writeVoxels(jsem::OutputStream&) const {
    throw jsem::UnsupportedOperation();
}

int32_t ZuFreeVoxels::xsize() const {
    return img->xsize();
}

int32_t ZuFreeVoxels::ysize() const {
    return img->ysize();
}

int32_t ZuFreeVoxels::zsize() const {
    return img->zsize();
}

void ZuFreeVoxels::chgByteOrder() {}

int32_t ZuFreeVoxels::readBuffer(int32_t, int32_t, int32_t, Depth, jsem::InputStream&) {
    throw jsem::UnsupportedOperation();
}

int32_t ZuFreeVoxels::writeBuffer(jsem::OutputStream&) const {
    throw jsem::UnsupportedOperation();
}

} // namespace zupkg::fund::voxels
