// The failure of grey-level morphology and of its command lists.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::tk::MMorphology2 {

class ZuMMorphologyException : public jsem::FailureOf<ZuMMorphologyException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.MMorphology2.ZuMMorphologyException";
};

} // namespace zupkg::tk::MMorphology2
