// The grouped voxel frame: the value line by the menu string, values shown on
// flush by the setters' slice rules, slices without recomputing, closing and
// quitting in the group, a frame left without its area, and the same pixels
// as the display area alone.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/sframe/WindowTestSupport.hpp"
#include "zupkg/fund/winv/AreaTestSupport.hpp"
#include "zupkg/fund/winv/ZuSimpleFrameVoxels.hpp"

namespace {

using namespace zupkg::fund::winv;
using areatest::Depth;
using areatest::grabbed;
using areatest::screenColour;
using areatest::volume;

class GroupedVoxelFrame : public windowtest::WindowTest {};

// The event goes straight to the area through sendEvent, which returns after it is handled, so a
// test can read the value line at once. No button is held, and the point may lie outside the area.
void moveTo(QWidget* area, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(area, &e);
}
// Qt counts 120 units a notch, positive away from the user. The minus sign makes positive notches
// move to higher slices, and all notches travel in one event.
void wheel(QWidget* area, int notches) {
    QWheelEvent e(QPointF(5, 5), area->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120 * notches),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &e);
}
// Hidden dialogs are passed over, so a dialog that was dismissed but is still a child of the frame
// counts as gone.
QDialog* quitDialogOf(QWidget* frame) {
    for (QDialog* dialog : frame->findChildren<QDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}
// Matches the exact item text across the menus of the menu bar, and gives nullptr when the frame's
// menu string produced no such item.
QAction* itemOf(QMainWindow* frame, const char* label) {
    for (QAction* menu : frame->menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (item->text() == label) return item;
    return nullptr;
}

TEST_F(GroupedVoxelFrame, ShowsAValueLineOnlyWhenTheSpecAsksForIt) {
    auto v = volume(20, 10, 2, Depth::BP16, {3, -4, 500});
    auto* plain = new ZuSimpleFrameVoxels(v, "plain");
    // No value here means that the frame has no value line at all, which differs from a line that
    // is still empty.
    EXPECT_EQ(plain->valuePrint(), std::nullopt);
    EXPECT_EQ(windowtest::menusOf(plain),
              (std::vector<std::string>{"file: open Ctrl+O, save Ctrl+S, print Ctrl+P, -, close Ctrl+C",
                                        "window: sync Ctrl+Y, resize Ctrl+R, align Ctrl+G, toFront Ctrl+1",
                                        "help: help Ctrl+Help"}));
    moveTo(plain->getVoxelArea(), {1, 1});
    EXPECT_EQ(plain->valuePrint(), std::nullopt);

    auto* lined = new ZuSimpleFrameVoxels(v, "lined", ZuSimpleFrameVoxels::DEFAULT_MENU_SPEC + "Cv");
    ASSERT_TRUE(lined->valuePrint().has_value());
    // The line exists from the start but stays empty until the pointer has been over a voxel.
    EXPECT_EQ(*lined->valuePrint(), "");
    moveTo(lined->getVoxelArea(), {1, 0});
    EXPECT_EQ(lined->valuePrint(), "(1,0,0)=-4");
    moveTo(lined->getVoxelArea(), {2, 3});
    EXPECT_EQ(lined->valuePrint(), "(2,3,0)=" + std::to_string(v->getValue(2, 3, 0)));
    // Changing the slice reprints the line for the last pointed-at voxel, with no new pointer
    // event.
    lined->fixZ(1);
    EXPECT_EQ(lined->valuePrint(), "(2,3,1)=" + std::to_string(v->getValue(2, 3, 1)));
    // "Cv" must stand together
    auto* apart = new ZuSimpleFrameVoxels(v, "apart", std::string("FospCxv"));
    EXPECT_EQ(apart->valuePrint(), std::nullopt);
}

TEST_F(GroupedVoxelFrame, ShowsWrittenValuesOnFlushBySlice) {
    auto v = volume(4, 4, 2, Depth::BP32, {0});
    auto* f = new ZuSimpleFrameVoxels(v, "values");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    ZuVoxelArea* area = f->getVoxelArea();
    f->setValue(1, 1, 0x0000ff); // the current slice
    // The write has reached the volume side only; the pixel stays black until the flush.
    EXPECT_EQ(grabbed(*area).pixel(1, 1), 0xff000000u);
    f->flush();
    // The low byte of a value is red, while the grabbed pixel keeps red above green and blue:
    // 0x0000ff shows as 0xffff0000.
    EXPECT_EQ(grabbed(*area).pixel(1, 1), 0xffff0000u);
    // a grey setter shows nothing written for another slice
    f->setValueSetter(std::make_shared<ZuNormalizedGrayDisplayValueSetter>(0, 10));
    // Slice 0 is on display and this writes to slice 1. The value 10 is the top of the setter's
    // range, so a wrongly shown write would be bright and not black.
    f->setValue(2, 2, 1, 10);
    f->flush();
    EXPECT_EQ(grabbed(*area).pixel(2, 2), 0xff000000u);
    // a pseudo-colour setter does
    f->setValueSetter(std::make_shared<ZuPseudoColor1DisplayValueSetter>());
    f->setValue(2, 2, 1, 63);
    // The quick flush must bring the written pixel to the screen just as flush does.
    f->flushQuickly();
    EXPECT_EQ(grabbed(*area).pixel(2, 2), 0xffffffffu);
    EXPECT_NE(dynamic_cast<ZuPseudoColor1DisplayValueSetter*>(f->getValueSetter().get()), nullptr);
}

TEST_F(GroupedVoxelFrame, MovesBetweenSlicesWithoutRecomputing) {
    auto v = volume(3, 3, 3, Depth::BP32, {0x11, 0x22, 0x33});
    auto* f = new ZuSimpleFrameVoxels(v, "slices");
    ZuVoxelArea* area = f->getVoxelArea();
    // A copy, so that the later comparisons are made against the old contents and not against the
    // live buffer.
    const std::vector<uint32_t> slice0 = area->displayBuffer();
    f->fixZ(2);
    EXPECT_EQ(f->currentZ(), 2);
    EXPECT_EQ(area->displayBuffer(), slice0);
    wheel(area, -1);
    EXPECT_EQ(f->currentZ(), 1);
    // Three slices end at index 2, so 3 is refused. Five notches from slice 1 are refused as well:
    // the slice stays at 1 and is not clamped to 2.
    f->fixZ(3);
    wheel(area, 5);
    EXPECT_EQ(f->currentZ(), 1);
    EXPECT_EQ(area->displayBuffer(), slice0);
}

TEST_F(GroupedVoxelFrame, PointsPastTheImagePrintNothingAndRaiseNothing) {
    // Made before any event is sent, so that a report from any later step is caught and the empty
    // text at the end covers the whole test.
    const windowtest::DebugCapture debug;
    auto v = volume(10, 10, 1, Depth::BP8, {1, 2, 3});
    auto* f = new ZuSimpleFrameVoxels(v, "past", ZuSimpleFrameVoxels::DEFAULT_MENU_SPEC + "Cv");
    ZuVoxelArea* area = f->getVoxelArea();
    // Puts a real value in the line first; the points past the image must leave this text
    // standing, not clear it.
    moveTo(area, {4, 5});
    const std::string before = *f->valuePrint();
    // The image ends at index 9 while the box runs to 60, so much of the box has no voxel behind
    // it.
    area->setClipBox(std::make_shared<ZuBBox2i>(5, 5, 60, 60));
    for (QPoint p : {QPoint(9, 9), QPoint(2, 9), QPoint(-3, 0), QPoint(40, 40)}) {
        moveTo(area, p);
        EXPECT_EQ(f->valuePrint(), before);
    }
    EXPECT_EQ(debug.text(), "");
}

TEST_F(GroupedVoxelFrame, ShowsThePixelsOfTheDisplayAreaAlone) {
    auto v = volume(30, 20, 1, Depth::BP8, {-100, 30, 90, 12, 45, 77, 101});
    auto* f = new ZuSimpleFrameVoxels(v, "same");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    ZuVoxelArea alone(v);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    // Both widgets have to be exposed before they are grabbed, and both use their default setter
    // on the same volume.
    EXPECT_EQ(grabbed(*f->getVoxelArea()), grabbed(alone));
}

TEST_F(GroupedVoxelFrame, ClosingOneKeepsTheOther) {
    auto* a = new ZuSimpleFrameVoxels(volume(4, 4, 1, Depth::BP8, {1}), "a");
    auto* b = new ZuSimpleFrameVoxels(volume(4, 4, 1, Depth::BP8, {2}), "b");
    QPointer<ZuSimpleFrameVoxels> first(a);
    itemOf(a, "close")->trigger();
    // Closing only posts the deletion. Without a running event loop it has to be delivered by hand
    // before the QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(b->isDisplayable());
    EXPECT_EQ(b->getValue(0, 0), 2);
}

TEST_F(GroupedVoxelFrame, ClosingTheSecondEndsTheProcess) {
    windowtest::useFreshChildren();
    // The statement runs in a child process, since its success ends the process. The text on
    // stderr proves that the first close did not already do so.
    EXPECT_EXIT(
        {
            auto* a = new ZuSimpleFrameVoxels(volume(4, 4, 1, Depth::BP8, {1}), "a");
            auto* b = new ZuSimpleFrameVoxels(volume(4, 4, 1, Depth::BP8, {2}), "b");
            itemOf(a, "close")->trigger();
            std::fputs("first closed\n", stderr);
            b->close();
        },
        testing::ExitedWithCode(0), "first closed");
}

TEST_F(GroupedVoxelFrame, ACancelledQuitKeepsBothAndLeavesTheFrameWithoutItsArea) {
    const windowtest::DebugCapture debug;
    // The default menu string gives no quit item, so this one asks for it, and for the value line
    // too.
    auto* a = new ZuSimpleFrameVoxels(volume(6, 6, 2, Depth::BP8, {1}), "a", std::string("Fospq-cWsrafHCv"));
    auto* b = new ZuSimpleFrameVoxels(volume(6, 6, 1, Depth::BP8, {2}), "b");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a));
    // The quit may delete the area, and a QPointer then reads as null instead of dangling.
    QPointer<ZuVoxelArea> area(a->getVoxelArea());
    moveTo(area, {1, 1});
    QAction* quit = itemOf(a, "quit");
    ASSERT_NE(quit, nullptr);
    // The quit dialog does not block: trigger returns while it is still open, so the test can find
    // it and press a button.
    quit->trigger();
    QDialog* dialog = quitDialogOf(a);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "a, quit");
    // The second button is the one that cancels.
    QTest::mouseClick(dialog->findChildren<QPushButton*>()[1], Qt::LeftButton);
    EXPECT_EQ(quitDialogOf(a), nullptr);
    EXPECT_TRUE(a->isDisplayable());
    EXPECT_TRUE(b->isDisplayable());
    // Cancelling does not bring the area back: the frame stays open, but without its area and its
    // value line.
    EXPECT_EQ(a->getVoxelArea(), nullptr);
    EXPECT_EQ(a->valuePrint(), std::nullopt);
    // painting and pointer events now do nothing
    EXPECT_NO_THROW(a->grab());
    // If the area object outlives its frame's hold on it, events sent to it must still be
    // harmless.
    if (area) {
        moveTo(area, {2, 2});
        wheel(area, 1);
    }
    QTest::mouseMove(a, QPoint(10, 10));
    QCoreApplication::processEvents();
    a->printValue();
    // Printing tolerates the lost area, but a slice change needs it and raises.
    EXPECT_THROW(a->fixZ(1), jsem::NullReference);
    EXPECT_EQ(debug.text(), "");
    EXPECT_EQ(b->getValue(0, 0), 2);
}

TEST_F(GroupedVoxelFrame, RefusesTheImageOperationsItDoesNotOffer) {
    auto v = volume(3, 2, 1, Depth::BP8, {4, 5, 6});
    auto* f = new ZuSimpleFrameVoxels(v, "refuse");
    EXPECT_EQ(f->getUnsignedValue(2, 0), 6);
    EXPECT_FALSE(f->checkIndex(0, 2));
    // The call must be refused as unsupported before any work is done; the unwritable path keeps a
    // failed refusal from leaving a file behind.
    for (const auto& refused : std::vector<std::function<void()>>{
             [&] { f->getBuffer(); }, [&] { f->getDoubleValue(0, 0); }, [&] { f->setDoubleValue(0, 0, 1.0); },
             [&] { f->minLimitValue(); }, [&] { f->makeVoxels(*v); }, [&] { f->clone(); },
             [&] { f->writeGZippedVoxels(std::string("/nonexistent/x.mi.gz")); }})
        EXPECT_THROW(refused(), jsem::UnsupportedOperation);
    EXPECT_EQ(v->getValue(1, 0, 0), 5);
}

} // namespace
