// The script's operations, in the order their keyword patterns are tried.
#include <cmath>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/pixels/ZuPixelMacro.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"
#include "zupkg/tk/ImageFilter/ZuPrimop.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"
#include "zupkg/tk/MMorphology2/ZuMMorphology.hpp"
#include "zupkg/tk/Stdlib/ZuCharPrinter.hpp"
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"
#include "zupkg/tk/lumo/ZuLumoException.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using Depth = fund::voxels::ZuConstVoxels::Depth;
using fund::mi::ZuMappedImage;
using fund::pixels::ZuPixelMacro;
using fund::voxels::ZuVoxelKernels;
using fund::voxels::ZuVoxelMacro;
using ImageFilter::ZuPixelFilter;
using ImageFilter::ZuVoxelFilter;
using Stdlib::ZuDrawer;

// Maps keyword patterns to member handlers. The patterns are tried from the top, so a narrow one
// has to stand above a wider one: dilationColor fits both the colour pattern and plain "dil.*",
// and moved below the latter it would be treated as ordinary morphology. Several rows share one
// handler, which receives the keyword and tests it again; a new pattern for rowMorphology, rowDraw
// or rowEdgeFilter therefore needs a branch there too, or it falls into that handler's last case.
const std::vector<std::pair<std::string, ImageProcessor::Handler>>& ImageProcessor::table() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::pair<std::string, Handler>> rows{
        {"(?i)hel.*", &ImageProcessor::rowHelp},
        {"(?i)pus.*", &ImageProcessor::rowPush},
        {"(?i)pop", &ImageProcessor::rowPop},
        {"(?i)cle.*", &ImageProcessor::rowClean},
        {"(?i)del.*", &ImageProcessor::rowClean},
        {"(?i)rea.*", &ImageProcessor::rowRead},
        {"(?i)wri.*", &ImageProcessor::rowWrite},
        {"(?i)toS.*", &ImageProcessor::rowToShort},
        {"(?i)toI.*", &ImageProcessor::rowToInt},
        {"(?i)toY", &ImageProcessor::rowToY},
        {"(?i)fixZ.*", &ImageProcessor::rowFixZ},
        {"(?i)add.*", &ImageProcessor::rowPrimop},
        {"(?i)sub.*", &ImageProcessor::rowPrimop},
        {"(?i)mul.*", &ImageProcessor::rowPrimop},
        {"(?i)div.*", &ImageProcessor::rowPrimop},
        {"(?i)surplus.*", &ImageProcessor::rowPrimop},
        {"(?i)and", &ImageProcessor::rowPrimop},
        {"(?i)or", &ImageProcessor::rowPrimop},
        {"(?i)dil.*Col.*", &ImageProcessor::rowDilationColor},
        {"(?i)dil.*", &ImageProcessor::rowMorphology},
        {"(?i)ero.*", &ImageProcessor::rowMorphology},
        {"(?i)ope.*", &ImageProcessor::rowMorphology},
        {"(?i)clo.*", &ImageProcessor::rowMorphology},
        {"(?i)bin.*", &ImageProcessor::rowBinarization},
        {"(?i)thi.*2d", &ImageProcessor::rowThinning},
        {"(?i)lab.*2.*", &ImageProcessor::rowLabel2d},
        {"(?i)lab.*3.*", &ImageProcessor::rowLabel3d},
        {"(?i)reg.*siz.*", &ImageProcessor::rowRegionSizes},
        {"(?i)gau.*2.*", &ImageProcessor::rowGaussian2d},
        {"(?i)gau.*3.*", &ImageProcessor::rowGaussian3d},
        {"(?i)med.*2.*", &ImageProcessor::rowMedian2d},
        {"(?i)med.*3.*", &ImageProcessor::rowMedian3d},
        {"(?i)equ.*his.*", &ImageProcessor::rowEqualize},
        {"(?i)ext.*", &ImageProcessor::rowExtract},
        {"(?i)sobel", &ImageProcessor::rowSobel},
        {"(?i)sob.*Fil.*", &ImageProcessor::rowEdgeFilter},
        {"(?i)rob.*Fil.*", &ImageProcessor::rowEdgeFilter},
        {"(?i)pre.*Fil.*", &ImageProcessor::rowEdgeFilter},
        {"(?i)new", &ImageProcessor::rowNew},
        {"(?i)mag.*2.*", &ImageProcessor::rowMagnify2d},
        {"(?i)mag.*3.*", &ImageProcessor::rowMagnify3d},
        {"(?i)crop", &ImageProcessor::rowCrop},
        {"(?i)disp.*", &ImageProcessor::rowDisplay},
        {"(?i)set", &ImageProcessor::rowSet},
        {"(?i)dra.*seg.*", &ImageProcessor::rowDraw},
        {"(?i)dra.*fil.*cir.*", &ImageProcessor::rowDraw},
        {"(?i)dra.*cir.*", &ImageProcessor::rowDraw},
        {"(?i)dra.*rin.*", &ImageProcessor::rowDraw},
        {"(?i)dra.*fil.*rec.*squ.*", &ImageProcessor::rowDraw},
        {"(?i)dra.*rec.*squ.*", &ImageProcessor::rowDraw},
        {"(?i)dra.*fil.*cub.*", &ImageProcessor::rowDraw},
        {"(?i)tem.*mat.*", &ImageProcessor::rowTemplateMatching},
        {"(?i)dist.*Tra.*2.*", &ImageProcessor::rowDistance2d},
        {"(?i)dist.*Tra.*3.*", &ImageProcessor::rowDistance3d},
        {"(?i)fft", &ImageProcessor::rowFft},
        {"(?i)iff.*", &ImageProcessor::rowIfft},
        {"(?i)cros.*shi.*", &ImageProcessor::rowCrossShift},
        {"(?i)aff.*tra.*2d", &ImageProcessor::rowAffine},
        {"(?i)mer.*", &ImageProcessor::rowMerge},
        {"(?i)inv.*Val.*", &ImageProcessor::rowInvert},
        {"(?i)cal.*Val.*", &ImageProcessor::rowCalValue},
        {"(?i)pri.*", &ImageProcessor::rowPrint},
        {"(?i)plu.*", &ImageProcessor::rowPlugin},
    };
    return rows;
}

