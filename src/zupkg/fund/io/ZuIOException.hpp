// The toolkit's declared I/O failure, for paths and files that are not what
// an operation needs (for instance a path that must name a directory).
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::io {

class ZuIOException : public jsem::FailureOf<ZuIOException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.io.ZuIOException";
};

} // namespace zupkg::fund::io
