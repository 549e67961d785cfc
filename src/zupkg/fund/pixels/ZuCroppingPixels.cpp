/*
 * Shows a rectangle of another pixel image without copying it: two-dimensional integer reads and
 * writes add the window's corner and go to the shared image, so a write changes that image and its
 * current slice decides which plane is seen. The window can be set again through the makeVoxels
 * form that takes an image and corners; the other forms throw.
 */
#include "zupkg/fund/pixels/ZuCroppingPixels.hpp"

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"

namespace zupkg::fund::pixels {

namespace {

// Coordinates wrap as 32-bit integers do.
int32_t shifted(int32_t a, int32_t b) {
    // Adding in 64 bits avoids signed overflow, which is undefined in C++; 2147483647 + 1 then
    // narrows to -2147483648.
    return jsem::l2i(static_cast<int64_t>(a) + b);
}

} // namespace

ZuCroppingPixels::ZuCroppingPixels(std::shared_ptr<ZuPixels> img, int32_t xs, int32_t ys, int32_t xe,
                                   int32_t ye) {
    // During construction this virtual call runs this class's version, not a subclass's override.
    makeVoxels(std::move(img), xs, ys, xe, ye);
}

// With xs = 10, x = -3 tests column 7 of the wrapped image, so a negative x can pass.
bool ZuCroppingPixels::checkIndex(int32_t x, int32_t y) const {
    return img->checkIndex(shifted(x, xs), shifted(y, ys));
}

void ZuCroppingPixels::chgByteOrder() {}

void ZuCroppingPixels::chgDepth(Depth) {
    throw voxels::ZuCannotChgDepthException();
}

ZuConstVoxels::Depth ZuCroppingPixels::depth() const {
    return img->depth();
}

// Values reached through this handle use the wrapped image's own coordinates, without the window's
// shift.
voxels::ZuBufferHandle ZuCroppingPixels::getBuffer() const {
    return std::shared_ptr<ZuVoxels>(img);
}

int32_t ZuCroppingPixels::getUnsignedValue(int32_t x, int32_t y) const {
    return img->getUnsignedValue(shifted(x, xs), shifted(y, ys));
}

int32_t ZuCroppingPixels::getValue(int32_t x, int32_t y) const {
    return img->getValue(shifted(x, xs), shifted(y, ys));
}

void ZuCroppingPixels::makeVoxels(int32_t, int32_t, int32_t, Depth) {
    throw jsem::UnsupportedOperation();
}

void ZuCroppingPixels::makeVoxels(int32_t, int32_t, int32_t, int32_t) {
    throw jsem::UnsupportedOperation();
}

void ZuCroppingPixels::makeVoxels(const ZuConstVoxels&) {
    throw jsem::UnsupportedOperation();
}

void ZuCroppingPixels::makeVoxels(const std::shared_ptr<ZuVoxelBuffer>&) {
    throw jsem::UnsupportedOperation();
}

int32_t ZuCroppingPixels::readBuffer(int32_t, int32_t, int32_t, Depth, jsem::InputStream&) {
    throw jsem::UnsupportedOperation();
}

int32_t ZuCroppingPixels::writeBuffer(jsem::OutputStream&) const {
    throw jsem::UnsupportedOperation();
}

int32_t ZuCroppingPixels::writeVoxels(jsem::OutputStream&) const {
    throw jsem::UnsupportedOperation();
}

void ZuCroppingPixels::makeVoxels(std::shared_ptr<ZuPixels> img, int32_t xs, int32_t ys, int32_t xe,
                                  int32_t ye) {
    // Tested before any field is assigned, so a refused call leaves the earlier image and window
    // in place.
    if (!img) throw jsem::NullReference("no pixel image to crop");
    this->img = std::move(img);
    this->xs = xs;
    this->ys = ys;
    this->xe = xe;
    this->ye = ye;
}

void ZuCroppingPixels::setValue(int32_t x, int32_t y, int32_t value) {
    img->setValue(shifted(x, xs), shifted(y, ys), value);
}

// Both ends count: xs = 2 and xe = 5 give 4 columns, xe = 1 gives 0 and xe = 0 gives -1.
int32_t ZuCroppingPixels::xsize() const {
    return jsem::l2i(static_cast<int64_t>(xe) - xs + 1);
}

int32_t ZuCroppingPixels::ysize() const {
    return jsem::l2i(static_cast<int64_t>(ye) - ys + 1);
}

} // namespace zupkg::fund::pixels
