// The value extractor: the list syntax, the redraw that hides unlisted
// values, the clipboard and a failed parse.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/ValueExtractor.hpp"

namespace {

using namespace lumotest;
using zupkg::tk::lumo::ListedValues;
using zupkg::tk::lumo::ValueExtractor;

// Asks contains() about each integer from both ends inclusive, so that a parsed list can be
// compared as a plain set. Values outside the window go unnoticed, and `to` must stay below
// INT_MAX or the counter would overflow.
std::set<int32_t> listedIn(const ListedValues& v, int32_t from, int32_t to) {
    std::set<int32_t> out;
    for (int32_t i = from; i <= to; ++i)
        if (v.contains(i)) out.insert(i);
    return out;
}

TEST(ValueExtractorParse, ListSyntaxTable) {
    struct Case {
        std::string text;
        std::set<int32_t> want; // within -20..40
    };
    // Fractions are cut towards zero, so 3.9 gives 3 and -3.9 gives -3. A reversed span adds
    // nothing and leaves its neighbours alone: "5,12>10,20" still lists 5 and 20. Empty cells and
    // the words true and false are passed over without a failure.
    const Case cases[] = {
        {"2,3,-5,10>12", {2, 3, -5, 10, 11, 12}},
        {"10 > 12", {10, 11, 12}},
        {"5,12>10,20", {5, 20}},
        {"3.9", {3}},
        {"-3.9", {-3}},
        {"0x10", {16}},
        {"#7", {}}, // a comment line
        {"true,,false, ,8", {8}},
        {"1,2\n  # 30,31\n\n4\r\n5>6", {1, 2, 4, 5, 6}},
        {"017", {15}}, // leading-0 octal
        {"", {}},
        {"12>10", {}},
        // Many short spans, with overlaps and neighbours merged.
        {"1,3,5,7,9,11,-20,30>32,31>33,34", {-20, 1, 3, 5, 7, 9, 11, 30, 31, 32, 33, 34}},
    };
    for (const Case& c : cases) {
        const ListedValues v = ValueExtractor::parseEffectiveValues(c.text);
        EXPECT_EQ(listedIn(v, -20, 40), c.want) << "\"" << c.text << "\"";
    }
    // A long keeps its low 32 bits.
    EXPECT_TRUE(ValueExtractor::parseEffectiveValues("4294967297").contains(1));
}

TEST(ValueExtractorParse, HugeSpanNeedsNoTable) {
    const ListedValues v = ValueExtractor::parseEffectiveValues("0>2000000000");
    // Two billion listed values must still be held as one pair of ends. The assertion stops the
    // test here if they were split up.
    ASSERT_EQ(v.spans().size(), 1u);
    EXPECT_TRUE(v.contains(0));
    EXPECT_TRUE(v.contains(2000000000));
    EXPECT_FALSE(v.contains(2000000001));
    EXPECT_FALSE(v.contains(-1));
    // This span holds 2^32 values, a count that does not fit in 32 bits, and an int32_t counter
    // could never step past its upper end.
    const ListedValues all =
        ValueExtractor::parseEffectiveValues(std::to_string(INT_MIN) + ">" + std::to_string(INT_MAX));
    EXPECT_TRUE(all.contains(INT_MIN));
    EXPECT_TRUE(all.contains(INT_MAX));
}

TEST(ValueExtractorParse, ManyFarApartSpans) {
    // Too wide for a flag table: the intervals answer.
    const ListedValues v =
        ValueExtractor::parseEffectiveValues("0,5000000,10000000,15000000,20000000>20000002");
    // The hits are the single values and both ends of the last span; the misses below sit right
    // beside them or at the limits of the type.
    for (int32_t hit : {0, 5000000, 10000000, 15000000, 20000000, 20000002})
        EXPECT_TRUE(v.contains(hit)) << hit;
    for (int32_t miss : {-1, 1, 4999999, 5000001, 20000003, INT_MIN, INT_MAX})
        EXPECT_FALSE(v.contains(miss)) << miss;
    // Five values two apart, so none can merge with the next. Offsets from the lowest, INT_MAX -
    // 8, run from 0 to 8; in 32 bits INT_MIN would wrap round to offset 9, just past the end, and
    // must not be taken for a hit.
    const ListedValues edges = ValueExtractor::parseEffectiveValues(
        std::to_string(INT_MAX) + "," + std::to_string(INT_MAX - 2) + "," + std::to_string(INT_MAX - 4) +
        "," + std::to_string(INT_MAX - 6) + "," + std::to_string(INT_MAX - 8));
    EXPECT_TRUE(edges.contains(INT_MAX));
    EXPECT_FALSE(edges.contains(INT_MAX - 1));
    EXPECT_FALSE(edges.contains(INT_MIN));
    EXPECT_FALSE(edges.contains(0));
}

TEST(ValueExtractorParse, BadCellsFail) {
    // A lone cell and the end of a span fail with different types. A fraction is fine alone, as
    // 3.9 shows above, but not as the end of a span.
    EXPECT_THROW(ValueExtractor::parseEffectiveValues("abc"), jsem::IndexError);
    EXPECT_THROW(ValueExtractor::parseEffectiveValues("1.5>3"), jsem::NumberFormatError);
    // One bad cell on a later line fails the whole parse; the good first line does not come back
    // as a partial list.
    EXPECT_THROW(ValueExtractor::parseEffectiveValues("1,2\n3>x"), jsem::NumberFormatError);
}

class ValueExtractorTest : public LumoTest {};

// The display value that the image value 0 gets.
int32_t zeroShown(ZuLumoFrame* w, int32_t zeroX, int32_t zeroY) {
    // The caller must pass a pixel whose image value is 0, as nothing here checks it. Such a pixel
    // looks the same whether 0 is listed or not, which makes it the reference for hidden ones.
    return w->varea->getDisplayValue(zeroX, zeroY);
}

TEST_F(ValueExtractorTest, UnlistedValuesShowAsZero) {
    // Row 0: 0 2 3 4 10 13; row 1: -5 12 11 0 0 0.
    ZuLumoFrame* w = window(6, 2, 1, Depth::BP16, {0, 2, 3, 4, 10, 13, -5, 12, 11, 0, 0, 0});
    w->openValueExtractor();
    ValueExtractor* ve = w->vextract;
    ASSERT_NE(ve, nullptr);
    EXPECT_EQ(ve->title(), "LM" + std::to_string(w->indexLM()) + ": value extraction");
    EXPECT_EQ(ve->extractBtn->text().toStdString(), "extractOff");
    // Taken while the extractor is open but still off, so these are the unfiltered colours.
    std::vector<int32_t> before;
    for (int32_t i = 0; i < 12; ++i)
        before.push_back(w->varea->getDisplayValue(i % 6, i / 6));
    ve->csvTA->setPlainText("2,3,-5,10>12");
    // The click parses the text and redraws at once; no flush is needed before the display is
    // read.
    ve->extractBtn->click();
    EXPECT_EQ(ve->extractBtn->text().toStdString(), "extractOn");
    const int32_t zero = zeroShown(w, 0, 0);
    // Only pixels 3 and 5, with the values 4 and 13, are hidden. The pixels holding 0 are not
    // listed either, but their colour does not change, so they count as kept.
    const bool kept[12] = {true, true, true, false, true, false, true, true, true, true, true, true};
    for (int32_t i = 0; i < 12; ++i) {
        const int32_t shown = w->varea->getDisplayValue(i % 6, i / 6);
        if (kept[i])
            EXPECT_EQ(shown, before[i]) << "pixel " << i;
        else
            EXPECT_EQ(shown, zero) << "pixel " << i;
    }
    // Without this the loop would prove nothing: had 4 always looked like 0, hiding it could not
    // be seen.
    EXPECT_NE(before[3], zero);
    // The image itself is untouched.
    EXPECT_EQ(w->varea->volume()->getValue(3, 0, 0), 4);
    // Off again: the unfiltered image.
    ve->extractBtn->click();
    EXPECT_EQ(ve->extractBtn->text().toStdString(), "extractOff");
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(w->varea->getDisplayValue(i % 6, i / 6), before[i]);
    // An edit while on drops the table: the next redraw shows everything.
    ve->extractBtn->click();
    // The new text does not list 4. Pixel 3 coming back therefore shows that the edit was not
    // parsed by the redraw; that takes another click.
    ve->csvTA->setPlainText("0");
    w->flush();
    EXPECT_EQ(w->varea->getDisplayValue(3, 0), before[3]);
    // Closing ends the extraction.
    ve->csvTA->setPlainText("0");
    // Extraction is still on after the edit, so the first click switches it off and the second
    // switches it on with the list "0".
    ve->extractBtn->click();
    ve->extractBtn->click();
    EXPECT_EQ(w->varea->getDisplayValue(3, 0), zero);
    ve->closeFrame();
    // The frame's pointer is cleared by closing, so `ve` is not used from here on.
    EXPECT_EQ(w->vextract, nullptr);
    w->flush();
    EXPECT_EQ(w->varea->getDisplayValue(3, 0), before[3]);
}

TEST_F(ValueExtractorTest, ComparesWhatTheImageReturns) {
    struct Case {
        Depth depth;
        std::vector<double> values; // the first is 0, the reference
        std::string list;
        std::vector<bool> kept;
    };
    // In the 1-bit case pixels 1 and 4 return the listed masks 2 and 16, while the set pixels 2
    // and 8 return others and are hidden. In the last case 2.7 is compared as 2 and stays.
    const Case cases[] = {
        // An 8-bit image reads 200 as -56 signed.
        {Depth::BP8, {0, 200, 100}, "-56", {true, true, false}},
        // A 1-bit image returns bit masks.
        {Depth::BP1,
         {0, 1, 1, 0, 1, 0, 0, 0, 1},
         "2,16",
         {true, true, false, true, true, true, true, true, false}},
        {Depth::BP64D, {0, 2.7, -2.7}, "2", {true, true, false}},
    };
    for (const Case& c : cases) {
        const auto n = static_cast<int32_t>(c.values.size());
        ZuLumoFrame* w = window(n, 1, 1, c.depth, c.values);
        w->openValueExtractor();
        ValueExtractor* ve = w->vextract;
        std::vector<int32_t> before;
        for (int32_t x = 0; x < n; ++x)
            before.push_back(w->varea->getDisplayValue(x, 0));
        ve->csvTA->setPlainText(QString::fromStdString(c.list));
        ve->extractBtn->click();
        for (int32_t x = 0; x < n; ++x) {
            // A hidden pixel must look like pixel 0, which is why each case starts with the value
            // 0.
            const int32_t want = c.kept[x] ? before[x] : before[0];
            EXPECT_EQ(w->varea->getDisplayValue(x, 0), want) << c.list << " at " << x;
        }
    }
}

TEST_F(ValueExtractorTest, AnUnsignedViewListsUnsignedValues) {
    // The same stored byte is tried under both readings: "200" keeps pixel 1 and "-56" hides it.
    // The 100 in pixel 2 is hidden both times.
    for (const char* list : {"200", "-56"}) {
        auto view = std::make_shared<zupkg::fund::voxels::ZuUnsignedVoxels>(
            volume(3, 1, 1, Depth::BP8, {0, 200, 100}));
        ZuLumoFrame* w = ZuLumoFrame::create(view, std::string("u"));
        w->openValueExtractor();
        ValueExtractor* ve = w->vextract;
        const int32_t shown200 = w->varea->getDisplayValue(1, 0);
        ve->csvTA->setPlainText(list);
        ve->extractBtn->click();
        const int32_t zero = w->varea->getDisplayValue(0, 0);
        // The view returns 200, never -56.
        EXPECT_EQ(w->varea->getDisplayValue(1, 0), std::string(list) == "200" ? shown200 : zero) << list;
        EXPECT_EQ(w->varea->getDisplayValue(2, 0), zero) << list;
    }
}

TEST_F(ValueExtractorTest, CopyTakesTheWholeTextAndPasteDropsTheTable) {
    ZuLumoFrame* w = window(2, 1, 1, Depth::BP16, {0, 1});
    w->openValueExtractor();
    ValueExtractor* ve = w->vextract;
    ve->csvTA->setPlainText("1,2\n3");
    QTextCursor c = ve->csvTA->textCursor();
    // Selects just the first character. A copy limited to the selection would put "1" on the
    // clipboard instead of the whole text.
    c.setPosition(0);
    c.setPosition(1, QTextCursor::KeepAnchor);
    ve->csvTA->setTextCursor(c);
    ve->copyMI->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "1,2\n3");
    ve->extractBtn->click();
    ASSERT_TRUE(ve->listed.has_value());
    QApplication::clipboard()->setText("7");
    ve->pasteMI->trigger();
    // Paste replaces the whole text, not only the selected character. It drops the parsed list but
    // leaves extraction switched on, the same state as after typing.
    EXPECT_EQ(ve->csvTA->toPlainText().toStdString(), "7");
    EXPECT_FALSE(ve->listed.has_value());
    EXPECT_TRUE(ve->extractOn);
    // Opening again gives the same window.
    w->openValueExtractor();
    EXPECT_EQ(w->vextract, ve);
}

