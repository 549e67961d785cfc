// The voxel model's failure types.
#include <gtest/gtest.h>

#include "zupkg/fund/voxels/ZuVoxelsException.hpp"

TEST(VoxelFailures, AreDeclaredFailures) {
    zupkg::fund::voxels::ZuVoxelsException e("x");
    EXPECT_EQ(e.toString(), "zupkg.fund.voxels.ZuVoxelsException: x");
    EXPECT_THROW(e.raise(), zupkg::fund::debug::ZuException);
}
