// The toolkit's 16-bit real: codes, the debug line of each conversion, the
// refused ranges, zero, and the byte split of a code.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include "jsem/PrintStream.hpp"
#include "jsem/Random48.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/half/ZuHalf.hpp"

using namespace zupkg::fund::half;
using zupkg::fund::debug::ZuDebug;

namespace {
// Captures the debug print stream for a test and puts the previous one back.
class HalfTest : public ::testing::Test {
protected:
    // The printer is static state of ZuDebug, shared with whatever else runs in this process, so
    // it is saved here and put back in TearDown.
    void SetUp() override {
        saved_ = ZuDebug::getPrinter();
        captured_ = std::make_shared<jsem::StringPrintStream>();
        ZuDebug::setPrinter(captured_);
    }
    void TearDown() override { ZuDebug::setPrinter(saved_); }
    // Hands out the text printed since the last call. A fresh stream is installed each time, and
    // it must be given to ZuDebug again, or later lines would still go to the old one.
    std::string takeDebugText() {
        std::string text = captured_->text();
        captured_ = std::make_shared<jsem::StringPrintStream>();
        ZuDebug::setPrinter(captured_);
        return text;
    }
    // Drops the capturing stream for tests that convert many thousands of values and don't look at
    // the debug lines. TearDown still restores the saved printer.
    void silence() { ZuDebug::setPrinter(nullptr); }

private:
    ZuDebug::Printer saved_;
    std::shared_ptr<jsem::StringPrintStream> captured_;
};

// Codes are compared unsigned: as int16_t, 0xC100 would be negative and never equal the hex
// constant.
uint16_t code(float v) {
    return static_cast<uint16_t>(ZuHalf::float2half(v));
}
float fromCode(uint16_t c) {
    return ZuHalf::half2float(static_cast<int16_t>(c));
}
} // namespace

