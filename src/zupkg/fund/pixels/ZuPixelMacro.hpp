// Static helpers of the pixel model: copies between pixel images at their
// current slices, look-alike images, moving several images to one slice,
// an image as a CSV table, conversion to and from platform images (QImage),
// and images on the clipboard.
//
// Platform images show the toolkit's packed colour (red in bits 0-7) through
// a colour model, the default one unless another is given. Grey images are
// shown grey: an 8-bit value as its unsigned byte, a 16-bit or double value
// clamped to 0..255, a set 1-bit voxel as white; 32-bit values are packed
// colours. Pixels made from a platform image are opaque packed colours
// (bits 24-31 set), whatever the alpha of the source.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>

#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuColorModel.hpp"

class QWidget;

namespace zupkg::fund::pixels {

using voxels::ZuColorModel;

class ZuPixelMacro final {
public:
    using Depth = ZuConstVoxels::Depth;

    ZuPixelMacro() = default;

    // dst(x, y) = src(x, y) for every pixel of src, y outer; dst must be at
    // least as large. Outside either image an index failure, after the
    // pixels before it have been copied.
    static void copyPixels(const ZuConstPixels& src, ZuPixels& dst);
    // The same over x in [xs, xe] and y in [ys, ye], both ends inclusive, not clipped.
    static void copyPixels(const ZuConstPixels& src, ZuPixels& dst, int32_t xs, int32_t xe, int32_t ys,
                           int32_t ye);
    // As above, reading src unsigned when unsignedValues is true.
    static void copyPixels(const ZuConstPixels& src, bool unsignedValues, ZuPixels& dst);
    static void copyPixels(const ZuConstPixels& src, bool unsignedValues, ZuPixels& dst, int32_t xs,
                           int32_t xe, int32_t ys, int32_t ye);
    // A new zeroed one-slice image of src's x and y sizes and depth.
    static std::shared_ptr<ZuMemoryPixelBufferm> makeBuffer(const ZuConstPixels& src);
    // A new 16-bit one-slice image of src's values cut to 16 bits.
    static std::shared_ptr<ZuMemoryPixelBufferm> toShortPixels(const ZuConstPixels& src);
    // fixZ(z) on each image in order.
    static void fixZ(int32_t z, const std::vector<std::shared_ptr<ZuPixels>>& images);
    // A table of ysize rows of xsize integer cells: cell (x, y) is src(x, y).
    static std::shared_ptr<csv2::ZuCsvImpl> toCsv(const ZuConstPixels& src);

    // A platform image of the pixels' current slice (Format_RGB32).
    static QImage toImage(const ZuConstPixels& pixels);
    // The same; the image does not depend on the window it is made for.
    static QImage toImage(const ZuConstPixels& pixels, const QWidget* component);
    // The same through the given colour model.
    static QImage toImage(const ZuConstPixels& pixels, const QWidget* component,
                          const ZuColorModel& colorModel);

    // A new 32-bit one-slice image of the platform image's pixels. A null
    // image is a ZuVoxelMakingFailureException "image fetch aborted or errored".
    static std::shared_ptr<ZuMemoryPixelBufferm> toPixels(const QImage& image);
    static std::shared_ptr<ZuMemoryPixelBufferm> toPixels(const QImage& image,
                                                          const ZuColorModel& colorModel);
    // The rectangle (0, 0, width, height); points beyond the image read as
    // transparent black.
    static std::shared_ptr<ZuMemoryPixelBufferm> toPixels(const QImage& image, int32_t width, int32_t height,
                                                          const ZuColorModel& colorModel);
    static std::shared_ptr<ZuMemoryPixelBufferm> image2pixels(const QImage& image, int32_t width,
                                                              int32_t height);

    // Puts the image on the system clipboard. Needs a display: without one a
    // jsem::UnsupportedOperation.
    static void copyImageToClipboard(const QImage& image);
    // The clipboard's image; content without an image is an
    // UnsupportedFlavorException. Needs a display, as above.
    static QImage pasteImageFromClipboard();
};

} // namespace zupkg::fund::pixels
