// The animated-GIF and specified-z savers: the slices written, read back by
// Pillow, gifsicle, gzip and our MI reader.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/SliceSavers.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::bbox::ZuBBox2i;
using zupkg::fund::mi::ZuMappedImage;
using zupkg::tk::lumo::AGifSaver;
using zupkg::tk::lumo::joinPath;
using zupkg::tk::lumo::SpecifiedZSaver;

// A volume whose voxel (x, y, z) is 100 z + 10 y + x.
std::vector<double> ramp(int32_t xs, int32_t ys, int32_t zs) {
    // x runs fastest, then y, then z, the order in which window() takes its values. With x and y
    // below 10 the digits of a value name its voxel: 735 is (5, 3, 7). In larger volumes values
    // repeat, as 10 stands at both (10, 0, 0) and (0, 1, 0).
    std::vector<double> v;
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                v.push_back(100 * z + 10 * y + x);
    return v;
}

// Frames, each "w x h delay", and the loop count, as Pillow reads the GIF.
std::string pillowFrames(const std::string& path) {
    // Pillow gives the duration in milliseconds. The fallbacks -1 and "none" make a missing delay
    // or loop count show up in the compared text instead of raising an error in the script.
    const auto r = testsupport::runPython(R"(
import sys
from PIL import Image, ImageSequence
im = Image.open(sys.argv[1])
out = []
for f in ImageSequence.Iterator(im):
    out.append("%dx%d %d" % (f.size[0], f.size[1], f.info.get("duration", -1)))
print(";".join(out), "loop", im.info.get("loop", "none"))
)",
                                          {path});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(SliceSaverPaths, SeparatorOnlyWhenMissing) {
    EXPECT_EQ(joinPath("/tmp/a/", "b.gif"), "/tmp/a/b.gif");
    EXPECT_EQ(joinPath("/tmp/a", "b.gif"), "/tmp/a/b.gif");
}

// Each test gets its own viewer and a saver whose fields still hold their defaults.
class GifSaverTest : public LumoTest {
protected:
    void SetUp() override {
        // Width and height differ, so frames written with the two swapped would be noticed.
        lmf = window(64, 70, 5, Depth::BP16, ramp(64, 70, 5));
        saver = lmf->openAGifSaver();
    }
    ZuLumoFrame* lmf = nullptr;
    AGifSaver* saver = nullptr;
    testsupport::TempDir dir;
};

TEST_F(GifSaverTest, DefaultsWriteEverySliceLoopingForEver) {
    EXPECT_EQ(saver->z0Spn->value(), 0);
    EXPECT_EQ(saver->z1Spn->value(), 4);
    // A second call gives back the open saver, unlike the specified-z saver, which is made anew
    // each time.
    EXPECT_EQ(lmf->openAGifSaver(), saver);
    saver->saveFile(dir.path().string(), "all.gif");
    EXPECT_EQ(saver->monitor->text().toStdString(), "saved");
    // The delay field goes into the GIF in hundredths: 10 is 100 ms.
    EXPECT_EQ(pillowFrames(dir.file("all.gif")),
              "64x70 100;64x70 100;64x70 100;64x70 100;64x70 100 loop 0\n");
    const auto info = testsupport::runCommand({"gifsicle", "--info", dir.file("all.gif")});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("5 images"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("loop forever"), std::string::npos) << info.out;
    // Every frame must carry the delay, so the matches are counted. The search goes on one
    // character after the last match, which keeps it from finding the same one again.
    size_t delays = 0;
    for (size_t at = info.out.find("delay 0.10s"); at != std::string::npos;
         at = info.out.find("delay 0.10s", at + 1))
        ++delays;
    EXPECT_EQ(delays, 5u) << info.out;
    EXPECT_EQ(lmf->displayArea("test").currentZ(), 4) << "the area is left at z1";
}

