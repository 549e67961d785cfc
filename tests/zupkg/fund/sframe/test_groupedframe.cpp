// Grouped frames: the Window menu, synchronisation, resizing, tiling,
// raising, leaving the group, and the "Quit All?" dialog.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/sframe/WindowTestSupport.hpp"
#include "zupkg/fund/sframe/ZuGroupedFrame.hpp"

using namespace zupkg::fund::sframe;
using windowtest::itemOf;
using windowtest::menusOf;

namespace {
// A grouped frame on a desktop of a given size that logs its raises.
class Tile : public ZuGroupedFrame<Tile> {
public:
    // The default spec yields the quit, close and Window menu items that the tests trigger by
    // label; itemOf returns null for a label that is absent, so a shorter spec suits only tests
    // that trigger nothing else.
    static Tile* make(const Group& group, const std::string& title,
                      const MenuSpec& menuSpec = "Fosp-cqWsrafuH") {
        Tile* frame = newFrame<Tile>(title, group);
        frame->makeFrame(menuSpec);
        return frame;
    }
    Tile(const std::string& title, Group group) : ZuGroupedFrame(title, std::move(group)) {}

    using ZuGroupedFrame::closeFrame;
    using ZuGroupedFrame::quitFrame;

    // Raises without taking the keyboard focus from other programs' tests.
    void toFront() override {
        // Logging comes before the raise and is skipped unless a test has set the pointer.
        if (raised != nullptr) raised->push_back(title());
        raise();
    }
    // Replaces the real screen size, so that the tiling results are the same on every machine.
    QSize availableDesktopSize() const override { return desktop; }

    QSize desktop{1000, 800};
    // Not owned: it points to a vector in the test, which must outlive every raise.
    std::vector<std::string>* raised = nullptr;
};

// Each caller gets a new, empty list, so frame positions start at 0 in every test.
std::shared_ptr<zupkg::fund::oline3::ZuObjLine> newGroup() {
    return std::make_shared<zupkg::fund::oline3::ZuSimpleObjLine>();
}

// n frames "f0" .. of the group.
std::vector<Tile*> makeTiles(const Tile::Group& group, int n) {
    // The frames join the group in creation order, so tiles[i] also has position i in the group.
    std::vector<Tile*> tiles;
    for (int i = 0; i < n; ++i)
        tiles.push_back(Tile::make(group, "f" + std::to_string(i)));
    return tiles;
}

// The open "Quit All?" dialog of a frame, none when there is none.
QDialog* quitDialogOf(QWidget* frame) {
    // A closed dialog may still be a child of the frame until it is deleted, so only a visible one
    // counts.
    for (QDialog* dialog : frame->findChildren<QDialog*>()) {
        if (dialog->isVisible()) return dialog;
    }
    return nullptr;
}

class GroupedFrame : public windowtest::WindowTest {};
} // namespace

TEST_F(GroupedFrame, WindowMenuFromTheSpec) {
    auto group = newGroup();
    struct MenuCase {
        const char* spec;
        std::vector<std::string> menus;
    };
    // The characters after W choose the Window items, but their order is fixed: "WufsraH" still
    // lists sync first and setup last. In "WsxWa" the last W run wins, which leaves only align.
    const MenuCase cases[] = {
        {"Fosp-cWsrafH",
         {"file: open Ctrl+O, save Ctrl+S, print Ctrl+P, -, close Ctrl+C",
          "window: sync Ctrl+Y, resize Ctrl+R, align Ctrl+G, toFront Ctrl+1", "help: help Ctrl+Help"}},
        {"WufsraH",
         {"window: sync Ctrl+Y, resize Ctrl+R, align Ctrl+G, toFront Ctrl+1, setup Ctrl+0",
          "help: help Ctrl+Help"}},
        {"WsxWa", {"window: align Ctrl+G"}},
        {"Fc", {"file: close Ctrl+C"}},
    };
    for (const MenuCase& c : cases) {
        EXPECT_EQ(menusOf(Tile::make(group, "t", c.spec)), c.menus) << "spec " << c.spec;
    }
}

TEST_F(GroupedFrame, SyncTogglesTheWholeGroup) {
    auto group = newGroup();
    auto tiles = makeTiles(group, 3);
    // Starts from a mixed group. The first sync must then switch all three frames on instead of
    // flipping each one, which would have turned f1 off.
    tiles[1]->setSynchronization(true);
    EXPECT_FALSE(tiles[0]->isSynchronizedAll());
    itemOf(tiles[0], "sync")->trigger();
    for (Tile* t : tiles) {
        EXPECT_TRUE(t->isSynchronized());
    }
    itemOf(tiles[2], "sync")->trigger();
    for (Tile* t : tiles) {
        EXPECT_FALSE(t->isSynchronized());
    }

    // Both setters return the state before the call. Only f0 is synchronised when the group setter
    // first runs, so "all synchronised" was false; the second call finds it true.
    EXPECT_FALSE(tiles[0]->setSynchronization(true));
    EXPECT_TRUE(tiles[0]->setSynchronization(true));
    EXPECT_FALSE(tiles[0]->setSynchronizationAll(true));
    EXPECT_TRUE(tiles[0]->setSynchronizationAll(true));
}