namespace {

// Lets a handler shared by several rows tell which keyword it was called for. The patterns given
// here repeat those in the table and must be kept in step with them.
bool is(const char* p, const std::string& keyword) {
    return jsem::Regex::compile(p)->matches(keyword);
}

// Being noreturn, it lets bound() go on to its return statement knowing that the filter is set.
[[noreturn]] void unbound(const char* filter) {
    throw ZuLumoException("Image Filter Operation not available : " + std::string(filter));
}

// Checks a filter of the pixelOps() table before use and turns an empty entry into a
// ZuLumoException with the filter's name. It returns a reference to the entry itself, so the table
// must outlive the use; the one from pixelOps() is static and does.
template <class F> const F& bound(const F& f, const char* name) {
    if (!f) unbound(name);
    return f;
}

// Gives an output image with the width and height of v but a depth of one slice, for filters that
// work on a single slice and fill images supplied by the caller.
std::shared_ptr<ZuMappedImage> oneSlice(const fund::voxels::ZuConstVoxels& v, Depth depth) {
    return std::make_shared<ZuMappedImage>(v.xsize(), v.ysize(), 1, depth);
}

} // namespace

void ImageProcessor::rowHelp(int32_t, const std::string&) {
    printTextArea(helpMessage());
}

// Column 1 names the stack slot; an absent number means slot 0, the same default as in rowPop, so
// a bare push and a bare pop belong together.
void ImageProcessor::rowPush(int32_t y, const std::string&) {
    push(getNumber(*operationsCsv, 1, y, Number::of(0)).intValue(), values());
}

// Brings a stored image back through writeImage, not replaceImage: the values go into the current
// image.
void ImageProcessor::rowPop(int32_t y, const std::string&) {
    auto stored = stackImage(getNumber(*operationsCsv, 1, y, Number::of(0)).intValue());
    writeImage(*stored);
}

void ImageProcessor::rowClean(int32_t, const std::string&) {
    cleanStack();
}

// The file named in column 1 is read into a new image object first, and replaceImage runs only
// after that, so a read that throws leaves the current image in place.
void ImageProcessor::rowRead(int32_t y, const std::string&) {
    auto u = std::make_shared<fund::uimg::ZuUniversalImage>();
    u->readVoxels(std::optional<std::string>(text(1, y)));
    replaceImage(u);
}

// Wraps the current image for the writer. The cast picks the constructor that takes constant
// voxels.
void ImageProcessor::rowWrite(int32_t y, const std::string&) {
    fund::uimg::ZuUniversalImage u(static_cast<const fund::voxels::ZuConstVoxels&>(image()));
    u.writeVoxels(std::optional<std::string>(text(1, y)));
}

// Converts by way of signed voxels and then copies into a 16-bit image. Column 1, by default 0, is
// passed on as the conversion type. rowToInt takes the same path and differs only in its 32-bit
// target.
void ImageProcessor::rowToShort(int32_t y, const std::string&) {
    const int32_t type = getNumber(*operationsCsv, 1, y, Number::of(0)).intValue();
    auto s = fund::voxels::ZuUnsignedVoxels::preferedSignedVoxels(copyOfImage(), type);
    auto out = std::make_shared<ZuMappedImage>(s->xsize(), s->ysize(), s->zsize(), Depth::BP16);
    ZuVoxelMacro::copyVoxels(*s, *out);
    replaceImage(out);
}

