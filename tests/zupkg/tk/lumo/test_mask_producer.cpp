// The mask producer: the brush on the mask, MI save and load (a failed load
// keeps the painted mask, a dropped file's directory lacks its separator),
// the pointer label, the rotated copy, and the setters left behind when the
// producer and the overlayer close in either order.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "support/TestSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/MaskOverlayer.hpp"
#include "zupkg/tk/lumo/MaskProducer.hpp"
#include "zupkg/tk/lumo/MaskProducerWindow.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::winv::ZuVoxelArea;
using zupkg::tk::lumo::MaskProducerWindow;
using Points = std::set<std::array<int32_t, 4>>; // x, y, z, label

// Collects the non-zero voxels with their labels, so that masks compare by content and a failure
// lists the points. The size of the mask is not part of the result and needs its own check.
Points labelled(const zupkg::fund::voxels::ZuConstVoxels& m) {
    Points p;
    for (int32_t z = 0; z < m.zsize(); ++z)
        for (int32_t y = 0; y < m.ysize(); ++y)
            for (int32_t x = 0; x < m.xsize(); ++x)
                if (m.getValue(x, y, z) != 0) p.insert({x, y, z, m.getValue(x, y, z)});
    return p;
}

class ProducerTest : public LumoTest {
protected:
    void SetUp() override {
        // The four values repeat along the volume, and as 40 is a multiple of 4 the value depends
        // on x alone: x = 15 and x = 19 both hold 200.
        lmf = window(40, 36, 3, Depth::BP16, {0, 50, 100, 200});
        mp = lmf->openMaskProducer();
    }
    ZuVoxelArea& area() { return lmf->displayArea("test"); }
    // Goes through the spin boxes, which clamp to their limits, and relies on their change signals
    // to reach the brush. The label stays in force for later strokes until it is set again.
    void brush(int32_t radius, int32_t label) {
        mp->radiusSpn->setValue(radius);
        mp->labelSpn->setValue(label);
    }
    testsupport::TempDir dir;
    ZuLumoFrame* lmf = nullptr;
    MaskProducerWindow* mp = nullptr;
};

TEST_F(ProducerTest, MakesAnEmptyMaskOfTheViewersSize) {
    EXPECT_EQ(mp->windowTitle().toStdString(), "LM" + std::to_string(lmf->indexLM()) + ": mask produce");
    EXPECT_EQ(lmf->openMaskProducer(), mp);
    ASSERT_NE(mp->mask(), nullptr);
    EXPECT_EQ(mp->mask()->xsize(), 40);
    EXPECT_EQ(mp->mask()->zsize(), 3);
    EXPECT_EQ(mp->mask()->depth(), Depth::BP8);
    EXPECT_TRUE(labelled(*mp->mask()).empty());
    // The viewer and the window share one image object, so a stroke made through the window is at
    // once in the viewer's mask.
    EXPECT_EQ(lmf->maskp->maskImg, mp->mask());
    EXPECT_EQ(mp->radiusSpn->maximum(), 84);
    // 127 is the largest value a signed 8-bit voxel holds; a higher label would read back
    // negative.
    EXPECT_EQ(mp->labelSpn->maximum(), 127);
}