TEST_F(GifSaverTest, ClipBoxAndSingleSlice) {
    // Both corners belong to the box: 49 - 10 + 1 and 59 - 20 + 1 both give 40, the frame size
    // expected below.
    lmf->uncropLocal(std::make_shared<ZuBBox2i>(10, 20, 49, 59));
    saver->z0Spn->setValue(2);
    saver->z1Spn->setValue(2);
    saver->delayTimeTF->setText("7");
    saver->loopTF->setText("3");
    // The directory ends in a separator here and has none in the other tests; the file must land
    // in the same place either way.
    saver->saveFile(dir.path().string() + "/", "one.gif");
    EXPECT_EQ(pillowFrames(dir.file("one.gif")), "40x40 70 loop 3\n");
    // The frame holds the display colours of the clip box: corners by Pillow.
    const auto r = testsupport::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
print(*[("%d,%d,%d" % im.getpixel(p)) for p in [(0, 0), (39, 0), (0, 39), (39, 39), (17, 5)]])
)",
                                          {dir.file("one.gif")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The save leaves the area on slice 2, the one in the GIF, so the display values read here
    // belong to the same slice.
    auto& area = lmf->displayArea("test");
    std::string want;
    // The pixels the script reads, moved by the box's corner (10, 20): its (17, 5) is (27, 25)
    // here.
    for (const auto& [x, y] : {std::pair{10, 20}, {49, 20}, {10, 59}, {49, 59}, {27, 25}}) {
        // The packed colour has red in its lowest byte, then green, then blue, so the bytes are
        // taken from the bottom up to match Pillow's RGB order.
        const int32_t c = area.getDisplayValue(x, y);
        want += (want.empty() ? "" : " ") + std::to_string(c & 0xff) + "," + std::to_string((c >> 8) & 0xff) +
                "," + std::to_string((c >> 16) & 0xff);
    }
    EXPECT_EQ(r.out, want + "\n");
}

