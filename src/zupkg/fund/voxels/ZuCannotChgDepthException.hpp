// Raised by images that cannot change their depth (storages and views).
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::voxels {

class ZuCannotChgDepthException : public jsem::FailureOf<ZuCannotChgDepthException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.voxels.ZuCannotChgDepthException";
};

} // namespace zupkg::fund::voxels
