// Raised by images that test the slice they are asked to show.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::pixels {

class ZuInvalidZSliceException : public jsem::FailureOf<ZuInvalidZSliceException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.pixels.ZuInvalidZSliceException";
};

} // namespace zupkg::fund::pixels
