// The static image and voxel utility library. One class, its families
// declared in the sections below and implemented in ZuLib<Family>.cpp.
#pragma once

#include "zupkg/tk/Stdlib/ZuLibCopyingArrays.hpp"
#include "zupkg/tk/Stdlib/ZuStdlibException.hpp"

namespace zupkg::tk::Stdlib {

class ZuLib {
public:
    ZuLib() = default;

    // ---------------------------------------------------------------------
    // Geometric transformation and resampling (ZuLibGeometry.cpp)
    // ---------------------------------------------------------------------


    // ---------------------------------------------------------------------
    // Statistics, matching and value operations (ZuLibStatistics.cpp)
    // ---------------------------------------------------------------------


    // ---------------------------------------------------------------------
    // Value conversion and colour codes (ZuLibConversion.cpp)
    // ---------------------------------------------------------------------


    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================


    // ---------------------------------------------------------------------
    // File readers and writers (ZuLibFiles.cpp)
    // ---------------------------------------------------------------------


    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================


    // ---------------------------------------------------------------------
    // Cropping, copying and stacking (ZuLibCopying.cpp)
    // ---------------------------------------------------------------------

    // Boxes are inclusive; the order of the corner arguments differs between
    // the operations, as their parameter names show. Corners are not tested
    // against the images: a box reaching outside fails as the image reports
    // it (cropVoxels alone reports each voxel and goes on), and an empty box
    // copies nothing. New results are zero-filled and owned by the caller.

    // A new PARL image (kind 0, no records) of the box's sizes and src's
    // depth holding the box. A voxel that cannot be read or written is handed
    // to ZuDebug::handleException and stays 0.
    static std::shared_ptr<fund::parl::ZuParl> cropVoxels(const fund::voxels::ZuConstVoxels& src, int32_t x0,
                                                          int32_t x1, int32_t y0, int32_t y1, int32_t z0,
                                                          int32_t z1);
    // The same box into dst at its origin, with the same guard.
    static fund::voxels::ZuVoxels& cropVoxels(const fund::voxels::ZuConstVoxels& src, int32_t x0, int32_t x1,
                                              int32_t y0, int32_t y1, int32_t z0, int32_t z1,
                                              fund::voxels::ZuVoxels& dst);
    // With crop, an image of the box's sizes holding the box at its origin;
    // without, one of src's sizes holding the box where it was.
    static std::shared_ptr<fund::voxels::ZuMemoryVoxelBufferm>
    extractVoxels(const fund::voxels::ZuConstVoxels& src, int32_t x0, int32_t y0, int32_t z0, int32_t x1,
                  int32_t y1, int32_t z1, bool crop);
    // The same over src's current slice; the result has one slice.
    static std::shared_ptr<fund::pixels::ZuMemoryPixelBufferm>
    extractPixels(const fund::pixels::ZuConstPixels& src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  bool crop);
    // The box of src to the same coordinates of dst.
    static fund::voxels::ZuVoxels& areaCopy(const fund::voxels::ZuConstVoxels& src, int32_t x0, int32_t x1,
                                            int32_t y0, int32_t y1, int32_t z0, int32_t z1,
                                            fund::voxels::ZuVoxels& dst);
    static fund::voxels::ZuVoxels& fill(fund::voxels::ZuVoxels& dst, int32_t value, int32_t x0, int32_t y0,
                                        int32_t z0, int32_t x1, int32_t y1, int32_t z1);
    // a, then b below it (vertical) or to its right, from the current slices,
    // in a's depth; the rest stays 0.
    static std::shared_ptr<fund::pixels::ZuMemoryPixelBufferm>
    concat(const fund::pixels::ZuConstPixels& a, bool vertical, const fund::pixels::ZuConstPixels& b);
    // pixels joined with a band of size rows (vertical) or columns of value.
    static std::shared_ptr<fund::pixels::ZuMemoryPixelBufferm>
    concatBrank(const fund::pixels::ZuConstPixels& pixels, bool vertical, int32_t size, int32_t value);

