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

// x to the power y as the platform has it: NaN when y is NaN, and when |x| is
// 1 and y infinite (C's pow gives 1 there); otherwise C's pow.
double power(double x, double y);

} // namespace jsem
