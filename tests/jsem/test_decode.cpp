// Number text to number: the integer decode of cell typing, plain decimal
// integers, and the real grammar, as tables; then the raising forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"

namespace {

constexpr int64_t I64MIN = std::numeric_limits<int64_t>::min();
constexpr int64_t I64MAX = std::numeric_limits<int64_t>::max();

// Both integer tables use this row. lo and hi are inclusive, as 127 passes and 128 fails with hi
// 127, and an empty expected means the text must be refused.
struct IntCase {
    const char* text;
    int64_t lo, hi;
    std::optional<int64_t> expected;
};

// The sign comes first, then the prefix that picks the base: 0x, 0X or # is hexadecimal, a leading
// 0 before more digits is octal, anything else decimal. So "-010" is -8, "08" is refused because 8
// is no octal digit, and "0x-1" is refused because its sign comes too late. Blanks are not
// trimmed.
TEST(Decode, IntegerDecodeTable) {
    const std::optional<int64_t> bad;
    // The range applies to the signed value, not to a bit pattern: "0x80" is 128 and fails for a
    // byte, whereas "-0x80" is -128 and passes. The same holds at 64 bits, where the magnitude
    // 2^63 is valid only with a minus sign; the long octal row is 8^21, that same magnitude.
    const IntCase cases[] = {
        {"5", -128, 127, 5},
        {"0", -128, 127, 0},
        {"-0", -128, 127, 0},
        {"+7", -128, 127, 7},
        {"010", -128, 127, 8},
        {"-010", -128, 127, -8},
        {"00", -128, 127, 0},
        {"0777", I64MIN, I64MAX, 511},
        {"08", I64MIN, I64MAX, bad},
        {"09", I64MIN, I64MAX, bad},
        {"0x1F", I64MIN, I64MAX, 31},
        {"0X1f", I64MIN, I64MAX, 31},
        {"#ff", I64MIN, I64MAX, 255},
        {"#ff", -128, 127, bad},
        {"#ff", -32768, 32767, 255},
        {"-#ff", I64MIN, I64MAX, -255},
        {"-0x80", -128, 127, -128},
        {"0x80", -128, 127, bad},
        {"-129", -128, 127, bad},
        {"127", -128, 127, 127},
        {"128", -128, 127, bad},
        {"0x10f", -128, 127, bad},
        {"0x10f", -32768, 32767, 271},
        {"300", -32768, 32767, 300},
        {"70000", -2147483648LL, 2147483647LL, 70000},
        {"-2147483648", -2147483648LL, 2147483647LL, -2147483648LL},
        {"2147483648", -2147483648LL, 2147483647LL, bad},
        {"5000000000", I64MIN, I64MAX, 5000000000LL},
        {"9223372036854775807", I64MIN, I64MAX, I64MAX},
        {"-9223372036854775808", I64MIN, I64MAX, I64MIN},
        {"9223372036854775808", I64MIN, I64MAX, bad},
        {"-9223372036854775809", I64MIN, I64MAX, bad},
        {"0x7fffffffffffffff", I64MIN, I64MAX, I64MAX},
        {"-0x8000000000000000", I64MIN, I64MAX, I64MIN},
        {"0x8000000000000000", I64MIN, I64MAX, bad},
        {"0xffffffffffffffffff", I64MIN, I64MAX, bad},
        {"99999999999999999999999", I64MIN, I64MAX, bad},
        {"-01000000000000000000000", I64MIN, I64MAX, I64MIN},
        {"", I64MIN, I64MAX, bad},
        {"+", I64MIN, I64MAX, bad},
        {"-", I64MIN, I64MAX, bad},
        {"--1", I64MIN, I64MAX, bad},
        {"+-1", I64MIN, I64MAX, bad},
        {"0x", I64MIN, I64MAX, bad},
        {"#", I64MIN, I64MAX, bad},
        {"0x-1", I64MIN, I64MAX, bad},
        {"0-1", I64MIN, I64MAX, bad},
        {"0xg", I64MIN, I64MAX, bad},
        {" 12 ", I64MIN, I64MAX, bad},
        {"12 ", I64MIN, I64MAX, bad},
        {"1_000", I64MIN, I64MAX, bad},
        {"1,5", I64MIN, I64MAX, bad},
        {"1e3", I64MIN, I64MAX, bad},
        {"1.0", I64MIN, I64MAX, bad},
        {"0x1p3", I64MIN, I64MAX, bad},
        {"NaN", I64MIN, I64MAX, bad},
        {"TRUE", I64MIN, I64MAX, bad},
        {"abcf", I64MIN, I64MAX, bad},
        {"0b101", I64MIN, I64MAX, bad},
        {"\xd9\xa3", I64MIN, I64MAX, bad}, // a non-ASCII digit
    };
    for (const auto& c : cases) {
        auto got = jsem::decodeInteger(c.text, c.lo, c.hi);
        // Comparing the optionals checks presence and value together, so a refusal cannot pass for
        // a parsed 0.
        EXPECT_EQ(got, c.expected) << "decodeInteger(\"" << c.text << "\", " << c.lo << ", " << c.hi << ")";
    }
}

// Here a leading zero has no meaning: "010" is 10 and "08" is 8, where decodeInteger gives 8 and a
// refusal. Base prefixes are refused, but a sign of either kind is still accepted.
TEST(Decode, PlainDecimalTable) {
    const std::optional<int64_t> bad;
    const IntCase cases[] = {
        {"0", I64MIN, I64MAX, 0},
        {"42", I64MIN, I64MAX, 42},
        {"+42", I64MIN, I64MAX, 42},
        {"-42", I64MIN, I64MAX, -42},
        {"010", I64MIN, I64MAX, 10},
        {"08", I64MIN, I64MAX, 8},
        {"-9223372036854775808", I64MIN, I64MAX, I64MIN},
        {"9223372036854775808", I64MIN, I64MAX, bad},
        {"2147483648", -2147483648LL, 2147483647LL, bad},
        {"0x10", I64MIN, I64MAX, bad},
        {"#10", I64MIN, I64MAX, bad},
        {"", I64MIN, I64MAX, bad},
        {"-", I64MIN, I64MAX, bad},
        {" 1", I64MIN, I64MAX, bad},
        {"1.", I64MIN, I64MAX, bad},
    };
    for (const auto& c : cases) {
        auto got = jsem::parseDecimal(c.text, c.lo, c.hi);
        EXPECT_EQ(got, c.expected) << "parseDecimal(\"" << c.text << "\")";
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// value is not read when ok is false, so the 0 in those rows says nothing.
struct RealCase {
    const char* text;
    bool ok;
    double value; // compared by bits (NaN with NaN, -0.0 apart from 0.0)
};

// The NaN check must come first: "NaN" and "-NaN" may yield different bit patterns, which the bit
// comparison would tell apart.
bool sameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Blanks and control characters such as \x01 are trimmed at both ends but not within, so "1.5 f"
// fails. One f, F, d or D may follow a number, but not NaN or Infinity, whose spelling is exact. A
// hexadecimal real needs its p exponent, so "0x1e3" fails: there the e is a digit.
TEST(Decode, DoubleGrammarTable) {
    // The extreme rows pin rounding to nearest, ties to even. "0x1p-1075" is exactly half the
    // smallest subnormal and goes to 0; "0x1.00000000000008p0" is halfway between 1.0 and its
    // successor and stays 1.0, but a nonzero digit far behind, as in the next row, sends it up. So
    // digits past the precision cannot simply be dropped. The range is judged on the whole value:
    // "0.00000001e316" is 1e308, not an overflow, and "0e999999" is 0.
    const RealCase cases[] = {
        {"1e3", true, 1000.0},
        {"5.", true, 5.0},
        {".5", true, 0.5},
        {"1.5f", true, 1.5},
        {"2d", true, 2.0},
        {"2D", true, 2.0},
        {"2F", true, 2.0},
        {" 12 ", true, 12.0},
        {"\t\n12\r\x01", true, 12.0},
        {"08", true, 8.0},
        {"010", true, 10.0},
        {"NaN", true, kNaN},
        {"-NaN", true, kNaN},
        {"+NaN", true, kNaN},
        {"Infinity", true, kInf},
        {"+Infinity", true, kInf},
        {"-Infinity", true, -kInf},
        {" -Infinity ", true, -kInf},
        {"-0", true, -0.0},
        {"-0.0", true, -0.0},
        {"+0", true, 0.0},
        {"1E+3", true, 1000.0},
        {"1e-3", true, 0.001},
        {"1.e2", true, 100.0},
        {".5e1", true, 5.0},
        {"1e3f", true, 1000.0},
        {"0.1", true, 0.1},
        {"9223372036854775808", true, 9223372036854775808.0},
        {"4.9e-324", true, std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", true, std::numeric_limits<double>::max()},
        {"1e309", true, kInf},
        {"-1e309", true, -kInf},
        {"1e400000000000000000000", true, kInf},
        {"0.00000001e316", true, 1e308},
        {"1e-400", true, 0.0},
        {"-1e-400", true, -0.0},
        {"2.4703282292062327e-324", true, 0.0},
        {"1000e-326", true, 1e-323},
        {"0e999999", true, 0.0},
        {"0x1p3", true, 8.0},
        {"0x1.8p1", true, 3.0},
        {"0x1.8p1f", true, 3.0},
        {"0X.8P1", true, 1.0},
        {"0x8.p-3d", true, 1.0},
        {"-0x1p-1074", true, -std::numeric_limits<double>::denorm_min()},
        {"0x1p-1075", true, 0.0},
        {"0x1p1024", true, kInf},
        {"0x1.fffffffffffffp1023", true, std::numeric_limits<double>::max()},
        {"0x1.00000000000008p0", true, 1.0},
        {"0x1.000000000000080000001p0", true, 1.0000000000000002},
        {"", false, 0},
        {"   ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"--1", false, 0},
        {"+-1", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"e5", false, 0},
        {".e5", false, 0},
        {"1.2.3", false, 0},
        {"1e3.5", false, 0},
        {"1e3e4", false, 0},
        {"abcf", false, 0},
        {"f", false, 0},
        {"1ff", false, 0},
        {"1fd", false, 0},
        {"1,5", false, 0},
        {"1_000", false, 0},
        {"1 000", false, 0},
        {"TRUE", false, 0},
        {"inf", false, 0},
        {"INF", false, 0},
        {"infinity", false, 0},
        {"nan", false, 0},
        {"NAN", false, 0},
        {"nan(123)", false, 0},
        {"NaNf", false, 0},
        {"NaNd", false, 0},
        {"Infinityf", false, 0},
        {"NaN1", false, 0},
        {"0x1", false, 0},
        {"0x1.8", false, 0},
        {"0x1p", false, 0},
        {"0xp3", false, 0},
        {"0x.p3", false, 0},
        {"0x1e3", false, 0},
        {"0x1g", false, 0},
        {"0x", false, 0},
        {"1p3", false, 0},
        {"#10", false, 0},
        {"1.5 f", false, 0},
        {"\xc2\xa0" "1", false, 0}, // U+00A0 is not trimmed
    };
    for (const auto& c : cases) {
        auto got = jsem::parseDouble(c.text);
        if (!c.ok) {
            // gtest evaluates the streamed message only on a failed check, so *got is read here
            // only when a value exists.
            EXPECT_FALSE(got.has_value()) << "parseDouble(\"" << c.text << "\") gave " << *got;
            continue;
        }
        // ASSERT, because the next check dereferences got; on failure it also ends the test, and
        // the remaining rows are not tried.
        ASSERT_TRUE(got.has_value()) << "parseDouble(\"" << c.text << "\") failed";
        EXPECT_TRUE(sameDouble(*got, c.value)) << "parseDouble(\"" << c.text << "\") gave " << *got;
    }
}

struct FloatCase {
    const char* text;
    bool ok;
    float value;
};

// The float limits decide here: "3.4028236e38" lies past the midpoint above the largest float and
// becomes infinite, "1e-45" is more than half the smallest subnormal and rounds up to it, and
// "-1e-46f" goes to 0 with its sign kept. The exact midpoint 1 + 2^-24 goes to the even 1.0, while
// a text just above it must go up to 1 + 2^-23.
TEST(Decode, FloatGrammarTable) {
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    const FloatCase cases[] = {
        {"1.5f", true, 1.5f},
        {"1.1", true, 1.1f},
        {"0.1f", true, 0.1f},
        {"2d", true, 2.0f},
        {" 12 ", true, 12.0f},
        {"1e3", true, 1000.0f},
        {"NaN", true, fNaN},
        {"-Infinity", true, -fInf},
        {"3.4028235e38", true, std::numeric_limits<float>::max()},
        {"3.4028236e38", true, fInf},
        {"1e39", true, fInf},
        {"1e-45", true, std::numeric_limits<float>::denorm_min()},
        {"1e-46", true, 0.0f},
        {"-1e-46f", true, -0.0f},
        {"0x1.8p1f", true, 3.0f},
        {"0x1p-149", true, std::numeric_limits<float>::denorm_min()},
        {"0x1p128", true, fInf},
        // Read directly as a float: through a double this text would round
        // twice and give 1.0000001f.
        {"1.00000005960464477539062500001", true, 1.00000011920928955078125f},
        {"1.000000059604644775390625", true, 1.0f},
        {"NaNf", false, 0},
        {"abcf", false, 0},
        {"1,5f", false, 0},
        {"f", false, 0},
        {"", false, 0},
        {"inf", false, 0},
        {"0x1f", false, 0},
    };
    for (const auto& c : cases) {
        auto got = jsem::parseFloat(c.text);
        if (!c.ok) {
            EXPECT_FALSE(got.has_value()) << "parseFloat(\"" << c.text << "\") gave " << *got;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << "parseFloat(\"" << c.text << "\") failed";
        // NaN has no single bit pattern, so it is tested by kind; the bit comparison for the rest
        // keeps -0.0f apart from 0.0f.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(*got)) << c.text;
        else
            EXPECT_EQ(std::bit_cast<uint32_t>(*got), std::bit_cast<uint32_t>(c.value))
                << "parseFloat(\"" << c.text << "\") gave " << *got;
    }
}

// A long significand still rounds correctly.
TEST(Decode, LongSignificand) {
    // The text is 1e-401 times 1e401. Either factor alone is outside the double range, so digits
    // and exponent have to be combined before rounding.
    std::string text = "0." + std::string(400, '0') + "1e401";
    EXPECT_EQ(jsem::parseDouble(text), 1.0);
    // 1 followed by 400 zeros is too large on its own, yet e-400 brings it back to exactly 1.0;
    // overflow cannot be decided while reading the digits.
    std::string big = "1" + std::string(400, '0');
    EXPECT_EQ(jsem::parseDouble(big), kInf);
    EXPECT_EQ(jsem::parseDouble(big + "e-400"), 1.0);
}

// Turns the outcome of a call into text, so that a missing failure and a missing message both show
// up as a mismatch. Only NumberFormatError is caught; another exception leaves the function and
// fails the test.
template <class F> std::string failureMessage(F&& f) {
    try {
        f();
    } catch (const jsem::NumberFormatError& e) {
        return e.message().value_or("<no message>");
    }
    return "<no failure>";
}

TEST(Decode, RaisingForms) {
    EXPECT_EQ(jsem::parseIntOrThrow("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(jsem::parseIntOrThrow("+12"), 12);
    EXPECT_EQ(jsem::parseLongOrThrow("-9223372036854775808"), I64MIN);
    EXPECT_EQ(jsem::parseDoubleOrThrow(" 2.5d "), 2.5);
    EXPECT_EQ(jsem::parseFloatOrThrow("0.1"), 0.1f);

    // The integer forms quote the text untouched, with its leading blank, and an empty one as two
    // quotes.
    EXPECT_EQ(failureMessage([] { jsem::parseIntOrThrow("2147483648"); }), "For input string: \"2147483648\"");
    EXPECT_EQ(failureMessage([] { jsem::parseIntOrThrow(""); }), "For input string: \"\"");
    EXPECT_EQ(failureMessage([] { jsem::parseIntOrThrow("0x10"); }), "For input string: \"0x10\"");
    EXPECT_EQ(failureMessage([] { jsem::parseIntOrThrow(" 1"); }), "For input string: \" 1\"");
    EXPECT_EQ(failureMessage([] { jsem::parseLongOrThrow("9223372036854775808"); }),
              "For input string: \"9223372036854775808\"");
    EXPECT_EQ(failureMessage([] { jsem::parseDoubleOrThrow("abc"); }), "For input string: \"abc\"");
    // The reals report the trimmed text, and an empty one as "empty String".
    EXPECT_EQ(failureMessage([] { jsem::parseDoubleOrThrow("  1,5 "); }), "For input string: \"1,5\"");
    EXPECT_EQ(failureMessage([] { jsem::parseDoubleOrThrow(""); }), "empty String");
    EXPECT_EQ(failureMessage([] { jsem::parseDoubleOrThrow(" \t "); }), "empty String");
    EXPECT_EQ(failureMessage([] { jsem::parseFloatOrThrow("NaNf"); }), "For input string: \"NaNf\"");
    EXPECT_EQ(failureMessage([] { jsem::parseFloatOrThrow(""); }), "empty String");

    // Caught through the base class by reference, so typeName() and toString() must still report
    // the derived type.
    try {
        jsem::parseDoubleOrThrow("x");
        FAIL();
    } catch (const jsem::InvalidArgument& e) { // a NumberFormatError is an InvalidArgument
        EXPECT_EQ(std::string(e.typeName()), "jsem.NumberFormatError");
        EXPECT_EQ(e.toString(), "jsem.NumberFormatError: For input string: \"x\"");
    }
}

} // namespace
