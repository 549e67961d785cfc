// Raised for a stream that does not begin with the bitmap tag "BM".
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::bmp {

class ZuNotBmpException : public jsem::FailureOf<ZuNotBmpException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.bmp.ZuNotBmpException";
};

} // namespace zupkg::fund::bmp
