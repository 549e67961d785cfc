// The value extractor's two ways of drawing: straight from storage and point
// by point give the same display, byte for byte, over every depth, setter,
// kind of list and box; the storage way is taken exactly where it may be.
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/fund/winv/AreaTestSupport.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/tk/lumo/Cropper.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/ValueExtractor.hpp"

namespace {

using namespace lumotest;
using namespace zupkg::fund::winv;
using zupkg::fund::bbox::ZuBBox2i;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::fund::voxels::ZuUnsignedVoxels;
using zupkg::fund::voxels::ZuVoxels;
using zupkg::tk::lumo::ValueExtractor;

constexpr int32_t kX = 300, kY = 250;

using areatest::range;

// Not the grey setter itself: its own behaviour could be anything.
class OwnGrey : public ZuNormalizedGrayDisplayValueSetter {
public:
    OwnGrey() : ZuNormalizedGrayDisplayValueSetter(-300, 300) {}
};

struct SetterCase {
    const char* name;
    std::function<std::shared_ptr<ZuValueSetter>()> make;
    bool fromStorage; // whether the storage way may draw for it
};

const SetterCase kSetters[] = {
    {"direct display", [] { return std::make_shared<ZuDirectDisplayValueSetter>(); }, true},
    {"grey", [] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(-1000, 2000); }, true},
    // 0 lies outside this range: the hidden colour is not the darkest.
    {"grey above 0", [] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(100, 90); }, true},
    {"masked grey",
     [] {
         auto s = std::make_shared<ZuMaskableNormalizedGrayDisplayValueSetter>(-200, 200);
         s->setBitMask(0x00ff0f);
         return s;
     },
     true},
    {"pseudo colour 1", [] { return std::make_shared<ZuPseudoColor1DisplayValueSetter>(); }, true},
    {"pseudo colour 2",
     [] {
         return std::make_shared<ZuPseudoColor2DisplayValueSetter>(range({-100, 120}));
     },
     true},
    {"pseudo colour 2 reversed",
     [] {
         return std::make_shared<ZuPseudoColor2ReversedDisplayValueSetter>(range({-100, 120}));
     },
     true},
    {"pseudo colour 3",
     [] {
         return std::make_shared<ZuPseudoColor3DisplayValueSetter>(range({-3000, 3000}));
     },
     true},
    {"pseudo colour 4",
     [] {
         return std::make_shared<ZuPseudoColor4DisplayValueSetter>(range({-5, 90}));
     },
     true},
    {"derived grey", [] { return std::make_shared<OwnGrey>(); }, false},
    // Writes 0 into the volume as well: only setValue knows.
    {"direct value", [] { return std::make_shared<ZuDirectValueSetter>(); }, false},
    {"duplication",
     [] {
         return std::make_shared<ZuMemoryValueDuplicationValueSetter>(
             std::make_shared<ZuPseudoColor1DisplayValueSetter>());
     },
     false},
};

