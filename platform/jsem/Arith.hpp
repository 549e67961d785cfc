// Integer division and remainder as the platform has them: toward zero, the
// most negative value divided by -1 wraps, and a zero divisor raises
// ArithmeticError ("/ by zero") instead of trapping. Every integer division
// on values from outside goes through these.
#pragma once

#include <cstdint>

namespace jsem {

int32_t idiv(int32_t a, int32_t b);
int32_t irem(int32_t a, int32_t b);
int64_t ldiv(int64_t a, int64_t b);
int64_t lrem(int64_t a, int64_t b);

} // namespace jsem