    // One image of a stack with the range of its values to be rescaled.
    struct MergeItem {
        const fund::mi::ZuMappedImage& image;
        int32_t low;
        int32_t high;
    };
    // The images stacked slice after slice (the largest x and y sizes, the sum
    // of the z sizes, the largest bit count of BP1, BP8, BP16, BP32), each
    // value v mapped to outMin + (v - low) * (outMax - outMin) / (high - low),
    // the product formed in 64 bits and divided toward zero, then clamped to
    // [outMin, outMax]. high == low is a jsem::ArithmeticError; another depth a
    // ZuUnknownDepthSpecifiedException "invalid depth : " and its name. The
    // items are typed records, so an element of the wrong type or a count
    // that is no multiple of three cannot occur.
    static std::shared_ptr<fund::mi::ZuMappedImage> merge(int32_t outMin, int32_t outMax,
                                                          const std::vector<MergeItem>& items);
    // The same stacking, values copied unchanged.
    static std::shared_ptr<fund::mi::ZuMappedImage>
    merge(const std::vector<std::reference_wrapper<const fund::mi::ZuMappedImage>>& images);

    // The process-wide scratch images, shared and unlocked: the image is
    // kept (with whatever values its last user left) while sizes and depth
    // fit, else replaced. A scratch pixel image has one slice, so a pixel
    // argument of several slices never fits.
    static inline std::shared_ptr<fund::voxels::ZuMemoryVoxelBufferm> tmpVoxels;
    static inline std::shared_ptr<fund::pixels::ZuMemoryPixelBufferm> tmpPixels;
    static fund::voxels::ZuMemoryVoxelBufferm& mkTmpVoxels(const fund::voxels::ZuConstVoxels& voxels);
    static fund::voxels::ZuMemoryVoxelBufferm& mkTmpVoxels(const fund::voxels::ZuConstVoxels& voxels,
                                                           int32_t value);
    static fund::pixels::ZuMemoryPixelBufferm& mkTmpPixels(const fund::pixels::ZuConstPixels& pixels);
    static fund::pixels::ZuMemoryPixelBufferm& mkTmpPixels(const fund::pixels::ZuConstPixels& pixels,
                                                           int32_t value);

    // ---------------------------------------------------------------------
    // Array, vector and text utilities (ZuLibArrays.cpp)
    // ---------------------------------------------------------------------

    // An absent array or text is a null pointer / std::nullopt.

    // array followed by v.
    static std::vector<int32_t> addIntToIntArray(const std::vector<int32_t>& array, int32_t v);
    // One element shorter, every element but v copied in order; a repeated v
    // leaves zeros at the end, an absent one is a jsem::IndexError, an empty
    // array a jsem::NegativeSize.
    static std::vector<int32_t> delIntFromIntArray(const std::vector<int32_t>& array, int32_t v);
    // a, then b.
    static std::vector<jsem::ObjectRef> concat(const std::vector<jsem::ObjectRef>& a,
                                               const std::vector<jsem::ObjectRef>& b);
    // Points of three components (fewer is a jsem::IndexError), changed in place.
    static std::vector<double>& extendVectorLength(const std::vector<double>& origin,
                                                   std::vector<double>& point, double t);
    static std::vector<double>& setVectorLength(const std::vector<double>& origin, std::vector<double>& point,
                                                double length);
    // box = {xmin, ymin, zmin, xmax, ymax, zmax}, bounds inclusive.
    static bool in(double x, double y, double z, const std::vector<double>& box);
    static bool in(const std::vector<double>& point, const std::vector<double>& box);
    // NaN when any is NaN; -0.0 below +0.0.
    static double min(double a, double b, double c);
    // word (or "null") after every n-th character (UTF-16 units) of text.
    static std::string insertWordToStringBy(const std::optional<std::string>& word, const std::string& text,
                                            int32_t n);
    // n and its English ordinal suffix: 1st, 2nd, 3rd, 4th, 11th, 12th, 13th,
    // 21st, 111th; negative numbers take "th".
    static std::string th(int32_t n);
    // The platform's number grammars; a jsem::NumberFormatError otherwise.
    static double parseDouble(std::string_view text);
    static double toDouble(std::string_view text);
    static int32_t parseInt(std::string_view text);
    static int32_t toInt(std::string_view text);
    // A count, then that many values, from the tokenizer.
    static std::vector<double> parseDoubles(fund::io::ZuStringTokenizer& tokenizer);
    static std::vector<int32_t> parseInts(fund::io::ZuStringTokenizer& tokenizer);
    // "3 1 2 3": the count, then each value after one blank; "0" for none.
    static std::string toDoubleString(const std::vector<double>* values);
    static std::string toDoubleString(const std::vector<double>& values) { return toDoubleString(&values); }
    static std::string toIntString(const std::vector<int32_t>* values);
    static std::string toIntString(const std::vector<int32_t>& values) { return toIntString(&values); }

};

} // namespace zupkg::tk::Stdlib
