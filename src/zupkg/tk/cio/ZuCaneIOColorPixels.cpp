/*
 * Adapts a cane device to the pixel interface by forwarding each read to the shared device object;
 * no frame is stored here.
 */
#include "zupkg/tk/cio/ZuCaneIOColorPixels.hpp"

#include "jsem/Failure.hpp"

namespace zupkg::tk::cio {

ZuCaneIOColorPixels::ZuCaneIOColorPixels(std::shared_ptr<ZuCaneIO> cio) : cio(std::move(cio)) {
    // The parameter hides the member and has already been moved from, so the test needs this->.
    if (!this->cio) throw jsem::NullReference("ZuCaneIOColorPixels: no device");
}

int32_t ZuCaneIOColorPixels::getValue(int32_t x, int32_t y, int32_t) const {
    return cio->getColor(x, y);
}

fund::voxels::ZuBufferHandle ZuCaneIOColorPixels::getBuffer() const {
    return std::shared_ptr<jsem::Object>(cio);
}

} // namespace zupkg::tk::cio
