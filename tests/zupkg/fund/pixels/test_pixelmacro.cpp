// The pixel helpers without a display: copies at the current slices,
// look-alikes, CSV export, and conversion to and from platform images.
#include <gtest/gtest.h>

#include <QImage>

#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/pixels/ZuPixelMacro.hpp"
#include "zupkg/fund/pixels/ZuUnsignedPixels.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

using namespace zupkg::fund::pixels;
using Depth = ZuConstVoxels::Depth;
using P = ZuPixelMacro;

namespace {

// The cast to the const voxel base picks the constructor that copies a voxel image with its slices
// and starts at slice 0, so a test that wants another slice has to call fixZ itself.
std::shared_ptr<ZuMemoryPixelBufferm> pattern(Depth depth, int32_t x, int32_t y, int32_t z = 1) {
    return std::make_shared<ZuMemoryPixelBufferm>(
        static_cast<const ZuConstVoxels&>(*voxeltest::patternImage(depth, x, y, z)));
}

// An in-memory pixel image that bulk code cannot see into.
class SlowPixels : public ZuMemoryPixelBufferm {
public:
    using ZuMemoryPixelBufferm::ZuMemoryPixelBufferm;
    // The empty optional leaves a helper nothing but the per-pixel accessors, so the same data can
    // be run through both the bulk path and the slow one.
    std::optional<Direct> directVoxels() const override { return std::nullopt; }
};

uint32_t qrgb(const QImage& image, int x, int y) {
    return image.pixel(x, y);
}

} // namespace

TEST(PixelMacro, CopiesReadAndWriteTheCurrentSlices) {
    for (Depth d : voxeltest::kStorageDepths) {
        auto src = pattern(d, 5, 4, 3);
        // The source stands at slice 2 and the destination at slice 1, so a copy that used slice
        // 0, or one image's slice for both, would touch the wrong voxels.
        src->fixZ(2);
        // Both destinations are BP32, wide enough to hold signed and unsigned readings of the
        // narrower depths unchanged, and at 6 by 5 they are larger than the 5 by 4 source, so no
        // index failure arises.
        for (bool slowDst : {false, true}) {
            std::shared_ptr<ZuMemoryPixelBufferm> dst =
                slowDst
                    ? std::make_shared<SlowPixels>(
                          static_cast<const ZuConstVoxels&>(*voxeltest::patternImage(Depth::BP32, 6, 5, 2)))
                    : std::make_shared<ZuMemoryPixelBufferm>(
                          static_cast<const ZuConstVoxels&>(*voxeltest::patternImage(Depth::BP32, 6, 5, 2)));
            dst->fixZ(1);
            P::copyPixels(*src, *dst);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 5; ++x)
                    ASSERT_EQ(dst->getValue(x, y), src->getValue(x, y)) << d;
            // With true the values are read unsigned. The copy lands on the pixels the signed copy
            // has just filled, so a stale negative value would show up in the comparison.
            P::copyPixels(*src, true, *dst);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 5; ++x)
                    ASSERT_EQ(dst->getValue(x, y), src->getUnsignedValue(x, y)) << d;
        }
    }
}

