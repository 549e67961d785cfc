// The display area: set-up, its buffers and their checked indices, slices,
// pointer mapping, refused operations, and its picture read back from the
// screen (blocks of equal pixels, one-column and reversed clip boxes).
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/winv/AreaTestSupport.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

namespace {

using namespace zupkg::fund::winv;
using areatest::Depth;
using areatest::grabbed;
using areatest::screenColour;
using areatest::volume;

// Slice 0 is 4 x 3, so the display buffer holds 12 entries and the default clip box is 0 0 3 2:
// its corners are inclusive, the far one being size minus one.
TEST(VoxelArea, SetsUpWithDefaults) {
    auto grey = volume(4, 3, 2, Depth::BP16, {-20, 5, 300});
    ZuVoxelArea area(grey);
    EXPECT_EQ(area.currentZ(), 0);
    EXPECT_EQ(area.sizeHint(), QSize(4, 3));
    EXPECT_EQ(area.displayBuffer().size(), 12u);
    const ZuBBox2i& box = *area.getClipBox();
    EXPECT_EQ(box.toString(), "0 0 3 2");
    // The depth picks the default setter: BP16 gets the normalising grey one, while BP32 below
    // gets the direct one, which hands the stored packed colour on unchanged.
    auto* setter = dynamic_cast<ZuNormalizedGrayDisplayValueSetter*>(area.getValueSetter().get());
    ASSERT_NE(setter, nullptr);
    EXPECT_EQ(*setter->getMinMaxValues(), (std::vector<int32_t>{-20, 300}));
    // slice 0 is computed at set-up: -20 black, 300 white, 5 at 19.92 -> 20
    EXPECT_EQ(area.getDisplayValue(0, 0), 0);
    EXPECT_EQ(area.getDisplayValue(1, 0), 20 * 0x010101);
    EXPECT_EQ(area.getDisplayValue(2, 0), 0xffffff);

    auto colour = volume(2, 2, 1, Depth::BP32, {0x0000ff, 0x123456});
    ZuVoxelArea direct(colour, QSize(40, 30));
    EXPECT_NE(dynamic_cast<ZuDirectDisplayValueSetter*>(direct.getValueSetter().get()), nullptr);
    EXPECT_EQ(direct.sizeHint(), QSize(40, 30));
    EXPECT_EQ(direct.getDisplayValue(1, 0), 0x123456);
    // an empty size takes the image's
    ZuVoxelArea sized(colour, QSize(0, 30));
    EXPECT_EQ(sized.sizeHint(), QSize(2, 2));
}

TEST(VoxelArea, SharesTheVolumeAndTheClipBox) {
    auto v = volume(4, 4, 1, Depth::BP8, {1, 2, 3});
    auto box = std::make_shared<ZuBBox2i>(1, 1, 2, 2);
    ZuVoxelArea a(v, nullptr, nullptr, box, QSize());
    ZuVoxelArea b(v, nullptr, nullptr, box, QSize());
    EXPECT_EQ(a.getClipBox(), b.getClipBox());
    // The area keeps the caller's pointer, not a copy of the box, so an edit made through box
    // shows up in a. The same holds for the volume, whose address the buffer handle gives back.
    box->x1 = 3;
    EXPECT_EQ(a.getClipBox()->x1, 3);
    auto handle = a.getBuffer();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<zupkg::fund::voxels::ZuVoxels>>(handle));
    EXPECT_EQ(std::get<std::shared_ptr<zupkg::fund::voxels::ZuVoxels>>(handle).get(), v.get());
    auto previous = a.setClipBox(std::make_shared<ZuBBox2i>(0, 0, 0, 0));
    EXPECT_EQ(previous, box);
    // a missing box or setter would break every later refresh and paint
    EXPECT_THROW(a.setClipBox(nullptr), jsem::NullReference);
    // The refused null must leave the earlier state in place: this is still the box set just
    // before, and the setter below is checked the same way.
    EXPECT_EQ(a.getClipBox()->toString(), "0 0 0 0");
    auto setter = a.getValueSetter();
    EXPECT_THROW(a.setValueSetter(nullptr), jsem::NullReference);
    EXPECT_EQ(a.getValueSetter(), setter);
    EXPECT_NO_THROW(a.flush());
}