// The printed exponent is the float's biased exponent less 112, and it must lie in 0 .. 31. A code
// is the sign bit, five exponent bits and ten mantissa bits. For 300 = 1.171875 * 2^8 the exponent
// is 127 + 8 - 112 = 23 and the mantissa 0.171875 * 1024 = 176, giving 0x5C00 + 0xB0 = 0x5CB0.
// Exponent 31 is an ordinary one, so no code is set aside for infinity or NaN, and both are
// refused.
TEST_F(HalfTest, Float2HalfCodesAndTheExponentLine) {
    const float inf = std::numeric_limits<float>::infinity();
    const float p15 = std::ldexp(1.0f, -15);
    struct Case {
        float value;
        std::optional<uint16_t> code; // none: refused
        int exponent;
    } cases[] = {
        {1.0f, 0x3C00, 15},
        {-2.5f, 0xC100, 16},
        {1.0f + std::ldexp(1.0f, -10), 0x3C01, 15},
        {1.0f + std::ldexp(1.0f, -11), 0x3C00, 15}, // truncated, not rounded
        {300.0f, 0x5CB0, 23},
        {131008.0f, 0x7FFF, 31},
        {-131008.0f, 0xFFFF, 31},
        {131071.0f, 0x7FFF, 31},
        {std::ldexp(1.0f, 17), std::nullopt, 32},
        {-std::ldexp(1.0f, 17), std::nullopt, 32},
        {0.0f, 0x0000, -112},
        {-0.0f, 0x0000, -112},
        // Code 0 is zero's, so the smallest magnitude underflows when positive.
        {p15, std::nullopt, 0},
        {p15 * (1.0f + std::ldexp(1.0f, -10)), 0x0001, 0},
        {-p15, 0x8000, 0},
        {std::ldexp(1.0f, -16), std::nullopt, -1},
        {std::numeric_limits<float>::denorm_min(), std::nullopt, -112},
        {inf, std::nullopt, 143},
        {-inf, std::nullopt, 143},
        {std::numeric_limits<float>::quiet_NaN(), std::nullopt, 143},
        {-std::numeric_limits<float>::quiet_NaN(), std::nullopt, 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        if (c.code) {
            EXPECT_EQ(code(c.value), *c.code);
        } else {
            try {
                ZuHalf::float2half(c.value);
                ADD_FAILURE() << "no failure";
            } catch (const ZuHalfOverUnderFlowException& e) {
                EXPECT_EQ(e.toString(), "zupkg.fund.half.ZuHalfOverUnderFlowException: Over/Under-flow");
            }
        }
        // Checked for refused values too: the exponent line is printed before the range is judged.
        // Taking the text in every round keeps the lines of different cases apart.
        EXPECT_EQ(takeDebugText(), "ZuHalf:exponent = " + std::to_string(c.exponent) + "\n");
    }
}

TEST_F(HalfTest, Half2FloatReadsEveryCode) {
    silence();
    struct Case {
        uint16_t code;
        float value;
    } cases[] = {
        {0x3C00, 1.0f},
        {0xC100, -2.5f},
        {0x0000, 0.0f},
        {0x8000, -std::ldexp(1.0f, -15)},
        {0x0001, std::ldexp(1.0f, -15) * (1.0f + std::ldexp(1.0f, -10))},
        {0x7FFF, 131008.0f},
        {0xFFFF, -131008.0f},
        {0x5CB0, 300.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromCode(c.code), c.value) << std::hex << c.code;
    // The comparison above can't see the sign of a zero, since -0.0 == 0.0. Code 0x8000 is no
    // negative zero but -2^-15.
    EXPECT_FALSE(std::signbit(fromCode(0x0000)));

    // Every code but zero's reads as a distinct non-zero value that converts back to it.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        // The round trip also proves that the values are distinct: if two codes read as the same
        // float, converting it back could match only one of them.
        const float v = fromCode(static_cast<uint16_t>(c));
        if (c != 0) {
            ASSERT_NE(v, 0.0f) << c;
        }
        ASSERT_EQ(code(v), c) << c;
    }
}

TEST_F(HalfTest, KeepsTheTopTenMantissaBits) {
    silence();
    jsem::Random48 random(20260101);
    for (int i = 0; i < 20000; ++i) {
        // Reals whose biased exponent lies in 113 .. 143: every one has a code.
        const uint32_t sign = static_cast<uint32_t>(random.nextInt(2)) << 31;
        // nextInt(31) gives 0 .. 30, so the code's exponent runs from 1 to 31. Biased exponent 112
        // is left out because a positive value there can fall on code 0 and be refused.
        const uint32_t exponent = static_cast<uint32_t>(113 + random.nextInt(31)) << 23;
        const uint32_t mantissa = static_cast<uint32_t>(random.nextInt(1 << 23));
        const float x = std::bit_cast<float>(sign | exponent | mantissa);
        // A float has 23 mantissa bits and a code keeps the top 10. Clearing the low 13 gives the
        // value expected back, cut toward zero for both signs.
        const float truncated = std::bit_cast<float>(sign | exponent | (mantissa & ~0x1FFFu));
        ASSERT_EQ(fromCode(code(x)), truncated) << x;
    }
}

TEST_F(HalfTest, ValueConversionsAndOrder) {
    silence();
    // Fractions are cut toward zero, so -2.5 gives -2. The narrow types keep the low bits: 300 -
    // 256 = 44 as a byte, and 131008 = 0x1FFC0 ends in 0xFFC0 and 0xC0, both -64 when signed.
    struct Case {
        float value;
        int32_t intValue;
        int64_t longValue;
        int16_t shortValue;
        int8_t byteValue;
    } cases[] = {
        {300.0f, 300, 300, 300, 44},
        {-2.5f, -2, -2, -2, -2},
        {131008.0f, 131008, 131008, -64, -64},
        {0.0f, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const ZuHalf h(c.value);
        EXPECT_EQ(h.floatValue(), c.value);
        EXPECT_EQ(h.doubleValue(), static_cast<double>(c.value));
        EXPECT_EQ(h.intValue(), c.intValue) << c.value;
        EXPECT_EQ(h.longValue(), c.longValue) << c.value;
        EXPECT_EQ(h.shortValue(), c.shortValue) << c.value;
        EXPECT_EQ(h.byteValue(), c.byteValue) << c.value;
    }
    // The constructor refuses the same range as float2half; 1e9 is far above the limit of 2^17.
    EXPECT_THROW(ZuHalf(1e9f), ZuHalfOverUnderFlowException);

    const ZuHalf a(1.5f), b(1.0f), c(1.0f), zero(0.0f), negative(-1.0f);
    EXPECT_GT(a.compareTo(b), 0);
    EXPECT_LT(b.compareTo(a), 0);
    EXPECT_EQ(b.compareTo(c), 0);
    EXPECT_LT(negative.compareTo(zero), 0);
    // The cast picks the overload that takes any Object; it must order like the typed one.
    EXPECT_GT(b.compareTo(static_cast<const jsem::Object&>(zero)), 0);
    // Equal values are still different objects.
    EXPECT_FALSE(b.equals(c));
    EXPECT_TRUE(b.equals(b));
}

TEST_F(HalfTest, OverflowIsNoToolkitFailure) {
    silence();
    // Fails the build, not just the test, if the exception is ever derived from ZuException;
    // handlers for that class would then start to swallow it.
    static_assert(!std::is_base_of_v<zupkg::fund::debug::ZuException, ZuHalfOverUnderFlowException>);
    bool passed = false;
    // The inner handler must be passed by. The outer one catches the common base and checks that
    // the very same exception type arrived there.
    try {
        try {
            ZuHalf::float2half(1e6f);
        } catch (const zupkg::fund::debug::ZuException&) {
            ADD_FAILURE() << "caught as a toolkit failure";
        }
    } catch (const jsem::Failure& e) {
        passed = dynamic_cast<const ZuHalfOverUnderFlowException*>(&e) != nullptr;
    }
    EXPECT_TRUE(passed);
}

TEST_F(HalfTest, CodeBytes) {
    // Byte 0 is the high one: 0x01 and 0x80 join to 0x0180. The low byte is negative as int8_t, so
    // its sign must not spread into the high byte when the two are joined.
    EXPECT_EQ(ZuHalf::bytes2short(0x01, static_cast<int8_t>(0x80)), 0x0180);
    EXPECT_EQ(ZuHalf::short2byte0(0x0180), 0x01);
    EXPECT_EQ(ZuHalf::short2byte1(0x0180), -128);
    EXPECT_EQ(ZuHalf::short2byte0(static_cast<int16_t>(0xC100)), static_cast<int8_t>(0xC1));
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        const auto s = static_cast<int16_t>(static_cast<uint16_t>(c));
        ASSERT_EQ(ZuHalf::bytes2short(ZuHalf::short2byte0(s), ZuHalf::short2byte1(s)), s) << c;
    }
}
