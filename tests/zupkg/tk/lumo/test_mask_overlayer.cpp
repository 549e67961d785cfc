// The mask overlayer: rows of masks written by our MI writer tinting the
// viewer's grey, shared mask files, and the setter it leaves behind.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/sframe/WindowTestSupport.hpp"
#include "zupkg/tk/lumo/LMController.hpp"
#include "zupkg/tk/lumo/LMScrollbar.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/MaskOverlayer.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::winv::ZuVoxelArea;
using zupkg::tk::lumo::MaskOverlayer;
using zupkg::tk::lumo::MaskOverlaySetter;

// Colours are packed with red in the lowest byte and blue in the highest, so a row with red 255
// alone shows as 0x0000ff.
constexpr int32_t RED = 0x0000ff, BLUE = 0xff0000, MAGENTA = 0xff00ff;

// An 8-bit one-row mask of the labels, written as an MI file.
void writeMask(const std::string& path, const std::vector<int32_t>& labels) {
    ZuMappedImage m(static_cast<int32_t>(labels.size()), 1, 1, Depth::BP8);
    for (size_t x = 0; x < labels.size(); ++x)
        m.setValue(static_cast<int32_t>(x), 0, 0, labels[x]);
    m.writeVoxels(zupkg::fund::voxels::Path(path));
}

// The multiplication repeats g in the three colour bytes: 100 is 0x64 and gives 0x646464. g has to
// stay in 0..255, or it carries into the next byte.
int32_t grey(int32_t g) {
    return g * 0x010101;
}

class OverlayerTest : public LumoTest {
protected:
    // A row 0, 100, 200, 255 (the grey range 0..255 gives the value itself).
    void SetUp() override {
        lmf = window(4, 1, 1, Depth::BP16, {0, 100, 200, 255});
        // With the rows' default label 1, pixels 0 and 1 match, pixel 2 is unlabelled and pixel 3
        // carries a different label, so one image covers the three outcomes.
        writeMask(dir.file("a.mi"), {1, 1, 0, 2});
        writeMask(dir.file("big.mi"), {200, 200, 200, 200});
        ov = lmf->openMaskOverlayer();
    }
    ZuVoxelArea& area() { return lmf->displayArea("test"); }
    // Flushes first, so that a refresh still pending is done before the pixel is read. The mask
    // drops the top byte, which the colour constants above leave at zero.
    int32_t shown(int32_t x) {
        lmf->flush();
        return area().getDisplayValue(x, 0) & 0xffffff;
    }
    // Fills the widgets of row r and sends a single action, from the red field, for the whole row.
    // The other fields must be picked up by that same action: a blue of 255 shows although the
    // blue field sends nothing. r counts from 0, while the reports number the rows from 1.
    void row(int r, const char* type, const char* red, const char* green, const char* blue, int label = 1) {
        MaskOverlayer::Mask& m = ov->masks.at(static_cast<size_t>(r));
        m.tgtValueSP->setValue(label);
        m.maskTypeCB->setCurrentText(type);
        m.redTF->setText(red);
        m.greenTF->setText(green);
        m.blueTF->setText(blue);
        ov->actionPerformed(m.redTF);
    }
    // The button toggles: the first call in a test switches the tint on, the next one switches it
    // off.
    void overlay() { ov->actionPerformed(ov->overlayBtn); }
    testsupport::TempDir dir;
    ZuLumoFrame* lmf = nullptr;
    MaskOverlayer* ov = nullptr;
};

TEST_F(OverlayerTest, BuildsEightRowsAndInstallsItself) {
    EXPECT_EQ(ov->windowTitle().toStdString(), "LM" + std::to_string(lmf->indexLM()) + ": overlay mask");
    EXPECT_EQ(lmf->openMaskOverlayer(), ov);
    ASSERT_EQ(ov->masks.size(), 8u);
    EXPECT_EQ(ov->masks[0].blueTF->text().toStdString(), "255");
    EXPECT_EQ(ov->masks[7].greenTF->text().toStdString(), "255");
    EXPECT_EQ(ov->masks[0].tgtValueSP->minimum(), 1) << "label 0 never takes part";
    // The setter is installed as soon as the window opens although the tint starts switched off,
    // so it has to give the plain grey by itself until the button is pressed.
    EXPECT_EQ(area().getValueSetter(), ov->setter);
    EXPECT_EQ(windowtest::menusOf(ov), (std::vector<std::string>{"file: close Ctrl+C", "view: overlay Ctrl+R",
                                                                 "help: help Ctrl+Help"}));
}

