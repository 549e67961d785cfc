// The thresholder: its modes and label, the two levels it draws over the
// refreshed region, and that the image keeps its values.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>

#include <cstdint>
#include <string>

#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/Thresholder.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::bbox::ZuBBox2i;
using zupkg::fund::winv::ZuVoxelArea;
using zupkg::tk::lumo::Thresholder;

class ThresholderTest : public LumoTest {
protected:
    // A BP16 row 99, 100, 101, 0, 255 on one slice; the grey bars span 0..255.
    void SetUp() override {
        lmf = window(5, 1, 1, Depth::BP16, {99, 100, 101, 0, 255});
        th = lmf->openThresholder();
    }
    ZuVoxelArea& area() { return lmf->displayArea("test"); }
    // The grey level shown at x (the low byte of the packed colour).
    int32_t grey(int32_t x) { return area().getDisplayValue(x, 0) & 0xff; }
    void press() { th->actionPerformed(th->threshBtn); }
    std::string label() { return th->threshBtn->text().toStdString(); }
    ZuLumoFrame* lmf = nullptr;
    Thresholder* th = nullptr;
};

TEST_F(ThresholderTest, StartsOnTheMiddleOfTheGreyBars) {
    EXPECT_EQ(th->windowTitle().toStdString(), "LM" + std::to_string(lmf->indexLM()) + ": threshold");
    EXPECT_EQ(th->minValue, 0);
    EXPECT_EQ(th->maxValue, 255);
    EXPECT_EQ(th->threshSB->minimum(), 0);
    EXPECT_EQ(th->threshSB->maximum(), 255);
    EXPECT_EQ(th->threshSB->value(), 127);
    EXPECT_EQ(th->threshValue, 0);
    EXPECT_EQ(label(), "th");
    EXPECT_EQ(lmf->openThresholder(), th);
}

TEST_F(ThresholderTest, ThreePressesReturnToOff) {
    const char* const labels[] = {"thOn1 = 127", "thOn2 = 127", "thOff = 127", "thOn1 = 127"};
    for (const char* want : labels) {
        press();
        EXPECT_EQ(label(), want);
    }
}

TEST_F(ThresholderTest, TwoLevelsAroundTheThreshold) {
    const int32_t before[] = {grey(0), grey(1), grey(2)};
    th->threshSB->setValue(100);
    EXPECT_EQ(label(), "thOff = 100") << "scrolling in mode 0 relabels";
    EXPECT_EQ(grey(0), before[0]);
    EXPECT_EQ(grey(1), before[1]);
    EXPECT_EQ(grey(2), before[2]);

    struct Case {
        int presses;
        int32_t want[5];
    };
    // Mode 1: at or above th is white; mode 2: at or below th.
    const Case cases[] = {{1, {0, 255, 255, 0, 255}}, {1, {255, 255, 0, 255, 0}}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.presses; ++i)
            press();
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(grey(x), c.want[x]) << th->threshOnLabel() << " x=" << x;
    }
    // The picture only: the image keeps its values.
    const int32_t values[] = {99, 100, 101, 0, 255};
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(area().getValue(x, 0, 0), values[x]);
}

TEST_F(ThresholderTest, OnlyTheRefreshedRegion) {
    th->threshOn = 1;
    th->threshValue = 100;
    lmf->flush(ZuBBox2i(0, 0, 0, 0));
    EXPECT_EQ(grey(0), 0) << "99 is below th";
    // 100 keeps the grey of the plain display: not in the refreshed box.
    th->threshOn = 0;
    lmf->flush();
    const int32_t plain = grey(1);
    th->threshOn = 1;
    lmf->flush(ZuBBox2i(2, 0, 2, 0));
    EXPECT_EQ(grey(1), plain);
    EXPECT_EQ(grey(2), 255);
}

TEST_F(ThresholderTest, ClosingClearsTheViewersField) {
    th->closeFrame();
    EXPECT_EQ(lmf->threshold, nullptr);
    lmf->flush(); // no thresholder to call any more
}

} // namespace
