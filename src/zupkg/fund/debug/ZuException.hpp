// The failure types of the toolkit's own operations.
//
// ZuException is the base of every failure the toolkit declares; each package
// derives its own. ZuExceptionWrapper carries a failure through code that
// does not declare it and deliberately does not derive from ZuException, so
// a handler for ZuException lets it pass.
#pragma once

#include "jsem/Failure.hpp"

namespace zupkg::fund::debug {

class ZuException : public jsem::FailureOf<ZuException, jsem::Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.debug.ZuException";
};

class ZuExceptionWrapper : public jsem::FailureOf<ZuExceptionWrapper, jsem::Failure> {
public:
    // The message is the cause's text form; without a cause there is none.
    explicit ZuExceptionWrapper(std::shared_ptr<const jsem::Failure> cause) : FailureOf(std::move(cause)) {}
    explicit ZuExceptionWrapper(const jsem::Failure& cause) : FailureOf(cause.clone()) {}
    static constexpr const char* kTypeName = "zupkg.fund.debug.ZuExceptionWrapper";
};

} // namespace zupkg::fund::debug
