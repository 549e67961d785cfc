// The codec image: reading by content, writing by type name, the colour
// conversions both ways, grey images, and Pillow as the outside reader and
// writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/PillowSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/jimg/ZuJImg.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"

using namespace zupkg::fund::jimg;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// Pillow's view of an image file: format, mode, size and each pixel as r,g,b.
std::string pillowPixels(const std::string& path) {
    // The samples are asked for as RGB, three to a pixel, while format and mode are those of the
    // file itself: a GIF is reported as "P" and still lists r,g,b.
    const auto p = testsupport::pillowPicture(path, "RGB");
    std::ostringstream out;
    out << p.format << ' ' << p.mode << ' ' << p.width << ' ' << p.height << ' ';
    // Each third sample starts a new pixel, so six samples 1 to 6 become "1,2,3 4,5,6".
    for (size_t i = 0; i < p.samples.size(); ++i)
        out << (i == 0 ? "" : i % 3 ? "," : " ") << p.samples[i];
    return out.str() + "\n";
}

// Writes the pixels in the same form as pillowPixels, so the two texts can be compared directly.
// Red is the low byte, then green, then blue: 0x0000ff gives "255,0,0". Rows run on the outside,
// matching the order of Pillow's samples.
std::string rgbText(const ZuJImg& image) {
    std::ostringstream out;
    for (int y = 0; y < image.ysize(); ++y)
        for (int x = 0; x < image.xsize(); ++x) {
            int32_t v = image.getValue(x, y);
            out << (y || x ? " " : "") << (v & 0xff) << ',' << ((v >> 8) & 0xff) << ',' << ((v >> 16) & 0xff);
        }
    return out.str();
}

} // namespace

TEST(JImg, ReadsWhatPillowWritesWithTheToolkitsPacking) {
    testsupport::TempDir dir;
    auto made = testsupport::runPython(R"(
import sys
from PIL import Image
d = sys.argv[1]
im = Image.new('RGB', (2, 1)); im.putpixel((0, 0), (255, 0, 0)); im.putpixel((1, 0), (0, 0, 255))
im.save(d + '/rb.png')
a = Image.new('RGBA', (1, 1)); a.putpixel((0, 0), (10, 20, 30, 0)); a.save(d + '/clear.png')
g = Image.new('L', (3, 2)); g.putdata([0, 50, 100, 150, 200, 250]); g.save(d + '/grey.png')
p = Image.new('RGB', (4, 4), (9, 99, 199)); p.save(d + '/flat.gif')
w = Image.new('RGBA', (19, 2))
w.putdata([(x * 13 % 256, y * 70 + x, 255 - x * 9, x * 37 % 256) for y in range(2) for x in range(19)])
w.save(d + '/wide.png')
)",
                                       {dir.path().string()});
    // Without the pictures the reads below would fail for the wrong reason, so the test stops here
    // and shows Python's error text.
    ASSERT_EQ(made.status, 0) << made.err;

    ZuJImg image;
    EXPECT_FALSE(image.isAvailable());
    EXPECT_EQ(image.readVoxels(dir.file("rb.png")), 1);
    EXPECT_EQ(image.depth(), Depth::BP32);
    EXPECT_EQ(image.zsize(), 1);
    EXPECT_EQ(image.getValue(0, 0), 255);
    // The second pixel is pure blue, which belongs in the third byte; the red one before it fills
    // the lowest.
    EXPECT_EQ(image.getValue(1, 0), 0xff << 16);

    image.readVoxels(dir.file("clear.png"));
    // The shift binds tighter than the or, so this is 10 + 5120 + 1966080, or 0x1e140a. The
    // pixel's alpha is 0, and a reader that blended or cleared such pixels would give another
    // value.
    EXPECT_EQ(image.getValue(0, 0), 10 | 20 << 8 | 30 << 16) << "alpha dropped, nothing blended";

    image.readVoxels(dir.file("grey.png"));
    // Pixel (2, 1) is the sixth of the list, 250. The multiplication copies it into all three
    // colour bytes, giving 0xfafafa.
    EXPECT_EQ(image.getValue(2, 1, 5), 250 * 0x010101) << "z is not used";

    image.readVoxels(dir.file("flat.gif"));
    EXPECT_EQ(image.getValue(3, 3), 9 | 99 << 8 | 199 << 16);

    // Rows longer than the eight pixels converted at a time, every alpha dropped.
    image.readVoxels(dir.file("wide.png"));
    ASSERT_EQ(image.xsize(), 19);
    // These are the formulas of the script. For x up to 18 and y up to 1 each colour stays within
    // one byte, the largest being 255, so the parts do not run into each other. Nineteen pixels
    // make two blocks of eight and a rest of three.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 19; ++x)
            EXPECT_EQ(image.getValue(x, y), x * 13 % 256 | (y * 70 + x) << 8 | (255 - x * 9) << 16)
                << x << ", " << y;
}

