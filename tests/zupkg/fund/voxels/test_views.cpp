// The voxel views: an image without boundary, unsigned reading with its
// choice by depth, and the cropping box; sharing with the wrapped image.
#include <gtest/gtest.h>

#include "jsem/MemoryStream.hpp"
#include "zupkg/fund/bbox/ZuBBox3i.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuCroppingVoxels.hpp"
#include "zupkg/fund/voxels/ZuFreeVoxels.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"

using namespace voxeltest;

namespace {

// Each voxel holds 1 + x + 10y + 100z, so with x and y below 10 a value tells its place: (2, 1, 0)
// holds 13. Starting at 1 keeps the first voxel apart from the 0 a view gives outside. In BP8 a
// sum above 127 wraps: 134 is stored as -122.
std::shared_ptr<ZuMemoryVoxelBufferm> numbered(Depth depth, int32_t x, int32_t y, int32_t z) {
    auto image = std::make_shared<ZuMemoryVoxelBufferm>(x, y, z, depth);
    for (int32_t k = 0; k < z; ++k)
        for (int32_t j = 0; j < y; ++j)
            for (int32_t i = 0; i < x; ++i)
                image->setValue(i, j, k, 1 + i + 10 * j + 100 * k);
    return image;
}

} // namespace

TEST(FreeVoxels, ReadsZeroAndIgnoresWritesOutside) {
    auto image = numbered(Depth::BP16, 3, 3, 1);
    ZuFreeVoxels view(image);
    // The first five cases lie one step outside the 3 x 3 x 1 image and expect 0. The last two lie
    // inside and expect the pattern: 1 + 1 + 10 = 12 and 1 + 2 + 20 = 23.
    struct Case {
        int32_t x, y, z, value;
    } cases[] = {{-1, 0, 0, 0}, {3, 0, 0, 0},  {0, 3, 0, 0}, {0, 0, 1, 0},
                 {0, 0, -1, 0}, {1, 1, 0, 12}, {2, 2, 0, 23}};
    for (const auto& c : cases) {
        EXPECT_EQ(view.getValue(c.x, c.y, c.z), c.value) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(view.getUnsignedValue(c.x, c.y, c.z), c.value);
    }
    EXPECT_NO_THROW(view.setValue(5, 5, 0, 9));
    EXPECT_NO_THROW(view.setValue(-1, 0, 0, 9));
    // An inside write must reach the image itself. It also replaces the 1 of the first voxel,
    // which is why the border sum below starts with 9.
    view.setValue(0, 0, 0, 9);
    EXPECT_EQ(image->getValue(0, 0, 0), 9);
    // Doubles pass through as doubles, 0 outside.
    auto doubles = std::make_shared<ZuMemoryVoxelBufferm>(2, 1, 1, Depth::BP64D);
    ZuFreeVoxels doubleView(doubles);
    doubleView.setDoubleValue(1, 0, 0, 2.5);
    // With an x size of 2, index 1 is the last voxel and index 2 is already outside, so the 7.5 is
    // dropped and reads back as 0.0.
    doubleView.setDoubleValue(2, 0, 0, 7.5);
    EXPECT_EQ(doubles->getDoubleValue(1, 0, 0), 2.5);
    EXPECT_EQ(doubleView.getDoubleValue(1, 0, 0), 2.5);
    EXPECT_EQ(doubleView.getDoubleValue(2, 0, 0), 0.0);
    EXPECT_EQ(view.getDoubleValue(-1, 0, 0), 0.0);
    EXPECT_EQ(view.xsize(), 3);
    EXPECT_EQ(view.zsize(), 1);
    EXPECT_EQ(view.depth(), Depth::BP16);
    // The buffer handed out must be the very object that was wrapped; an equal copy would fail
    // this pointer comparison.
    EXPECT_EQ(std::get<std::shared_ptr<ZuVoxels>>(view.getBuffer()), image);
    // A whole-image loop over the border never fails.
    int64_t sum = 0;
    for (int32_t y = -1; y <= 3; ++y)
        for (int32_t x = -1; x <= 3; ++x)
            sum += view.getValue(x, y, 0);
    // Of the 25 positions visited, 16 lie outside and add 0, so only the nine voxels of the image
    // count.
    EXPECT_EQ(sum, 9 + 2 + 3 + 11 + 12 + 13 + 21 + 22 + 23);
}