// As rowToShort, but with a BP32 target, which has room for values that 16 bits cannot hold.
void ImageProcessor::rowToInt(int32_t y, const std::string&) {
    const int32_t type = getNumber(*operationsCsv, 1, y, Number::of(0)).intValue();
    auto s = fund::voxels::ZuUnsignedVoxels::preferedSignedVoxels(copyOfImage(), type);
    auto out = std::make_shared<ZuMappedImage>(s->xsize(), s->ysize(), s->zsize(), Depth::BP32);
    ZuVoxelMacro::copyVoxels(*s, *out);
    replaceImage(out);
}

// Turns each voxel into its int2y value and collects the results in a new 16-bit image of the same
// size. The source v is a reference to the current values, so the image may be replaced only after
// the loops have finished.
void ImageProcessor::rowToY(int32_t, const std::string&) {
    const auto& v = values();
    auto out = std::make_shared<ZuMappedImage>(v.xsize(), v.ysize(), v.zsize(), Depth::BP16);
    for (int32_t z = 0; z < v.zsize(); ++z)
        for (int32_t yy = 0; yy < v.ysize(); ++yy)
            for (int32_t x = 0; x < v.xsize(); ++x)
                out->setValue(x, yy, z, ZuVoxelMacro::int2y(v.getValue(x, yy, z)));
    // The window keeps its area: nothing is cleared before it takes the result.
    replaceImage(out);
}

void ImageProcessor::rowFixZ(int32_t y, const std::string&) {
    lmframe->fixZ(operationsCsv->getInt(1, y));
}

// Combines the current image with the stack image named in column 1. The keyword itself selects
// the operation through string2mode, which is why all the arithmetic and logic rows can share this
// handler. The copy is the first operand and also receives the result, which matters for
// operations such as sub and div where the order of operands counts.
void ImageProcessor::rowPrimop(int32_t y, const std::string& keyword) {
    auto other = stackImage(operationsCsv->getInt(1, y));
    auto copy = imageCopy();
    ImageFilter::ZuPrimop::primop(ImageFilter::ZuPrimop::string2mode(keyword), *copy, *other);
    writeImage(*copy);
}

// The structuring element comes from the same row, read by generateSE as in rowMorphology, but the
// result here is a new image and not a buffer passed in.
void ImageProcessor::rowDilationColor(int32_t y, const std::string&) {
    auto se = generateSE(*operationsCsv, y);
    auto out = MMorphology2::ZuMMorphology::dilationColor(*imageCopy(), *se);
    writeImage(*out);
}

// Runs one of four operations with the structuring element described in the row; any keyword that
// is not dilation, erosion or opening ends as closing.
void ImageProcessor::rowMorphology(int32_t y, const std::string& keyword) {
    using MMorphology2::ZuMMorphology;
    auto se = generateSE(*operationsCsv, y);
    // The source is read from an in-memory copy of equal values: the
    // neighbourhood reads then take the images' storage, not the window.
    auto source = imageCopy();
    // A second copy for the output. With a single buffer, a voxel already written would be read
    // again as a neighbour of the next one and spoil its result.
    auto copy = imageCopy();
    if (is("(?i)dil.*", keyword))
        ZuMMorphology::dilation(*source, *se, *copy);
    else if (is("(?i)ero.*", keyword))
        ZuMMorphology::erosion(*source, *se, *copy);
    else if (is("(?i)ope.*", keyword))
        ZuMMorphology::opening(*source, *se, *copy);
    else
        ZuMMorphology::closing(*source, *se, *copy);
    writeImage(*copy);
}

// Sets the image to two values around a threshold, which is either given as a number or computed
// from the image. A row with only 128 after the keyword ends as threshold(v, 128, 1, 0).
void ImageProcessor::rowBinarization(int32_t y, const std::string&) {
    const auto cell = operationsCsv->get(1, y);
    int32_t t;
    // A text cell has to begin with "oht" in any case; other text throws before the image is
    // touched. An empty or numeric cell fails the cast and goes on to getInt.
    if (auto s = dynamic_cast<const jsem::String*>(cell.get())) {
        if (!is("(?i)oht.*", s->value()))
            throw ZuLumoException("row " + std::to_string(y) + ": unknown threshold : " + s->value());
        // Computed from the whole image, not just the current slice, and printed so that the user
        // can see which value was applied.
        t = ZuVoxelFilter::ohtsuThreshValue(values());
        printTextArea("# Ohtsu threshold = " + std::to_string(t));
    } else {
        t = operationsCsv->getInt(1, y);
    }
    // Foreground and background default to 1 and 0, so a row without these columns gives a 0/1
    // image.
    const int32_t fg = getNumber(*operationsCsv, 2, y, Number::of(1)).intValue();
    const int32_t bg = getNumber(*operationsCsv, 3, y, Number::of(0)).intValue();
    onImage([&](fund::voxels::ZuVoxels& v) { ZuVoxelFilter::threshold(v, t, fg, bg); });
}

