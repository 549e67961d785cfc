// Voxel resampling and cropping: the stated sizes and values, bad boxes and
// factors, and typed loops against the per-voxel path.
#include "VolumeFixtures.hpp"
#include "zupkg/fund/voxels/ZuFreeVoxels.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

namespace {

using namespace volumetest;
using zupkg::fund::voxels::ZuFreeVoxels;
using zupkg::tk::ImageFilter::ZuVoxelFilter;

// Checks the bicubic path at three levels: a factor of 1 returns the input values, a flat volume
// shows the effect of the border, and the weight function is compared at single points.
TEST(VoxelResampling, BicubicCopiesAndOvershoots) {
    const auto src = randomVolume(6, 5, 4, Depth::BP16, -1000, 1000, 1);
    EXPECT_EQ(valuesOf(*ZuVoxelFilter::magnifyBicubic(*src, 1, 1, 1)), valuesOf(*src));
    ZuMemoryVoxelBufferm flat(4, 2, 2, Depth::BP16);
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x)
                flat.setValue(x, y, z, 100);
    const auto m = ZuVoxelFilter::magnifyBicubic(flat, 2, 1, 1);
    ASSERT_EQ(m->xsize(), 8);
    EXPECT_EQ(m->getValue(0, 0, 0), 100);
    // Output column 1 samples x = 0.5. Columns 0 and 1 weigh 0.625 each and column 2 weighs
    // -0.125, while the column at -1 lies outside and adds nothing. The weights sum to 1.125, so
    // 100 becomes 112.5 and is stored as 112.
    EXPECT_EQ(m->getValue(1, 0, 0), 112);
    EXPECT_EQ(m->getValue(2, 1, 1), 100);
    EXPECT_EQ(ZuVoxelFilter::CBicubic(0), 1);
    EXPECT_EQ(ZuVoxelFilter::CBicubic(1), 0);
    // The terms sum to -0.125, and each is exact in binary, so comparing doubles for equality
    // works. The negative argument also shows that the weight depends on the distance alone.
    EXPECT_EQ(ZuVoxelFilter::CBicubic(-1.5), 4 - 12 + 11.25 - 3.375);
    EXPECT_EQ(ZuVoxelFilter::CBicubic(2.5), 0);
}

TEST(VoxelResampling, SizeRules) {
    struct Case {
        int32_t x;
        double m;
        int32_t bicubic, nearest;
    };
    // 7 by 0.5 is the telling row: 3.5 becomes 4 for bicubic, which rounds, and 3 for nearest,
    // which truncates. 2.5 gives 2 both ways because the rounding takes halves to even.
    const Case cases[] = {{5, 0.5, 2, 2}, {7, 0.5, 4, 3}, {4, 1.5, 6, 6}};
    for (const Case& c : cases) {
        const auto src = randomVolume(c.x, 2, 1, Depth::BP8, 0, 100, 2);
        EXPECT_EQ(ZuVoxelFilter::magnifyBicubic(*src, c.m, 1, 1)->xsize(), c.bicubic) << c.x << " " << c.m;
        EXPECT_EQ(ZuVoxelFilter::magnifyNearest(*src, c.m, 1, 1)->xsize(), c.nearest) << c.x << " " << c.m;
        // The last argument picks the method: 1 gives the nearest size, 0 the bicubic one.
        EXPECT_EQ(ZuVoxelFilter::magnify(*src, c.m, 1, 1, 1)->xsize(), c.nearest);
        EXPECT_EQ(ZuVoxelFilter::magnify(*src, c.m, 1, 1, 0)->xsize(), c.bicubic);
    }
    // A factor of 0 makes an image without voxels (whose sizes the storage
    // then refuses to tell).
    const auto tiny = randomVolume(3, 2, 1, Depth::BP8, 0, 100, 2);
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::magnifyBicubic(*tiny, 0, 1, 1); }), "ok");
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::magnifyNearest(*tiny, 1, 0, 1); }), "ok");
    // Nearest of 5 by 0.5 reads columns 0 and 2.
    const auto src = randomVolume(5, 1, 1, Depth::BP16, 0, 1000, 3);
    const auto n = ZuVoxelFilter::magnifyNearest(*src, 0.5, 1, 1);
    EXPECT_EQ(n->getValue(0, 0, 0), src->getValue(0, 0, 0));
    EXPECT_EQ(n->getValue(1, 0, 0), src->getValue(2, 0, 0));
}