TEST_F(ValueExtractorTest, FailedParseIsReportedAndSwitchesOff) {
    for (const char* bad : {"abc", "1.5>3"}) {
        ZuLumoFrame* w = window(2, 1, 1, Depth::BP16, {0, 5});
        w->openValueExtractor();
        ValueExtractor* ve = w->vextract;
        const int32_t before = w->varea->getDisplayValue(1, 0);
        ve->csvTA->setPlainText(bad);
        // Only the click is captured. The failure must be reported there and not thrown out of the
        // click, or the test would end at that line.
        testing::internal::CaptureStderr();
        ve->extractBtn->click();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ve->extractOn) << bad;
        EXPECT_EQ(ve->extractBtn->text().toStdString(), "extractOff");
        EXPECT_NE(reported.find(bad[0] == 'a' ? "\"abc\"" : "1.5"), std::string::npos) << reported;
        w->flush();
        EXPECT_EQ(w->varea->getDisplayValue(1, 0), before);
        // A good list then works as usual.
        ve->csvTA->setPlainText("0");
        // One click is enough, because the failed one left extraction off. The 5 is not in the
        // list "0", so pixel 1 takes the colour of pixel 0.
        ve->extractBtn->click();
        EXPECT_TRUE(ve->extractOn);
        EXPECT_EQ(w->varea->getDisplayValue(1, 0), w->varea->getDisplayValue(0, 0));
    }
}

TEST_F(ValueExtractorTest, BoxOutsideTheImageIsSkipped) {
    ZuLumoFrame* w = window(3, 2, 1, Depth::BP16, {0, 1, 2});
    w->openValueExtractor();
    ValueExtractor* ve = w->vextract;
    ve->csvTA->setPlainText("1");
    ve->extractBtn->click();
    const int32_t zero = w->varea->getDisplayValue(0, 0);
    // The box sticks out of the 3 by 2 image on all four sides, so it must be cut to the image
    // before pixels are touched.
    EXPECT_NO_THROW(ve->display(*w->varea, zupkg::fund::bbox::ZuBBox2i(-5, -5, 10, 10)));
    // These checks rely on the three values filling the second row too: the 2 is hidden and the
    // listed 1 stays.
    EXPECT_EQ(w->varea->getDisplayValue(2, 1), zero);
    EXPECT_NE(w->varea->getDisplayValue(1, 1), zero);
}

} // namespace