// Thins the current slice with Hilditch's method. Column 1 must hold a text beginning with "hil";
// with anything else the row returns without changing the image or reporting an error.
void ImageProcessor::rowThinning(int32_t y, const std::string&) {
    const auto cell = operationsCsv->get(1, y);
    auto s = dynamic_cast<const jsem::String*>(cell.get());
    if (s == nullptr || !is("(?i)hil.*", s->value())) return;
    // The slice is made binary first, because Hilditch thinning decides by object and background
    // pixels and has no notion of grey levels.
    onSlice([](fund::pixels::ZuPixels& p) {
        ZuPixelFilter::binary(p);
        ZuPixelFilter::thinningByHilditch(p);
    });
}

// Labels the slice in place. The count is carried out of the lambda by reference, so it may be
// printed only after onSlice has returned.
void ImageProcessor::rowLabel2d(int32_t, const std::string&) {
    int32_t count = 0;
    onSlice([&](fund::pixels::ZuPixels& p) { count = ZuPixelFilter::label(p); });
    printTextArea("# labelNum = " + std::to_string(count));
}

// The labels go into the image while the values are read from a copy taken beforehand; otherwise
// labels already written would be taken for image values.
void ImageProcessor::rowLabel3d(int32_t, const std::string&) {
    auto copy = imageCopy();
    onImage([&](fund::voxels::ZuVoxels& v) { ZuVoxelFilter::label3D(*copy, 7, v); });
}

void ImageProcessor::rowRegionSizes(int32_t, const std::string&) {
    for (const auto& line : regionSizeLines(values()))
        printTextArea(line);
}

// Smooths the current slice. Column 2 falls back to column 1, so a row with only 1.5 uses 1.5 in
// both directions.
void ImageProcessor::rowGaussian2d(int32_t y, const std::string&) {
    const double sx = operationsCsv->getDouble(1, y);
    const double sy = getNumber(*operationsCsv, 2, y, Number::of(sx)).doubleValue();
    auto& ops = pixelOps();
    // 32-bit images go to the colour filter, all other depths to the plain one. The check by
    // bound() comes before onSlice, so a missing filter throws before the slice is handed out.
    const auto& filter = image().depth() == Depth::BP32 ? bound(ops.gaussianForColor, "gaussianForColor")
                                                        : bound(ops.gaussian, "gaussian");
    onSlice([&](fund::pixels::ZuPixels& p) { filter(p, sx, sy, 5.0); });
}

// Each missing width takes the one before it: the cells 1.0 and 2.0 give sx = 1.0, sy = 2.0 and sz
// = 2.0, while a single 1.0 is used for all three axes.
void ImageProcessor::rowGaussian3d(int32_t y, const std::string&) {
    const double sx = operationsCsv->getDouble(1, y);
    const double sy = getNumber(*operationsCsv, 2, y, Number::of(sx)).doubleValue();
    const double sz = getNumber(*operationsCsv, 3, y, Number::of(sy)).doubleValue();
    onImage([&](fund::voxels::ZuVoxels& v) { ZuVoxelFilter::gaussian(v, sx, sy, sz); });
}

// Applies the median filter of the table to the current slice and brings the result back into it.
void ImageProcessor::rowMedian2d(int32_t y, const std::string&) {
    // The filter takes a shared image: the slice is lent for the call only.
    const int32_t radius = operationsCsv->getInt(1, y);
    const auto& median = bound(pixelOps().median, "median");
    onSlice([&](fund::pixels::ZuPixels& p) {
        // The aliasing constructor with an empty owner gives a shared_ptr that points to p but
        // never deletes it. It doesn't keep p alive either, so neither the filter nor its result
        // may hold on to it after this lambda.
        const std::shared_ptr<fund::pixels::ZuPixels> lent(std::shared_ptr<void>(), &p);
        auto out = median(lent, radius);
        // A filter may return the very image it was lent; then the result is already in p and
        // there is nothing to copy.
        if (out.get() != lent.get()) ZuPixelMacro::copyPixels(*out, p);
    });
}

// Works on the whole volume and gets a new image back, so no copy of the source is needed before
// writeImage.
void ImageProcessor::rowMedian3d(int32_t y, const std::string&) {
    auto out = ZuVoxelFilter::median(values(), operationsCsv->getInt(1, y));
    writeImage(*out);
}

void ImageProcessor::rowEqualize(int32_t y, const std::string&) {
    auto out =
        ZuVoxelFilter::equalizeHistogram(values(), operationsCsv->getInt(1, y), operationsCsv->getInt(2, y));
    writeImage(*out);
}

// Only passes the row on: extractValues reads the cells it needs from row y and changes the voxels
// in place.
void ImageProcessor::rowExtract(int32_t y, const std::string&) {
    onImage([&](fund::voxels::ZuVoxels& v) { extractValues(v, *operationsCsv, y); });
}

