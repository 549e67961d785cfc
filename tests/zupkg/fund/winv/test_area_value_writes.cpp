// Writing a whole image into a display area at once (setValuesFrom) against
// writing it voxel by voxel through the area's setter: the same display
// buffer and the same volume for every setter, depth and box, whether the
// setter fills in bulk or not.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/winv/AreaTestSupport.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

namespace {

using namespace zupkg::fund::winv;
using areatest::Depth;
using areatest::volume;

ZuRange range(int32_t min, int32_t max) {
    return std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{min, max});
}

// A duplicating setter of its own class: its writes are those of the base,
// but no bulk path may stand for them.
class CountingDuplication : public ZuMemoryValueDuplicationValueSetter {
public:
    using ZuMemoryValueDuplicationValueSetter::ZuMemoryValueDuplicationValueSetter;
    // Counts, then leaves the write to the base, so the results must equal those of the plain
    // duplicating setter.
    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override {
        ++calls;
        ZuMemoryValueDuplicationValueSetter::setValue(area, x, y, z, value);
    }
    int64_t calls = 0;
};

using Factory = std::function<std::shared_ptr<ZuValueSetter>()>;

// Holds a factory instead of a setter, so that the bulk area and the voxel area of one case each
// get an instance of their own.
struct SetterCase {
    const char* name;
    Factory make;
};

// Draws whole numbers and halves them, so the values run from lo / 2 to hi / 2 and may end in .5.
// Only a BP64D volume is filled with the fraction; for the other depths a drawn 7 becomes 3.5 and
// is cut to 3. The fixed seed repeats the list on each run.
std::vector<double> randomValues(size_t n, int32_t lo, int32_t hi, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> dist(lo, hi);
    std::vector<double> v(n);
    for (auto& x : v)
        x = dist(rng) / 2.0;
    return v;
}

// Lists the voxels with x fastest. BP64D is read through getDoubleValue so that a difference in
// the fraction shows up in the comparison too.
std::vector<double> contents(const ZuVoxels& v) {
    std::vector<double> out;
    for (int32_t z = 0; z < v.zsize(); ++z)
        for (int32_t y = 0; y < v.ysize(); ++y)
            for (int32_t x = 0; x < v.xsize(); ++x)
                out.push_back(v.depth() == Depth::BP64D ? v.getDoubleValue(x, y, z) : v.getValue(x, y, z));
    return out;
}

TEST(AreaValueWrites, WholeImageWriteEqualsVoxelByVoxelWrites) {
    const SetterCase setters[] = {
        {"duplicating grey",
         [] {
             return std::make_shared<ZuMemoryValueDuplicationValueSetter>(
                 std::make_shared<ZuNormalizedGrayDisplayValueSetter>(-300, 900));
         }},
        {"duplicating direct display",
         [] {
             return std::make_shared<ZuMemoryValueDuplicationValueSetter>(
                 std::make_shared<ZuDirectDisplayValueSetter>());
         }},
        {"duplicating rainbow",
         [] {
             return std::make_shared<ZuMemoryValueDuplicationValueSetter>(
                 std::make_shared<ZuPseudoColor2DisplayValueSetter>(range(-100, 4000)));
         }},
        {"duplicating a derived class",
         [] {
             return std::make_shared<CountingDuplication>(
                 std::make_shared<ZuNormalizedGrayDisplayValueSetter>(-300, 900));
         }},
        {"grey alone", [] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(-300, 900); }},
        {"direct value setter", [] { return std::make_shared<ZuDirectValueSetter>(); }},
    };
    // Both ends of each range belong to the box: x from 0 to 36 covers all 37 columns, and the
    // inner box holds 18 x 5 x 1 = 90 voxels.
    struct Box {
        const char* name;
        int32_t x0, x1, y0, y1, z0, z1;
    };
    const Box boxes[] = {{"everything", 0, 36, 0, 28, 0, 2},
                         {"inner box of the middle slice", 3, 20, 5, 9, 1, 1},
                         {"one column", 36, 36, 0, 28, 0, 2}};
    struct Depths {
        Depth volume, source;
    };
    // A source of another depth hands over values the volume cannot hold.
    const Depths depths[] = {{Depth::BP1, Depth::BP1},     {Depth::BP8, Depth::BP8},
                             {Depth::BP16, Depth::BP16},   {Depth::BP32, Depth::BP32},
                             {Depth::BP64D, Depth::BP64D}, {Depth::BP16, Depth::BP32},
                             {Depth::BP8, Depth::BP64D}};
    // Each list has one value per voxel, so none repeats by wrapping round. The old values lie
    // within -350 to 450, the new ones within -40000 to 40000: past both 16 bits and the setters'
    // ranges, so that overflow and clamping must agree as well.
    const auto before = randomValues(37 * 29 * 3, -700, 900, 3);
    const auto written = randomValues(37 * 29 * 3, -80000, 80000, 4);
    for (const auto& d : depths)
        for (const auto& s : setters)
            for (const auto& b : boxes) {
                SCOPED_TRACE(toString(d.volume) + " from " + toString(d.source) + ", " + s.name + ", " +
                             b.name);
                // Each path writes a volume of its own, filled alike, so that neither can cover up
                // what the other missed.
                auto bulkVolume = volume(37, 29, 3, d.volume, before);
                auto voxelVolume = volume(37, 29, 3, d.volume, before);
                const auto source = volume(37, 29, 3, d.source, written);
                const auto bulkSetter = s.make();
                const auto voxelSetter = s.make();
                ZuVoxelArea bulk(bulkVolume, bulkSetter);
                ZuVoxelArea byVoxel(voxelVolume, voxelSetter);
                bulk.fixZ(1);
                byVoxel.fixZ(1);
                // Both buffers get the same marker colour, which wipes out whatever was drawn
                // before. A pixel that just one of the paths redraws then differs in the
                // comparison.
                bulk.displayBuffer().assign(bulk.displayBuffer().size(), 0x123456u);
                byVoxel.displayBuffer().assign(byVoxel.displayBuffer().size(), 0x123456u);

                bulk.setValuesFrom(*source, b.x0, b.x1, b.y0, b.y1, b.z0, b.z1);
                // The reference hands over getValue even for a BP64D source, so the bulk write
                // must convert doubles just as getValue does.
                for (int32_t z = b.z0; z <= b.z1; ++z)
                    for (int32_t y = b.y0; y <= b.y1; ++y)
                        for (int32_t x = b.x0; x <= b.x1; ++x)
                            byVoxel.setValue(x, y, z, source->getValue(x, y, z));

                // The whole buffer and the whole volume are compared, not just the box, so a write
                // that strays outside it fails as well.
                EXPECT_EQ(bulk.displayBuffer(), byVoxel.displayBuffer());
                EXPECT_EQ(contents(*bulkVolume), contents(*voxelVolume));
            }
}

