// The reals of a row's line give exactly the formatter's text, whatever the
// format, over values chosen to meet every rounding and notation boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "jsem/Format.hpp"
#include "zupkg/fund/csd/CSDRealText.hpp"

using zupkg::fund::csd::appendRealText;

// Every text is appended to a string that already holds "x", so the comparison also proves that
// appendRealText adds to its target and leaves what was there alone.
TEST(CSDRealText, MatchesTheFormatter) {
    // At five significant digits 99999.4 stays 99999 while 99999.5 rounds up to 100000, and
    // 0.000099999 stays below 0.0001 while 0.00009999951 rounds up to it. The choice between plain
    // and exponent notation must therefore follow the rounded value.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  0.125,
                                  1.005,
                                  9.99995,
                                  99999.5,
                                  99999.4,
                                  100000.0,
                                  0.0001,
                                  0.000099999,
                                  0.00009999951,
                                  1e-5,
                                  12345.65,
                                  2.1666666666666665,
                                  1e300,
                                  -1e-300,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    // The fixed seed gives the same values on each run with the same library, so a mismatch can be
    // reproduced.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 20000; ++i)
        values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    for (int i = 0; i < 2000; ++i) { // halves at the fifth digit
        // The added 0.000005 is half of the last kept decimal: 2.5 becomes about 2.500005, next to
        // the tie between 2.50000 and 2.50001 under %1.5f.
        const double d = std::round(mantissa(rng) * 1e5) / 1e5 + 0.000005;
        values.push_back(d);
    }
    const char* formats[] = {"%1.5g",  "%g",  "%.3g",   "%12.4g", "%.0g",
                             "%1.17g", "%3g", "%-8.3g", "%08.3g", "%1.5f"};
    for (const char* f : formats) {
        for (double v : values) {
            std::string ours = "x";
            appendRealText(ours, v, f);
            EXPECT_EQ(ours, "x" + jsem::format(f, v)) << f << " " << v;
            // Stops at the first mismatch, since a common error could otherwise be reported for up
            // to 220240 pairs.
            if (::testing::Test::HasFailure()) return;
        }
    }
}
