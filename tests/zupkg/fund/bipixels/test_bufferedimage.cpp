// A platform image seen as a pixel image: the platform's packing, the
// depth by bits per pixel, writes that reach the image, and dropping it.
#include <gtest/gtest.h>

#include <QImage>

#include "zupkg/fund/bipixels/ZuBufferedImagePixels.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/pixels/ZuPixelMacro.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"

using namespace zupkg::fund::bipixels;
using Depth = ZuConstVoxels::Depth;

TEST(BufferedImagePixels, SizesAndThePlatformsPacking) {
    auto image = std::make_shared<QImage>(3, 2, QImage::Format_ARGB32);
    image->fill(0);
    image->setPixel(1, 1, qRgba(0x12, 0x34, 0x56, 0x78));
    ZuBufferedImagePixels view(image);
    EXPECT_EQ(view.xsize(), 3);
    EXPECT_EQ(view.ysize(), 2);
    EXPECT_EQ(view.zsize(), 1);
    EXPECT_EQ(view.depth(), Depth::BP32);
    EXPECT_EQ(view.getValue(1, 1), 0x78123456);
    EXPECT_EQ(view.getUnsignedValue(1, 1, 9), 0x78123456);
    EXPECT_EQ(view.getValue(1, 1, 5), 0x78123456);
    EXPECT_THROW(view.getValue(3, 0), jsem::IndexError);
    EXPECT_THROW(view.setValue(0, -1, 0, 1), jsem::IndexError);
    auto handle = view.getBuffer();
    auto holder = std::dynamic_pointer_cast<ZuBufferedImage>(std::get<std::shared_ptr<jsem::Object>>(handle));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->image(), image);
}

TEST(BufferedImagePixels, WritesReachTheImage) {
    auto image = std::make_shared<QImage>(2, 1, QImage::Format_RGB32);
    image->fill(Qt::black);
    ZuBufferedImagePixels view(image);
    view.setValue(0, 0, 0xff0000);
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::red));
    view.setValue(1, 0, 0, 0x0000ff);
    EXPECT_EQ(image->pixelColor(1, 0), QColor(Qt::blue));
    // Reading back gives the image's word: opaque in a format without alpha.
    EXPECT_EQ(static_cast<uint32_t>(view.getValue(0, 0)), 0xffff0000u);
}

TEST(BufferedImagePixels, DepthFollowsTheBitsPerPixel) {
    struct Case {
        QImage::Format format;
        Depth depth;
    } cases[] = {{QImage::Format_Mono, Depth::BP1},
                 {QImage::Format_Grayscale8, Depth::BP8},
                 {QImage::Format_RGB16, Depth::BP16},
                 {QImage::Format_RGB32, Depth::BP32}};
    for (const auto& c : cases)
        EXPECT_EQ(ZuBufferedImagePixels(std::make_shared<QImage>(1, 1, c.format)).depth(), c.depth);
    ZuBufferedImagePixels rgb(std::make_shared<QImage>(2, 2, QImage::Format_RGB888));
    try {
        rgb.depth();
        FAIL();
    } catch (const zupkg::fund::debug::ZuExceptionWrapper& e) {
        auto cause =
            std::dynamic_pointer_cast<const zupkg::fund::voxels::ZuUnknownDepthSpecifiedException>(e.cause());
        ASSERT_NE(cause, nullptr);
        EXPECT_EQ(cause->message(), "invalid depth : 24");
    }
    // Sizes and values still work.
    EXPECT_EQ(rgb.xsize(), 2);
    rgb.setValue(1, 1, 0x00abcdef);
    EXPECT_EQ(static_cast<uint32_t>(rgb.getValue(1, 1)), 0xffabcdefu);
}

TEST(BufferedImagePixels, ClearDropsTheImage) {
    auto image = std::make_shared<QImage>(1, 1, QImage::Format_RGB32);
    ZuBufferedImagePixels view(image);
    view.clear();
    EXPECT_THROW(view.xsize(), jsem::NullReference);
    EXPECT_THROW(view.getValue(0, 0), jsem::NullReference);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(view.getBuffer()));
    EXPECT_FALSE(image->isNull()); // the caller's image lives on
    EXPECT_THROW(ZuBufferedImagePixels(nullptr), jsem::NullReference);
}

// Shown again as a platform image, the view's words go through the colour
// masks as they are, also for a format whose depth the view cannot name.
TEST(BufferedImagePixels, ShownAgainThroughTheMasks) {
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        auto image = std::make_shared<QImage>(1, 1, format);
        image->setPixel(0, 0, qRgb(0x12, 0x34, 0x56));
        QImage shown = zupkg::fund::pixels::ZuPixelMacro::toImage(ZuBufferedImagePixels(image));
        EXPECT_EQ(shown.pixel(0, 0), qRgb(0x56, 0x34, 0x12)) << format;
    }
}
