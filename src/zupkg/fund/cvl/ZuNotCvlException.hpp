// Raised for a stream that does not begin with the CVL tag.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::cvl {

class ZuNotCvlException : public jsem::FailureOf<ZuNotCvlException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.cvl.ZuNotCvlException";
};

} // namespace zupkg::fund::cvl
