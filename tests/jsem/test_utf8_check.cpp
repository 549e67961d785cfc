// The UTF-8 check skips ASCII a block at a time; a bad or good sequence at
// any place inside or across the blocks, and at the very end, must still be
// seen.
#include <gtest/gtest.h>

#include <string>

#include "jsem/Utf16.hpp"

TEST(Utf8Check, SequencesAtEveryOffsetAcrossTheAsciiBlocks) {
    struct Case {
        const char* name;
        std::string sequence;
        bool valid;
    };
    const Case cases[] = {
        {"two bytes", "\xc3\xa9", true},          {"three bytes", "\xe2\x82\xac", true},
        {"four bytes", "\xf0\x9f\x98\x80", true}, {"byte FF", "\xff", false},
        {"lone continuation", "\x80", false},     {"lead without continuation", "\xc3x", false},
        {"overlong slash", "\xc0\xaf", false},
    };
    for (const auto& c : cases) {
        for (size_t at = 0; at <= 80; ++at) {
            for (size_t tail : {size_t{0}, size_t{1}, size_t{40}}) {
                const std::string text = std::string(at, 'a') + c.sequence + std::string(tail, 'b');
                EXPECT_EQ(jsem::isValidUtf8(text), c.valid) << c.name << " at " << at << " tail " << tail;
            }
        }
    }
    // A sequence cut short by the end of the text.
    for (size_t at = 0; at <= 80; ++at) {
        EXPECT_FALSE(jsem::isValidUtf8(std::string(at, 'a') + "\xe2\x82")) << at;
        EXPECT_TRUE(jsem::isValidUtf8(std::string(at, 'a'))) << at;
    }
}
