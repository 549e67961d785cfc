// Flood labellings, region growing, small-region removal and the nearest
// foreground search: the marks around a component, labels that the depth
// stores wrapped (one of them as 0), a flood far deeper than any call stack,
// and numpy's bincount as the oracle of the region sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "LabelFixtures.hpp"
#include "support/DebugSupport.hpp"
#include "zupkg/fund/bbox/ZuBBox3i.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

using namespace labelsupport;
using zupkg::fund::bbox::ZuBBox3i;
using zupkg::tk::ImageFilter::ZuImageFilterException;
using zupkg::tk::ImageFilter::ZuNeighborTable;
using zupkg::tk::ImageFilter::ZuVoxelFilter;

using testsupport::QuietDebug;

// The voxel sits at the centre of a 5-cube, so offsets of one step in each direction stay inside
// the volume. Expected are label 1 at the voxel, -1 at the positions its table lists and 0
// elsewhere; the source value 40 must not show up as a label.
TEST(FloodLabel, SingleVoxelMarksItsTableNeighbours) {
    struct Case {
        const char* name;
        ZuNeighborTable table;
    };
    const Case cases[] = {{"6", ZuVoxelFilter::createNeighbor6()},
                          {"26", ZuVoxelFilter::LABEL3D_NEIGHBOR_26},
                          {"6 positive", ZuVoxelFilter::createNeighbor6Positive()},
                          {"xy8", ZuVoxelFilter::createNeighborXY8()}};
    for (const auto& c : cases) {
        auto src = zeros(5, 5, 5, Depth::BP16);
        src->setValue(2, 2, 2, 40);
        auto out = ZuVoxelFilter::label(*src, c.table);
        EXPECT_EQ(out->depth(), Depth::BP16) << c.name;
        for (int z = 0; z < 5; ++z)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x) {
                    // Subtracting the centre turns a position into an offset. (3, 2, 2) gives {1,
                    // 0, 0}, which all four tables hold, while (1, 2, 2) gives {-1, 0, 0}, which
                    // the positive table lacks, so there it must stay 0: marks follow the table as
                    // written, not its mirror image.
                    bool neighbour =
                        std::count(c.table->begin(), c.table->end(),
                                   zupkg::tk::ImageFilter::ZuNeighborOffset{x - 2, y - 2, z - 2}) > 0;
                    int want = (x == 2 && y == 2 && z == 2) ? 1 : (neighbour ? -1 : 0);
                    EXPECT_EQ(out->getValue(x, y, z), want) << c.name << " " << x << y << z;
                }
    }
}

// -2 at x = 1 and 0 at x = 2 both touch a component and are marked -1 alike. The values 3 and 1
// play no part in the numbering, which follows the order along x.
TEST(FloodLabel, OnlyPositiveValuesAreForeground) {
    auto src = zeros(5, 1, 1, Depth::BP8);
    std::vector<int32_t> in{3, -2, 0, 1, 1};
    for (int x = 0; x < 5; ++x)
        src->setValue(x, 0, 0, in[x]);
    EXPECT_EQ(values(*ZuVoxelFilter::label6(*src)), (std::vector<int32_t>{1, -1, -1, 2, 2}));
}

TEST(FloodLabel, WrappedLabelsEndAndStayWrapped) {
    // 343 single voxels on every second position of a 14-cube: in 8 bits
    // label 256 is stored as 0, which must not make its voxel a new start
    // nor let the flood enter it again.
    auto src = zeros(14, 14, 14, Depth::BP8);
    for (int z = 0; z < 14; z += 2)
        for (int y = 0; y < 14; y += 2)
            for (int x = 0; x < 14; x += 2)
                src->setValue(x, y, z, 1);
    for (auto* op : {&ZuVoxelFilter::label6}) {
        auto out = op(*src);
        int k = 0;
        for (int z = 0; z < 14; z += 2)
            for (int y = 0; y < 14; y += 2)
                for (int x = 0; x < 14; x += 2) {
                    // Starts are found with x running fastest, then y, then z, so k counts along
                    // in the same nesting. The cast reproduces the stored byte: 128 reads back as
                    // -128, 256 as 0 and 343 as 87.
                    ++k;
                    ASSERT_EQ(out->getValue(x, y, z), static_cast<int8_t>(k)) << k;
                }
        EXPECT_EQ(k, 343);
        // (1, 0, 0) shares a face with a voxel and carries the mark. (1, 1, 0) is two axis steps
        // away from its closest voxels, outside the 6-table, so it stays 0.
        EXPECT_EQ(out->getValue(1, 0, 0), -1);
        EXPECT_EQ(out->getValue(1, 1, 0), 0);
    }
    // OLD2_label writes numbers to the debug output while it runs; the object has to exist before
    // the call to catch them.
    QuietDebug quiet;
    auto old2 = ZuVoxelFilter::OLD2_label(*src, ZuVoxelFilter::createNeighbor6());
    EXPECT_EQ(old2->getValue(0, 0, 0), 1);
    EXPECT_EQ(old2->getValue(12, 12, 12), static_cast<int8_t>(343));
    // Unlike label6, this flood leaves the positions around a component at 0.
    EXPECT_EQ(old2->getValue(1, 0, 0), 0);
    // A 16-bit label image counts on past 65535 the same way.
    auto line = zeros(2 * 65540, 1, 1, Depth::BP16);
    for (int x = 0; x < 2 * 65540; x += 2)
        line->setValue(x, 0, 0, 1);
    auto out16 = ZuVoxelFilter::label6(*line);
    // x = 2 * 65535 holds voxel number 65536, whose 16-bit value is 0; four voxels later, number
    // 65540 is stored as 65540 - 65536 = 4.
    EXPECT_EQ(out16->getValue(2 * 65535, 0, 0), static_cast<int16_t>(65536));
    EXPECT_EQ(out16->getValue(2 * 65539, 0, 0), 4);
}

