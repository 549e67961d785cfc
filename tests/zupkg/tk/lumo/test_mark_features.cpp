// The feature vectors of the viewer's marks: which rows a window keeps for
// them, the text listed for a marked pixel, and the text windows that a
// middle click opens.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/fund/fcsv2/ZuFCsv.hpp"
#include "zupkg/tk/lumo/LMMarkFeatures.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::debug::ZuTextAreaFrame;
using zupkg::fund::fcsv2::ZuFCsv;
using zupkg::fund::winv::ZuDirectDisplayValueSetter;
using zupkg::fund::winv::ZuVoxelArea;
using zupkg::tk::lumo::LMMarkFeatures;

const std::string kExample = "id,x,y,z,mark_color,mark_type,mark_size,area\n"
                             "ct.mi,50,50,0,0x0000ff,cross,5,12\n"
                             "ct.mi,100,100,1,0xff0000,circle,,3.5\n";

std::shared_ptr<ZuFCsv> readTable(const testsupport::TempDir& dir, const std::string& text) {
    const auto path = dir.file("marks.csv");
    std::ofstream(path) << text;
    auto table = std::make_shared<ZuFCsv>();
    table->readCommaSeparatedCsv(path);
    return table;
}

// The feature windows now open, in creation order of the top-level list.
std::vector<ZuTextAreaFrame*> featureWindows() {
    std::vector<ZuTextAreaFrame*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* t = qobject_cast<ZuTextAreaFrame*>(w);
        if (t != nullptr && t->windowTitle() == LMMarkFeatures::TITLE) found.push_back(t);
    }
    return found;
}

class MarkFeatures : public LumoTest {
protected:
    testsupport::TempDir dir;

    void share(const std::string& text) { ZuLumoFrame::markShare() = readTable(dir, text); }
    void TearDown() override {
        ZuLumoFrame::markShare().reset();
        LumoTest::TearDown();
    }
    ZuLumoFrame* named(const std::string& name) {
        return ZuLumoFrame::create(
            std::make_unique<ZuVoxelArea>(areatest::volume(160, 160, 2, Depth::BP16, {0}),
                                          std::make_shared<ZuDirectDisplayValueSetter>()),
            name, nullptr, std::nullopt, std::nullopt, false, true);
    }
    // A middle click on the image pixel (x, y), through the pointer handler.
    static void middleClick(ZuLumoFrame* w, int32_t x, int32_t y) {
        const ZuVoxelArea& a = *w->varea;
        int32_t ax = 0, ay = 0;
        while (ax < a.width() && a.imageXFromAreaX(ax) < x)
            ++ax;
        while (ay < a.height() && a.imageYFromAreaY(ay) < y)
            ++ay;
        ASSERT_EQ(a.imageXFromAreaX(ax), x);
        ASSERT_EQ(a.imageYFromAreaY(ay), y);
        w->mouseClicked(ax, ay, 2, false);
    }
};

TEST_F(MarkFeatures, TheLocalTableKeepsThisImagesRowsInPlace) {
    const auto table = readTable(dir, "id,x,y,z,note\n"
                                      "case01,1,1,0,a\n"             // found in the name
                                      "other,2,2,0,b\n"              // another image
                                      "case.1,3,3,0,c\n"             // the dot is a pattern
                                      "/data/case01.mi.gz,4,4,0,d\n" // no reverse test
                                      ",5,5,0,e\n"                   // no id
                                      "([,6,6,0,f\n");               // not a pattern
    const auto local = LMMarkFeatures::localTable(*table, "/data/case01.mi");
    EXPECT_EQ(local->getFieldNames(), table->getFieldNames());
    ASSERT_EQ(local->ysize(), 4);
    const struct {
        int32_t row;
        const char* note; // null: not copied
    } rows[] = {{1, "a"}, {2, nullptr}, {3, "c"}};
    for (const auto& r : rows) {
        if (r.note == nullptr) {
            EXPECT_FALSE(local->get(r.row, "id")) << r.row;
            EXPECT_FALSE(local->get(r.row, "note")) << r.row;
        } else {
            EXPECT_EQ(local->getString(r.row, "note"), std::optional<std::string>(r.note)) << r.row;
            EXPECT_EQ(local->getInt(r.row, "x"), table->getInt(r.row, "x")) << r.row;
        }
    }
    // A table without an id column names the field.
    const auto noId = readTable(dir, "name,x,y,z\nct.mi,1,1,0\n");
    try {
        LMMarkFeatures::localTable(*noId, "ct.mi");
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("id"), std::string::npos) << e.what();
    }
    // A mark drawn by the two-way match with backslashes as "_" is not kept.
    const auto slashed = readTable(dir, "id,x,y,z\na\\b,1,1,0\n");
    ASSERT_TRUE(ZuLumoFrame::markRowMatches("a\\b", "a_b.mi"));
    EXPECT_EQ(LMMarkFeatures::localTable(*slashed, "a_b.mi")->ysize(), 1);
}

