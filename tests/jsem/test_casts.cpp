// Real-to-integer casts and integer division as the platform has them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "jsem/Arith.hpp"
#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"

namespace {

constexpr int32_t I32MIN = std::numeric_limits<int32_t>::min();
constexpr int32_t I32MAX = std::numeric_limits<int32_t>::max();
constexpr int64_t I64MIN = std::numeric_limits<int64_t>::min();
constexpr int64_t I64MAX = std::numeric_limits<int64_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One input with its 32-bit and 64-bit results side by side, because the limits differ:
// 2147483648.0 is clamped to 2147483647 as an int but kept exactly as a long.
struct CastCase {
    double v;
    int32_t i;
    int64_t l;
};

// Fractions are cut toward zero, out-of-range values clamp to the nearest limit and NaN gives 0; a
// plain static_cast would be undefined for the last two. -2147483648.9 is cut to the int minimum,
// while -2147483649.0 is clamped to it.
TEST(Casts, RealToIntegerTable) {
    const CastCase cases[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {0.9, 0, 0},
        {-0.5, 0, 0},
        {-0.9999, 0, 0},
        {1.5, 1, 1},
        {-1.5, -1, -1},
        {2147483647.0, I32MAX, 2147483647LL},
        {2147483647.9, I32MAX, 2147483647LL},
        {2147483648.0, I32MAX, 2147483648LL},
        {-2147483648.0, I32MIN, -2147483648LL},
        {-2147483648.9, I32MIN, -2147483648LL},
        {-2147483649.0, I32MIN, -2147483649LL},
        {1e20, I32MAX, I64MAX},
        {-1e20, I32MIN, I64MIN},
        {9223372036854775807.0, I32MAX, I64MAX}, // this double is 2^63
        {-9223372036854775808.0, I32MIN, I64MIN},
        {9223372036854774784.0, I32MAX, 9223372036854774784LL}, // the largest below 2^63
        {kInf, I32MAX, I64MAX},
        {-kInf, I32MIN, I64MIN},
        {kNaN, 0, 0},
        {-kNaN, 0, 0},
        {std::numeric_limits<double>::denorm_min(), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsem::d2i(c.v), c.i) << "d2i(" << c.v << ")";
        EXPECT_EQ(jsem::d2l(c.v), c.l) << "d2l(" << c.v << ")";
    }
}

TEST(Casts, FloatToInteger) {
    EXPECT_EQ(jsem::f2i(1e20f), I32MAX);
    EXPECT_EQ(jsem::f2i(-1e20f), I32MIN);
    EXPECT_EQ(jsem::f2l(1e20f), I64MAX);
    EXPECT_EQ(jsem::f2l(-1e20f), I64MIN);
    EXPECT_EQ(jsem::f2i(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(jsem::f2l(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(jsem::f2i(-0.5f), 0);
    EXPECT_EQ(jsem::f2i(2147483647.0f), I32MAX); // this float is 2^31
    // A float has 24 significant bits, so the literal 2^24 + 1 is already rounded to 16777216
    // before the cast.
    EXPECT_EQ(jsem::f2i(16777217.0f), 16777216);
    EXPECT_EQ(jsem::f2l(-3.75f), -3);
    EXPECT_EQ(jsem::f2i(std::numeric_limits<float>::infinity()), I32MAX);
}

// Narrowing keeps the low bits and clamps nothing, unlike the real casts. The kept bits are read
// as signed, except by i2c: -129 ends in the byte 0x7f and becomes 127.
TEST(Casts, IntegerNarrowingWraps) {
    EXPECT_EQ(jsem::l2i(I64MAX), -1); // the 1e20 trap of the primitive lines
    EXPECT_EQ(jsem::l2i(0x100000005LL), 5);
    EXPECT_EQ(jsem::l2i(2147483648LL), I32MIN);
    EXPECT_EQ(jsem::i2s(65535), -1);
    EXPECT_EQ(jsem::i2s(32768), -32768);
    EXPECT_EQ(jsem::i2b(255), -1);
    EXPECT_EQ(jsem::i2b(128), -128);
    EXPECT_EQ(jsem::i2b(-129), 127);
    EXPECT_EQ(jsem::i2c(-1), 0xFFFF);
    // The first step clamps to 0x80000000, whose low byte is 0; clamping straight to a byte would
    // give -128.
    EXPECT_EQ(jsem::i2b(jsem::d2i(-1e20)), 0); // ZuByteLine::setDouble of -1e20
}

// Each row keeps a == q * b + r, with q cut toward zero and a nonzero r taking the sign of a: -7 /
// 2 is -3 with remainder -1.
struct DivCase {
    int64_t a, b, q, r;
};

TEST(Arith, DivisionTable) {
    const DivCase cases[] = {
        {7, 2, 3, 1},   {7, -2, -3, 1}, {-7, 2, -3, -1}, {-7, -2, 3, -1},
        {0, 5, 0, 0},   {5, 7, 0, 5},   {-5, 7, 0, -5},  {6, 3, 2, 0},
        {1, -1, -1, 0}, {-1, -1, 1, 0},
    };
    for (const auto& c : cases) {
        // The table values fit in 32 bits, so one row serves both widths; the limits are checked
        // after the loop.
        const int32_t a = static_cast<int32_t>(c.a), b = static_cast<int32_t>(c.b);
        EXPECT_EQ(jsem::idiv(a, b), c.q) << c.a << " / " << c.b;
        EXPECT_EQ(jsem::irem(a, b), c.r) << c.a << " % " << c.b;
        EXPECT_EQ(jsem::ldiv(c.a, c.b), c.q) << c.a << " / " << c.b;
        EXPECT_EQ(jsem::lrem(c.a, c.b), c.r) << c.a << " % " << c.b;
    }
    // The true quotient 2^31 has no int value and the C++ operator is undefined here, so a divisor
    // of -1 needs its own handling: the quotient wraps to the dividend and the remainder is 0.
    EXPECT_EQ(jsem::idiv(I32MIN, -1), I32MIN);
    EXPECT_EQ(jsem::irem(I32MIN, -1), 0);
    EXPECT_EQ(jsem::ldiv(I64MIN, -1), I64MIN);
    EXPECT_EQ(jsem::lrem(I64MIN, -1), 0);
    EXPECT_EQ(jsem::idiv(I32MIN, 1), I32MIN);
    EXPECT_EQ(jsem::idiv(I32MAX, -1), -I32MAX);
    EXPECT_EQ(jsem::irem(I32MIN, 3), -2);
    EXPECT_EQ(jsem::lrem(I64MIN, 10), -8);
}

TEST(Arith, ZeroDivisorRaises) {
    EXPECT_THROW(jsem::idiv(1, 0), jsem::ArithmeticError);
    EXPECT_THROW(jsem::irem(1, 0), jsem::ArithmeticError);
    EXPECT_THROW(jsem::ldiv(0, 0), jsem::ArithmeticError);
    EXPECT_THROW(jsem::lrem(I64MIN, 0), jsem::ArithmeticError);
    try {
        jsem::idiv(7, 0);
        FAIL();
    } catch (const jsem::ArithmeticError& e) {
        EXPECT_EQ(e.message().value_or(""), "/ by zero");
        EXPECT_EQ(e.toString(), "jsem.ArithmeticError: / by zero");
    }
}

} // namespace

TEST(Power, FollowsThePlatformWhereCDiffers) {
    // C's pow gives 1 for a base of 1 with any exponent and for -1 with an infinite one; here
    // these are NaN. A zero exponent still gives 1, even for a NaN base.
    EXPECT_TRUE(std::isnan(jsem::power(1.0, std::nan(""))));
    EXPECT_TRUE(std::isnan(jsem::power(-1.0, INFINITY)));
    EXPECT_TRUE(std::isnan(jsem::power(1.0, -INFINITY)));
    EXPECT_EQ(jsem::power(std::nan(""), 0.0), 1.0);
    EXPECT_EQ(jsem::power(2.0, 10.0), 1024.0);
}
