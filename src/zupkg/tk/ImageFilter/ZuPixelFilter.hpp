// The static library of 2D filters on pixel images. One class, its families
// declared in the sections below and implemented in ZuPixelFilter<Family>.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zupkg/fund/bbox/ZuBBox2i.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/tk/ImageFilter/ZuFollowedEdge.hpp"
#include "zupkg/tk/ImageFilter/ZuImageFilterException.hpp"

namespace zupkg::tk::ImageFilter {

class ZuPixelFilter {
public:
    ZuPixelFilter() = default;

    // ---------------------------------------------------------------------
    // Constants, convolution, smoothing and median (ZuPixelFilterConvolution.cpp)
    // ---------------------------------------------------------------------
    using ZuConstPixels = fund::pixels::ZuConstPixels;
    using ZuPixels = fund::pixels::ZuPixels;
    using PixelsRef = std::shared_ptr<fund::pixels::ZuPixels>;
    // kernel[row][column]: the row is the y offset, the column the x offset.
    using Kernel = std::vector<std::vector<double>>;
    using Offset2 = std::array<int32_t, 2>;

    static constexpr std::array<Offset2, 4> NEIGHBOR4{{{-1, 0}, {0, -1}, {0, 1}, {1, 0}}};
    static constexpr std::array<Offset2, 8> NEIGHBOR8{
        {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};
    // The foreground value the threshold operations write.
    static inline int32_t FG_VALUE = 255;
    static constexpr int32_t DEGREE_PER_PIXEL_VALUE = 45;
    static constexpr double convertRGBtoYC1C2SH_MAGNIFICATION = 100.0;

    // Every filter computes where the whole kernel fits and leaves the rest
    // of a given destination as it was (a created one of the depth named
    // stays 0 there). Integer results are rounded half up: floor(v + 0.5) as
    // a 64-bit integer, its low 32 bits kept.
    static PixelsRef applyConvolution(const ZuConstPixels& src, const Kernel& kernel, PixelsRef dst);
    static PixelsRef applyConvolutionDouble(const ZuConstPixels& src, const Kernel& kernel, PixelsRef dst);
    // The separable form: kv vertical, kh horizontal.
    static PixelsRef applyConvolutionDouble(const ZuConstPixels& src, const std::vector<double>& kv,
                                            const std::vector<double>& kh, PixelsRef dst);
    // dst unchanged (null stays null) when a sigma is not positive.
    static PixelsRef applyGaussian(const ZuConstPixels& src, double sigmaX, double sigmaY, double factor,
                                   PixelsRef dst);
    static PixelsRef applyGaussianDouble(const ZuConstPixels& src, double sigmaX, double sigmaY,
                                         double factor, PixelsRef dst);
    static PixelsRef applyLaplacian(const ZuConstPixels& src, PixelsRef dst = nullptr);
    static PixelsRef applyLaplacianDouble(const ZuConstPixels& src, PixelsRef dst = nullptr);
    // dst unchanged when r <= 0. Region bounds are inclusive.
    static PixelsRef applyMovingAverage(const ZuConstPixels& src, int32_t r, PixelsRef dst);
    static PixelsRef applyMovingAverage(const ZuConstPixels& src, int32_t r, int32_t x0, int32_t y0,
                                        int32_t x1, int32_t y1, bool onlyNonZero, PixelsRef dst);
    // A window without a value to take (onlyNonZero, all zero) writes 0.
    static PixelsRef applyMedian(const ZuConstPixels& src, int32_t r, bool onlyNonZero, PixelsRef dst);
    // In place, reading a snapshot; shows the "Median" bar on standard error.
    static ZuPixels& _median(ZuPixels& pixels, int32_t r, bool onlyNonZero = false);
    static ZuPixels& _median(ZuPixels& pixels, int32_t r, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             bool onlyNonZero);
    // In place: the pixels outside the window become 0.
    static ZuPixels& convolution(ZuPixels& pixels, const Kernel& kernel);
    // In place on packed colours, each byte convolved and rounded half to
    // even, sums carrying into the next byte; x1 and y1 exclusive. Shows the
    // "Convolution" bar on standard error.
    static ZuPixels& convolutionForColor(ZuPixels& pixels, const Kernel& kernel);
    static ZuPixels& convolutionForColor(ZuPixels& pixels, const Kernel& kernel, int32_t x0, int32_t y0,
                                         int32_t x1, int32_t y1);
    // Normalised Gaussian kernels: side = half-up(sigma * factor), plus 1 when even.
    static std::vector<double> mkGaussianFilter(double sigma, double factor);
    static Kernel mkGaussianFilter(double sigmaX, double sigmaY, double factor);

private:
    // Neighbour offsets and odd indices of the connectivity number.
    static constexpr std::array<Offset2, 10> dk{
        {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}}};
    static constexpr std::array<int32_t, 4> s1{1, 3, 5, 7};

public:
    // ---------------------------------------------------------------------
    // FFT and frequency masks (ZuPixelFilterFFT.cpp)
    // ---------------------------------------------------------------------
    // Spectra are indexed [x][y], the first index the column.
    using Spectrum = std::vector<std::vector<double>>;
    using ParlRef = std::shared_ptr<fund::parl::ZuParl>;
    using MemoryPixelsRef = std::shared_ptr<fund::pixels::ZuMemoryPixelBufferm>;

