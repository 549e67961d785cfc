/*
 * Copies pixels between images, turns them into QImages or a CSV table and back from QImages, and
 * passes QImages through the system clipboard. Copying and toImage first ask currentSlice for raw
 * access to an image's current slice; where there is none they go pixel by pixel through the
 * virtual accessors. For a QImage the depth picks a rule that makes a packed colour of the value,
 * and a colour model then turns that into the platform's word; toPixels sends platform words
 * through the same model step. Nothing is kept between calls, so the current slice of the image
 * passed in decides what is read.
 */
#include "zupkg/fund/pixels/ZuPixelMacro.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "gui/Application.hpp"
#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/pixels/ZuGreyLevels.hpp"
#include "zupkg/fund/pixels/_ImageSelection.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::pixels {

namespace {

using voxels::ZuArray3;
using voxels::ZuVoxelKernels;
using voxels::ZuVoxelMacro;
using Direct = ZuConstVoxels::Direct;
using Depth = ZuConstVoxels::Depth;

// One slice of an in-memory pixel image whose two-dimensional accessors are
// its storage's at the current slice; none when the per-pixel path must run.
std::optional<Direct> currentSlice(const ZuConstPixels& p) {
    // The class test comes first because another kind of pixel image may compute its
    // two-dimensional values differently from its storage, as ZuUnsignedPixels does; raw access
    // would bypass that.
    if (dynamic_cast<const ZuMemoryPixelBufferm*>(&p) == nullptr) return std::nullopt;
    auto d = p.directVoxels();
    if (!d) return std::nullopt;
    int32_t z = p.currentZ();
    // fixZ accepts slices outside the image, so the range is tested before a pointer is formed.
    // Such an image falls to the per-pixel path, where its own accessors deal with the bad slice.
    if (z < 0 || z >= d->zsize) return std::nullopt;
    // Bytes per stored element; depths not named in the switch count as one byte.
    size_t elem = 1;
    switch (d->depth) {
    case ZuConstVoxels::Depth::BP16:
        elem = 2;
        break;
    case ZuConstVoxels::Depth::BP32:
        elem = 4;
        break;
    case ZuConstVoxels::Depth::BP64D:
        elem = 8;
        break;
    default:
        break;
    }
    // Moves the data pointer to the start of slice z. rowLength counts elements, not bytes: slice
    // 2 of a 16-bit image with 50 rows of length 100 starts at 2 * 50 * 100 * 2 = 20000 bytes. The
    // product is formed in 64 bits, so large volumes do not overflow an int.
    d->data = static_cast<char*>(d->data) + static_cast<int64_t>(z) * d->ysize *
                                                static_cast<int64_t>(d->rowLength) *
                                                static_cast<int64_t>(elem);
    // The view now holds the one slice, so users of it must address z as 0, as copyBox and toImage
    // do.
    d->zsize = 1;
    return d;
}

// Tests only the low starts and the high ends, which is enough because copyBox has already
// returned for a box with xs > xe or ys > ye.
bool boxInside(const Direct& d, int32_t xs, int32_t xe, int32_t ys, int32_t ye) {
    return xs >= 0 && ys >= 0 && xe < d.xsize && ye < d.ysize;
}

// The one copy routine behind the copyPixels overloads and toShortPixels. The kernel runs when
// both images give a raw slice and the box lies inside both; otherwise the loop below lets the
// accessors report a bad index at the pixel where it occurs.
void copyBox(const ZuConstPixels& src, bool unsignedValues, ZuPixels& dst, int32_t xs, int32_t xe, int32_t ys,
             int32_t ye) {
    // An empty box copies nothing. A source of width 0 arrives here with xs = 0 and xe = -1.
    if (xs > xe || ys > ye) return;
    auto from = currentSlice(src);
    auto to = currentSlice(dst);
    // The casts to void give the address of the whole object. src and dst are seen through
    // different base classes, so their plain addresses could differ even for one and the same
    // image. Copying an image onto itself takes the loop.
    if (from && to && boxInside(*from, xs, xe, ys, ye) && boxInside(*to, xs, xe, ys, ye) &&
        dynamic_cast<const void*>(&src) != dynamic_cast<const void*>(&dst)) {
        ZuVoxelKernels::copy(*from, unsignedValues, *to, xs, xe, ys, ye, 0, 0);
        return;
    }
    for (int32_t y = ys; y <= ye; ++y)
        for (int32_t x = xs; x <= xe; ++x)
            dst.setValue(x, y, unsignedValues ? src.getUnsignedValue(x, y) : src.getValue(x, y));
}

// The value handed to the colour model for a pixel of each depth: grey
// depths as grey, R = G = B (ZuGreyLevels), and packed colours without
// their top byte.
struct PackedColour {
    int32_t operator()(int32_t v) const { return v & 0xffffff; }
};

// The depth that chooses the rule. A platform-image view of a format
// without a depth of ours (24-bit RGB) refuses to name one: its words are
// shown through the masks as they are, as packed colours.
Depth shownDepth(const ZuConstPixels& p) {
    try {
        return p.depth();
    } catch (const debug::ZuExceptionWrapper&) {
        // BPU has no case of its own in dispatchShown, so it reaches the default branch and
        // PackedColour.
        return Depth::BPU;
    }
}

// Calls f with the rule of the depth.
template <class F> void dispatchShown(Depth depth, F&& f) {
    // The rule is passed as an object of its own type, so f is compiled once per rule and the
    // depth is not tested again for each pixel. BP32 takes the default branch.
    switch (depth) {
    case Depth::BP8:
        f(ZuGreyLevels::Byte{});
        break;
    case Depth::BP1:
        f(ZuGreyLevels::Bit{});
        break;
    case Depth::BP16:
    case Depth::BP64D:
        f(ZuGreyLevels::Clamped{});
        break;
    default:
        f(PackedColour{});
    }
}

// The default colour model's view of a packed colour, as QImage's 0xffRRGGBB.
inline uint32_t swappedOpaque(uint32_t p) {
    // Red and blue change places, green stays and the top byte is set: 0x00123456 becomes
    // 0xff563412. Applying it twice gives the first colour back, apart from the top byte, which is
    // why toImage and toPixels can share it.
    return 0xff000000u | (p & 0xffu) << 16 | (p & 0xff00u) | (p >> 16 & 0xffu);
}

struct DefaultModel {
    uint32_t operator()(int32_t p) const { return swappedOpaque(static_cast<uint32_t>(p)); }
};
// Holds the model by reference, so it must not outlive the call to dispatchModel that makes it.
struct GivenModel {
    const ZuColorModel& model;
    uint32_t operator()(int32_t p) const { return static_cast<uint32_t>(model.getRGB(p)); }
};

// Compares the masks rather than the object's address, so a separate model with the same layout
// also gets the inline swap instead of a getRGB call per pixel.
bool isDefault(const ZuColorModel& m) {
    return m.getRedMask() == 0xff && m.getGreenMask() == 0xff00 && m.getBlueMask() == 0xff0000 &&
           m.getAlphaMask() == 0;
}

// Calls f with the model, the default one as a plain byte swap.
template <class F> void dispatchModel(const ZuColorModel& m, F&& f) {
    if (isDefault(m))
        f(DefaultModel{});
    else
        f(GivenModel{m});
}

} // namespace

