// The min/max value setter: filling the fields from the image, signed and
// unsigned, and applying them to one viewer or to every synchronised one.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/MinMaxValueSetter.hpp"

namespace {

using namespace lumotest;
using zupkg::tk::lumo::MinMaxValueSetter;

class MinMaxSetterTest : public LumoTest {};

// Reads the range from the two grey bars, the lower end first.
std::pair<int32_t, int32_t> greyRange(ZuLumoFrame* w) {
    return {w->contrl->grgb[0]->contBar1->value(), w->contrl->grgb[0]->contBar2->value()};
}

TEST_F(MinMaxSetterTest, FillsFromTheImageUnsignedThenSigned) {
    struct Case {
        Depth depth;
        std::vector<double> values;
        std::string firstMin, firstMax, secondMin, secondMax;
    };
    // As unsigned 16-bit, -5 reads as 65536 - 5 = 65531, which makes 300 the minimum; signed, the
    // order is -5, 300. The 8-bit values 200, 250 and 255 read as -56, -6 and -1 when signed. The
    // real maximum 7.25 is shown without its fraction, as 7.
    const Case cases[] = {
        {Depth::BP16, {-5, 300}, "300", "65531", "-5", "300"},
        // The search starts at the depth's limits: 127 stays the minimum.
        {Depth::BP8, {200, 250, 255}, "127", "255", "-56", "-1"},
        // A real image starts both searches at 0.
        {Depth::BP64D, {3.5, 7.25}, "0", "7", "0", "7"},
    };
    for (const Case& c : cases) {
        ZuLumoFrame* w = window(static_cast<int32_t>(c.values.size()), 1, 1, c.depth, c.values);
        w->openMinMaxValueSetter();
        MinMaxValueSetter* s = w->mmvsetter;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->title(), "LM" + std::to_string(w->indexLM()) + ": set min/max values");
        EXPECT_EQ(s->signedTypeBtn->text().toStdString(), "signed");
        // The button shows the current mode. A click switches the mode first and then fills the
        // fields by it, so the first click gives the unsigned range and the second the signed one.
        s->signedTypeBtn->click();
        EXPECT_EQ(s->signedTypeBtn->text().toStdString(), "unsigned");
        EXPECT_EQ(s->minValueTF->text().toStdString(), c.firstMin);
        EXPECT_EQ(s->maxValueTF->text().toStdString(), c.firstMax);
        s->signedTypeBtn->click();
        EXPECT_EQ(s->signedTypeBtn->text().toStdString(), "signed");
        EXPECT_EQ(s->minValueTF->text().toStdString(), c.secondMin);
        EXPECT_EQ(s->maxValueTF->text().toStdString(), c.secondMax);
    }
}

TEST_F(MinMaxSetterTest, ApplyAloneRedrawsAtOnce) {
    ZuLumoFrame* w = window(3, 1, 1, Depth::BP16, {0, 50, 100});
    w->openMinMaxValueSetter();
    MinMaxValueSetter* s = w->mmvsetter;
    // The two pixels must differ beforehand, or their equality after the click would prove
    // nothing.
    EXPECT_NE(w->varea->getDisplayValue(1, 0), w->varea->getDisplayValue(2, 0));
    s->minValueTF->setText("0");
    s->maxValueTF->setText("50");
    s->setBtn->click();
    EXPECT_EQ(greyRange(w), std::make_pair(0, 50));
    // 50 and 100 both at the top of the new range, shown without another redraw.
    EXPECT_EQ(w->varea->getDisplayValue(1, 0), w->varea->getDisplayValue(2, 0));
    // The bottom pixel still differs, so the picture has not simply become one flat shade.
    EXPECT_NE(w->varea->getDisplayValue(0, 0), w->varea->getDisplayValue(1, 0));
}

TEST_F(MinMaxSetterTest, EnterInEitherFieldAppliesBoth) {
    for (int field = 0; field < 2; ++field) {
        // A new viewer for each field keeps the range set by the first pass from satisfying the
        // second.
        ZuLumoFrame* w = window(3, 1, 1, Depth::BP16, {0, 50, 100});
        w->openMinMaxValueSetter();
        MinMaxValueSetter* s = w->mmvsetter;
        s->minValueTF->setText("7");
        s->maxValueTF->setText("70");
        QTest::keyClick(field == 0 ? s->minValueTF : s->maxValueTF, Qt::Key_Return);
        EXPECT_EQ(greyRange(w), std::make_pair(7, 70)) << "field " << field;
    }
}