TEST_F(ProducerTest, BrushRadiiAndErasing) {
    mp->setValue(*lmf, 10, 20, 1);
    EXPECT_TRUE(labelled(*mp->mask()).empty()) << "radius 0 paints nothing";
    brush(1, 5);
    mp->setValue(*lmf, 10, 20, 1);
    EXPECT_EQ(labelled(*mp->mask()), (Points{{10, 20, 1, 5}}));
    // The columns run from 0 to 39, so x = 40 is the first one outside.
    EXPECT_THROW(mp->setValue(*lmf, 40, 0, 1), jsem::IndexError);

    // Radius 3: the drawer's disc on that slice only.
    brush(3, 7);
    mp->setValue(*lmf, 30, 8, 2);
    // The expected mask is built separately with the drawer. It needs the point painted earlier on
    // slice 1, since the whole masks are compared, and fixZ(2) because the drawer works on the
    // current slice.
    ZuMappedImage disc(40, 36, 3, Depth::BP8);
    disc.setValue(10, 20, 1, 5);
    disc.fixZ(2);
    zupkg::tk::Stdlib::ZuDrawer::drawFilledCircle(30, 8, 3, 7, disc);
    EXPECT_EQ(labelled(*mp->mask()), labelled(disc));
    // Makes sure the equality above compared a real disc and not two nearly empty masks.
    EXPECT_GT(labelled(disc).size(), 20u);

    brush(3, 0);
    mp->setValue(*lmf, 30, 8, 2);
    EXPECT_EQ(labelled(*mp->mask()), (Points{{10, 20, 1, 5}})) << "label 0 erases";

    // Edit mode is on at first, so one press turns it off. The single point left is the earlier
    // one on slice 1.
    mp->actionPerformed(mp->editModeONBtn);
    EXPECT_EQ(mp->editModeONBtn->text().toStdString(), "editMode:OFF");
    brush(1, 9);
    mp->setValue(*lmf, 0, 0, 0);
    EXPECT_EQ(labelled(*mp->mask()).size(), 1u) << "edit mode off paints nothing";
}

TEST_F(ProducerTest, TintsTheGreyAndShowsTheLabelUnderThePointer) {
    brush(1, 5);
    mp->setValue(*lmf, 12, 34, 0);
    mp->setValue(*lmf, 15, 34, 0);
    lmf->fixZ(0);
    lmf->flush();
    // Label 5 keeps magenta: the grey of 200 ANDed with 0xff00ff.
    const int32_t g = area().getDisplayValue(15, 34) & 0xffffff;
    // A black pixel would pass the green test below without any tint, so it is ruled out first.
    ASSERT_NE(g, 0);
    EXPECT_EQ(g & 0x00ff00, 0);
    EXPECT_EQ(g, (area().getDisplayValue(19, 34) & 0xffffff & 0xff00ff)) << "19 holds 200 too, unlabelled";
    mp->showLabelAt(12, 34, 0);
    EXPECT_EQ(mp->labelLbl->text().toStdString(), "label(12,34,0)=5");
    mp->actionPerformed(mp->showBtn);
    lmf->flush();
    EXPECT_NE(area().getDisplayValue(15, 34) & 0x00ff00, 0) << "show off: the plain grey";
    // Another setter installed since: "show" leaves it alone.
    auto other = std::make_shared<zupkg::fund::winv::ZuPseudoColor1DisplayValueSetter>();
    area().setValueSetter(other);
    // This press would switch the tint on again, but the area now belongs to another setter, which
    // must not be replaced.
    mp->actionPerformed(mp->showBtn);
    EXPECT_EQ(area().getValueSetter(), other);
}

TEST_F(ProducerTest, SaveAndLoadRoundTrip) {
    brush(3, 4);
    mp->setValue(*lmf, 5, 5, 2);
    const Points painted = labelled(*mp->mask());
    // The upper-case name checks that the ending is recognised whatever its case.
    for (const char* name : {"m.mi", "m.MI.GZ"}) {
        mp->saveFile(dir.path().string() + "/", name);
        const bool gz = std::string(name).ends_with("GZ");
        // gzip -t succeeds only on a valid gzip file, so this demands compression for the second
        // name and a plain file for the first.
        EXPECT_EQ(testsupport::runCommand({"gzip", "-t", dir.file(name)}).status == 0, gz) << name;
        brush(3, 0);
        // The mask is erased before loading, so the points found afterwards must come from the
        // file.
        mp->setValue(*lmf, 5, 5, 2);
        ASSERT_TRUE(labelled(*mp->mask()).empty());
        mp->openFile(dir.path().string() + "/", name);
        EXPECT_EQ(labelled(*mp->mask()), painted) << name;
        EXPECT_EQ(mp->mask()->xsize(), 40);
    }
    // A failed load keeps the painted mask.
    const auto kept = mp->mask();
    EXPECT_ANY_THROW(mp->openFile(dir.path().string() + "/", "missing.mi"));
    testsupport::writeAll(dir.file("junk.mi"), "junk");
    EXPECT_ANY_THROW(mp->openFile(dir.path().string() + "/", "junk.mi"));
    EXPECT_EQ(mp->mask(), kept);
    EXPECT_EQ(labelled(*mp->mask()), painted);
    // A dropped file's directory has no trailing separator.
    brush(3, 0);
    mp->setValue(*lmf, 5, 5, 2);
    mp->openFile(dir.path().string(), "m.mi");
    EXPECT_EQ(labelled(*mp->mask()), painted);
}

