// Raised when an element is given a key of the range the MI format keeps for itself.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::mi {

class ZuInvalidMIKeyException : public jsem::FailureOf<ZuInvalidMIKeyException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.mi.ZuInvalidMIKeyException";
};

} // namespace zupkg::fund::mi
