// The failure type of the numerical helpers.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::tk::Stdlib {

class ZuMathException : public jsem::FailureOf<ZuMathException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.Stdlib.ZuMathException";
};

} // namespace zupkg::tk::Stdlib
