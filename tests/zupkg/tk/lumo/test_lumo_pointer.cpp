// The viewer window's pointer, wheel and key handling, driven by the
// toolkit's own events on the display area and the window.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/NormalizedColorValueSetter.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::bbox::ZuBBox2i;

// A 100 x 100 window of three slices, one screen pixel a voxel.
ZuLumoFrame* square(bool synchronize = false) {
    ZuLumoFrame* w =
        ZuLumoFrame::create(volume(100, 100, 3, Depth::BP16, {1, 2, 3, 4, 5}), std::string("p"), synchronize);
    EXPECT_EQ(w->varea->width(), 100);
    return w;
}

void wheel(QWidget* area, int dy, Qt::KeyboardModifiers mods, QPoint at = QPoint(50, 50)) {
    QWheelEvent e(QPointF(at), QPointF(area->mapToGlobal(at)), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &e);
}

ZuBBox2i boxOf(const ZuLumoFrame* w) {
    return *w->varea->getClipBox();
}

void expectBox(const ZuLumoFrame* w, ZuBBox2i want) {
    const ZuBBox2i b = boxOf(w);
    EXPECT_EQ(b.x0, want.x0);
    EXPECT_EQ(b.y0, want.y0);
    EXPECT_EQ(b.x1, want.x1);
    EXPECT_EQ(b.y1, want.y1);
}

TEST_F(LumoTest, RightClickSetsTheCursorAndTheNextClickClearsIt) {
    ZuLumoFrame* w = square();
    w->fixZ(2);
    QTest::mouseClick(w->varea, Qt::RightButton, Qt::NoModifier, QPoint(10, 12));
    ASSERT_TRUE(w->cursorOnPosition.has_value());
    EXPECT_EQ(*w->cursorOnPosition, (std::array<int32_t, 3>{10, 12, 2}));
    EXPECT_EQ(w->mouseClickedX, 10);
    EXPECT_EQ(w->mouseClickedY, 12);
    EXPECT_EQ(w->valueText().substr(0, 1), "*");
    // No value editor is open: the left click still clears the cursor.
    QTest::mouseClick(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_FALSE(w->cursorOnPosition.has_value());
    EXPECT_EQ(w->mouseClickedX, 30);
}

TEST_F(LumoTest, DragsDrawBoxesUnorderedAndSmallOnesChangeNothing) {
    struct Case {
        QPoint from, to;
        bool changes;
    };
    const Case cases[] = {
        {{50, 50}, {20, 80}, true},  {{10, 10}, {60, 70}, true}, {{50, 50}, {56, 55}, false},
        {{50, 50}, {55, 56}, false}, {{50, 50}, {44, 44}, true},
    };
    for (const Case& c : cases) {
        ZuLumoFrame* w = square();
        const auto before = w->varea->getClipBox();
        QTest::mousePress(w->varea, Qt::LeftButton, Qt::NoModifier, c.from);
        QTest::mouseRelease(w->varea, Qt::LeftButton, Qt::NoModifier, c.to);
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
        ZuLumoFrame* w = square();
        for (int d : c.deltas)
            wheel(w->varea, d, Qt::NoModifier);
        EXPECT_EQ(w->currentZ(), c.slice) << c.deltas.size();
    }
}

TEST_F(LumoTest, CtrlWheelOnSynchronisedWindowsSharesOneGrownBox) {
    ZuLumoFrame* a = square(true);
    ZuLumoFrame* b = square(true);
    ZuLumoFrame* alone = square(false);
    for (ZuLumoFrame* w : {a, b, alone})
        w->varea->setClipBox(std::make_shared<ZuBBox2i>(20, 20, 40, 40));
    wheel(a->varea, -120, Qt::ControlModifier);
    expectBox(a, ZuBBox2i(19, 19, 41, 41));
    EXPECT_EQ(a->varea->getClipBox(), b->varea->getClipBox());
    expectBox(alone, ZuBBox2i(20, 20, 40, 40));
    ZuLumoFrame::moveROI(*a->varea, 70, 70);
    EXPECT_EQ(boxOf(b).x0, boxOf(a).x0);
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
    EXPECT_EQ(a->mouseClickedX, 40);
    expectBox(a, ZuBBox2i(30, 30, 50, 50));
    expectBox(b, ZuBBox2i(40, 40, 59, 59));
    EXPECT_FALSE(a->cursorOnPosition.has_value());
}

TEST_F(LumoTest, KeysStepSlicesWithCtrlAndMagnifyByCharacter) {
    ZuLumoFrame* w = square();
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
    w->varea->clear();
    windowtest::DebugCapture debug;
    testing::internal::CaptureStderr();
    QTest::mousePress(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    wheel(w->varea, -120, Qt::NoModifier);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE((debug.text() + err).find("ZuExceptionWrapper"), std::string::npos) << debug.text() << err;
    EXPECT_TRUE(w->isVisible());
}

TEST_F(LumoTest, AValueEditGoesToVolumeAndScreenAndTheSetterComesBack) {
    ZuLumoFrame* w = square();
    const auto shown = w->getValueSetter();
    w->valueEdit([](zupkg::fund::winv::ZuVoxelArea& a) { a.setValue(3, 4, 0, 777); });
    EXPECT_EQ(w->getValueSetter(), shown);
    EXPECT_EQ(w->varea->volume()->getValue(3, 4, 0), 777);
    // A failing edit still puts the shown setter back.
    EXPECT_THROW(w->valueEdit([](zupkg::fund::winv::ZuVoxelArea&) { throw jsem::IndexError("edit failed"); }),
                 jsem::IndexError);
    EXPECT_EQ(w->getValueSetter(), shown);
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
    EXPECT_EQ(w->valueText().substr(0, 9), "(30,40,0)");
    // A box of a quarter of the slice: the area shows it twice as large.
    w->varea->setClipBox(std::make_shared<ZuBBox2i>(50, 50, 99, 99));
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
    ASSERT_NE(dynamic_cast<zupkg::tk::lumo::NormalizedColorValueSetter*>(shown.get()), nullptr);
    w->valueEdit([](zupkg::fund::winv::ZuVoxelArea& a) { a.setValue(2, 3, 0, 0x405060); });
    EXPECT_EQ(w->varea->volume()->getValue(2, 3, 0), 0x405060);
    EXPECT_EQ(w->getValueSetter(), shown);
}

} // namespace
