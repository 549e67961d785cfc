// ZuMath: densities, error functions, counting and profile functions.
#include <cmath>
#include <limits>

#include "jsem/Arith.hpp"
#include "jsem/Casts.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"

namespace zupkg::tk::Stdlib {

using fund::debug::ZuDebug;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;
// The product of pi and the square root of 2, which makes the area under lorentz equal 1.
constexpr double kPiSqrt2 = 4.442882938158366;

} // namespace

// Normal density with mean mu; sigma must be positive. One sigma from the mean, d is 1 and the
// exponential is exp(-0.5), about 0.607 of the peak.
double ZuMath::gauss(double x, double mu, double sigma) {
    const double d = (x - mu) / sigma;
    return std::exp(-d * d / 2.0) / (sigma * R2PI);
}

// Takes the logarithm of the finished density, so where exp underflows to 0, as at 40 sigma with
// exp(-800), the result is minus infinity.
double ZuMath::logGauss(double x, double mu, double sigma) {
    return std::log(gauss(x, mu, sigma));
}

double ZuMath::gauss(double, double, double, double, double) {
    ZuDebug::println("ERROR : プログラムを修正して下さい");
    return 0.0;
}

double ZuMath::logGauss(double, double, double, double, double) {
    ZuDebug::println("ERROR : プログラムを修正して下さい");
    return -std::numeric_limits<double>::infinity();
}

double ZuMath::integGauss(double) {
    ZuDebug::println("Not Used");
    return 0.0;
}

// Approximates 1 - erf for the absolute value as t times an exponential, with a polynomial in t
// inside the exponent, then restores the sign because erf is odd. At 0, t is 1 and p is about
// 1.26551226, so the result is about -3e-8 rather than exactly 0.
double ZuMath::erf(double value) {
    const double a = std::abs(value);
    const double t = 1.0 / (1.0 + 0.5 * a);
    const double p =
        t * (t * (t * (t * (t * (t * (t * (t * (t * 0.17087277 - 0.82215223) + 1.48851587) - 1.13520398) +
                                 0.27886807) -
                            0.18628806) +
                       0.09678418) +
                  0.37409196) +
             1.00002368);
    const double y = t * std::exp(-value * value - 1.26551223 + p);
    return value >= 0.0 ? 1.0 - y : -(1.0 - y);
}

// A shorter approximation than erf, with a cubic in t outside the exponential. At 0 the three
// coefficients add up to 1, which gives 0.
double ZuMath::erf2(double value) {
    const double t = 1.0 / (1.0 + 0.47047 * std::abs(value));
    const double y = t * (t * (t * 0.7478556 - 0.0958798) + 0.3480242) * std::exp(-value * value);
    return value >= 0.0 ? 1.0 - y : -(1.0 - y);
}

double ZuMath::erfmiz(double, double, double) {
    return 0.0;
}

double ZuMath::cauchy(double x, double x0, double gamma) {
    const double d = (x - x0) / gamma;
    return 1.0 / (gamma * kPi * (d * d + 1.0));
}

// Falls to half its peak at x = w times the square root of 2, where c * c * 0.5 is 1.
double ZuMath::lorentz(double x, double w) {
    const double c = x / w;
    return 1.0 / (c * c * 0.5 + 1.0) / (w * kPiSqrt2);
}

// For k = 2 and lambda = 3 this is exp(-3) * 9 / 2, about 0.224.
double ZuMath::poisson(double k, double lambda) {
    const double a = jsem::power(kE, -lambda);
    const double b = jsem::power(lambda, k);
    const int32_t m = jsem::d2i(k);
    double g = 1.0;
    for (int32_t i = 1; i <= m && !std::isinf(g); ++i)
        g *= i;
    // Once the factorial has overflowed to infinity, a finite numerator gives 0.
    return a * b / g;
}

// A count of 0 or less skips the loop and gives 1; 5 gives 120.
double ZuMath::factorial(int32_t count) {
    double g = 1.0;
    // Past 170 the product stays infinite, so the loop may end there.
    for (int32_t i = 1; i <= count && !std::isinf(g); ++i)
        g *= i;
    return g;
}

double ZuMath::sigmoid(double x, double gain, double x0) {
    return 1.0 / (std::exp(-gain * (x - x0)) + 1.0);
}

// The first cosine runs through f full periods as u goes from u0 to u1, so u0 and u1 must differ.
// With f = 1, halfway between them it is cos(pi) = -1.
double ZuMath::cosAltitudeIn2DPole(double u, double v, double u0, double u1, double f, double g) {
    return u * std::cos(2.0 * kPi * f * (u - u0) / (u1 - u0)) * std::cos(v * g);
}

} // namespace zupkg::tk::Stdlib
