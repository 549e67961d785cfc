// The frame-by-frame GIF writer: bytes reach the sink as each frame is
// written, and bad frames, late frames and failing sinks are refused.
#include <gtest/gtest.h>

#include "codec/ImageCodec.hpp"
#include "jsem/Failure.hpp"

namespace {

// The width is widened before the multiplication, so the product is formed in size_t and not in 32
// bits. The pixels are opaque whatever rgb holds.
codec::RgbImage flat(int32_t w, int32_t h, uint32_t rgb) {
    return codec::RgbImage{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, 0xff000000u | rgb)};
}

// The search resumes one byte after each match, so overlapping matches count too.
size_t count(const std::string& bytes, const std::string& what) {
    size_t n = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(GifAnimationWriter, EachFrameCarriesItsOwnBlocks) {
    std::string bytes;
    std::vector<size_t> sizes;
    // The sink holds a reference to bytes, which is declared first and therefore outlives the
    // writer.
    codec::GifAnimationWriter writer(4, 3, [&](const char* p, size_t n) { bytes.append(p, n); });
    // The sizes taken around each addFrame show that a frame's bytes reach the sink before the
    // call returns, not at finish.
    sizes.push_back(bytes.size());
    writer.addFrame(flat(4, 3, 0xff0000), 10, 0);
    sizes.push_back(bytes.size());
    writer.addFrame(flat(4, 3, 0x00ff00), 10, 0);
    sizes.push_back(bytes.size());
    writer.finish();
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    // Screen 4 x 3, colour resolution 8, no global map, aspect 0.
    EXPECT_EQ(bytes.substr(6, 4), std::string("\x04\x00\x03\x00", 4));
    // Bit 7 flags a global colour table, and bits 4 to 6 hold the colour resolution less one, so 7
    // stands for 8 bits.
    const auto packed = static_cast<unsigned char>(bytes[10]);
    EXPECT_EQ(packed & 0x80, 0);
    EXPECT_EQ((packed >> 4) & 7, 7);
    // The explicit length keeps the zero bytes; converting a plain literal would stop at the first
    // one.
    EXPECT_EQ(bytes.substr(11, 2), std::string("\x00\x00", 2));
    EXPECT_EQ(bytes.back(), ';');
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
    // The loop block is expected once per frame, not once per file, hence two.
    EXPECT_EQ(count(bytes, "NETSCAPE2.0\x03\x01\x00\x00"), 2u);
    // Graphic control: no disposal, no transparency, delay 10 (little-endian).
    EXPECT_EQ(count(bytes, std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8)), 2u);
    // Finishing twice is allowed, but a frame after finish is refused.
    writer.finish();
    EXPECT_THROW(writer.addFrame(flat(4, 3, 0), 10, 0), jsem::IOError);
}

TEST(GifAnimationWriter, NegativeLoopsWriteNoLoopBlock) {
    std::string bytes;
    codec::GifAnimationWriter writer(2, 2, [&](const char* p, size_t n) { bytes.append(p, n); });
    writer.addFrame(flat(2, 2, 0x123456), 300, -1);
    writer.finish();
    EXPECT_EQ(count(bytes, "NETSCAPE2.0"), 0u);
    // A delay of 300 is 0x012c and is stored low byte first, as 2c 01.
    EXPECT_EQ(count(bytes, std::string("\x21\xf9\x04\x00\x2c\x01\x00\x00", 8)), 1u);
}

TEST(GifAnimationWriter, BadFramesAndSinksAreRefused) {
    EXPECT_THROW(codec::GifAnimationWriter(0, 3, [](const char*, size_t) {}), jsem::IOError);
    // GIF stores the screen's sides in 16 bits, so 70000 exceeds the largest value, 65535.
    EXPECT_THROW(codec::GifAnimationWriter(70000, 3, [](const char*, size_t) {}), jsem::IOError);
    codec::GifAnimationWriter writer(4, 3, [](const char*, size_t) {});
    EXPECT_THROW(writer.addFrame(flat(3, 3, 0), 10, 0), jsem::IOError);
    codec::RgbImage shortFrame = flat(4, 3, 0);
    // Leaves 11 pixels for a 4 x 3 frame: the sides match the screen, so the pixel count itself
    // has to be checked.
    shortFrame.pixels.pop_back();
    EXPECT_THROW(writer.addFrame(shortFrame, 10, 0), jsem::IOError);

    int calls = 0;
    // The sink accepts one call and throws from the second on. Construction stands outside the
    // expectation, so it may use at most that one call, and the sink's exception must come out of
    // addFrame.
    codec::GifAnimationWriter failing(4, 3, [&](const char*, size_t) {
        if (++calls > 1) throw jsem::IOError("No space left on device");
    });
    EXPECT_THROW(failing.addFrame(flat(4, 3, 0xabcdef), 10, 0), jsem::IOError);
}
