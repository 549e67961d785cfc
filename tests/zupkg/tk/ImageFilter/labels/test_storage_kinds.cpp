// The labelling and distance loops read and write in-memory images through
// their arrays and any other image through its accessors: every depth and a
// view without an array must give the same result.
#include <gtest/gtest.h>

#include "LabelFixtures.hpp"
#include "zupkg/fund/voxels/ZuFreeVoxels.hpp"
#include "zupkg/tk/ImageFilter/FBReversingVoxels.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

using namespace labelsupport;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::fund::voxels::ZuFreeVoxels;
using zupkg::tk::ImageFilter::FBReversingVoxels;
using zupkg::tk::ImageFilter::ZuVoxelFilter;

namespace {

// Reads and writes through the accessors, so v may be a view without an array. The comparisons
// below rely on the copy having the same zero and non-zero voxels as v.
Image copyAs(const ZuConstVoxels& v, Depth depth) {
    auto out = zeros(v.xsize(), v.ysize(), v.zsize(), depth);
    for (int z = 0; z < v.zsize(); ++z)
        for (int y = 0; y < v.ysize(); ++y)
            for (int x = 0; x < v.xsize(); ++x)
                out->setValue(x, y, z, v.getValue(x, y, z));
    return out;
}

} // namespace

// The 32-bit base gives the reference labels, count, distances and flood labels. The same work is
// then repeated with the source varied, first by depth and then as a view, and afterwards with the
// destination varied in the same way.
TEST(StorageKinds, SameResultsOnEveryDepthAndView) {
    auto base = randomBinary(14, 0.6, 41, Depth::BP32);
    // Its reversed view holds the same foreground twice reversed, read
    // through accessors only.
    auto reversedTwice = std::make_shared<FBReversingVoxels>(std::make_shared<FBReversingVoxels>(base));
    // If the view offered an array, the loops would take the direct path and the accessor path
    // would go untested.
    ASSERT_FALSE(reversedTwice->directVoxels());

    auto want = zeros(14, 14, 14);
    const int wantCount = ZuVoxelFilter::label3D(*base, 13, *want);
    auto wantDist = zeros(14, 14, 14);
    ZuVoxelFilter::distanceTransform3D(*base, 7, *wantDist);
    const auto wantFlood = values(*ZuVoxelFilter::label(*base, ZuVoxelFilter::LABEL3D_NEIGHBOR_18));

    for (Depth d : {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP64D}) {
        // Adds the depth to failure messages, which would otherwise look the same in every round.
        SCOPED_TRACE(static_cast<int>(d));
        auto src = copyAs(*base, d);
        auto dst = zeros(14, 14, 14);
        EXPECT_EQ(ZuVoxelFilter::label3D(*src, 13, *dst), wantCount);
        EXPECT_EQ(values(*dst), values(*want));
        auto dist = zeros(14, 14, 14);
        ZuVoxelFilter::distanceTransform3D(*src, 7, *dist);
        EXPECT_EQ(values(*dist), values(*wantDist));
    }
    {
        auto dst = zeros(14, 14, 14);
        EXPECT_EQ(ZuVoxelFilter::label3D(*reversedTwice, 13, *dst), wantCount);
        EXPECT_EQ(values(*dst), values(*want));
        EXPECT_EQ(values(*ZuVoxelFilter::label(*reversedTwice, ZuVoxelFilter::LABEL3D_NEIGHBOR_18)),
                  wantFlood);
    }
    // Destinations: each depth stores the labels and distances as its
    // setValue does; a view without an array takes the accessor path.
    for (Depth d : {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP64D}) {
        SCOPED_TRACE(static_cast<int>(d));
        auto dst = zeros(14, 14, 14, d);
        ZuVoxelFilter::label3D(*base, 13, *dst);
        auto dist = zeros(14, 14, 14, d);
        ZuVoxelFilter::distanceTransform3D(*base, 7, *dist);
        // A label or distance may not fit a narrow depth, so the result cannot be compared with
        // the 32-bit reference. Sending the reference through setValue of the same depth changes
        // the values in the same way on both sides.
        auto bySet = zeros(14, 14, 14, d);
        auto distBySet = zeros(14, 14, 14, d);
        for (int z = 0; z < 14; ++z)
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 14; ++x) {
                    // Background voxels are skipped, so they keep the zero they were made with.
                    if (base->getValue(x, y, z) != 0) bySet->setValue(x, y, z, want->getValue(x, y, z));
                    if (wantDist->getValue(x, y, z) != 0)
                        distBySet->setValue(x, y, z, wantDist->getValue(x, y, z));
                }
        EXPECT_EQ(values(*dst), values(*bySet));
        EXPECT_EQ(values(*dist), values(*distBySet));
    }
    auto inner = zeros(14, 14, 14);
    // Writes to the view land in inner, which is why the labels are checked there.
    ZuFreeVoxels view(inner);
    ASSERT_FALSE(view.directVoxels());
    EXPECT_EQ(ZuVoxelFilter::label3D(*base, 13, view), wantCount);
    EXPECT_EQ(values(*inner), values(*want));
    auto innerDist = zeros(14, 14, 14);
    ZuFreeVoxels distView(innerDist);
    ZuVoxelFilter::distanceTransform3D(*base, 7, distView);
    EXPECT_EQ(values(*innerDist), values(*wantDist));
}