// Over a pixel image the guard asks whether the current slice exists, so
// the view reads 0 instead of reaching the storage's index failure.
TEST(FreeVoxels, OverAPixelImageTheSliceIsTested) {
    auto pixels = std::make_shared<zupkg::fund::pixels::ZuMemoryPixelBufferm>(2, 2, Depth::BP8);
    pixels->setValue(1, 1, 5);
    ZuFreeVoxels view(pixels);
    EXPECT_EQ(view.getValue(1, 1, 0), 5);
    EXPECT_EQ(view.getValue(1, 1, 3), 0);
    EXPECT_NO_THROW(view.setValue(1, 1, 3, 7));
    // A write that ignored z would have turned this 5 into 7.
    EXPECT_EQ(pixels->getValue(1, 1), 5);
}

TEST(FreeVoxels, RefusesWhatAViewCannotDo) {
    auto image = numbered(Depth::BP8, 2, 2, 1);
    ZuFreeVoxels view(image);
    // A depth change is refused with an exception type of its own, a byte order change goes
    // through without failing, and the makeVoxels, read and write calls below fail as unsupported
    // operations.
    EXPECT_THROW(view.chgDepth(Depth::BP16), ZuCannotChgDepthException);
    EXPECT_NO_THROW(view.chgByteOrder());
    EXPECT_THROW(view.makeVoxels(1, 1, 1, Depth::BP8), jsem::UnsupportedOperation);
    EXPECT_THROW(view.makeVoxels(*image), jsem::UnsupportedOperation);
    EXPECT_THROW(view.makeVoxels(std::shared_ptr<ZuVoxelBuffer>(image)), jsem::UnsupportedOperation);
    auto in = dataOver("");
    EXPECT_THROW(view.readBuffer(1, 1, 1, Depth::BP8, *in), jsem::UnsupportedOperation);
    jsem::MemoryOutputStream out;
    EXPECT_THROW(view.writeBuffer(out), jsem::UnsupportedOperation);
    EXPECT_THROW(view.writeVoxels(out), jsem::UnsupportedOperation);
    // A null image already fails in the constructor, not at the first read.
    EXPECT_THROW(ZuFreeVoxels(nullptr), jsem::NullReference);
    // A copy of the view still writes into the same image.
    auto copy = view.clone();
    copy->setValue(1, 0, 0, 42);
    EXPECT_EQ(image->getValue(1, 0, 0), 42);
}

TEST(UnsignedVoxels, ReadsUnsignedAndKeepsTheSignedLimits) {
    auto image = std::make_shared<ZuMemoryVoxelBufferm>(2, 1, 1, Depth::BP8);
    image->setValue(0, 0, 0, -1);
    ZuUnsignedVoxels view(image);
    EXPECT_EQ(view.getValue(0, 0, 0), 255);
    EXPECT_EQ(view.getUnsignedValue(0, 0, 0), 255);
    // 200 does not fit a signed byte, so the image holds 200 - 256 = -56, and the view turns the
    // same bits back into 200.
    view.setValue(1, 0, 0, 200);
    EXPECT_EQ(image->getValue(1, 0, 0), -56);
    EXPECT_EQ(view.getValue(1, 0, 0), 200);
    // The limits stay those of signed BP8, so a value read through the view, such as the 200
    // above, can exceed maxLimitValue. They are no bounds for what getValue returns here.
    EXPECT_EQ(view.maxLimitValue(), 127);
    EXPECT_EQ(view.minLimitValue(), -128);
    EXPECT_EQ(view.depth(), Depth::BP8);
    EXPECT_EQ(view.xsize(), 2);
    EXPECT_EQ(std::get<std::shared_ptr<ZuVoxels>>(view.getBuffer()), image);
    // Its depth change is the base's refusal, not the storage one.
    EXPECT_THROW(view.chgDepth(Depth::BP16), jsem::UnsupportedOperation);
    EXPECT_THROW(view.makeVoxels(1, 1, 1, Depth::BP8), jsem::UnsupportedOperation);
}

