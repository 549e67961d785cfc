// The failure of the keyed-row documents: a text that is no key, a duplicate
// key, a popped value that is not the one expected.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::csd {

class ZuCSDException : public jsem::FailureOf<ZuCSDException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.csd.ZuCSDException";
};

} // namespace zupkg::fund::csd
