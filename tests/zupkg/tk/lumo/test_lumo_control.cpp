// The viewer's control panel: its bars' ranges, the window's handling of
// them, the band selector and "inverse"; a moved grey bar shows at once.
#include <QGridLayout>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/NormalizedColorValueSetter.hpp"

namespace {

using namespace lumotest;
using zupkg::tk::lumo::LMBrightController;
using zupkg::tk::lumo::LMController;
using zupkg::tk::lumo::LMScrollbar;
using zupkg::tk::lumo::NormalizedColorValueSetter;

// One bar's four numbers, gathered so that a test compares a whole bar in one line. maximum is an
// exclusive end: with visible 1 the largest value a bar can take is maximum - 1, as 1000 in
// 0..1001.
struct BarState {
    int32_t value, minimum, maximum, visible;
    bool operator==(const BarState&) const = default;
};

// gtest calls this for a failed comparison; without it the message would show the struct as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const BarState& b) {
    return out << "value " << b.value << " in " << b.minimum << ".." << b.maximum << " visible " << b.visible;
}

// Takes modelMaximum(), not Qt's maximum(). The two differ by the visible amount: for three slices
// the first is 3 and the second 2.
BarState stateOf(const LMScrollbar* bar) {
    return {bar->value(), bar->modelMinimum(), bar->modelMaximum(), bar->visibleAmount()};
}

TEST_F(LumoTest, BarsSpanTheImage) {
    // The voxels run from 0 to 1000, so the grey bars end at 1001, one past the largest value.
    ZuLumoFrame* w = window(20, 2, 3, Depth::BP16, {0, 1000, 500});
    const LMController& c = *w->contrl;
    EXPECT_FALSE(c.isVisible());
    EXPECT_EQ(stateOf(c.grgb[0]->contBar1), (BarState{0, 0, 1001, 1}));
    EXPECT_EQ(stateOf(c.grgb[0]->contBar2), (BarState{1000, 0, 1001, 1}));
    // The colour bands keep 0..256 whatever the image holds, since each covers one byte of a
    // colour.
    for (int band = 1; band < 4; ++band) {
        EXPECT_EQ(stateOf(c.grgb[band]->contBar1), (BarState{0, 0, 256, 1}));
        EXPECT_EQ(stateOf(c.grgb[band]->contBar2), (BarState{255, 0, 256, 1}));
    }
    EXPECT_EQ(stateOf(c.zPosition), (BarState{0, 0, 3, 1}));
    EXPECT_EQ(c.zPosition->maximum(), 2);
    // The bar's end follows the image width, 20 here, and 11 fits below it. With a width of 8 the
    // size falls to 8 - 1 = 7, the largest value that bar can take.
    EXPECT_EQ(stateOf(c.roiBar), (BarState{11, 1, 20, 1}));
    EXPECT_EQ(c.roi->text().toStdString(), "crop: roi size=11");
    EXPECT_EQ(c.syncBtn->text().toStdString(), "syncOff");
    EXPECT_EQ(c.grgbCB->count(), 4);
    EXPECT_EQ(c.grgbCB->itemText(2).toStdString(), "green");

    // One slice: the single value 0; an 8-wide image: the ROI bar at 7.
    ZuLumoFrame* narrow = window(8, 2, 1, Depth::BP16, {0});
    EXPECT_EQ(narrow->contrl->zPosition->maximum(), 0);
    EXPECT_EQ(stateOf(narrow->contrl->roiBar), (BarState{7, 1, 8, 1}));
    EXPECT_EQ(narrow->contrl->roi->text().toStdString(), "crop: roi size=7");
}

TEST_F(LumoTest, TheLargestIntDoesNotOverflowABar) {
    // One past the largest voxel would be INT_MAX + 1, which an int cannot hold. The bar's end
    // therefore stays at INT_MAX and the top bar stands at INT_MAX - 1, one below the real
    // maximum.
    ZuLumoFrame* w = window(2, 1, 1, Depth::BP32, {0, double(INT_MAX)});
    EXPECT_EQ(*w->valueRange, (std::vector<int32_t>{0, INT_MAX}));
    EXPECT_EQ(stateOf(w->contrl->grgb[0]->contBar2), (BarState{INT_MAX - 1, 0, INT_MAX, 1}));
    // The span is capped at INT_MAX: the top moves down with the bottom.
    w->contrl->grgb[0]->setMinMaxValues(-5, INT_MAX);
    EXPECT_EQ(stateOf(w->contrl->grgb[0]->contBar1), (BarState{-5, -5, INT_MAX - 5, 1}));
    EXPECT_EQ(w->contrl->grgb[0]->contBar2->value(), INT_MAX - 6);
}