TEST_F(GroupedFrame, ResizeGoesFromTheEndDownToThisFrame) {
    auto group = newGroup();
    auto tiles = makeTiles(group, 4);
    for (Tile* t : tiles)
        t->resize(300, 150);
    tiles[0]->setSynchronizationAll(true);
    tiles[3]->setSynchronization(false);
    // f1 triggers the resize, so its 420 x 210 is the size handed on. f2 takes it, f0 lies before
    // f1 and keeps 300 x 150, and f3 was taken out of the synchronisation.
    tiles[1]->resize(420, 210);
    itemOf(tiles[1], "resize")->trigger();
    EXPECT_EQ(tiles[0]->size(), QSize(300, 150));
    EXPECT_EQ(tiles[1]->size(), QSize(420, 210));
    EXPECT_EQ(tiles[2]->size(), QSize(420, 210));
    EXPECT_EQ(tiles[3]->size(), QSize(300, 150));

    // An unsynchronised frame resizes nothing.
    tiles[3]->resizeFrames(QSize(333, 222));
    EXPECT_EQ(tiles[3]->size(), QSize(300, 150));
}

namespace {
// The defaults let a case give just a rectangle for a synchronised frame in its normal state.
struct Placement {
    QRect geometry;
    bool sync = true;
    Qt::WindowState state = Qt::WindowNoState;
};
// The frames and expected lists run in parallel and need equal lengths; anchor and caller are
// indexes into frames.
struct TileCase {
    const char* name;
    QSize desktop;
    std::vector<Placement> frames;
    int anchor;
    // Where each frame ends; none where it must stay.
    std::vector<std::optional<QPoint>> expected;
    // The frame whose alignFrames runs; -1 for the anchor's own "align".
    int caller = -1;
};

const QSize kDesktop(1000, 800);
// Frames fill a row to the right of the anchor while their right edge stays below the desktop
// width. With 400 wide frames on 1000, f1 ends at 800 and f2 would end at 1200, so f2 opens a row
// at y 200. On a width of 800, f1 would end at exactly 800 and already wraps. A new row starts at
// the anchor's x, below the tallest frame of the row: from an anchor at (100, 100) with height 200
// it starts at (100, 300). Only a row's start must lie on the desktop: at height 300, y 200 is
// used and y 400 is not.
const std::vector<TileCase> kTileCases = {
    {"four frames in two rows",
     kDesktop,
     {{{0, 0, 400, 200}}, {{31, 500, 400, 200}}, {{37, 510, 400, 200}}, {{43, 520, 400, 200}}},
     0,
     {QPoint(0, 0), QPoint(400, 0), QPoint(0, 200), QPoint(400, 200)}},
    {"a right edge on the desktop width starts a new row",
     {800, 800},
     {{{0, 0, 400, 200}}, {{31, 500, 400, 200}}},
     0,
     {QPoint(0, 0), QPoint(0, 200)}},
    {"a taller frame moves the next row down",
     kDesktop,
     {{{0, 0, 300, 200}}, {{31, 500, 300, 300}}, {{37, 510, 500, 100}}},
     0,
     {QPoint(0, 0), QPoint(300, 0), QPoint(0, 300)}},
    {"frames before the anchor, unsynchronised, iconified or maximized stay",
     kDesktop,
     {{{50, 60, 300, 100}},
      {{100, 100, 300, 200}},
      {{31, 500, 300, 200}, false},
      {{37, 510, 300, 200}, true, Qt::WindowMinimized},
      {{43, 520, 300, 200}},
      {{49, 530, 300, 200}, true, Qt::WindowMaximized},
      {{55, 540, 300, 200}}},
     1,
     {std::nullopt, QPoint(100, 100), std::nullopt, std::nullopt, QPoint(400, 100), std::nullopt,
      QPoint(100, 300)}},
    {"an unsynchronised anchor moves nothing",
     kDesktop,
     {{{0, 0, 400, 200}, false}, {{31, 500, 400, 200}}},
     0,
     {std::nullopt, std::nullopt},
     1},
    {"an iconified anchor moves nothing",
     kDesktop,
     {{{0, 0, 400, 200}, true, Qt::WindowMinimized}, {{31, 500, 400, 200}}},
     0,
     {std::nullopt, std::nullopt},
     1},
    {"no row starts below the desktop",
     {1000, 300},
     {{{0, 0, 600, 200}}, {{31, 500, 600, 200}}, {{37, 510, 600, 200}}},
     0,
     {QPoint(0, 0), QPoint(0, 200), std::nullopt}},
    {"align from an unsynchronised frame does nothing",
     kDesktop,
     {{{0, 0, 400, 200}}, {{31, 500, 400, 200}}, {{37, 510, 400, 200}, false}},
     0,
     {std::nullopt, std::nullopt, std::nullopt},
     2},
};
} // namespace