TEST_F(OverlayerTest, RowsCombineFromTheTopDown) {
    ov->loadMask(0, dir.path().string(), "a.mi");
    ov->loadMask(1, dir.path().string(), "a.mi");
    // Both rows match label 1 at x = 0 and 1. "set" replaces the grey with 0x0000ff, then "or"
    // adds 0xff0000, which makes 0xff00ff. In the reverse order the "set" would wipe out the blue.
    row(0, "set", "255", "0", "0");
    row(1, "or", "0", "0", "255");
    EXPECT_EQ(shown(0), grey(0)) << "overlay is off at first";
    overlay();
    EXPECT_EQ(ov->overlayBtn->text().toStdString(), "overlayOn");
    EXPECT_EQ(shown(0), MAGENTA);
    EXPECT_EQ(shown(1), MAGENTA);
    EXPECT_EQ(shown(2), grey(200)) << "label 0 of the mask";
    EXPECT_EQ(shown(3), grey(255)) << "label 2 is not the rows' label";

    struct Case {
        const char *type, *red, *green, *blue;
        int32_t at1; // the colour shown at x = 1 (grey 100)
    };
    // At x = 1 the grey is 0x646464. "and" with red leaves 0x000064, and "or" with blue gives
    // 0xff6464. The field 300 is 0x12c, whose low byte 0x2c is 44. "-" ignores its colour and
    // leaves the grey.
    const Case cases[] = {
        {"and", "255", "0", "0", grey(100) & RED}, // only the red channel of the grey
        {"set", "300", "0", "0", 44},              // 300 & 0xff
        {"or", "0", "0", "255", BLUE | grey(100)},
        {"-", "255", "255", "255", grey(100)},
    };
    // Row 1 steps aside, so that the colours in the loop come from row 0 alone.
    row(1, "-", "0", "0", "0");
    for (const Case& c : cases) {
        row(0, c.type, c.red, c.green, c.blue);
        EXPECT_EQ(shown(1), c.at1) << c.type << " " << c.red;
    }
    overlay();
    EXPECT_EQ(ov->overlayBtn->text().toStdString(), "overlayOff");
    EXPECT_EQ(shown(1), grey(100));
}

TEST_F(OverlayerTest, OneFileOneImageReadOnce) {
    ov->loadMask(0, dir.path().string(), "a.mi");
    // With the file gone, the second load can succeed only from the image kept by the first. Its
    // directory ends in a separator, so both spellings have to lead to the same entry.
    std::filesystem::remove(dir.file("a.mi"));
    ov->loadMask(3, dir.path().string() + "/", "a.mi");
    EXPECT_EQ(ov->masks[0].maskImg, ov->masks[3].maskImg);
    EXPECT_EQ(ov->fileNamesToMaskImages.size(), 1u);
    EXPECT_EQ(ov->masks[0].fileNameTF->text().toStdString(), "a.mi(" + dir.path().string() + ")");

    // A file no reader takes: raised, the row keeps its mask.
    testsupport::writeAll(dir.file("junk.mi"), "not an image");
    // The load has to fail before it touches the row or the map; the size check below shows that
    // the bad name leaves no entry behind.
    EXPECT_ANY_THROW(ov->loadMask(3, dir.path().string(), "junk.mi"));
    EXPECT_EQ(ov->masks[3].maskImg, ov->masks[0].maskImg);
    EXPECT_EQ(ov->fileNamesToMaskImages.size(), 1u);
}

TEST_F(OverlayerTest, SignedLabelsBadColoursAndShortMasks) {
    ov->loadMask(0, dir.path().string(), "big.mi");
    overlay();
    // 200 reads as -56 in an 8-bit mask: never a match.
    row(0, "set", "255", "0", "0", 200);
    EXPECT_EQ(shown(0), grey(0));

    // Reports go to the standard error in this mode.
    testing::internal::CaptureStderr();
    using zupkg::fund::debug::ZuDebug;
    // The call returns the mode it replaces, which is put back after the last report so that later
    // tests in this process keep theirs.
    const int32_t mode = ZuDebug::selectExceptionTreater(ZuDebug::ET_PRINTING_STACK_TRACE);
    ov->loadMask(1, dir.path().string(), "a.mi");
    row(1, "set", "red", "0", "0");
    // The same bad text is entered again on purpose: the search for a second "row 2" below shows
    // that the repeat adds no report.
    row(1, "set", "red", "0", "0");
    EXPECT_EQ(shown(0), grey(0)) << "a row with a bad colour draws as -";
    // Two pixels against an image four wide. Pixel 0 lies inside this mask and has label 1, so it
    // would turn red if the row were applied where it fits; grey shows that the whole row is
    // dropped.
    writeMask(dir.file("short.mi"), {1, 1});
    ov->loadMask(2, dir.path().string(), "short.mi");
    row(2, "set", "255", "0", "0");
    EXPECT_EQ(shown(0), grey(0)) << "a mask short of the image draws as -";
    ZuDebug::selectExceptionTreater(mode);
    const std::string text = testing::internal::GetCapturedStderr();
    const auto first = text.find("row 2");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("row 2", first + 1), std::string::npos) << "reported once: " << text;
    EXPECT_NE(text.find("row 3"), std::string::npos) << text;
}