TEST_F(LumoTest, TheSliceBarStepsTheWindow) {
    ZuLumoFrame* w = window(4, 4, 3, Depth::BP16, {0, 1, 2});
    w->contrl->zPosition->setValue(2);
    EXPECT_EQ(w->currentZ(), 2);
    EXPECT_EQ(w->contrl->zPrint->text().toStdString(), "z=2");
    // The link runs both ways: a moved bar changes the slice, and a slice set by code moves the
    // bar. A change to one direction must keep the other.
    w->fixZ(1);
    EXPECT_EQ(w->contrl->zPosition->value(), 1);
}

TEST_F(LumoTest, RoiBarRelabelsAfterTheRefresh) {
    ZuLumoFrame* w = window(60, 60, 1, Depth::BP16, {0});
    w->contrl->roiBar->setValue(40);
    EXPECT_EQ(w->contrl->roi->text().toStdString(), "crop: roi size=40");
    // The ROI button centres a box of that size on the last click.
    w->contrl->roiBar->setValue(11);
    // Half of 11 is 5, so the box would start at 3 - 5 = -2. It starts at 0 instead and keeps its
    // full size, ending at 10.
    w->mouseClickedX = 3;
    w->mouseClickedY = 3;
    w->contrl->roi->click();
    const auto& b = *w->varea->getClipBox();
    EXPECT_EQ((std::array<int32_t, 4>{b.x0, b.y0, b.x1, b.y1}), (std::array<int32_t, 4>{0, 0, 10, 10}));
    // At the far edge the box is cut, not shifted: 58 - 5 = 53 is kept and 63 becomes 59, which
    // leaves 7 columns of the 11.
    w->mouseClickedX = 58;
    w->mouseClickedY = 58;
    w->contrl->roi->click();
    const auto& c = *w->varea->getClipBox();
    EXPECT_EQ((std::array<int32_t, 4>{c.x0, c.y0, c.x1, c.y1}), (std::array<int32_t, 4>{53, 53, 59, 59}));
    w->contrl->uncrop->click();
    const auto& u = *w->varea->getClipBox();
    EXPECT_EQ((std::array<int32_t, 4>{u.x0, u.y0, u.x1, u.y1}), (std::array<int32_t, 4>{0, 0, 59, 59}));
}

TEST_F(LumoTest, SyncButtonTogglesAndRelabels) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {0});
    w->contrl->syncBtn->click();
    EXPECT_TRUE(w->isSynchronized());
    EXPECT_EQ(w->contrl->syncBtn->text().toStdString(), "syncOn");
    // The label must follow a change made by code as well as one made by the button.
    EXPECT_TRUE(w->setSynchronization(false));
    EXPECT_EQ(w->contrl->syncBtn->text().toStdString(), "syncOff");
}

// True when the band is in the base's layout and not hidden itself. isHidden() is used because
// isVisible() would also be false while the control panel is closed, as it is for a new window.
bool inCentreCell(const LMController& c, const LMBrightController* band) {
    return c.grgbBase->layout()->indexOf(const_cast<LMBrightController*>(band)) >= 0 && !band->isHidden();
}

TEST_F(LumoTest, BandSelectorSwapsTheCentreCellAndTheSetter) {
    // The low byte is red: 0x4080c0 has red 0xc0, green 0x80 and blue 0x40.
    ZuLumoFrame* w = window(2, 1, 1, Depth::BP32, {double(0x4080c0), 0});
    // Kept so that the end of the test can check that the very same setter object comes back, not
    // an equal one.
    const auto original = w->getValueSetter();
    // Both bars are moved before the switch. The grey 3 must survive it, and the green 200 must
    // reach the new colour setter as its upper limit.
    w->contrl->grgb[0]->contBar1->setValue(3);
    w->contrl->grgb[2]->contBar2->setValue(200);
    w->selectBand("green");
    EXPECT_TRUE(inCentreCell(*w->contrl, w->contrl->grgb[2]));
    EXPECT_FALSE(inCentreCell(*w->contrl, w->contrl->grgb[0]));
    EXPECT_EQ(w->contrl->grgb[0]->contBar1->value(), 3);
    auto* colour = dynamic_cast<NormalizedColorValueSetter*>(w->getValueSetter().get());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->rgbMax[1], 200);
    // Shown at once: green 0x80 on 0..200 is 163 (162.6); red 0xc0 and blue 0x40 kept.
    EXPECT_EQ(w->varea->getDisplayValue(0, 0) & 0xffffff, 0x40 << 16 | 163 << 8 | 0xc0);
    // A colour bar writes the colour setter's range in place: red 0xc0 on
    // 0x40..255 is 171 (170.9).
    w->contrl->grgb[1]->contBar1->setValue(0x40);
    EXPECT_EQ(colour->rgbMin[0], 0x40);
    EXPECT_EQ(w->varea->getDisplayValue(0, 0) & 0xff, 171);
    w->selectBand("gray ");
    EXPECT_TRUE(inCentreCell(*w->contrl, w->contrl->grgb[0]));
    EXPECT_EQ(w->getValueSetter(), original);
    // Through the toolkit's own selection too.
    w->contrl->grgbCB->setCurrentIndex(3);
    emit w->contrl->grgbCB->activated(3);
    EXPECT_TRUE(inCentreCell(*w->contrl, w->contrl->grgb[3]));
}

