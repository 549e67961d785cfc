// The failure type of the viewer's own operations (script rows, plug-ins).
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::tk::lumo {

class ZuLumoException : public jsem::FailureOf<ZuLumoException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.lumo.ZuLumoException";
};

} // namespace zupkg::tk::lumo