// Unlike the clones of ZuFreeVoxels and ZuCroppingVoxels, this clone owns a separate image:
// writing -1 to it gives 65535 there, while the first image and its view keep 1.
TEST(UnsignedVoxels, CloneCopiesTheWrappedImage) {
    auto image = numbered(Depth::BP16, 2, 2, 1);
    ZuUnsignedVoxels view(image);
    auto copy = view.clone();
    copy->setValue(0, 0, 0, -1);
    EXPECT_EQ(copy->getValue(0, 0, 0), 65535);
    EXPECT_EQ(image->getValue(0, 0, 0), 1);
    EXPECT_EQ(view.getValue(0, 0, 0), 1);
}

TEST(UnsignedVoxels, PreferedSignedVoxelsChoosesByModeAndDepth) {
    for (Depth d : kStorageDepths) {
        std::shared_ptr<ZuVoxels> v = numbered(d, 2, 1, 1);
        // Mode -1 hands back the same pointer, mode 0 wraps only BP8, and mode 1 wraps every
        // depth. Leaving the mode out chooses as 0 does. The comparisons are of pointers, so "not
        // equal to v" means that a new view was made.
        EXPECT_EQ(ZuUnsignedVoxels::preferedSignedVoxels(v, -1), v);
        auto zero = ZuUnsignedVoxels::preferedSignedVoxels(v, 0);
        EXPECT_EQ(zero != v, d == Depth::BP8) << d;
        EXPECT_EQ(ZuUnsignedVoxels::preferedSignedVoxels(v) != v, d == Depth::BP8);
        auto one = ZuUnsignedVoxels::preferedSignedVoxels(v, 1);
        EXPECT_NE(one, v);
        EXPECT_NE(std::dynamic_pointer_cast<ZuUnsignedVoxels>(one), nullptr);
    }
    std::shared_ptr<ZuVoxels> shorts = std::make_shared<ZuMemoryVoxelBufferm>(1, 1, 1, Depth::BP16);
    shorts->setValue(0, 0, 0, -2);
    // -2 in 16 bits reads as 65536 - 2 = 65534.
    EXPECT_EQ(ZuUnsignedVoxels::preferedSignedVoxels(shorts, 1)->getValue(0, 0, 0), 65534);
}

TEST(CroppingVoxels, ShiftsByTheBoxCorner) {
    auto image = numbered(Depth::BP32, 6, 7, 2);
    // Both corners belong to the box, so x from 2 to 4 gives a size of 4 - 2 + 1 = 3. Crop voxel
    // (0, 0, 0) is image voxel (2, 3, 0), which holds 33.
    ZuCroppingVoxels crop(image, 2, 3, 0, 4, 5, 0);
    EXPECT_EQ(crop.xsize(), 3);
    EXPECT_EQ(crop.ysize(), 3);
    EXPECT_EQ(crop.zsize(), 1);
    EXPECT_EQ(crop.getValue(0, 0, 0), image->getValue(2, 3, 0));
    EXPECT_EQ(crop.getUnsignedValue(2, 2, 0), image->getValue(4, 5, 0));
    crop.setValue(1, 1, 0, -9);
    EXPECT_EQ(image->getValue(3, 4, 0), -9);
    // Not tested against the box: beyond it, the wrapped image answers.
    EXPECT_EQ(crop.getValue(3, 0, 1), image->getValue(5, 3, 1));
    // Crop x 4 is image x 6, past the last column 5, so the read fails with an index error.
    EXPECT_THROW(crop.getValue(4, 0, 0), jsem::IndexError);
    // checkIndex does test against the box: it rejects x 3, although getValue above answers for
    // that x.
    EXPECT_FALSE(crop.checkIndex(3, 0, 0));
    EXPECT_EQ(crop.depth(), Depth::BP32);
    EXPECT_EQ(std::get<std::shared_ptr<ZuVoxels>>(crop.getBuffer()), image);

    // Sizes are end - start + 1 with no lower bound: 4 - 5 + 1 = 0 here and 1 - 5 + 1 = -3 below.
    // The constructor accepts such boxes, so code that takes a size from a crop must cope with
    // zero and negative ones.
    ZuCroppingVoxels empty(image, 5, 5, 5, 4, 4, 4);
    EXPECT_EQ(empty.xsize(), 0);
    EXPECT_EQ(empty.ysize(), 0);
    EXPECT_EQ(empty.zsize(), 0);
    ZuCroppingVoxels negative(image, 5, 5, 5, 1, 1, 1);
    EXPECT_EQ(negative.xsize(), -3);
}