    // The unnormalised transform with the forward sign +; both sizes must be
    // powers of two (else ZuImageFilterException, re and im untouched).
    static void fft(const ZuConstPixels& src, Spectrum& re, Spectrum& im);
    // Scaled into the outputs' integer range; returns the scale M.
    static double fft(const ZuConstPixels& src, ZuPixels& realOut, ZuPixels& imagOut, ZuPixels& powerOut);
    static void fftDouble(const ZuConstPixels& src, ZuPixels& realOut, ZuPixels& imagOut, ZuPixels& powerOut);
    // The centred power-of-two crop, sides at most 2^(limit - 2).
    static MemoryPixelsRef createPixelsForFFT(const ZuConstPixels& pixels, int32_t limit = 30);
    // Swaps the quadrants diagonally: zero frequency to the centre.
    static MemoryPixelsRef crossShifting(const ZuConstPixels& pixels);
    // Discs of +1 / -1 of (2r + 1) x (2r + 1) pixels.
    static ParlRef createCircleMask(int32_t r, int32_t rings);
    static ParlRef createFanMask(int32_t r, int32_t sectors);
    static ParlRef createPoleMask(int32_t r, int32_t rings, int32_t sectors);
    // Slice i * sectorLevels + j: 2^i rings and 2^j sectors.
    static ParlRef createPoleMasks(int32_t r, int32_t ringLevels, int32_t sectorLevels);

private:
    // In-place radix-2 transform of interleaved complex numbers from index 1;
    // nn[1..ndim] the sizes, slowest first.
    static void _fourn(std::vector<double>& data, const std::vector<int32_t>& nn, int32_t ndim,
                       int32_t isign);

public:
    // ---------------------------------------------------------------------
    // Colour conversions (ZuPixelFilterColor.cpp)
    // ---------------------------------------------------------------------
    // Packed colours: R bits 0-7, G bits 8-15, B bits 16-23.
    // The truncated mean of the three bytes, into a BP16 image.
    static PixelsRef color2gray(const ZuConstPixels& src);
    static PixelsRef color2gray(const ZuConstPixels& src, PixelsRef dst);
    // Six BP8 images: R, G, B, intensity, hue, saturation.
    static std::vector<PixelsRef> decomposeColor(const ZuConstPixels& pixels);
    // Five BP32 images of single-precision reals: Y, C1, C2, S, Hue.
    static std::shared_ptr<fund::oline3::ZuSimpleObjLine> convertRGBtoYC1C2SH(const ZuConstPixels& pixels);
    // From Y, S and Hue of the list; a created dst is BP32.
    static PixelsRef convertYC1C2SHtoRGB(const fund::oline3::ZuObjLine& list, PixelsRef dst);