TEST_F(GifSaverTest, BadRangesAndFieldsWriteNothing) {
    // A range with z0 above z1 is refused before a file is made. The monitor already says "saving"
    // by then and stays so.
    saver->z0Spn->setValue(3);
    saver->z1Spn->setValue(1);
    EXPECT_THROW(saver->saveFile(dir.path().string(), "back.gif"), jsem::InvalidArgument);
    EXPECT_FALSE(std::filesystem::exists(dir.file("back.gif")));
    EXPECT_EQ(saver->monitor->text().toStdString(), "saving");
    // Makes the range valid again, so that the delay text is the only thing wrong.
    saver->z1Spn->setValue(4);
    saver->delayTimeTF->setText("ten");
    const std::string message =
        testsupport::messageOf([&] { saver->saveFile(dir.path().string(), "x.gif"); });
    EXPECT_NE(message.find("ten"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.gif")));
    // An unwritable place: the failure reaches the caller, monitor "saving".
    saver->delayTimeTF->setText("10");
    // The directory does not exist, so the writing itself fails and not the parsing of a field.
    EXPECT_ANY_THROW(saver->saveFile(dir.file("missing"), "x.gif"));
    EXPECT_EQ(saver->monitor->text().toStdString(), "saving");
}

class SpecifiedZTest : public LumoTest {
protected:
    void SetUp() override {
        // Both x and y stay below 10, so each stored value tells which voxel it came from.
        lmf = window(6, 4, 10, Depth::BP16, ramp(6, 4, 10));
        saver = lmf->openSpecifiedZSaver();
    }
    // The image read back by our MI reader.
    static ZuMappedImage readBack(const std::string& path) {
        // Reads through the library's own MI reader, for plain and gzipped files alike.
        ZuMappedImage image;
        image.readVoxels(zupkg::fund::voxels::Path(path));
        return image;
    }
    ZuLumoFrame* lmf = nullptr;
    SpecifiedZSaver* saver = nullptr;
    testsupport::TempDir dir;
};

TEST_F(SpecifiedZTest, OneSliceAndCurrZ) {
    EXPECT_EQ(saver->windowTitle().toStdString(),
              "LM" + std::to_string(lmf->indexLM()) + ": save specified slices");
    EXPECT_NE(lmf->openSpecifiedZSaver(), saver) << "a new saver each time";
    saver->z0Spn->setValue(3);
    saver->z1Spn->setValue(3);
    // A clip box does not cut the saved slice.
    lmf->uncropLocal(std::make_shared<ZuBBox2i>(1, 1, 2, 2));
    saver->saveFile(dir.path().string(), "three.mi");
    // A successful save closes the window, so the second half of the test opens another saver.
    EXPECT_FALSE(saver->isDisplayable()) << "closed after saving";
    const ZuMappedImage image = readBack(dir.file("three.mi"));
    ASSERT_EQ(image.xsize(), 6);
    ASSERT_EQ(image.ysize(), 4);
    ASSERT_EQ(image.zsize(), 1);
    EXPECT_EQ(image.depth(), Depth::BP16);
    // All 24 voxels are compared, with 300 as the share of slice 3; a cut to the clip box or a
    // wrong slice would show.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(image.getValue(x, y, 0), 300 + 10 * y + x);
    // gzip must reject this file: the name ends in .mi alone, so it is written without
    // compression.
    EXPECT_NE(testsupport::runCommand({"gzip", "-t", dir.file("three.mi")}).status, 0) << "plain";

    SpecifiedZSaver* next = lmf->openSpecifiedZSaver();
    // The viewer has to be on the slice before the button is pressed, because the button copies
    // the current z into both spinners.
    lmf->fixZ(7);
    next->actionPerformed(next->currZBtn);
    EXPECT_EQ(next->z0Spn->value(), 7);
    EXPECT_EQ(next->z1Spn->value(), 7);
    // The ending is in capitals, yet it must still select compression.
    next->saveFile(dir.path().string(), "seven.MI.GZ");
    EXPECT_EQ(testsupport::runCommand({"gzip", "-t", dir.file("seven.MI.GZ")}).status, 0);
    const ZuMappedImage seven = readBack(dir.file("seven.MI.GZ"));
    ASSERT_EQ(seven.zsize(), 1);
    EXPECT_EQ(seven.getValue(5, 3, 0), 735);
}

TEST_F(SpecifiedZTest, StoredValuesUnderPseudoColours) {
    // The setter changes the colours on the screen only. The file must hold the stored numbers at
    // the image's own depth, not the packed colours.
    lmf->setValueSetter(std::make_shared<zupkg::fund::winv::ZuPseudoColor1DisplayValueSetter>());
    lmf->flush();
    // Only the start is set. The end keeps its default, the last slice 9, so slices 8 and 9 are
    // saved and the second one ends in 900 + 30 + 5 = 935.
    saver->z0Spn->setValue(8);
    saver->saveFile(dir.path().string(), "tail.mi");
    const ZuMappedImage image = readBack(dir.file("tail.mi"));
    ASSERT_EQ(image.zsize(), 2);
    EXPECT_EQ(image.depth(), Depth::BP16);
    EXPECT_EQ(image.getValue(0, 0, 0), 800);
    EXPECT_EQ(image.getValue(5, 3, 1), 935);
}

TEST_F(SpecifiedZTest, ABackwardRangeIsReportedAndTheWindowStays) {
    saver->z0Spn->setValue(5);
    saver->z1Spn->setValue(4);
    // save() lets the error out, whereas saveFile() below reports it and returns, leaving the
    // window open for another range.
    EXPECT_THROW(saver->save(dir.file("back.mi")), jsem::InvalidArgument);
    saver->saveFile(dir.path().string(), "back.mi");
    EXPECT_FALSE(std::filesystem::exists(dir.file("back.mi")));
    EXPECT_TRUE(saver->isDisplayable());
}

} // namespace