TEST(PixelMacro, TheBoxFormCopiesExactlyItsBox) {
    auto src = pattern(Depth::BP16, 4, 2);
    ZuMemoryPixelBufferm dst(4, 2, Depth::BP16);
    // The box is given as first x, last x, first y, last y, with both ends included: 1, 2, 0, 0
    // copies (1,0) and (2,0) and leaves the other six pixels at zero.
    P::copyPixels(*src, dst, 1, 2, 0, 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(dst.getValue(x, y), y == 0 && (x == 1 || x == 2) ? src->getValue(x, y) : 0) << x << y;
    // Not clipped: outside the destination the index failure comes after
    // the pixels before it have been copied.
    ZuMemoryPixelBufferm small(2, 2, Depth::BP16);
    // The source is 4 wide and the destination 2, so (0,0) and (1,0) are written and x = 2 fails.
    // Row 1 is never reached, which is why (0,1) is still 0 below. A caller that catches the
    // failure is left with a partly written image.
    EXPECT_THROW(P::copyPixels(*src, small), jsem::IndexError);
    EXPECT_EQ(small.getValue(1, 0), src->getValue(1, 0));
    EXPECT_EQ(small.getValue(0, 1), 0);
    ZuMemoryPixelBufferm unsignedDst(4, 2, Depth::BP32);
    // Here the box is the whole of row 1, x from 0 to 3, so row 0 stays zero. The BP32 destination
    // can hold an unsigned 16-bit reading up to 65535, which a BP16 one would give back as
    // negative.
    P::copyPixels(*src, true, unsignedDst, 0, 3, 1, 1);
    EXPECT_EQ(unsignedDst.getValue(3, 1), src->getUnsignedValue(3, 1));
    EXPECT_EQ(unsignedDst.getValue(3, 0), 0);
}

TEST(PixelMacro, LookAlikesAndSlices) {
    auto src = pattern(Depth::BP32, 3, 2, 2);
    src->fixZ(1);
    // The look-alike takes width, height and depth from the source but not its slices or its
    // position: a two-slice source standing at slice 1 gives one zeroed slice at position 0.
    auto empty = P::makeBuffer(*src);
    EXPECT_EQ(empty->xsize(), 3);
    EXPECT_EQ(empty->ysize(), 2);
    EXPECT_EQ(empty->zsize(), 1);
    EXPECT_EQ(empty->depth(), Depth::BP32);
    EXPECT_EQ(empty->currentZ(), 0);
    EXPECT_EQ(empty->getValue(2, 1), 0);

    ZuMemoryPixelBufferm big(1, 1, Depth::BP32);
    big.setValue(0, 0, 70000);
    auto shorts = P::toShortPixels(big);
    EXPECT_EQ(shorts->depth(), Depth::BP16);
    // Narrowing keeps the low 16 bits and does not clamp: 70000 - 65536 = 4464.
    EXPECT_EQ(shorts->getValue(0, 0), 4464);
    // The source is still at slice 1, so that slice is what gets narrowed.
    auto fromSlice = P::toShortPixels(*src);
    EXPECT_EQ(fromSlice->getValue(2, 1), static_cast<int16_t>(src->getValue(2, 1)));

    auto a = pattern(Depth::BP8, 1, 1, 3), b = pattern(Depth::BP8, 1, 1, 3);
    P::fixZ(2, {a, b});
    EXPECT_EQ(a->currentZ(), 2);
    EXPECT_EQ(b->currentZ(), 2);
    // The images are moved in list order with no rollback: the first has already gone from slice 2
    // to slice 1 when the null entry raises the failure.
    EXPECT_THROW(P::fixZ(1, {a, nullptr}), jsem::NullReference);
    EXPECT_EQ(a->currentZ(), 1);
}

TEST(PixelMacro, CsvHasARowPerImageRow) {
    ZuMemoryPixelBufferm image(3, 2, Depth::BP16);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            image.setValue(x, y, x - 10 * y);
    // The values x - 10 * y tell rows from columns and include negatives. Each row ends with the
    // separator, the last one too, so the text does not stop at -8.
    auto table = P::toCsv(image);
    EXPECT_EQ(table->toString(),
              "0,1,2" + zupkg::fund::io::ZuIOMacro::LSEP + "-10,-9,-8" + zupkg::fund::io::ZuIOMacro::LSEP);
}

TEST(PixelMacro, ToImageShowsPackedColoursAndGreys) {
    ZuMemoryPixelBufferm colour(2, 1, Depth::BP32);
    // In the default colour order red is the low byte: 0x123456 splits into red 0x56, green 0x34
    // and blue 0x12.
    colour.setValue(0, 0, 0x123456);
    colour.setValue(1, 0, static_cast<int32_t>(0xff0000ffu));
    for (bool slow : {false, true}) {
        QImage image =
            slow ? P::toImage(SlowPixels(static_cast<const ZuConstVoxels&>(colour))) : P::toImage(colour);
        ASSERT_EQ(image.width(), 2);
        ASSERT_EQ(image.height(), 1);
        EXPECT_EQ(qRed(qrgb(image, 0, 0)), 0x56);
        EXPECT_EQ(qGreen(qrgb(image, 0, 0)), 0x34);
        EXPECT_EQ(qBlue(qrgb(image, 0, 0)), 0x12);
        EXPECT_EQ(qrgb(image, 1, 0), 0xffff0000u); // the top byte is dropped: opaque red
    }
    // Grey depths show as grey, R = G = B.
    struct Case {
        Depth depth;
        // For BP8 the stored byte is shown as unsigned, so -56 becomes 256 - 56 = 200. BP16 and
        // BP64D are clamped to 0..255 instead: 4000 gives 255 and -5 gives 0. A set BP1 voxel is
        // shown as 255, not as 1.
        int32_t value;
        int grey;
    } cases[] = {{Depth::BP8, 200, 200},   {Depth::BP8, -1, 255},    {Depth::BP8, -56, 200},
                 {Depth::BP16, 100, 100},  {Depth::BP16, 4000, 255}, {Depth::BP16, -5, 0},
                 {Depth::BP1, 1, 255},     {Depth::BP1, 0, 0},       {Depth::BP64D, 254, 254},
                 {Depth::BP64D, 300, 255}, {Depth::BP64D, -3, 0}};
    for (const auto& c : cases) {
        ZuMemoryPixelBufferm grey(1, 1, c.depth);
        grey.setValue(0, 0, c.value);
        QImage image = P::toImage(grey);
        // qRgb sets alpha to 0xff, so the comparison also demands an opaque pixel.
        EXPECT_EQ(qrgb(image, 0, 0), qRgb(c.grey, c.grey, c.grey)) << c.depth << " " << c.value;
    }
    // A BP1 row: every set voxel white, whatever bit mask it reads back as.
    ZuMemoryPixelBufferm mask(9, 1, Depth::BP1);
    // Odd positions are set. Nine voxels go one past a multiple of eight, so an error in stepping
    // from one group of eight bits to the next would show.
    for (int32_t x = 0; x < 9; ++x)
        mask.setValue(x, 0, x % 2);
    QImage shownMask = P::toImage(mask);
    for (int32_t x = 0; x < 9; ++x)
        EXPECT_EQ(qrgb(shownMask, x, 0), x % 2 ? 0xffffffffu : 0xff000000u) << x;
    // An unsigned view of a grey image shows the same greys.
    auto signedGrey = std::make_shared<ZuMemoryPixelBufferm>(1, 1, Depth::BP8);
    signedGrey->setValue(0, 0, -56);
    // The view hands out 200 where the image itself hands out -56, and both must end as grey 200.
    EXPECT_EQ(qrgb(P::toImage(ZuUnsignedPixels(signedGrey)), 0, 0), qRgb(200, 200, 200));
}

TEST(PixelMacro, ToImageAtTheCurrentSliceAndThroughAModel) {
    auto volume = pattern(Depth::BP32, 3, 2, 3);
    volume->fixZ(2);
    QImage image = P::toImage(*volume, nullptr);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            int32_t v = volume->getValue(x, y);
            // The expected colour is rebuilt by hand from the packed value, low byte as red, at
            // slice 2 where the volume stands.
            EXPECT_EQ(qrgb(image, x, y), qRgb(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff));
        }
    // A model with the platform's own channel order shows the value as it is.
    ZuColorModel platformOrder(32, 0xff0000, 0xff00, 0xff);
    QImage same = P::toImage(*volume, nullptr, platformOrder);
    // With red in bits 16 to 23 no channel changes place, so the low 24 bits pass through and the
    // top byte alone is replaced by 0xff.
    EXPECT_EQ(qrgb(same, 1, 1), 0xff000000u | (static_cast<uint32_t>(volume->getValue(1, 1)) & 0xffffff));
    ZuMemoryPixelBufferm none(0, 0, Depth::BP8);
    // An image without pixels raises a failure; callers do not get an empty QImage back.
    EXPECT_THROW(P::toImage(none), jsem::NullReference);
}