TEST_F(OverlayerTest, GreyOfTheCreationRangeWhateverTheBars) {
    // If the setter followed the bars, a top of 100 would push the value 200 to full white. It
    // keeps the range it was created with, so 200 still shows as 200.
    lmf->contrl->grgb[0]->contBar2->setValue(100);
    EXPECT_EQ(shown(2), grey(200));
}

TEST_F(OverlayerTest, ClosingPutsTheSetterBackAndLeavesAPlainGrey) {
    auto before = ov->savedSetter;
    ov->loadMask(0, dir.path().string(), "a.mi");
    row(0, "set", "255", "0", "0");
    overlay();
    // This shared pointer keeps the setter alive after its window is gone.
    std::shared_ptr<MaskOverlaySetter> left = ov->setter;
    ov->closeFrame();
    EXPECT_EQ(lmf->masko, nullptr);
    EXPECT_EQ(area().getValueSetter(), before);
    // Closing only schedules the deletion. Running the deferred deletes here destroys the window,
    // so the checks below use the setter without it. The overlay was on with a red row over pixels
    // 0 and 1, yet they must come out grey.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Put back later by someone who saved it: the plain grey.
    area().setValueSetter(left);
    EXPECT_EQ(shown(0), grey(0));
    EXPECT_EQ(shown(1), grey(100));
}

TEST_F(LumoTest, WholeRefreshMatchesThePointByPointColours) {
    // Values over a wide range, eight rows of mixed types on masks held in
    // memory (typed loops) and one read from a file (point by point).
    std::vector<double> values;
    // Scatters the values over -500..2500 so that neighbours differ widely: i = 1 gives 7919 %
    // 3001 - 500 = 1417.
    for (int32_t i = 0; i < 37 * 23; ++i)
        values.push_back((i * 7919) % 3001 - 500);
    ZuLumoFrame* w = window(37, 23, 1, Depth::BP16, values);
    MaskOverlayer* ov = w->openMaskOverlayer();
    const char* const types[] = {"set", "or", "and", "set", "or", "and", "or", "set"};
    for (int r = 0; r < 8; ++r) {
        auto m = std::make_shared<ZuMappedImage>(37, 23, 1, Depth::BP8);
        // The mask values run over 0..4 and the rows look for labels 1..4, so a row has both
        // matching and other pixels. The factor r + 1 changes the pattern from row to row.
        for (int32_t y = 0; y < 23; ++y)
            for (int32_t x = 0; x < 37; ++x)
                m->setValue(x, y, 0, (x * (r + 1) + y * 3) % 5);
        ov->masks[static_cast<size_t>(r)].maskImg = m;
        ov->masks[static_cast<size_t>(r)].tgtValueSP->setValue(1 + r % 4);
        ov->masks[static_cast<size_t>(r)].maskTypeCB->setCurrentText(types[r]);
        // The last row gets 283, beyond one byte, which counts as 283 & 0xff = 27.
        ov->masks[static_cast<size_t>(r)].redTF->setText(QString::number(40 * r + 3));
    }
    testsupport::TempDir dir;
    writeMask(dir.file("row.mi"), std::vector<int32_t>(37, 2));
    ov->actionPerformed(ov->overlayBtn);
    ZuVoxelArea& area = w->displayArea("test");
    for (const bool fromFile : {false, true}) {
        if (fromFile) {
            ZuMappedImage full(37, 23, 1, Depth::BP8);
            for (int32_t y = 0; y < 23; ++y)
                for (int32_t x = 0; x < 37; ++x)
                    full.setValue(x, y, 0, (x + y) % 3);
            full.writeVoxels(zupkg::fund::voxels::Path(dir.file("full.mi")));
            ov->loadMask(2, dir.path().string(), "full.mi");
        }
        // The masks and widgets were changed directly, so the rows are handed to the setter first,
        // and the flush then redraws with them. Reading before either step could compare against
        // an older state.
        ov->syncRows();
        w->flush();
        int32_t tinted = 0;
        for (int32_t y = 0; y < 23; ++y)
            for (int32_t x = 0; x < 37; ++x) {
                // colorAt works out one pixel from its value and position, while the display holds
                // what the refresh wrote. The two paths must agree on each pixel.
                const int32_t want = ov->setter->colorAt(area.getValue(x, y, 0), x, y, 0) & 0xffffff;
                const int32_t got = area.getDisplayValue(x, y) & 0xffffff;
                ASSERT_EQ(got, want) << x << "," << y << " file " << fromFile;
                const int32_t g = got & 0xff;
                if (got != g * 0x010101) ++tinted;
            }
        // Guards against an empty success: the comparison would also pass on a picture without any
        // tint. A pixel counts as tinted when its three bytes differ, as in 0xff6464.
        EXPECT_GT(tinted, 100);
    }
}

} // namespace
