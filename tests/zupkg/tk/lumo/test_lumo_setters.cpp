// The viewer's own value setters: the colour-normalising one and the mask
// grey, including a mask setter that outlived its producer or its window.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/MaskGrayDisplayValueSetter.hpp"
#include "zupkg/tk/lumo/MaskProducer.hpp"
#include "zupkg/tk/lumo/NormalizedColorValueSetter.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::winv::ZuVoxelArea;
using zupkg::tk::lumo::MaskGrayDisplayValueSetter;
using zupkg::tk::lumo::MaskProducer;
using zupkg::tk::lumo::NormalizedColorValueSetter;

TEST(NormalizedColor, NormalizeTable) {
    struct Case {
        int32_t v, min, max, want;
    };
    const Case cases[] = {
        {150, 100, 200, 128}, // 127.5 to the even neighbour
        {99, 100, 200, 0},
        {201, 100, 200, 255},
        {100, 100, 200, 0},
        {200, 100, 200, 255},
        {0x56, 0, 255, 0x56},
        {1, 0, 2, 128}, // 127.5 again
        {3, 0, 2, 255},
        // Equal ends: above 255, at and below 0.
        {51, 50, 50, 255},
        {50, 50, 50, 0},
        {49, 50, 50, 0},
        // A range wider than an int's difference stays exact in double.
        {0, INT_MIN, INT_MAX, 128},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizedColorValueSetter::normalize(c.v, c.min, c.max), c.want)
            << c.v << " on " << c.min << ".." << c.max;
    }
}

TEST(NormalizedColor, WritesOnlyTheDisplayChannelByChannel) {
    auto v = volume(2, 1, 2, Depth::BP32, {0});
    ZuVoxelArea area(v);
    NormalizedColorValueSetter vs;
    vs.setValue(area, 0, 0, 0, 0x123456);
    EXPECT_EQ(area.getDisplayValue(0, 0), 0x123456);
    // The top byte is dropped; z is not consulted.
    vs.setValue(area, 1, 0, 1, static_cast<int32_t>(0xff123456));
    EXPECT_EQ(area.getDisplayValue(1, 0), 0x123456);
    EXPECT_EQ(v->getValue(0, 0, 0), 0);
    EXPECT_EQ(v->getValue(1, 0, 1), 0);

    vs.rgbMin = {100, 0, 0x10};
    vs.rgbMax = {200, 0x33, 0x10};
    // red 150 -> 128, green 0x40 above its end -> 255, blue 0x10 at equal ends -> 0
    vs.setValue(area, 0, 0, 0, 0x104096);
    EXPECT_EQ(area.getDisplayValue(0, 0), 128 | 255 << 8 | 0 << 16);
}

// Range 0..255 from the image itself, so that 128 shows as 0x808080.
ZuLumoFrame* maskedWindow() {
    return window(2, 1, 1, Depth::BP16, {0, 255});
}

TEST_F(LumoTest, MaskGreyTintsByLabel) {
    ZuLumoFrame* w = maskedWindow();
    auto mask = volume(2, 1, 1, Depth::BP32, {0});
    w->maskp = std::make_shared<MaskProducer>();
    w->maskp->maskImg = mask;
    MaskGrayDisplayValueSetter vs(*w);
    struct Case {
        int32_t label;
        uint32_t want;
    };
    // Labels 1..6 keep red, green, yellow, blue, magenta, cyan (red low);
    // negative labels take Python's non-negative (l - 1) % 6.
    const Case cases[] = {
        {0, 0x808080},  {1, 0x000080},  {2, 0x008000},       {3, 0x008080},  {4, 0x800000},
        {5, 0x800080},  {6, 0x808000},  {7, 0x000080},       {13, 0x000080}, {-1, 0x800080},
        {-5, 0x000080}, {-6, 0x808000}, {INT_MIN, 0x800000},
    };
    for (const Case& c : cases) {
        mask->setValue(0, 0, 0, c.label);
        vs.setValue(*w->varea, 0, 0, 0, 128);
        EXPECT_EQ(static_cast<uint32_t>(w->varea->getDisplayValue(0, 0)) & 0xffffff, c.want)
            << "label " << c.label;
    }
    // Tinting off: plain grey whatever the label.
    mask->setValue(0, 0, 0, 4);
    vs.showMaskFlag = false;
    vs.setValue(*w->varea, 0, 0, 0, 128);
    EXPECT_EQ(w->varea->getDisplayValue(0, 0) & 0xffffff, 0x808080);
}

TEST_F(LumoTest, MaskGreyWritesTheWindowsAreaOnItsSliceOnly) {
    ZuLumoFrame* w = window(2, 1, 2, Depth::BP16, {0, 255});
    MaskGrayDisplayValueSetter vs(*w);
    ZuVoxelArea other(volume(2, 1, 2, Depth::BP16, {0}));
    w->varea->setDisplayValue(1, 0, 7);
    // Another slice than the window's: nothing written.
    vs.setValue(other, 1, 0, 1, 128);
    EXPECT_EQ(w->varea->getDisplayValue(1, 0), 7);
    // The window's area is written, not the one passed.
    vs.setValue(other, 1, 0, 0, 255);
    EXPECT_EQ(w->varea->getDisplayValue(1, 0) & 0xffffff, 0xffffff);
    EXPECT_EQ(other.getDisplayValue(1, 0), 0);
}

TEST_F(LumoTest, MaskGreyOutlivingItsProducerShowsPlainGrey) {
    ZuLumoFrame* w = maskedWindow();
    auto vs = std::make_shared<MaskGrayDisplayValueSetter>(*w);
    // No producer at all, then a producer without a mask, then a mask too
    // small for the point: plain grey each time, no failure.
    vs->setValue(*w->varea, 1, 0, 0, 128);
    EXPECT_EQ(w->varea->getDisplayValue(1, 0) & 0xffffff, 0x808080);
    w->maskp = std::make_shared<MaskProducer>();
    vs->setValue(*w->varea, 1, 0, 0, 255);
    EXPECT_EQ(w->varea->getDisplayValue(1, 0) & 0xffffff, 0xffffff);
    w->maskp->maskImg = volume(1, 1, 1, Depth::BP8, {4});
    vs->setValue(*w->varea, 1, 0, 0, 128);
    EXPECT_EQ(w->varea->getDisplayValue(1, 0) & 0xffffff, 0x808080);
    vs->setValue(*w->varea, 0, 0, 0, 128);
    EXPECT_EQ(w->varea->getDisplayValue(0, 0) & 0xffffff, 0x800000);

    // Installed, producer closed: a whole refresh stays grey.
    w->setValueSetter(vs);
    w->maskp.reset();
    w->flush();
    EXPECT_EQ(w->varea->getDisplayValue(1, 0) & 0xffffff, 0xffffff);

    // The window itself gone: the area given is written.
    ZuVoxelArea other(volume(2, 1, 1, Depth::BP16, {0}));
    delete w;
    vs->setValue(other, 0, 0, 0, 128);
    EXPECT_EQ(other.getDisplayValue(0, 0) & 0xffffff, 0x808080);
}

} // namespace
