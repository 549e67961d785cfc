// The viewer's tool-window items and the pointer events its tool windows
// follow: presses for the cropper, moves for the pixel descriptor, clicks for
// the cursor setter.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/tk/lumo/Cropper.hpp"
#include "zupkg/tk/lumo/CursorSetter.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/ImageProcessorCaller.hpp"
#include "zupkg/tk/lumo/InfoHandler.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/MaskOverlayer.hpp"
#include "zupkg/tk/lumo/MaskProducerWindow.hpp"
#include "zupkg/tk/lumo/MinMaxValueSetter.hpp"
#include "zupkg/tk/lumo/PixelDescriptor.hpp"
#include "zupkg/tk/lumo/Resizer.hpp"
#include "zupkg/tk/lumo/SliceSavers.hpp"
#include "zupkg/tk/lumo/Thresholder.hpp"
#include "zupkg/tk/lumo/ValueEditor.hpp"
#include "zupkg/tk/lumo/ValueExtractor.hpp"

namespace {

using namespace lumotest;

// Adds nothing to LumoTest; it only gives the tests below a suite name of their own.
class LumoTools : public LumoTest {};

// Each item is triggered twice. The viewer's field must be null before the first trigger, and
// after the second it must still hold the same widget, which shows that an open tool is reused and
// not opened again.
TEST_F(LumoTools, EachItemOpensItsWindowOnce) {
    ZuLumoFrame* w = window(8, 6, 2, Depth::BP16, {1});
    const std::string lm = "LM" + std::to_string(w->indexLM());
    struct Case {
        QAction* item;
        // A function and not a stored pointer, since the field is null when the table is built and
        // has to be read anew after each trigger.
        std::function<QWidget*()> field;
        std::string title;
    };
    // Titles are compared exactly, so the space before the colon in the pixel descriptor's title
    // counts.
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
        // Minimised first so that the second trigger has something to undo: it must restore the
        // window as well as keep it.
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
    // The earlier press (10, 20) moves up to be the first corner and the new one becomes the
    // second, so a freely placed box takes two presses.
    w->mousePressed(50, 60);
    EXPECT_EQ(
        (std::array<int, 4>{c->x0Spn->value(), c->y0Spn->value(), c->x1Spn->value(), c->y1Spn->value()}),
        (std::array<int, 4>{10, 20, 50, 60}));
    // The four spin box values must reach the area's clip box unchanged, with no corner swapped or
    // shifted by one.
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
    // Taken after the table is read, so that the comparison below sees only what the moves add.
    const std::string head = w->pdesc->getText();
    w->mouseMoved(3, 4);
    // Three moves must yield one line: repeating (3, 4) adds nothing, and (5, 5) has no row in the
    // table.
    w->mouseMoved(3, 4);
    w->mouseMoved(5, 5);
    EXPECT_EQ(w->pdesc->getText(), head + "3 4 0 here \n");
    w->openCursorSetter();
    w->mouseClicked(6, 7, 1, false);
    EXPECT_EQ(w->cursors->xSpn->value(), 6);
    EXPECT_EQ(w->cursors->ySpn->value(), 7);
    // The click gives x and y only; the third coordinate is 0, the window's single slice.
    EXPECT_EQ(w->cursorOnPosition, (std::optional<std::array<int32_t, 3>>(std::array<int32_t, 3>{6, 7, 0})));
}

} // namespace