TEST(AreaValueWrites, TheDerivedSetterIsCalledForEveryVoxelAndAMissingSetterFails) {
    auto v = volume(5, 4, 1, Depth::BP16, {1, 2, 3});
    auto setter =
        std::make_shared<CountingDuplication>(std::make_shared<ZuNormalizedGrayDisplayValueSetter>(0, 10));
    ZuVoxelArea area(v, setter);
    const auto source = volume(5, 4, 1, Depth::BP16, {7});
    // Cleared after the area is built, so that only the calls made by setValuesFrom count: 5
    // columns x 4 rows = 20.
    setter->calls = 0;
    area.setValuesFrom(*source, 0, 4, 0, 3, 0, 0);
    EXPECT_EQ(setter->calls, 20);
    EXPECT_EQ(v->getValue(4, 3, 0), 7);

    // A duplicating setter that wraps nothing fails as its setValue does,
    // before anything reaches the volume.
    auto w = volume(5, 4, 1, Depth::BP16, {1});
    ZuVoxelArea broken(w);
    // The setter is put in once the area exists, so that the failure tested below is that of
    // setValuesFrom and not of the constructor.
    broken.setValueSetter(std::make_shared<ZuMemoryValueDuplicationValueSetter>(nullptr));
    EXPECT_THROW(broken.setValuesFrom(*source, 0, 4, 0, 3, 0, 0), jsem::NullReference);
    EXPECT_EQ(w->getValue(0, 0, 0), 1);
}

TEST(AreaValueWrites, ASourceWithoutMemoryOrOfOtherSizesGoesVoxelByVoxel) {
    // A source of other sizes, and one read only through its accessors (an area).
    auto v = volume(6, 5, 1, Depth::BP16, {0});
    const auto dup = [] {
        return std::make_shared<ZuMemoryValueDuplicationValueSetter>(
            std::make_shared<ZuNormalizedGrayDisplayValueSetter>(0, 100));
    };
    ZuVoxelArea area(v, dup());
    // The source rows are 8 long and the target's 6, so voxels must be matched by coordinates, not
    // by their position in memory: (0, 1) is the ninth source value, 95, while the target's offset
    // for it, 6, would pick a 5.
    const auto wide = volume(8, 7, 1, Depth::BP16, {5, 50, 95});
    area.setValuesFrom(*wide, 0, 5, 0, 4, 0, 0);
    // This source is itself a display area, whose values are reached through getValue.
    ZuVoxelArea viewed(volume(6, 5, 1, Depth::BP16, {60, 30}));
    auto u = volume(6, 5, 1, Depth::BP16, {0});
    ZuVoxelArea other(u, dup());
    other.setValuesFrom(viewed, 0, 5, 0, 4, 0, 0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(v->getValue(x, y, 0), wide->getValue(x, y, 0));
            EXPECT_EQ(u->getValue(x, y, 0), viewed.getValue(x, y, 0));
            // The expected grey uses the setter's own range, 0 to 100. Multiplying by 0x010101
            // repeats the level in all three colour bytes, as 0x80 becomes 0x808080.
            EXPECT_EQ(area.getDisplayValue(x, y),
                      ZuValueNormalizerImpl::normalizeValue(wide->getValue(x, y, 0), 0, 100) * 0x010101);
        }
}

} // namespace
