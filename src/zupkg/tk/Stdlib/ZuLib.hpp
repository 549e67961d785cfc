// The static image and voxel utility library. One class, its families
// declared in the sections below and implemented in ZuLib<Family>.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/Stdlib/ZuLibCopyingArrays.hpp"
#include "zupkg/tk/Stdlib/ZuLibFiles.hpp"
#include "zupkg/tk/Stdlib/ZuStdlibException.hpp"

namespace zupkg::tk::Stdlib {

class ZuLib {
public:
    ZuLib() = default;

    // ---------------------------------------------------------------------
    // Geometric transformation and resampling (ZuLibGeometry.cpp)
    // ---------------------------------------------------------------------

    // Re-orientation codes of transformation(); the others are no codes.
    static constexpr int32_t T_DIR_XYZ = 0;
    static constexpr int32_t T_DIR_XZY = 11;
    static constexpr int32_t T_DIR_YZX = 12;
    static constexpr int32_t T_DIR_MYZX = 13;
    static constexpr int32_t T_DIR_MXYZ = 14;
    static constexpr int32_t T_DIR_XMYZ = 16;
    static constexpr int32_t T_ROT_Z90 = 27;
    static constexpr int32_t T_ROT_ZM90 = 28;
    static constexpr int32_t T_ROT_Z180 = 29;

    // A new image of the source's depth with its axes exchanged, mirrored or
    // turned by the code; an unknown code fails before anything is read.
    // Reals (BP64D) keep their fractions here and in the two below.
    static std::shared_ptr<fund::mi::ZuMappedImage> transformation(const fund::voxels::ZuConstVoxels& v,
                                                                   int32_t code);
    // The bilinear value at (x, y) turned by angle about (cx, cy), rint.
    static int32_t getRotValue(int32_t x, int32_t y, const fund::pixels::ZuConstPixels& p, int32_t cx,
                               int32_t cy, double angle);
    // The nearest pixel; n is not read.
    static int32_t pixelInterpolate(double x, double y, const fund::pixels::ZuConstPixels& p, int32_t n);
    // dst's columns are angles and its rows radii 0..rmax about (cx, cy);
    // each point outside src is reported and skipped. n is not read.
    static fund::pixels::ZuPixels& uclid2pola(const fund::pixels::ZuConstPixels& src, int32_t cx, int32_t cy,
                                              int32_t rmax, fund::pixels::ZuPixels& dst, int32_t n);
    // Each voxel a k x k block of its slice; k = 0 raises the division failure.
    static std::shared_ptr<fund::mi::ZuMappedImage> expandXY(const fund::voxels::ZuConstVoxels& v, int32_t k);
    // src resampled to dst's sizes by nearest neighbour.
    static fund::voxels::ZuVoxels& magnifyNearest(const fund::voxels::ZuConstVoxels& src,
                                                  fund::voxels::ZuVoxels& dst);


    // ---------------------------------------------------------------------
    // Statistics, matching and value operations (ZuLibStatistics.cpp)
    // ---------------------------------------------------------------------

    // Operation codes of cal(), each with its parseOp() text.
    static constexpr int32_t ADD = 1;   // "+"
    static constexpr int32_t SUB = 2;   // "-"
    static constexpr int32_t MUL = 3;   // "x"
    static constexpr int32_t DIV = 4;   // "/": toward zero, 0 raises the division failure
    static constexpr int32_t AND = 5;   // "&"
    static constexpr int32_t OR = 6;    // "|"
    static constexpr int32_t AVE_C = 7; // "a": channel-wise mean of two packed colours

    // a op b in 32-bit wrapping arithmetic; 0 for an unknown code.
    static int32_t cal(int32_t op, int32_t a, int32_t b);
    // The one-operand form: ADD gives v, SUB -v, every other code 0.
    static int32_t cal(int32_t op, int32_t v);
    // The code whose text equals the whole of text, -1 for none; an absent
    // text raises a null-reference failure.
    static int32_t parseOp(const std::optional<std::string>& text);