    // ---------------------------------------------------------------------
    // Edge following, line segments and affine fit (ZuPixelFilterEdges.cpp)
    // ---------------------------------------------------------------------
    using EdgeChain = std::vector<std::shared_ptr<ZuFollowedEdge>>;

    // Follows thin non-zero curves from their start points inside the box
    // (inclusive), setting every followed pixel to 0; positions outside the
    // image read as 0.
    static std::vector<EdgeChain> edgeFollowing(ZuPixels& pixels, const fund::bbox::ZuBBox2i& box);
    static std::vector<EdgeChain> edgeFollowing(ZuPixels& pixels, const fund::bbox::ZuBBox2i& box,
                                                const std::shared_ptr<const ZuFollowedEdge>& prototype);
    // Computes nothing and returns none.
    static std::shared_ptr<fund::oline3::ZuObjLine>
    extractLineSegments(const std::vector<std::vector<std::vector<int32_t>>>& chains);
    // M with M (u_k, v_k, 1) = (x_k, y_k, 1) for the first three points of
    // second (u, v) and first (x, y); ZuMMatrixException for collinear points.
    static std::shared_ptr<fund::mmatrix::ZuMMatrix>
    calAffineMatrixForGeometricTransform(const fund::oline3::ZuObjLine& first,
                                         const fund::oline3::ZuObjLine& second);
    // The cubic convolution weight with a = -1.
    static double CBicubic(double t);
    // A non-zero pixel with at most one non-zero neighbour of the table, or
    // two that are 4-adjacent to each other; outside the image reads as 0.
    static bool isStartPoint(const ZuConstPixels& pixels, int32_t x, int32_t y,
                             std::span<const Offset2> neighbours);

    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================

    // ---------------------------------------------------------------------
    // Binary morphology, distance transform and connectivity (ZuPixelFilterBinary.cpp)
    // ---------------------------------------------------------------------
    // These work on the current slice. The neighbourhood operations compute
    // the interior only (1 <= x <= xsize - 2, 1 <= y <= ysize - 2); new
    // targets are one-slice in-memory images of the source's sizes and depth.