TEST_F(ProducerTest, TheRotatedCopyGetsTheRotatedMask) {
    brush(1, 6);
    mp->setValue(*lmf, 3, 1, 0);
    // The mirror maps x to 40 - 1 - x, so the point at x = 3 lands at 36 while y and z stay.
    ZuLumoFrame* turned = lmf->transformLMWindow(zupkg::tk::Stdlib::ZuLib::T_DIR_MXYZ, std::string("m"));
    ASSERT_TRUE(turned->maskp && turned->maskp->maskImg);
    // Mirrored in x: (3, 1) goes to (36, 1).
    EXPECT_EQ(labelled(*turned->maskp->maskImg), (Points{{36, 1, 0, 6}}));
    // With a producer window of its own, painting the turned mask.
    ASSERT_NE(turned->maskProducer, nullptr);
    EXPECT_EQ(turned->maskProducer->mask(), turned->maskp->maskImg);
    turned->maskProducer->radius = 1;
    turned->maskProducer->label = 2;
    turned->maskProducer->setValue(*turned, 0, 0, 0);
    EXPECT_EQ(labelled(*turned->maskp->maskImg), (Points{{0, 0, 0, 2}, {36, 1, 0, 6}}));
    EXPECT_EQ(labelled(*mp->mask()), (Points{{3, 1, 0, 6}})) << "the first mask is its own";
}

TEST_F(ProducerTest, ClosingWithTheOverlayerInEitherOrderLeavesAWorkingGrey) {
    // The producer opened by SetUp is closed and deleted first, so that the setter and the two
    // greys recorded below are those of the bare viewer.
    mp->closeFrame();
    EXPECT_EQ(lmf->maskProducer, nullptr);
    EXPECT_EQ(lmf->maskp, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    lmf->flush();
    const auto original = area().getValueSetter();
    const int32_t plain[] = {area().getDisplayValue(1, 0), area().getDisplayValue(3, 0)};
    // The overlayer opens first and the producer on top of it. Closing the producer first unwinds
    // the setters in reverse, which must end at the original. In the other order the overlayer
    // closes beneath the producer, and what is checked is the grey shown.
    for (const bool producerFirst : {true, false}) {
        auto* ov = lmf->openMaskOverlayer();
        auto* p = lmf->openMaskProducer();
        p->radius = 1;
        p->label = 1;
        // Labels the first pixel that is compared below, so a tint left behind would show there.
        p->setValue(*lmf, 1, 0, 0);
        if (producerFirst) {
            p->closeFrame();
            ov->closeFrame();
            EXPECT_EQ(area().getValueSetter(), original);
        } else {
            ov->closeFrame();
            p->closeFrame();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lmf->fixZ(0);
        lmf->flush();
        EXPECT_EQ(area().getDisplayValue(1, 0), plain[0]) << producerFirst;
        EXPECT_EQ(area().getDisplayValue(3, 0), plain[1]) << producerFirst;
        // Gives the second pass the same starting setter as the first.
        area().setValueSetter(original);
    }
}

} // namespace
