// Animated GIFs of the slices of a volume, read back by Pillow and gifsicle.
#include <gtest/gtest.h>

#include <filesystem>

#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

using zupkg::fund::mi::ZuMappedImage;
using zupkg::tk::Stdlib::ZuLib;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// Writes the z slices of a volume as frames of an animated GIF and reads the file back with
// Pillow, and once with gifsicle. A Python script prints a header line and then one line of pixels
// per frame, which readWithPillow turns into a GifRead. Most tests share the small volume from
// twoSlices, whose few colours fit into a GIF palette without loss, so exact comparison is
// possible. The others cover frames with too many colours, rejected frame types and a write that
// breaks off.
int32_t rgb(int32_t r, int32_t g, int32_t b) {
    return r | g << 8 | b << 16;
}

// Frame count, loop, per-frame durations and every frame's RGB pixels, as
// Pillow reads them: "frames loop d0 d1 ..." then one line per frame.
const char* kPillowScript = R"(
import sys
from PIL import Image, ImageSequence
im = Image.open(sys.argv[1])
frames = [f.copy() for f in ImageSequence.Iterator(im)]
durations = []
im.seek(0)
for i in range(im.n_frames):
    im.seek(i)
    durations.append(im.info.get('duration'))
print(im.n_frames, im.info.get('loop'), *durations)
for f in frames:
    rgb = f.convert('RGB')
    print(' '.join('%d,%d,%d' % p for p in rgb.getdata()))
)";

// Holds what the script printed; the durations are in milliseconds, as Pillow reports them.
struct GifRead {
    int frames = 0;
    int loop = -1;
    std::vector<int> durations;
    std::vector<std::vector<int32_t>> pixels; // packed red-low colours
};

GifRead readWithPillow(const std::string& path) {
    const testsupport::CommandResult r = testsupport::runPython(kPillowScript, {path});
    EXPECT_EQ(r.status, 0) << r.err;
    GifRead out;
    const std::vector<std::string> lines = testsupport::linesOf(r.out);
    // Without output the result keeps zero frames, so the callers' checks fail instead of indexing
    // a missing line.
    if (lines.empty()) return out;
    std::istringstream head(lines[0]);
    head >> out.frames >> out.loop;
    int d;
    // The number of durations is not known in advance; the rest of the header line is read until
    // it ends.
    while (head >> d)
        out.durations.push_back(d);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::istringstream row(lines[i]);
        std::vector<int32_t> frame;
        std::string p;
        while (row >> p) {
            int r_ = 0, g_ = 0, b_ = 0;
            // Each pixel is one word such as "255,0,0", because the script puts blanks only
            // between pixels.
            std::sscanf(p.c_str(), "%d,%d,%d", &r_, &g_, &b_);
            frame.push_back(rgb(r_, g_, b_));
        }
        out.pixels.push_back(frame);
    }
    return out;
}

ZuMappedImage twoSlices() {
    ZuMappedImage v(5, 3, 2, Depth::BP32);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // The first slice is plain red, the second has a different colour in each of its 15
            // pixels, so mixed-up frames or positions are noticed.
            v.setValue(x, y, 0, rgb(255, 0, 0));
            v.setValue(x, y, 1, rgb(x * 50, y * 100, 30));
        }
    // A single blue pixel in the last corner reveals a mirrored or turned picture.
    v.setValue(4, 2, 0, rgb(0, 0, 255));
    // Bits 24-31 are alpha on the way in; GIF keeps none.
    v.setValue(1, 1, 0, rgb(0, 255, 0) | static_cast<int32_t>(0x80000000u));
    return v;
}

} // namespace

