// The viewer window's pointer, wheel and key handling, driven by the
// toolkit's own events on the display area and the window.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/NormalizedColorValueSetter.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::bbox::ZuBBox2i;

// A 100 x 100 window of three slices, one screen pixel a voxel.
ZuLumoFrame* square(bool synchronize = false) {
    // The synchronize flag goes straight to create: tests that leave it out get a window whose
    // region and slice can be checked on their own.
    ZuLumoFrame* w =
        ZuLumoFrame::create(volume(100, 100, 3, Depth::BP16, {1, 2, 3, 4, 5}), std::string("p"), synchronize);
    // The tests below use area positions as voxel positions, which holds only while the area is as
    // wide as the slice. EXPECT and not ASSERT, since ASSERT returns without a value and this
    // function must return the window.
    EXPECT_EQ(w->varea->width(), 100);
    return w;
}

// Sends one wheel turn of dy to the area, where 120 is a notch. sendEvent delivers before it
// returns, so callers may check the window on the next line, and it takes no ownership, so the
// event can live on the stack.
void wheel(QWidget* area, int dy, Qt::KeyboardModifiers mods, QPoint at = QPoint(50, 50)) {
    QWheelEvent e(QPointF(at), QPointF(area->mapToGlobal(at)), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &e);
}

// Needs a clip box to be set on the area, since the result is dereferenced unchecked. It returns a
// copy, so a box read earlier does not follow later changes.
ZuBBox2i boxOf(const ZuLumoFrame* w) {
    return *w->varea->getClipBox();
}

// Compares the four edges as they are stored and sorts none of them, so a caller states them in
// the order in which the window keeps them.
void expectBox(const ZuLumoFrame* w, ZuBBox2i want) {
    const ZuBBox2i b = boxOf(w);
    EXPECT_EQ(b.x0, want.x0);
    EXPECT_EQ(b.y0, want.y0);
    EXPECT_EQ(b.x1, want.x1);
    EXPECT_EQ(b.y1, want.y1);
}