    // The first non-zero neighbour's value (4 neighbours for connectivity 4,
    // 8 for any other) written to dst; the pixel's own value is not read and
    // a pixel without one is left as it was. A null dst is made new.
    static std::shared_ptr<fund::pixels::ZuPixels>
    __dilation(const fund::pixels::ZuConstPixels& src, int32_t connectivity,
               std::shared_ptr<fund::pixels::ZuPixels> dst = nullptr);
    // A non-zero pixel whose 4 (connectivity 4) or 8 neighbours are all
    // non-zero copied to dst; nothing written elsewhere.
    static std::shared_ptr<fund::pixels::ZuPixels>
    __erosion(const fund::pixels::ZuConstPixels& src, int32_t connectivity,
              std::shared_ptr<fund::pixels::ZuPixels> dst = nullptr);
    // In place, on a snapshot of the slice: a pixel other than value next to
    // value becomes value, others 0 (clearOthers) or kept. A connectivity
    // other than 4 or 8 is a ZuImageFilterException at the first pixel
    // that needs it.
    static void dilation(fund::pixels::ZuPixels& pixels, int32_t value, int32_t connectivity,
                         bool clearOthers);
    // In place, on a snapshot: a pixel equal to value with a neighbour that
    // is not becomes 0.
    static void erosion(fund::pixels::ZuPixels& pixels, int32_t value, int32_t connectivity);
    // n > 0: n dilations clearing others; n < 0: -n erosions; in order.
    static void erodilation(fund::pixels::ZuPixels& pixels, const std::vector<int32_t>& steps,
                            int32_t connectivity, int32_t value = 1);
    // City-block distances of the non-zero pixels to the nearest zero or
    // border pixel, capped at the depth's largest value; weighted, each step
    // into a pixel costs its value (8 and 16 bits read unsigned, negative
    // 32-bit values as 0, so the rounds always end).
    static std::shared_ptr<fund::pixels::ZuPixels> distanceTransform(const fund::pixels::ZuConstPixels& src,
                                                                     bool weighted);
    // One round of the distance transform: a forward pass into work, a
    // backward pass into current; true when current changed.
    static bool transform(const fund::pixels::ZuConstPixels& src, fund::pixels::ZuPixels& current,
                          fund::pixels::ZuPixels& work, bool grayWeighted);
    // A new parl image holding the 4-connectivity number of every interior pixel.
    static std::shared_ptr<fund::parl::ZuParl> calConnectivityNumber(const fund::pixels::ZuConstPixels& src);
    // Every non-zero pixel set to 1.
    static void binary(fund::pixels::ZuPixels& pixels);
    // Every pixel other than keptValue set to newValue.
    static void binary(fund::pixels::ZuPixels& pixels, int32_t newValue, int32_t keptValue);
    // low <= v <= high becomes inValue, others outValue (over the inclusive
    // region, not clipped, in the second form).
    static fund::pixels::ZuPixels& extractValues(fund::pixels::ZuPixels& pixels, int32_t low, int32_t high,
                                                 int32_t inValue, int32_t outValue);
    static fund::pixels::ZuPixels& extractValues(fund::pixels::ZuPixels& pixels, int32_t low, int32_t high,
                                                 int32_t inValue, int32_t outValue, int32_t x0, int32_t y0,
                                                 int32_t x1, int32_t y1);
    // The inclusive rectangle set to value; not clipped.
    static fund::pixels::ZuPixels& fill(fund::pixels::ZuPixels& pixels, int32_t value, int32_t x0, int32_t y0,
                                        int32_t x1, int32_t y1);
    // Every pixel below threshold set to value.
    static fund::pixels::ZuPixels& foreground(fund::pixels::ZuPixels& pixels, int32_t threshold,
                                              int32_t value);

private:
    // The 4-connectivity number of (x, y), non-zero as foreground, raw
    // values multiplied in 32 bits.
    static int32_t calCNum(const fund::pixels::ZuConstPixels& src, int32_t x, int32_t y);

public:
    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================

    // ---------------------------------------------------------------------
    // Smoothing and local filters (ZuPixelFilterSmoothing.cpp)
    // ---------------------------------------------------------------------
    // These work on the current slice with signed values.

    // convolution() with the two-axis Gaussian kernel: the pixels the kernel
    // does not fit become 0. img unchanged when a sigma is not positive (or NaN).
    static ZuPixels& gaussian(ZuPixels& img, double sigmaX, double sigmaY, double sizeFactor);
    // convolutionForColor() with that kernel; img unchanged when a sigma is
    // not positive (or NaN). The region is x0, y0, x1, y1 with x1 and y1 exclusive.
    static ZuPixels& gaussianForColor(ZuPixels& img, double sigmaX, double sigmaY, double sizeFactor);
    static ZuPixels& gaussianForColor(ZuPixels& img, double sigmaX, double sigmaY, double sizeFactor,
                                      int32_t xStart, int32_t yStart, int32_t xEnd, int32_t yEnd);
    // A new image of img's sizes and depth with the square-window median of
    // the interior and 0 elsewhere; img itself when radius < 1. A window
    // without a value to take (skipZero, all zero) writes 0.
    static PixelsRef median(const PixelsRef& img, int32_t radius);
    static PixelsRef median(const PixelsRef& img, int32_t radius, bool skipZero);
    // In place: the median over the disc dx^2 + dy^2 <= radius^2, read from a
    // copy taken before the first write; the border keeps its values.
    static ZuPixels& medianInCircle(ZuPixels& img, int32_t radius);
    // In place over the inclusive region, from a copy; with skipZero a zero
    // pixel is kept and only non-zero values are averaged. Shows the
    // "Moving Average" bar on the debug print stream.
    static ZuPixels& movingAverage(ZuPixels& img, int32_t radius);
    static ZuPixels& movingAverage(ZuPixels& img, int32_t radius, bool skipZero);
    static ZuPixels& movingAverage(ZuPixels& img, int32_t radius, int32_t xStart, int32_t yStart,
                                   int32_t xEnd, int32_t yEnd, bool skipZero);
    // Stretches the region's third-smallest .. third-largest values onto
    // newLow .. newHigh into out, unclamped; bounds inclusive, given as x
    // start, x end, y start, y end. A flat region writes newLow.
    static ZuPixels& localEnhance(const ZuConstPixels& img, int32_t xStart, int32_t xEnd, int32_t yStart,
                                  int32_t yEnd, int32_t newLow, int32_t newHigh, ZuPixels& out);

