// The resizer: typed sizes for one viewer or the synchronised ones, one
// screen pixel per voxel, 10 % steps, and fields that do not parse.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/Resizer.hpp"

namespace {

using namespace lumotest;
using zupkg::tk::lumo::Resizer;

// Types sizes into a viewer's resizer or clicks its buttons, then reads the size the voxel area
// ends up with. In a synchronised viewer the typed size is the size of the area itself and passes
// on to synchronised viewers later in the list; in an unsynchronised one it is the size of the
// whole window, so the area gets less. The buttons for 10 % steps and for one pixel a voxel work
// from the current area and the image size instead of the fields. The fields follow the area only
// once pending events have run.
class ResizerTest : public LumoTest {};

// Screen pixels, not voxels of the image.
QSize areaSize(ZuLumoFrame* w) {
    return w->varea->size();
}

TEST_F(ResizerTest, MagnifyDownThenUpAndTheFieldsFollow) {
    ZuLumoFrame* w = window(200, 100, 1, Depth::BP16, {1});
    w->setVisibility(200, 100, false);
    w->openResizer();
    Resizer* r = w->resizer;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title(), "LM" + std::to_string(w->indexLM()) + ": resize");
    EXPECT_EQ(windowtest::menusOf(r),
              (std::vector<std::string>{"file: close Ctrl+C", "window: resize Ctrl+R"}));
    EXPECT_EQ(r->xsize0->text().toStdString(), "200");
    // Down takes 200 x 100 to 180 x 90. Up then adds a tenth of the smaller size, 180 + 18 and 90
    // + 9, so the pair of steps ends at 198 x 99 and not where it began.
    r->magDownBtn->click();
    EXPECT_EQ(areaSize(w), QSize(180, 90));
    // The area has its new size at once, but the fields are read only after the pending events
    // have been handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(r->xsize0->text().toStdString(), "180");
    EXPECT_EQ(r->ysize0->text().toStdString(), "90");
    r->magUpBtn->click();
    EXPECT_EQ(areaSize(w), QSize(198, 99));
}

TEST_F(ResizerTest, UnresizeIsOnePixelAVoxel) {
    ZuLumoFrame* w = window(300, 200, 1, Depth::BP16, {1});
    // Starts at one and a half pixels a voxel, so that going back to 300 x 200 is a visible
    // change.
    w->setVisibility(450, 300, false);
    w->openResizer();
    w->resizer->unresizeBtn->click();
    EXPECT_EQ(areaSize(w), QSize(300, 200));
}

TEST_F(ResizerTest, ButtonEnterAndMenuItemResizeAlike) {
    for (int how = 0; how < 4; ++how) {
        // A new viewer for each way, so that a size left by the previous round cannot pass for
        // this one's result.
        ZuLumoFrame* w = window(60, 40, 1, Depth::BP16, {1});
        // Synchronised, because only then do the typed numbers equal the area's size exactly.
        w->setSynchronization(true);
        w->openResizer();
        Resizer* r = w->resizer;
        r->xsize0->setText("150");
        r->ysize0->setText("120");
        if (how == 0) r->resizeBtn->click();
        if (how == 1) r->resizeMI->trigger();
        if (how == 2) QTest::keyClick(r->xsize0, Qt::Key_Return);
        if (how == 3) QTest::keyClick(r->ysize0, Qt::Key_Return);
        EXPECT_EQ(areaSize(w), QSize(150, 120)) << "way " << how;
        w->setSynchronization(false);
    }
}

TEST_F(ResizerTest, SynchronisedResizeSkipsViewersListedBefore) {
    ZuLumoFrame* first = window(60, 40, 1, Depth::BP16, {1});
    ZuLumoFrame* lmf = window(60, 40, 1, Depth::BP16, {1});
    ZuLumoFrame* later = window(30, 20, 1, Depth::BP8, {1});
    // Listed after lmf but not synchronised: it shows that position in the list alone is not
    // enough to be resized.
    ZuLumoFrame* alone = window(30, 20, 1, Depth::BP8, {1});
    for (ZuLumoFrame* w : {first, lmf, later})
        w->setSynchronization(true);
    const QSize firstBefore = areaSize(first), aloneBefore = areaSize(alone);
    lmf->openResizer();
    lmf->resizer->xsize0->setText("130");
    lmf->resizer->ysize0->setText("90");
    lmf->resizer->resizeBtn->click();
    EXPECT_EQ(areaSize(lmf), QSize(130, 90));
    EXPECT_EQ(areaSize(later), QSize(130, 90));
    EXPECT_EQ(areaSize(first), firstBefore);
    EXPECT_EQ(areaSize(alone), aloneBefore);
    // Unresize walks on from lmf too, each to its own image size.
    lmf->resizer->unresizeBtn->click();
    EXPECT_EQ(areaSize(lmf), QSize(60, 40));
    EXPECT_EQ(areaSize(later), QSize(30, 20));
}

TEST_F(ResizerTest, UnsynchronisedResizeSizesTheWholeWindow) {
    ZuLumoFrame* w = window(200, 150, 1, Depth::BP16, {1});
    w->setVisibility(200, 150, false);
    w->openResizer();
    Resizer* r = w->resizer;
    const QSize whole = w->size();
    // If the area filled the whole window, the subtraction below would take nothing from the
    // height and the test would show little.
    ASSERT_GT(whole.height(), 150);
    // Unchanged fields: the area loses the room of the window's other parts.
    r->resizeBtn->click();
    QCoreApplication::processEvents();
    // With a window of 210 x 190 around the 200 x 150 area, for example, the other parts need 10
    // and 40 pixels, and the area would become 190 x 110.
    EXPECT_EQ(areaSize(w), QSize(200 - (whole.width() - 200), 150 - (whole.height() - 150)));
}

TEST_F(ResizerTest, FieldsThatDoNotParseChangeNothing) {
    ZuLumoFrame* w = window(60, 40, 1, Depth::BP16, {1});
    w->setSynchronization(true);
    w->openResizer();
    Resizer* r = w->resizer;
    const QSize before = areaSize(w);
    for (const char* bad : {"12.5", "", "ten"}) {
        // The width is valid and differs from the present one, so a resize that applied it before
        // parsing the height would be caught by the size check.
        r->xsize0->setText("100");
        r->ysize0->setText(bad);
        EXPECT_THROW(r->resize(), jsem::NumberFormatError) << bad;
        testing::internal::CaptureStderr();
        // The same failure that resize() throws is only reported when it comes from a click, and
        // the report names the field.
        r->resizeBtn->click();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_NE(reported.find("ysize"), std::string::npos) << reported;
        EXPECT_EQ(areaSize(w), before) << bad;
    }
    r->closeFrame();
    EXPECT_EQ(w->resizer, nullptr);
}

} // namespace
