// The viewer window's print panel, window size, magnification, clip box and
// cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "zupkg/tk/lumo/LumoTestSupport.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::bbox::ZuBBox2i;

TEST_F(LumoTest, ValueTextByPrintingMode) {
    // One voxel value, the printing mode it is read in and the exact panel text expected.
    struct Case {
        Depth depth;
        double value;
        int32_t mode; // none: the window's own
        std::string want;
    };
    // In the colour rows the low byte is red: 0x112233 gives r = 0x33 = 51, g = 0x22 = 34 and b =
    // 0x11 = 17. Mode 5 prints the three colours too, as a BP32 window does by itself in mode 1.
    const Case cases[] = {
        {Depth::BP32, double(0x112233), -1, "(1,2,0)= r51, g34, b17"},
        {Depth::BP32, double(0x0000ff), -1, "(1,2,0)= r255, g0, b0"},
        {Depth::BP16, -1024, -1, "(1,2,0)= -1024"},
        {Depth::BP8, -3, -1, "(1,2,0)= -3"},
        {Depth::BP64D, 0.25, 3, "(1,2,0)= f0.25"},
        // The float's own shortest text, not its widened double's.
        {Depth::BP64D, 0.1, 3, "(1,2,0)= f0.1"},
        {Depth::BP64D, 3, 3, "(1,2,0)= f3.0"},
        {Depth::BP16, 7, 6, "(1,2,0)= 7"},
        {Depth::BP32, double(0x010203), 5, "(1,2,0)= r3, g2, b1"},
    };
    for (const Case& c : cases) {
        ZuLumoFrame* w = window(3, 4, 1, c.depth, {c.value});
        // Without an override the window keeps the mode it chose from the depth, which the end of
        // this test checks: 1 for BP32 and 2 for BP64D.
        if (c.mode >= 0) w->pixelValuePrintingType = c.mode;
        // The pointer must lie inside the 3 x 4 slice, because a point outside leaves the old text
        // standing.
        w->mouseMovedX = 1;
        w->mouseMovedY = 2;
        w->printValue();
        EXPECT_EQ(w->valueText(), c.want);
        EXPECT_TRUE(w->valueShown());
    }
    ZuLumoFrame* bp32 = window(2, 2, 1, Depth::BP32, {0});
    EXPECT_EQ(bp32->pixelValuePrintingType, 1);
    EXPECT_EQ(window(2, 2, 1, Depth::BP64D, {0})->pixelValuePrintingType, 2);
}

TEST_F(LumoTest, ModeZeroHidesTheValueAndTheNameFollowsItsType) {
    ZuLumoFrame* w = window(3, 4, 1, Depth::BP16, {5});
    EXPECT_FALSE(w->nameShown());
    EXPECT_TRUE(w->valueShown());
    // Type 4 hides the value just as type 0 does, while type 5 further down shows it again.
    w->pixelValuePrintingType = 4;
    // Setting the field alone is not enough for the panel; the labels are checked after a new
    // layout.
    w->relayoutPrintPanel();
    EXPECT_FALSE(w->valueShown());
    w->imageNamePrintingType = 1;
    w->relayoutPrintPanel();
    EXPECT_TRUE(w->nameShown());
    EXPECT_EQ(w->nameText(), "t");
    w->pixelValuePrintingType = 5;
    w->relayoutPrintPanel();
    EXPECT_TRUE(w->valueShown());

    // Created directly with both last flags false, the window starts with printing type 0 and
    // shows neither the name nor the value.
    ZuLumoFrame* bare = ZuLumoFrame::create(
        std::make_unique<zupkg::fund::winv::ZuVoxelArea>(volume(3, 4, 1, Depth::BP16, {5})), std::string("n"),
        nullptr, std::nullopt, std::nullopt, false, false);
    EXPECT_EQ(bare->pixelValuePrintingType, 0);
    EXPECT_FALSE(bare->nameShown());
    EXPECT_FALSE(bare->valueShown());
}