struct ImageCase {
    const char* name;
    Depth depth;
    bool unsignedView; // no storage to read: point by point only
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

const ImageCase kImages[] = {
    {"BP1", Depth::BP1, false},     {"BP8", Depth::BP8, false},           {"BP8 unsigned", Depth::BP8, true},
    {"BP16", Depth::BP16, false},   {"BP16 unsigned", Depth::BP16, true}, {"BP32", Depth::BP32, false},
    {"BP64D", Depth::BP64D, false},
};

const char* const kLists[] = {
    "-50>60",                                          // one span
    "0,1,2,4,16,-56,100>120,-3000>-2000,5000",         // many, within a flag table
    "0,5000000,-5000000,7>9,20000000>20000002,64,-20", // too wide for a flag table
    "12>10",                                           // nothing listed: everything hidden
    "0>2000000000",                                    // one huge span
    "-2147483648>2147483647",                          // everything
    "-40000>-1,40000,200",                             // the negative half
};

const ZuBBox2i kBoxes[] = {
    ZuBBox2i(0, 0, kX - 1, kY - 1),
    ZuBBox2i(-20, -7, kX + 40, kY + 3),
    ZuBBox2i(30, 40, 70, 45),
    ZuBBox2i(60, 50, 10, 20), // reversed: nothing
    ZuBBox2i(kX - 1, 0, kX + 5, kY - 1),
};

// Two slices of smooth values with noise over a wide range, so that each
// depth wraps them its own way; a real image also holds NaN and the
// infinities on the drawn slice. Made once a depth; each call a copy.
std::shared_ptr<ZuVoxels> image(const ImageCase& c) {
    static std::map<Depth, std::shared_ptr<ZuMemoryVoxelBufferm>> made;
    auto& base = made[c.depth];
    if (!base) {
        std::mt19937 rng(11);
        std::uniform_int_distribution<int32_t> noise(-60, 60);
        std::vector<double> values(static_cast<size_t>(kX) * kY * 2);
        for (size_t i = 0; i < values.size(); ++i) {
            const double x = static_cast<double>(i % kX), y = static_cast<double>(i / kX % kY);
            values[i] =
                (std::sin(x / 23.0) * 3000 + std::cos(y / 17.0) * 1500 + noise(rng)) / (i % 7 == 0 ? 2.7 : 1);
        }
        base = volume(kX, kY, 2, c.depth, values);
        if (c.depth == Depth::BP64D) {
            base->setDoubleValue(0, 0, 1, std::numeric_limits<double>::quiet_NaN());
            base->setDoubleValue(1, 0, 1, std::numeric_limits<double>::infinity());
            base->setDoubleValue(2, 0, 1, -std::numeric_limits<double>::infinity());
            base->setDoubleValue(3, 0, 1, 1e12);
        }
    }
    auto copy = std::make_shared<ZuMemoryVoxelBufferm>(*base);
    if (c.unsignedView) return std::make_shared<ZuUnsignedVoxels>(copy);
    return copy;
}

class ValueExtractorPaths : public LumoTest {
protected:
    ValueExtractor* extractor(const std::string& list) {
        if (owner_ == nullptr) {
            owner_ = window(2, 1, 1, Depth::BP16, {0, 1});
            owner_->openValueExtractor();
        }
        ValueExtractor* ve = owner_->vextract;
        ve->listed = ValueExtractor::parseEffectiveValues(list);
        ve->extractOn = true;
        return ve;
    }

private:
    ZuLumoFrame* owner_ = nullptr;
};

// One image and one setter a test, so that each stays short under a sanitizer.
class ValueExtractorPathsOf : public ValueExtractorPaths,
                              public testing::WithParamInterface<std::tuple<ImageCase, size_t>> {};

TEST_P(ValueExtractorPathsOf, StorageAndPointByPointDrawTheSame) {
    const ImageCase& img = std::get<0>(GetParam());
    const SetterCase& s = kSetters[std::get<1>(GetParam())];
    for (const char* list : kLists) {
        ValueExtractor* ve = extractor(list);
        for (const ZuBBox2i& box : kBoxes) {
            SCOPED_TRACE(std::string(img.name) + ", " + s.name + ", \"" + list + "\", box (" +
                         std::to_string(box.x0) + ", " + std::to_string(box.y0) + ", " +
                         std::to_string(box.x1) + ", " + std::to_string(box.y1) + ")");
            // Each area its own image: some setters write 0 into it.
            auto a = image(img), b = image(img);
            ZuVoxelArea byStorage(a, s.make()), byPoint(b, s.make());
            for (ZuVoxelArea* area : {&byStorage, &byPoint}) {
                area->fixZ(1);
                area->setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
            }
            ASSERT_EQ(byStorage.displayBuffer(), byPoint.displayBuffer());
            const std::vector<uint32_t> refreshed = byStorage.displayBuffer();
            const bool drawn = ve->displayFromStorage(byStorage, box);
            EXPECT_EQ(drawn, s.fromStorage && !img.unsignedView);
            if (!drawn) {
                EXPECT_EQ(byStorage.displayBuffer(), refreshed) << "drew, yet said it did not";
                ve->displayPointByPoint(byStorage, box);
            }
            ve->displayPointByPoint(byPoint, box);
            ASSERT_EQ(byStorage.displayBuffer(), byPoint.displayBuffer());
            for (int32_t z = 0; z < 2; ++z)
                for (int32_t y = 0; y < kY; y += 7)
                    for (int32_t x = 0; x < kX; x += 3)
                        ASSERT_EQ(a->getValue(x, y, z), b->getValue(x, y, z)) << x << "," << y << "," << z;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ValueExtractorPathsOf,
                         testing::Combine(testing::ValuesIn(kImages),
                                          testing::Range(size_t{0}, std::size(kSetters))),
                         [](const testing::TestParamInfo<std::tuple<ImageCase, size_t>>& info) {
                             std::string name = std::string(std::get<0>(info.param).name) + " " +
                                                kSetters[std::get<1>(info.param)].name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST_F(ValueExtractorPaths, ListsHideWhatTheyShould) {
    // The comparison above would pass if neither way hid anything: count
    // what the storage way hides on a 16-bit image against the listed test.
    ValueExtractor* ve = extractor("0,1,2,4,16,-56,100>120,-3000>-2000,5000");
    auto v = image(ImageCase{"BP16", Depth::BP16, false});
    ZuVoxelArea area(v, std::make_shared<ZuDirectDisplayValueSetter>());
    area.fixZ(1);
    // Colour 0x777777 marks what was not written.
    area.displayBuffer().assign(static_cast<size_t>(kX) * kY, 0x777777);
    ASSERT_TRUE(ve->displayFromStorage(area, ZuBBox2i(0, 0, kX - 1, kY - 1)));
    int32_t hidden = 0;
    for (int32_t y = 0; y < kY; ++y)
        for (int32_t x = 0; x < kX; ++x) {
            const int32_t value = v->getValue(x, y, 1);
            const bool listed = value == 0 || value == 1 || value == 2 || value == 4 || value == 16 ||
                                value == -56 || (value >= 100 && value <= 120) ||
                                (value >= -3000 && value <= -2000) || value == 5000;
            const uint32_t shown = area.displayBuffer()[static_cast<size_t>(x + y * kX)];
            ASSERT_EQ(shown, listed ? 0x777777u : 0u) << x << "," << y << " value " << value;
            hidden += listed ? 0 : 1;
        }
    EXPECT_GT(hidden, 0);
    EXPECT_LT(hidden, kX * kY);
}

TEST_F(ValueExtractorPaths, AFailingSetterFailsThePointByPointWay) {
    // A short range: setValue fails at the first hidden point, and the
    // storage way, which cannot promise a colour, leaves it to that.
    ValueExtractor* ve = extractor("5");
    auto v = volume(4, 3, 1, Depth::BP16, {1, 5, 7});
    ZuVoxelArea area(v, std::make_shared<ZuNormalizedGrayDisplayValueSetter>(-10, 10));
    area.setValueSetter(std::make_shared<ZuNormalizedGrayDisplayValueSetter>(range({3})));
    const std::vector<uint32_t> before = area.displayBuffer();
    EXPECT_FALSE(ve->displayFromStorage(area, ZuBBox2i(0, 0, 3, 2)));
    EXPECT_EQ(area.displayBuffer(), before);
    EXPECT_THROW(ve->display(area, ZuBBox2i(0, 0, 3, 2)), jsem::IndexError);
}

TEST_F(ValueExtractorPaths, AWholeViewerRefreshMatchesThePointByPointWay) {
    // The viewer's own refresh (grey range, then the extractor) against the
    // same image drawn point by point through its setter.
    ZuLumoFrame* w = ZuLumoFrame::create(image(ImageCase{"BP16", Depth::BP16, false}), std::string("t"));
    w->openValueExtractor();
    ValueExtractor* ve = w->vextract;
    ve->csvTA->setPlainText("-3000>-1000,5,7,9,11,13,15,17,19,100>2000");
    ve->extractBtn->click();
    ASSERT_TRUE(ve->extractOn);
    w->flush();
    ZuVoxelArea byPoint(image(ImageCase{"BP16", Depth::BP16, false}), w->varea->getValueSetter());
    byPoint.fixZ(w->varea->currentZ());
    byPoint.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    ve->displayPointByPoint(byPoint, *w->varea->getClipBox());
    EXPECT_EQ(w->varea->displayBuffer(), byPoint.displayBuffer());
}

TEST_F(ValueExtractorPaths, SynchronisedViewersMovedToAnotherSliceStayExact) {
    // A slice change through the other viewer redraws the cropped box of
    // the extracting one on the new slice.
    std::vector<double> values(100 * 80 * 2);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> pick(-40, 40);
    for (double& v : values)
        v = pick(rng);
    ZuLumoFrame* w = window(100, 80, 2, Depth::BP16, values);
    ZuLumoFrame* twin = window(100, 80, 2, Depth::BP16, values);
    for (ZuLumoFrame* f : {w, twin})
        f->setSynchronization(true);
    w->openCropper();
    w->croper->setXYZ(10, 20, 50, 60);
    w->croper->cropBtn->click();
    w->openValueExtractor();
    w->vextract->csvTA->setPlainText("-40>-30,0,2,4,6,8,10>20");
    w->vextract->extractBtn->click();
    ASSERT_TRUE(w->vextract->extractOn);
    twin->fixZ(1);
    ASSERT_EQ(w->varea->currentZ(), 1);
    ZuVoxelArea byPoint(volume(100, 80, 2, Depth::BP16, values), w->varea->getValueSetter());
    byPoint.fixZ(1);
    byPoint.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    const ZuBBox2i box = *w->varea->getClipBox();
    w->vextract->displayPointByPoint(byPoint, box);
    int32_t hidden = 0;
    for (int32_t y = box.y0; y <= box.y1; ++y)
        for (int32_t x = box.x0; x <= box.x1; ++x) {
            ASSERT_EQ(w->varea->getDisplayValue(x, y), byPoint.getDisplayValue(x, y)) << x << "," << y;
            hidden += w->varea->getDisplayValue(x, y) == twin->varea->getDisplayValue(x, y) ? 0 : 1;
        }
    // The twin shows everything.
    EXPECT_GT(hidden, 0);
}

} // namespace
