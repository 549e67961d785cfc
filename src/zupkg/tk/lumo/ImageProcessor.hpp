// The operation script of the viewer: one operation a table row, run on the
// image of one viewer window, with an image stack shared by every window of
// the process and plug-ins for the user's own operations.
//
// Cell 0 names the operation (patterns tried in table order, the first
// whole match wins); the further cells are its arguments. Results reach the
// window in place, by copying back over the shared region, or by replacing
// the window's image through its display area (keeping the window and its
// current value setter). Writes go through the area's value setter, so a
// caller that wants them in memory installs the duplicating setter first.
//
// Plug-in names are dotted identifiers resolved only among the libraries of
// the plug-in folder (pluginFolder); the working directory and the
// loader's search path are never searched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zupkg/fund/csv2/ZuCsv.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"
#include "zupkg/tk/MMorphology2/ZuStructuringElement.hpp"
#include "zupkg/tk/lumo/ZuLumoPlugin.hpp"

namespace zupkg::fund::mi {
class ZuMappedImage;
} // namespace zupkg::fund::mi

namespace zupkg::tk::lumo {

class ZuLumoFrame;

// The pixel filters the script binds by name; an unbound one fails its row.
struct ImageProcessorPixelOps {
    using Pixels = fund::pixels::ZuPixels;
    using ConstPixels = fund::pixels::ZuConstPixels;
    using PixelsRef = std::shared_ptr<fund::pixels::ZuPixels>;
    // (slice, sx, sy, factor) in place.
    std::function<void(Pixels&, double, double, double)> gaussian, gaussianForColor;
    // (slice, radius) -> a new image (or the slice itself) copied back into the slice.
    std::function<PixelsRef(const PixelsRef&, int32_t)> median;
    // (slice, magnitude, direction, degreesPerValue).
    std::function<void(const ConstPixels&, Pixels&, Pixels&, int32_t)> sobel;
    // (magnitude, direction, out, degreesPerValue).
    std::function<void(const ConstPixels&, const ConstPixels&, Pixels&, int32_t)> suppressNonPeaks;
    // (slice, dx, dy, magnitude, direction, scale).
    using EdgeFilter = std::function<void(const ConstPixels&, Pixels&, Pixels&, Pixels&, Pixels&, double)>;
    EdgeFilter sobelFilter, robertsFilter, prewittFilter;
    // (slice, mx, my) -> a new one-slice image.
    std::function<PixelsRef(const ConstPixels&, double, double)> magnifyBicubic, magnifyBicubicColor;
    // (slice, matrix) -> a new image copied back into the slice.
    std::function<PixelsRef(const ConstPixels&, const fund::mmatrix::ZuMMatrix&)>
        geometricTransformBaseOnAffineMatrix;
};

class ImageProcessor {
public:
    using Image = std::shared_ptr<fund::voxels::ZuVoxels>;
    using Csv = fund::csv2::ZuCsv;

    static inline const std::string COMMENT_PREFIX = "#";

    // A number read from a cell: an integer or a real.
    struct Number {
        bool real = false;
        int64_t integer = 0;
        double value = 0.0;
        static Number of(int32_t i) { return {false, i, static_cast<double>(i)}; }
        static Number of(double d) { return {true, 0, d}; }
        // The platform's narrowing: reals truncate and saturate, integers wrap.
        int32_t intValue() const;
        double doubleValue() const { return real ? value : static_cast<double>(integer); }
    };

    ImageProcessor() = default;

    // Runs every row in order; the first failing row ends the run and its
    // failure reaches the caller, the earlier rows keeping their effects.
    void process(ZuLumoFrame& frame, const Csv& script, ZuLumoTextSink& textArea);
    // One row (the name is kept as the toolkit spells it).
    void processImageAccrodingToCsvAt(int32_t row);

    // Slot n := an in-memory copy of image (the slots before it stay empty).
    static void push(int32_t n, const fund::voxels::ZuConstVoxels& image);
    // The image in slot n itself, none for an empty or unknown slot; a
    // negative n is an index failure.
    static Image pop(int32_t n);
    // Stores image itself in slot n.
    static void store(int32_t n, Image image);
    static void cleanStack();
    static int32_t stackSize();

    static std::string helpMessage();

    // The plug-in folder: the setting when given, else $VISTRA_PLUGIN_DIR,
    // else <prefix>/lib/vistra/plugins beside the program's bin folder.
    static std::string pluginFolder();
    static void setPluginFolder(std::optional<std::string> folder);
    // Refuses a class name that is not a dotted identifier before anything loads.
    static void checkPluginName(const std::string& className);

    // The pixel filters bound to their rows.
    static ImageProcessorPixelOps& pixelOps();

