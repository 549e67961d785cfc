// The operation table of the point operations: every code and text, the
// 32-bit wraps, the one-operand forms and the division failure.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <optional>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

using zupkg::tk::Stdlib::ZuLib;

namespace {

// One row of an operation table. The one-operand test fills in b but never passes it on.
struct CalCase {
    int32_t op, a, b, expected;
};

// Sums and products wrap to 32 bits: INT_MAX * 2 is 2^32 - 2, read as -2. Division truncates
// toward zero, and INT_MIN / -1 wraps to INT_MIN. AVE_C averages each of three bytes by itself,
// rounding down: 0x05 and 0x02 give 0x03. Codes outside 1 to 7 yield 0.
TEST(ZuLibOperations, TwoOperandTable) {
    const int32_t blue = 255 << 16, red = 255;
    const CalCase cases[] = {
        {ZuLib::ADD, 7, -2, 5},
        {ZuLib::ADD, INT_MAX, 1, INT_MIN},
        {ZuLib::SUB, 7, -2, 9},
        {ZuLib::SUB, INT_MIN, 1, INT_MAX},
        {ZuLib::MUL, 7, -2, -14},
        {ZuLib::MUL, 65536, 65536, 0},
        {ZuLib::MUL, INT_MAX, 2, -2},
        {ZuLib::DIV, 7, -2, -3},
        {ZuLib::DIV, -7, 2, -3},
        {ZuLib::DIV, INT_MIN, -1, INT_MIN},
        {ZuLib::AND, 0b1100, 0b1010, 0b1000},
        {ZuLib::OR, 0, 5, 5},
        {ZuLib::OR, 0b1100, 0b1010, 0b1110},
        {ZuLib::AVE_C, blue, red, (127 << 16) | 127},
        // Bits 24-31 of either operand never reach the result.
        {ZuLib::AVE_C, static_cast<int32_t>(0xFF0000FFu), static_cast<int32_t>(0xFF0000FFu), 0x0000FF},
        {ZuLib::AVE_C, 0x030507, 0x010203, 0x020305},
        {0, 3, 4, 0},
        {8, 3, 4, 0},
        {-1, 3, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZuLib::cal(c.op, c.a, c.b), c.expected)
            << "op " << c.op << " (" << c.a << ", " << c.b << ")";
}

// INT_MIN is tried as well, as its division by -1 is a special case of its own.
TEST(ZuLibOperations, DivisionByZeroRaisesInsteadOfTrapping) {
    EXPECT_THROW(ZuLib::cal(ZuLib::DIV, 7, 0), jsem::ArithmeticError);
    EXPECT_THROW(ZuLib::cal(ZuLib::DIV, INT_MIN, 0), jsem::ArithmeticError);
}

// Without a second operand ADD returns the value and SUB negates it, where INT_MIN wraps to
// itself; the other codes yield 0.
TEST(ZuLibOperations, OneOperandTable) {
    const CalCase cases[] = {
        {ZuLib::ADD, 5, 0, 5}, {ZuLib::SUB, 5, 0, -5},  {ZuLib::SUB, INT_MIN, 0, INT_MIN},
        {ZuLib::MUL, 5, 0, 0}, {ZuLib::DIV, 5, 0, 0},   {ZuLib::AND, 5, 0, 0},
        {ZuLib::OR, 5, 0, 0},  {ZuLib::AVE_C, 5, 0, 0}, {99, 5, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZuLib::cal(c.op, c.a), c.expected) << "op " << c.op;
}

// The whole text has to match, case and blanks included; anything else, even the empty text, gives
// -1.
TEST(ZuLibOperations, ParseOpMapsWholeTexts) {
    const std::pair<std::string, int32_t> cases[] = {
        {"+", ZuLib::ADD}, {"-", ZuLib::SUB},   {"x", ZuLib::MUL}, {"/", ZuLib::DIV}, {"&", ZuLib::AND},
        {"|", ZuLib::OR},  {"a", ZuLib::AVE_C}, {"X", -1},         {"*", -1},         {"", -1},
        {"++", -1},        {" +", -1},          {"A", -1},         {"add", -1},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(ZuLib::parseOp(text), code) << '"' << text << '"';
    // Pins the numbers themselves, so that renumbering the constants fails here.
    EXPECT_EQ(
        (std::array{ZuLib::ADD, ZuLib::SUB, ZuLib::MUL, ZuLib::DIV, ZuLib::AND, ZuLib::OR, ZuLib::AVE_C}),
        (std::array{1, 2, 3, 4, 5, 6, 7}));
}

// A missing text raises, unlike an empty one.
TEST(ZuLibOperations, ParseOpOfNullFails) {
    EXPECT_THROW(ZuLib::parseOp(std::nullopt), jsem::NullReference);
}

} // namespace