    // Mean over x0..x1, y0..y1 (inclusive); NaN for an empty rectangle.
    static double averageValue(const fund::pixels::ZuConstPixels& p, int32_t x0, int32_t y0, int32_t x1,
                               int32_t y1);
    // Mean over the window of offsets size / -2 .. size / 2 about (x, y);
    // a pixel outside the image is reported and left out.
    static double avePxlValue(int32_t x, int32_t y, const fund::pixels::ZuConstPixels& p, int32_t size);
    // {min, max}; {2147483647, -2147483648} for an empty region. Note the
    // corner order (x0, x1, y0, y1[, z0, z1]).
    static std::vector<int32_t> range(const fund::pixels::ZuConstPixels& p);
    static std::vector<int32_t> range(const fund::pixels::ZuConstPixels& p, int32_t x0, int32_t x1,
                                      int32_t y0, int32_t y1);
    static std::vector<int32_t> range(const fund::voxels::ZuConstVoxels& v);
    static std::vector<int32_t> range(const fund::voxels::ZuConstVoxels& v, int32_t x0, int32_t x1,
                                      int32_t y0, int32_t y1, int32_t z0, int32_t z1);
    static std::vector<int32_t> getRange(const fund::voxels::ZuConstVoxels& v);
    static std::vector<int32_t> getRange(const fund::voxels::ZuConstVoxels& v, bool unsignedValues);
    // Keeps the largest (smallest) values seen in top (bottom): the first
    // smallest (largest) entry becomes max (min) of itself and v.
    static std::vector<int32_t>& extractMaxValues(int32_t v, std::vector<int32_t>& top);
    static std::vector<int32_t>& extractMinValues(int32_t v, std::vector<int32_t>& bottom);
    // {x, y, z} of the first largest value in z, y, x order, in the shared
    // array retOfpeakPoint, which the next call overwrites.
    static std::vector<int32_t>& getPeakPoint(const fund::voxels::ZuConstVoxels& v, int32_t x0, int32_t y0,
                                              int32_t z0, int32_t x1, int32_t y1, int32_t z1);
    // Every {x, y} whose value equals label, x outer and y inner.
    static std::vector<std::vector<int32_t>> getRegionPoints(int32_t label,
                                                             const fund::pixels::ZuConstPixels& p, int32_t x0,
                                                             int32_t y0, int32_t x1, int32_t y1);
    // Per label row: count, mean x, mean y, mean value, max value, and the
    // second moments xx, xy, yy about the means (raw sums for one pixel).
    static std::vector<std::vector<double>> regionStatistics(const fund::pixels::ZuConstPixels& values,
                                                             const fund::pixels::ZuConstPixels& labels,
                                                             int32_t count);
    // 1 for each of the 3 x 3 cells whose mean exceeds threshold.
    static std::vector<int32_t> get3x3ValuePattern(const fund::pixels::ZuConstPixels& p, int32_t x0,
                                                   int32_t y0, int32_t x1, int32_t y1, double threshold);
    // {threshold, score} of the largest between-class variance, in the
    // shared array threshValue, which the next call overwrites.
    static std::vector<double>& threshValueByInterclassVariance(const fund::pixels::ZuConstPixels& p,
                                                                int32_t x0, int32_t y0, int32_t x1,
                                                                int32_t y1);