TEST(JImg, RoundTripsThroughPngAndPillowAgrees) {
    testsupport::TempDir dir;
    ZuJImg image(5, 3, Depth::BP32);
    // The unsigned product wraps and spreads its bits over all four bytes, the top one included.
    // Only the low three are colour, hence the mask with 0xffffff after reading back.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setValue(x, y, static_cast<int32_t>(0x9e3779b9u * (1 + x + 5 * y)));
    image.setImageType("result.png");
    image.writeVoxels(dir.file("out.png"));
    ZuJImg back;
    back.readVoxels(dir.file("out.png"));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(back.getValue(x, y), image.getValue(x, y) & 0xffffff);

    // Reading back through the same class could hide a mistake made the same way in both
    // directions, such as swapped colours. Pillow's view of the file rules that out.
    const std::string r = pillowPixels(dir.file("out.png"));
    EXPECT_EQ(r, "PNG RGB 5 3 " + rgbText(back) + "\n");
}

TEST(JImg, GreyImagesComeOutGrey) {
    testsupport::TempDir dir;
    struct Case {
        Depth depth;
        std::vector<int32_t> values;
        const char* pillow;
    };
    // The depths treat values outside 0 to 255 differently. At BP8 the value is taken as an
    // unsigned byte, so -1 is 255 and -128 is 128. At BP16 it is limited, so 300 becomes 255 and
    // -5 becomes 0. At BP1 a set pixel is white, 255.
    const Case cases[] = {
        {Depth::BP8, {0, 100, -1, -128}, "0,0,0 100,100,100 255,255,255 128,128,128"},
        {Depth::BP16, {0, 100, 300, -5}, "0,0,0 100,100,100 255,255,255 0,0,0"},
        {Depth::BP1, {0, 1, 0, 1}, "0,0,0 255,255,255 0,0,0 255,255,255"},
    };
    for (const Case& c : cases) {
        ZuJImg grey(4, 1, c.depth);
        for (int x = 0; x < 4; ++x)
            grey.setValue(x, 0, c.values[x]);
        // The type is taken from the end of the name with its case kept, and "PNG" finds the
        // encoder just as "png" does.
        grey.setImageType("g.PNG");
        EXPECT_EQ(grey.imageType(), "PNG");
        std::string path = dir.file("grey.png");
        grey.writeVoxels(path);
        const std::string r = pillowPixels(path);
        EXPECT_EQ(r, std::string("PNG RGB 4 1 ") + c.pillow + "\n") << toString(c.depth);
    }
}

TEST(JImg, JpegAndTheDefaultGif) {
    testsupport::TempDir dir;
    ZuJImg image(16, 8, Depth::BP32);
    // The steps of 16 and 32 give 16 reds and 8 greens with a fixed blue: 128 different colours,
    // within the 256 a GIF palette can hold.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.setValue(x, y, (x * 16) | (y * 32) << 8 | 128 << 16);
    // The default type is gif: a palette of these 128 colours is exact.
    EXPECT_EQ(image.imageType(), "gif");
    // The ending of the path plays no part here: the type set on the image decides, and Pillow
    // recognises a GIF behind the name "default.img".
    image.writeVoxels(dir.file("default.img"));
    image.setImageType("photo.JPG");
    image.writeVoxels(dir.file("photo.jpg"));

    const std::string r = pillowPixels(dir.file("default.img"));
    ZuJImg gif;
    gif.readVoxels(dir.file("default.img"));
    EXPECT_EQ(r, "GIF P 16 8 " + rgbText(image) + "\n");
    EXPECT_EQ(rgbText(gif), rgbText(image));

    ZuJImg jpeg;
    jpeg.readVoxels(dir.file("photo.jpg"));
    ASSERT_EQ(jpeg.xsize(), 16);
    // JPEG is lossy, so each colour channel may differ by up to 24. The GIF above has to match
    // exactly.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int shift : {0, 8, 16})
                EXPECT_NEAR((jpeg.getValue(x, y) >> shift) & 0xff, (image.getValue(x, y) >> shift) & 0xff,
                            24);
    const std::string j = pillowPixels(dir.file("photo.jpg"));
    // rfind with position 0 tests for a prefix: format, mode and size are checked, and the pixel
    // values are left out because they are not exact.
    EXPECT_EQ(j.rfind("JPEG RGB 16 8 ", 0), 0u);
}

TEST(JImg, TypeNamesFromFileNames) {
    struct Case {
        const char* name;
        const char* type;
    };
    // The part after the last dot is the type, so "x.mi.gz" gives "gz". A dot in a directory name
    // does not count, and neither "noext" nor "photo.jp2" yields a type of its own.
    const Case cases[] = {{"a.b.png", "png"},    {"scan.JPEG", "JPEG"}, {"x.mi.gz", "gz"},
                          {"photo.jp2", "gif"},  {"noext", "gif"},      {"result.PNG", "PNG"},
                          {"dir.x/file", "gif"}, {".bmp", "bmp"}};
    for (const Case& c : cases) {
        // A new image already has the type "gif", so in these rows "gif" may simply mean that the
        // starting type was left in place.
        ZuJImg image;
        image.setImageType(c.name);
        EXPECT_EQ(image.imageType(), c.type) << c.name;
    }
}

