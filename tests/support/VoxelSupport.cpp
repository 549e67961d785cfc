#include "support/VoxelSupport.hpp"

#include "jsem/MemoryStream.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"

namespace testsupport {

using zupkg::fund::voxels::ZuArrayLimit;

std::string bytesOf(const zupkg::fund::voxels::ZuConstVoxels& image) {
    jsem::MemoryOutputStream out;
    image.writeVoxels(out);
    return out.bytes();
}

ArrayLimit::ArrayLimit(int64_t bytes) : old_(ZuArrayLimit::maxBytes()) {
    ZuArrayLimit::setMaxBytes(bytes);
}

ArrayLimit::~ArrayLimit() {
    ZuArrayLimit::setMaxBytes(old_);
}

} // namespace testsupport