    // Normalised cross-correlation of a box of a against one of b; a mask
    // (none for no mask) drops the positions where it is below 1.
    static double crossCorrelation(const fund::voxels::ZuConstVoxels& a, int32_t ax, int32_t ay, int32_t az,
                                   const fund::voxels::ZuConstVoxels* aMask, int32_t aBias,
                                   const fund::voxels::ZuConstVoxels& b, int32_t bx, int32_t by, int32_t bz,
                                   const fund::voxels::ZuConstVoxels* bMask, int32_t bBias, int32_t xs,
                                   int32_t ys, int32_t zs, int32_t xStep, int32_t yStep, int32_t zStep,
                                   int32_t modulus);
    static double crossCorrelation(const fund::voxels::ZuConstVoxels& a, int32_t ax, int32_t ay, int32_t az,
                                   int32_t aBias, const fund::voxels::ZuConstVoxels& b, int32_t bx,
                                   int32_t by, int32_t bz, int32_t bBias, int32_t xs, int32_t ys, int32_t zs);
    static double crossCorrelation(const fund::voxels::ZuConstVoxels& a, int32_t ax, int32_t ay, int32_t az,
                                   int32_t aBias, const fund::voxels::ZuConstVoxels& b, int32_t bx,
                                   int32_t by, int32_t bz, int32_t bBias, int32_t xs, int32_t ys, int32_t zs,
                                   int32_t modulus);
    static double crossCorrelation(const fund::voxels::ZuConstVoxels& a, int32_t ax, int32_t ay, int32_t az,
                                   int32_t aBias, const fund::voxels::ZuConstVoxels& b, int32_t bx,
                                   int32_t by, int32_t bz, int32_t bBias, int32_t xs, int32_t ys, int32_t zs,
                                   int32_t xStep, int32_t yStep, int32_t zStep);
    static double __crossCorrelation(const fund::voxels::ZuConstVoxels& a,
                                     const fund::voxels::ZuConstVoxels& b, int32_t x0, int32_t y0, int32_t z0,
                                     int32_t x1, int32_t y1, int32_t z1);
    // Sums of absolute and squared differences over an inclusive box.
    static int64_t sad(const fund::voxels::ZuConstVoxels& v, int32_t ref, int32_t x0, int32_t y0, int32_t z0,
                       int32_t x1, int32_t y1, int32_t z1);
    static int64_t sad(const fund::voxels::ZuConstVoxels& a, const fund::voxels::ZuConstVoxels& b, int32_t x0,
                       int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);
    // The limit forms return the running sum after the first complete z
    // slice that pushes it above limit.
    static int64_t ssd(const fund::voxels::ZuConstVoxels& v, int32_t ref, int32_t x0, int32_t y0, int32_t z0,
                       int32_t x1, int32_t y1, int32_t z1, int64_t limit);
    static int64_t ssd(const fund::voxels::ZuConstVoxels& a, const fund::voxels::ZuConstVoxels& b, int32_t x0,
                       int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1, int64_t limit);
    static int64_t ssd(const fund::voxels::ZuConstVoxels& a, const fund::voxels::ZuConstVoxels& b);
    static int64_t ssd(const std::vector<int16_t>& a, const std::vector<int16_t>& b);
    // Sum of the 32-bit (wrapping) products a * b over a's sizes.
    static int64_t inPro(const fund::voxels::ZuConstVoxels& a, const fund::voxels::ZuConstVoxels& b);
    // {x, y, score} of the smallest sum of absolute differences of the
    // template centred at (x, y); {0, 0, 2147483647} when it never fits.
    static std::vector<int32_t> templateMatching(const fund::pixels::ZuConstPixels& image,
                                                 const fund::pixels::ZuConstPixels& templ);

    static inline std::vector<int32_t> retOfpeakPoint = std::vector<int32_t>(3);
    static inline std::vector<double> threshValue = std::vector<double>(2);


    // ---------------------------------------------------------------------
    // Value conversion and colour codes (ZuLibConversion.cpp)
    // ---------------------------------------------------------------------