void ZuPixelMacro::copyPixels(const ZuConstPixels& src, ZuPixels& dst) {
    copyBox(src, false, dst, 0, src.xsize() - 1, 0, src.ysize() - 1);
}

void ZuPixelMacro::copyPixels(const ZuConstPixels& src, ZuPixels& dst, int32_t xs, int32_t xe, int32_t ys,
                              int32_t ye) {
    copyBox(src, false, dst, xs, xe, ys, ye);
}

void ZuPixelMacro::copyPixels(const ZuConstPixels& src, bool unsignedValues, ZuPixels& dst) {
    copyBox(src, unsignedValues, dst, 0, src.xsize() - 1, 0, src.ysize() - 1);
}

void ZuPixelMacro::copyPixels(const ZuConstPixels& src, bool unsignedValues, ZuPixels& dst, int32_t xs,
                              int32_t xe, int32_t ys, int32_t ye) {
    copyBox(src, unsignedValues, dst, xs, xe, ys, ye);
}

std::shared_ptr<ZuMemoryPixelBufferm> ZuPixelMacro::makeBuffer(const ZuConstPixels& src) {
    // The depth is asked for directly, without the fallback of shownDepth, so an image that
    // refuses to name its depth makes this fail.
    return std::make_shared<ZuMemoryPixelBufferm>(src.xsize(), src.ysize(), src.depth());
}

