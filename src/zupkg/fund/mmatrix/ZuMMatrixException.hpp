// The failure type of the matrix package.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::mmatrix {

class ZuMMatrixException : public jsem::FailureOf<ZuMMatrixException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMMatrixException";

    // The message of the size checks.
    static constexpr const char* SIZE_MESSAGE = "行列のサイズが不正です．";
    // The same without the full stop, as the angle and inner-product checks word it.
    static constexpr const char* SIZE_MESSAGE_SHORT = "行列のサイズが不正です";

    static ZuMMatrixException sizeMismatch() { return ZuMMatrixException(std::string(SIZE_MESSAGE)); }
};

} // namespace zupkg::fund::mmatrix
