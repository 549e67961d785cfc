// The platform formatter: every row of the oracle table format.tsv, then the
// rounding rule on shortest digits, the other conversions, flags and the
// failures.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/Format.hpp"
#include "jsem/NumberText.hpp"
#include "support/TestSupport.hpp"

namespace {

// A row holds the format, then "int" or the bits of a double in hexadecimal, then the argument as
// text, then the expected output. Passing bits keeps the argument exact, with no decimal parse in
// between.
TEST(Format, MatchesEveryOracleRow) {
    const auto rows = testsupport::readTsv("oracles/format.tsv");
    // Guards against a cut or empty table, which would otherwise let the loop pass with little or
    // nothing checked.
    ASSERT_GE(rows.size(), 3000u);
    int failures = 0, reals = 0, ints = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u) << row[0];
        const std::string& fmt = row[0];
        const std::string& expected = row[3];
        std::string got;
        // A failure of the formatter becomes the row's output, so it is reported as a mismatch
        // with its format and the loop goes on.
        try {
            if (row[1] == "int") {
                got = jsem::format(fmt, static_cast<int32_t>(std::stol(row[2])));
                ++ints;
            } else {
                const double v = std::bit_cast<double>(std::stoull(row[1], nullptr, 16));
                got = jsem::format(fmt, v);
                ++reals;
                // The value column is the real's own text.
                EXPECT_EQ(jsem::numberText(v), row[2]) << "value text of bits " << row[1];
            }
        } catch (const jsem::Failure& e) {
            got = std::string("<failure: ") + e.what() + ">";
        }
        if (got != expected) {
            ++failures;
            ADD_FAILURE() << "format \"" << fmt << "\", bits " << row[1] << " (" << row[2] << "): expected \""
                          << expected << "\", got \"" << got << "\"";
        }
    }
    EXPECT_EQ(failures, 0);
    // The counts rise only after a format call that did not throw, so these checks show that both
    // argument kinds were really exercised.
    EXPECT_GT(reals, 2900);
    EXPECT_GT(ints, 50);
}

struct Case {
    const char* format;
    double value;
    const char* expected;
};

