// The pixel views: unsigned reading at the wrapped image's current slice
// and the cropping window.
#include <gtest/gtest.h>

#include "jsem/MemoryStream.hpp"
#include "zupkg/fund/pixels/ZuCroppingPixels.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/pixels/ZuUnsignedPixels.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"

using namespace zupkg::fund::pixels;
using Depth = ZuConstVoxels::Depth;

namespace {

std::shared_ptr<ZuMemoryPixelBufferm> slices(Depth depth, int32_t x, int32_t y, int32_t z) {
    auto v = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(x, y, z, depth);
    for (int32_t k = 0; k < z; ++k)
        for (int32_t j = 0; j < y; ++j)
            for (int32_t i = 0; i < x; ++i)
                v->setValue(i, j, k, -1 - i - 10 * j - 50 * k);
    // The values are all negative, so signed and unsigned readings differ in the narrow depths;
    // voxel (1,1,2) is -1 - 1 - 10 - 100 = -112.
    return std::make_shared<ZuMemoryPixelBufferm>(static_cast<const ZuConstVoxels&>(*v));
}

} // namespace

TEST(UnsignedPixels, ReadsUnsigned) {
    auto image = std::make_shared<ZuMemoryPixelBufferm>(2, 1, Depth::BP8);
    image->setValue(0, 0, -1);
    ZuUnsignedPixels view(image);
    EXPECT_EQ(view.getValue(0, 0), 255);
    EXPECT_EQ(view.getUnsignedValue(0, 0), 255);
    // The image has one slice, yet z = 5 reads without failure because the view ignores the z it
    // is given.
    EXPECT_EQ(view.getValue(0, 0, 5), 255);
    view.setValue(1, 0, 200);
    // Writes pass to the wrapped image, which keeps a signed byte: 200 reads back there as 200 -
    // 256 = -56.
    EXPECT_EQ(image->getValue(1, 0), -56);
    view.setValue(1, 0, 9, 201);
    EXPECT_EQ(image->getValue(1, 0), -55);
    EXPECT_EQ(view.depth(), Depth::BP8);
    EXPECT_EQ(view.xsize(), 2);
    EXPECT_EQ(view.ysize(), 1);
    EXPECT_EQ(view.zsize(), 1);
    EXPECT_THROW(ZuUnsignedPixels(nullptr), jsem::NullReference);
}

// Both readers follow the wrapped image's current slice; the view's own
// slice plays no part.
TEST(UnsignedPixels, EveryReadIsAtTheWrappedImagesSlice) {
    auto image = slices(Depth::BP8, 2, 2, 3);
    image->fixZ(2);
    ZuUnsignedPixels view(image);
    // -112 & 0xff is 144, while slice 0 would give 244 and slice 1 would give 194, so a read at
    // the wrong slice cannot pass.
    const int32_t expected = (-1 - 1 - 10 - 100) & 0xff;
    EXPECT_EQ(view.getValue(1, 1), expected);
    EXPECT_EQ(view.getUnsignedValue(1, 1), expected);
    EXPECT_EQ(view.getUnsignedValue(1, 1, 0), expected);
    view.fixZ(1);
    EXPECT_EQ(view.getValue(1, 1), expected);
    EXPECT_EQ(view.zsize(), 3);
}

TEST(CroppingPixels, AWindowFromItsCorner) {
    auto image = slices(Depth::BP16, 13, 6, 2);
    image->fixZ(1);
    // The arguments are the two corners x1, y1, x2, y2, both inside the window: width 5 - 2 + 1 =
    // 4 and height 4 - 3 + 1 = 2.
    ZuCroppingPixels crop(image, 2, 3, 5, 4);
    EXPECT_EQ(crop.xsize(), 4);
    EXPECT_EQ(crop.ysize(), 2);
    EXPECT_EQ(crop.getValue(0, 0), image->getValue(2, 3));
    // The upper left corner is added to the view's coordinates, so (3,1) is (5,4) in the image.
    EXPECT_EQ(crop.getUnsignedValue(3, 1), image->getUnsignedValue(5, 4));
    crop.setValue(1, 1, 77);
    EXPECT_EQ(image->getValue(3, 4), 77);
    // The test is the wrapped image's: true outside the window too.
    EXPECT_TRUE(crop.checkIndex(10, 0));
    // 11 + 2 = 13 is just past the image's width, and -3 + 2 = -1 is just before its start.
    EXPECT_FALSE(crop.checkIndex(11, 0));
    EXPECT_FALSE(crop.checkIndex(-3, 0));
    EXPECT_EQ(crop.depth(), Depth::BP16);
    // The view returns the very pointer it wraps, so a change made through it shows in the window.
    EXPECT_EQ(std::get<std::shared_ptr<ZuVoxels>>(crop.getBuffer()), image);
    // Outside the wrapped image the storage's failure.
    EXPECT_THROW(crop.getValue(11, 0), jsem::IndexError);

    auto other = slices(Depth::BP8, 3, 3, 1);
    // This overload points the view at another image and window, and is the one way of making that
    // the view accepts in these tests.
    crop.makeVoxels(other, 1, 1, 2, 2);
    EXPECT_EQ(crop.xsize(), 2);
    EXPECT_EQ(crop.getValue(1, 1), other->getValue(2, 2));
}

TEST(CroppingPixels, HasNoThirdDimensionAndCannotBeRemade) {
    auto image = slices(Depth::BP8, 4, 4, 1);
    ZuCroppingPixels crop(image, 0, 0, 1, 1);
    EXPECT_THROW(crop.zsize(), jsem::UnsupportedOperation);
    EXPECT_THROW(crop.getValue(0, 0, 0), jsem::UnsupportedOperation);
    EXPECT_THROW(crop.getUnsignedValue(0, 0, 0), jsem::UnsupportedOperation);
    EXPECT_THROW(crop.setValue(0, 0, 0, 1), jsem::UnsupportedOperation);
    EXPECT_THROW(crop.chgDepth(Depth::BP16), zupkg::fund::voxels::ZuCannotChgDepthException);
    // A change of depth is refused, but a change of byte order is accepted without failure.
    EXPECT_NO_THROW(crop.chgByteOrder());
    EXPECT_THROW(crop.makeVoxels(1, 1, 1, Depth::BP8), jsem::UnsupportedOperation);
    EXPECT_THROW(crop.makeVoxels(1, 1, 1, 8), jsem::UnsupportedOperation);
    EXPECT_THROW(crop.makeVoxels(*image), jsem::UnsupportedOperation);
    // The explicit pointer type selects the storage overload, which is refused like the others.
    EXPECT_THROW(crop.makeVoxels(std::shared_ptr<ZuVoxelBuffer>(image)), jsem::UnsupportedOperation);
    jsem::MemoryOutputStream out;
    EXPECT_THROW(crop.writeBuffer(out), jsem::UnsupportedOperation);
    EXPECT_THROW(crop.writeVoxels(out), jsem::UnsupportedOperation);
    auto in = voxeltest::dataOver("");
    // The stream is empty, so the failure type shows that the call is refused before anything is
    // read.
    EXPECT_THROW(crop.readBuffer(1, 1, 1, Depth::BP8, *in), jsem::UnsupportedOperation);
    EXPECT_THROW(ZuCroppingPixels(nullptr, 0, 0, 1, 1), jsem::NullReference);
}
