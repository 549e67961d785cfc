// Raised when a storage cannot be made: a depth without storage, a storage
// asked to take another depth, or sizes that no array can hold.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::voxels {

class ZuVoxelMakingFailureException
    : public jsem::FailureOf<ZuVoxelMakingFailureException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.voxels.ZuVoxelMakingFailureException";
};

} // namespace zupkg::fund::voxels
