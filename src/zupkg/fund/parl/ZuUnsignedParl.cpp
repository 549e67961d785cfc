/*
 * Gives a PARL image unsigned reads by sending three-dimensional integer reads to the buffer's
 * unsigned accessor.
 */
#include "zupkg/fund/parl/ZuUnsignedParl.hpp"

namespace zupkg::fund::parl {

ZuUnsignedParl::ZuUnsignedParl() = default;

ZuUnsignedParl::ZuUnsignedParl(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth)
    : ZuParl(xsize, ysize, zsize, depth) {}

ZuUnsignedParl::ZuUnsignedParl(const ZuConstVoxels& src) : ZuParl(src) {}

ZuUnsignedParl::~ZuUnsignedParl() = default;

// Starts from an empty image of this same class, so the copy keeps the unsigned reads when used
// through the base interface.
std::shared_ptr<ZuVoxels> ZuUnsignedParl::clone() const {
    auto copy = std::make_shared<ZuUnsignedParl>();
    cloneInto(*copy);
    return copy;
}

int32_t ZuUnsignedParl::getValue(int32_t x, int32_t y, int32_t z) const {
    return buffer().getUnsignedValue(x, y, z);
}

bool ZuUnsignedParl::isSigned() const {
    return false;
}

} // namespace zupkg::fund::parl