namespace {

// A tool window of the viewer opened through its menu item, with the help
// text its help item shows (none for tools without a help class).
struct Tool {
    // Used in failure messages only.
    const char* name;
    // A pointer to member, so that an entry names no particular viewer; the tests apply it to
    // theirs with w->*t.item.
    QAction* ZuLumoFrame::*item;
    std::function<QWidget*(ZuLumoFrame&)> field;
    // Left empty for a tool without help, which EachToolShowsItsOwnHelp tests for before calling
    // it.
    std::function<std::string()> help;
};

// The implicit conversion takes each tool's pointer type to QWidget* and compiles only for widget
// classes; null stays null.
QWidget* asWidget(QWidget* w) {
    return w;
}

const std::vector<Tool>& tools() {
    namespace lumo = zupkg::tk::lumo;
    // Built once and shared by the tests, which works because the entries hold no viewer or widget
    // that could die with a test.
    static const std::vector<Tool> all = {
        {"extract", &ZuLumoFrame::extractMI, [](ZuLumoFrame& w) { return asWidget(w.vextract.data()); },
         [] { return lumo::HelpVET::message(); }},
        {"threshold", &ZuLumoFrame::threshMI, [](ZuLumoFrame& w) { return asWidget(w.threshold); },
         [] { return lumo::HelpTH::message(); }},
        {"value edit", &ZuLumoFrame::valueEditMI, [](ZuLumoFrame& w) { return asWidget(w.vedit); },
         [] { return lumo::HelpVE::message(); }},
        {"mask produce", &ZuLumoFrame::maskProduceMI, [](ZuLumoFrame& w) { return asWidget(w.maskProducer); },
         [] { return lumo::HelpMP::message(); }},
        {"image process",
         &ZuLumoFrame::imageProcessMI,
         [](ZuLumoFrame& w) { return asWidget(w.imagep.data()); },
         {}},
        {"resize", &ZuLumoFrame::resizerMI, [](ZuLumoFrame& w) { return asWidget(w.resizer.data()); }, {}},
        {"crop", &ZuLumoFrame::cropMI, [](ZuLumoFrame& w) { return asWidget(w.croper.data()); }, {}},
        {"set min/max",
         &ZuLumoFrame::minMaxValueSetterMI,
         [](ZuLumoFrame& w) { return asWidget(w.mmvsetter.data()); },
         {}},
        {"set cursor",
         &ZuLumoFrame::setCursorMI,
         [](ZuLumoFrame& w) { return asWidget(w.cursors.data()); },
         {}},
        {"overlay mask", &ZuLumoFrame::masklMI, [](ZuLumoFrame& w) { return asWidget(w.masko); },
         [] { return lumo::HelpOM::message(); }},
        {"info", &ZuLumoFrame::infoMI, [](ZuLumoFrame& w) { return asWidget(w.infoh.data()); }, {}},
        {"describe pixel", &ZuLumoFrame::pdescMI, [](ZuLumoFrame& w) { return asWidget(w.pdesc.data()); },
         [] { return lumo::HelpPD::message(); }},
        {"animation gif", &ZuLumoFrame::saveAGifMI, [](ZuLumoFrame& w) { return asWidget(w.agifsaver); }, {}},
    };
    return all;
}

// The visible windows of the desktop.
std::set<QWidget*> shownWindows() {
    // A set, so that two snapshots compare equal whatever order Qt lists the windows in.
    std::set<QWidget*> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) shown.insert(top);
    return shown;
}

// A viewer of the edit menu, so that every tool has its item.
ZuLumoFrame* editingViewer() {
    // The mode is static, not per viewer: it has to be on before the window is built, and is
    // turned off again so that later viewers do not inherit it.
    zupkg::tk::lumo::ZuLumoFrame::setEditMode(true);
    ZuLumoFrame* w = window(60, 40, 3, Depth::BP16, {1, 2, 3});
    zupkg::tk::lumo::ZuLumoFrame::setEditMode(false);
    return w;
}