// Finds edges in the current slice in two steps: sobel fills a magnitude and a direction image,
// then suppressNonPeaks uses both to build the result written to the slice. The magnitude goes to
// the slot in column 1, the direction to the slot in column 2.
void ImageProcessor::rowSobel(int32_t y, const std::string&) {
    const int32_t s0 = operationsCsv->getInt(1, y), s1 = operationsCsv->getInt(2, y);
    const Depth d = image().depth();
    // All three images take the current image's depth, unlike the fixed 16 bits in rowEdgeFilter.
    auto m = oneSlice(image(), d), dir = oneSlice(image(), d), s = oneSlice(image(), d);
    bound(pixelOps().sobel, "sobel")(*sliceToRead(), *m, *dir, 45);
    // New image objects go on the stack, since m and dir are still needed below. Both slots are
    // filled before the second filter is looked up, so if that one is unbound the row fails with
    // the stack changed and the slice as it was.
    store(s0, std::make_shared<ZuMappedImage>(*m));
    store(s1, std::make_shared<ZuMappedImage>(*dir));
    // The angle step must equal the 45 given to sobel, because the directions read here were
    // produced with that step.
    bound(pixelOps().suppressNonPeaks, "suppressNonPeaks")(*m, *dir, *s, 45);
    writeSlice(*s);
}

// Runs one of three edge filters on the current slice. The four outputs go to the slots named in
// columns 1 to 4, in that order; the slice itself is only read.
void ImageProcessor::rowEdgeFilter(int32_t y, const std::string& keyword) {
    int32_t slotOf[4];
    for (int32_t k = 0; k < 4; ++k)
        slotOf[k] = operationsCsv->getInt(k + 1, y);
    // The three filters share one call signature, so the choice is made once and the call below
    // serves them all. The last case, prewitt, takes whatever is neither sobel nor roberts.
    auto& ops = pixelOps();
    const auto& filter = is("(?i)sob.*Fil.*", keyword)   ? bound(ops.sobelFilter, "sobelFilter")
                         : is("(?i)rob.*Fil.*", keyword) ? bound(ops.robertsFilter, "robertsFilter")
                                                         : bound(ops.prewittFilter, "prewittFilter");
    std::shared_ptr<ZuMappedImage> g[4];
    // The outputs are 16-bit whatever the depth of the image.
    for (auto& gi : g)
        gi = oneSlice(image(), Depth::BP16);
    filter(*sliceToRead(), *g[0], *g[1], *g[2], *g[3], 100.0);
    for (int32_t k = 0; k < 4; ++k)
        store(slotOf[k], std::make_shared<ZuMappedImage>(*g[k]));
}

// Columns 1 to 4 are width, height, number of slices and bits per voxel. The bit count is checked
// before anything is created, so a value such as 24 throws and the current image stays.
void ImageProcessor::rowNew(int32_t y, const std::string&) {
    const int32_t xs = operationsCsv->getInt(1, y), ys = operationsCsv->getInt(2, y);
    const int32_t zs = operationsCsv->getInt(3, y), bits = operationsCsv->getInt(4, y);
    if (bits != 1 && bits != 8 && bits != 16 && bits != 32)
        throw fund::voxels::ZuUnknownDepthSpecifiedException("row " + std::to_string(y) +
                                                             ": unknown bit count " + std::to_string(bits));
    replaceImage(std::make_shared<ZuMappedImage>(xs, ys, zs, bits));
}

// Enlarges the current slice by the factors in columns 2 and 3, each 1.0 when missing. The image
// as a whole is replaced by the result, so a volume is reduced to this one slice.
void ImageProcessor::rowMagnify2d(int32_t y, const std::string&) {
    text(1, y); // the method: bicubic is the only one
    const double mx = getNumber(*operationsCsv, 2, y, Number::of(1.0)).doubleValue();
    const double my = getNumber(*operationsCsv, 3, y, Number::of(1.0)).doubleValue();
    auto& ops = pixelOps();
    // Held in a local so that the source lives until the chosen filter has returned.
    const auto source = sliceToRead();
    auto out = image().depth() == Depth::BP32
                   ? bound(ops.magnifyBicubicColor, "magnifyBicubicColor")(*source, mx, my)
                   : bound(ops.magnifyBicubic, "magnifyBicubic")(*source, mx, my);
    replaceImage(out);
}

// The volume form of rowMagnify2d, with a third factor for z in column 4. Column 1 is read but its
// text is not used.
void ImageProcessor::rowMagnify3d(int32_t y, const std::string&) {
    text(1, y);
    const double mx = getNumber(*operationsCsv, 2, y, Number::of(1.0)).doubleValue();
    const double my = getNumber(*operationsCsv, 3, y, Number::of(1.0)).doubleValue();
    const double mz = getNumber(*operationsCsv, 4, y, Number::of(1.0)).doubleValue();
    replaceImage(ZuVoxelFilter::magnifyBicubic(values(), mx, my, mz));
}

