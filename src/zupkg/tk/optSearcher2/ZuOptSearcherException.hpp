// The failures of the variable-list minimisers: a value outside a domain or a
// change to a fixed variable, a step length that is not positive, a failed
// search, and a negative energy met by the Monte Carlo sampler.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::tk::optSearcher2 {

class ZuXDataDomainException : public jsem::FailureOf<ZuXDataDomainException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.optSearcher2.ZuXDataDomainException";
};

class ZuInvalidDeltaException : public jsem::FailureOf<ZuInvalidDeltaException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.optSearcher2.ZuInvalidDeltaException";
};

class ZuOptSearcherException : public jsem::FailureOf<ZuOptSearcherException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.optSearcher2.ZuOptSearcherException";
};

class ZuMCMCException : public jsem::FailureOf<ZuMCMCException, ZuOptSearcherException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.optSearcher2.ZuMCMCException";
};

} // namespace zupkg::tk::optSearcher2
