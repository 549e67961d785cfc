// The cropper: spinners from presses, crop and uncrop of one viewer and of
// synchronised viewers of different sizes.
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "zupkg/tk/lumo/Cropper.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::bbox::ZuBBox2i;
using zupkg::tk::lumo::Cropper;

class CropperTest : public LumoTest {};

// Both corners belong to the box, so an uncropped 100 x 80 image gives {0, 0, 99, 79}.
std::array<int32_t, 4> boxOf(ZuLumoFrame* w) {
    const auto b = w->varea->getClipBox();
    return {b->x0, b->y0, b->x1, b->y1};
}

std::array<int32_t, 4> spinners(Cropper* c) {
    return {c->x0Spn->value(), c->y0Spn->value(), c->x1Spn->value(), c->y1Spn->value()};
}

TEST_F(CropperTest, CornersToBoxTable) {
    // The corners passed to setXYZ(), what the spinners keep of them, and the clip box after the
    // crop button. The spinners clamp but do not sort; the sorting shows up in the box. For
    // example {-4, 200, 120, -1} is kept as {0, 79, 99, 0} and becomes the box {0, 0, 99, 79}.
    struct Case {
        std::array<int32_t, 4> set, spin, box;
    };
    const Case cases[] = {
        {{10, 20, 50, 60}, {10, 20, 50, 60}, {10, 20, 50, 60}},
        // A reversed box is ordered.
        {{50, 60, 10, 20}, {50, 60, 10, 20}, {10, 20, 50, 60}},
        {{50, 20, 10, 60}, {50, 20, 10, 60}, {10, 20, 50, 60}},
        // The spinners stop at the image's edges.
        {{-4, 200, 120, -1}, {0, 79, 99, 0}, {0, 0, 99, 79}},
        {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that no box or spinner value is carried over.
        ZuLumoFrame* w = window(100, 80, 1, Depth::BP16, {1});
        w->openCropper();
        Cropper* cr = w->croper;
        ASSERT_NE(cr, nullptr);
        EXPECT_EQ(cr->title(), "LM" + std::to_string(w->indexLM()) + ": crop");
        cr->setXYZ(c.set[0], c.set[1], c.set[2], c.set[3]);
        EXPECT_EQ(spinners(cr), c.spin);
        cr->cropBtn->click();
        EXPECT_EQ(boxOf(w), c.box);
        // Uncropping restores the whole image whatever box was set before.
        cr->uncropBtn->click();
        EXPECT_EQ(boxOf(w), (std::array<int32_t, 4>{0, 0, 99, 79}));
    }
}

TEST_F(CropperTest, SpinnersStartAtTheLastClick) {
    ZuLumoFrame* w = window(30, 20, 1, Depth::BP16, {1});
    // The click has to be set before the cropper opens, since that is when the spinners take it.
    // Both corners start there, which makes a box of one pixel.
    w->mouseClickedX = 12;
    w->mouseClickedY = 5;
    w->openCropper();
    EXPECT_EQ(spinners(w->croper), (std::array<int32_t, 4>{12, 5, 12, 5}));
}

TEST_F(CropperTest, SynchronisedViewersOfDifferentSizes) {
    ZuLumoFrame* big = window(100, 80, 1, Depth::BP16, {1});
    ZuLumoFrame* small = window(40, 30, 1, Depth::BP8, {1});
    ZuLumoFrame* twin = window(100, 80, 1, Depth::BP16, {2});
    ZuLumoFrame* alone = window(100, 80, 1, Depth::BP16, {3});
    // The fourth window stays out of the group and must keep its full box throughout.
    for (ZuLumoFrame* w : {big, small, twin})
        w->setSynchronization(true);
    big->openCropper();
    Cropper* cr = big->croper;
    cr->setXYZ(10, 20, 50, 60);
    cr->cropBtn->click();
    EXPECT_EQ(boxOf(big), (std::array<int32_t, 4>{10, 20, 50, 60}));
    EXPECT_EQ(boxOf(twin), (std::array<int32_t, 4>{10, 20, 50, 60}));
    // Clipped to the smaller image.
    EXPECT_EQ(boxOf(small), (std::array<int32_t, 4>{10, 20, 39, 29}));
    // Viewers of one size share one box.
    EXPECT_EQ(big->varea->getClipBox(), twin->varea->getClipBox());
    EXPECT_EQ(boxOf(alone), (std::array<int32_t, 4>{0, 0, 99, 79}));
    // Each viewer goes back to its own full extent; the small one gets {0, 0, 39, 29} and not the
    // box of the big one.
    cr->uncropBtn->click();
    EXPECT_EQ(boxOf(big), (std::array<int32_t, 4>{0, 0, 99, 79}));
    EXPECT_EQ(boxOf(small), (std::array<int32_t, 4>{0, 0, 39, 29}));
    EXPECT_EQ(boxOf(twin), (std::array<int32_t, 4>{0, 0, 99, 79}));
}

TEST_F(CropperTest, ACornerBeyondASmallImageStillGivesAValidBox) {
    ZuLumoFrame* big = window(100, 80, 1, Depth::BP16, {1});
    ZuLumoFrame* small = window(40, 30, 1, Depth::BP16, {1});
    big->setSynchronization(true);
    small->setSynchronization(true);
    big->openCropper();
    // Both corners lie outside the 40 x 30 image. Each is clamped to the last pixel (39, 29), so
    // the result is a one-pixel box and never one whose first corner lies past its second.
    big->croper->setXYZ(60, 50, 90, 70);
    big->croper->cropBtn->click();
    const auto b = boxOf(small);
    EXPECT_LE(b[0], b[2]);
    EXPECT_LE(b[1], b[3]);
    EXPECT_EQ(b, (std::array<int32_t, 4>{39, 29, 39, 29}));
    big->croper->closeFrame();
    // Closing clears the window's pointer to the cropper, so the dialog must not be reached
    // through it afterwards.
    EXPECT_EQ(big->croper, nullptr);
    // Closing keeps the box.
    EXPECT_EQ(boxOf(big), (std::array<int32_t, 4>{60, 50, 90, 70}));
}

} // namespace