TEST_F(LumoTest, AColourBarInGreyDisplayIsAReportedFailure) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {0, 100});
    const auto setter = w->getValueSetter();
    const auto before = w->varea->getDisplayValue(1, 0);
    // The report may arrive as a Qt message or on stderr, so both are captured and searched
    // together.
    windowtest::DebugCapture debug;
    testing::internal::CaptureStderr();
    w->contrl->grgb[1]->contBar1->setValue(50);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE((debug.text() + err).find("colour-normalised"), std::string::npos) << debug.text() << err;
    // The refused change must leave the display alone: the same setter object and the same shown
    // colour as before.
    EXPECT_EQ(w->getValueSetter(), setter);
    EXPECT_EQ(w->varea->getDisplayValue(1, 0), before);
    // The window goes on.
    w->contrl->zPosition->setValue(0);
    EXPECT_EQ(w->currentZ(), 0);
}

TEST_F(LumoTest, InverseTwiceRestoresTheBars) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {0, 1000});
    LMController& c = *w->contrl;
    c.grgb[0]->contBar1->setValue(100);
    c.grgb[2]->contBar2->setValue(200);
    w->inverse();
    // m + M - 1 - v within each band's range.
    EXPECT_EQ(c.grgb[0]->contBar1->value(), 900);
    EXPECT_EQ(c.grgb[0]->contBar2->value(), 0);
    // With the end at 256, 0 becomes 255 and 200 becomes 55.
    EXPECT_EQ(c.grgb[2]->contBar1->value(), 255);
    EXPECT_EQ(c.grgb[2]->contBar2->value(), 55);
    // A grey image stays in grey display, now reversed.
    EXPECT_EQ(w->varea->getDisplayValue(0, 0) & 0xffffff, 0xffffff);
    w->inverse();
    // The mapping undoes itself: 1000 - 900 = 100, so no earlier bar value has to be stored.
    EXPECT_EQ(c.grgb[0]->contBar1->value(), 100);
    EXPECT_EQ(c.grgb[0]->contBar2->value(), 1000);
    EXPECT_EQ(c.grgb[2]->contBar1->value(), 0);
    EXPECT_EQ(c.grgb[2]->contBar2->value(), 200);
}

TEST_F(LumoTest, AMovedGreyBarShowsAtTheNextGrab) {
    ZuLumoFrame* w = window(3, 1, 1, Depth::BP16, {0, 250, 1000});
    w->setVisibility(60, 60, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->varea->getDisplayValue(1, 0) & 0xff, 64); // 63.75
    // No events are processed between this move and the checks of the display buffer, so the bar's
    // handler must refresh the buffer before it returns.
    w->contrl->grgb[0]->contBar2->setValue(500);
    // The display buffer and the picture both have the new contrast.
    EXPECT_EQ(w->varea->getDisplayValue(1, 0) & 0xff, 128); // 127.5
    // 1000 lies above the new top of 500 and is held at 255 instead of wrapping round.
    EXPECT_EQ(w->varea->getDisplayValue(2, 0) & 0xff, 255);
    const QImage shown = areatest::grabbed(*w->varea);
    // The centre of the picture falls on the middle voxel of three, whose grey is now 128, or
    // 0x80.
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), areatest::screenColour(0x808080));
    EXPECT_EQ(w->contrl->grgb[0]->titleLbl->text().toStdString(), "=0,500");
}

} // namespace