    // Argument reads (see the help text).
    static Number getNumber(const Csv& table, int32_t x, int32_t y, Number def);
    static std::optional<Number> getNumber(const Csv& table, int32_t x, int32_t y);
    static int32_t colorValue(const Csv& table, int32_t y, int32_t x);
    static std::shared_ptr<MMorphology2::ZuStructuringElement> generateSE(const Csv& table, int32_t row);
    static void extractValues(fund::voxels::ZuVoxels& image, const Csv& table, int32_t row);
    // One "# Size of Region[v] = n" line per value from 0 to the largest.
    static std::vector<std::string> regionSizeLines(const fund::voxels::ZuConstVoxels& image);

private:
    struct Row;
    using Handler = void (ImageProcessor::*)(int32_t row, const std::string& keyword);
    static const std::vector<std::pair<std::string, Handler>>& table();

    void printTextArea(const std::string& text);
    void executePlugin(int32_t row);
    // The window's new image through its display area, then the window fitted to it.
    void replaceImage(Image result);
    // The slot's image, or a null failure naming the slot.
    static Image stackImage(int32_t n);
    static const fund::pixels::ZuConstPixels& asPixels(const Image& image, int32_t n);
    fund::voxels::ZuVoxels& image();
    fund::pixels::ZuPixels& slice();
    std::shared_ptr<fund::voxels::ZuVoxels> copyOfImage();

    // Rows run their filters on in-memory copies of the window's image
    // (ImageProcessorMemory.cpp): reading the window's storage in one typed
    // copy and handing the result back through the display area in one
    // pass, which gives what writing each value through the window gives.
    // They do so only while the window's writes reach memory through the
    // duplicating setter (inMemory); with any other setter a row works on
    // the window itself, as before.
    bool inMemory();
    // The window's values for reading: its volume when in memory, else the window.
    const fund::voxels::ZuConstVoxels& values();
    // A new in-memory copy of the whole image / of the current slice (one
    // slice deep), whatever the setter.
    std::shared_ptr<fund::mi::ZuMappedImage> imageCopy();
    std::shared_ptr<fund::mi::ZuMappedImage> sliceCopy();
    // The current slice for reading: a copy when the window's image is in
    // memory, else the window itself (lent for the call).
    std::shared_ptr<const fund::pixels::ZuConstPixels> sliceToRead();
    // f on a copy of the whole image or of the current slice, the result
    // then written back; or f on the window itself.
    void onImage(const std::function<void(fund::voxels::ZuVoxels&)>& f);
    void onSlice(const std::function<void(fund::pixels::ZuPixels&)>& f);
    // setValue of every value of result through the window: the overlap of
    // the two images / the current slice from result's first slice.
    void writeImage(const fund::voxels::ZuConstVoxels& result);
    void writeSlice(const fund::pixels::ZuConstPixels& result);
    std::string text(int32_t x, int32_t y) const;

    // The rows, grouped as the operation table groups them.
    void rowHelp(int32_t, const std::string&);
    void rowPush(int32_t, const std::string&);
    void rowPop(int32_t, const std::string&);
    void rowClean(int32_t, const std::string&);
    void rowRead(int32_t, const std::string&);
    void rowWrite(int32_t, const std::string&);
    void rowToShort(int32_t, const std::string&);
    void rowToInt(int32_t, const std::string&);
    void rowToY(int32_t, const std::string&);
    void rowFixZ(int32_t, const std::string&);
    void rowPrimop(int32_t, const std::string&);
    void rowDilationColor(int32_t, const std::string&);
    void rowMorphology(int32_t, const std::string&);
    void rowBinarization(int32_t, const std::string&);
    void rowThinning(int32_t, const std::string&);
    void rowLabel2d(int32_t, const std::string&);
    void rowLabel3d(int32_t, const std::string&);
    void rowRegionSizes(int32_t, const std::string&);
    void rowGaussian2d(int32_t, const std::string&);
    void rowGaussian3d(int32_t, const std::string&);
    void rowMedian2d(int32_t, const std::string&);
    void rowMedian3d(int32_t, const std::string&);
    void rowEqualize(int32_t, const std::string&);
    void rowExtract(int32_t, const std::string&);
    void rowSobel(int32_t, const std::string&);
    void rowEdgeFilter(int32_t, const std::string&);
    void rowNew(int32_t, const std::string&);
    void rowMagnify2d(int32_t, const std::string&);
    void rowMagnify3d(int32_t, const std::string&);
    void rowCrop(int32_t, const std::string&);
    void rowDisplay(int32_t, const std::string&);
    void rowSet(int32_t, const std::string&);
    void rowDraw(int32_t, const std::string&);
    void rowTemplateMatching(int32_t, const std::string&);
    void rowDistance2d(int32_t, const std::string&);
    void rowDistance3d(int32_t, const std::string&);
    void rowFft(int32_t, const std::string&);
    void rowIfft(int32_t, const std::string&);
    void rowCrossShift(int32_t, const std::string&);
    void rowAffine(int32_t, const std::string&);
    void rowMerge(int32_t, const std::string&);
    void rowInvert(int32_t, const std::string&);
    void rowCalValue(int32_t, const std::string&);
    void rowPrint(int32_t, const std::string&);
    void rowPlugin(int32_t, const std::string&);

    ZuLumoFrame* lmframe = nullptr;
    const Csv* operationsCsv = nullptr;
    ZuLumoTextSink* textArea = nullptr;
};

} // namespace zupkg::tk::lumo