// Half up on the shortest digits, not on the binary value (C's printf gives
// 0.12, 1.00, 0.1, 2.67 for some of these).
TEST(Format, RoundsHalfUpOnShortestDigits) {
    // 1.005 is stored slightly below its decimal value, so rounding the binary number gives 1.00;
    // its shortest text "1.005" ends in a 5, which rounds up to 1.01. Halves move away from zero,
    // as -2.5 to -3. Rounding happens once: 0.49999999999999994 goes to 0 because the first
    // dropped digit is a 4. A carry may add a digit, as 9.95 to 10.0.
    const Case cases[] = {
        {"%1.2g", 0.125, "0.13"},   {"%.2f", 1.005, "1.01"},     {"%.1f", 0.15, "0.2"},
        {"%1.1g", 0.15, "0.2"},     {"%1.3g", 2.675, "2.68"},    {"%.2f", 2.675, "2.68"},
        {"%.0f", 0.5, "1"},         {"%.0f", 1.5, "2"},          {"%.0f", 2.5, "3"},
        {"%.0f", -2.5, "-3"},       {"%.0f", 0.49999999999999994, "0"},
        {"%.3e", 1.0005, "1.001e+00"}, {"%.2e", 9.995, "1.00e+01"}, {"%.1f", 0.05, "0.1"},
        {"%.1f", 0.04999, "0.0"},   {"%.2f", 0.005, "0.01"},     {"%.2f", 0.0049, "0.00"},
        {"%.1f", 9.95, "10.0"},     {"%.1f", 99.95, "100.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsem::format(c.format, c.value), c.expected) << c.format << " of " << c.value;
}

// The precision counts significant digits, and trailing zeros stay. The number is rounded first;
// the rounded value then picks the notation, fixed from 1e-4 up to but not including 10^precision.
// With %1.5g, 99999.5 rounds to 100000, which has reached 10^5, and is written 1.0000e+05;
// 9.99995e-5 rounds up to 1e-4 and is written 0.00010000. Zero is fixed. A precision of 0 acts as
// 1, so %.0g of 15 is 2e+01, and a missing one acts as 6.
TEST(Format, GeneralConversion) {
    const Case cases[] = {
        {"%1.5g", 1.0, "1.0000"},
        {"%1.5g", 0.0, "0.0000"},
        {"%1.5g", -0.0, "-0.0000"},
        {"%1.5g", 12345.6, "12346"},
        {"%1.5g", 0.000123, "0.00012300"},
        {"%1.5g", 123456.0, "1.2346e+05"},
        {"%1.5g", 0.00001, "1.0000e-05"},
        {"%1.5g", 0.5, "0.50000"},
        {"%1.5g", 0.0001, "0.00010000"},
        {"%1.5g", 99999.5, "1.0000e+05"},
        {"%1.5g", 9.99995e-5, "0.00010000"},
        {"%1.5g", 1e-300, "1.0000e-300"},
        {"%g", 1.0, "1.00000"},
        {"%g", 100000.0, "100000"},
        {"%g", 1000000.0, "1.00000e+06"},
        {"%.0g", 5.0, "5"},
        {"%.0g", 15.0, "2e+01"},
        {"%.1g", 0.0, "0"},
        {"%G", 1e-10, "1.00000E-10"},
        {"%12.3g", -1234.0, "   -1.23e+03"},
        {"%,.7g", 1234567.0, "1,234,567"},
        {"%+g", 1.5, "+1.50000"},
        {"% g", 1.5, " 1.50000"},
        {"%1.5g", std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {"%1.5g", std::numeric_limits<double>::infinity(), "Infinity"},
        {"%1.5g", -std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsem::format(c.format, c.value), c.expected) << c.format << " of " << c.value;
}

// Rounding comes before grouping, so 999.5 with %,.0f gives 1,000. The width counts sign,
// separators and exponent, and the 0 flag puts its zeros after the sign: -2.5 in %08.2f is
// -0002.50. NaN and the infinities are padded with blanks even under that flag, and a + is written
// before Infinity but not before NaN. Exponents have at least two digits.
TEST(Format, FixedAndScientific) {
    const Case cases[] = {
        {"%f", 3.0, "3.000000"},
        {"%10.5f", 1.0, "   1.00000"},
        {"%10.5f", -4.0, "  -4.00000"},
        {"%-8.2f|", 2.0, "2.00    |"},
        {"%08.2f", -2.5, "-0002.50"},
        {"%+.1f", 2.0, "+2.0"},
        {"%+.1f", -0.0, "-0.0"},
        {"% .1f", 2.0, " 2.0"},
        {"%,.2f", 1234567.891, "1,234,567.89"},
        {"%,.0f", 999.5, "1,000"},
        {"%,f", 12.0, "12.000000"},
        {"%,012.1f", 1234567.0, "01,234,567.0"},
        {"%.3f", 1e22, "10000000000000000000000.000"},
        {"%e", 0.0, "0.000000e+00"},
        {"%.0e", 12345.0, "1e+04"},
        {"%E", 1234.5, "1.234500E+03"},
        {"%.2e", 1e100, "1.00e+100"},
        {"%.2e", 1e-100, "1.00e-100"},
        {"%12.2e", 1.5, "    1.50e+00"},
        {"%012.2e", -1.5, "-0001.50e+00"},
        {"%E", std::numeric_limits<double>::infinity(), "INFINITY"},
        {"%+f", std::numeric_limits<double>::infinity(), "+Infinity"},
        {"%010f", std::numeric_limits<double>::quiet_NaN(), "       NaN"},
        {"%010f", -std::numeric_limits<double>::infinity(), " -Infinity"},
        {"%+f", std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsem::format(c.format, c.value), c.expected) << c.format << " of " << c.value;
}

TEST(Format, FloatArgumentIsWidened) {
    // %f/%e/%g take the float's double value; %s takes the float's own text.
    EXPECT_EQ(jsem::format("%.10f", 0.1f), "0.1000000015");
    EXPECT_EQ(jsem::format("%g", 1.1f), "1.10000");
    EXPECT_EQ(jsem::format("%s", 1.1f), "1.1");
    EXPECT_EQ(jsem::format("%s", 1.1), "1.1");
    EXPECT_EQ(jsem::format("%s", 1e7), "1.0E7");
}

TEST(Format, Integers) {
    EXPECT_EQ(jsem::format("%d", 0), "0");
    // The magnitude 2^63 has no int64_t value, so the sign cannot be split off by plain negation.
    EXPECT_EQ(jsem::format("%d", INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(jsem::format("%,d", INT64_MIN), "-9,223,372,036,854,775,808");
    EXPECT_EQ(jsem::format("%,d", 1000), "1,000");
    EXPECT_EQ(jsem::format("%,d", 100), "100");
    EXPECT_EQ(jsem::format("%,d", -123456), "-123,456");
    EXPECT_EQ(jsem::format("%+d", 5), "+5");
    EXPECT_EQ(jsem::format("% d", 5), " 5");
    EXPECT_EQ(jsem::format("%+05d", 5), "+0005");
    // Padding zeros are added after grouping, so they get no commas; the 8 characters include the
    // comma of 1,234.
    EXPECT_EQ(jsem::format("%,08d", 1234), "0001,234");
    EXPECT_EQ(jsem::format("%3d", 12345), "12345");
    // A negative integer is shown in two's complement at the width of its own type: -1 is ff as
    // int8_t, eight digits as int32_t and sixteen as int64_t. So the type an argument is passed
    // with changes the output.
    EXPECT_EQ(jsem::format("%x", static_cast<int8_t>(-1)), "ff");
    EXPECT_EQ(jsem::format("%x", static_cast<int16_t>(-2)), "fffe");
    EXPECT_EQ(jsem::format("%x", -1), "ffffffff");
    EXPECT_EQ(jsem::format("%x", int64_t{-1}), "ffffffffffffffff");
    EXPECT_EQ(jsem::format("%X", INT64_MIN), "8000000000000000");
    EXPECT_EQ(jsem::format("%#x", 255), "0xff");
    EXPECT_EQ(jsem::format("%#X", 255), "0XFF");
    // The 0x prefix counts toward the width of 8, which leaves four padding zeros between it and
    // ff.
    EXPECT_EQ(jsem::format("%#08x", 255), "0x0000ff");
    EXPECT_EQ(jsem::format("%-6x|", 255), "ff    |");
    EXPECT_EQ(jsem::format("%o", 8), "10");
    EXPECT_EQ(jsem::format("%o", static_cast<int8_t>(-1)), "377");
    EXPECT_EQ(jsem::format("%04X%04X", 0xACED, 5), "ACED0005");
    EXPECT_EQ(jsem::format("%d", 4000000000u), "4000000000");
    EXPECT_EQ(jsem::format("%x", static_cast<size_t>(0xFFFFFFFFFFFFFFFFull)), "ffffffffffffffff");
}

TEST(Format, TextsAndOthers) {
    EXPECT_EQ(jsem::format("%s", "abc"), "abc");
    EXPECT_EQ(jsem::format("%s", std::string("x y")), "x y");
    EXPECT_EQ(jsem::format("%s", std::string_view("sv")), "sv");
    EXPECT_EQ(jsem::format("%s", static_cast<const char*>(nullptr)), "null");
    EXPECT_EQ(jsem::format("%5s|", "ab"), "   ab|");
    EXPECT_EQ(jsem::format("%-5s|", "ab"), "ab   |");
    EXPECT_EQ(jsem::format("%.2s", "abcdef"), "ab");
    EXPECT_EQ(jsem::format("%S", "abc"), "ABC");
    EXPECT_EQ(jsem::format("%s %s %s", 42, true, 'c'), "42 true c");
    EXPECT_EQ(jsem::format("%s", -0.0), "-0.0");
    EXPECT_EQ(jsem::format("%4s|", "日本"), "  日本|"); // width counts characters
    EXPECT_EQ(jsem::format("%.1s", "日本"), "日");
    // Besides false itself, an absent argument gives false, while the number 0 gives true:
    // presence counts, not the value.
    EXPECT_EQ(jsem::format("%b", true), "true");
    EXPECT_EQ(jsem::format("%b", false), "false");
    EXPECT_EQ(jsem::format("%B", false), "FALSE");
    EXPECT_EQ(jsem::format("%b", static_cast<const char*>(nullptr)), "false");
    EXPECT_EQ(jsem::format("%b", 0), "true");
    EXPECT_EQ(jsem::format("%c", 'x'), "x");
    EXPECT_EQ(jsem::format("%3c", 'x'), "  x");
    // An int given to %c is taken as a code point, not as a number to print.
    EXPECT_EQ(jsem::format("%c", 0x65E5), "日");
    EXPECT_EQ(jsem::format("%C", 'q'), "Q");
    EXPECT_EQ(jsem::format("a%nb"), "a\nb");
    EXPECT_EQ(jsem::format("100%%"), "100%");
    // %% takes a width like a conversion, here 3, and uses no argument.
    EXPECT_EQ(jsem::format("%3%|"), "  %|");
    EXPECT_EQ(jsem::format("%d", static_cast<const char*>(nullptr)), "null");
    // An absent argument is written as the text "null", cut to the precision.
    EXPECT_EQ(jsem::format("%5.2f", static_cast<const char*>(nullptr)), "   nu");
    EXPECT_EQ(jsem::format("%G", static_cast<const char*>(nullptr)), "NULL");
    EXPECT_EQ(jsem::format("no specifiers"), "no specifiers");
    EXPECT_EQ(jsem::format(""), "");
    EXPECT_EQ(jsem::format("%s", ""), "");
}

// Unindexed specifiers keep their own counter, which neither %2$s nor %<s moves: in "%2$s %s %s"
// the two plain ones still take a and then b. %<s repeats the argument of the specifier before it,
// and surplus arguments are ignored.
TEST(Format, ArgumentIndices) {
    EXPECT_EQ(jsem::format("%2$s %1$s", "a", "b"), "b a");
    EXPECT_EQ(jsem::format("%s %<s %s", "a", "b"), "a a b");
    EXPECT_EQ(jsem::format("%2$s %s %s", "a", "b"), "b a b");
    EXPECT_EQ(jsem::format("%1$d %1$x", 255), "255 ff");
    EXPECT_EQ(jsem::format("%s", "a", "extra"), "a");
}

TEST(Format, FormatArgsAndAppend) {
    std::vector<jsem::FormatArg> args{jsem::FormatArg(1.5), jsem::FormatArg(7)};
    EXPECT_EQ(jsem::formatArgs("%.1f/%d", args), "1.5/7");
    std::string out = "x=";
    const jsem::FormatArg one[] = {jsem::FormatArg(0.125)};
    jsem::appendFormat(out, "%1.2g", one, 1);
    EXPECT_EQ(out, "x=0.13");
    // A failing format leaves the text as it was.
    EXPECT_THROW(jsem::appendFormat(out, "%d", one, 1), jsem::InvalidArgument);
    EXPECT_EQ(out, "x=0.13");
}

// Passes only if the call throws an InvalidArgument whose message contains part. The type name is
// compared as well, because a derived failure such as NumberFormatError would also be caught by
// this handler. Any other exception passes through and fails the test.
void expectFailure(const std::string& fmt, const std::vector<jsem::FormatArg>& args, const std::string& part) {
    try {
        std::string got = jsem::formatArgs(fmt, args);
        ADD_FAILURE() << "format \"" << fmt << "\" gave \"" << got << "\" instead of failing";
    } catch (const jsem::InvalidArgument& e) {
        std::string what = e.what();
        EXPECT_NE(what.find(part), std::string::npos) << "format \"" << fmt << "\": " << what;
        EXPECT_EQ(std::string(e.typeName()), "jsem.InvalidArgument") << fmt;
    }
}

TEST(Format, Failures) {
    using A = jsem::FormatArg;
    expectFailure("%q", {A(1)}, "unknown conversion 'q'");
    expectFailure("%t", {A(1)}, "unknown conversion 't'");
    expectFailure("abc%", {}, "ends inside a specifier");
    expectFailure("%5", {A(1)}, "ends inside a specifier");
    // An index past the list and a list that runs out fail alike. %<s needs a specifier before it,
    // even when arguments are there, and indices start at 1.
    expectFailure("%d", {}, "missing argument");
    expectFailure("%s %s", {A("a")}, "missing argument");
    expectFailure("%3$s", {A("a"), A("b")}, "missing argument");
    expectFailure("%<s", {A("a")}, "no previous argument");
    expectFailure("%0$s", {A("a")}, "index 0");
    // Nothing is converted between kinds: %d refuses 1.5 and even the text 12, and %f refuses the
    // integer 1, so callers must pass the matching type.
    expectFailure("%d", {A(1.5)}, "given a real");
    expectFailure("%x", {A(1.5)}, "given a real");
    expectFailure("%d", {A("12")}, "given a text");
    expectFailure("%d", {A(true)}, "given a truth value");
    expectFailure("%d", {A('c')}, "given a character");
    expectFailure("%f", {A(1)}, "given an integer");
    expectFailure("%g", {A("1.5")}, "given a text");
    expectFailure("%e", {A(true)}, "given a truth value");
    expectFailure("%c", {A(1.5)}, "given a real");
    // %c takes an int as a code point but not an int64_t, although both can hold 65; a negative
    // int is refused too.
    expectFailure("%c", {A(int64_t{65})}, "given an integer");
    expectFailure("%c", {A(-1)}, "code point");
    // Flags that lack what they need or contradict each other are errors, not ignored: - and 0
    // need a width, and neither - with 0 nor + with a blank may be combined.
    expectFailure("%-d", {A(1)}, "need a width");
    expectFailure("%0d", {A(1)}, "need a width");
    expectFailure("%-05d", {A(1)}, "together");
    expectFailure("%+ d", {A(1)}, "together");
    expectFailure("%.2d", {A(1)}, "precision");
    expectFailure("%.2x", {A(1)}, "precision");
    expectFailure("%+x", {A(1)}, "'+'");
    expectFailure("%,x", {A(1)}, "','");
    expectFailure("%#d", {A(1)}, "'#'");
    expectFailure("%,e", {A(1.0)}, "','");
    expectFailure("%#g", {A(1.0)}, "'#'");
    expectFailure("%05s", {A("a")}, "'0'");
    expectFailure("%+s", {A("a")}, "'+'");
    // A point without digits is an error here, where C's printf would read it as precision 0.
    expectFailure("%.f", {A(1.0)}, "precision needs digits");
    expectFailure("%5n", {}, "%n");
    expectFailure("%.2%", {}, "precision");
    expectFailure("%(d", {A(1)}, "'('");
    expectFailure("%--5d", {A(1)}, "repeated flag");
}

} // namespace