    // ---------------------------------------------------------------------
    // Geometry and resampling (ZuPixelFilterGeometry.cpp)
    // ---------------------------------------------------------------------
    // The affine matrix maps an output pixel (x, y, 1) to a source position;
    // each element of the product is rounded to single precision. Sampling
    // is nearest-pixel, yet a sample needs its right and lower neighbours, so
    // the last column and row of a source are never sampled. Results hold the
    // three colour bytes of the sampled pixel, the fourth byte cleared.

    // A new one-slice BP32 MI image of src's sizes; positions rounded half to even.
    static std::shared_ptr<fund::mi::ZuMappedImage>
    geometricTransformBaseOnAffineMatrix(const ZuConstPixels& src,
                                         const fund::mmatrix::ZuConstMMatrix& affine);
    // Positions (u / w, v / w) rounded half up; every pixel of dst over src's
    // sizes is written, 0 where the sample falls outside dst. A null dst is
    // made as a one-slice MI image of src's sizes and depth.
    static PixelsRef geometricTransformColor(const ZuConstPixels& src,
                                             const fund::mmatrix::ZuConstMMatrix& affine, PixelsRef dst);
    // Cubic convolution (a = -1) over the 5 x 5 neighbours inside src, not
    // renormalised at the edges; sizes are size * mag rounded half to even.
    static MemoryPixelsRef magnifyBicubic(const ZuConstPixels& src, double magX, double magY);
    // The same per colour byte, each clamped by getIntBicubic.
    static MemoryPixelsRef magnifyBicubicColor(const ZuConstPixels& src, double magX, double magY);
    // 0 below 0, 255 above 255, else rounded half to even.
    static int32_t getIntBicubic(double v);
    // dst(x, y) = ZuLib::getRotValue(x, y, src, cx, cy, angle) over src's
    // sizes; a pixel whose value cannot be had or written keeps its value.
    static ZuPixels& rotate(const ZuConstPixels& src, int32_t cx, int32_t cy, double angle, ZuPixels& dst);
    // A new image turned about its centre, read unsigned; a failure outside
    // the pixels is reported through ZuDebug and gives none.
    static std::shared_ptr<fund::pnm::ZuPnm> rotate(const std::shared_ptr<fund::pnm::ZuPnm>& pnm,
                                                    double angle);

public:
    // ---------------------------------------------------------------------
    // Edge operators and non-peak suppression (ZuPixelFilterEdgeOps.cpp)
    // ---------------------------------------------------------------------
    // The outputs are written only where the operator fits (the interior, or
    // for Roberts all but the last column and row) and must be at least as
    // large as the source. Magnitudes are |gx| + |gy|. The angle form is
    // scale * degrees of atan2(gy, gx) rounded half to even; the code form is
    // the angle in [0, 360) divided by degreesPerCode, rounded half up.

