// The cursor setter: spinners, arrow keys at the edges, synchronised viewers
// and one description line per placement.
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "support/TestSupport.hpp"
#include "zupkg/tk/lumo/CursorSetter.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/PixelDescriptor.hpp"

namespace {

using namespace lumotest;
using zupkg::tk::lumo::CursorSetter;

class CursorSetterTest : public LumoTest {};

using Pos = std::optional<std::array<int32_t, 3>>;

// Wraps the position in the optional type of cursorOnPosition, which is empty as long as no cursor
// has been placed.
Pos at(int32_t x, int32_t y, int32_t z) {
    return std::array<int32_t, 3>{x, y, z};
}

TEST_F(CursorSetterTest, ZSpinnerAloneMovesTheViewer) {
    ZuLumoFrame* w = window(5, 4, 3, Depth::BP16, {1});
    // The click is set before opening, because the x and y spinners take their start values from
    // it.
    w->mouseClickedX = 2;
    w->mouseClickedY = 1;
    w->openCursorSetter();
    CursorSetter* cs = w->cursors;
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->title(), "LM" + std::to_string(w->indexLM()) + ": set cursor");
    EXPECT_EQ(cs->xSpn->value(), 2);
    // The largest z is the slice count less one: three slices give 2.
    EXPECT_EQ(cs->zSpn->maximum(), 2);
    // Changing the spinner is enough; no button is pressed. The x and y still come from the click,
    // so the cursor lands on (2, 1, 2).
    cs->zSpn->setValue(2);
    EXPECT_EQ(w->varea->currentZ(), 2);
    EXPECT_EQ(w->cursorOnPosition, at(2, 1, 2));
    // Just the marker and the position are compared, as the pixel value follows them.
    EXPECT_EQ(w->valueText().substr(0, 8), "*(2,1,2)");
}

