// A source of colour-and-depth frames with an accelerometer, implemented by
// a device layer outside the toolkit. Colours are packed 32-bit values.
#pragma once

#include <cstdint>

#include "jsem/Object.hpp"
#include "zupkg/tk/rgbdData/ZuAccelerometerNotAvailableException.hpp"

namespace zupkg::tk::rgbdData {

class ZuRGBDData : public virtual jsem::Object {
public:
    // ZuAccelerometerNotAvailableException when the source has none.
    virtual double getAccelerometerValue(int32_t axis) = 0;
    virtual int32_t getColor(int32_t x, int32_t y) = 0;
    virtual int32_t getDepth(int32_t x, int32_t y) = 0;
    virtual int32_t getXSizeColor() = 0;
    virtual int32_t getYSizeColor() = 0;
    virtual int32_t getXSizeDepth() = 0;
    virtual int32_t getYSizeDepth() = 0;
};

} // namespace zupkg::tk::rgbdData