// Columns 1 to 6 go to the crop in the order they stand in the row, and none has a default. The
// result replaces the image because its size may differ.
void ImageProcessor::rowCrop(int32_t y, const std::string&) {
    int32_t c[6];
    for (int32_t k = 0; k < 6; ++k)
        c[k] = operationsCsv->getInt(k + 1, y);
    replaceImage(ZuVoxelFilter::crop(values(), c[0], c[1], c[2], c[3], c[4], c[5]));
}

// Opens a new frame with the text of column 1 as title. An empty cell gives an empty title, while
// a number or other non-text cell throws before a frame is created.
void ImageProcessor::rowDisplay(int32_t y, const std::string&) {
    const auto cell = operationsCsv->get(1, y);
    std::string title;
    if (cell) {
        auto s = dynamic_cast<const jsem::String*>(cell.get());
        if (s == nullptr)
            throw jsem::TypeMismatch("row " + std::to_string(y) +
                                     ": the title is no text: " + cell->toString());
        title = s->value();
    }
    // The frame gets copyOfImage() and not the working image, which later rows go on changing.
    ZuLumoFrame::create(copyOfImage(), title);
}

// Sets one voxel: columns 1 to 3 are x, y and z, and the colour is read from column 4.
void ImageProcessor::rowSet(int32_t y, const std::string&) {
    const auto& t = *operationsCsv;
    image().setValue(t.getInt(1, y), t.getInt(2, y), t.getInt(3, y), colorValue(t, y, 4));
}

// Draws one shape with the numbers of the row. The colour stands right after the last coordinate,
// so its column moves with the shape: 4 for a circle with three numbers, 5 for a segment with
// four, 7 for the cube with six.
void ImageProcessor::rowDraw(int32_t y, const std::string& keyword) {
    const auto& t = *operationsCsv;
    const auto i = [&](int32_t x) { return t.getInt(x, y); };
    auto& p = slice();
    // The filled shapes must be tested before the plain ones: drawFilledCircle also fits
    // "dra.*cir.*" and would come out as an outline if that test came first. The same holds for
    // the rectangles. The cube is what remains, and it alone is drawn into the whole image and not
    // the slice.
    if (is("(?i)dra.*seg.*", keyword))
        ZuDrawer::drawSegment(i(1), i(2), i(3), i(4), colorValue(t, y, 5), p);
    else if (is("(?i)dra.*fil.*cir.*", keyword))
        ZuDrawer::drawFilledCircle(i(1), i(2), i(3), colorValue(t, y, 4), p);
    else if (is("(?i)dra.*cir.*", keyword))
        ZuDrawer::drawCircle(i(1), i(2), i(3), colorValue(t, y, 4), p);
    else if (is("(?i)dra.*rin.*", keyword))
        ZuDrawer::drawRing(i(1), i(2), i(3), i(4), colorValue(t, y, 5), p);
    else if (is("(?i)dra.*fil.*rec.*squ.*", keyword))
        ZuDrawer::drawFilledRectangleSquare(i(1), i(2), i(3), i(4), colorValue(t, y, 5), p);
    else if (is("(?i)dra.*rec.*squ.*", keyword))
        ZuDrawer::drawRectangleSquare(i(1), i(2), i(3), i(4), colorValue(t, y, 5), p);
    else
        ZuDrawer::drawFilledCube(i(1), i(2), i(3), i(4), i(5), i(6), colorValue(t, y, 7), image());
}

// Looks for the image in the slot of column 2 within the one in the slot of column 1 and prints
// the two numbers found. The current image plays no part and is not changed.
void ImageProcessor::rowTemplateMatching(int32_t y, const std::string&) {
    const int32_t s0 = operationsCsv->getInt(1, y), s1 = operationsCsv->getInt(2, y);
    auto whole = stackImage(s0);
    auto templ = stackImage(s1);
    auto r = Stdlib::ZuLib::templateMatching(asPixels(whole, s0), asPixels(templ, s1));
    printTextArea("# template matching = " + std::to_string(r[0]) + ", " + std::to_string(r[1]));
}

// The number in column 1 is used as a switch: 0 or an empty cell means false, any other whole
// number true.
void ImageProcessor::rowDistance2d(int32_t y, const std::string&) {
    const int32_t gw = getNumber(*operationsCsv, 1, y, Number::of(0)).intValue();
    auto out = ZuPixelFilter::distanceTransform(*sliceToRead(), gw != 0);
    writeSlice(*out);
}

