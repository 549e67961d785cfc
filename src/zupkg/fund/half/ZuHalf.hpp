// The toolkit's 16-bit real and the conversions of its code.
//
// The code is the toolkit's own layout, not IEEE half precision: bit 15 the
// sign, bits 14..10 an exponent k for 2^(k - 15), bits 9..0 the mantissa
// after a leading 1. All 32 exponents are ordinary; there are no infinities
// and no not-a-number. The code 0x0000 stands for zero, so zero-filled half
// storage reads 0; the magnitude it would otherwise hold, 2^-15, is refused
// like the smaller ones. Every other code covers (-1)^s * 2^(k-15) * (1 + m/1024),
// up to 131008 (0x7FFF).
#pragma once

#include <cstdint>

#include "jsem/Object.hpp"
#include "zupkg/fund/half/ZuHalfOverUnderFlowException.hpp"

namespace zupkg::fund::half {

class ZuHalf : public jsem::Object {
public:
    static constexpr int32_t SIZE = 16;

    // Raises ZuHalfOverUnderFlowException when the value has no code.
    explicit ZuHalf(float value);

    // Writes "ZuHalf:exponent = " and the exponent it finds to the debug
    // print stream for every conversion, then refuses with
    // ZuHalfOverUnderFlowException ("Over/Under-flow") a value outside the
    // code's range: magnitudes below 2^-15 (other than zero), positive values
    // below 2^-15 * (1 + 2^-10), magnitudes from 2^17 up, the infinities and
    // not-a-number. The mantissa is truncated to 10 bits, never rounded.
    static int16_t float2half(float value);
    // Every code converts.
    static float half2float(int16_t code);

    float floatValue() const { return half2float(_value); }
    double doubleValue() const { return floatValue(); }
    // Truncated toward zero, saturating at the range's limits.
    int32_t intValue() const;
    int64_t longValue() const;
    int16_t shortValue() const;
    // The low 8 bits of intValue().
    int8_t byteValue() const;

    // Negative, zero or positive as this value lies below, at or above the other.
    int compareTo(const ZuHalf& other) const;
    int compareTo(const jsem::Object& other) const override;

    // The high byte (bits 15..8) and the low byte (bits 7..0) of a code, and
    // the code of two bytes again.
    static int8_t short2byte0(int16_t code);
    static int8_t short2byte1(int16_t code);
    static int16_t bytes2short(int8_t byte0, int8_t byte1);

private:
    int16_t _value;
};

} // namespace zupkg::fund::half