TEST_F(MinMaxSetterTest, BadFieldChangesNothing) {
    ZuLumoFrame* w = window(3, 1, 1, Depth::BP16, {0, 50, 100});
    w->openMinMaxValueSetter();
    MinMaxValueSetter* s = w->mmvsetter;
    const auto before = greyRange(w);
    for (const char* bad : {"12.5", "", "x"}) {
        // The minimum is valid and just the maximum is bad. An unchanged range therefore shows
        // that both fields are parsed before either one is applied.
        s->minValueTF->setText("1");
        s->maxValueTF->setText(bad);
        // Called directly, apply() lets the exception out. The click below goes through the
        // button's handler instead, which reports the error, naming the field, and does not throw.
        EXPECT_THROW(s->apply(), jsem::NumberFormatError) << bad;
        testing::internal::CaptureStderr();
        s->setBtn->click();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_NE(reported.find("maxValue"), std::string::npos) << reported;
        EXPECT_EQ(greyRange(w), before) << bad;
    }
}

TEST_F(MinMaxSetterTest, SynchronisedViewersOfOtherDepthsGetTheRange) {
    ZuLumoFrame* a = window(2, 1, 1, Depth::BP16, {0, 1000});
    ZuLumoFrame* b = window(2, 1, 1, Depth::BP8, {0, 100});
    ZuLumoFrame* c = window(2, 1, 1, Depth::BP32, {0, 1});
    ZuLumoFrame* alone = window(2, 1, 1, Depth::BP16, {0, 5});
    for (ZuLumoFrame* w : {a, b, c})
        w->setSynchronization(true);
    const auto aloneBefore = greyRange(alone);
    const int32_t shownBefore = a->varea->getDisplayValue(0, 0);
    // The setter is opened from the 8-bit viewer, whose own maximum is 100. The 1000 expected
    // below comes from viewer a, so the search has to cover the synchronised images together.
    b->openMinMaxValueSetter();
    MinMaxValueSetter* s = b->mmvsetter;
    s->signedTypeBtn->click(); // unsigned over the three images
    EXPECT_EQ(s->minValueTF->text().toStdString(), "0");
    s->signedTypeBtn->click();
    EXPECT_EQ(s->maxValueTF->text().toStdString(), "1000");
    // A negative minimum shows that the range reaches viewers of three depths unchanged. The
    // viewer left out of the synchronisation must keep its own.
    s->minValueTF->setText("-3");
    s->maxValueTF->setText("30");
    s->setBtn->click();
    for (ZuLumoFrame* w : {a, b, c})
        EXPECT_EQ(greyRange(w), std::make_pair(-3, 30));
    EXPECT_EQ(greyRange(alone), aloneBefore);
    // The setter redraws none of them itself; the moved grey bars bring the
    // new range to the display, the same as a redraw does.
    const int32_t shownAfter = a->varea->getDisplayValue(0, 0);
    // If the flush changed the pixel, the display would have been out of date before it. The value
    // 0 also has to change shade, as it now lies a little above the bottom of -3..30.
    a->flush();
    EXPECT_EQ(a->varea->getDisplayValue(0, 0), shownAfter);
    EXPECT_NE(shownAfter, shownBefore);
}

TEST_F(MinMaxSetterTest, CloseClearsTheViewersField) {
    ZuLumoFrame* w = window(2, 1, 1, Depth::BP16, {0, 1});
    w->openMinMaxValueSetter();
    MinMaxValueSetter* s = w->mmvsetter;
    w->openMinMaxValueSetter();
    EXPECT_EQ(w->mmvsetter, s);
    // Opening again reuses the setter that mmvsetter points to, so closing has to reset that
    // pointer to null.
    s->closeFrame();
    EXPECT_EQ(w->mmvsetter, nullptr);
}

} // namespace
