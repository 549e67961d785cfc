// The value editor: band and real values, the brush on the viewer's image,
// and push / pop of a copy of the whole image.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/ValueEditor.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::winv::ZuDisplayValueSetter;
using zupkg::fund::winv::ZuMemoryValueDuplicationValueSetter;
using zupkg::fund::winv::ZuVoxelArea;
using zupkg::tk::lumo::ValueEditor;

// Follows a value from the editor's text fields into the voxels of an image. The static
// conversions, four bands or one real number to 32 bits, are checked alone first; the later tests
// open an editor on a viewer and share both through the fixture. There paint() stands in for the
// viewer's pointer: it puts a duplicating setter in place for the write, as the plain display
// setter would leave the image untouched. The image starts as zeros and changed() gathers the
// voxels that are no longer zero, so a painted 0 does not appear in it.
TEST(ValueEditorValues, BandsKeepTheirLowBytes) {
    struct Case {
        const char *b3, *b2, *b1, *b0;
        int32_t want;
    };
    // The bands go from the highest byte to the lowest: 1, 2, 3, 4 give 16777216 + 131072 + 768 +
    // 4 = 16909060. Just the low byte of each number counts, so 256 becomes 0 and -1 becomes 255,
    // and nothing spills into the next band.
    const Case cases[] = {
        {"1", "2", "3", "4", 16909060}, {"0", "0", "0", "256", 0},
        {"0", "0", "0", "-1", 255},     {"255", "0", "0", "0", static_cast<int32_t>(0xff000000)},
        {"-1", "-1", "-1", "-1", -1},   {"0", "0", "1", "0", 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueEditor::bandValue(c.b3, c.b2, c.b1, c.b0), c.want)
            << c.b3 << " " << c.b2 << " " << c.b1 << " " << c.b0;
}

TEST(ValueEditorValues, RealsAreTheirSinglePrecisionBits) {
    // The bits were taken from numpy: np.float32(v).view(np.int32).
    const std::pair<const char*, int32_t> cases[] = {
        {"0.5", 1056964608}, {"1e40", 2139095040}, {"-2", -1073741824}, {"0", 0},
        {"1", 1065353216},   {"-1e40", -8388608},
    };
    // 0.5 is 0x3f000000, that is 1056964608. A number too large for single precision is no error
    // but becomes infinity: 1e40 gives 0x7f800000 and -1e40 gives 0xff800000, which is -8388608 as
    // a signed integer.
    for (const auto& [text, bits] : cases)
        EXPECT_EQ(ValueEditor::floatBits(text), bits) << text;
    EXPECT_THROW(ValueEditor::floatBits("half"), jsem::NumberFormatError);
}

class ValueEditorTest : public LumoTest {
protected:
    // A viewer over a 6 x 5 x 2 BP32 image of zeros with its editor open.
    void SetUp() override {
        lmf = window(6, 5, 2, Depth::BP32, {0});
        editor = lmf->openValueEditor();
    }
    ZuVoxelArea& area() { return lmf->displayArea("test"); }
    // As the viewer's pointer handling does it: writes reach the image too.
    void paint(int32_t x, int32_t y, int32_t z) {
        // Kept so that the area can go back to plain display once the stroke is written.
        auto vs = area().getValueSetter();
        area().setValueSetter(std::make_shared<ZuMemoryValueDuplicationValueSetter>(
            std::dynamic_pointer_cast<ZuDisplayValueSetter>(vs)));
        editor->setValue(area(), x, y, z); // the viewer passes its display area
        area().setValueSetter(vs);
    }
    // Looks through all slices, not just the current one, so a stroke on a wrong slice is found
    // too. Being a set, the result does not depend on the order of writing.
    std::set<std::array<int32_t, 3>> changed() {
        std::set<std::array<int32_t, 3>> points;
        for (int32_t z = 0; z < area().zsize(); ++z)
            for (int32_t y = 0; y < area().ysize(); ++y)
                for (int32_t x = 0; x < area().xsize(); ++x)
                    if (area().getValue(x, y, z) != 0) points.insert({x, y, z});
        return points;
    }
    ZuLumoFrame* lmf = nullptr;
    ValueEditor* editor = nullptr;
};

TEST_F(ValueEditorTest, TakesTheBrushFromItsFields) {
    EXPECT_EQ(editor->windowTitle().toStdString(), "LM" + std::to_string(lmf->indexLM()) + ": value edit");
    EXPECT_EQ(lmf->openValueEditor(), editor) << "the open editor is raised, not made again";
    editor->radiusSpn->setValue(3);
    EXPECT_EQ(editor->radius, 3) << "the spinner alone sets the radius";
    editor->b3TF->setText("1");
    editor->b2TF->setText("2");
    editor->b1TF->setText("3");
    editor->b0TF->setText("4");
    editor->actionPerformed(editor->setBandBtn);
    EXPECT_EQ(editor->value, 16909060);
    editor->doubleTF->setText("0.5");
    // The text field itself is the source here, and it must act like the button beside it.
    editor->actionPerformed(editor->doubleTF);
    EXPECT_EQ(editor->value, 1056964608);
    editor->intTF->setText("-7");
    editor->actionPerformed(editor->setIntBtn);
    EXPECT_EQ(editor->value, -7);

    // A text that is no number: reported, the radius taken, the value kept.
    editor->radiusSpn->blockSignals(true);
    editor->radiusSpn->setValue(2);
    editor->radiusSpn->blockSignals(false);
    editor->intTF->setText("12x");
    const std::string message = testsupport::messageOf([&] { editor->perform(editor->setIntBtn); });
    EXPECT_NE(message.find("12x"), std::string::npos) << message;
    EXPECT_EQ(editor->radius, 2);
    EXPECT_EQ(editor->value, -7);
    // From the toolkit's events the failure is reported and stops there.
    testing::internal::CaptureStderr();
    // The choice is global and the call returns the former one, which is put back right after the
    // click.
    const int32_t mode = zupkg::fund::debug::ZuDebug::selectExceptionTreater(1);
    EXPECT_NO_THROW(editor->setIntBtn->click());
    zupkg::fund::debug::ZuDebug::selectExceptionTreater(mode);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("12x"), std::string::npos);
    EXPECT_EQ(editor->value, -7);
}