    static void prewittFilter(const ZuConstPixels& src, ZuPixels& gx, ZuPixels& gy, ZuPixels& magnitude,
                              ZuPixels& direction, double scale);
    static void sobelFilter(const ZuConstPixels& src, ZuPixels& gx, ZuPixels& gy, ZuPixels& magnitude,
                            ZuPixels& direction, double scale);
    static void robertsFilter(const ZuConstPixels& src, ZuPixels& d1, ZuPixels& d2, ZuPixels& magnitude,
                              ZuPixels& direction, double scale);
    // degreesPerCode 0 is refused before any work.
    static void sobel(const ZuConstPixels& src, ZuPixels& magnitude, ZuPixels& direction,
                      int32_t degreesPerCode);
    static void sobel(const ZuConstPixels& src, ZuPixels& magnitude, ZuPixels& direction);
    // On the low byte of the unsigned values.
    static void sobelUnsigned(const ZuConstPixels& src, ZuPixels& magnitude, ZuPixels& direction,
                              int32_t degreesPerCode);
    // out = magnitude in the interior, 0 where a neighbour along the coded
    // direction is larger; neighbours are read from magnitude.
    static void suppressNonPeaks(const ZuConstPixels& magnitude, const ZuConstPixels& direction,
                                 ZuPixels& out, int32_t degreesPerCode);
    static void suppressNonPeaks(const ZuConstPixels& magnitude, const ZuConstPixels& direction,
                                 ZuPixels& out);
    static void restrainNonPeaks(const ZuConstPixels& magnitude, const ZuConstPixels& direction,
                                 ZuPixels& out, int32_t degreesPerCode);
    // Multi-scale edge strength normalised onto 0..65535 in a new BP16
    // image; a scale reaching outside the image is reported through ZuDebug
    // once per pixel and skipped. Equal strengths give 0; a radius below 1
    // is a ZuImageFilterException before any work.
    static MemoryPixelsRef rosenfeld(const ZuConstPixels& img, const std::vector<int32_t>& radii);

    // =====================================================================
    // Labelling, thinning, thresholds and the inverse transform
    // =====================================================================

    // ---------------------------------------------------------------------
    // Labelling and regions (ZuPixelFilterLabels.cpp)
    // ---------------------------------------------------------------------
    // Foreground is every non-zero pixel, joined to its 4 neighbours; a
    // component's label is its rank by its first pixel in row order.

    // labelV2(img).
    static int32_t label(ZuPixels& img);
    // Every pixel replaced by its final label (labels beyond the depth wrap).
    static int32_t labelV2(ZuPixels& img);
    // At most 2,999,999 provisional labels, else jsem::IndexError with img untouched.
    static int32_t labelV1(ZuPixels& img);
    // The foreground of the inclusive region relabelled; nothing else read or
    // written. At most 2999 provisional labels, else jsem::IndexError with
    // img untouched.
    static int32_t label(ZuPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd, int32_t yEnd);
    // {label, pixel count} of the largest component of the region after
    // labelling it; ties go to the label reaching the size first column by
    // column. {-1, -1} without foreground.
    static std::vector<int32_t> getBiggestRegion(ZuPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd,
                                                 int32_t yEnd);
    // labelV2, then the components of fewer than minSize pixels cleared.
    static ZuPixels& removeSmallRegions(ZuPixels& img, int32_t minSize);