TEST(FloodLabel, OneLargeComponentFloodsWithoutOverflow) {
    auto src = zeros(200, 200, 200, Depth::BP8);
    src->makeVoxels(200, 200, 200, Depth::BP8);
    auto d = src->directVoxels();
    ASSERT_TRUE(d);
    // Writes the 8,000,000 voxels through the raw pointer, one byte each. This is right only for
    // BP8 voxels, so the depth above and the int8_t here must change together.
    std::fill_n(static_cast<int8_t*>(d->data), 200 * 200 * 200, int8_t{1});
    // A serpentine hole keeps the flood from being a plain block.
    for (int y = 0; y < 199; ++y)
        src->setValue(100, y, 100, 0);
    auto out = ZuVoxelFilter::label6(*src);
    auto v = values(*out);
    // The hole is a line at x = 100, z = 100 with y from 0 to 198. Its 199 voxels all touch
    // foreground at x = 99, so they end as -1 and no 0 is left in the volume.
    EXPECT_EQ(std::count(v.begin(), v.end(), 1), 200 * 200 * 200 - 199);
    EXPECT_EQ(std::count(v.begin(), v.end(), -1), 199);
}

// label marks the rim of a component with -1 where OLD2_label and label3D leave 0, so std::max
// folds the marks to 0 before comparing. Equal values then mean equal numbering too, not just the
// same partition.
TEST(FloodLabel, OlderFloodsAgreeOnComponents) {
    auto src = randomBinary(16, 0.45, 5);
    auto table = ZuVoxelFilter::LABEL3D_NEIGHBOR_26;
    auto a = values(*ZuVoxelFilter::label(*src, table));
    QuietDebug quiet;
    auto b = values(*ZuVoxelFilter::OLD2_label(*src, table));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(std::max(a[i], 0), b[i]) << i;
    // And with the two-pass labelling, which numbers the same way.
    auto dst = zeros(16, 16, 16);
    // 13 selects the backward half of the 26-neighbourhood, so this is the same connectivity as
    // the full table used for the floods.
    ZuVoxelFilter::label3D(*src, 13, *dst);
    auto c = values(*dst);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(std::max(a[i], 0), c[i]) << i;
}

// The table is first needed when a foreground voxel is found. An all-zero volume therefore passes
// with a null table, and one positive voxel is enough to make both floods throw.
TEST(FloodLabel, MissingTable) {
    auto src = zeros(3, 3, 3, Depth::BP8);
    EXPECT_NO_THROW(ZuVoxelFilter::label(*src, nullptr));
    src->setValue(1, 1, 1, 1);
    EXPECT_THROW(ZuVoxelFilter::label(*src, nullptr), jsem::NullReference);
    QuietDebug quiet;
    EXPECT_THROW(ZuVoxelFilter::OLD2_label(*src, nullptr), jsem::NullReference);
}