TEST(JImg, FailuresAndRefusals) {
    ZuJImg image(2, 2, Depth::BP32);
    image.setValue(1, 1, 0x123456);

    // No encoder: the failure comes after the stream was flushed, and the stream stays open.
    image.setImageType("out.xyz");
    jsem::MemoryOutputStream out;
    try {
        // The cast selects the overload that takes a stream.
        image.writeVoxels(static_cast<jsem::OutputStream&>(out));
        ADD_FAILURE();
    } catch (const jsem::IOError& e) {
        EXPECT_EQ(e.message(), std::string("fail to write the image"));
    }
    EXPECT_FALSE(out.closed());

    // No decoder: the buffer stays.
    for (std::string bytes : {std::string("not an image"), std::string()}) {
        jsem::MemoryInputStream in(bytes);
        try {
            image.readVoxels(static_cast<jsem::InputStream&>(in));
            ADD_FAILURE();
        } catch (const jsem::IOError& e) {
            EXPECT_EQ(e.message(), std::string("unknown image format"));
        }
        // The old pixel is still there, so a failed read must not replace the buffer before
        // decoding has succeeded.
        EXPECT_EQ(image.getValue(1, 1), 0x123456);
    }
    // A damaged file of a known format is a failure too.
    image.setImageType("a.png");
    jsem::MemoryOutputStream png;
    image.writeVoxels(static_cast<jsem::OutputStream&>(png));
    // A PNG starts with an 8-byte signature and a 25-byte header chunk, so 20 bytes end inside the
    // header. Half the length ends further on. Taking 13 bytes off the end removes the 12-byte
    // closing chunk and one byte of the chunk before it.
    for (size_t n : {size_t(20), png.bytes().size() / 2, png.bytes().size() - 13}) {
        jsem::MemoryInputStream in(png.bytes().substr(0, n));
        EXPECT_THROW(image.readVoxels(static_cast<jsem::InputStream&>(in)), jsem::IOError) << n;
        EXPECT_EQ(image.getValue(1, 1), 0x123456);
    }
    // Read from a file, the failure names it, whichever form names the file.
    testsupport::TempDir dir;
    const std::string cut = dir.file("cut.png");
    testsupport::writeAll(cut, png.bytes().substr(0, png.bytes().size() / 2));
    // The string and the path form are separate overloads, and both have to put the file's name in
    // front of the message.
    for (int form = 0; form < 2; ++form) {
        try {
            if (form == 0)
                image.readVoxels(cut);
            else
                image.readVoxels(std::filesystem::path(cut));
            ADD_FAILURE() << form;
        } catch (const jsem::CorruptStream& e) {
            EXPECT_EQ(e.message().value_or("").rfind(cut + ": PNG: ", 0), 0u) << e.what();
        }
        EXPECT_EQ(image.getValue(1, 1), 0x123456);
    }

    EXPECT_THROW(image.makeVoxels(4, 4, 1, Depth::BP8), jsem::UnsupportedOperation);
    EXPECT_THROW(image.mkVoxels(4, 4, 1, Depth::BP8), jsem::UnsupportedOperation);
    // The cast selects the overload that takes other voxels. The image itself serves as the
    // argument, as the call is refused.
    EXPECT_THROW(image.makeVoxels(static_cast<const zupkg::fund::voxels::ZuConstVoxels&>(image)),
                 jsem::UnsupportedOperation);
    // The refused calls asked for 4 by 4, so a width of 2 shows that they left the image as it
    // was.
    EXPECT_EQ(image.xsize(), 2);
    EXPECT_THROW(image.chgDepth(Depth::BP8), zupkg::fund::voxels::ZuCannotChgDepthException);
    EXPECT_THROW(image.clone(), jsem::UnsupportedOperation);
    // An image without a buffer has no size to give, and asking for it is a failure instead of 0.
    EXPECT_THROW(ZuJImg().xsize(), jsem::NullReference);

    // A buffer handed in is used as it is.
    auto buffer = std::make_shared<zupkg::fund::pixels::ZuMemoryPixelBufferm>(3, 1, Depth::BP8);
    // The image shares the buffer with the caller and makes no copy, so a value set through the
    // image is seen through the buffer, and the other way round.
    ZuJImg shared(buffer);
    shared.setValue(2, 0, 9);
    EXPECT_EQ(buffer->getValue(2, 0), 9);
    ZuJImg adopted;
    adopted.makeVoxels(std::shared_ptr<zupkg::fund::pixels::ZuPixelBuffer>(buffer));
    EXPECT_EQ(adopted.getValue(2, 0), 9);
}

TEST(JImg, GzippedFiles) {
    testsupport::TempDir dir;
    ZuJImg image(3, 1, Depth::BP32);
    image.setValue(2, 0, 0xabcdef);
    // The type is set from "x.png" because the file's own name ends in "gz", which would become
    // the type and name no picture format.
    image.setImageType("x.png");
    image.writeVoxels(dir.file("x.png.gz"));
    ZuJImg back;
    back.readVoxels(dir.file("x.png.gz"));
    // A value with three different bytes would show a swapped or lost colour on the way through
    // the file.
    EXPECT_EQ(back.getValue(2, 0), 0xabcdef);
}
