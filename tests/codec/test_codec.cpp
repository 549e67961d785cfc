// The platform codecs: encoding by name, and GIF writing of many colours and
// of animations, read back by Pillow.
#include <gtest/gtest.h>

#include "codec/ImageCodec.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryBudget.hpp"
#include "support/TestSupport.hpp"

namespace {

// Red rises with x, green with y, and blue follows x + y in steps of 7 modulo 256. The seed shifts
// red and blue but not green. Both sides must be at least 2, as w - 1 and h - 1 are divisors.
codec::RgbImage gradient(int w, int h, int seed) {
    codec::RgbImage im{w, h, {}};
    // Rows are filled from the top, so pixel (x, y) lies at index y * w + x.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.pixels.push_back(0xff000000u | uint32_t((x * 255 / (w - 1) + seed) % 256) << 16 |
                                uint32_t(y * 255 / (h - 1)) << 8 | uint32_t((x + y + seed) * 7 % 256));
    return im;
}

} // namespace

TEST(Codec, NamesIgnoreCaseAndUnknownOnesAreRefused) {
    codec::RgbImage im = gradient(4, 4, 0);
    for (const char* name : {"png", "PNG", "Png", "bmp", "ppm", "jpeg", "JPG", "gif", "GIF"}) {
        std::string out;
        EXPECT_TRUE(codec::encodeImage(im, name, out)) << name;
        EXPECT_FALSE(out.empty()) << name;
        // The decoder gets no format name and must recognise the format from the bytes. Pixels are
        // not compared, since JPEG does not keep them exactly.
        auto back = codec::decodeImage(out);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->width, 4) << name;
    }
    std::string out;
    EXPECT_FALSE(codec::encodeImage(im, "xyz", out));
    EXPECT_TRUE(out.empty());
    // Bytes of no known picture format give an empty result, not an exception.
    EXPECT_FALSE(codec::decodeImage("plain text"));
}

TEST(Codec, PicturesPastTheMemoryBudgetAreRefusedBeforeTheirPixels) {
    codec::RgbImage im = gradient(1024, 1024, 0);
    // The budget is 2097152 bytes, half of the 1024 * 1024 * 4 = 4194304 that the decoded picture
    // needs. Encoding still has to succeed under it.
    jsem::MemoryBudget::setBytes(2 << 20);
    for (const char* name : {"png", "gif", "jpeg"}) {
        std::string out;
        ASSERT_TRUE(codec::encodeImage(im, name, out)) << name;
        try {
            codec::decodeImage(out);
            ADD_FAILURE() << name << ": decoded";
        } catch (const jsem::OutOfMemoryError& e) {
            // Searching backwards from position 0 makes this a test of how the message begins; a
            // missing message counts as empty and fails.
            EXPECT_EQ(e.message().value_or("").rfind("a picture of 1024 x 1024 pixels needs 4194304 bytes", 0), 0u)
                << name << ": " << e.what();
        }
    }
    // The budget is set through a static call and would otherwise carry over into later tests of
    // the process.
    jsem::MemoryBudget::setBytes(0);
}

TEST(Codec, GifOfManyColoursAndAnimations) {
    testsupport::TempDir dir;
    // 64 x 64 of about 4096 colours: quantised to one palette of 256.
    std::string many;
    // The loop argument -1 leaves out the NETSCAPE2.0 block, while the 0 used for the animation
    // below writes one.
    codec::encodeGif({gradient(64, 64, 0)}, 0, -1, many);
    testsupport::writeAll(dir.file("many.gif"), many);
    std::string anim;
    codec::encodeGif({gradient(8, 6, 0), gradient(8, 6, 40), gradient(8, 6, 80)}, 25, 0, anim);
    testsupport::writeAll(dir.file("anim.gif"), anim);
    EXPECT_NE(anim.find("NETSCAPE2.0"), std::string::npos);
    EXPECT_EQ(many.find("NETSCAPE2.0"), std::string::npos);

    // The script rebuilds the seed 0 gradient with the same integer arithmetic and allows each
    // channel to be off by less than 64 after quantising. Pillow reports delays in milliseconds,
    // so 25 hundredths of a second read back as 250.
    auto r = testsupport::runPython(R"(
import sys
from PIL import Image
m = Image.open(sys.argv[1]).convert('RGB')
src = [(((x * 255 // 63) % 256), (y * 255 // 63), ((x + y) * 7 % 256)) for y in range(64) for x in range(64)]
err = max(max(abs(a - b) for a, b in zip(p, q)) for p, q in zip(m.getdata(), src))
print(m.size, err < 64)
a = Image.open(sys.argv[2])
print(a.n_frames, a.info.get('loop'), a.info.get('duration'))
a.seek(2)
f = a.convert('RGB')
print(f.getpixel((7, 5)))
)",
                                    {dir.file("many.gif"), dir.file("anim.gif")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The third frame has just 48 pixels, so its colours fit a palette of 256 and must return
    // exactly. Its corner (7, 5) is red (255 + 80) % 256 = 79, green 255 and blue 92 * 7 % 256 =
    // 132.
    uint32_t last = gradient(8, 6, 80).pixels.back();
    EXPECT_EQ(r.out, "(64, 64) True\n3 0 250\n(" + std::to_string((last >> 16) & 0xff) + ", " +
                         std::to_string((last >> 8) & 0xff) + ", " + std::to_string(last & 0xff) + ")\n");

    std::string bad;
    EXPECT_THROW(codec::encodeGif({}, 0, 0, bad), jsem::IOError);
    EXPECT_THROW(codec::encodeGif({codec::RgbImage{0, 3, {}}}, 0, 0, bad), jsem::IOError);
}