TEST_F(LumoTools, ClosingAViewerClosesEveryToolWindowItOpened) {
    ZuLumoFrame* other = window(10, 10, 1, Depth::BP16, {1});
    other->extractMI->trigger();
    // Taken once the other viewer and its extractor are open, so the final equality demands both
    // that they still stand and that nothing of the closed viewer is left.
    const std::set<QWidget*> before = shownWindows();
    ZuLumoFrame* w = editingViewer();
    // QPointer turns null when its widget is destroyed, so the check below proves deletion and not
    // mere hiding, without touching a dangling pointer.
    std::vector<std::pair<std::string, QPointer<QWidget>>> opened;
    for (const Tool& t : tools()) {
        (w->*t.item)->trigger();
        QWidget* made = t.field(*w);
        ASSERT_NE(made, nullptr) << t.name;
        ASSERT_TRUE(made->isVisible()) << t.name;
        opened.emplace_back(t.name, made);
    }
    // The specified-z saver is not kept, yet goes with the viewer too.
    w->saveSpecifiedZMIMI->trigger();
    // Help windows of the viewer and of a tool.
    windowtest::itemOf(w, "help")->trigger();
    windowtest::itemOf(w->threshold, "help")->trigger();
    // Besides the 13 tools there are the viewer, the saver and two help windows, 17 in all; the
    // check asks for at least 16 more than before.
    EXPECT_GT(shownWindows().size(), before.size() + tools().size() + 2);

    windowtest::itemOf(w, "close")->trigger();
    // processEvents alone does not carry out deleteLater, so deferred deletions are sent
    // explicitly. Several rounds are run because one deletion can post further events.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (const auto& [name, window] : opened)
        EXPECT_TRUE(window.isNull()) << name << " outlived its viewer";
    EXPECT_EQ(shownWindows(), before);
    // The other viewer keeps its tool.
    EXPECT_NE(other->vextract.data(), nullptr);
}

TEST_F(LumoTools, ToolWindowsStandCentredOnTheirViewer) {
    ZuLumoFrame* w = editingViewer();
    // Off the screen's centre, where a tool fits around the viewer's.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A tenth of the width to the left and a fourteenth of the height up: on 1920 by 1080 that is
    // 192 and 77 pixels.
    const QPoint aim = screen.center() - QPoint(screen.width() / 10, screen.height() / 14);
    // move() places the frame's top left corner, hence half the frame is taken off the aim.
    w->move(aim - QPoint(w->frameGeometry().width() / 2, w->frameGeometry().height() / 2));
    // Read back and not assumed equal to the aim, since halving rounds and the window system may
    // place the frame elsewhere.
    const QPoint centre = w->frameGeometry().center();
    // Were the two centres equal, a tool centred on the screen would pass as well.
    ASSERT_NE(centre, screen.center());
    for (const Tool& t : tools()) {
        (w->*t.item)->trigger();
        QWidget* tool = t.field(*w);
        ASSERT_NE(tool, nullptr) << t.name;
        const QPoint at = tool->frameGeometry().center();
        // One pixel is allowed for rounding: on a viewer spanning 0 to 100, centre 50, a tool 100
        // wide can span 0 to 99, whose centre is reported as 49.
        EXPECT_LE(std::abs(at.x() - centre.x()), 1) << t.name << " at " << at.x() << "," << at.y();
        EXPECT_LE(std::abs(at.y() - centre.y()), 1) << t.name << " at " << at.x() << "," << at.y();
    }
    // The specified-z saver, made anew on every use, too.
    const QPoint at = w->openSpecifiedZSaver()->frameGeometry().center();
    EXPECT_LE(std::abs(at.x() - centre.x()), 1) << at.x();
    EXPECT_LE(std::abs(at.y() - centre.y()), 1) << at.y();
}

TEST_F(LumoTools, EachToolShowsItsOwnHelp) {
    ZuLumoFrame* w = editingViewer();
    for (const Tool& t : tools()) {
        if (!t.help) continue;
        (w->*t.item)->trigger();
        // Gives null both for a tool that did not open and for one that is not a main window.
        auto* tool = dynamic_cast<QMainWindow*>(t.field(*w));
        ASSERT_NE(tool, nullptr) << t.name;
        QAction* help = windowtest::itemOf(tool, "help");
        ASSERT_NE(help, nullptr) << t.name;
        help->trigger();
        const std::string want = t.help();
        std::vector<std::string> shown;
        // The help window is looked for among all top-level windows by its exact text. The tool
        // itself is left out, as it may be a text frame too.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* text = dynamic_cast<zupkg::fund::debug::ZuTextAreaFrame*>(top);
            if (text != nullptr && text != tool && text->isVisible() && text->getText() == want)
                shown.push_back(text->windowTitle().toStdString());
        }
        // Help windows of earlier rounds stay open, so exactly one match also shows that no two
        // tools share a text.
        EXPECT_EQ(shown.size(), 1u) << t.name;
    }
}

} // namespace
