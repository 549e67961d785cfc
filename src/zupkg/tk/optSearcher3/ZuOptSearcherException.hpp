// The failure of the vector minimisers' searches.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::tk::optSearcher3 {

class ZuOptSearcherException : public jsem::FailureOf<ZuOptSearcherException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.optSearcher3.ZuOptSearcherException";
};

} // namespace zupkg::tk::optSearcher3
