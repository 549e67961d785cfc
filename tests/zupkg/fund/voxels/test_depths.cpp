// Depths, interface constants, limits and the index rules every image keeps.
#include <gtest/gtest.h>

#include <sstream>

#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"

using namespace voxeltest;

// The numbers behind the enumerators matter as well as their order: they run from 0 to 5, and the
// next test uses them as array positions.
TEST(Depths, ValuesComeInDeclarationOrderAsANewListEachTime) {
    const std::vector<Depth> expected = {Depth::BP1,  Depth::BP8,   Depth::BP16,
                                         Depth::BP32, Depth::BP64D, Depth::BPU};
    auto first = ZuConstVoxels::values();
    EXPECT_EQ(first, expected);
    first[0] = Depth::BPU;
    EXPECT_EQ(ZuConstVoxels::values(), expected);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(static_cast<size_t>(expected[i]), i);
}

TEST(Depths, NamesAreTheirTextAndValueOfIsExact) {
    // Kept in enumerator order, because the loop picks each name by the depth's numeric value;
    // BP64D, for example, is 4 and finds the fifth entry.
    const char* names[] = {"BP1", "BP8", "BP16", "BP32", "BP64D", "BPU"};
    for (Depth d : ZuConstVoxels::values()) {
        const char* name = names[static_cast<int>(d)];
        EXPECT_EQ(toString(d), name);
        EXPECT_EQ(ZuConstVoxels::valueOf(name), d);
        std::ostringstream text;
        text << d;
        EXPECT_EQ(text.str(), name);
    }
    // Lookup neither folds letter case nor trims blanks; a near miss throws instead of falling
    // back to BPU.
    EXPECT_THROW(ZuConstVoxels::valueOf("bp64d"), jsem::InvalidArgument);
    EXPECT_THROW(ZuConstVoxels::valueOf("BP64D "), jsem::InvalidArgument);
}

TEST(Depths, InterfaceConstants) {
    EXPECT_EQ(ZuConstVoxels::RW_FINISHED, 1);
    EXPECT_EQ(ZuConstVoxels::RW_UNDEF, 0);
    EXPECT_EQ(ZuConstVoxels::STDIN, "-");
    EXPECT_EQ(ZuConstVoxels::STDOUT, "-");
    // 1048576 is 1024 * 1024, one MiB.
    EXPECT_EQ(ZuAbstVoxels::streamBufferSize(), 1048576);
}

namespace {
// An image that only reports a depth, as a view or format class would.
class DepthOnly : public ZuAbstVoxels {
public:
    // Nothing but depth() is overridden, so the limits can only be right if the base class asks
    // this virtual method.
    explicit DepthOnly(Depth d) : d_(d) {}
    Depth depth() const override { return d_; }

private:
    Depth d_;
};
} // namespace

TEST(Depths, LimitsFollowTheDepthTheObjectReports) {
    // The whole-number depths have the signed range of their width, BP1 has 0 to 1, and BP64D and
    // BPU report 0 for both limits, so a 0 maximum there says nothing about the values.
    struct Case {
        Depth depth;
        int32_t max, min;
    } cases[] = {{Depth::BP1, 1, 0},           {Depth::BP8, 127, -128},
                 {Depth::BP16, 32767, -32768}, {Depth::BP32, INT32_MAX, INT32_MIN},
                 {Depth::BP64D, 0, 0},         {Depth::BPU, 0, 0}};
    for (const auto& c : cases) {
        DepthOnly v(c.depth);
        EXPECT_EQ(v.maxLimitValue(), c.max) << c.depth;
        EXPECT_EQ(v.minLimitValue(), c.min) << c.depth;
    }
}

namespace {
// Counts the size queries of the index test.
class CountingSizes : public ZuAbstVoxels {
public:
    // Mutable because the size queries that count themselves are const overrides.
    mutable int xCalls = 0, yCalls = 0, zCalls = 0;
    int32_t xsize() const override {
        ++xCalls;
        return 4;
    }
    int32_t ysize() const override {
        ++yCalls;
        return 3;
    }
    int32_t zsize() const override {
        ++zCalls;
        return 2;
    }
};
} // namespace

TEST(Depths, CheckIndexAsksEachSizeOnlyOnceItsLowerBoundHasPassed) {
    // The counts are for one check. For (0, 3, 0), x passes its lower bound, so xsize() is asked
    // and 0 < 4 holds; y passes its lower bound, ysize() is asked and 3 < 3 fails; z is never
    // looked at. That gives 1, 1, 0.
    struct Case {
        int32_t x, y, z;
        bool inside;
        int xCalls, yCalls, zCalls;
    } cases[] = {
        {-1, 0, 0, false, 0, 0, 0}, {4, 0, 0, false, 1, 0, 0},  {0, -1, 0, false, 1, 0, 0},
        {0, 3, 0, false, 1, 1, 0},  {0, 0, -1, false, 1, 1, 0}, {0, 0, 2, false, 1, 1, 1},
        {0, 0, 1, true, 1, 1, 1},   {3, 2, 1, true, 1, 1, 1},
    };
    for (const auto& c : cases) {
        CountingSizes v;
        EXPECT_EQ(v.checkIndex(c.x, c.y, c.z), c.inside) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(v.chkIndex(c.x, c.y, c.z), c.inside);
        // Doubled because checkIndex and chkIndex both ran on the same object.
        EXPECT_EQ(v.xCalls, 2 * c.xCalls);
        EXPECT_EQ(v.yCalls, 2 * c.yCalls);
        EXPECT_EQ(v.zCalls, 2 * c.zCalls);
    }
}

TEST(Depths, LinearIndexRunsXFastest) {
    ZuMemoryVoxelBufferm v(4, 3, 2, Depth::BP8);
    // x + xsize * (y + ysize * z) = 1 + 4 * (2 + 3 * 1) = 21.
    EXPECT_EQ(ZuVoxelMacro::index(v, 1, 2, 1), 21);
}
