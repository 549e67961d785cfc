// Integer division and remainder as the platform has them. C++ traps (or is
// undefined) on a zero divisor and on the most negative value divided by -1;
// both are decided here before the operator is applied.
#include "jsem/Arith.hpp"

#include <cmath>

#include <limits>

#include "jsem/Failure.hpp"

namespace jsem {
namespace {

[[noreturn]] void divideByZero() { throw ArithmeticError("/ by zero"); }

template <class I> I quotient(I a, I b) {
    if (b == 0) divideByZero();
    if (b == -1) return a == std::numeric_limits<I>::min() ? a : static_cast<I>(-a);
    return static_cast<I>(a / b);
}

template <class I> I remainder(I a, I b) {
    if (b == 0) divideByZero();
    if (b == -1) return 0;
    return static_cast<I>(a % b);
}

} // namespace

int32_t idiv(int32_t a, int32_t b) { return quotient(a, b); }
int32_t irem(int32_t a, int32_t b) { return remainder(a, b); }
int64_t ldiv(int64_t a, int64_t b) { return quotient(a, b); }
int64_t lrem(int64_t a, int64_t b) { return remainder(a, b); }

double power(double x, double y) {
    if (std::isnan(y)) return std::nan("");
    if (std::isinf(y) && std::fabs(x) == 1.0) return std::nan("");
    return std::pow(x, y);
}

} // namespace jsem