    // Copies src into dst; with normalize stretched half-up onto the range
    // of dst's depth. Returns src's {min, max}.
    static std::vector<int32_t> any2any(const fund::voxels::ZuConstVoxels& src, fund::voxels::ZuVoxels& dst,
                                        bool normalize);
    // Copies (the current slice of) src into dst, read unsigned when asked;
    // with normalize truncated onto 0..255 in single precision. Returns the
    // {min, max} of every slice of src. Two pixel images (a mapped image is
    // one) take the one-slice form; pass them as volumes for the whole.
    static std::vector<int32_t> any2byte(const fund::pixels::ZuConstPixels& src, fund::pixels::ZuPixels& dst,
                                         bool unsignedValues, bool normalize);
    static std::vector<int32_t> any2byte(const fund::voxels::ZuConstVoxels& src, fund::voxels::ZuVoxels& dst,
                                         bool unsignedValues, bool normalize);
    // range {lo, hi} onto 0..255, half-up and clamped.
    static void any2byte(const fund::voxels::ZuConstVoxels& src, fund::voxels::ZuVoxels& dst,
                         const std::vector<int32_t>& range);
    // In place: rint(outLow + (v - inLow) * slope), not clamped.
    static fund::voxels::ZuVoxels& linerConverter(fund::voxels::ZuVoxels& v, int32_t inLow, int32_t inHigh,
                                                  int32_t outLow, int32_t outHigh);
    // A new BP32 image of packed colours: mode 1 a grey window {low, high},
    // 2 the 6-bit label colours, 3 a rainbow window {low, high}; any other
    // mode copies the values.
    static std::shared_ptr<fund::mi::ZuMappedImage>
    convertValues(const fund::voxels::ZuConstVoxels& src, int32_t mode, const std::vector<double>& params);
    template <class... P>
    static std::shared_ptr<fund::mi::ZuMappedImage> convertValues(const fund::voxels::ZuConstVoxels& src,
                                                                  int32_t mode, P... params) {
        return convertValues(src, mode, std::vector<double>{static_cast<double>(params)...});
    }
    // Voxel values as bytes, low byte first (BP8 1, BP16 2, BP32 3 bytes a
    // voxel), and back. BP1, BP64D and BPU are refused.
    static std::vector<int8_t> toByteArray(const fund::voxels::ZuConstVoxels& v);
    static std::shared_ptr<fund::voxels::ZuMemoryVoxelBufferm>
    toVoxels(int32_t xsize, int32_t ysize, int32_t zsize, fund::voxels::ZuConstVoxels::Depth depth,
             const std::vector<int8_t>& bytes);
    // rint of the mean of the three channels of each packed colour.
    static fund::pixels::ZuPixels& color2gray(const fund::pixels::ZuConstPixels& src,
                                              fund::pixels::ZuPixels& dst);
    // {R, G, B} of a 6-bit label code in the shared array retOfPseudo,
    // which the next call of either overwrites.
    static std::vector<int32_t>& label2pseudo(int32_t label);
    static std::vector<int32_t>& gray2color(int32_t v, int32_t, int32_t);
    // a + b and a - b in 32-bit wrapping arithmetic over a's sizes.
    static fund::voxels::ZuVoxels& add(const fund::voxels::ZuConstVoxels& a,
                                       const fund::voxels::ZuConstVoxels& b, fund::voxels::ZuVoxels& dst);
    static fund::voxels::ZuVoxels& sub(const fund::voxels::ZuConstVoxels& a,
                                       const fund::voxels::ZuConstVoxels& b, fund::voxels::ZuVoxels& dst);

    static inline std::vector<int32_t> retOfPseudo = std::vector<int32_t>(3);


    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================


    // ---------------------------------------------------------------------
    // File readers and writers (ZuLibFiles.cpp)
    // ---------------------------------------------------------------------
    // Texts are UTF-8; a path of "-" or none is a standard stream. Readers
    // take 100 characters (UTF-16 units) a read.
    static inline const std::string STDIN = "-";
    static inline const std::string STDOUT = "-";
    // The key of the element holding a DICOM header table; callers may change it.
    static inline int16_t MIKEY_DICOM_HEADER = 4931;