TEST(PixelMacro, ToPixelsSwapsRedAndBlueAndIsOpaque) {
    QImage image(2, 1, QImage::Format_ARGB32);
    // Qt packs a pixel as alpha, red, green, blue from the top byte down, so opaque red is
    // 0xffff0000 there and 0xff0000ff in the pixel image.
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    // The alpha of 128 is lost in the conversion: the expected result has 0xff in its top byte.
    image.setPixel(1, 0, qRgba(0, 0, 255, 128));
    auto pixels = P::toPixels(image);
    EXPECT_EQ(pixels->depth(), Depth::BP32);
    EXPECT_EQ(pixels->zsize(), 1);
    EXPECT_EQ(pixels->currentZ(), 0);
    EXPECT_EQ(pixels->getValue(0, 0), static_cast<int32_t>(0xff0000ffu));
    EXPECT_EQ(pixels->getValue(1, 0), static_cast<int32_t>(0xffff0000u));
    // Opaque alpha sets the sign bit, so converted pixels are negative as int32_t. Code that
    // compares or shifts them must allow for that.
    EXPECT_LT(pixels->getValue(0, 0), 0);
    // Other formats are read in the platform's packing first.
    QImage rgb888(1, 1, QImage::Format_RGB888);
    rgb888.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(P::toPixels(rgb888)->getValue(0, 0), static_cast<int32_t>(0xff030201u));
    QImage indexed(1, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30)});
    // For an indexed format setPixel takes a table index, and Qt rejects an index without an
    // entry, so the colour table has to be set first. The entry 10, 20, 30 is 0x0a, 0x14, 0x1e,
    // hence 0xff1e140a after the swap.
    indexed.setPixel(0, 0, 0);
    EXPECT_EQ(P::image2pixels(indexed, 1, 1)->getValue(0, 0), static_cast<int32_t>(0xff1e140au));
    // A rectangle beyond the image reads transparent black, made opaque.
    auto wide = P::toPixels(image, 3, 2, zupkg::fund::voxels::ZuVoxelMacro::getDefaultColorModel());
    EXPECT_EQ(wide->xsize(), 3);
    EXPECT_EQ(wide->getValue(0, 0), static_cast<int32_t>(0xff0000ffu));
    // Column 2 and row 1 both lie outside the 2 by 1 image; the missing pixel counts as 0 and
    // gains only the opaque top byte.
    EXPECT_EQ(wide->getValue(2, 1), static_cast<int32_t>(0xff000000u));
    try {
        P::toPixels(QImage());
        FAIL();
    } catch (const zupkg::fund::voxels::ZuVoxelMakingFailureException& e) {
        EXPECT_EQ(e.message(), "image fetch aborted or errored");
    }
}

