// Raised when a bit count or a depth has no voxel depth to go with it.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::voxels {

class ZuUnknownDepthSpecifiedException
    : public jsem::FailureOf<ZuUnknownDepthSpecifiedException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException";
};

} // namespace zupkg::fund::voxels