// The result is built in a separate buffer of equal size and depth, because the transform reads v
// while it writes. Column 1 is passed on as n and defaults to 3.
void ImageProcessor::rowDistance3d(int32_t y, const std::string&) {
    const int32_t n = getNumber(*operationsCsv, 1, y, Number::of(3)).intValue();
    const auto& v = values();
    fund::voxels::ZuMemoryVoxelBufferm out(v.xsize(), v.ysize(), v.zsize(), v.depth());
    ZuVoxelFilter::distanceTransform3D(v, n, out);
    writeImage(out);
}

// Transforms the current slice and puts three results on the stack, by default in slots 0, 1 and
// 2. Afterwards the current image is the prepared input of the transform, not its output.
void ImageProcessor::rowFft(int32_t y, const std::string&) {
    const int32_t s0 = getNumber(*operationsCsv, 1, y, Number::of(0)).intValue();
    const int32_t s1 = getNumber(*operationsCsv, 2, y, Number::of(1)).intValue();
    const int32_t s2 = getNumber(*operationsCsv, 3, y, Number::of(2)).intValue();
    auto p = ZuPixelFilter::createPixelsForFFT(*sliceToRead());
    replaceImage(p);
    // The sizes come from p and not from the original slice, since createPixelsForFFT may return
    // an image of another size.
    auto r = std::make_shared<fund::pixels::ZuMemoryPixelBufferm>(p->xsize(), p->ysize(), Depth::BP32);
    auto i = std::make_shared<fund::pixels::ZuMemoryPixelBufferm>(p->xsize(), p->ysize(), Depth::BP32);
    auto e = std::make_shared<fund::pixels::ZuMemoryPixelBufferm>(p->xsize(), p->ysize(), Depth::BP32);
    ZuPixelFilter::fftDouble(*p, *r, *i, *e);
    store(s0, r);
    store(s1, i);
    store(s2, e);
}

// Takes the two parts from the stack and writes the inverse into the current slice, whose size
// sets that of the output. Straight after fft this fits, because fft leaves an image of the same
// size as the parts it stored.
void ImageProcessor::rowIfft(int32_t y, const std::string&) {
    // The defaults are the slots fft fills with the real and imaginary parts.
    const int32_t s0 = getNumber(*operationsCsv, 1, y, Number::of(0)).intValue();
    const int32_t s1 = getNumber(*operationsCsv, 2, y, Number::of(1)).intValue();
    auto re = stackImage(s0);
    auto im = stackImage(s1);
    // Into memory of the slice's kind first: the inverse writes its output
    // in bulk, which would pass by the window's value setter.
    auto& target = slice();
    fund::pixels::ZuMemoryPixelBufferm out(target.xsize(), target.ysize(), target.depth());
    ZuPixelFilter::ifftDouble(asPixels(re, s0), asPixels(im, s1), out);
    writeSlice(out);
}

// Shifts the current slice and makes the result the new image, so other slices of a volume are
// dropped.
void ImageProcessor::rowCrossShift(int32_t, const std::string&) {
    replaceImage(ZuPixelFilter::crossShifting(*sliceToRead()));
}

// Moves the current slice by an affine map given as three pairs of points. Three pairs supply six
// equations for the six unknowns of such a map; points on one line don't determine it. Missing
// cells count as 0.0.
void ImageProcessor::rowAffine(int32_t y, const std::string&) {
    double c[12];
    for (int32_t k = 0; k < 12; ++k)
        c[k] = getNumber(*operationsCsv, k + 1, y, Number::of(0.0)).doubleValue();
    auto first = std::make_shared<fund::oline3::ZuSimpleObjLine>();
    auto second = std::make_shared<fund::oline3::ZuSimpleObjLine>();
    // Each pair takes four cells: two for the first list, two for the second. For k = 1 these are
    // c[4], c[5] and c[6], c[7], that is columns 5 to 8 of the row.
    for (int32_t k = 0; k < 3; ++k) {
        first->add(
            std::make_shared<fund::mmatrix::ZuMVectorImpl>(std::vector<double>{c[4 * k], c[4 * k + 1]}));
        second->add(
            std::make_shared<fund::mmatrix::ZuMVectorImpl>(std::vector<double>{c[4 * k + 2], c[4 * k + 3]}));
    }
    auto m = ZuPixelFilter::calAffineMatrixForGeometricTransform(*first, *second);
    auto out = bound(pixelOps().geometricTransformBaseOnAffineMatrix,
                     "geometricTransformBaseOnAffineMatrix")(*sliceToRead(), *m);
    writeSlice(*out);
}

