// Conversions as the platform does them: a real to an integer truncates
// toward zero, saturates at the target's limits and gives 0 for NaN; integer
// narrowing keeps the low bits (two's complement).
#pragma once

#include <cstdint>

namespace jsem {

int32_t d2i(double v);
int64_t d2l(double v);
int32_t f2i(float v);
int64_t f2l(float v);

inline int32_t l2i(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int16_t i2s(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
inline int8_t i2b(int32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(v))); }
inline uint16_t i2c(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v)); }

} // namespace jsem