    // ---------------------------------------------------------------------
    // Thinning, connectivity maps and the reverse distance (ZuPixelFilterThinning.cpp)
    // ---------------------------------------------------------------------
    // Hilditch thinning of a 0 / 1 image (-1 also counts as foreground but is
    // never removed) inside the open box; the box border is never changed.
    static ZuPixels& thinningByHilditch(ZuPixels& img);
    static ZuPixels& thinningByHilditch(ZuPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd,
                                        int32_t yEnd);
    // The interior of dst set to each pixel's connectivity number where it is
    // not 1, else 0; the outermost rows and columns untouched.
    static ZuPixels& thin(const ZuConstPixels& src, ZuPixels& dst);
    // Every pixel the largest value e among the discs of radius e - 1 drawn
    // around the pixels of positive value e; discs are cut at the border.
    static MemoryPixelsRef reverseDistanceTransform(const ZuConstPixels& src);

private:
    // One marking pass: marks[(y - yStart) * w + (x - xStart)] set for the
    // pixels to remove; a pixel marked earlier in the pass reads as -1.
    static void procedure1InHilditch(const ZuPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd,
                                     int32_t yEnd, std::vector<uint8_t>& marks);
    // Clears the marked pixels; true when one was.
    static bool procedure2InHilditch(ZuPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd,
                                     int32_t yEnd, const std::vector<uint8_t>& marks);

public:
    // ---------------------------------------------------------------------
    // Thresholds, Otsu threshold and pixel arithmetic (ZuPixelFilterThresholds.cpp)
    // ---------------------------------------------------------------------
    // value < t becomes 0 (or valueBelow), else FG_VALUE (or valueAtOrAbove);
    // regions inclusive.
    static ZuPixels& threshold(ZuPixels& img, int32_t t);
    static ZuPixels& threshold(ZuPixels& img, int32_t t, int32_t valueAtOrAbove, int32_t valueBelow);
    static ZuPixels& threshold(ZuPixels& img, int32_t t, int32_t xStart, int32_t yStart, int32_t xEnd,
                               int32_t yEnd);
    static ZuPixels& threshold(ZuPixels& img, int32_t t, int32_t valueAtOrAbove, int32_t valueBelow,
                               int32_t xStart, int32_t yStart, int32_t xEnd, int32_t yEnd);
    // The lowest t of the largest between-class variance k0 k1 (m0 - m1)^2;
    // 0 when no candidate separates the values. Candidates are the values'
    // range, or minValue .. maxValue unless maxValue < minValue.
    static int32_t ohtsuThreshValue(const ZuConstPixels& img);
    static int32_t ohtsuThreshValue(const ZuConstPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd,
                                    int32_t yEnd);
    static int32_t ohtsuThreshValue(const ZuConstPixels& img, int32_t xStart, int32_t yStart, int32_t xEnd,
                                    int32_t yEnd, int32_t minValue, int32_t maxValue);
    // Codes: 0 +, 1 -, 2 *, 3 /, 4 %, 5 &, 6 |, 7 (constant only) clear when
    // c is 0, -1 c - v, -3 c / v; others write nothing. 32-bit wrapping; a
    // zero divisor is jsem::ArithmeticError with the pixels before it (x
    // outer, y inner) already written.
    static ZuPixels& primop(int32_t op, ZuPixels& img, int32_t c);
    // A second image smaller than img is jsem::IndexError before any write.
    static ZuPixels& primop(int32_t op, ZuPixels& img, const ZuConstPixels& other);

private:
    static double calBetweenClassVariance(const ZuConstPixels& img, int32_t t, int32_t xStart, int32_t yStart,
                                          int32_t xEnd, int32_t yEnd);

public:
    // ---------------------------------------------------------------------
    // Inverse 2D FFT and double-valued pixel images (ZuPixelFilterInverseFFT.cpp)
    // ---------------------------------------------------------------------
    // out = half-up(Re / count) of the transform with the inverse sign, out's
    // sizes powers of two (else ZuImageFilterException, out untouched);
    // arrays indexed [x][y], at least out's sizes (else jsem::IndexError).
    static ZuPixels& ifft(const Spectrum& re, const Spectrum& im, ZuPixels& out);
    static ZuPixels& ifftDouble(const ZuConstPixels& re, const ZuConstPixels& im, ZuPixels& out);
    // Integer-coded parts: -t .. t (t = re's largest value - 2) read as
    // -scale .. scale.
    static ZuPixels& ifft(const ZuConstPixels& re, const ZuConstPixels& im, double scale, ZuPixels& out);
    // A new BP32 image of single-precision reals of src's x and y sizes.
    static PixelsRef toDoublePixels(const ZuConstPixels& src);
    // Into dst, or a new one when dst is null.
    static PixelsRef toDoublePixels(const ZuConstPixels& src, PixelsRef dst);
    // The largest power of two not above value (1 for value < 2), at most
    // 2^(limit - 2); 0 when limit <= 1.
    static int32_t maximumPowerOf2Under(int32_t value, int32_t limit);
};

} // namespace zupkg::tk::ImageFilter