TEST_F(LumoTest, RightClickSetsTheCursorAndTheNextClickClearsIt) {
    ZuLumoFrame* w = square();
    // Fixed before the click because the cursor takes its third coordinate from the slice shown:
    // (10, 12) on slice 2 must give {10, 12, 2}.
    w->fixZ(2);
    QTest::mouseClick(w->varea, Qt::RightButton, Qt::NoModifier, QPoint(10, 12));
    ASSERT_TRUE(w->cursorOnPosition.has_value());
    EXPECT_EQ(*w->cursorOnPosition, (std::array<int32_t, 3>{10, 12, 2}));
    EXPECT_EQ(w->mouseClickedX, 10);
    EXPECT_EQ(w->mouseClickedY, 12);
    // With the cursor set, the printed value starts with an asterisk.
    EXPECT_EQ(w->valueText().substr(0, 1), "*");
    // No value editor is open: the left click still clears the cursor.
    QTest::mouseClick(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_FALSE(w->cursorOnPosition.has_value());
    // The click that clears the cursor is still recorded as a click, at its own position.
    EXPECT_EQ(w->mouseClickedX, 30);
}

TEST_F(LumoTest, DragsDrawBoxesUnorderedAndSmallOnesChangeNothing) {
    struct Case {
        QPoint from, to;
        bool changes;
    };
    // A box is drawn only when the pointer has moved more than 5 pixels both ways, in either
    // direction. From (50, 50), the point (56, 55) is 6 across but 5 down and changes nothing, as
    // does (55, 56); (44, 44) is 6 away both ways and draws.
    const Case cases[] = {
        {{50, 50}, {20, 80}, true},  {{10, 10}, {60, 70}, true}, {{50, 50}, {56, 55}, false},
        {{50, 50}, {55, 56}, false}, {{50, 50}, {44, 44}, true},
    };
    for (const Case& c : cases) {
        ZuLumoFrame* w = square();
        const auto before = w->varea->getClipBox();
        QTest::mousePress(w->varea, Qt::LeftButton, Qt::NoModifier, c.from);
        QTest::mouseRelease(w->varea, Qt::LeftButton, Qt::NoModifier, c.to);
        // Press and release positions are recorded for every drag, also for one too small to draw
        // a box.
        EXPECT_EQ(w->mousePressedX, c.from.x());
        EXPECT_EQ(w->mouseReleasedY, c.to.y());
        if (c.changes)
            expectBox(w, ZuBBox2i(c.from.x(), c.from.y(), c.to.x(), c.to.y()));
        else
            EXPECT_EQ(w->varea->getClipBox(), before) << c.to.x() << "," << c.to.y();
        // A press and release apart are no click.
        EXPECT_EQ(w->mouseClickedX, 0);
    }
}

TEST_F(LumoTest, PressesKeepTheirHistory) {
    ZuLumoFrame* w = square();
    w->fixZ(1);
    QTest::mouseClick(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
    // A press first moves the last pressed position into the previous one, then stores its own.
    // After the first click the previous position is therefore still the starting 0; after the
    // second it is (7, 8).
    EXPECT_EQ(w->previousMousePressedX, 0);
    EXPECT_EQ(w->previousMousePressedY, 0);
    QTest::mouseClick(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(9, 11));
    EXPECT_EQ(w->previousMousePressedX, 7);
    EXPECT_EQ(w->previousMousePressedY, 8);
    EXPECT_EQ(w->mousePressedX, 9);
    EXPECT_EQ(w->previousMousePressedZ, 1);
}

TEST_F(LumoTest, WheelNotchesStepSlicesAndFineWheelsAddUp) {
    struct Case {
        std::vector<int> deltas;
        int32_t slice;
    };
    // Toward the user is a negative angle: one slice forward a notch.
    const Case cases[] = {
        {{-120}, 1}, {{-240}, 2}, {{-60}, 0}, {{-60, -60}, 1}, {{120}, 0}, {{-120, -120, -120}, 2},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that neither the slice nor a part of a notch left over
        // reaches the next one.
        ZuLumoFrame* w = square();
        for (int d : c.deltas)
            wheel(w->varea, d, Qt::NoModifier);
        EXPECT_EQ(w->currentZ(), c.slice) << c.deltas.size();
    }
}

TEST_F(LumoTest, AQueuedBurstOfStepsDrawsOnlyItsLastSlice) {
    struct Case {
        const char* how;
        int32_t slices;
        int32_t from;
        int steps;
        bool keys;
        int32_t step; // +1 forward, -1 back
        bool synchronised;
        // The slice to end on is from + steps * step, held within 0 and slices - 1: 150 - 128
        // gives 22, 10 - 40 stops at 0, and 0 + 128 stops at 99 when there are 100 slices.
        int32_t want;
    };
    const Case cases[] = {
        {"128 wheel notches", 200, 0, 128, false, 1, false, 128},
        {"wheel notches past the last slice", 100, 0, 128, false, 1, false, 99},
        {"wheel notches back", 200, 150, 128, false, -1, false, 22},
        {"Ctrl+Down keys", 200, 0, 40, true, 1, false, 40},
        {"Ctrl+Up keys past the first slice", 200, 10, 40, true, -1, false, 0},
        {"wheel notches on synchronised windows", 200, 0, 128, false, 1, true, 128},
    };
    for (const Case& c : cases) {
        // Slice z holds the value z: each slice its own grey.
        const int32_t xs = 16, ys = 12;
        std::vector<double> values;
        for (int32_t z = 0; z < c.slices; ++z)
            values.insert(values.end(), size_t(xs * ys), z);
        auto v = volume(xs, ys, c.slices, Depth::BP16, values);
        std::vector<ZuLumoFrame*> shown;
        std::vector<std::shared_ptr<areatest::CountingGrey>> counters;
        for (int i = 0; i < (c.synchronised ? 2 : 1); ++i) {
            ZuLumoFrame* w = ZuLumoFrame::create(v, std::string("burst"), c.synchronised);
            w->fixZ(c.from);
            // Each window has a counter of its own, so the draws of two synchronised windows are
            // told apart. Its grey range spans the values of all slices, 0 to slices - 1.
            counters.push_back(std::make_shared<areatest::CountingGrey>(0, c.slices - 1));
            w->varea->setValueSetter(counters.back());
            shown.push_back(w);
        }
        ZuLumoFrame* w = shown.front();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Lets the events pending from opening the windows run before the counters are set to 0,
        // so that their drawing is not counted with the burst.
        QApplication::processEvents();
        for (auto& counted : counters)
            counted->points = 0;
        // Queued all at once, as the events of a fast wheel wait while a slice is drawn.
        const QPoint at(5, 5);
        for (int i = 0; i < c.steps; ++i) {
            // postEvent only queues the event and returns, so the whole burst is waiting before
            // the first step is handled. The queue deletes its events, hence new. Keys go to the
            // window, wheel turns to the area.
            if (c.keys)
                QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress,
                                                             c.step > 0 ? Qt::Key_Down : Qt::Key_Up,
                                                             Qt::ControlModifier));
            else
                QCoreApplication::postEvent(w->varea,
                                            new QWheelEvent(QPointF(at), QPointF(w->varea->mapToGlobal(at)),
                                                            QPoint(), QPoint(0, -120 * c.step), Qt::NoButton,
                                                            Qt::NoModifier, Qt::NoScrollPhase, false));
        }
        // Every window has drawn once and the last step is taken (a loaded
        // machine may take its time), then what may still come is let in.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // A full slice is 16 * 12 = 192 points; a counter below that belongs to a window
                // that has not yet drawn a whole one.
                for (const auto& counted : counters)
                    if (counted->points < xs * ys) return false;
                return w->currentZ() == c.want;
            },
            20000))
            << c.how;
        QTest::qWait(50);
        // The window that stepped one slice at a time shows the same.
        ZuLumoFrame* one = ZuLumoFrame::create(v, std::string("one"));
        // The reference window gets the same grey range before fixZ takes it to the final slice
        // directly, without any queued event. With another range its pixels would differ from the
        // burst windows even on the right slice.
        one->varea->setValueSetter(std::make_shared<areatest::CountingGrey>(0, c.slices - 1));
        one->fixZ(c.want);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(one));
        for (size_t i = 0; i < shown.size(); ++i) {
            ZuLumoFrame* s = shown[i];
            EXPECT_EQ(s->currentZ(), c.want) << c.how;
            // Whole slices drawn, from the points counted. Drawing each of 128 steps would count
            // 128 * 192 = 24576 points, or 128 slices; up to 3 are allowed here, as the queue may
            // be emptied in more than one go.
            const int64_t frames = counters[i]->points / (xs * ys);
            EXPECT_GE(frames, 1) << c.how;
            EXPECT_LE(frames, 3) << c.how << ": " << frames << " slices drawn for " << c.steps << " steps";
            EXPECT_EQ(s->contrl->zPosition->value(), c.want) << c.how;
            EXPECT_EQ(s->contrl->zPrint->text().toStdString(), "z=" + std::to_string(c.want)) << c.how;
            // Wherever the pointer is, the value of the slice it ends on.
            const std::string tail = "," + std::to_string(c.want) + ")= " + std::to_string(c.want);
            EXPECT_TRUE(s->valueText().ends_with(tail)) << c.how << ": " << s->valueText();
            EXPECT_EQ(s->varea->displayBuffer(), one->varea->displayBuffer()) << c.how;
            EXPECT_EQ(areatest::grabbed(*s->varea), areatest::grabbed(*one->varea)) << c.how;
        }
        windowtest::deleteAllWindows();
    }
}