// The index is x + 4 * y on this 4 x 3 area and only the result is checked against 0..11. So (5,
// 0) gives 5, which is (1, 1), and (-1, 1) gives 3, which is (3, 0). A caller wanting per-axis
// checks has to make them itself.
TEST(VoxelArea, ChecksOnlyTheFlatDisplayIndex) {
    auto v = volume(4, 3, 1, Depth::BP32, {0});
    ZuVoxelArea area(v);
    area.setDisplayValue(5, 0, 0x42); // past the row's end: the next row
    EXPECT_EQ(area.getDisplayValue(1, 1), 0x42);
    area.setDisplayValue(-1, 1, 0x43);
    EXPECT_EQ(area.getDisplayValue(3, 0), 0x43);
    // The flat indices are 12, 12, -1 and -4. The last pair is there for the arithmetic: its sum
    // does not fit in 32 bits and still has to be refused.
    const std::pair<int32_t, int32_t> outside[] = {{0, 3}, {12, 0}, {-1, 0}, {0, -1}, {INT32_MAX, INT32_MAX}};
    for (auto [x, y] : outside) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_THROW(area.setDisplayValue(x, y, 1), jsem::IndexError);
        EXPECT_THROW(area.getDisplayValue(x, y), jsem::IndexError);
    }
}