    // The whole text of the stream, which is closed afterwards.
    static std::string readFile(std::unique_ptr<jsem::InputStream> stream);
    // The whole text of the file or of the standard input (closed afterwards).
    static std::string readFile(const fund::voxels::Path& path);
    // At most blocks reads of up to 100 characters.
    static std::string readFile(const fund::voxels::Path& path, int32_t blocks);
    static std::string readFile(const char* path) { return readFile(pathOf(path)); }
    static std::string readFile(const char* path, int32_t blocks) { return readFile(pathOf(path), blocks); }
    static std::string readFile(const std::string& path) { return readFile(fund::voxels::Path(path)); }
    static std::string readFile(const std::string& path, int32_t blocks) {
        return readFile(fund::voxels::Path(path), blocks);
    }
    // Writes the text (none as "null") to the file, which replaces the old
    // one only once every byte is written, or to the standard output, which
    // is flushed and stays open. Write failures are raised.
    static void printFile(const fund::voxels::Path& path, const std::optional<std::string>& text);
    static void printFile(const char* path, const std::string& text) {
        printFile(pathOf(path), std::optional<std::string>(text));
    }
    static void printFile(const std::string& path, const std::string& text) {
        printFile(fund::voxels::Path(path), std::optional<std::string>(text));
    }

    // Forwards to the named-raw format.
    static std::shared_ptr<fund::voxels::ZuVoxels> readRaw(const std::string& path);
    static std::shared_ptr<fund::voxels::ZuVoxels> readRaw(const std::string& path, int32_t xsize,
                                                           int32_t ysize, int32_t zsize,
                                                           const std::optional<std::string>& pixelType,
                                                           const std::optional<std::string>& byteOrder,
                                                           int32_t offset);
    static void writeRaw(const fund::voxels::ZuConstVoxels& voxels, const std::string& prefix,
                         bool unsignedValues, std::optional<std::endian> byteOrder, int32_t offset);

    // Checks that directory names a directory (else ZuIOException), prints
    // directory + " " + second on the debug stream and returns no image.
    static std::shared_ptr<fund::voxels::ZuVoxels> readDicom(const std::string& directory,
                                                             const std::string& second);

    // One GIF frame per z slice of packed colours (red in bits 0-7), each
    // shown delayTime hundredths of a second, the animation repeated
    // loopCount times (0: for ever). imageType is the frame type: 1, 2, 4, 5
    // and 6 give colour frames (the same pixels: GIF keeps no alpha), 10
    // grey ones; any other is a ZuIOException. The file is replaced only once
    // the whole animation is written; the stream is flushed, not closed.
    static void writeAnimationGif(const fund::voxels::ZuConstVoxels& voxels, int32_t delayTime,
                                  int32_t loopCount, int32_t imageType, const std::string& path);
    static void writeAnimationGif(const fund::voxels::ZuConstVoxels& voxels, int32_t delayTime,
                                  int32_t loopCount, int32_t imageType, jsem::OutputStream& out);

    // Makes the directory (its last level only; an existing one is refused
    // before anything is written) and writes each slice z as "z%05d.pnm":
    // BP8 and BP16 as P2, BP32 as P3; any other depth is "Unknown depth".
    static void writeVoxelsIntoDirectory(const fund::voxels::ZuConstVoxels& voxels,
                                         const std::string& directory);
    // The values windowed to 0..255, (v - min) * 255 / (max - min) toward
    // zero in 64 bits and clamped, as BP8 slices; min = max raises the
    // division failure.
    static void writeGrayVoxelsIntoDirectory(const fund::voxels::ZuConstVoxels& voxels, int32_t min,
                                             int32_t max, const std::string& directory);
    // The values as BP32 colours: type 1 the 6-bit colour cube, type 2 the
    // rainbow map, any other type unchanged.
    static void writePseudoColorVoxelsIntoDirectory(const fund::voxels::ZuConstVoxels& voxels, int32_t type,
                                                    const std::string& directory);

private:
    static std::string readString(jsem::Reader& reader, int32_t blocks);
    // A null text is no path: the standard stream.
    static fund::voxels::Path pathOf(const char* path) {
        return path != nullptr ? fund::voxels::Path(path) : fund::voxels::Path();
    }

public:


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
        const fund::mi::ZuMappedImage& img;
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