TEST(CroppingVoxels, TakesTheBoxOnceAndCanBeMoved) {
    auto image = numbered(Depth::BP16, 5, 5, 3);
    zupkg::fund::bbox::ZuBBox3i box(1, 1, 1, 3, 2, 2);
    ZuCroppingVoxels crop(image, box);
    // The view keeps its own corners, so changing the box afterwards moves nothing until the box
    // is handed over again below.
    box.x0 = 0;
    box.x1 = 4;
    EXPECT_EQ(crop.xsize(), 3);
    EXPECT_EQ(crop.getValue(0, 0, 0), image->getValue(1, 1, 1));

    auto other = numbered(Depth::BP8, 2, 2, 1);
    // These makeVoxels overloads aim the view at another image and box, where the others refuse.
    // Crop voxel (0, 1, 0) is now voxel (1, 1, 0) of the second image.
    crop.makeVoxels(other, 1, 0, 0, 1, 1, 0);
    EXPECT_EQ(crop.xsize(), 1);
    EXPECT_EQ(crop.getValue(0, 1, 0), other->getValue(1, 1, 0));
    // The box now carries the changed x ends 0 and 4, hence the size of 5 and the corner (0, 1,
    // 1).
    crop.makeVoxels(image, box);
    EXPECT_EQ(crop.xsize(), 5);
    EXPECT_EQ(crop.getValue(0, 0, 0), image->getValue(0, 1, 1));

    // A copy still writes into the same image.
    auto copy = crop.clone();
    copy->setValue(0, 0, 0, 321);
    EXPECT_EQ(image->getValue(0, 1, 1), 321);

    EXPECT_THROW(crop.chgDepth(Depth::BP8), ZuCannotChgDepthException);
    EXPECT_NO_THROW(crop.chgByteOrder());
    EXPECT_THROW(crop.makeVoxels(1, 1, 1, Depth::BP8), jsem::UnsupportedOperation);
    EXPECT_THROW(crop.makeVoxels(*image), jsem::UnsupportedOperation);
    jsem::MemoryOutputStream out;
    EXPECT_THROW(crop.writeBuffer(out), jsem::UnsupportedOperation);
    EXPECT_THROW(crop.writeVoxels(out), jsem::UnsupportedOperation);
    auto in = dataOver("");
    EXPECT_THROW(crop.readBuffer(1, 1, 1, Depth::BP8, *in), jsem::UnsupportedOperation);
}

// Whole-image helpers see exactly the box through the views.
TEST(Views, WholeImageHelpersWorkThroughThem) {
    auto image = numbered(Depth::BP8, 4, 4, 2);
    auto crop = std::make_shared<ZuCroppingVoxels>(image, 1, 1, 1, 2, 2, 1);
    ZuMemoryVoxelBufferm copy(*crop);
    EXPECT_EQ(copy.xsize(), 2);
    EXPECT_EQ(copy.zsize(), 1);
    // Copy voxel (1, 1, 0) comes from image voxel (2, 2, 1), which holds 1 + 2 + 20 + 100 = 123
    // and so still fits a signed byte.
    EXPECT_EQ(copy.getValue(1, 1, 0), image->getValue(2, 2, 1));
    auto range = ZuVoxelMacro::obtainMinMaxValues(ZuUnsignedVoxels(image));
    EXPECT_EQ(range[0], 1);
    // The largest voxel, 1 + 3 + 30 + 100, is stored as -122 and read unsigned.
    EXPECT_EQ(range[1], 134);
    // Read signed, the smallest voxel is the first sum past 127: 1 + 30 + 100 = 131, stored as 131
    // - 256 = -125.
    EXPECT_EQ(ZuVoxelMacro::obtainMinMaxValues(*image)[0], -125); // 131
}
