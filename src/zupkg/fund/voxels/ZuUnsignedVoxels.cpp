/*
 * Wraps a shared image and sends every call on to it, replacing signed reads by unsigned ones in
 * getValue, directView and rangeAsRead alike, so that bulk code and single reads agree.
 */
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"

#include "jsem/Failure.hpp"

namespace zupkg::fund::voxels {

ZuUnsignedVoxels::ZuUnsignedVoxels(std::shared_ptr<ZuVoxels> vxl) : vxl(std::move(vxl)) {
    // The member is tested, since the parameter of the same name has been moved from.
    if (!this->vxl) throw jsem::NullReference("no image to wrap");
}

std::shared_ptr<ZuVoxels> ZuUnsignedVoxels::clone() const {
    std::shared_ptr<ZuVoxels> copy = vxl->clone();
    if (!copy) throw jsem::NullReference("the wrapped image gave no copy");
    return std::make_shared<ZuUnsignedVoxels>(std::move(copy));
}

ZuConstVoxels::Depth ZuUnsignedVoxels::depth() const {
    return vxl->depth();
}

ZuBufferHandle ZuUnsignedVoxels::getBuffer() const {
    return vxl;
}

int32_t ZuUnsignedVoxels::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return vxl->getUnsignedValue(x, y, z);
}

int32_t ZuUnsignedVoxels::getValue(int32_t x, int32_t y, int32_t z) const {
    return vxl->getUnsignedValue(x, y, z);
}

void ZuUnsignedVoxels::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    // Stored as given: 200 in a BP8 image is kept as -56, and getValue gives 200 again.
    vxl->setValue(x, y, z, value);
}

int32_t ZuUnsignedVoxels::xsize() const {
    return vxl->xsize();
}

int32_t ZuUnsignedVoxels::ysize() const {
    return vxl->ysize();
}

int32_t ZuUnsignedVoxels::zsize() const {
    return vxl->zsize();
}

std::optional<ZuConstVoxels::DirectView> ZuUnsignedVoxels::directView() const {
    std::optional<DirectView> inner = vxl->directView();
    // Only this returned description is marked; the wrapped image still reads signed.
    if (inner) inner->unsignedValues = true;
    return inner;
}

std::optional<std::pair<int32_t, int32_t>> ZuUnsignedVoxels::rangeAsRead(bool) const {
    // The argument has no effect, because both ways of reading this view are unsigned.
    return vxl->rangeAsRead(true);
}

std::shared_ptr<ZuVoxels> ZuUnsignedVoxels::preferedSignedVoxels(const std::shared_ptr<ZuVoxels>& v,
                                                                 int32_t mode) {
    if (mode < 0) return v;
    // A null v comes back as null here, but with mode above 0 it reaches the constructor and
    // raises NullReference.
    if (mode == 0 && (!v || v->depth() != Depth::BP8)) return v;
    return std::make_shared<ZuUnsignedVoxels>(v);
}

std::shared_ptr<ZuVoxels> ZuUnsignedVoxels::preferedSignedVoxels(const std::shared_ptr<ZuVoxels>& v) {
    return preferedSignedVoxels(v, 0);
}

} // namespace zupkg::fund::voxels