// Stacks several stored images along z into one new image. Width, height and depth come from the
// first; larger images are cut to its size, smaller ones are refused.
void ImageProcessor::rowMerge(int32_t y, const std::string&) {
    std::vector<Image> images;
    // Reading ends at the first cell that yields no number, so slots listed after a gap are
    // ignored.
    for (int32_t x = 1; x < operationsCsv->xsize(y); ++x) {
        auto n = getNumber(*operationsCsv, x, y);
        if (!n) break;
        images.push_back(stackImage(n->intValue()));
    }
    // Must come before front(), which is undefined on an empty vector.
    if (images.empty()) throw jsem::NullReference("row " + std::to_string(y) + ": merge names no stack slot");
    const auto& head = *images.front();
    int32_t zTotal = 0;
    // All sizes are checked before the target is created, so the copying below can't read past the
    // edge of an image.
    for (const auto& im : images) {
        if (im->xsize() < head.xsize() || im->ysize() < head.ysize())
            throw jsem::IndexError("row " + std::to_string(y) + ": a merged image is smaller than the first");
        zTotal += im->zsize();
    }
    auto out = std::make_shared<ZuMappedImage>(head.xsize(), head.ysize(), zTotal, head.depth());
    // The first free slice in the target. With images of 3 and 2 slices it is 0, then 3, and the
    // target has 5 slices in all.
    int32_t z0 = 0;
    for (const auto& im : images) {
        for (int32_t z = 0; z < im->zsize(); ++z)
            for (int32_t yy = 0; yy < head.ysize(); ++yy)
                for (int32_t x = 0; x < head.xsize(); ++x)
                    out->setValue(x, yy, z0 + z, im->getValue(x, yy, z));
        z0 += im->zsize();
    }
    replaceImage(out);
}

// Replaces each value by limit minus value. Where the voxels can be reached directly the rows are
// changed in memory; BPU images and those without direct storage go through the getters and
// setters below.
void ImageProcessor::rowInvert(int32_t, const std::string&) {
    onImage([](fund::voxels::ZuVoxels& v) {
        const int32_t limit = v.maxLimitValue();
        if (auto d = v.directVoxels(); d && d->depth != Depth::BPU) {
            // Calls the lambda with a type that fits the depth; only the type of the argument
            // matters, and its static functions read and write the row.
            ZuVoxelKernels::dispatch(d->depth, [&](auto rule) {
                using R = decltype(rule);
                for (int32_t z = 0; z < d->zsize; ++z)
                    for (int32_t yy = 0; yy < d->ysize; ++yy) {
                        auto* r = ZuVoxelKernels::row<R>(*d, z, yy);
                        // The value must be read as unsigned. With a limit of 255, the byte 200
                        // becomes 55; read as signed it would be -56 and give 311.
                        for (int32_t x = 0; x < d->xsize; ++x)
                            R::set(r, x, limit - R::getUnsigned(r, x));
                    }
            });
            return;
        }
        for (int32_t z = 0; z < v.zsize(); ++z)
            for (int32_t yy = 0; yy < v.ysize(); ++yy)
                for (int32_t x = 0; x < v.xsize(); ++x)
                    v.setValue(x, yy, z, limit - v.getUnsignedValue(x, yy, z));
    });
}

// Maps each value v to a * v + b. With the defaults 1 and 0 the values stay as they are.
void ImageProcessor::rowCalValue(int32_t y, const std::string&) {
    const double a = getNumber(*operationsCsv, 1, y, Number::of(1.0)).doubleValue();
    const double b = getNumber(*operationsCsv, 2, y, Number::of(0.0)).doubleValue();
    // Both paths below use this one function, so they round alike. In the default rounding mode
    // nearbyint takes halves to the even neighbour: with a = 0.5 and b = 0, the value 5 gives 2
    // and 7 gives 4.
    const auto value = [a, b](int32_t v) { return jsem::d2i(std::nearbyint(a * v + b)); };
    onImage([&](fund::voxels::ZuVoxels& v) {
        if (auto d = v.directVoxels(); d && d->depth != Depth::BPU) {
            ZuVoxelKernels::transform(*d, value);
            return;
        }
        for (int32_t z = 0; z < v.zsize(); ++z)
            for (int32_t yy = 0; yy < v.ysize(); ++yy)
                for (int32_t x = 0; x < v.xsize(); ++x)
                    v.setValue(x, yy, z, value(v.getValue(x, yy, z)));
    });
}

// Writes the text of column 1 into the image. Columns 2 to 6 land in n[0] to n[4], with 0 for
// missing cells; column 5 is taken out to choose the printer, and the others go to printString in
// order.
void ImageProcessor::rowPrint(int32_t y, const std::string&) {
    const std::string s = text(1, y);
    int32_t n[5];
    for (int32_t k = 0; k < 5; ++k)
        n[k] = getNumber(*operationsCsv, k + 2, y, Number::of(0)).intValue();
    Stdlib::ZuCharPrinter::createCharPrinter(n[3])->printString(s, image(), n[0], n[1], n[2], n[4]);
}

// Passes on only the row number; the keyword is not needed, as executePlugin can find its cells by
// the row.
void ImageProcessor::rowPlugin(int32_t y, const std::string&) {
    executePlugin(y);
}

} // namespace zupkg::tk::lumo
