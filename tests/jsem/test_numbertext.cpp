// Reals written without a format: every row of the oracle table, plus the
// shape rules around the plain/exponent boundaries and the float-vs-double
// distinction.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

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
        // One-digit shortest texts: a closer two-digit decimal that reads
        // back wins, as among the smallest subnormals; elsewhere the digit
        // stays.
        {std::numeric_limits<double>::denorm_min(), "4.9E-324"},
        {2 * std::numeric_limits<double>::denorm_min(), "9.9E-324"},
        {4 * std::numeric_limits<double>::denorm_min(), "2.0E-323"},
        {-std::numeric_limits<double>::denorm_min(), "-4.9E-324"},
        {9.0e15, "9.0E15"},
        {1.0e23, "1.0E23"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsem::numberText(c.v), c.text) << "value " << c.text;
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
    EXPECT_EQ(jsem::numberText(std::numeric_limits<float>::denorm_min()), "1.4E-45");
    EXPECT_EQ(jsem::numberText(2 * std::numeric_limits<float>::denorm_min()), "2.8E-45");
    EXPECT_EQ(jsem::numberText(8 * std::numeric_limits<float>::denorm_min()), "1.1E-44");
    EXPECT_EQ(jsem::numberText(1.0e-40f), "1.0E-40");
    EXPECT_EQ(jsem::numberText(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(jsem::numberText(-std::numeric_limits<float>::infinity()), "-Infinity");
}

// The digits and exponent of every value whose shortest text has one digit
// or lies among the subnormals, against exact rational arithmetic in Python:
// the closest of the shortest decimals that read back, and where that has
// one digit, the closest of the one- and two-digit ones.
const char* kDigitsOracle = R"(
import math, struct, sys
from decimal import Context, Decimal, ROUND_HALF_EVEN
from fractions import Fraction

def value(kind, bits):
    if kind == 'double':
        return struct.unpack('>d', struct.pack('>Q', bits))[0]
    return struct.unpack('>f', struct.pack('>I', bits))[0]

def chosen(kind, bits):
    x = value(kind, bits)
    below, above = value(kind, bits - 1), value(kind, bits + 1)
    lo, hi, fx = (Fraction(below) + Fraction(x)) / 2, (Fraction(above) + Fraction(x)) / 2, Fraction(x)
    even = bits % 2 == 0
    def reads_back(d):
        f = Fraction(d)
        return lo < f < hi or (even and (f == lo or f == hi))
    def nearest(length):
        return Context(prec=length, rounding=ROUND_HALF_EVEN).plus(Decimal(x))
    length = next(n for n in range(1, 18) if reads_back(nearest(n)))
    best = nearest(length)
    if length == 1:
        two = nearest(2)
        if reads_back(two) and abs(Fraction(two) - fx) < abs(Fraction(best) - fx):
            best = two
    sign, digits, exp = best.normalize().as_tuple()
    text = ''.join(map(str, digits))
    return text, exp + len(digits) - 1

for line in sys.stdin:
    kind, bits = line.split()
    text, exp = chosen(kind, int(bits, 16))
    print(kind, bits, text, exp)
)";

// The significant digits (no trailing zeros) and the exponent of the first
// one, from the exponent form of a positive value's text.
std::pair<std::string, int> digitsOf(const std::string& text) {
    const size_t e = text.find('E');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return {digits, std::stoi(text.substr(e + 1))};
}

// The value of the kind nearest to d x 10^e (subnormals included).
template <class T> T nearestTo(int d, int e) {
    const std::string text = std::to_string(d) + "e" + std::to_string(e);
    T v{};
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

TEST(NumberText, OneDigitShortestTextsAgainstExactArithmetic) {
    // The first subnormals of each kind, and the value nearest to each
    // one-digit decimal d x 10^e written in exponent form.
    std::string input;
    auto add = [&](const char* kind, uint64_t bits) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(bits));
        input += std::string(kind) + " " + hex + "\n";
    };
    for (uint64_t k = 1; k <= 300; ++k) {
        add("double", k);
        add("float", k);
    }
    for (int e = -323; e <= 308; ++e)
        for (int d = 1; d <= 9; ++d) {
            if (e >= -3 && e < 7) continue;
            const double v = nearestTo<double>(d, e);
            if (v != 0 && std::isfinite(v)) add("double", std::bit_cast<uint64_t>(v));
        }
    for (int e = -45; e <= 38; ++e)
        for (int d = 1; d <= 9; ++d) {
            if (e >= -3 && e < 7) continue;
            const float v = nearestTo<float>(d, e);
            if (v != 0 && std::isfinite(v)) add("float", std::bit_cast<uint32_t>(v));
        }
    const auto r = testsupport::runPython(kDigitsOracle, {}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    int checked = 0, twoDigit = 0;
    std::string kind, hex, digits;
    int exp = 0;
    while (lines >> kind >> hex >> digits >> exp) {
        const uint64_t bits = std::stoull(hex, nullptr, 16);
        const std::string text = kind == "double"
                                     ? jsem::numberText(std::bit_cast<double>(bits))
                                     : jsem::numberText(std::bit_cast<float>(static_cast<uint32_t>(bits)));
        EXPECT_EQ(digitsOf(text), std::make_pair(digits, exp)) << kind << " bits " << hex << ": " << text;
        ++checked;
        if (digits.size() == 2 && bits <= 300) ++twoDigit;
    }
    EXPECT_GT(checked, 6000);
    // The rule bites among the subnormals; the count keeps the oracle honest.
    EXPECT_GT(twoDigit, 10);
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
