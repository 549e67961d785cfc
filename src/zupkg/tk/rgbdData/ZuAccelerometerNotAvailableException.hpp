// Raised by a colour-and-depth source that has no accelerometer.
#pragma once

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::tk::rgbdData {

class ZuAccelerometerNotAvailableException
    : public jsem::FailureOf<ZuAccelerometerNotAvailableException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.rgbdData.ZuAccelerometerNotAvailableException";
};

} // namespace zupkg::tk::rgbdData
