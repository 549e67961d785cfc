// Byte-order turns of value blocks: every width, at every lane split of the
// vector loops and at unaligned addresses, against a byte-by-byte reversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/voxels/ZuByteSwap.hpp"

namespace {

using zupkg::fund::voxels::reverseValueBytes;

TEST(ByteSwap, EachValueReversedWhateverTheCountAndAlignment) {
    for (size_t width : {size_t{1}, size_t{2}, size_t{4}, size_t{8}})
        for (size_t count : {0, 1, 7, 15, 16, 17, 31, 32, 33, 64, 100, 4099})
            for (size_t skew : {0, 1, 3}) {
                SCOPED_TRACE(testing::Message() << width << " bytes x " << count << " at +" << skew);
                // Eight spare bytes follow the block and skew bytes precede it. With width 4,
                // count 7 and skew 3 the buffer has 39 bytes and the values fill bytes 3 to 30, so
                // a write outside them shows in the whole-buffer comparison.
                std::vector<unsigned char> bytes(skew + width * count + 8);
                // Since 37 is odd, the pattern repeats only after 256 bytes, so the bytes inside
                // one value all differ and a missed reversal cannot pass.
                for (size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = static_cast<unsigned char>(i * 37 + 11);
                std::vector<unsigned char> want = bytes;
                for (size_t v = 0; v < count; ++v)
                    std::reverse(want.begin() + static_cast<long>(skew + v * width),
                                 want.begin() + static_cast<long>(skew + (v + 1) * width));
                reverseValueBytes(bytes.data() + skew, count, width);
                EXPECT_EQ(bytes, want); // the bytes either side untouched too
            }
}

TEST(ByteSwap, OtherWidthsAreRefused) {
    std::vector<unsigned char> bytes(12, 1);
    for (size_t width : {size_t{0}, size_t{3}, size_t{16}}) {
        // Two values of 16 bytes would need 32 bytes where the buffer has 12, so the width must be
        // refused before any byte is touched.
        const auto message = testsupport::messageOf([&] { reverseValueBytes(bytes.data(), 2, width); });
        EXPECT_NE(message.find("no byte order for values of " + std::to_string(width) + " bytes"),
                  std::string::npos)
            << message;
    }
    EXPECT_EQ(bytes, std::vector<unsigned char>(12, 1));
}

} // namespace