std::shared_ptr<ZuMemoryPixelBufferm> ZuPixelMacro::toShortPixels(const ZuConstPixels& src) {
    auto out = std::make_shared<ZuMemoryPixelBufferm>(src.xsize(), src.ysize(), Depth::BP16);
    // Values are read signed and lose their upper bits on the way in: 70000 is stored as 70000 -
    // 65536 = 4464.
    copyBox(src, false, *out, 0, src.xsize() - 1, 0, src.ysize() - 1);
    return out;
}

void ZuPixelMacro::fixZ(int32_t z, const std::vector<std::shared_ptr<ZuPixels>>& images) {
    for (const auto& image : images) {
        // A null entry stops the run here; the images before it in the list have already moved to
        // slice z.
        if (!image) throw jsem::NullReference("no image to move to slice " + std::to_string(z));
        image->fixZ(z);
    }
}

std::shared_ptr<csv2::ZuCsvImpl> ZuPixelMacro::toCsv(const ZuConstPixels& src) {
    auto table = std::make_shared<csv2::ZuCsvImpl>();
    int32_t xs = src.xsize(), ys = src.ysize();
    // Columns are the outer loop here, unlike the row-by-row copies; cells are addressed by (x,
    // y), so the table's content does not depend on that order.
    for (int32_t x = 0; x < xs; ++x)
        for (int32_t y = 0; y < ys; ++y)
            table->setInt(x, y, src.getValue(x, y));
    return table;
}

QImage ZuPixelMacro::toImage(const ZuConstPixels& pixels) {
    return toImage(pixels, nullptr, ZuVoxelMacro::getDefaultColorModel());
}

QImage ZuPixelMacro::toImage(const ZuConstPixels& pixels, const QWidget* component) {
    return toImage(pixels, component, ZuVoxelMacro::getDefaultColorModel());
}

QImage ZuPixelMacro::toImage(const ZuConstPixels& pixels, const QWidget*, const ZuColorModel& colorModel) {
    int32_t w = pixels.xsize(), h = pixels.ysize();
    // Tested before QImage sees the sizes, so a negative size has its own failure and is not
    // mistaken for a failed allocation.
    if (w < 0 || h < 0) throw jsem::NegativeSize("image of " + std::to_string(w) + " x " + std::to_string(h));
    QImage image(w, h, QImage::Format_RGB32);
    // QImage reports a failed allocation by being null, but it is also null for a zero size. Hence
    // the test on w and h here, and the plain return of the empty image below.
    if (w > 0 && h > 0 && image.isNull())
        throw voxels::ZuVoxelMakingFailureException("no platform image of " + std::to_string(w) + " x " +
                                                    std::to_string(h));
    if (w == 0 || h == 0) return image;
    // Fetched once before the loops, so the fast path stays on the slice that was current at this
    // point.
    auto slice = currentSlice(pixels);
    // Each nested call fixes one choice (the rule, the model, then the storage type), so the pixel
    // loops contain no branches on them. An 8-bit value 0x80 becomes the grey 0x808080 and, with
    // the default model, the word 0xff808080.
    dispatchShown(shownDepth(pixels), [&](auto shown) {
        dispatchModel(colorModel, [&](auto model) {
            if (slice) {
                ZuVoxelKernels::dispatch(slice->depth, [&](auto rule) {
                    using R = decltype(rule);
                    for (int32_t y = 0; y < h; ++y) {
                        const auto* row = ZuVoxelKernels::row<R>(*slice, 0, y);
                        // Rows are fetched through scanLine because the QImage owns the row
                        // layout; in Format_RGB32 each pixel is one 32-bit word.
                        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
                        for (int32_t x = 0; x < w; ++x)
                            line[x] = model(shown(R::get(row, x)));
                    }
                });
                return;
            }
            for (int32_t y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
                for (int32_t x = 0; x < w; ++x)
                    line[x] = model(shown(pixels.getValue(x, y)));
            }
        });
    });
    return image;
}

