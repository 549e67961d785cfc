// Conversions as the platform does them: a real to an integer truncates
// toward zero, saturates at the target's limits and gives 0 for NaN; integer
// narrowing keeps the low bits (two's complement).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace jsem {

// Every comparison is made on the real before any conversion, so no
// out-of-range static_cast (undefined in C++) ever happens. Inline: these run
// once per element in the image and matrix loops.
template <class I> inline I realToInteger(double v) {
    if (std::isnan(v)) return 0;
    // Both limits of a 32-bit integer are exact doubles; for 64 bits the
    // maximum rounds up to 2^63, which is already out of range.
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(v); // truncates toward zero, now in range
}

inline int32_t d2i(double v) { return realToInteger<int32_t>(v); }
inline int64_t d2l(double v) { return realToInteger<int64_t>(v); }
inline int32_t f2i(float v) { return realToInteger<int32_t>(static_cast<double>(v)); }
inline int64_t f2l(float v) { return realToInteger<int64_t>(static_cast<double>(v)); }

inline int32_t l2i(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int16_t i2s(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
inline int8_t i2b(int32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(v))); }
inline uint16_t i2c(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v)); }

} // namespace jsem
