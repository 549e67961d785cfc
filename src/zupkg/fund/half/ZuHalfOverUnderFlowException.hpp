// The failure of a real that the toolkit's 16-bit code cannot hold.
//
// It derives from the general failure type, not from ZuException: callers do
// not declare it, and a handler for the toolkit's own failures lets it pass.
#pragma once

#include "jsem/Failure.hpp"

namespace zupkg::fund::half {

class ZuHalfOverUnderFlowException : public jsem::FailureOf<ZuHalfOverUnderFlowException, jsem::Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.half.ZuHalfOverUnderFlowException";
};

} // namespace zupkg::fund::half
