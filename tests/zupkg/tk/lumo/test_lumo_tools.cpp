// The viewer's tool-window items and the pointer events its tool windows
// follow: presses for the cropper, moves for the pixel descriptor, clicks for
// the cursor setter.
#include <QAction>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/TestSupport.hpp"
#include "zupkg/tk/lumo/Cropper.hpp"
#include "zupkg/tk/lumo/CursorSetter.hpp"
#include "zupkg/tk/lumo/InfoHandler.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/MinMaxValueSetter.hpp"
#include "zupkg/tk/lumo/PixelDescriptor.hpp"
#include "zupkg/tk/lumo/Resizer.hpp"
#include "zupkg/tk/lumo/ValueExtractor.hpp"

namespace {

using namespace lumotest;

class LumoTools : public LumoTest {};

TEST_F(LumoTools, EachItemOpensItsWindowOnce) {
    ZuLumoFrame* w = window(8, 6, 2, Depth::BP16, {1});
    const std::string lm = "LM" + std::to_string(w->indexLM());
    struct Case {
        QAction* item;
        std::function<QWidget*()> field;
        std::string title;
    };
    const Case cases[] = {
        {w->infoMI, [&] { return static_cast<QWidget*>(w->infoh.data()); }, lm + ": information"},
        {w->pdescMI, [&] { return static_cast<QWidget*>(w->pdesc.data()); }, lm + " : describe pixels"},
        {w->cropMI, [&] { return static_cast<QWidget*>(w->croper.data()); }, lm + ": crop"},
        {w->resizerMI, [&] { return static_cast<QWidget*>(w->resizer.data()); }, lm + ": resize"},
        {w->minMaxValueSetterMI, [&] { return static_cast<QWidget*>(w->mmvsetter.data()); },
         lm + ": set min/max values"},
        {w->setCursorMI, [&] { return static_cast<QWidget*>(w->cursors.data()); }, lm + ": set cursor"},
        {w->extractMI, [&] { return static_cast<QWidget*>(w->vextract.data()); }, lm + ": value extraction"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.item, nullptr) << c.title;
        EXPECT_EQ(c.field(), nullptr) << c.title;
        c.item->trigger();
        QWidget* opened = c.field();
        ASSERT_NE(opened, nullptr) << c.title;
        EXPECT_EQ(opened->windowTitle().toStdString(), c.title);
        EXPECT_TRUE(opened->isVisible());
        opened->showMinimized();
        c.item->trigger();
        EXPECT_EQ(c.field(), opened) << c.title;
        EXPECT_FALSE(opened->isMinimized()) << c.title;
    }
}

TEST_F(LumoTools, PressesFillTheCropperAndTheFirstPairsWithTheOrigin) {
    ZuLumoFrame* w = window(100, 80, 1, Depth::BP16, {1});
    w->setVisibility(100, 80, false);
    w->openCropper();
    auto* c = w->croper.data();
    w->mousePressed(10, 20);
    EXPECT_EQ(
        (std::array<int, 4>{c->x0Spn->value(), c->y0Spn->value(), c->x1Spn->value(), c->y1Spn->value()}),
        (std::array<int, 4>{0, 0, 10, 20}));
    w->mousePressed(50, 60);
    EXPECT_EQ(
        (std::array<int, 4>{c->x0Spn->value(), c->y0Spn->value(), c->x1Spn->value(), c->y1Spn->value()}),
        (std::array<int, 4>{10, 20, 50, 60}));
    c->crop();
    const auto box = w->varea->getClipBox();
    EXPECT_EQ((std::array<int, 4>{box->x0, box->y0, box->x1, box->y1}), (std::array<int, 4>{10, 20, 50, 60}));
}

TEST_F(LumoTools, MovesDescribeAndClicksPlaceTheCursor) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("pd.csv"), "3, 4, 0, 0, here\n");
    ZuLumoFrame* w = window(10, 10, 1, Depth::BP16, {1});
    w->setVisibility(10, 10, false);
    w->openPixelDescriptor();
    w->pdesc->readTable(dir.file("pd.csv"));
    const std::string head = w->pdesc->getText();
    w->mouseMoved(3, 4);
    w->mouseMoved(3, 4);
    w->mouseMoved(5, 5);
    EXPECT_EQ(w->pdesc->getText(), head + "3 4 0 here \n");
    w->openCursorSetter();
    w->mouseClicked(6, 7, 1, false);
    EXPECT_EQ(w->cursors->xSpn->value(), 6);
    EXPECT_EQ(w->cursors->ySpn->value(), 7);
    EXPECT_EQ(w->cursorOnPosition, (std::optional<std::array<int32_t, 3>>(std::array<int32_t, 3>{6, 7, 0})));
}

} // namespace