TEST(PixelMacro, RoundTripsBothWays) {
    // Pixels to image and back: the low 24 bits, opaque.
    auto colour = pattern(Depth::BP32, 7, 5);
    // Red and blue are swapped once in each direction, so the swaps cancel and only the original
    // top byte is lost.
    auto back = P::toPixels(P::toImage(*colour));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            ASSERT_EQ(back->getValue(x, y),
                      static_cast<int32_t>(0xff000000u) | (colour->getValue(x, y) & 0xffffff));
    // Image to pixels and back: the colours of an opaque image.
    QImage opaque(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            opaque.setPixel(x, y, qRgb(x * 60, y * 100, (x * 31 + y * 7) & 0xff));
    QImage again = P::toImage(*P::toPixels(opaque));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(qrgb(again, x, y), qrgb(opaque, x, y));
}

// The bulk paths over the storage's array give what the per-pixel path gives,
// for every depth, at a slice other than the first.
TEST(PixelMacro, BulkPathsMatchThePerPixelPath) {
    for (Depth d : voxeltest::kStorageDepths) {
        auto fast = pattern(d, 11, 5, 3);
        SlowPixels slow(static_cast<const ZuConstVoxels&>(*fast));
        fast->fixZ(1);
        // The slow image is a separate copy with its own position, so both have to be moved to
        // slice 1 before their results can be compared.
        slow.fixZ(1);
        QImage a = P::toImage(*fast), b = P::toImage(slow);
        ASSERT_EQ(a, b) << d;
        ZuColorModel platformOrder(32, 0xff0000, 0xff00, 0xff);
        // The explicit colour model is compared as well as the default one, since both conversions
        // must agree between the two paths.
        ASSERT_EQ(P::toImage(*fast, nullptr, platformOrder), P::toImage(slow, nullptr, platformOrder)) << d;

        ZuMemoryPixelBufferm viaArrays(11, 5, Depth::BP32);
        // The slow destination is opaque to bulk code too, so this copy goes pixel by pixel at
        // both ends while the other can use arrays at both ends.
        SlowPixels viaPixels(11, 5, Depth::BP32);
        P::copyPixels(*fast, true, viaArrays);
        P::copyPixels(slow, true, viaPixels);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 11; ++x)
                ASSERT_EQ(viaArrays.getValue(x, y), viaPixels.getValue(x, y)) << d;
    }
}