TEST_F(LumoTest, CursorAndOutsidePointsInThePrintPanel) {
    // Slice 0 holds 1, slice 1 holds 2.
    ZuLumoFrame* w = window(3, 4, 2, Depth::BP16,
                            {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    w->mouseMovedX = 1;
    w->mouseMovedY = 1;
    w->printValue();
    EXPECT_EQ(w->valueText(), "(1,1,0)= 1");
    // Outside the volume: the old text stays, the rest still changes.
    w->mouseMovedX = 3;
    w->fixZ(1);
    EXPECT_EQ(w->valueText(), "(1,1,0)= 1");
    EXPECT_EQ(w->contrl->zPrint->text().toStdString(), "z=1");
    EXPECT_EQ(w->contrl->zPosition->value(), 1);
    // A cursor wins over the pointer; on another slice it still reports the current z.
    w->cursorOnPosition = std::array<int32_t, 3>{2, 3, 0};
    w->printValue();
    EXPECT_EQ(w->valueText(), "*(2,3,1)= 2");
    w->fixZ(0);
    EXPECT_EQ(w->valueText(), "*(2,3,0)= 1");
    // The band titles read their bars.
    EXPECT_EQ(w->contrl->grgb[0]->titleLbl->text().toStdString(), "=1,2");
    EXPECT_EQ(w->contrl->grgb[3]->titleLbl->text().toStdString(), "=0,255");
}

TEST_F(LumoTest, WindowSizeIsBoundedOnTheScreen) {
    struct Case {
        // xs and ys are the image's size, w and h the size asked for. With -1 the size comes from
        // the image, and keep then allows it to be scaled into the bounds.
        int32_t xs, ys, w, h;
        bool keep;
        int32_t wantW, wantH;
    };
    // Both sides take the same factor: 30 x 200 grows by 50 / 30, and 200 becomes 333. For 100 x
    // 1500 the factor is 540 / 1500 = 0.36, and the resulting width of 36 is not raised to 50
    // again. A size asked for, such as 300 x 200, is used as it is, even where it changes the
    // proportions.
    const Case cases[] = {
        {30, 200, -1, -1, true, 50, 333},     // the narrow side to 50, whatever the screen
        {2000, 1000, -1, -1, true, 960, 480}, // half the 1920-wide screen
        {200, 30, -1, -1, true, 333, 50},
        {100, 1500, -1, -1, true, 36, 540}, // half the 1080 height: 540 / 15 = 36
        {100, 80, -1, -1, true, 100, 80},
        {30, 200, -1, -1, false, 30, 200},
        {10, 10, 300, 200, true, 300, 200},
    };
    for (const Case& c : cases) {
        ZuLumoFrame* win = window(c.xs, c.ys, 1, Depth::BP8, {1});
        win->setVisibility(c.w, c.h, c.keep);
        EXPECT_EQ(win->getBodySize(), QSize(c.wantW, c.wantH)) << c.xs << " x " << c.ys;
        EXPECT_TRUE(win->isVisible());
    }
}

TEST_F(LumoTest, MagnificationRoundsHalfUpAndFollowsSynchronisedWindows) {
    // The last argument puts a and b into synchronisation and leaves c out of it.
    ZuLumoFrame* a = ZuLumoFrame::create(volume(105, 95, 1, Depth::BP8, {1}), std::string("a"), true);
    ZuLumoFrame* b = ZuLumoFrame::create(volume(60, 60, 1, Depth::BP8, {1}), std::string("b"), true);
    ZuLumoFrame* c = ZuLumoFrame::create(volume(60, 60, 1, Depth::BP8, {1}), std::string("c"), false);
    EXPECT_EQ(a->getBodySize(), QSize(105, 95));
    a->magnifyVoxelArea(1.1);
    // 105 * 1.1 = 115.5 and 95 * 1.1 = 104.5 both go up. Cutting off the fraction would give 115 x
    // 104.
    EXPECT_EQ(a->getBodySize(), QSize(116, 105));
    EXPECT_EQ(b->getBodySize(), QSize(66, 66));
    EXPECT_EQ(c->getBodySize(), QSize(60, 60));
    // The separation also holds the other way: a step in the unsynchronised window must not reach
    // b.
    c->magnifyVoxelArea(0.9);
    EXPECT_EQ(c->getBodySize(), QSize(54, 54));
    EXPECT_EQ(b->getBodySize(), QSize(66, 66));
}

TEST_F(LumoTest, MoveROIKeepsTheBoxInsideTheSlice) {
    ZuLumoFrame* w = window(100, 100, 1, Depth::BP8, {1});
    struct Case {
        ZuBBox2i box;
        int32_t x, y;
        ZuBBox2i want;
    };
    // Half the width is taken by whole-number division and applied on both sides. A width of 10
    // gives 5, so 50 becomes 45..55, which is 11 columns. At an edge the box is shifted and keeps
    // its size: around 2 it would start at -3, so it becomes 0..9.
    const Case cases[] = {
        {{20, 20, 29, 29}, 50, 50, {45, 45, 55, 55}}, // an even width grows by one
        {{20, 20, 29, 29}, 2, 50, {0, 45, 9, 55}},
        {{20, 20, 29, 29}, 98, 98, {90, 90, 99, 99}},
        {{20, 30, 30, 34}, 50, 1, {45, 0, 55, 4}},
    };
    for (const Case& c : cases) {
        *w->varea->getClipBox() = c.box;
        // Unlike the ROI button, which cuts its box at the far edge, this move keeps the whole
        // size there: 98 gives 90..99.
        ZuLumoFrame::moveROI(*w->varea, c.x, c.y);
        const ZuBBox2i& b = *w->varea->getClipBox();
        EXPECT_EQ((std::array<int32_t, 4>{b.x0, b.y0, b.x1, b.y1}),
                  (std::array<int32_t, 4>{c.want.x0, c.want.y0, c.want.x1, c.want.y1}))
            << "to " << c.x << "," << c.y;
    }
}

// Needs an image for its limits but no window, hence a plain test without the fixture.
TEST(LumoClipBox, DilationGrowsInsideRefusesAtTheEdgeShrinksFreely) {
    auto image = volume(100, 50, 1, Depth::BP8, {0});
    struct Case {
        ZuBBox2i box;
        int32_t d;
        ZuBBox2i want;
    };
    // A box is grown on all four sides or not at all: if one side would leave the image, the other
    // three stay as well. Shrinking has no such check, so 10..20 by -6 passes itself and becomes
    // 16..14.
    const Case cases[] = {
        {{10, 10, 20, 20}, 5, {5, 5, 25, 25}},    {{10, 10, 20, 20}, 10, {0, 0, 30, 30}},
        {{10, 10, 20, 20}, 11, {10, 10, 20, 20}}, // past the left edge
        {{10, 10, 20, 39}, 10, {0, 0, 30, 49}},   // y1 + d = 49 is inside ...
        {{10, 10, 20, 40}, 10, {10, 10, 20, 40}}, // ... 50 is not
        {{10, 10, 20, 20}, -6, {16, 16, 14, 14}}, // reversed
        {{0, 0, 99, 49}, 1, {0, 0, 99, 49}},
    };
    for (const Case& c : cases) {
        // Works on a copy, because the box is changed in place and the table is const.
        ZuBBox2i b = c.box;
        ZuLumoFrame::dilationClipBox(b, c.d, *image);
        EXPECT_EQ((std::array<int32_t, 4>{b.x0, b.y0, b.x1, b.y1}),
                  (std::array<int32_t, 4>{c.want.x0, c.want.y0, c.want.x1, c.want.y1}))
            << "by " << c.d;
    }
}

// The display colours at the cursor's arms of (x, y), and the centre.
void expectCross(ZuLumoFrame* w, int32_t x, int32_t y, uint32_t arm, uint32_t centre) {
    // Each arm covers the distances 2 to 4 from the centre.
    for (int32_t d = 2; d <= 4; ++d) {
        for (const auto& p : {std::array<int32_t, 2>{x - d, y}, {x + d, y}, {x, y - d}, {x, y + d}})
            EXPECT_EQ(uint32_t(w->varea->getDisplayValue(p[0], p[1])) & 0xffffff, arm) << p[0] << "," << p[1];
    }
    EXPECT_EQ(uint32_t(w->varea->getDisplayValue(x, y)) & 0xffffff, centre);
    // Distances 1 and 5 must keep the voxel's colour. They guard the gap around the centre and the
    // end of the arm.
    EXPECT_EQ(uint32_t(w->varea->getDisplayValue(x + 1, y)) & 0xffffff, centre);
    EXPECT_EQ(uint32_t(w->varea->getDisplayValue(x + 5, y)) & 0xffffff, centre);
}

TEST_F(LumoTest, CursorIsBlackOrWhiteAgainstItsVoxel) {
    struct Case {
        Depth depth;
        double value;
        uint32_t arm, centre;
    };
    const Case cases[] = {
        {Depth::BP32, double(0x808080), 0x000000, 0x808080}, // all high bits set: black
        {Depth::BP32, 0, 0xffffff, 0x000000},
        {Depth::BP32, double(0x000080), 0xff00ff, 0x000080}, // red's high bit clears green
    };
    for (const Case& c : cases) {
        // One value fills the slice, so the colour under each arm is known. The position 5,5
        // leaves room in 12 x 12 for the farthest point checked, x = 10.
        ZuLumoFrame* w = window(12, 12, 1, c.depth, {c.value});
        w->cursorOnPosition = std::array<int32_t, 3>{5, 5, 0};
        // Setting the position does not draw by itself here; flush() renews the display buffer
        // with the cursor in it.
        w->flush();
        expectCross(w, 5, 5, c.arm, c.centre);
    }
    // Grey: the range's far end, through the grey setter.
    std::vector<double> ramp;
    // The first 72 voxels are rows 0 to 5 with 10, the others rows 6 to 11 with 90, so each cursor
    // lies wholly in one half.
    for (int i = 0; i < 144; ++i)
        ramp.push_back(i < 72 ? 10 : 90);
    // These two corner voxels stretch the range to 0..100. Without them 10 and 90 would themselves
    // be its ends, black and white.
    ramp[0] = 0;
    ramp[143] = 100;
    ZuLumoFrame* g = window(12, 12, 1, Depth::BP16, ramp);
    g->cursorOnPosition = std::array<int32_t, 3>{5, 2, 0}; // over 10: white arms
    g->flush();
    EXPECT_EQ(g->varea->getDisplayValue(5 + 2, 2) & 0xffffff, 0xffffff);
    g->cursorOnPosition = std::array<int32_t, 3>{5, 8, 0}; // over 90: black arms
    g->flush();
    EXPECT_EQ(g->varea->getDisplayValue(5 + 2, 8) & 0xffffff, 0);
    // The volume is not touched by the cursor.
    EXPECT_EQ(g->getValue(7, 8, 0), 90);
}

TEST_F(LumoTest, ACursorOnAnotherSliceIsNotDrawnAndEdgesAreSkipped) {
    ZuLumoFrame* w = window(6, 6, 2, Depth::BP32, {0});
    // The window is on slice 0 while the cursor belongs to slice 1, so the row through it must
    // stay black.
    w->cursorOnPosition = std::array<int32_t, 3>{1, 1, 1};
    w->flush();
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_EQ(w->varea->getDisplayValue(x, 1) & 0xffffff, 0);
    // At the corner: only the arms inside are drawn, no failure.
    w->cursorOnPosition = std::array<int32_t, 3>{0, 0, 0};
    w->flush();
    EXPECT_EQ(w->varea->getDisplayValue(2, 0) & 0xffffff, 0xffffff);
    EXPECT_EQ(w->varea->getDisplayValue(0, 4) & 0xffffff, 0xffffff);
    EXPECT_EQ(w->varea->getDisplayValue(5, 0) & 0xffffff, 0);
}

TEST_F(LumoTest, CropSliceCopiesTheClipBoxOfTheCurrentSlice) {
    std::vector<double> values;
    for (int i = 0; i < 5 * 4 * 2; ++i)
        values.push_back(i);
    // Each voxel holds its own index, so a wrong offset in any direction shows up as a wrong
    // value.
    ZuLumoFrame* w = window(5, 4, 2, Depth::BP16, values);
    w->fixZ(1);
    *w->varea->getClipBox() = ZuBBox2i(1, 2, 3, 3);
    // Box corners are inclusive: columns 1..3 and rows 2..3 give 3 x 2. The copy takes the depth
    // asked for, not the window's BP16.
    auto crop = w->cropSlice(Depth::BP32);
    ASSERT_EQ(crop->xsize(), 3);
    ASSERT_EQ(crop->ysize(), 2);
    ASSERT_EQ(crop->zsize(), 1);
    EXPECT_EQ(crop->depth(), Depth::BP32);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(crop->getValue(x, y, 0), 20 + (y + 2) * 5 + x + 1);
}

} // namespace