TEST(RegionGrowing, SeedsAndBoxes) {
    // A row 0 2 3 0 5 -1 4 in x, grown with the 6-table.
    auto src = zeros(7, 1, 1, Depth::BP16);
    std::vector<int32_t> in{0, 2, 3, 0, 5, -1, 4};
    for (int x = 0; x < 7; ++x)
        src->setValue(x, 0, 0, in[x]);
    auto t = ZuVoxelFilter::createNeighbor6();
    struct Case {
        const char* name;
        int seed;
        std::optional<ZuBBox3i> box;
        std::vector<int32_t> want;
    };
    // A seed of 0 is taken and grown from, a negative seed gives an empty result even with
    // positive voxels on both sides. Growth stops at values that are not positive: from x = 3 it
    // takes 2 and 1 on the left and 4 on the right, then the -1 at x = 5 keeps it from x = 6. Box
    // corners are inclusive, so 2 to 3 keeps both positions.
    const Case cases[] = {
        {"zero seed grows into its positive neighbours", 0, std::nullopt, {1, 1, 1, 0, 0, 0, 0}},
        {"from a zero between two regions", 3, std::nullopt, {0, 1, 1, 1, 1, 0, 0}},
        {"negative seed", 5, std::nullopt, {0, 0, 0, 0, 0, 0, 0}},
        {"positive seed", 2, std::nullopt, {0, 1, 1, 0, 0, 0, 0}},
        {"box cuts the region", 3, ZuBBox3i(2, 0, 0, 3, 0, 0), {0, 0, 1, 1, 0, 0, 0}},
        {"seed outside the box is kept", 6, ZuBBox3i(0, 0, 0, 2, 0, 0), {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        // The box is optional and handed over as a pointer, null meaning no limit. It points into
        // the case, which outlives the call.
        auto out = ZuVoxelFilter::extractRegionByGrowing(*src, c.seed, 0, 0, t, c.box ? &*c.box : nullptr);
        EXPECT_EQ(out->depth(), Depth::BP8) << c.name;
        EXPECT_EQ(values(*out), c.want) << c.name;
    }
    // x = 7 is one past the row and is refused, not clipped. The seed of the next check holds 2,
    // so growth really starts there and needs the table.
    EXPECT_THROW(ZuVoxelFilter::extractRegionByGrowing(*src, 7, 0, 0, t), jsem::IndexError);
    EXPECT_THROW(ZuVoxelFilter::extractRegionByGrowing(*src, 1, 0, 0, nullptr), jsem::NullReference);
}

TEST(RegionGrowing, MatchesFloodOnRandomVolume) {
    auto src = randomBinary(20, 0.5, 9);
    auto table = ZuVoxelFilter::LABEL3D_NEIGHBOR_18;
    auto labels = values(*ZuVoxelFilter::label(*src, table));
    // The component of the first foreground voxel.
    auto it = std::find(labels.begin(), labels.end(), 1);
    ASSERT_NE(it, labels.end());
    int i = static_cast<int>(it - labels.begin());
    // Undoes the flat index, in which x runs fastest: i = 845 gives x = 5, y = 42 % 20 = 2 and z =
    // 2, and back again 5 + 2 * 20 + 2 * 400 = 845.
    auto grown = values(*ZuVoxelFilter::extractRegionByGrowing(*src, i % 20, (i / 20) % 20, i / 400, table));
    // Voxels of other components and the -1 marks must both be 0 in the grown region.
    for (size_t k = 0; k < labels.size(); ++k)
        EXPECT_EQ(grown[k], labels[k] == 1 ? 1 : 0) << k;
}

TEST(RemoveSmallRegions, AgreesWithBincount) {
    auto src = randomBinary(24, 0.25, 21, Depth::BP16);
    for (int n : {3, 13}) {
        for (int minSize : {2, 5}) {
            SCOPED_TRACE("n " + std::to_string(n) + " minSize " + std::to_string(minSize));
            // h[lab] looks up the size of each voxel's own component, and those below the minimum
            // become 0. A component of exactly minSize voxels stays, and the survivors keep their
            // numbers: if component 1 goes, component 2 is still 2. The script arguments arrive as
            // text, hence the comparison with '13'.
            auto want = scipyOn(*src,
                                "st = np.ones((3, 3, 3), int) if sys.argv[3] == '13' else "
                                "ndi.generate_binary_structure(3, 1)\n"
                                "lab, k = ndi.label(a != 0, structure=st)\n"
                                "h = np.bincount(lab.ravel())\n"
                                "lab[h[lab] < int(sys.argv[4])] = 0\n"
                                "np.save(sys.argv[2], lab.astype(np.int32))\n",
                                {std::to_string(n), std::to_string(minSize)});
            auto out = ZuVoxelFilter::removeSmallRegions(*src, n, minSize);
            EXPECT_EQ(out->depth(), Depth::BP16);
            EXPECT_EQ(values(*out), want);
        }
    }
}

TEST(RemoveSmallRegions, Failures) {
    // 8 bits cannot hold 225 labels.
    auto src = zeros(30, 30, 1, Depth::BP8);
    for (int y = 0; y < 30; y += 2)
        for (int x = 0; x < 30; x += 2)
            src->setValue(x, y, 0, 1);
    // Caught by hand because the message is checked as well as the type.
    try {
        ZuVoxelFilter::removeSmallRegions(*src, 3, 1);
        ADD_FAILURE();
    } catch (const ZuImageFilterException& e) {
        EXPECT_STREQ(
            e.what(),
            "zupkg.tk.ImageFilter.ZuImageFilterException: 入力画像の深さが不足している恐れがあります");
    }
    EXPECT_THROW(ZuVoxelFilter::removeSmallRegions(*src, 6, 1), ZuImageFilterException);
    // The same 225 single voxels at 16 bits must pass, which shows that the refusal came from the
    // depth and not from the pattern.
    auto ok = zeros(30, 30, 1, Depth::BP16);
    for (int y = 0; y < 30; y += 2)
        for (int x = 0; x < 30; x += 2)
            ok->setValue(x, y, 0, 1);
    EXPECT_NO_THROW(ZuVoxelFilter::removeSmallRegions(*ok, 3, 1));
}

TEST(NearestPoint, DepthFirstWalk) {
    // Foreground at x = 0 and x = 4 of a row; from x = 3 the walk goes left
    // first (the XY4 table starts with -x) and meets x = 0 before x = 4.
    auto v = zeros(6, 2, 1);
    v->setValue(0, 0, 0, 1);
    v->setValue(4, 0, 0, 2);
    auto xy4 = ZuVoxelFilter::createNeighborXY4();
    struct Case {
        const char* name;
        int x, y, z;
        ZuNeighborTable table;
        std::optional<std::array<int32_t, 3>> want;
    };
    // Walk order decides, not distance: from x = 3 the hit at x = 0 is three steps away and the
    // one at x = 4 just one. A start outside the volume gives no result instead of an exception.
    // From (1, 1, 0) the positive table can only run along the empty row y = 1, while from (1, 0,
    // 0) it passes x = 2 and 3 to reach 4.
    const Case cases[] = {
        {"depth first", 3, 0, 0, xy4, std::array<int32_t, 3>{0, 0, 0}},
        {"on foreground", 4, 0, 0, xy4, std::array<int32_t, 3>{4, 0, 0}},
        {"outside", 6, 0, 0, xy4, std::nullopt},
        {"positive table only", 1, 1, 0, ZuVoxelFilter::createNeighbor6Positive(), std::nullopt},
        {"positive table reaches x = 4", 1, 0, 0, ZuVoxelFilter::createNeighbor6Positive(),
         std::array<int32_t, 3>{4, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZuVoxelFilter::searchForNearestPoint(*v, c.x, c.y, c.z, c.table), c.want) << c.name;
    // No foreground reachable: the walk ends.
    auto empty = zeros(30, 30, 30);
    // Neighbours in this table point back at each other, so the walk can end only if it does not
    // take a visited position again.
    EXPECT_EQ(ZuVoxelFilter::searchForNearestPoint(*empty, 15, 15, 15, ZuVoxelFilter::LABEL3D_NEIGHBOR_26),
              std::nullopt);
}

TEST(FloodLabel, OlderFloodReportsItsListLength) {
    // On the first position taken and on every 10000th after it: a cube of
    // 27000 voxels, listed more than once each, gives at least three
    // reports, the first of an empty list.
    auto src = zeros(30, 30, 30, Depth::BP16);
    for (int z = 0; z < 30; ++z)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                src->setValue(x, y, z, 1);
    QuietDebug quiet;
    auto out = ZuVoxelFilter::OLD2_label(*src, ZuVoxelFilter::createNeighbor6());
    EXPECT_EQ(out->getValue(29, 29, 29), 1);
    std::istringstream text(quiet.text());
    std::vector<long> lengths;
    // Reads whitespace-separated numbers until the text is used up.
    for (long n; text >> n;)
        lengths.push_back(n);
    // Fatal on purpose, since the checks below index the list.
    ASSERT_GE(lengths.size(), 3u) << quiet.text();
    EXPECT_EQ(lengths[0], 0);
    EXPECT_GT(lengths[1], 0);
    // A blank follows the last number too; it is what keeps successive reports apart for the
    // reading above.
    EXPECT_EQ(quiet.text().back(), ' ');
}
