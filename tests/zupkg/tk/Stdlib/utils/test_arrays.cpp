// The array, vector and text utilities of ZuLib.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "jsem/Object.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace {

using testsupport::outcome;
using zupkg::fund::io::ZuStringTokenizerImpl;
using zupkg::tk::Stdlib::ZuLib;
using Ints = std::vector<int32_t>;
using Reals = std::vector<double>;

// Deleting gives an array one shorter than the input, with the surviving values packed at the
// front, however many copies of the value are dropped. So {7, 7, 1} without 7 has two places: 1
// and an unused 0.
TEST(Arrays, AddAndDeleteIntegers) {
    EXPECT_EQ(ZuLib::addIntToIntArray({4, 7}, 9), (Ints{4, 7, 9}));
    EXPECT_EQ(ZuLib::addIntToIntArray({}, -1), (Ints{-1}));
    struct Case {
        Ints array;
        int32_t v;
        Ints expected;
    };
    const Case cases[] = {
        {{4, 7, 9}, 7, {4, 9}}, {{7, 7, 1}, 7, {1, 0}}, // a repeated value leaves zeros at the end
        {{7, 7, 7}, 7, {0, 0}}, {{7}, 7, {}},           {{1, 2, 3}, 3, {1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuLib::delIntFromIntArray(c.array, c.v), c.expected);
    // With 7 absent, two values survive for a result that has room for one, hence an index error.
    // An empty input would need a result of length -1, hence the other error.
    EXPECT_EQ(outcome([] { ZuLib::delIntFromIntArray({4, 9}, 7); }), "jsem.IndexError");
    EXPECT_EQ(outcome([] { ZuLib::delIntFromIntArray({}, 7); }), "jsem.NegativeSize");
}

// Shared pointers are compared, so the test asks for the same objects rather than equal copies,
// and a null entry must keep its place.
TEST(Arrays, ConcatKeepsTheObjectsInOrder) {
    auto a = std::make_shared<jsem::String>("a");
    auto b = std::make_shared<jsem::String>("b");
    auto joined = ZuLib::concat({a, nullptr}, {b});
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[0], a);
    EXPECT_EQ(joined[1], nullptr);
    EXPECT_EQ(joined[2], b);
}

TEST(Arrays, VectorLengths) {
    Reals p{1, 2, 2};
    // The second argument is changed in place and returned by reference. It moves along the line
    // from the first point, its distance multiplied by the factor.
    EXPECT_EQ(&ZuLib::extendVectorLength({0, 0, 0}, p, 3), &p);
    EXPECT_EQ(p, (Reals{3, 6, 6}));
    Reals q{1, 1, 4};
    // Here the last argument is the new length itself: (1, 1, 4) lies 3 from (1, 1, 1) along z,
    // and is pulled in to a distance of 2, giving (1, 1, 3).
    ZuLib::setVectorLength({1, 1, 1}, q, 2);
    EXPECT_EQ(q, (Reals{1, 1, 3}));
    Reals r{2, 4, 6, 99};
    ZuLib::extendVectorLength({2, 2, 2}, r, 0.5);
    EXPECT_EQ(r, (Reals{2, 3, 4, 99})); // entries past the third stay
    Reals same{1, 1, 1};
    // The two points coincide, so there is no direction to scale and the coordinates come out as
    // NaN instead of raising an error.
    ZuLib::setVectorLength({1, 1, 1}, same, 2);
    EXPECT_TRUE(std::isnan(same[0]) && std::isnan(same[1]) && std::isnan(same[2]));
    Reals shortPoint{1, 2};
    EXPECT_EQ(outcome([&] { ZuLib::extendVectorLength({0, 0, 0}, shortPoint, 2); }), "jsem.IndexError");
    EXPECT_EQ(outcome([&] { ZuLib::setVectorLength({0, 0}, q, 2); }), "jsem.IndexError");
    // The failed call has written nothing: the first two entries are as they were.
    EXPECT_EQ(shortPoint, (Reals{1, 2}));
}

TEST(Arrays, BoxMembershipIsInclusive) {
    const double nan = std::nan("");
    // The lower corner comes first, then the upper corner, each in x, y, z order.
    const Reals box{1, 2, 3, 4, 5, 6};
    struct Case {
        double x, y, z;
        bool expected;
    };
    // The first two points are opposite corners, followed by an inner point and one miss for each
    // of the six faces. A NaN coordinate compares false with both bounds, so it must count as
    // outside.
    const Case cases[] = {{1, 2, 3, true},     {4, 5, 6, true},    {2.5, 3, 4, true},  {0.99, 3, 4, false},
                          {4.01, 3, 4, false}, {2, 1.9, 4, false}, {2, 5.1, 4, false}, {2, 3, 2.9, false},
                          {2, 3, 6.1, false},  {nan, 3, 4, false}, {2, nan, 4, false}, {2, 3, nan, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZuLib::in(c.x, c.y, c.z, box), c.expected) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(ZuLib::in(Reals{c.x, c.y, c.z}, box), c.expected);
    }
    // A box with equal corners still contains its single point.
    EXPECT_TRUE(ZuLib::in(1, 2, 3, Reals{1, 2, 3, 1, 2, 3}));
    // The tests stop at the first that fails, so a short box fails only when read.
    EXPECT_FALSE(ZuLib::in(0, 0, 0, Reals{1}));
    // x = 2 passes the lower bound of 1, so the next bound is read, past the end of the
    // one-element box. With x = 0 above, that read was never reached.
    EXPECT_EQ(outcome([] { ZuLib::in(2, 0, 0, Reals{1}); }), "jsem.IndexError");
    EXPECT_EQ(outcome([] { ZuLib::in(Reals{1, 2}, Reals{0, 0, 0, 9, 9, 9}); }), "jsem.IndexError");
}

// NaN in any position makes the result NaN, and -0.0 counts as smaller than 0.0. Plain <
// comparisons give neither.
TEST(Arrays, MinFollowsTheRealOrderWithNaNAndSignedZero) {
    const double nan = std::nan("");
    EXPECT_TRUE(std::isnan(ZuLib::min(1, nan, 0)));
    EXPECT_TRUE(std::isnan(ZuLib::min(nan, 1, 2)));
    EXPECT_TRUE(std::isnan(ZuLib::min(1, 2, nan)));
    const double zeros[][3] = {{0.0, -0.0, 1}, {-0.0, 0.0, 1}, {1, 0.0, -0.0}, {-0.0, 1, 0.0}};
    for (const auto& z : zeros) {
        double m = ZuLib::min(z[0], z[1], z[2]);
        // 0.0 and -0.0 compare equal, so this check cannot tell them apart; the sign bit below
        // does.
        EXPECT_EQ(m, 0.0);
        EXPECT_TRUE(std::signbit(m));
    }
    EXPECT_EQ(ZuLib::min(3, -2, 5), -2);
    EXPECT_EQ(ZuLib::min(-std::numeric_limits<double>::infinity(), 0, 1),
              -std::numeric_limits<double>::infinity());
}

TEST(Arrays, InsertWordAfterEveryNthCharacter) {
    // An absent word is inserted as the text "null", unlike an empty word, which adds nothing. The
    // word also follows a complete last group, as in "ef-", but not a partial one, as in the "e"
    // of "abcde".
    struct Case {
        std::optional<std::string> word;
        std::string text;
        int32_t n;
        std::string expected;
    };
    const Case cases[] = {
        {"-", "abcdef", 2, "ab-cd-ef-"},
        {std::nullopt, "abcdef", 3, "abcnulldefnull"},
        {"-", "abcde", 2, "ab-cd-e"},
        {"+", "", 0, ""},
        {"|", "日本語です", 2, "日本|語で|す"}, // characters, not bytes
        {"", "abc", 1, "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuLib::insertWordToStringBy(c.word, c.text, c.n), c.expected) << c.text;
    // A count of 0 fails once there is a character to count; the empty text with 0 in the table
    // passes.
    EXPECT_EQ(outcome([] { ZuLib::insertWordToStringBy("-", "ab", 0); }), "jsem.ArithmeticError");
}

TEST(Arrays, OrdinalSuffixes) {
    // The last two digits decide for 11 to 13, so 111 and 1011 take "th" while 101 takes "st".
    // Negative numbers take "th" even for -1 and -2, so the suffix must not be picked from the
    // absolute value.
    const std::pair<int32_t, const char*> cases[] = {
        {1, "1st"},   {2, "2nd"},     {3, "3rd"},     {4, "4th"},       {0, "0th"},
        {11, "11th"}, {12, "12th"},   {13, "13th"},   {21, "21st"},     {22, "22nd"},
        {23, "23rd"}, {111, "111th"}, {112, "112th"}, {113, "113th"},   {101, "101st"},
        {-1, "-1th"}, {-2, "-2th"},   {-11, "-11th"}, {1011, "1011th"},
    };
    for (const auto& [n, expected] : cases) {
        EXPECT_EQ(ZuLib::th(n), expected) << n;
    }
    // This value has no positive counterpart in 32 bits, so negating it first would overflow.
    EXPECT_EQ(ZuLib::th(INT32_MIN), "-2147483648th");
}

TEST(Arrays, NumberParsingFollowsThePlatformGrammar) {
    EXPECT_EQ(ZuLib::parseInt("-42"), -42);
    EXPECT_EQ(ZuLib::toInt("+7"), 7);
    EXPECT_EQ(ZuLib::parseInt("2147483647"), 2147483647);
    // Reals may have blanks around them and a trailing f, while integers may not have blanks at
    // all.
    EXPECT_EQ(ZuLib::parseDouble(" 2.5e-3 "), 0.0025);
    EXPECT_EQ(ZuLib::toDouble("1f"), 1.0);
    EXPECT_TRUE(std::isinf(ZuLib::parseDouble("-Infinity")));
    // 2147483648 is one past the largest value. The C++ library's stoi would accept " 1", "1 " and
    // "1.0", so it cannot simply be put in its place.
    for (const char* bad : {" 1", "1 ", "0x10", "2147483648", "1.0", "", "--1"})
        EXPECT_EQ(outcome([&] { ZuLib::parseInt(bad); }), "jsem.NumberFormatError") << bad;
    // "inf" is refused though strtod reads it; infinity has to be spelled out.
    for (const char* bad : {"", "inf", "1e", "abc", "1.0.0"})
        EXPECT_EQ(outcome([&] { ZuLib::parseDouble(bad); }), "jsem.NumberFormatError") << bad;
}

TEST(Arrays, NumberArrayTextFormsReadBack) {
    // The count comes first and the values follow, so a reader knows how many tokens to take. Null
    // and empty arrays both become "0", and the difference is lost on reading back.
    EXPECT_EQ(ZuLib::toIntString(Ints{5, -2}), "2 5 -2");
    EXPECT_EQ(ZuLib::toDoubleString(Reals{0.5}), "1 0.5");
    EXPECT_EQ(ZuLib::toIntString(nullptr), "0");
    EXPECT_EQ(ZuLib::toDoubleString(nullptr), "0");
    EXPECT_EQ(ZuLib::toIntString(Ints{}), "0");
    EXPECT_EQ(ZuLib::toDoubleString(Reals{1.0, 1e-4, 1e7, -0.0}), "4 1.0 1.0E-4 1.0E7 -0.0");

    const Ints ints[] = {{5, -2}, {}, {INT32_MIN, INT32_MAX, 0}};
    for (const Ints& values : ints) {
        ZuStringTokenizerImpl tokens(ZuLib::toIntString(values));
        EXPECT_EQ(ZuLib::parseInts(tokens), values);
    }
    // Equality is exact, so the text must carry enough digits to restore 1/3 to the last bit.
    const Reals reals[] = {{0.5}, {}, {1.0 / 3, -1e-300, 6.02e23, 123456789.0}};
    for (const Reals& values : reals) {
        ZuStringTokenizerImpl tokens(ZuLib::toDoubleString(values));
        EXPECT_EQ(ZuLib::parseDoubles(tokens), values);
    }
    // The leading -1 is taken as the count, so the failure is about the size and not the value 3.
    ZuStringTokenizerImpl negative("-1 3");
    EXPECT_EQ(outcome([&] { ZuLib::parseInts(negative); }), "jsem.NegativeSize");
    // The count and the first value are fine; the error comes from the second value.
    ZuStringTokenizerImpl malformed("2 1 x");
    EXPECT_EQ(outcome([&] { ZuLib::parseDoubles(malformed); }), "jsem.NumberFormatError");
}

} // namespace