TEST_F(MarkFeatures, TheTextListsEveryFieldOfTheMarkedRow) {
    const auto local = LMMarkFeatures::localTable(*readTable(dir, kExample), "ct.mi");
    const auto first = LMMarkFeatures::texts(*local, 50, 50, 0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0],
              "id\tct.mi\nx\t50\ny\t50\nz\t0\nmark_color\t255\nmark_type\tcross\nmark_size\t5\narea\t12\n");
    const auto second = LMMarkFeatures::texts(*local, 100, 100, 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0].find("mark_color\t16711680\n"), std::string::npos) << second[0];
    EXPECT_NE(second[0].find("mark_size\tnull\n"), std::string::npos) << second[0];
    EXPECT_NE(second[0].find("area\t3.5\n"), std::string::npos) << second[0];
    // Only the very pixel on its own slice.
    const struct { int32_t x, y, z; } misses[] = {{51, 50, 0}, {50, 49, 0}, {50, 50, 1}, {100, 100, 0}};
    for (const auto& m : misses)
        EXPECT_TRUE(LMMarkFeatures::texts(*local, m.x, m.y, m.z).empty()) << m.x << "," << m.y << "," << m.z;
    // Size: the longest line (tab and line end included) + 10, fields + 2.
    EXPECT_EQ(LMMarkFeatures::columnsFor(first[0]), 16 + 10); // "mark_type\tcross\n"
    EXPECT_EQ(LMMarkFeatures::rowsFor(first[0]), 8 + 2);
    EXPECT_EQ(LMMarkFeatures::columnsFor("名前\t値\n"), 5 + 10); // characters, not bytes
}

TEST_F(MarkFeatures, ABadPositionIsReportedAndOtherRowsStillFound) {
    const auto local = LMMarkFeatures::localTable(*readTable(dir, "id,x,y,z\n"
                                                                  "ct.mi,,5,0\n"
                                                                  "ct.mi,five,5,0\n"
                                                                  "ct.mi,5,5,0\n"),
                                                  "ct.mi");
    testing::internal::CaptureStderr();
    const auto found = LMMarkFeatures::texts(*local, 5, 5, 0);
    const std::string reports = testing::internal::GetCapturedStderr();
    ASSERT_EQ(found.size(), 1u) << reports;
    EXPECT_NE(reports.find("Row 1 of the mark table"), std::string::npos) << reports;
    EXPECT_NE(reports.find("Row 2 of the mark table"), std::string::npos) << reports;
    // A missing position column fails the lookup itself.
    const auto noZ = LMMarkFeatures::localTable(*readTable(dir, "id,x,y\nct.mi,5,5\n"), "ct.mi");
    EXPECT_ANY_THROW(LMMarkFeatures::texts(*noZ, 5, 5, 0));
}

