// The displayer's application object: the option values it keeps, and the
// error window of a start-up that fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/tk/vistra3/ZuMain.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

namespace {

using zupkg::tk::vistra3::ZuMain;
using zupkg::tk::vistra3::ZuVistraFrame;

// Visibility and the exact title both count, so a window closed by an earlier case drops out even
// while Qt still lists it. The pointers are borrowed and must not be used after closeAll().
std::vector<QWidget*> shownWindows(const QString& title) {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) out.push_back(w);
    return out;
}

void closeAll() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->close();
    // Deletions that Qt has postponed wait for an event loop, and none runs between the cases.
    // Carrying them out here removes windows that delete themselves on close before the next case
    // looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One command line with the fields expected after it. The values hold for failing lines too, since
// what was stored before the failure stays.
struct OptionCase {
    std::vector<std::string> options;
    int32_t width, height;
    double trans, rot;
    bool sync;
    bool failed; // the error window opened and the scene was not read
};

TEST(ZuMainOptions, ValuesAreKeptAndChangeNoWindow) {
    testsupport::TempDir dir;
    const std::string scene = dir.file("s.csv");
    testsupport::writeAll(scene, "window-parameters, Scene, 120, 90, no\n");
    // Example of a partial failure: "-res 0.5 y" stores 0.5 as transRes, then fails on "y", so
    // rotRes keeps its 10.0. The word after -sync is matched by case, so "ON" gives false.
    const OptionCase cases[] = {
        {{}, 200, 200, 0.1, 10.0, true, false},
        {{"-size", "640", "480"}, 640, 480, 0.1, 10.0, true, false},
        {{"-res", "0.5", "3"}, 200, 200, 0.5, 3.0, true, false},
        {{"-sync", "on"}, 200, 200, 0.1, 10.0, true, false},
        {{"-sync", "off"}, 200, 200, 0.1, 10.0, false, false},
        {{"-sync", "ON"}, 200, 200, 0.1, 10.0, false, false},
        {{"-size", "x", "480"}, 200, 200, 0.1, 10.0, true, true},
        {{"-res", "0.5", "y"}, 200, 200, 0.5, 10.0, true, true},
        // Each value is stored before the next is looked at.
        {{"-size", "300"}, 300, 200, 0.1, 10.0, true, true},
    };
    for (const OptionCase& c : cases) {
        std::vector<std::string> args = c.options;
        // A trailing option would take the scene file as its value.
        if (c.options != std::vector<std::string>{"-size", "300"}) args.push_back(scene);
        std::string name;
        for (const auto& a : args)
            name += a + " ";
        ZuMain application;
        application.main(args);
        EXPECT_EQ(application.winXSize, c.width) << name;
        EXPECT_EQ(application.winYSize, c.height) << name;
        EXPECT_DOUBLE_EQ(application.transRes, c.trans) << name;
        EXPECT_DOUBLE_EQ(application.rotRes, c.rot) << name;
        EXPECT_EQ(application.contrlSynchronously, c.sync) << name;
        // A failure shows as one window titled "VS" and no window titled "Scene"; a success is the
        // reverse.
        EXPECT_EQ(shownWindows("VS").size(), c.failed ? 1u : 0u) << name;
        const auto scenes = shownWindows("Scene");
        ASSERT_EQ(scenes.size(), c.failed ? 0u : 1u) << name;
        if (!c.failed) {
            auto* f = qobject_cast<ZuVistraFrame*>(scenes[0]);
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->area()->isDisplayed()) << name;
            // The scene row says "no", so the window must not use the shared controller, even
            // where contrlSynchronously is true.
            EXPECT_NE(f->controller(), ZuVistraFrame::sharedController())
                << "the file's row decides: " << name;
            // The row's 120 x 90 wins over -size as well, for example over 640 x 480.
            EXPECT_EQ(f->area()->sizeHint(), QSize(120, 90)) << name;
        }
        // The window counts cover the whole process, so leftovers would be counted in the next
        // case.
        closeAll();
    }
}

TEST(ZuMainOptions, ErrorWindowShowsTheMessage) {
    testsupport::TempDir dir;
    const std::string bad = dir.file("bad.csv");
    testsupport::writeAll(bad, "sphere, 0, 0, 0, 1, cn, purple\n");
    ZuMain application;
    // The sphere row makes the default window first and then fails on its colour name, so two
    // windows are open afterwards.
    application.main({bad});
    const auto vs = shownWindows("VS");
    ASSERT_EQ(vs.size(), 1u);
    auto* text = dynamic_cast<zupkg::fund::debug::ZuTextAreaFrame*>(vs[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText(), ">>> Unknown Color Name : purple <<<");
    // The default window the file made before failing stays, without its scene.
    const auto untitled = shownWindows("");
    ASSERT_EQ(untitled.size(), 1u);
    auto* f = qobject_cast<ZuVistraFrame*>(untitled[0]);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->area()->isDisplayed());
    closeAll();
}

} // namespace