TEST_F(LumoTest, CtrlWheelOnSynchronisedWindowsSharesOneGrownBox) {
    ZuLumoFrame* a = square(true);
    ZuLumoFrame* b = square(true);
    ZuLumoFrame* alone = square(false);
    // Every window is given a separate box object with equal edges. A notch toward the user then
    // moves each edge out by one, 20 to 19 and 40 to 41, on both synchronised windows but not on
    // the third.
    for (ZuLumoFrame* w : {a, b, alone})
        w->varea->setClipBox(std::make_shared<ZuBBox2i>(20, 20, 40, 40));
    wheel(a->varea, -120, Qt::ControlModifier);
    expectBox(a, ZuBBox2i(19, 19, 41, 41));
    EXPECT_EQ(a->varea->getClipBox(), b->varea->getClipBox());
    expectBox(alone, ZuBBox2i(20, 20, 40, 40));
    ZuLumoFrame::moveROI(*a->varea, 70, 70);
    EXPECT_EQ(boxOf(b).x0, boxOf(a).x0);
    // Two boxes that both stayed put would also be equal; this makes sure the move took place.
    EXPECT_NE(boxOf(b).x0, 19);
    // A notch away from the user shrinks.
    wheel(alone->varea, 120, Qt::ControlModifier);
    expectBox(alone, ZuBBox2i(21, 21, 39, 39));
}