TEST_F(ValueEditorTest, RadiusOneWritesOneVoxelOfTheGivenSlice) {
    editor->radius = 1;
    editor->value = 9;
    paint(2, 3, 1);
    EXPECT_EQ(changed(), (std::set<std::array<int32_t, 3>>{{2, 3, 1}}));
    // Painting also moves the area to the slice that was written.
    EXPECT_EQ(area().currentZ(), 1);
    // Outside the image: reported, nothing written.
    EXPECT_THROW(paint(6, 0, 1), jsem::IndexError);
    EXPECT_EQ(changed().size(), 1u);
}

TEST_F(ValueEditorTest, RadiiZeroNegativeAndTwo) {
    editor->value = 5;
    editor->radius = -1;
    paint(2, 2, 0);
    EXPECT_TRUE(changed().empty());
    // Called directly, setValue still writes the centre voxel at radius 0; a negative radius
    // writes nothing.
    editor->radius = 0;
    paint(2, 2, 0);
    EXPECT_EQ(changed(), (std::set<std::array<int32_t, 3>>{{2, 2, 0}}));

    // Radius 2 at the corner: the drawer's disc, cut at the border.
    editor->radius = 2;
    paint(0, 0, 1);
    // Same size and depth as the viewer's image, to be filled by the drawer alone and compared
    // with what the editor wrote.
    auto reference = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(6, 5, 2, Depth::BP32);
    ZuLumoFrame* other = ZuLumoFrame::create(reference, std::string("r"));
    // Needed for the reference to receive the disc at all: under the display setter it would stay
    // zero and hold nothing to compare.
    other->getVoxelArea()->setValueSetter(std::make_shared<ZuMemoryValueDuplicationValueSetter>(
        std::dynamic_pointer_cast<ZuDisplayValueSetter>(other->getVoxelArea()->getValueSetter())));
    other->fixZ(1);
    zupkg::tk::Stdlib::ZuDrawer::drawFilledCircle(0, 0, 2, 5, *other);
    // The voxel from the radius-0 stroke on slice 0 is still there, so it belongs to the expected
    // set.
    std::set<std::array<int32_t, 3>> want{{2, 2, 0}};
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            if (reference->getValue(x, y, 1) == 5) want.insert({x, y, 1});
    // The 3 x 3 corner but (2, 2), and the radius-0 voxel.
    EXPECT_EQ(want.size(), 9u);
    EXPECT_EQ(want.count({2, 2, 1}), 0u);
    EXPECT_EQ(changed(), want);
}

TEST_F(ValueEditorTest, PushAndPop) {
    editor->actionPerformed(editor->popBtn);
    EXPECT_TRUE(changed().empty()) << "pop before push does nothing";

    area().setValue(1, 1, 0, 0); // (the display setter leaves the image alone)
    editor->radius = 1;
    editor->value = 4;
    paint(1, 1, 0);
    // The copy is taken while (1, 1, 0) holds 4 and everything else is 0. Both strokes of 8 that
    // follow must be undone by the pop, on either slice.
    editor->actionPerformed(editor->pushBtn);
    editor->value = 8;
    paint(1, 1, 0);
    paint(5, 4, 1);
    editor->actionPerformed(editor->popBtn);
    EXPECT_EQ(area().getValue(1, 1, 0), 4);
    EXPECT_EQ(area().getValue(5, 4, 1), 0);
    // The picture has to match the restored values as well, in the area and in the viewer; only
    // the three colour bytes are compared.
    EXPECT_EQ(area().getDisplayValue(1, 1) & 0xffffff, lmf->getVoxelArea()->getDisplayValue(1, 1) & 0xffffff);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZuDisplayValueSetter>(area().getValueSetter()) != nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZuMemoryValueDuplicationValueSetter>(area().getValueSetter()) ==
                nullptr)
        << "pop puts the display setter back";

    // A smaller image in the area: only the common extent is written.
    auto smaller = volume(3, 2, 1, Depth::BP32, {0});
    area().makeVoxels(*smaller);
    // The copy can be popped more than once. With the brush value at 0, the 4 found below can come
    // only from that copy, whose 6 x 5 x 2 voxels are cut to the area's 3 x 2 x 1.
    editor->value = 0;
    editor->actionPerformed(editor->popBtn);
    EXPECT_EQ(area().xsize(), 3);
    EXPECT_EQ(area().getValue(1, 1, 0), 4);
    EXPECT_EQ(changed().size(), 1u);
}

TEST_F(ValueEditorTest, ClosingClearsTheViewersField) {
    editor->closeFrame();
    // The field is cleared at once, before the editor object itself is deleted.
    EXPECT_EQ(lmf->vedit, nullptr);
    // Runs the deferred deletion now, so that the next opening happens with the old editor gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(lmf->openValueEditor(), nullptr);
}

} // namespace
