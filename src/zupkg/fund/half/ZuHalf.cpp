/*
 * Converts between float and a 16-bit code by moving the sign, exponent and mantissa bits
 * directly. A ZuHalf stores only the code, and its numeric views and comparisons decode it through
 * half2float first. The byte helpers split a code and join it again, high byte first.
 */
#include "zupkg/fund/half/ZuHalf.hpp"

#include <bit>
#include <string>

#include "jsem/Casts.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

namespace zupkg::fund::half {

using zupkg::fund::debug::ZuDebug;

ZuHalf::ZuHalf(float value) : _value(float2half(value)) {}

int16_t ZuHalf::float2half(float value) {
    uint32_t pattern = std::bit_cast<uint32_t>(value);
    if (value != value) pattern = 0x7FC00000u;
    // 112 is float's exponent bias 127 less this code's 15. For -2.5f the stored 128 gives 16, and
    // the code becomes 0xC100. Not-a-number gives 143 and fails the range test below.
    const int32_t e = static_cast<int32_t>((pattern >> 23) & 0xFF) - 112;
    // Half matrices convert every element; skip building the line when
    // nobody is listening.
    if (ZuDebug::getPrinter()) ZuDebug::println(std::string_view("ZuHalf:exponent = " + std::to_string(e)));
    // The mask drops the sign, so -0.0f also becomes code 0.
    if ((pattern & 0x7FFFFFFFu) == 0) return 0;
    const uint32_t code =
        ((pattern >> 16) & 0x8000u) | (static_cast<uint32_t>(e) << 10) | ((pattern >> 13) & 0x3FFu);
    // Code 0 is zero's, so the positive value that would truncate to it has no code.
    if (e < 0 || e > 31 || code == 0) throw ZuHalfOverUnderFlowException("Over/Under-flow");
    return static_cast<int16_t>(static_cast<uint16_t>(code));
}

float ZuHalf::half2float(int16_t code) {
    // Going through uint16_t stops a negative code from spreading its sign into the upper bits.
    const uint32_t c = static_cast<uint16_t>(code);
    if (c == 0) return 0.0f;
    const uint32_t sign = c >> 15;
    const uint32_t k = (c >> 10) & 0x1F;
    const uint32_t m = c & 0x3FF;
    return std::bit_cast<float>((sign << 31) | ((k + 112) << 23) | (m << 13));
}

int32_t ZuHalf::intValue() const {
    return jsem::f2i(floatValue());
}
int64_t ZuHalf::longValue() const {
    return jsem::f2l(floatValue());
}
int16_t ZuHalf::shortValue() const {
    return jsem::i2s(intValue());
}
int8_t ZuHalf::byteValue() const {
    return jsem::i2b(intValue());
}

int ZuHalf::compareTo(const ZuHalf& other) const {
    // Raw codes would misorder negatives: as int16_t, -2 (0xC000) lies above -1 (0xBC00).
    const float a = floatValue();
    const float b = other.floatValue();
    return a < b ? -1 : (a > b ? 1 : 0);
}

int ZuHalf::compareTo(const jsem::Object& other) const {
    auto h = dynamic_cast<const ZuHalf*>(&other);
    if (h == nullptr) throw jsem::TypeMismatch(other.className() + " cannot be compared with a ZuHalf");
    return compareTo(*h);
}

int8_t ZuHalf::short2byte0(int16_t code) {
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint16_t>(code) >> 8));
}

int8_t ZuHalf::short2byte1(int16_t code) {
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint16_t>(code) & 0xFF));
}

int16_t ZuHalf::bytes2short(int8_t byte0, int8_t byte1) {
    // The uint8_t step prevents sign extension: bytes 60 and -1 join to 0x3CFF, where a widened -1
    // would overwrite the high byte.
    const auto hi = static_cast<uint16_t>(static_cast<uint8_t>(byte0));
    const auto lo = static_cast<uint16_t>(static_cast<uint8_t>(byte1));
    return static_cast<int16_t>(static_cast<uint16_t>((hi << 8) | lo));
}

} // namespace zupkg::fund::half