TEST_F(CursorSetterTest, ArrowKeysStopAtTheEdges) {
    // Start position, key with its modifier, and the expected position. Left and Right move x, Up
    // and Down move y, and with Control Up and Down move z. Down raises the coordinate: (1, 1, 1)
    // with Control and Down becomes (1, 1, 2), and from z = 2 it stays, since 2 is the last slice.
    struct Case {
        std::array<int32_t, 3> start;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::array<int32_t, 3> want;
    };
    const Case cases[] = {
        {{0, 1, 0}, Qt::Key_Left, Qt::NoModifier, {0, 1, 0}},
        {{1, 1, 0}, Qt::Key_Left, Qt::NoModifier, {0, 1, 0}},
        {{4, 1, 0}, Qt::Key_Right, Qt::NoModifier, {4, 1, 0}},
        {{3, 1, 0}, Qt::Key_Right, Qt::NoModifier, {4, 1, 0}},
        {{1, 0, 1}, Qt::Key_Up, Qt::NoModifier, {1, 0, 1}},
        {{1, 3, 1}, Qt::Key_Down, Qt::NoModifier, {1, 3, 1}},
        {{1, 2, 1}, Qt::Key_Down, Qt::NoModifier, {1, 3, 1}},
        {{1, 1, 2}, Qt::Key_Down, Qt::ControlModifier, {1, 1, 2}},
        {{1, 1, 1}, Qt::Key_Down, Qt::ControlModifier, {1, 1, 2}},
        {{1, 1, 0}, Qt::Key_Up, Qt::ControlModifier, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        ZuLumoFrame* w = window(5, 4, 3, Depth::BP16, {1});
        w->openCursorSetter();
        CursorSetter* cs = w->cursors;
        cs->setCursor(c.start[0], c.start[1], c.start[2]);
        // A focused spinner must not swallow the arrows.
        QTest::keyClick(cs->ySpn, c.key, c.mods);
        EXPECT_EQ(w->cursorOnPosition, at(c.want[0], c.want[1], c.want[2]))
            << c.key << " from " << c.start[0];
        // The spinners must follow the cursor, because the next placement starts from their
        // values.
        EXPECT_EQ(cs->xSpn->value(), c.want[0]);
        EXPECT_EQ(cs->ySpn->value(), c.want[1]);
        EXPECT_EQ(cs->zSpn->value(), c.want[2]);
    }
}

TEST_F(CursorSetterTest, AnyKeyPlacesTheCursorAtTheSpinners) {
    struct Case {
        const char* target;
        Qt::Key key;
        std::array<int32_t, 3> want;
    };
    // The viewer has moved away from the cursor; a key in the setter brings
    // it back, and a spinner still takes the keys it knows.
    const Case cases[] = {
        {"window", Qt::Key_A, {1, 2, 1}},         {"window", Qt::Key_Shift, {1, 2, 1}},
        {"x spinner", Qt::Key_Space, {1, 2, 1}},  {"x spinner", Qt::Key_PageUp, {4, 2, 1}},
        {"z spinner", Qt::Key_Escape, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        ZuLumoFrame* w = window(5, 4, 3, Depth::BP16, {1});
        w->openCursorSetter();
        CursorSetter* cs = w->cursors;
        // The cursor is placed, then the viewer is moved to slice 2 and its cursor cleared. The
        // position and slice checked below can therefore only come from the key press. Page Up
        // steps a spin box by ten, so x goes from 1 to its maximum 4.
        cs->setCursor(1, 2, 1);
        w->fixZ(2);
        w->cursorOnPosition.reset();
        // The casts give the branches one pointer type, and the std::string makes the comparison
        // one of text and not of addresses.
        QWidget* target = std::string(c.target) == "window"      ? static_cast<QWidget*>(cs)
                          : std::string(c.target) == "x spinner" ? static_cast<QWidget*>(cs->xSpn)
                                                                 : static_cast<QWidget*>(cs->zSpn);
        QTest::keyClick(target, c.key);
        EXPECT_EQ(w->cursorOnPosition, at(c.want[0], c.want[1], c.want[2])) << c.target << " " << c.key;
        EXPECT_EQ(w->varea->currentZ(), c.want[2]) << c.target << " " << c.key;
        EXPECT_EQ(cs->xSpn->value(), c.want[0]) << c.target << " " << c.key;
    }
}

TEST_F(CursorSetterTest, ViewersBeforeLmfKeepTheirCursor) {
    // The order in which these windows are made and synchronised matters: a placement reaches the
    // setter's own window and the synchronised ones after it, not those before.
    ZuLumoFrame* first = window(5, 4, 3, Depth::BP16, {1});
    ZuLumoFrame* lmf = window(5, 4, 3, Depth::BP16, {1});
    ZuLumoFrame* later = window(6, 6, 1, Depth::BP8, {1});
    ZuLumoFrame* alone = window(5, 4, 3, Depth::BP16, {1});
    for (ZuLumoFrame* w : {first, lmf, later})
        w->setSynchronization(true);
    lmf->openCursorSetter();
    lmf->cursors->setCursor(3, 2, 1);
    EXPECT_EQ(lmf->cursorOnPosition, at(3, 2, 1));
    EXPECT_EQ(lmf->varea->currentZ(), 1);
    // The later viewer has one slice: it records the cursor, keeps its slice.
    EXPECT_EQ(later->cursorOnPosition, at(3, 2, 1));
    EXPECT_EQ(later->varea->currentZ(), 0);
    // An empty cursor shows that the placement never reached this window, which a comparison of
    // slices could not tell.
    EXPECT_FALSE(first->cursorOnPosition.has_value());
    EXPECT_FALSE(alone->cursorOnPosition.has_value());
    // Outside lmf's image: nothing changes.
    lmf->cursors->setCursor(5, 0, 0);
    // The width is 5, so x = 5 is one past the edge. The position is dropped as a whole and not
    // clamped, otherwise the cursor would be at x = 4.
    EXPECT_EQ(lmf->cursorOnPosition, at(3, 2, 1));
    EXPECT_EQ(lmf->cursors->xSpn->value(), 3);
}

TEST_F(CursorSetterTest, OneDescriptionLinePerPlacement) {
    testsupport::TempDir dir;
    // Besides the two positions that are set, the table describes (1, 2) and (2, 1). These are the
    // points a move from (1, 1) to (2, 2) would touch if x and y were applied one after the other,
    // so a stray description would show up as a line with c or d.
    testsupport::writeAll(dir.file("pd.csv"), "1, 1, 0, 0, a\n2, 2, 0, 0, b\n1, 2, 0, 0, c\n2, 1, 0, 0, d\n");
    ZuLumoFrame* w = window(5, 4, 1, Depth::BP16, {1});
    w->openPixelDescriptor();
    w->pdesc->readTable(dir.file("pd.csv"));
    // The text so far is kept, and the checks below look only at what is added to it.
    const std::string head = w->pdesc->getText();
    w->openCursorSetter();
    CursorSetter* cs = w->cursors;
    // Both spinners change here; a half-updated position must not be described.
    cs->setCursor(1, 1, 0);
    cs->setCursor(2, 2, 0);
    EXPECT_EQ(w->pdesc->getText(), head + "1 1 0 a \n2 2 0 b \n");
    cs->setBtn->click(); // the same position again
    EXPECT_EQ(w->pdesc->getText(), head + "1 1 0 a \n2 2 0 b \n");
    // One step left from (2, 2) reaches (1, 2) and adds exactly one line, that of row c.
    QTest::keyClick(cs->xSpn, Qt::Key_Left);
    EXPECT_EQ(w->pdesc->getText(), head + "1 1 0 a \n2 2 0 b \n1 2 0 c \n");
    cs->closeFrame();
    // Closing clears the window's pointer to the setter but leaves the cursor where it was.
    EXPECT_EQ(w->cursors, nullptr);
    EXPECT_EQ(w->cursorOnPosition, at(1, 2, 0));
}

} // namespace
