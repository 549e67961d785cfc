// The simple voxel window: slices by wheel and keys, the value line, drag
// magnification and uncrop, the value line past the image, deferred redraws
// of large views, drops, MI saving checked by gzip and our reader, closing,
// and the same pixels as the display area alone.
#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/sframe/WindowTestSupport.hpp"
#include "zupkg/fund/winv/AreaTestSupport.hpp"
#include "zupkg/fund/winv/ZuSimpleWinVoxels.hpp"

namespace {

using namespace zupkg::fund::winv;
using areatest::Depth;
using areatest::grabbed;
using areatest::volume;

// A window whose hooks are reachable and whose input files are recorded.
class Recording : public ZuSimpleWinVoxels {
public:
    using ZuSimpleWinVoxels::processOutputFile;
    using ZuSimpleWinVoxels::ZuSimpleWinVoxels;
    // Directory and file name of each input, in the order in which the hook was called.
    std::vector<std::pair<std::string, std::string>> inputs;
    // Cleared by a test that wants the window's own hook to run instead of the recording.
    bool record = true;

protected:
    // While recording, the base hook is not called, so nothing is reported and the files need not
    // exist.
    void processInputFile(const std::string& directory, const std::string& name) override {
        if (!record) return ZuSimpleWinVoxels::processInputFile(directory, name);
        inputs.emplace_back(directory, name);
    }
};

// A window that takes part in synchronisation, as only a derived one can.
class Synced : public Recording {
public:
    Synced(const std::string& title, std::shared_ptr<zupkg::fund::voxels::ZuVoxels> v)
        : Recording(title, std::move(v)) {
        // Set after the base constructors have finished, so nothing done during construction sees
        // the window as synchronised.
        syncOn = true;
    }
};

// As in Qt, button is the one that changed and buttons are those held afterwards: a press has
// both, a release has no held button, and a move has no changed one. Delivery is immediate.
void send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton,
          Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent e(type, QPointF(at), to->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &e);
}
void moveTo(QWidget* area, QPoint at) {
    send(area, QEvent::MouseMove, at);
}
// Press and release fall on the same point and no move is sent, so the last pointer position known
// to the window stays what it was.
void click(QWidget* area, QPoint at) {
    send(area, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(area, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
// The button stays held through both moves, and a halfway move comes first, as in a real drag.
// Points are in area coordinates, which count from the corner of the current clip box.
void drag(QWidget* area, QPoint from, QPoint to) {
    send(area, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(area, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(area, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(area, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}
// Wheel notches, positive toward the user.
void wheel(QWidget* area, int notches) {
    // Qt counts 120 units a notch, positive away from the user, hence the minus sign. All notches
    // go in one event, so wheel(area, 2) asks for a step of two slices.
    QWheelEvent e(QPointF(5, 5), area->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120 * notches),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &e);
}
// Stands for the pointer coming into the area, which is what makes a window catch up on a redraw
// it has put off.
void enter(QWidget* area) {
    QEnterEvent e(QPointF(3, 3), QPointF(3, 3), area->mapToGlobal(QPointF(3, 3)));
    QCoreApplication::sendEvent(area, &e);
}

class SimpleWindow : public windowtest::WindowTest {};

std::shared_ptr<areatest::ZuMemoryVoxelBufferm> slicesVolume() {
    // every voxel holds its slice number, and (12, 34, 5) holds 17
    auto v = std::make_shared<areatest::ZuMemoryVoxelBufferm>(256, 256, 10, Depth::BP8);
    for (int32_t z = 0; z < 10; ++z)
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x)
                v->setValue(x, y, z, z);
    // Comes after the fill, which would overwrite it. Being the largest value, it also sets the
    // upper end of the default grey range at 17.
    v->setValue(12, 34, 5, 17);
    return v;
}

TEST_F(SimpleWindow, StepsThroughSlicesByWheelAndKeys) {
    auto* w = new Recording("slices", slicesVolume());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "slices");
    ZuVoxelArea* area = w->getVoxelArea();
    ZuSimpleController* c = w->getSimpleController();
    EXPECT_EQ(c->zPosition->minimum(), 0);
    EXPECT_EQ(c->zPosition->maximum(), 9);
    // Slice, label and scrollbar are checked after each notch, since a slice change has to keep
    // all three in step.
    for (int z = 1; z <= 9; ++z) {
        wheel(area, 1);
        EXPECT_EQ(w->currentZ(), z);
        EXPECT_EQ(c->zPrint->text().toStdString(), "z=" + std::to_string(z));
        EXPECT_EQ(c->zPosition->value(), z);
    }
    // At the last slice both the wheel and the key are ignored; there is no wrapping round to
    // slice 0.
    wheel(area, 1);
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(w->currentZ(), 9);
    EXPECT_EQ(c->zPrint->text(), "z=9");
    for (int z = 8; z >= 0; --z) {
        QTest::keyClick(w, Qt::Key_Up);
        EXPECT_EQ(w->currentZ(), z);
        EXPECT_EQ(c->zPrint->text().toStdString(), "z=" + std::to_string(z));
    }
    QTest::keyClick(w, Qt::Key_Up);
    wheel(area, -1);
    EXPECT_EQ(w->currentZ(), 0);
    QTest::keyClick(w, Qt::Key_Down);
    // From slice 1 a single event of two notches leads to 3, so the notch count is used and not
    // just its sign.
    wheel(area, 2);
    EXPECT_EQ(w->currentZ(), 3);
    // the scrollbar moves the slice as well, and fixZ past the end keeps it
    c->zPosition->setValue(6);
    EXPECT_EQ(w->currentZ(), 6);
    w->fixZ(10);
    EXPECT_EQ(w->currentZ(), 6);
    // what the area shows is the slice: every voxel holds 6 on a grey from 0 to 17
    EXPECT_EQ(area->getDisplayValue(0, 0), ZuValueNormalizerImpl::normalizeValue(6, 0, 17) * 0x010101);
}

TEST_F(SimpleWindow, PrintsTheValueUnderThePointerOrTheClickedPoint) {
    auto* w = new Recording("values", slicesVolume());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ZuVoxelArea* area = w->getVoxelArea();
    w->fixZ(5);
    moveTo(area, {12, 34});
    EXPECT_EQ(w->valuePrint(), "(12,34,5)=17");
    click(area, {12, 34});
    // The star marks a line pinned to the clicked point.
    EXPECT_EQ(w->valuePrint(), "*(12,34,5)=17");
    moveTo(area, {100, 100});
    EXPECT_EQ(w->valuePrint(), "*(12,34,5)=17");
    // A pinned line keeps its point but not its value: the new slice is read at once, and (12,34)
    // holds 6 there.
    w->fixZ(6);
    EXPECT_EQ(w->valuePrint(), "*(12,34,6)=6");
    // the next click lets the line follow the pointer again
    click(area, {40, 41});
    // Shows (100,100), not the clicked (40,41): the move made while the line was pinned was
    // remembered, and a click is not a move.
    EXPECT_EQ(w->valuePrint(), "(100,100,6)=6");
    moveTo(area, {1, 2});
    EXPECT_EQ(w->valuePrint(), "(1,2,6)=6");
}

// Calls the formatting by itself, without a window or a volume, so values can be given that a
// depth would not hold.
TEST(ValueLine, UsesTheColourFormForDepthsOtherThan8And16) {
    struct Case {
        Depth depth;
        int32_t v;
        const char* line;
    };
    // Red is the low byte, then green, then blue: 0x030201 gives 1, 2, 3, and 258, which is 0x102,
    // gives 2, 1, 0. A value of -1 has all bits set, so each part is 255.
    const Case cases[] = {
        {Depth::BP8, -3, "(1,2,0)=-3"},
        {Depth::BP16, 30000, "(1,2,0)=30000"},
        {Depth::BP32, 0x030201, "(1,2,0)=r1,g2,b3"},
        {Depth::BP32, -1, "(1,2,0)=r255,g255,b255"},
        {Depth::BP1, 4, "(1,2,0)=r4,g0,b0"},
        {Depth::BP64D, 258, "(1,2,0)=r2,g1,b0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZuWindowVoxels::valueLine("", 1, 2, 0, c.depth, c.v), c.line);
}

TEST_F(SimpleWindow, PrintsColourFormsOfOtherDepths) {
    struct Case {
        Depth depth;
        double value;
        const char* line;
    };
    // The same forms, now read back from a volume. 258.7 loses its fraction and prints like 258.
    const Case cases[] = {
        {Depth::BP32, 0x030201, "(1,2,0)=r1,g2,b3"},
        {Depth::BP64D, 258.7, "(1,2,0)=r2,g1,b0"},
        {Depth::BP1, 1, "(1,2,0)=r2,g0,b0"}, // bit 1 of its byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.depth));
        auto v = volume(4, 4, 1, c.depth, {0});
        // The integer setter would cut off the fraction before it was stored, so the 64-bit case
        // needs the double one.
        if (c.depth == Depth::BP64D)
            v->setDoubleValue(1, 2, 0, c.value);
        else
            v->setValue(1, 2, 0, static_cast<int32_t>(c.value));
        auto* w = new Recording("colour", v);
        moveTo(w->getVoxelArea(), {1, 2});
        EXPECT_EQ(w->valuePrint(), c.line);
    }
}

TEST_F(SimpleWindow, MagnifiesByDraggingAndUncrops) {
    auto* w = new Recording("drag", slicesVolume());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ZuVoxelArea* area = w->getVoxelArea();
    const auto whole = area->getClipBox()->toString();
    // The box lists its two corners, both inclusive, so 256 pixels end at 255.
    EXPECT_EQ(whole, "0 0 255 255");
    // A drag has to cover more than 5 pixels along both axes: 5 by 30 and 30 by 5 change nothing,
    // while 6 by 6 sets the box.
    drag(area, {10, 10}, {15, 40}); // 5 across: not enough
    EXPECT_EQ(area->getClipBox()->toString(), whole);
    drag(area, {10, 10}, {40, 15}); // 5 down
    EXPECT_EQ(area->getClipBox()->toString(), whole);
    drag(area, {10, 10}, {16, 16});
    EXPECT_EQ(area->getClipBox()->toString(), "10 10 16 16");
    // a drag is no click: the value line still follows the pointer
    moveTo(area, {0, 0});
    EXPECT_EQ(w->valuePrint(), "(10,10,0)=0");
    // Also needed for the next drag, whose points equal image coordinates only while the whole
    // image is shown.
    QTest::mouseClick(w->getSimpleController()->uncrop, Qt::LeftButton);
    EXPECT_EQ(area->getClipBox()->toString(), whole);
    // towards the upper left: the corners are kept as dragged
    drag(area, {100, 90}, {20, 30});
    // The box is not sorted, so its first corner may be the larger one. Code that reads it cannot
    // assume ascending corners.
    EXPECT_EQ(area->getClipBox()->toString(), "100 90 20 30");
}

TEST_F(SimpleWindow, PointsPastTheImagePrintNothingAndRaiseNothing) {
    const windowtest::DebugCapture debug;
    auto* w = new Recording("past", slicesVolume());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ZuVoxelArea* area = w->getVoxelArea();
    // The slice and the move give the line a known text, (12,34,5)=17, which the points past the
    // image must leave alone.
    w->fixZ(5);
    moveTo(area, {12, 34});
    // released far outside the area: the box reaches past the image
    drag(area, {200, 200}, {700, 650});
    EXPECT_EQ(area->getClipBox()->toString(), "200 200 700 650");
    // The second point is far along x only and the third far along y only, so a check of a single
    // axis would not be enough.
    for (QPoint p : {QPoint(255, 255), QPoint(250, 10), QPoint(10, 250), QPoint(300, 300)}) {
        moveTo(area, p);
        EXPECT_EQ(w->valuePrint(), "(12,34,5)=17");
    }
    // Prints nothing but still pins the line to this empty point. That is why the later click at
    // (0,0) releases it and the text after it carries no star.
    click(area, {255, 255});
    EXPECT_EQ(w->valuePrint(), "(12,34,5)=17");
    // Reprinting a line that is pinned past the image must be skipped quietly, while the slice
    // label still changes.
    w->fixZ(6);
    EXPECT_EQ(w->getSimpleController()->zPrint->text(), "z=6");
    EXPECT_EQ(debug.text(), "");
    // inside again, the line follows: area x 0 is image x 200
    click(area, {0, 0});
    moveTo(area, {0, 0});
    EXPECT_EQ(w->valuePrint(), "(200,200,6)=6");
}

TEST_F(SimpleWindow, SynchronisedWindowsStepAndUncropTogether) {
    auto* a = new Synced("a", slicesVolume());
    auto* b = new Synced("b", slicesVolume());
    auto* alone = new Recording("alone", slicesVolume());
    EXPECT_TRUE(a->isSynchronized());
    EXPECT_FALSE(alone->isSynchronized());
    // The list holds windows that do not synchronise too. The count of 3 also relies on no window
    // of an earlier test being still listed.
    EXPECT_EQ(ZuSimpleWinVoxels::syncWinVoxels()->size(), 3);
    // Reaches b through the shared list, but not the window that has synchronisation off.
    a->fixZ(4);
    EXPECT_EQ(a->currentZ(), 4);
    EXPECT_EQ(b->currentZ(), 4);
    EXPECT_EQ(alone->currentZ(), 0);
    EXPECT_EQ(b->getSimpleController()->zPrint->text(), "z=4");
    // The wheel in b goes the same way as fixZ in a: 4 plus two notches is 6 for both.
    wheel(b->getVoxelArea(), 2);
    EXPECT_EQ(a->currentZ(), 6);
    // Synchronisation is off in both directions: this window's steps are not passed on to the
    // others either.
    alone->fixZ(1);
    EXPECT_EQ(a->currentZ(), 6);
    // Each window gets a box of its own first, so the uncrop in b has something to undo in a as
    // well.
    drag(a->getVoxelArea(), {10, 10}, {30, 30});
    drag(b->getVoxelArea(), {20, 20}, {50, 50});
    QTest::mouseClick(b->getSimpleController()->uncrop, Qt::LeftButton);
    EXPECT_EQ(a->getVoxelArea()->getClipBox(), b->getVoxelArea()->getClipBox());
    EXPECT_EQ(a->getVoxelArea()->getClipBox()->toString(), "0 0 255 255");
    // a closed window leaves the list, which shrinks
    b->closeWinVoxels();
    EXPECT_EQ(ZuSimpleWinVoxels::syncWinVoxels()->size(), 2);
    // Stepping still works after b has left the list, so the walk over it does not trip on the
    // closed window.
    a->fixZ(2);
    EXPECT_EQ(a->currentZ(), 2);
}

TEST_F(SimpleWindow, RedrawsLargeViewsOnlyWhenThePointerEnters) {
    struct Case {
        int32_t size;
        bool deferred;
    };
    // The last two sizes close in on the limit: 1897 squared is 3598609 pixels and is drawn at
    // once, 1898 squared is 3602404 and is put off.
    for (const Case c : {Case{2000, true}, Case{1000, false}, Case{1897, false}, Case{1898, true}}) {
        SCOPED_TRACE(c.size);
        auto v = std::make_shared<areatest::ZuMemoryVoxelBufferm>(c.size, c.size, 2, Depth::BP32);
        // The one voxel that differs between the slices, so its display value tells which slice
        // has been drawn.
        v->setValue(3, 3, 1, 0x00ff00);
        auto* w = new Recording("large", v);
        ZuVoxelArea* area = w->getVoxelArea();
        EXPECT_EQ(area->getDisplayValue(3, 3), 0);
        // The slice number changes in both cases; for a large view the display buffer keeps the
        // old slice until the pointer enters.
        w->fixZ(1);
        EXPECT_EQ(w->isDisplayCompleted(), !c.deferred);
        EXPECT_EQ(area->getDisplayValue(3, 3), c.deferred ? 0 : 0x00ff00);
        // Sent to small views too, where the display is already complete and must stay right.
        enter(area);
        EXPECT_TRUE(w->isDisplayCompleted());
        EXPECT_EQ(area->getDisplayValue(3, 3), 0x00ff00);
        // Releases the voxels before the next case: two slices of 2000 by 2000 at 32 bits take 32
        // million bytes.
        w->clear();
        delete w;
    }
}

TEST_F(SimpleWindow, PassesDroppedFilesToTheInputHookInOrder) {
    auto* w = new Recording("drop", volume(8, 8, 1, Depth::BP8, {1}));
    auto data = windowtest::fileList({"/data/one/a.mi", "/data/two/b.mi.gz"});
    // One drop carries both files, and the hook is called once for each. The directory comes
    // without a trailing slash.
    EXPECT_TRUE(windowtest::dropOnto(w->getVoxelArea(), data.get()));
    const std::vector<std::pair<std::string, std::string>> expected = {{"/data/one", "a.mi"},
                                                                       {"/data/two", "b.mi.gz"}};
    EXPECT_EQ(w->inputs, expected);
    // a drop offering neither copy nor move is refused
    EXPECT_FALSE(windowtest::dropOnto(w->getVoxelArea(), data.get(), Qt::LinkAction));
    EXPECT_EQ(w->inputs.size(), 2u);
    // the window's own hook only reports, directory and name joined as they are
    w->record = false;
    // Capturing has to start before the drop, which writes its report while it is handled.
    testing::internal::CaptureStderr();
    windowtest::dropOnto(w->getVoxelArea(), windowtest::fileList({"/data/one/c.mi"}).get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "/data/onec.mi is specified for input, but not be processed.\n");
}

// gzip -t reads the whole file and exits with 0 when it is intact, so a plain file counts as
// false. The path is put in single quotes for the shell and so may not contain one.
bool gzipTests(const std::string& path) {
    return std::system(("gzip -t '" + path + "' 2>/dev/null").c_str()) == 0;
}

TEST_F(SimpleWindow, SavesTheVolumeAsMIGzippedByTheName) {
    // The values include both ends of the signed 16-bit range, which would show a wrong byte order
    // or sign on reading back.
    auto v = volume(5, 4, 3, Depth::BP16, {-300, 7, 1200, 0, 32767, -32768, 5});
    auto* w = new Recording("save", v);
    const testsupport::TempDir dir;
    struct Case {
        const char* name;
        bool gzipped;
    };
    // The ending .gz decides, in upper or lower case. It has to be the very end of the name, so
    // .gzip and .gz.bak are written plain.
    const Case cases[] = {{"a.mi.gz", true}, {"b.MI.GZ", true}, {"c.mi.gZ", true},
                          {"d.mi", false},   {"e.gzip", false}, {"f.mi.gz.bak", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        w->processOutputFile(dir.file(""), c.name);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(gzipTests(path), c.gzipped);
        // our reader takes the same name rule
        zupkg::fund::mi::ZuMappedImage back;
        back.readVoxels(zupkg::fund::voxels::Path(path));
        ASSERT_EQ(back.xsize(), 5);
        ASSERT_EQ(back.zsize(), 3);
        EXPECT_EQ(back.depth(), Depth::BP16);
        // One counter covers all 5 * 4 * 3 voxels with x running fastest: 37 stands for x 2, y 3,
        // z 1.
        for (int32_t i = 0; i < 60; ++i)
            ASSERT_EQ(back.getValue(i % 5, i / 5 % 4, i / 20), v->getValue(i % 5, i / 5 % 4, i / 20)) << i;
    }
    // a path that cannot be made goes to the debug convention and changes nothing
    const windowtest::DebugCapture debug;
    // The report may go to stderr or to the captured debug text, so both are joined before the
    // search.
    testing::internal::CaptureStderr();
    w->processOutputFile(dir.file("missing/deeper"), "g.mi");
    const std::string report = testing::internal::GetCapturedStderr() + debug.text();
    EXPECT_NE(report.find("g.mi"), std::string::npos) << report;
    EXPECT_EQ(w->zsize(), 3);
}

TEST_F(SimpleWindow, SavesThroughTheDialogAndNotAfterCancel) {
    auto v = volume(3, 3, 2, Depth::BP8, {9, 8, 7});
    auto* w = new Recording("dialog", v);
    const testsupport::TempDir dir;
    const std::string path = dir.file("saved.mi.gz");
    // The answer has to be set up before the trigger, because the dialog blocks until it is
    // closed. An ASSERT inside the lambda leaves only the lambda, not the test.
    windowtest::answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "File");
        windowtest::acceptFile(dialog, path);
    });
    w->saveMenuItem->trigger();
    EXPECT_TRUE(gzipTests(path));
    windowtest::answerModal([&](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    w->saveMenuItem->trigger();
    // Counts the entries of the directory: the saved file is there, and the cancelled dialog has
    // added nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), {}), 1);
}

TEST_F(SimpleWindow, ACancelledPrintGoesToTheDebugConvention) {
    auto* w = new Recording("print", volume(4, 4, 1, Depth::BP8, {1}));
    const windowtest::DebugCapture debug;
    testing::internal::CaptureStderr();
    // Rejects the print dialog, so there is nothing to print on; the window reports this instead
    // of throwing and stays usable.
    windowtest::answerModal([&](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    w->printMenuItem->trigger();
    const std::string report = testing::internal::GetCapturedStderr() + debug.text();
    EXPECT_NE(report.find("Cannot get PrintJob"), std::string::npos) << report;
    EXPECT_TRUE(w->isAvailable());
}

TEST_F(SimpleWindow, RefusesTheImageOperationsItDoesNotOffer) {
    auto v = volume(3, 2, 2, Depth::BP16, {4, 5, 6});
    auto* w = new Recording("refuse", v);
    EXPECT_EQ(w->getValue(1, 0, 0), 5);
    // Without a z the current slice is read, here slice 0, so this is the same voxel as above.
    EXPECT_EQ(w->getValue(1, 0), 5);
    EXPECT_TRUE(w->checkIndex(2, 1, 1));
    EXPECT_FALSE(w->checkIndex(3, 1, 1));
    EXPECT_TRUE(w->chkIndex(2, 1));
    // a display setter leaves the volume alone
    w->setValue(0, 0, 0, 100);
    // The window's default setter writes to the display alone, so the 100 does not reach the
    // volume.
    EXPECT_EQ(v->getValue(0, 0, 0), 4);
    const std::function<void()> refused[] = {
        [&] { w->getBuffer(); },
        [&] { w->getDoubleValue(0, 0, 0); },
        [&] { w->getDoubleValue(0, 0); },
        [&] { w->getFloatValue(0, 0, 0); },
        [&] { w->setDoubleValue(0, 0, 0, 1.0); },
        [&] { w->setFloatValue(0, 0, 1.0f); },
        [&] { w->maxLimitValue(); },
        [&] { w->makeVoxels(2, 2, 2, Depth::BP8); },
        [&] { w->makePixels(2, 2, Depth::BP8); },
        [&] { w->writeVoxels(std::string("/nonexistent/x.mi")); },
        [&] { w->readVoxels(std::string("/nonexistent/x.mi")); },
        [&] { w->clone(); },
    };
    // The volume is checked after each refusal, so a call that changed it before throwing is found
    // at its own index.
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_THROW(refused[i](), jsem::UnsupportedOperation) << i;
        EXPECT_EQ(v->getValue(1, 0, 0), 5);
    }
    // After clear the window has no voxels: it reports itself as unavailable, and asking for a
    // size raises instead of giving 0.
    w->clear();
    EXPECT_FALSE(w->isAvailable());
    EXPECT_THROW(w->xsize(), jsem::NullReference);
}

TEST_F(SimpleWindow, ShowsThePixelsOfTheDisplayAreaAlone) {
    auto v = volume(40, 30, 2, Depth::BP16, {-100, 30, 900, 12, 450, 77, 601});
    // Window and lone area share the volume and use their default setters, so any difference would
    // come from the window around the area.
    auto* w = new Recording("same", v);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ZuVoxelArea alone(v);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    EXPECT_EQ(grabbed(*w->getVoxelArea()), grabbed(alone));
    // The window redraws by itself on a slice change. The lone area is told to refill its display
    // buffer and then to flush, in that order, since a flush shows what the buffer holds at that
    // moment.
    w->fixZ(1);
    alone.fixZ(1);
    alone.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    alone.flush();
    EXPECT_EQ(grabbed(*w->getVoxelArea()), grabbed(alone));
}

TEST_F(SimpleWindow, ClosingTheLastWindowEndsTheProcess) {
    windowtest::useFreshChildren();
    // Runs in a child process, as success ends it. The printed count shows that after the first
    // close the process still ran with one window listed; the second close must then end it with
    // code 0.
    EXPECT_EXIT(
        {
            auto* a = new Recording("a", volume(4, 4, 1, Depth::BP8, {1}));
            auto* b = new Recording("b", volume(4, 4, 1, Depth::BP8, {2}));
            a->closeMenuItem->trigger();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            std::fprintf(stderr, "first closed, %d listed\n", ZuSimpleWinVoxels::syncWinVoxels()->size());
            b->close();
        },
        testing::ExitedWithCode(0), "first closed, 1 listed");
}

TEST_F(SimpleWindow, QuitEndsTheProcessWhateverIsOpen) {
    windowtest::useFreshChildren();
    // The other window is still open and no dialog is answered here, so quit has to end the
    // process at once. The empty pattern accepts any output.
    EXPECT_EXIT(
        {
            new Recording("a", volume(4, 4, 1, Depth::BP8, {1}));
            auto* b = new Recording("b", volume(4, 4, 1, Depth::BP8, {2}));
            b->quitMenuItem->trigger();
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
