// The display area's buffers against the memory budget: a volume whose
// display would pass it is refused before anything is made, and an area
// already showing a volume keeps it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jsem/Failure.hpp"
#include "support/BoundedChild.hpp"
#include "zupkg/fund/winv/AreaTestSupport.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

namespace {

using namespace areatest;
using zupkg::fund::winv::ZuVoxelArea;

TEST(AreaBudget, ADisplayPastTheBudgetIsRefusedAndTheAreaKeepsItsVolume) {
    const testsupport::AddressSpaceHeadroom bounded(uint64_t{1} << 30);
    auto shown = volume(3, 2, 1, Depth::BP16, {1, 2, 3, 4, 5, 6});
    ZuVoxelArea area(shown);
    const int32_t before = area.getDisplayValue(2, 1);
    // One slice of 1024 x 1024 costs 4 MiB of display buffer and as much of
    // image: 8 MiB, over a budget of 6 MiB. A 1024 x 768 one fits.
    const testsupport::BudgetOf budget(int64_t{6} << 20);
    auto large = volume(1024, 1024, 1, Depth::BP8, {0});
    try {
        area.makeVoxels(large, nullptr, nullptr, nullptr, QSize());
        ADD_FAILURE() << "no failure";
    } catch (const jsem::OutOfMemoryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "jsem.OutOfMemoryError: a display of 1024 x 1024 pixels needs 8388608 "
                  "bytes, more than the memory budget of 6291456 bytes (ZU_MEMORY_BUDGET)");
    }
    EXPECT_EQ(area.volume(), shown);
    EXPECT_EQ(area.getDisplayValue(2, 1), before);
    EXPECT_THROW(ZuVoxelArea{large}, jsem::OutOfMemoryError);
    ZuVoxelArea fits(volume(1024, 768, 1, Depth::BP8, {0}));
    EXPECT_EQ(fits.xsize(), 1024);
}

} // namespace
