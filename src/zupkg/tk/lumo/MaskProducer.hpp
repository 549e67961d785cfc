// What the viewer knows of its mask producer: the label image being drawn.
// The producer's window builds on this.
#pragma once

#include <memory>

#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::tk::lumo {

class MaskProducer {
public:
    virtual ~MaskProducer() = default;
    // Labels by voxel, 0 for none; may be missing.
    std::shared_ptr<fund::voxels::ZuVoxels> maskImg;
};

} // namespace zupkg::tk::lumo