// Each case builds its own group, aligns it once, and compares every frame with its expected or
// its earlier position.
TEST_F(GroupedFrame, AlignTilesFromTheAnchor) {
    for (const TileCase& c : kTileCases) {
        auto group = newGroup();
        std::vector<Tile*> tiles;
        std::vector<QPoint> before;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const Placement& p = c.frames[i];
            Tile* t = Tile::make(group, "f" + std::to_string(i));
            // Every frame gets the case's size, so it does not matter which of them is asked for
            // it.
            t->desktop = c.desktop;
            t->resize(p.geometry.size());
            t->move(p.geometry.topLeft());
            // The expected positions assume that the window system adds no borders and places
            // windows exactly as told; the test stops here if that does not hold.
            ASSERT_EQ(t->frameGeometry(), p.geometry) << c.name;
            t->setSynchronization(p.sync);
            t->setWindowState(p.state);
            tiles.push_back(t);
            // Read after the state change, so that a shift caused by minimizing or maximizing is
            // not taken for a move by the tiling.
            before.push_back(t->pos());
        }
        // The menu item aligns from the frame it belongs to. Calling alignFrames directly lets the
        // calling frame differ from the anchor.
        if (c.caller < 0)
            itemOf(tiles[c.anchor], "align")->trigger();
        else
            tiles[c.caller]->alignFrames(tiles[c.anchor]);
        for (size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i]->pos(), c.expected[i].value_or(before[i])) << c.name << ", frame " << i;
            // Tiling moves frames but must leave their sizes alone.
            EXPECT_EQ(tiles[i]->size(), c.frames[i].geometry.size()) << c.name << ", frame " << i;
        }
        windowtest::deleteAllWindows();
    }
}

TEST_F(GroupedFrame, SetupTakesTheFirstQualifyingFrameAsModel) {
    auto group = newGroup();
    auto tiles = makeTiles(group, 4);
    // f0 will be minimized, so f1 is the first frame that can serve as model, although f2 makes
    // the call. The others differ from f1 in width, height or both, which shows that the size is
    // really copied.
    const QRect shapes[] = {{50, 500, 300, 150}, {0, 0, 400, 200}, {60, 510, 300, 100}, {70, 520, 250, 150}};
    for (int i = 0; i < 4; ++i) {
        tiles[i]->resize(shapes[i].size());
        tiles[i]->move(shapes[i].topLeft());
    }
    tiles[0]->setWindowState(Qt::WindowMinimized);
    tiles[2]->setupFrames();
    // The minimized f0 is synchronised too, yet keeps its place and size.
    EXPECT_TRUE(tiles[0]->isSynchronizedAll());
    EXPECT_EQ(tiles[0]->frameGeometry(), QRect(50, 500, 300, 150));
    EXPECT_EQ(tiles[1]->frameGeometry(), QRect(0, 0, 400, 200));
    // Tiling starts at f1 with its 400 x 200: f2 ends at 800 of 1000, and f3 would end at 1200, so
    // it opens the next row.
    EXPECT_EQ(tiles[2]->frameGeometry(), QRect(400, 0, 400, 200));
    EXPECT_EQ(tiles[3]->frameGeometry(), QRect(0, 200, 400, 200));
}

TEST_F(GroupedFrame, ToFrontRaisesFromTheLastSoTheFirstEndsInFront) {
    auto group = newGroup();
    auto tiles = makeTiles(group, 4);
    std::vector<std::string> raised;
    for (Tile* t : tiles)
        t->raised = &raised;
    tiles[0]->setSynchronizationAll(true);
    tiles[2]->setSynchronization(false);
    itemOf(tiles[1], "toFront")->trigger();
    // f1 triggers it, but the whole group is walked from the end. f2 is unsynchronised and left
    // out, and f0 is raised last and so ends on top.
    EXPECT_EQ(raised, (std::vector<std::string>{"f3", "f1", "f0"}));

    raised.clear();
    // An unsynchronised frame raises itself alone.
    tiles[2]->toFrontFrames();
    EXPECT_EQ(raised, std::vector<std::string>{"f2"});
}

