// The general failure type of the voxel model.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::voxels {

class ZuVoxelsException : public jsem::FailureOf<ZuVoxelsException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.voxels.ZuVoxelsException";
};

} // namespace zupkg::fund::voxels