TEST(ZuLibGif, TwoSlicesLoopForEverAtATenthOfASecond) {
    testsupport::TempDir tmp;
    const ZuMappedImage v = twoSlices();
    const std::string path = tmp.file("a.gif");
    // The 10 is the frame delay in hundredths of a second, the 0 the loop count and the 2 the
    // frame type.
    ZuLib::writeAnimationGif(v, 10, 0, 2, path);

    const GifRead gif = readWithPillow(path);
    EXPECT_EQ(gif.frames, 2);
    // In a GIF a loop count of 0 means repeating without end, as gifsicle confirms below.
    EXPECT_EQ(gif.loop, 0);
    // Ten hundredths of a second are 100 ms for each of the two frames.
    EXPECT_EQ(gif.durations, (std::vector<int>{100, 100}));
    ASSERT_EQ(gif.pixels.size(), 2u);
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t i = 0; i < 15; ++i)
            EXPECT_EQ(gif.pixels[static_cast<size_t>(z)][static_cast<size_t>(i)],
                      v.getValue(i % 5, i / 5, z) & 0xFFFFFF)
                << z << " " << i;
    EXPECT_EQ(gif.pixels[0][0], rgb(255, 0, 0));

    const testsupport::CommandResult info = testsupport::runCommand({"gifsicle", "--info", path});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("2 images"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("logical screen 5x3"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("loop forever"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("delay 0.10s"), std::string::npos) << info.out;
}

TEST(ZuLibGif, ColourFrameTypesGiveTheSameFrames) {
    testsupport::TempDir tmp;
    const ZuMappedImage v = twoSlices();
    ZuLib::writeAnimationGif(v, 25, 3, 2, tmp.file("2.gif"));
    const std::string reference = testsupport::readAll(tmp.file("2.gif"));
    // These types must produce the same file as type 2 byte for byte, so decoding one of them is
    // enough.
    for (int32_t type : {1, 4, 5, 6}) {
        SCOPED_TRACE(type);
        const std::string path = tmp.file(std::to_string(type) + ".gif");
        ZuLib::writeAnimationGif(v, 25, 3, type, path);
        EXPECT_EQ(testsupport::readAll(path), reference);
    }
    const GifRead gif = readWithPillow(tmp.file("4.gif"));
    EXPECT_EQ(gif.loop, 3);
    // 25 hundredths of a second are 250 ms.
    EXPECT_EQ(gif.durations, (std::vector<int>{250, 250}));

    // The stream form writes the same bytes and leaves the stream open.
    jsem::MemoryOutputStream out;
    ZuLib::writeAnimationGif(v, 25, 3, 6, out);
    EXPECT_FALSE(out.closed());
    EXPECT_EQ(out.bytes(), reference);
}

TEST(ZuLibGif, GreyFramesAndUnknownTypes) {
    testsupport::TempDir tmp;
    const ZuMappedImage v = twoSlices();
    ZuLib::writeAnimationGif(v, 10, 0, 10, tmp.file("grey.gif"));
    const GifRead gif = readWithPillow(tmp.file("grey.gif"));
    ASSERT_EQ(gif.pixels.size(), 2u);
    // Red 255 has the luminance 76.
    EXPECT_EQ(gif.pixels[0][0], rgb(76, 76, 76));
    // An unknown type has to be refused before the output file is created, otherwise an unusable
    // file would remain.
    for (int32_t type : {0, 3, 7, 12, -1}) {
        SCOPED_TRACE(type);
        const std::string path = tmp.file("bad.gif");
        EXPECT_EQ(testsupport::outcome([&] { ZuLib::writeAnimationGif(v, 10, 0, type, path); }),
                  "zupkg.fund.io.ZuIOException");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(ZuLibGif, FramesOfMoreThan256ColoursStillWrite) {
    testsupport::TempDir tmp;
    // The red and green parts alone make all 20 * 15 = 300 pixels different, more than the 256
    // entries of a GIF colour table.
    ZuMappedImage v(20, 15, 1, Depth::BP32);
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 20; ++x)
            v.setValue(x, y, 0, rgb(x * 12, y * 17, (x * y) % 256));
    const std::string path = tmp.file("many.gif");
    ZuLib::writeAnimationGif(v, 5, 0, 1, path);
    const GifRead gif = readWithPillow(path);
    EXPECT_EQ(gif.frames, 1);
    ASSERT_EQ(gif.pixels.size(), 1u);
    // Some colours have to be merged, so only the number of pixels is checked, not their values.
    EXPECT_EQ(gif.pixels[0].size(), 300u);
}

TEST(ZuLibGif, AFailedWriteKeepsTheOldFile) {
    testsupport::TempDir tmp;
    const std::string path = tmp.file("old.gif");
    testsupport::writeAll(path, "old bytes");
    // 360000 pixels with many colours, so that the file goes well past the 2000 bytes allowed
    // below.
    ZuMappedImage v(300, 300, 4, Depth::BP32);
    for (int32_t z = 0; z < 4; ++z)
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 300; ++x)
                v.setValue(x, y, z, rgb(x, y, z * 60));
    // The size limit applies to a whole process, so the write runs in a child and the test itself
    // stays unrestricted.
    const int status = testsupport::inChildWithFileSizeLimit(2000, [&] {
        try {
            ZuLib::writeAnimationGif(v, 10, 0, 1, path);
        } catch (const jsem::IOError&) {
            // Status 7 proves that the write failed with an IOError; 0 would mean that it went
            // through.
            return 7;
        }
        return 0;
    });
    EXPECT_EQ(status, 7);
    // A write that breaks off halfway must not have touched the previous contents.
    EXPECT_EQ(testsupport::readAll(path), "old bytes");
}