TEST_F(MarkFeatures, AMiddleClickOnAMarkOpensItsWindow) {
    share(kExample);
    ZuLumoFrame* w = named("ct.mi");
    w->markOn = true;
    middleClick(w, 50, 50);
    auto windows = featureWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->getText(),
              "id\tct.mi\nx\t50\ny\t50\nz\t0\nmark_color\t255\nmark_type\tcross\nmark_size\t5\narea\t12\n");
    EXPECT_TRUE(windows[0]->isVisible());
    // One pixel away, or the mark of the other slice: nothing.
    middleClick(w, 51, 50);
    middleClick(w, 100, 100);
    EXPECT_EQ(featureWindows().size(), 1u);
    // Marks off: nothing either.
    w->markOn = false;
    middleClick(w, 50, 50);
    EXPECT_EQ(featureWindows().size(), 1u);
    // With Ctrl the middle button moves the region instead.
    w->markOn = true;
    w->mouseClicked(0, 0, 2, true);
    EXPECT_EQ(featureWindows().size(), 1u);
}

TEST_F(MarkFeatures, TheMiddleButtonOfThePointerOpensTheWindowWithItsMenus) {
    share("id,x,y,z,score\nt,12,7,0,0.25\n");
    // One screen pixel a voxel.
    ZuLumoFrame* w = ZuLumoFrame::create(areatest::volume(100, 100, 1, Depth::BP16, {0}), std::string("t"));
    ASSERT_EQ(w->varea->width(), 100);
    w->markOn = true;
    QTest::mouseClick(w->varea, Qt::MiddleButton, Qt::NoModifier, QPoint(12, 7));
    const auto windows = featureWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->getText(), "id\tt\nx\t12\ny\t7\nz\t0\nscore\t0.25\n");
    // The menus of a text window made with the same menu string.
    ZuTextAreaFrame* reference =
        ZuTextAreaFrame::create("reference", "", std::string(LMMarkFeatures::MENU_SPEC));
    EXPECT_EQ(windowtest::menusOf(windows[0]), windowtest::menusOf(reference));
    EXPECT_FALSE(windowtest::menusOf(windows[0]).empty());
}

TEST_F(MarkFeatures, EachRowOnThePixelOpensItsOwnWindowAndOtherImagesAreSkipped) {
    share("id,x,y,z,f\n"
          "first.mi,8,8,0,one\n"
          "second.mi,8,8,0,two\n"
          "second.mi,8,8,0,three\n");
    ZuLumoFrame* w = named("second.mi");
    w->markOn = true;
    middleClick(w, 8, 8);
    std::vector<std::string> features;
    for (ZuTextAreaFrame* t : featureWindows())
        features.push_back(t->getText());
    std::sort(features.begin(), features.end());
    ASSERT_EQ(features.size(), 2u);
    EXPECT_NE(features[0].find("f\tthree\n"), std::string::npos);
    EXPECT_NE(features[1].find("f\ttwo\n"), std::string::npos);
}

TEST_F(MarkFeatures, TheWindowsTableIsBuiltOnceFromTheTableOfThatMoment) {
    share(kExample);
    ZuLumoFrame* w = named("ct.mi");
    w->markOn = true;
    middleClick(w, 50, 50);
    ASSERT_TRUE(w->markLocal);
    // A table read later does not change this window's features.
    share("id,x,y,z\nct.mi,20,20,0\n");
    middleClick(w, 20, 20);
    middleClick(w, 50, 50);
    EXPECT_EQ(featureWindows().size(), 2u);
    // A window that had none picks up the new table.
    ZuLumoFrame* v = named("ct.mi");
    v->markOn = true;
    middleClick(v, 20, 20);
    EXPECT_EQ(featureWindows().size(), 3u);
}

TEST_F(MarkFeatures, AClickWithoutATableIsReported) {
    ZuLumoFrame::markShare().reset();
    ZuLumoFrame* w = named("ct.mi");
    w->markOn = true;
    testing::internal::CaptureStderr();
    middleClick(w, 5, 5);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_NE(reports.find("No FCsv File"), std::string::npos) << reports;
    EXPECT_TRUE(featureWindows().empty());
    EXPECT_FALSE(w->markLocal);
    // Once a table is read the window builds its own.
    share(kExample);
    middleClick(w, 50, 50);
    EXPECT_EQ(featureWindows().size(), 1u);
}

} // namespace
