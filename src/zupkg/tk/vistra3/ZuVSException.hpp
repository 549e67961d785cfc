// The displayer's failure.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::tk::vistra3 {

// Adds just a type name to FailureOf; the constructors are inherited, so callers pass their
// message text directly.
class ZuVSException : public jsem::FailureOf<ZuVSException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.vistra3.ZuVSException";
};

} // namespace zupkg::tk::vistra3
