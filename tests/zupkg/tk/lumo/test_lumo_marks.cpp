// The viewer's marks: which rows belong to a window, what they draw (point
// by point against the drawers themselves), and bad rows that leave the
// others drawn.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::winv::ZuDirectDisplayValueSetter;
using zupkg::fund::winv::ZuVoxelArea;
using zupkg::tk::Stdlib::ZuDrawer;

// The id serves as a regular expression looked for in the image name, or the image name as one
// looked for in the id, so a full path in the table still finds a window called case01.
// Backslashes are replaced in the id alone: a\b becomes a_b and fits a_b.mi, while a_b does not
// fit x\a\b.mi.
TEST(LumoMarks, RowsMatchBothWaysWithBackslashesAsUnderscores) {
    struct Case {
        std::string id, imageName;
        bool matches;
    };
    const Case cases[] = {
        {"case01", "/data/case01.mi", true},
        {"case.1", "/data/case01.mi", true}, // the dot is a pattern
        {"case02", "/data/case01.mi", false},
        {"/data/case01.mi", "case01", true}, // the reverse test
        {"a\\b", "a_b.mi", true},            // backslashes read as "_"
        {"a_b", "x\\a\\b.mi", false},
        {"ct.mi", "ct.mi", true},
        {"CT.mi", "ct.mi", false}, // case counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuLumoFrame::markRowMatches(c.id, c.imageName), c.matches) << c.id << " / " << c.imageName;
    // An unclosed bracket is no valid pattern and throws here. A refresh has to survive such a
    // row, which the bad-row test below checks with the same id.
    EXPECT_ANY_THROW(ZuLumoFrame::markRowMatches("([", "x"));
}

TEST(LumoMarks, TheFieldListForTheHelp) {
    const std::string s = ZuLumoFrame::toFCSVMARKString();
    // With position 0, rfind can match at the very start alone, so this is a prefix test.
    EXPECT_EQ(s.rfind("\tid\t画像ファイル名\n\tx\tx座標(整数値)\n", 0), 0u);
    EXPECT_NE(s.find("\tmark_size\tマークの大きさを整数値で指定する\n"), std::string::npos);
}

class LumoMarkTable : public LumoTest {
protected:
    testsupport::TempDir dir;
    // Loads the table the way a user would, by opening a csv file in a window, and must run before
    // the first refresh with marks on. The ASSERT leaves this helper alone; the calling test goes
    // on after a failure.
    void table(const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before openFile reads it.
        std::ofstream(dir.file("marks.csv")) << text;
        ZuLumoFrame* opener = window(2, 2, 1, Depth::BP16, {0});
        opener->openFile(dir.path().string(), "marks.csv");
        ASSERT_TRUE(ZuLumoFrame::markShare());
    }
    void TearDown() override {
        // The table is shared by all windows through a static pointer and would otherwise still be
        // loaded in the next test.
        ZuLumoFrame::markShare().reset();
        LumoTest::TearDown();
    }
    // A blank 32-bit display with the shape drawn by the drawer itself.
    static std::unique_ptr<ZuVoxelArea> expected(int32_t xs, int32_t ys, void (*draw)(ZuVoxelArea&)) {
        auto a = std::make_unique<ZuVoxelArea>(volume(xs, ys, 1, Depth::BP32, {0}),
                                               std::make_shared<ZuDirectDisplayValueSetter>());
        draw(*a);
        return a;
    }
    // Compares the low 24 bits, so the top byte of a display value does not matter. The first four
    // differing points are named and the rest merely counted, which keeps a wholly wrong picture
    // from flooding the log.
    static void expectSameDisplay(const ZuVoxelArea& shown, const ZuVoxelArea& want) {
        int32_t differing = 0;
        for (int32_t y = 0; y < want.ysize(); ++y)
            for (int32_t x = 0; x < want.xsize(); ++x) {
                if ((shown.getDisplayValue(x, y) & 0xffffff) != (want.getDisplayValue(x, y) & 0xffffff)) {
                    if (++differing < 5) ADD_FAILURE() << "at " << x << "," << y;
                }
            }
        EXPECT_EQ(differing, 0);
    }
    // A black volume of two slices, so that whatever is lit was drawn by a mark. The name ct.mi
    // ties the window to the table rows with that id.
    ZuLumoFrame* ctWindow() {
        return ZuLumoFrame::create(
            std::make_unique<ZuVoxelArea>(volume(160, 160, 2, Depth::BP16, {0}),
                                          std::make_shared<ZuDirectDisplayValueSetter>()),
            std::string("ct.mi"), nullptr, std::nullopt, std::nullopt, false, true);
    }
};

TEST_F(LumoMarkTable, TheExampleTableDrawsACrossAndACircle) {
    table("id,x,y,z,mark_color,mark_type,mark_size\n"
          "ct.mi,50,50,0,0x0000ff,cross,5\n"
          "ct.mi,100,100,1,0xff0000,circle,5\n"
          "other.mi,20,20,0,0x00ff00,cross,5\n");
    ZuLumoFrame* w = ctWindow();
    w->markOn = true;
    w->flush();
    // The first refresh only builds the marks.
    ASSERT_TRUE(w->mark);
    // Two of the three rows: the one for other.mi does not belong to this window.
    EXPECT_EQ(w->mark->size(), 2u);
    EXPECT_EQ(w->varea->getDisplayValue(52, 50) & 0xffffff, 0);
    w->flush();
    // The expected cross is drawn with 2 although the row says size 5. The bad-row test expects
    // the same 2 for an empty size, so the cross does not follow mark_size as the circle does.
    expectSameDisplay(*w->varea, *expected(160, 160, [](ZuVoxelArea& a) {
        ZuDrawer::drawCrossCursor(50, 50, 2, 0x0000ff, a);
    }));
    // Arms 46..48 and 52..54, the centre open; the volume untouched.
    for (int32_t d : {2, 3, 4}) {
        EXPECT_EQ(w->varea->getDisplayValue(50 - d, 50) & 0xffffff, 0x0000ff);
        EXPECT_EQ(w->varea->getDisplayValue(50, 50 + d) & 0xffffff, 0x0000ff);
    }
    EXPECT_EQ(w->varea->getDisplayValue(50, 50) & 0xffffff, 0);
    EXPECT_EQ(w->varea->getDisplayValue(55, 50) & 0xffffff, 0);
    EXPECT_EQ(w->getValue(52, 50, 0), 0);
    // Changing the slice redraws by itself, without a flush. Slice 1 shows the circle and no
    // cross, because a mark appears just on the slice given by its z.
    w->fixZ(1);
    expectSameDisplay(*w->varea, *expected(160, 160, [](ZuVoxelArea& a) {
        ZuDrawer::drawCircle(100, 100, 5, 0xff0000, a);
    }));
    // Marks off: the next refresh is plain.
    w->markOn = false;
    w->flush();
    // Column 105 is the rightmost point of the circle, 100 + 5, and was red before.
    EXPECT_EQ(w->varea->getDisplayValue(105, 100) & 0xffffff, 0);
}

TEST_F(LumoMarkTable, OutsizedCirclesDrawWhatFallsInTheImage) {
    // The largest size a table can give costs no more than the image; a
    // circle larger than the image draws what of it the image holds.
    table("id,x,y,z,mark_color,mark_type,mark_size\n"
          "ct.mi,100,100,0,0xff0000,circle,2147483647\n"
          "ct.mi,-20,30,0,0x00ff00,circle,150\n");
    ZuLumoFrame* w = ctWindow();
    w->markOn = true;
    w->flush();
    w->flush();
    expectSameDisplay(*w->varea, *expected(160, 160, [](ZuVoxelArea& a) {
        ZuDrawer::drawCircleWithinSizes(100, 100, std::numeric_limits<int32_t>::max(), 0xff0000, a);
        ZuDrawer::drawCircle(-20, 30, 150, 0x00ff00, a);
    }));
    // The rightmost point of the second circle: -20 + 150 = 130, on the row of its centre.
    EXPECT_EQ(w->varea->getDisplayValue(130, 30) & 0xffffff, 0x00ff00);
}

TEST_F(LumoMarkTable, BadRowsAreReportedAndTheOthersDrawn) {
    table("id,x,y,z,mark_color,mark_type,mark_size\n"
          "ct.mi,10,10,0,0x0000ff,cross,\n"  // empty size: reported, the cross drawn
          "ct.mi,40,40,0,0x00ff00,circle,\n" // empty size: the default radius 2
          "ct.mi,70,70,0,0x00ffff,,5\n"      // no type: reported at each refresh
          "([,20,20,0,0x0000ff,cross,5\n"    // no pattern: skipped
          ",30,30,0,0x0000ff,cross,5\n"      // no id: skipped
          "ct.mi,100,100,0,0xff0000,circle,5\n");
    ZuLumoFrame* w = ctWindow();
    w->markOn = true;
    testing::internal::CaptureStderr();
    w->flush();
    const std::string reports = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(w->mark);
    // Six rows, of which the broken pattern and the empty id make no mark. The row without a type
    // does become a mark and fails later, when it is to be drawn.
    EXPECT_EQ(w->mark->size(), 4u) << reports;
    EXPECT_NE(reports.find("候補点の座標値"), std::string::npos) << reports;
    w->flush();
    // Nothing is expected at 70,70: the mark without a type draws nothing and does not stop the
    // circle that follows it.
    expectSameDisplay(*w->varea, *expected(160, 160, [](ZuVoxelArea& a) {
        ZuDrawer::drawCrossCursor(10, 10, 2, 0x0000ff, a);
        ZuDrawer::drawCircle(40, 40, 2, 0x00ff00, a);
        ZuDrawer::drawCircle(100, 100, 5, 0xff0000, a);
    }));
    QCoreApplication::processEvents();
    auto* debugWindow = zupkg::fund::debug::ZuDebug::debugWindow();
    ASSERT_NE(debugWindow, nullptr);
    EXPECT_NE(debugWindow->getText().find("Invalid Mark Type : null\n"), std::string::npos);
}

TEST_F(LumoMarkTable, MarksWithoutATableAreReportedAndTheRefreshGoesOn) {
    ZuLumoFrame::markShare().reset();
    ZuLumoFrame* w = window(12, 12, 1, Depth::BP32, {0});
    w->markOn = true;
    // The cursor's arms begin two points from its centre, so the white point checked at the end is
    // 5 + 2 = 7 on row 5.
    w->cursorOnPosition = std::array<int32_t, 3>{5, 5, 0};
    const auto setter = w->getValueSetter();
    testing::internal::CaptureStderr();
    w->flush();
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_NE(reports.find("No FCsv File"), std::string::npos) << reports;
    // The setter is back and the cursor still drawn.
    EXPECT_EQ(w->getValueSetter(), setter);
    EXPECT_EQ(w->varea->getDisplayValue(7, 5) & 0xffffff, 0xffffff);
}

} // namespace
