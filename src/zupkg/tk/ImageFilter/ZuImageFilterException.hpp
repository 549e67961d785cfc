// The failure type of the voxel and pixel filters.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::tk::ImageFilter {

class ZuImageFilterException : public jsem::FailureOf<ZuImageFilterException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.ImageFilter.ZuImageFilterException";
};

} // namespace zupkg::tk::ImageFilter