TEST(VoxelArea, RefreshSkipsPointsOutsideTheVolume) {
    auto v = volume(3, 2, 1, Depth::BP32, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    ZuVoxelArea area(v);
    // Set-up has already filled the buffer, so it is cleared first; otherwise the colours found
    // below would not prove that this refresh wrote them.
    area.displayBuffer().assign(6, 0);
    // The box covers 16 x 16 points of which only 6 lie in the 3 x 2 volume. The display index
    // alone would let (-1, 1) through as (2, 0), so the refresh has to skip by coordinates.
    const ZuBBox2i wide(-5, -5, 10, 10);
    EXPECT_NO_THROW(area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(&wide));
    EXPECT_EQ(area.displayBuffer(), (std::vector<uint32_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    // a reversed box is empty for the refresh
    area.displayBuffer().assign(6, 0);
    const ZuBBox2i reversed(2, 0, 0, 1);
    area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(&reversed);
    EXPECT_EQ(area.displayBuffer(), std::vector<uint32_t>(6, 0));
    // a setter of our own takes the per-voxel road, with the same skipping
    class Counting : public ZuDirectDisplayValueSetter {
    public:
        int calls = 0;
        // The count shows that the refresh really calls the override for a derived setter. A
        // shortcut taken for everything that is a ZuDirectDisplayValueSetter would fill the buffer
        // correctly but leave calls at 0.
        void setValue(ZuVoxelArea& a, int32_t x, int32_t y, int32_t z, int32_t value) override {
            ++calls;
            ZuDirectDisplayValueSetter::setValue(a, x, y, z, value);
        }
    };
    auto counting = std::make_shared<Counting>();
    area.setValueSetter(counting);
    area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(&wide);
    EXPECT_EQ(counting->calls, 6);
}

TEST(VoxelArea, AnImageOpenedAsAFileDrawsAsItsStoragePointByPoint) {
    // A viewer's volume is the universal image over what the reader made;
    // its refresh reads that storage, with the colours of the per-point way.
    struct Case {
        Depth depth;
        std::vector<double> values;
    };
    const Case cases[] = {
        {Depth::BP8, {-128, -1, 0, 5, 127, 60}},
        {Depth::BP16, {-32768, -1024, 0, 40, 1398, 32767}},
        {Depth::BP32, {0x123456, 0x0000ff, 0xff0000, 0x00ff00, 0, 0xffffff}},
        {Depth::BP64D, {-2.5, 0, 1e6, 7.75, -3, 12}},
    };
    for (const Case& c : cases) {
        auto stored = volume(3, 2, 2, c.depth, c.values);
        ZuVoxelArea area(std::make_shared<zupkg::fund::uimg::ZuUniversalImage>(stored));
        // fixZ only moves the slice index; the refresh on the next line is what puts slice 1 into
        // the buffer, so the order matters.
        area.fixZ(1);
        area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
        // The same setter, handed one point after the other.
        ZuVoxelArea pointwise(stored);
        pointwise.fixZ(1);
        // The setter comes from an area over the same stored volume, so it carries the same value
        // range and any difference must come from the way the voxels are read.
        const auto setter = pointwise.getValueSetter();
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                setter->setValue(pointwise, x, y, 1, stored->getValue(x, y, 1));
        EXPECT_EQ(area.displayBuffer(), pointwise.displayBuffer()) << static_cast<int>(c.depth);
        // Two buffers that were both left at 0 would also compare equal, so the result must hold
        // some colour as well.
        EXPECT_NE(area.displayBuffer(), std::vector<uint32_t>(6, 0)) << static_cast<int>(c.depth);
    }
}

TEST(VoxelArea, KeepsItsSliceInsideTheVolume) {
    auto one = volume(2, 2, 1, Depth::BP8, {1});
    ZuVoxelArea area(one);
    // An index outside the volume raises nothing and the slice stays valid. In each case here the
    // area is already at the nearer end, so the test does not tell ignoring the request from
    // clamping it.
    area.fixZ(1);
    EXPECT_EQ(area.currentZ(), 0);
    area.fixZ(-1);
    EXPECT_EQ(area.currentZ(), 0);
    auto three = volume(2, 2, 3, Depth::BP8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ZuVoxelArea deep(three);
    deep.fixZ(2);
    EXPECT_EQ(deep.currentZ(), 2);
    // The two-argument getValue reads the current slice: (1, 1) on slice 2 is list position 1 + 2
    // * (1 + 2 * 2) = 11, counted from 0, which holds 12.
    EXPECT_EQ(deep.getValue(1, 1), 12);
    deep.fixZ(3);
    EXPECT_EQ(deep.currentZ(), 2);
    // fixZ does not recompute the display
    deep.fixZ(1);
    EXPECT_EQ(deep.getDisplayValue(0, 0), 0);
    deep.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    // Slice 1 begins with 5. Grey is scaled over the whole volume's range 1..12, not the slice's
    // own 5..8, so the same value keeps its shade from slice to slice.
    EXPECT_EQ(deep.getDisplayValue(0, 0), ZuValueNormalizerImpl::normalizeValue(5, 1, 12) * 0x010101);
}

TEST(VoxelArea, MapsAreaPositionsToImagePositions) {
    auto v = volume(12, 9, 1, Depth::BP8, {0});
    // a 7 x 5 box at 4x
    ZuVoxelArea area(v, nullptr, nullptr, std::make_shared<ZuBBox2i>(2, 1, 8, 5), QSize(28, 20));
    // The box has 7 columns over 28 pixels, so x maps to 2 + ax * 7 / 28, cut toward zero: 13
    // gives 2 + 3 = 5. That cut makes -1 land on column 2 while -4 gives 1. Results are not
    // limited to the box, as 28 gives 9.
    const std::pair<int32_t, int32_t> xs[] = {{0, 2},  {3, 2},  {4, 3},  {13, 5},
                                              {27, 8}, {28, 9}, {-1, 2}, {-4, 1}};
    for (auto [ax, ix] : xs)
        EXPECT_EQ(area.imageXFromAreaX(ax), ix) << ax;
    const std::pair<int32_t, int32_t> ys[] = {{0, 1}, {3, 1}, {4, 2}, {19, 5}, {20, 6}, {-5, 0}};
    for (auto [ay, iy] : ys)
        EXPECT_EQ(area.imageYFromAreaY(ay), iy) << ay;
    // The mapping divides by the area's width or height, so a collapsed widget raises an error
    // instead of giving a position.
    area.resize(0, 0);
    EXPECT_THROW(area.imageXFromAreaX(3), jsem::ArithmeticError);
    EXPECT_THROW(area.imageYFromAreaY(3), jsem::ArithmeticError);
}

TEST(VoxelArea, DoubleValuesBypassTheScreen) {
    auto v = volume(2, 1, 1, Depth::BP64D, {0, 100});
    ZuVoxelArea area(v);
    const int32_t before = area.getDisplayValue(0, 0);
    // This writes the volume only. The display entry keeps its old colour until a refresh
    // recomputes the slice, so callers who want to see the change must ask for one.
    area.setDoubleValue(0, 0, 0, 100.0);
    EXPECT_EQ(area.getValue(0, 0), 100);
    EXPECT_EQ(area.getDisplayValue(0, 0), before);
    area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    EXPECT_EQ(area.getDisplayValue(0, 0), 0xffffff);
    // setMemoryValue too
    area.setMemoryValue(1, 0, 0, 0);
    EXPECT_EQ(area.getDisplayValue(1, 0), 0xffffff);
    EXPECT_EQ(area.getMemoryValue(1, 0, 0), 0);
}

TEST(VoxelArea, CopiesASourceKeepingIntegerParts) {
    auto src = volume(3, 1, 2, Depth::BP64D, {2.7, -3.9, 1e12, 0.5, -0.5, 8});
    ZuVoxelArea area;
    area.makeVoxels(*src);
    EXPECT_EQ(area.depth(), Depth::BP64D);
    EXPECT_EQ(area.zsize(), 2);
    // Values pass through a 32-bit integer although the copy keeps depth BP64D: fractions are cut
    // toward zero (-3.9 to -3, -0.5 to 0) and 1e12 stops at the largest int32.
    const double expected[] = {2, -3, 2147483647, 0, 0, 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(area.getDoubleValue(i % 3, 0, i / 3), expected[i]) << i;
    // a copy: writing it leaves the source alone
    area.setDoubleValue(0, 0, 0, 9);
    EXPECT_EQ(src->getDoubleValue(0, 0, 0), 2.7);
    auto handle = area.getBuffer();
    EXPECT_NE(std::get<std::shared_ptr<zupkg::fund::voxels::ZuVoxels>>(handle).get(), src.get());
}

TEST(VoxelArea, AnEmptyAreaFailsClearly) {
    ZuVoxelArea area;
    EXPECT_TRUE(area.isEmpty());
    EXPECT_THROW(area.xsize(), jsem::NullReference);
    EXPECT_THROW(area.getValue(0, 0, 0), jsem::NullReference);
    EXPECT_THROW(area.getDisplayValue(0, 0), jsem::NullReference);
    EXPECT_THROW(area.flush(), jsem::NullReference);
    EXPECT_THROW(area.flushQuickly(0, 0, 1, 1), jsem::NullReference);
    EXPECT_THROW(area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr), jsem::NullReference);
    EXPECT_THROW(area.imageXFromAreaX(0), jsem::NullReference);
    EXPECT_THROW(area.fixZ(0), jsem::NullReference);
    EXPECT_THROW(area.makeVoxels(nullptr, nullptr, nullptr, nullptr, QSize()), jsem::NullReference);
    // painting an empty area draws nothing and raises nothing
    EXPECT_NO_THROW(area.grab());

    auto v = volume(2, 2, 3, Depth::BP8, {4});
    ZuVoxelArea full(v);
    full.fixZ(2);
    // clear drops the image but not the slice index, which still reads 2 on the empty area. Only
    // the following makeVoxels puts it back to 0.
    full.clear();
    EXPECT_TRUE(full.isEmpty());
    EXPECT_EQ(full.currentZ(), 2);
    EXPECT_THROW(full.getValue(0, 0), jsem::NullReference);
    full.makeVoxels(v, nullptr, nullptr, nullptr, QSize());
    EXPECT_EQ(full.currentZ(), 0);
    EXPECT_EQ(full.getValue(1, 1), 4);
}

TEST(VoxelArea, RefusesOperationsThatWouldReplaceOrStoreTheImage) {
    auto v = volume(2, 2, 1, Depth::BP8, {4, 5});
    ZuVoxelArea area(v);
    const testsupport::TempDir dir;
    const std::string file = dir.file("area.mi");
    const std::string gz = dir.file("area.mi.gz");
    // Refusal goes by overload: makeVoxels from a reference, or with the full argument list, works
    // in the tests above. The read calls name files that do not exist, yet must fail as
    // unsupported and not as a missing file.
    const std::function<void()> refused[] = {
        [&] { area.makePixels(3, 3, Depth::BP8); },
        [&] { area.makePixels(3, 3, 8); },
        [&] { area.makePixels(area); },
        [&] { area.makeVoxels(3, 3, 3, Depth::BP8); },
        [&] { area.makeVoxels(3, 3, 3, 16); },
        [&] { area.makeVoxels(std::shared_ptr<zupkg::fund::voxels::ZuVoxelBuffer>(v)); },
        [&] { area.readVoxels(file); },
        [&] { area.readGZippedVoxels(gz); },
        [&] { area.readPixels(file); },
        [&] { area.writeVoxels(file); },
        [&] { area.writeVoxels(gz); },
        [&] { area.writeGZippedVoxels(gz); },
        [&] { area.writePixels(file); },
        [&] { area.clone(); },
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(refused[i](), jsem::UnsupportedOperation);
        // Checked after every call, so an operation that changed the image or created a file
        // before throwing is caught at its own index.
        EXPECT_EQ(area.xsize(), 2);
        EXPECT_EQ(area.getValue(1, 0), 5);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(gz));
    }
}

// --- the picture on the screen ---

class Shown : public ::testing::Test {
protected:
    // Shows the area at its size, its whole slice computed and pushed (a
    // reversed clip box is empty for the refresh and the push).
    static void show(ZuVoxelArea& area) {
        // A null box means the whole slice, whatever the clip box is. The refresh must come before
        // the push, which takes inclusive corners, hence the minus one.
        area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
        area.flushQuickly(0, 0, area.xsize() - 1, area.ysize() - 1);
        area.show();
        // A failed ASSERT here only leaves this helper; the calling test carries on and fails
        // again at its pixel checks.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }
};

// 4 x 4 packed colours, all different, red in the low byte.
std::vector<double> colours4x4() {
    std::vector<double> c;
    for (int i = 0; i < 16; ++i)
        c.push_back((i * 16 + 15) | (255 - i * 16) << 8 | (i * 7) << 16);
    return c;
}

TEST_F(Shown, MagnifiesEveryVoxelToABlockOfEqualPixels) {
    auto v = volume(4, 4, 1, Depth::BP32, colours4x4());
    v->setValue(0, 0, 0, 0x0000ff); // red
    ZuVoxelArea area(v, QSize(16, 16));
    show(area);
    const QImage shot = grabbed(area);
    ASSERT_EQ(shot.size(), QSize(16, 16));
    // The volume packs red in the low byte while QImage returns it above green and blue, so
    // 0x0000ff must read back as 0xffff0000.
    EXPECT_EQ(shot.pixel(0, 0), 0xffff0000u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(shot.pixel(x, y), screenColour(static_cast<uint32_t>(v->getValue(x / 4, y / 4, 0))))
                << x << "," << y;
}

TEST_F(Shown, StretchesAndMirrorsTheClipBox) {
    struct Case {
        const char* name;
        ZuBBox2i box;
        // the image column and row shown by each 4-pixel block of the area
        int cols[4];
        int rows[4];
    };
    // The drawn span runs from x0 to x1 + 1. For 1..2 that is 1 to 3, two columns of 8 pixels
    // each. For the reversed 3..0 it is 3 back to 1, again two columns, drawn right to left.
    const Case cases[] = {
        {"whole", {0, 0, 3, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"one column", {2, 0, 2, 3}, {2, 2, 2, 2}, {0, 1, 2, 3}},
        {"two by two", {1, 2, 2, 3}, {1, 1, 2, 2}, {2, 2, 3, 3}},
        // corners (3, 0) and (1, 4): columns 2 and 1, mirrored
        {"reversed x", {3, 0, 0, 3}, {2, 2, 1, 1}, {0, 1, 2, 3}},
        {"reversed both", {4, 4, -1, -1}, {3, 2, 1, 0}, {3, 2, 1, 0}},
    };
    auto v = volume(4, 4, 1, Depth::BP32, colours4x4());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuVoxelArea area(v, nullptr, nullptr, std::make_shared<ZuBBox2i>(c.box), QSize(16, 16));
        area.flush();
        // With a reversed box flush pushes nothing, so the picture is still black here. show()
        // then pushes the whole slice, after which the mirrored image appears.
        EXPECT_EQ(grabbed(area).pixel(0, 0),
                  c.box.x0 > c.box.x1 ? 0xff000000u : screenColour(v->getValue(c.cols[0], c.rows[0], 0)));
        show(area);
        const QImage shot = grabbed(area);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(shot.pixel(x, y),
                          screenColour(static_cast<uint32_t>(v->getValue(c.cols[x / 4], c.rows[y / 4], 0))))
                    << x << "," << y;
    }
}

TEST_F(Shown, DrawsWhatTheImageHasOfABoxReachingPastIt) {
    auto v = volume(4, 4, 1, Depth::BP32, colours4x4());
    // The box spans 4 columns and rows, so a voxel stays 4 pixels wide although only 2 of each
    // exist. What lies beyond them is not checked.
    ZuVoxelArea area(v, nullptr, nullptr, std::make_shared<ZuBBox2i>(2, 2, 5, 5), QSize(16, 16));
    show(area);
    const QImage shot = grabbed(area);
    // columns and rows 2 and 3 fill the upper left quarter, 4 pixels a voxel
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(shot.pixel(x, y),
                      screenColour(static_cast<uint32_t>(v->getValue(2 + x / 4, 2 + y / 4, 0))))
                << x << "," << y;
}

TEST_F(Shown, ShowsOtherDepthsAsGreyBetweenTheirEnds) {
    auto v = volume(3, 1, 1, Depth::BP16, {-100, 100, 300});
    ZuVoxelArea area(v, QSize(3, 1));
    show(area);
    const QImage shot = grabbed(area);
    EXPECT_EQ(shot.pixel(0, 0), 0xff000000u);
    EXPECT_EQ(shot.pixel(1, 0), 0xff808080u); // 127.5 to the even 128
    EXPECT_EQ(shot.pixel(2, 0), 0xffffffffu);
}

TEST_F(Shown, FirstPaintDrawsTheSliceComputedAtSetUp) {
    // Slice 0 is red then green and slice 1 all blue, so a wrong slice would be seen. No refresh
    // or flush is called before showing: set-up alone must provide the picture.
    auto v = volume(2, 1, 2, Depth::BP32, {0x0000ff, 0x00ff00, 0xff0000, 0xff0000});
    ZuVoxelArea area(v, QSize(20, 10));
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const QImage shot = grabbed(area);
    EXPECT_EQ(shot.pixel(2, 2), 0xffff0000u);
    EXPECT_EQ(shot.pixel(15, 8), 0xff00ff00u);
}

TEST_F(Shown, ChangesTheScreenOnlyOnAFlush) {
    auto v = volume(2, 2, 1, Depth::BP32, {0x0000ff});
    ZuVoxelArea area(v, QSize(20, 20));
    show(area);
    area.setValue(0, 0, 0x00ff00);
    EXPECT_EQ(grabbed(area).pixel(1, 1), 0xffff0000u);
    // Corners are inclusive, so this pushes the single voxel (0, 0), a 10 x 10 block. Unlike
    // setDoubleValue, setValue needs no separate refresh before the new colour can be pushed.
    area.flushQuickly(0, 0, 0, 0);
    EXPECT_EQ(grabbed(area).pixel(1, 1), 0xff00ff00u);
    EXPECT_EQ(grabbed(area).pixel(15, 15), 0xffff0000u);
    // an empty rectangle pushes nothing
    area.setValue(1, 1, 0xff0000);
    area.flushQuickly(1, 1, 0, 1);
    EXPECT_EQ(grabbed(area).pixel(15, 15), 0xffff0000u);
    area.flush();
    EXPECT_EQ(grabbed(area).pixel(15, 15), 0xff0000ffu);
}

} // namespace
