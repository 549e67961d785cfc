// The failure type of the image utilities.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::tk::Stdlib {

class ZuStdlibException : public jsem::FailureOf<ZuStdlibException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.Stdlib.ZuStdlibException";
};

} // namespace zupkg::tk::Stdlib
