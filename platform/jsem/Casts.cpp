// Real to integer as the platform does it: truncation toward zero, saturation
// at the target's limits, 0 for NaN. Every comparison is made on the real
// before any conversion, so no out-of-range static_cast (undefined in C++)
// ever happens.
#include "jsem/Casts.hpp"

#include <cmath>
#include <limits>

namespace jsem {
namespace {

template <class I> I realToInteger(double v) {
    if (std::isnan(v)) return 0;
    // Both limits of a 32-bit integer are exact doubles; for 64 bits the
    // maximum rounds up to 2^63, which is already out of range.
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(v); // truncates toward zero, now in range
}

} // namespace

int32_t d2i(double v) { return realToInteger<int32_t>(v); }
int64_t d2l(double v) { return realToInteger<int64_t>(v); }
int32_t f2i(float v) { return realToInteger<int32_t>(static_cast<double>(v)); }
int64_t f2l(float v) { return realToInteger<int64_t>(static_cast<double>(v)); }

} // namespace jsem
