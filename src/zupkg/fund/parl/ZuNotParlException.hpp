// Raised for a stream that does not begin with the PARL tag.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::parl {

class ZuNotParlException : public jsem::FailureOf<ZuNotParlException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.parl.ZuNotParlException";
};

} // namespace zupkg::fund::parl