std::shared_ptr<ZuMemoryPixelBufferm> ZuPixelMacro::toPixels(const QImage& image) {
    return toPixels(image, ZuVoxelMacro::getDefaultColorModel());
}

std::shared_ptr<ZuMemoryPixelBufferm> ZuPixelMacro::toPixels(const QImage& image,
                                                             const ZuColorModel& colorModel) {
    return toPixels(image, image.width(), image.height(), colorModel);
}

std::shared_ptr<ZuMemoryPixelBufferm> ZuPixelMacro::toPixels(const QImage& image, int32_t width,
                                                             int32_t height, const ZuColorModel& colorModel) {
    if (image.isNull()) throw voxels::ZuVoxelMakingFailureException("image fetch aborted or errored");
    // A rectangle without area skips the scan lines and leaves the handling of its sizes to the
    // image's constructor.
    if (width < 1 || height < 1) return std::make_shared<ZuMemoryPixelBufferm>(width, height, Depth::BP32);
    // The platform's default packing, 0xAARRGGBB, whatever the image's
    // format; RGB32 is that packing already, every pixel opaque.
    const bool direct = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    // QImage shares its data implicitly, so the direct case copies no pixels.
    QImage argb = direct ? image : image.convertToFormat(QImage::Format_ARGB32);
    // A conversion that runs out of memory also gives a null image, hence a second test with the
    // same message.
    if (argb.isNull()) throw voxels::ZuVoxelMakingFailureException("image fetch aborted or errored");
    // Every value is written below: the array need not be zeroed first.
    auto values = ZuArray3<int32_t>::forOverwrite(width, height, 1);
    const int32_t iw = argb.width(), ih = argb.height();
    dispatchModel(colorModel, [&](auto model) {
        for (int32_t y = 0; y < height; ++y) {
            int32_t* row = values.row(0, y);
            int32_t x = 0;
            // Rows below the image leave x at 0, so the fill loop writes them whole. With a 2 x 2
            // image and a 4 x 3 rectangle, rows 0 and 1 take two pixels and fill two, and row 2
            // fills four. The fill word 0 passes through the model too, so the default model
            // stores 0xff000000.
            if (y < ih) {
                const auto* line = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
                // The grabbed word read as a pixel of the model and given back
                // in the platform's packing: with the default model red and
                // blue change places and the pixel becomes opaque.
                for (int32_t n = width < iw ? width : iw; x < n; ++x)
                    row[x] = static_cast<int32_t>(model(static_cast<int32_t>(line[x])));
            }
            // Beyond the image: transparent black.
            for (; x < width; ++x)
                row[x] = static_cast<int32_t>(model(0));
        }
    });
    // The array is moved into the storage, which the new image then shares, so the finished values
    // are not copied again.
    return std::make_shared<ZuMemoryPixelBufferm>(
        std::make_shared<voxels::ZuMemoryVoxelBuffer32>(std::move(values)));
}

std::shared_ptr<ZuMemoryPixelBufferm> ZuPixelMacro::image2pixels(const QImage& image, int32_t width,
                                                                 int32_t height) {
    return toPixels(image, width, height, ZuVoxelMacro::getDefaultColorModel());
}

void ZuPixelMacro::copyImageToClipboard(const QImage& image) {
    // Must come first: QGuiApplication::clipboard() needs an application object to exist.
    gui::ensureApplication();
    gui::runOnGuiThread([&] {
        // The clipboard takes the content over and deletes it when replaced.
        QGuiApplication::clipboard()->setMimeData(new _ImageSelection(image));
    });
}

QImage ZuPixelMacro::pasteImageFromClipboard() {
    gui::ensureApplication();
    QImage result;
    // The lambda writes to result by reference, so it has to finish before the return below reads
    // it.
    gui::runOnGuiThread([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // imageData() is asked for only after hasImage() has agreed, so text or files on the
        // clipboard give the flavour failure and not an unreadable image.
        if (data == nullptr || !data->hasImage())
            throw UnsupportedFlavorException(_ImageSelection::imageFlavor);
        result = qvariant_cast<QImage>(data->imageData());
        // qvariant_cast gives a null QImage when the content cannot be converted, so null here
        // means an image was announced but not delivered.
        if (result.isNull()) throw jsem::IOError("the clipboard's image could not be read");
    });
    return result;
}

} // namespace zupkg::fund::pixels
