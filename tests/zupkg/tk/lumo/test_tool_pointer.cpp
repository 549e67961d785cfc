// The viewer's pointer driving the mask producer and the value editor, and
// its menu items opening the tool windows.
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/MaskOverlayer.hpp"
#include "zupkg/tk/lumo/MaskProducerWindow.hpp"
#include "zupkg/tk/lumo/SliceSavers.hpp"
#include "zupkg/tk/lumo/Thresholder.hpp"
#include "zupkg/tk/lumo/ValueEditor.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::bbox::ZuBBox2i;

// A 100 x 100 window of two slices of 7, one screen pixel a voxel.
ZuLumoFrame* square() {
    ZuLumoFrame* w = ZuLumoFrame::create(volume(100, 100, 2, Depth::BP16, {7}), std::string("p"));
    // The tests use mouse positions as voxel coordinates, which is right only while the area has
    // one pixel for each voxel.
    EXPECT_EQ(w->varea->width(), 100);
    return w;
}

TEST_F(LumoTest, PressAndDragPaintTheMaskWithoutCropping) {
    ZuLumoFrame* w = square();
    // Painting goes to the slice on show, so the mask is looked up at z = 1 afterwards.
    w->fixZ(1);
    auto* mp = w->openMaskProducer();
    mp->radius = 1;
    mp->label = 5;
    // A copy of the box, not the pointer, so that a later change to the box cannot alter what it
    // is compared with.
    const auto before = *w->varea->getClipBox();
    QTest::mousePress(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseMove(w->varea, QPoint(40, 50));
    QTest::mouseRelease(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(40, 50));
    EXPECT_EQ(mp->mask()->getValue(10, 20, 1), 5);
    EXPECT_EQ(w->varea->getClipBox()->x1, before.x1) << "no crop while painting";
    // Moving the pointer is enough to refresh the label with the mask's value at that voxel.
    w->mouseMoved(10, 20);
    EXPECT_EQ(mp->labelLbl->text().toStdString(), "label(10,20,1)=5");
    EXPECT_EQ(w->getValue(10, 20, 1), 7) << "the viewer's image is not painted";
}

TEST_F(LumoTest, LeftClickWritesTheEditorsValueIntoTheImage) {
    ZuLumoFrame* w = square();
    auto* ve = w->openValueEditor();
    QTest::mouseClick(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(w->getValue(30, 40, 0), 7) << "radius 0 at first: nothing";
    ve->radius = 1;
    ve->value = 99;
    // While the editor writes, the viewer uses another setter so that the values reach the image.
    // This one has to be back after the click.
    const auto setter = w->getValueSetter();
    QTest::mouseClick(w->varea, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(w->getValue(30, 40, 0), 99);
    // Radius 1 is a single voxel, so the neighbour keeps its 7.
    EXPECT_EQ(w->getValue(31, 40, 0), 7);
    EXPECT_EQ(w->getValueSetter(), setter) << "the display setter is put back";
}

TEST_F(LumoTest, MenuItemsOpenTheToolWindows) {
    // The edit items exist in edit mode only.
    const bool mode = ZuLumoFrame::isEditMode();
    // Edit mode is shared by all viewers and must be on while this one is made. It is put back
    // straight away so that other tests are not affected.
    ZuLumoFrame::setEditMode(true);
    ZuLumoFrame* w = square();
    ZuLumoFrame::setEditMode(mode);
    w->do_actionPerformed(w->threshMI);
    w->do_actionPerformed(w->masklMI);
    w->do_actionPerformed(w->maskProduceMI);
    w->do_actionPerformed(w->saveAGifMI);
    w->do_actionPerformed(w->valueEditMI);
    ASSERT_NE(w->threshold, nullptr);
    ASSERT_NE(w->masko, nullptr);
    ASSERT_NE(w->maskProducer, nullptr);
    ASSERT_NE(w->agifsaver, nullptr);
    ASSERT_NE(w->vedit, nullptr);
    auto* again = w->threshold;
    // A second use of the menu item must keep the open window, not replace it.
    w->do_actionPerformed(w->threshMI);
    EXPECT_EQ(w->threshold, again);
}

} // namespace
