// Densities, error functions and counting functions; erf against Python's math.erf.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "support/NumpyOracle.hpp"
#include "jsem/PrintStream.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"

using zupkg::fund::debug::ZuDebug;
using zupkg::tk::Stdlib::ZuMath;

// Pins the densities, counting functions and error functions to known values, including what they
// return outside their usual domain. The two erf approximations are compared with Python over a
// grid, each within its own error bound. The last test captures the ZuDebug printer to check the
// messages of functions that only return a fixed result.
TEST(ZuMathStatistics, Densities) {
    EXPECT_EQ(ZuMath::gauss(0, 0, 1), 0.3989422804014327);
    // A negative deviation is not rejected; it just turns the sign of the density.
    EXPECT_LT(ZuMath::gauss(0, 0, -1), 0.0);
    // At the mean with zero deviation the formula becomes 0/0.
    EXPECT_TRUE(std::isnan(ZuMath::gauss(2, 2, 0)));
    // The density exp(-5000) underflows to 0 before its logarithm is taken, hence minus infinity
    // and not about -5001.
    EXPECT_EQ(ZuMath::logGauss(100, 0, 1), -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(ZuMath::logGauss(0, 0, 1), std::log(0.3989422804014327));
    EXPECT_DOUBLE_EQ(ZuMath::cauchy(1, 1, 2), 1.0 / (2 * 3.141592653589793));
    EXPECT_DOUBLE_EQ(ZuMath::lorentz(0, 1), 1.0 / 4.442882938158366);
    // At the midpoint the exponent is zero, so the gain of 17 has no influence.
    EXPECT_EQ(ZuMath::sigmoid(3, 17, 3), 0.5);
    EXPECT_DOUBLE_EQ(ZuMath::cosAltitudeIn2DPole(2, 0, 0, 4, 1, 5), 2 * std::cos(3.141592653589793));
}

TEST(ZuMathStatistics, CountingFunctions) {
    EXPECT_EQ(ZuMath::factorial(0), 1.0);
    EXPECT_EQ(ZuMath::factorial(-3), 1.0);
    EXPECT_EQ(ZuMath::factorial(5), 120.0);
    // 170! is the largest factorial that a double can hold.
    EXPECT_TRUE(std::isinf(ZuMath::factorial(171)));
    // 1 to the power 2.5 over 2!, not the gamma function.
    EXPECT_EQ(ZuMath::poisson(2.5, 1), std::pow(2.718281828459045, -1.0) / 2.0);
    EXPECT_DOUBLE_EQ(ZuMath::poisson(3, 2), std::exp(-2.0) * 8 / 6);
}

TEST(ZuMathStatistics, ErrorFunctions) {
    // The approximation misses zero slightly at the origin, within the 1.2e-7 allowed below.
    EXPECT_EQ(ZuMath::erf(0), -3.0000000483809686e-08);
    EXPECT_EQ(ZuMath::erf2(0), 0.0);
    // Exact equality holds because negative arguments mirror the positive branch.
    EXPECT_EQ(ZuMath::erf(-0.7), -ZuMath::erf(0.7));
    EXPECT_EQ(ZuMath::erfmiz(1, 2, 3), 0.0);

    std::vector<double> xs;
    for (int i = 0; i <= 1200; ++i)
        xs.push_back(-6.0 + i * 0.01);
    const std::vector<double> expected = testsupport::runOracle(R"(
import sys, math
for line in open(sys.argv[1]):
    print(repr(math.erf(float(line))))
)",
                                                                  xs);
    // Must stop the test on a mismatch, since the loop indexes both arrays by the size of xs.
    ASSERT_EQ(expected.size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(ZuMath::erf(xs[i]), expected[i], 1.2e-7) << xs[i];
        EXPECT_NEAR(ZuMath::erf2(xs[i]), expected[i], 2.5e-5) << xs[i];
    }
}

TEST(ZuMathStatistics, PlaceholdersPrintOnEveryCall) {
    auto sink = std::make_shared<jsem::StringPrintStream>();
    const ZuDebug::Printer saved = ZuDebug::getPrinter();
    ZuDebug::setPrinter(sink);
    // Called twice to show that the message is repeated on each call, not printed once.
    EXPECT_EQ(ZuMath::gauss(1, 2, 3, 4, 5), 0.0);
    EXPECT_EQ(ZuMath::gauss(1, 2, 3, 4, 5), 0.0);
    EXPECT_EQ(ZuMath::logGauss(1, 2, 3, 4, 5), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ZuMath::integGauss(1), 0.0);
    ZuDebug::setPrinter(saved);
    const std::string line = "ERROR : プログラムを修正して下さい" + ZuDebug::LSEP;
    EXPECT_EQ(sink->text(), line + line + line + "Not Used" + ZuDebug::LSEP);
}