TEST_F(GroupedFrame, PositionsStayWhenFramesLeave) {
    auto group = newGroup();
    auto tiles = makeTiles(group, 3);
    EXPECT_EQ(tiles[2]->frameIndex(), 2);
    itemOf(tiles[0], "close")->trigger();
    // The closed frame is still read here, so closing must not destroy the object at once.
    EXPECT_FALSE(tiles[0]->isDisplayable());
    EXPECT_EQ(tiles[0]->frameIndex(), -1);
    EXPECT_EQ(tiles[2]->frameIndex(), 2);
    // Leaving empties the slot instead of removing it. The list keeps its length of 3, and f2
    // keeps position 2.
    EXPECT_EQ(group->size(), 3);
    EXPECT_EQ(group->get(0), nullptr);
}

TEST_F(GroupedFrame, ClosingTheLastFrameEndsTheProcess) {
    windowtest::useFreshChildren();
    // The text on stderr is matched as well as the status, so "first closed" shows that the
    // process outlived the first close.
    EXPECT_EXIT(
        {
            auto group = newGroup();
            auto tiles = makeTiles(group, 2);
            itemOf(tiles[0], "close")->trigger();
            std::fputs("first closed\n", stderr);
            tiles[1]->close();
        },
        testing::ExitedWithCode(0), "first closed");
}

TEST_F(GroupedFrame, QuitAsTheLastMemberEndsTheProcessAtOnce) {
    windowtest::useFreshChildren();
    // The empty pattern matches whatever the child prints, so only the exit status counts. No
    // dialog is answered here, so the quit must end the process by itself.
    EXPECT_EXIT(
        {
            auto group = newGroup();
            itemOf(Tile::make(group, "only"), "quit")->trigger();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(GroupedFrame, QuitWithOthersOpenAsksFirstAndCancelChangesNothing) {
    auto group = newGroup();
    auto tiles = makeTiles(group, 3);
    std::vector<std::string> raised;
    tiles[1]->raised = &raised;
    // Needed for the later toFrontFrames call on f0, which reaches f1 only while both are
    // synchronised.
    tiles[0]->setSynchronizationAll(true);

    itemOf(tiles[1], "quit")->trigger();
    // The dialog is not modal, so the trigger returns while it is open and the test can look it
    // up.
    QDialog* dialog = quitDialogOf(tiles[1]);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "f1, quit");
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->findChild<QLabel*>()->text(), "Quit All?");
    auto buttons = dialog->findChildren<QPushButton*>();
    // The clicks below and in the process tests pick buttons by index, so their count and order
    // matter.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "quit");
    EXPECT_EQ(buttons[1]->text(), "cancel");

    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(quitDialogOf(tiles[1]), nullptr);
    // The frame stays open and in its group.
    EXPECT_TRUE(tiles[1]->isDisplayable());
    EXPECT_EQ(tiles[1]->frameIndex(), 1);
    tiles[0]->toFrontFrames();
    // Only f1 has a log. An entry caused by f0 shows that f1 is still reached through the group.
    EXPECT_EQ(raised, std::vector<std::string>{"f1"});

    // The close control of the dialog closes it as well.
    itemOf(tiles[1], "quit")->trigger();
    ASSERT_NE(quitDialogOf(tiles[1]), nullptr);
    quitDialogOf(tiles[1])->close();
    EXPECT_EQ(quitDialogOf(tiles[1]), nullptr);
}

TEST_F(GroupedFrame, QuitConfirmedEndsTheProcess) {
    windowtest::useFreshChildren();
    // "asked" is printed between the trigger and the click, so it proves that the first quit
    // request alone does not end the process.
    EXPECT_EXIT(
        {
            auto group = newGroup();
            auto tiles = makeTiles(group, 3);
            itemOf(tiles[0], "quit")->trigger();
            std::fputs("asked\n", stderr);
            QTest::mouseClick(quitDialogOf(tiles[0])->findChildren<QPushButton*>()[0], Qt::LeftButton);
        },
        testing::ExitedWithCode(0), "asked");
}

TEST_F(GroupedFrame, ACancelledQuitKeepsTheProcessAliveUntilThatFrameCloses) {
    windowtest::useFreshChildren();
    // Button 1 is cancel. "still running" appears after f1 and f2 have closed, so the cancelled
    // quit must have left f0 counted as open; closing f0 then ends the process with status 0.
    EXPECT_EXIT(
        {
            auto group = newGroup();
            auto tiles = makeTiles(group, 3);
            itemOf(tiles[0], "quit")->trigger();
            QTest::mouseClick(quitDialogOf(tiles[0])->findChildren<QPushButton*>()[1], Qt::LeftButton);
            tiles[1]->close();
            tiles[2]->close();
            std::fputs("still running\n", stderr);
            tiles[0]->close();
        },
        testing::ExitedWithCode(0), "still running");
}

TEST_F(GroupedFrame, AGroupListIsRequired) {
    EXPECT_THROW(Tile::make(nullptr, "x"), jsem::NullReference);
}
