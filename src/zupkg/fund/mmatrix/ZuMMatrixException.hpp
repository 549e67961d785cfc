// The failure type of the matrix package.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::mmatrix {

class ZuMMatrixException : public jsem::FailureOf<ZuMMatrixException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMMatrixException";
};

} // namespace zupkg::fund::mmatrix