TEST_F(LumoTest, MiddleCtrlClickMovesOnlyTheOwnRegionWhenUnsynchronised) {
    ZuLumoFrame* a = square(false);
    ZuLumoFrame* b = square(false);
    for (ZuLumoFrame* w : {a, b})
        w->varea->setClipBox(std::make_shared<ZuBBox2i>(40, 40, 59, 59));
    // Area (1, 1) is image (40, 40): the 20-wide region re-centres there.
    QTest::mouseClick(a->varea, Qt::MiddleButton, Qt::ControlModifier, QPoint(1, 1));
    // The click is kept in image coordinates. The box is 20 voxels wide on an area of 100 pixels,
    // so a voxel takes 5 pixels and area position 1 still falls in the first one, 40. The region
    // then reaches 10 either side of it, 30 to 50.
    EXPECT_EQ(a->mouseClickedX, 40);
    expectBox(a, ZuBBox2i(30, 30, 50, 50));
    expectBox(b, ZuBBox2i(40, 40, 59, 59));
    EXPECT_FALSE(a->cursorOnPosition.has_value());
}

TEST_F(LumoTest, KeysStepSlicesWithCtrlAndMagnifyByCharacter) {
    ZuLumoFrame* w = square();
    // A marker text: Ctrl+Up on slice 0 cannot move, yet it must print the value again, which
    // shows by the marker being gone.
    w->pvprint->setText("stale");
    QTest::keyClick(w, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w->currentZ(), 0);
    EXPECT_NE(w->valueText(), "stale");
    QTest::keyClick(w, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w->currentZ(), 1);
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(w->currentZ(), 1);
    QTest::keyClick(w, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w->currentZ(), 0);

    struct Case {
        char key;
        int32_t width;
    };
    // One key changes the width of 100 by a tenth, to 110 or 90. Each key gets a new window, as a
    // second one would start from the changed width.
    for (const Case c : {Case{'>', 110}, Case{'<', 90}}) {
        ZuLumoFrame* m = square();
        QTest::keyClicks(m, QString(QChar(c.key)));
        EXPECT_EQ(m->varea->width(), c.width) << c.key;
    }
    ZuLumoFrame* still = square();
    QTest::keyClick(still, Qt::Key_Left);
    QTest::keyClick(still, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(still->varea->width(), 100);
    EXPECT_EQ(still->currentZ(), 0);
}

TEST_F(LumoTest, AFailingPressIsReportedAndTheWindowGoesOn) {
    ZuLumoFrame* w = square();
    // With the area cleared, the press handler fails. The exception must be caught inside the
    // event handling and reported, not leave mousePress.
    w->varea->clear();
    windowtest::DebugCapture debug;
    testing::internal::CaptureStderr();
    QTest::mousePress(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    wheel(w->varea, -120, Qt::NoModifier);
    // Ends the capture begun above. No ASSERT may stand between the two calls: its early return
    // would leave standard error captured for the tests that follow. The report is looked for in
    // both captures, whichever of them received it.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE((debug.text() + err).find("ZuExceptionWrapper"), std::string::npos) << debug.text() << err;
    EXPECT_TRUE(w->isVisible());
}

TEST_F(LumoTest, AValueEditGoesToVolumeAndScreenAndTheSetterComesBack) {
    ZuLumoFrame* w = square();
    // Kept to compare the setter itself, not just its kind: after an edit the window must hold
    // this same object again.
    const auto shown = w->getValueSetter();
    w->valueEdit([](zupkg::fund::winv::ZuVoxelArea& a) { a.setValue(3, 4, 0, 777); });
    EXPECT_EQ(w->getValueSetter(), shown);
    EXPECT_EQ(w->varea->volume()->getValue(3, 4, 0), 777);
    // A failing edit still puts the shown setter back.
    EXPECT_THROW(w->valueEdit([](zupkg::fund::winv::ZuVoxelArea&) { throw jsem::IndexError("edit failed"); }),
                 jsem::IndexError);
    EXPECT_EQ(w->getValueSetter(), shown);
    // Even after the display buffers are filled anew without a setter, the voxel reads 777: the
    // edit is in the volume, not only on the screen.
    w->varea->setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    EXPECT_EQ(w->varea->volume()->getValue(3, 4, 0), 777);
}

} // namespace

namespace {

// A pointer move with no button held, sent to the area itself: QTest's
// mouseMove moves the screen's cursor, which reaches no hidden window.
void moveTo(QWidget* area, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(area->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(area, &e);
}

TEST_F(LumoTest, ThePrintPanelFollowsThePointerThroughTheClipBox) {
    ZuLumoFrame* w = square();
    moveTo(w->varea, QPoint(30, 40));
    EXPECT_EQ(w->mouseMovedX, 30);
    EXPECT_EQ(w->mouseMovedY, 40);
    // Nine characters are exactly "(30,40,0)"; the value printed after the position is not checked
    // here.
    EXPECT_EQ(w->valueText().substr(0, 9), "(30,40,0)");
    // A box of a quarter of the slice: the area shows it twice as large.
    w->varea->setClipBox(std::make_shared<ZuBBox2i>(50, 50, 99, 99));
    // The box is 50 voxels wide on 100 pixels, so area positions are halved and added to its
    // corner: 50 + 20 / 2 = 60 and 50 + 10 / 2 = 55.
    moveTo(w->varea, QPoint(20, 10));
    EXPECT_EQ(w->mouseMovedX, 60);
    EXPECT_EQ(w->mouseMovedY, 55);
}

} // namespace

namespace {

// The colour-normalising setter is no display setter: the edit wraps it all the same.
TEST_F(LumoTest, AValueEditWrapsAColourNormalisingSetterToo) {
    ZuLumoFrame* w = ZuLumoFrame::create(volume(8, 8, 1, Depth::BP32, {double(0x102030)}), std::string("c"));
    w->selectBand(zupkg::tk::lumo::LMController::grgbLabel[1]);
    const auto shown = w->getValueSetter();
    // Checks that selecting the band did install the colour-normalising setter; with another kind
    // in place the edit below would pass without testing this case.
    ASSERT_NE(dynamic_cast<zupkg::tk::lumo::NormalizedColorValueSetter*>(shown.get()), nullptr);
    w->valueEdit([](zupkg::fund::winv::ZuVoxelArea& a) { a.setValue(2, 3, 0, 0x405060); });
    EXPECT_EQ(w->varea->volume()->getValue(2, 3, 0), 0x405060);
    EXPECT_EQ(w->getValueSetter(), shown);
}

} // namespace
