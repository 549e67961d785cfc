// Reals written without a format: every row of the oracle table, plus the
// shape rules around the plain/exponent boundaries and the float-vs-double
// distinction.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "jsem/Decode.hpp"
#include "jsem/NumberText.hpp"
#include "support/TestSupport.hpp"

namespace {

TEST(NumberText, MatchesEveryOracleRow) {
    const auto rows = testsupport::readTsv("oracles/numbertext.tsv");
    ASSERT_GE(rows.size(), 400u);
    int failures = 0, doubles = 0, floats = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const uint64_t bits = std::stoull(row[1], nullptr, 16);
        std::string got;
        if (row[0] == "double") {
            got = jsem::numberText(std::bit_cast<double>(bits));
            ++doubles;
        } else if (row[0] == "float") {
            got = jsem::numberText(std::bit_cast<float>(static_cast<uint32_t>(bits)));
            ++floats;
        } else {
            ADD_FAILURE() << "unknown kind " << row[0];
            continue;
        }
        if (got != row[2]) {
            ++failures;
            ADD_FAILURE() << row[0] << " bits " << row[1] << ": expected \"" << row[2] << "\", got \"" << got
                          << "\"";
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(doubles, 0);
    EXPECT_GT(floats, 0);
}

struct DoubleCase {
    double v;
    const char* text;
};

TEST(NumberText, DoubleShapes) {
    const DoubleCase cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-1.5, "-1.5"},
        {100.0, "100.0"},
        {0.001, "0.001"},
        {0.0012, "0.0012"},
        {9.999999999999998e-4, "9.999999999999998E-4"},
        {1.0e-4, "1.0E-4"},
        {1.2345e-5, "1.2345E-5"},
        {9999999.0, "9999999.0"},
        {9999999.999999998, "9999999.999999998"},
        {1.0e7, "1.0E7"},
        {1.25e7, "1.25E7"},
        {123456.789, "123456.789"},
        {1.0e21, "1.0E21"},
        {1.0e-300, "1.0E-300"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014E-308"},
        // The shortest text that reads back: one digit here, where a
        // two-digit "4.9E-324" would read back as well.
        {std::numeric_limits<double>::denorm_min(), "5.0E-324"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsem::numberText(c.v), c.text) << "value " << c.text;
}

TEST(NumberText, FloatUsesItsOwnDigits) {
    EXPECT_EQ(jsem::numberText(1.1f), "1.1");
    EXPECT_EQ(jsem::numberText(static_cast<double>(1.1f)), "1.100000023841858");
    EXPECT_EQ(jsem::numberText(0.1f), "0.1");
    EXPECT_EQ(jsem::numberText(-0.0f), "-0.0");
    EXPECT_EQ(jsem::numberText(1.0e7f), "1.0E7");
    EXPECT_EQ(jsem::numberText(9999999.0f), "9999999.0");
    EXPECT_EQ(jsem::numberText(1.0e-3f), "0.001");
    EXPECT_EQ(jsem::numberText(std::numeric_limits<float>::max()), "3.4028235E38");
    EXPECT_EQ(jsem::numberText(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(jsem::numberText(-std::numeric_limits<float>::infinity()), "-Infinity");
}

// The text reads back to the same value (the defining property), over a
// spread of magnitudes.
TEST(NumberText, ReadsBack) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double d = std::bit_cast<double>(state);
        if (std::isnan(d)) continue;
        std::string t = jsem::numberText(d);
        auto back = jsem::parseDouble(t);
        ASSERT_TRUE(back.has_value()) << t;
        ASSERT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(d)) << t;
        float f = std::bit_cast<float>(static_cast<uint32_t>(state >> 32));
        if (std::isnan(f)) continue;
        std::string ft = jsem::numberText(f);
        auto fback = jsem::parseFloat(ft);
        ASSERT_TRUE(fback.has_value()) << ft;
        ASSERT_EQ(std::bit_cast<uint32_t>(*fback), std::bit_cast<uint32_t>(f)) << ft;
    }
}

} // namespace
