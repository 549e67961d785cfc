// Images on the clipboard: the clipboard content object, copy and paste of
// an image, and paste of a content without an image.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "gui/Application.hpp"
#include "zupkg/fund/pixels/ZuPixelMacro.hpp"
#include "zupkg/fund/pixels/_ImageSelection.hpp"

using namespace zupkg::fund::pixels;
using Depth = ZuConstVoxels::Depth;

namespace {

// Red steps with x, green with y and blue with both, so a flipped, transposed or channel-swapped
// copy cannot match. The pixel at (4, 1) is red 160, green 80, blue 229.
QImage sampleImage() {
    QImage image(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgb(40 * x, 80 * y, (x * 53 + y * 17) & 0xff));
    return image;
}

} // namespace

TEST(ImageSelection, OffersTheImageInOneFlavour) {
    QImage image = sampleImage();
    _ImageSelection selection(image);
    const auto& flavors = selection.getTransferDataFlavors();
    ASSERT_EQ(flavors.size(), 1u);
    EXPECT_EQ(flavors[0], _ImageSelection::imageFlavor);
    EXPECT_EQ(&selection.getTransferDataFlavors(), &flavors); // the list itself, not a copy
    EXPECT_TRUE(selection.isDataFlavorSupported(_ImageSelection::imageFlavor));
    EXPECT_FALSE(selection.isDataFlavorSupported("text/plain"));
    EXPECT_EQ(selection.getTransferData(_ImageSelection::imageFlavor), image);
    try {
        // FAIL is reached only if nothing was thrown; the handler then reads the refused flavour
        // from the message.
        selection.getTransferData("text/plain");
        FAIL();
    } catch (const UnsupportedFlavorException& e) {
        EXPECT_EQ(e.message(), "text/plain");
    }
    // What Qt sees of it.
    EXPECT_TRUE(selection.hasImage());
    EXPECT_FALSE(selection.hasText());
    EXPECT_EQ(qvariant_cast<QImage>(selection.imageData()), image);
}

TEST(Clipboard, CopyAndPasteAnImage) {
    if (!gui::hasApplication()) GTEST_SKIP() << "no display";
    QImage image = sampleImage();
    ZuPixelMacro::copyImageToClipboard(image);
    QImage pasted = ZuPixelMacro::pasteImageFromClipboard();
    ASSERT_EQ(pasted.size(), image.size());
    // The size is asserted first so that all coordinates are valid, and comparing pixel() values
    // leaves the storage format of the pasted image open.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(pasted.pixel(x, y), image.pixel(x, y));
}

TEST(Clipboard, PixelsThroughTheClipboard) {
    if (!gui::hasApplication()) GTEST_SKIP() << "no display";
    ZuMemoryPixelBufferm pixels(4, 2, Depth::BP32);
    // The factor runs from 1 to 8, so the last pixel is 0x081018 and the top byte is zero
    // throughout.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            pixels.setValue(x, y, 0x010203 * (x + 4 * y + 1));
    ZuPixelMacro::copyImageToClipboard(ZuPixelMacro::toImage(pixels));
    auto back = ZuPixelMacro::toPixels(ZuPixelMacro::pasteImageFromClipboard());
    // The round trip returns opaque pixels: 0x010203 goes in and 0xff010203 comes back, hence the
    // alpha byte ORed into the expected value.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(back->getValue(x, y), static_cast<int32_t>(0xff000000u) | pixels.getValue(x, y));
}

TEST(Clipboard, PastingContentWithoutAnImageFails) {
    if (!gui::hasApplication()) GTEST_SKIP() << "no display";
    // Text and an emptied clipboard are different states, but both must end in the flavour
    // exception, not in a null image.
    QGuiApplication::clipboard()->setText("no image here");
    EXPECT_THROW(ZuPixelMacro::pasteImageFromClipboard(), UnsupportedFlavorException);
    QGuiApplication::clipboard()->clear();
    EXPECT_THROW(ZuPixelMacro::pasteImageFromClipboard(), UnsupportedFlavorException);
}

TEST(Clipboard, WithoutADisplayTheClipboardIsAClearFailure) {
    // Runs just where the tests above skip. The failure must be UnsupportedOperation, not the
    // flavour exception, so a caller can tell a missing clipboard from unsuitable content.
    if (gui::hasDisplay()) GTEST_SKIP() << "a display is there";
    EXPECT_THROW(ZuPixelMacro::copyImageToClipboard(sampleImage()), jsem::UnsupportedOperation);
    EXPECT_THROW(ZuPixelMacro::pasteImageFromClipboard(), jsem::UnsupportedOperation);
}