TEST(VoxelResampling, HalvingAndCropping) {
    ZuMemoryVoxelBufferm cube(3, 3, 3, Depth::BP16);
    // The eight voxels with coordinates 0 or 1 hold 1, 1, 2, 2, 3, 3, 4, 4: mean 2.5.
    const int32_t eight[] = {1, 1, 2, 2, 3, 3, 4, 4};
    // The bits of i are the coordinates, x lowest: i = 5 sets voxel (1, 0, 1) to 3.
    for (int32_t i = 0; i < 8; ++i)
        cube.setValue(i & 1, (i >> 1) & 1, (i >> 2) & 1, eight[i]);
    // Halving 3 gives 1 and drops the odd last layer, so this large value must not reach the mean.
    cube.setValue(2, 2, 2, 1000);
    const auto h = ZuVoxelFilter::resizeHalf(cube);
    ASSERT_EQ(h->xsize(), 1);
    ASSERT_EQ(h->zsize(), 1);
    EXPECT_EQ(h->getValue(0, 0, 0), 2);
    const auto src = randomVolume(4, 3, 2, Depth::BP16, -100, 100, 4);
    // Both corners belong to the box, first corner then last, so equal corners give one voxel.
    const auto c = ZuVoxelFilter::crop(*src, 1, 1, 0, 1, 1, 0);
    ASSERT_EQ(c->xsize(), 1);
    EXPECT_EQ(c->getValue(0, 0, 0), src->getValue(1, 1, 0));
    // The result counts from the box's first corner: (2, 2, 0) in it is (3, 2, 1) in the source.
    const auto c2 = ZuVoxelFilter::crop(*src, 1, 0, 1, 3, 2, 1);
    EXPECT_EQ(c2->xsize(), 3);
    EXPECT_EQ(c2->getValue(2, 2, 0), src->getValue(3, 2, 1));
    EXPECT_EQ(c2->depth(), Depth::BP16);
}

TEST(VoxelResampling, BadBoxesAndFactors) {
    const auto src = randomVolume(4, 3, 2, Depth::BP16, -100, 100, 5);
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* outcome;
    };
    // The last column is 3, so an inclusive corner at 4 is already outside. The reversed box has
    // both corners inside the image and fails on its size instead, 1 - 3 + 1 = -1, hence the other
    // exception.
    const Case cases[] = {
        {"crop past the end", [&] { ZuVoxelFilter::crop(*src, 2, 0, 0, 4, 1, 0); }, "jsem.IndexError"},
        {"crop before the start", [&] { ZuVoxelFilter::crop(*src, -1, 0, 0, 1, 1, 0); }, "jsem.IndexError"},
        {"crop reversed", [&] { ZuVoxelFilter::crop(*src, 3, 0, 0, 1, 1, 0); },
         "zupkg.fund.voxels.ZuVoxelMakingFailureException"},
        {"bicubic negative", [&] { ZuVoxelFilter::magnifyBicubic(*src, -1, 1, 1); },
         "zupkg.fund.voxels.ZuVoxelMakingFailureException"},
        {"nearest negative", [&] { ZuVoxelFilter::magnifyNearest(*src, 1, 1, -2); },
         "zupkg.fund.voxels.ZuVoxelMakingFailureException"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testsupport::outcome(c.run), c.outcome) << c.name;
}

TEST(VoxelResampling, TypedLoopsEqualPerVoxelPath) {
    const Depth depths[] = {Depth::BP8, Depth::BP16, Depth::BP32};
    for (Depth d : depths) {
        // The range fits eight bits, so the same bounds serve all three depths.
        const auto src = randomVolume(7, 6, 5, d, -120, 120, 60);
        // The view wraps the same volume, so both calls see equal voxels and may differ only in
        // how they reach them.
        const ZuFreeVoxels view(src);
        // The factors mix enlarging and shrinking with fractional sizes: 7 by 1.7 is 11.9, giving
        // 12 columns here and 11 for nearest.
        EXPECT_EQ(valuesOf(*ZuVoxelFilter::magnifyBicubic(*src, 1.7, 0.6, 2)),
                  valuesOf(*ZuVoxelFilter::magnifyBicubic(view, 1.7, 0.6, 2)))
            << toString(d);
        EXPECT_EQ(valuesOf(*ZuVoxelFilter::magnifyNearest(*src, 1.7, 0.6, 2.2)),
                  valuesOf(*ZuVoxelFilter::magnifyNearest(view, 1.7, 0.6, 2.2)));
        EXPECT_EQ(valuesOf(*ZuVoxelFilter::resizeHalf(*src)), valuesOf(*ZuVoxelFilter::resizeHalf(view)));
        EXPECT_EQ(valuesOf(*ZuVoxelFilter::crop(*src, 1, 2, 0, 5, 4, 3)),
                  valuesOf(*ZuVoxelFilter::crop(view, 1, 2, 0, 5, 4, 3)));
    }
}

} // namespace
