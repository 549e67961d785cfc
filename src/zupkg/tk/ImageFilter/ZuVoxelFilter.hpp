// The static library of 3D voxel filters. One class, its families declared
// in the sections below and implemented in ZuVoxelFilter<Family>.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "zupkg/fund/bbox/ZuBBox3i.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"
#include "zupkg/tk/ImageFilter/ZuImageFilterException.hpp"
#include "zupkg/tk/ImageFilter/ZuNeighborTable.hpp"

// Grey-level filters, value mappings and resampling.
#include "zupkg/tk/ImageFilter/ZuVoxelFilterGreyTypes.hpp"

namespace zupkg::tk::ImageFilter {

class ZuVoxelFilter {
public:
    ZuVoxelFilter() = default;

    // ---------------------------------------------------------------------
    // Neighbour tables, labelling and regions (ZuVoxelFilterLabels.cpp)
    // ---------------------------------------------------------------------

    // The constant tables. The B halves hold the neighbours met earlier in
    // the z, y, x raster order, the F halves their mirrors: 3 and 3 make the
    // 6-neighbourhood, 7 and 7 the 14-neighbourhood (faces and the edges
    // across planes), 13 and 13 the 26-neighbourhood. Defined here, so that
    // they are made before any constant of a file that includes this one.
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_6 =
        makeNeighborTable({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}});
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_18 = makeNeighborCube(2);
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_26 = makeNeighborCube(3);
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_B3 =
        makeNeighborTable({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}});
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_F3 =
        makeNeighborTable({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}});
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_B7 = makeNeighborTable(
        {{1, 0, -1}, {0, 1, -1}, {0, 0, -1}, {0, -1, -1}, {-1, 0, -1}, {0, -1, 0}, {-1, 0, 0}});
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_F7 =
        makeNeighborTable({{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, -1, 1}, {-1, 0, 1}, {0, 1, 0}, {1, 0, 0}});
    // clang-format off
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_B13 = makeNeighborTable(
        {{1, 1, -1}, {1, 0, -1}, {1, -1, -1}, {0, 1, -1}, {0, 0, -1}, {0, -1, -1}, {-1, 1, -1}, {-1, 0, -1},
         {-1, -1, -1}, {1, -1, 0}, {0, -1, 0}, {-1, -1, 0}, {-1, 0, 0}});
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_F13 = makeNeighborTable(
        {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}, {1, -1, 1}, {0, -1, 1}, {-1, -1, 1}, {-1, 0, 1}, {-1, 1, 1},
         {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {-1, 1, 0}});
    // clang-format on

    // Fresh tables on every call.
    static std::shared_ptr<ZuNeighborOffsets> createNeighbor6();
    static std::shared_ptr<ZuNeighborOffsets> createNeighbor6Positive();
    static std::shared_ptr<ZuNeighborOffsets> createNeighbor18();
    static std::shared_ptr<ZuNeighborOffsets> createNeighbor26();
    static std::shared_ptr<ZuNeighborOffsets> createNeighborXY4();
    static std::shared_ptr<ZuNeighborOffsets> createNeighborXY8();
    // XY4 for 4, 6 for 6, XY8 for 8, 18 for 18, 26 for 26; any other n is a
    // ZuImageFilterException without a message.
    static std::shared_ptr<ZuNeighborOffsets> createNeighbor(int32_t n);

    // Two-pass labelling of the non-zero voxels (negatives included) with
    // the half table of n = 3, 7 or 13 (6-, 14- and 26-connectivity); any
    // other n is a ZuImageFilterException before anything is written.
    // Components are numbered 1, 2, ... by their first voxel in raster order
    // and written to dst's foreground voxels only; a ZuMappedImage dst also
    // receives the key-5000 element holding the count. Returns the count.
    static int32_t label3D(const fund::voxels::ZuConstVoxels& src, int32_t n, fund::voxels::ZuVoxels& dst);
    // The same over the inclusive box with a backward half table; voxels
    // outside the box are background.
    static int32_t label3D(const fund::voxels::ZuConstVoxels& src, const ZuNeighborTable& table, int32_t x0,
                           int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                           fund::voxels::ZuVoxels& dst);
    // Flood labelling of the voxels above 0 into a new mapped image of src's
    // sizes and depth (labels wrap as that depth stores them); background
    // voxels next to a component hold -1.
    static std::shared_ptr<fund::voxels::ZuVoxels> label(const fund::voxels::ZuConstVoxels& src,
                                                         const ZuNeighborTable& table);
    static std::shared_ptr<fund::voxels::ZuVoxels> label6(const fund::voxels::ZuConstVoxels& src);
    // The older flood with its own work list, kept for its callers: the
    // list's length goes to the debug print stream now and then.
    static std::shared_ptr<fund::voxels::ZuVoxels> OLD2_label(const fund::voxels::ZuConstVoxels& src,
                                                              const ZuNeighborTable& table);
    // A new 8-bit image holding 1 on the region grown from the seed through
    // voxels above 0 (inside the box when one is given; the seed itself is
    // not tested against it). A negative seed gives an empty image.
    static std::shared_ptr<fund::voxels::ZuVoxels>
    extractRegionByGrowing(const fund::voxels::ZuConstVoxels& src, int32_t x, int32_t y, int32_t z,
                           const ZuNeighborTable& table);
    static std::shared_ptr<fund::voxels::ZuVoxels>
    extractRegionByGrowing(const fund::voxels::ZuConstVoxels& src, int32_t x, int32_t y, int32_t z,
                           const ZuNeighborTable& table, const fund::bbox::ZuBBox3i* box);
    // label3D into a new image of v's depth, then every component smaller
    // than minSize cleared; the others keep their labels. A label read back
    // negative (the depth is too small for the count) is a
    // ZuImageFilterException "入力画像の深さが不足している恐れがあります".
    static std::shared_ptr<fund::voxels::ZuVoxels> removeSmallRegions(const fund::voxels::ZuConstVoxels& v,
                                                                      int32_t n, int32_t minSize);
    // The first voxel above 0 met by a depth-first walk from (x, y, z) along
    // the table, each position visited once; none from outside v.
    static std::optional<std::array<int32_t, 3>> searchForNearestPoint(const fund::voxels::ZuConstVoxels& v,
                                                                       int32_t x, int32_t y, int32_t z,
                                                                       const ZuNeighborTable& table);

private:
    // The first flood, kept beside label: starts only in the interior, no
    // -1 marks.
    static std::shared_ptr<fund::voxels::ZuVoxels> OLD_label(const fund::voxels::ZuConstVoxels& src,
                                                             const ZuNeighborTable& table);
    // Marks with 1 the voxels above 0 reached from (x, y, z) whose out value
    // is below 1; returns out.
    static fund::voxels::ZuVoxels& _extractRegionByTracking(const fund::voxels::ZuConstVoxels& src,
                                                            fund::voxels::ZuVoxels& out, int32_t x, int32_t y,
                                                            int32_t z, const ZuNeighborTable& table);

public:
    // ---------------------------------------------------------------------
    // Distance transform, skeleton and binary morphology (ZuVoxelFilterDistance.cpp)
    // ---------------------------------------------------------------------

    // Chamfer distances (every step 1) of the non-zero voxels over the box
    // (1, 1, 1) .. (X - 2, Y - 2, Z - 2) with the half tables of n = 3, 7 or
    // 13 (city-block, 14-neighbour, chessboard); another n is a
    // ZuImageFilterException before anything is written. Only foreground
    // voxels of dst are written; its outer layer is read as neighbours.
    static fund::voxels::ZuVoxels& distanceTransform3D(const fund::voxels::ZuConstVoxels& src, int32_t n,
                                                       fund::voxels::ZuVoxels& dst);
    // The same over the inclusive box with backward and forward tables;
    // neighbours are read without a test, so a box reaching a face fails as
    // dst's own access does.
    static fund::voxels::ZuVoxels& distanceTransform3D(const fund::voxels::ZuConstVoxels& src,
                                                       const ZuNeighborTable& backward,
                                                       const ZuNeighborTable& forward, int32_t x0, int32_t y0,
                                                       int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                                                       fund::voxels::ZuVoxels& dst);
    // Paints every distance r back as a ball (squared radius below r²) of
    // the largest r onto out's positions that are non-zero in dist.
    static fund::voxels::ZuVoxels& fillDistance(const fund::voxels::ZuConstVoxels& dist,
                                                fund::voxels::ZuVoxels& out);
    // The non-zero voxels of the box without a table neighbour of a larger
    // value, copied to dst; neighbours are read without a test.
    static fund::voxels::ZuVoxels& skeleton3D(const fund::voxels::ZuConstVoxels& src,
                                              const ZuNeighborTable& table, int32_t x0, int32_t y0,
                                              int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                                              fund::voxels::ZuVoxels& dst);
    static fund::voxels::ZuVoxels& skeleton3D6(const fund::voxels::ZuConstVoxels& src,
                                               fund::voxels::ZuVoxels& dst);
    // Binary steps into a new image of src's sizes and depth. dilation: a
    // voxel below 1 takes the value of its first neighbour above 0 in table
    // order. erosion: a voxel above 0 is cleared when a neighbour inside the
    // image is below 1. dilationByRatio: a voxel below 1 becomes 1 when at
    // least ratio x (number of offsets) neighbours inside the image are
    // above 0. erosionByRatio: the same on the reversed image, returned as a
    // read-only reversed view.
    static std::shared_ptr<fund::voxels::ZuVoxels> dilation(const fund::voxels::ZuConstVoxels& src,
                                                            const ZuNeighborTable& table);
    static std::shared_ptr<fund::voxels::ZuVoxels> erosion(const fund::voxels::ZuConstVoxels& src,
                                                           const ZuNeighborTable& table);
    static std::shared_ptr<fund::voxels::ZuVoxels>
    dilationByRatio(const fund::voxels::ZuConstVoxels& src, const ZuNeighborTable& table, double ratio);
    static std::shared_ptr<fund::voxels::ZuVoxels>
    erosionByRatio(std::shared_ptr<const fund::voxels::ZuConstVoxels> src, const ZuNeighborTable& table,
                   double ratio);
    // The steps repeated count times, each on the previous result; src
    // itself when count <= 0.
    static std::shared_ptr<const fund::voxels::ZuConstVoxels>
    dilation(int32_t count, std::shared_ptr<const fund::voxels::ZuConstVoxels> src,
             const ZuNeighborTable& table);
    static std::shared_ptr<const fund::voxels::ZuConstVoxels>
    erosion(int32_t count, std::shared_ptr<const fund::voxels::ZuConstVoxels> src,
            const ZuNeighborTable& table);
    static std::shared_ptr<const fund::voxels::ZuConstVoxels>
    dilationByRatio(int32_t count, std::shared_ptr<const fund::voxels::ZuConstVoxels> src,
                    const ZuNeighborTable& table, double ratio);
    static std::shared_ptr<const fund::voxels::ZuConstVoxels>
    erosionByRatio(int32_t count, std::shared_ptr<const fund::voxels::ZuConstVoxels> src,
                   const ZuNeighborTable& table, double ratio);

    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================

    // ---------------------------------------------------------------------
    // Smoothing and derivatives (ZuVoxelFilterSmoothing.cpp)
    // ---------------------------------------------------------------------
    // A real kernel k[x][y][z] of odd sizes, offsets -h..h per axis.
    using Kernel3 = grey::Kernel3;
    using ImagePtr = std::shared_ptr<fund::voxels::ZuMemoryVoxelBufferm>;

    // v convolved with k (mirrored: a true convolution), each sum rounded
    // halves to even; the voxels within h of a face become 0. An even kernel
    // size is an index failure at the first interior voxel, v unchanged.
    static fund::voxels::ZuVoxels& convolution(fund::voxels::ZuVoxels& v, const Kernel3& k);
    static void gaussian(fund::voxels::ZuVoxels& v, double sx, double sy, double sz);
    // In-plane Gaussian, each sum rounded half up then truncated; sigma <= 0
    // leaves v as it is.
    static fund::voxels::ZuVoxels& gaussian2D(fund::voxels::ZuVoxels& v, double sigma);
    // The unnormalised Gaussian kernel; a centre weight above 0.9 is a
    // ZuExceptionWrapper around "sigma is out of range, g[0][0][0] = " + w.
    static Kernel3 mkGaussianFilter(double sx, double sy, double sz);
    static Kernel3 mkLaplacianGaussianFilter2D(double sigma, int32_t n);
    static ImagePtr laplacian(const fund::voxels::ZuConstVoxels& src);
    static ImagePtr laplacianByEachSlice(const fund::voxels::ZuConstVoxels& src);
    // {magnitude, gx, gy, gz}, central differences halved, rounded halves to even.
    static std::vector<ImagePtr> gradient3D(const fund::voxels::ZuConstVoxels& src);
    // {edges, gx, gy, gz}: magnitudes of at least t that are strict maxima
    // along the gradient's dominant step.
    static std::vector<ImagePtr> extractEdges3D(const fund::voxels::ZuConstVoxels& src, double t);
    // Medians over a cube or ball of radius r (the upper middle of an even
    // count); voxels within r of a face stay 0.
    static ImagePtr median(const fund::voxels::ZuConstVoxels& src, int32_t r);
    static ImagePtr medianBall(const fund::voxels::ZuConstVoxels& src, int32_t r);
    // In-plane medians over the box, the window cut to the image; v itself
    // when r < 1.
    static std::shared_ptr<fund::voxels::ZuVoxels> median2D(const std::shared_ptr<fund::voxels::ZuVoxels>& v,
                                                            int32_t r);
    static std::shared_ptr<fund::voxels::ZuVoxels> median2D(const std::shared_ptr<fund::voxels::ZuVoxels>& v,
                                                            int32_t r, int32_t x0, int32_t y0, int32_t z0,
                                                            int32_t x1, int32_t y1, int32_t z1);

private:
    static int32_t recommendFilterSize(double sigma);

public:
    // ---------------------------------------------------------------------
    // Thresholds, histograms and value mappings (ZuVoxelFilterThresholds.cpp)
    // ---------------------------------------------------------------------
    // Below t: 0, else v's maxLimitValue().
    static fund::voxels::ZuVoxels& threshold(fund::voxels::ZuVoxels& v, int32_t t);
    // t or more: fg, else bg.
    static fund::voxels::ZuVoxels& threshold(fund::voxels::ZuVoxels& v, int32_t t, int32_t fg, int32_t bg);
    // The threshold of largest between-class variance (the upper class is
    // the values >= t, the first best wins, 0 when none splits).
    static int32_t ohtsuThreshValue(const fund::voxels::ZuConstVoxels& src);
    static int32_t ohtsuThreshValue(const fund::voxels::ZuConstVoxels& src, int32_t x0, int32_t y0,
                                    int32_t z0, int32_t x1, int32_t y1, int32_t z1);
    // max < min: the box's own range.
    static int32_t ohtsuThreshValue(const fund::voxels::ZuConstVoxels& src, int32_t x0, int32_t y0,
                                    int32_t z0, int32_t x1, int32_t y1, int32_t z1, int32_t min, int32_t max);
    // min > max: src's own range.
    static ImagePtr equalizeHistogram(const fund::voxels::ZuConstVoxels& src, int32_t min, int32_t max);
    static fund::voxels::ZuVoxels& normalize(fund::voxels::ZuVoxels& v, int32_t outMin, int32_t outMax);
    static fund::voxels::ZuVoxels& normalize(fund::voxels::ZuVoxels& v, int32_t inMin, int32_t inMax,
                                             int32_t outMin, int32_t outMax);
    // inMax < inMin: the box's own range; results rounded half up and clamped.
    static fund::voxels::ZuVoxels& normalize(fund::voxels::ZuVoxels& v, int32_t inMin, int32_t inMax,
                                             int32_t outMin, int32_t outMax, int32_t x0, int32_t y0,
                                             int32_t z0, int32_t x1, int32_t y1, int32_t z1);
    // The truncated mean of the three channels, in a new BP16 image.
    static std::shared_ptr<fund::mi::ZuMappedImage> color2gray(const fund::voxels::ZuConstVoxels& src);
    // Into dst, or a new BP16 image when dst is absent.
    static std::shared_ptr<fund::voxels::ZuVoxels> color2gray(const fund::voxels::ZuConstVoxels& src,
                                                              std::shared_ptr<fund::voxels::ZuVoxels> dst);
    // The half-up luminance divided by 3 (0..85), in a new BP16 image.
    static std::shared_ptr<fund::mi::ZuMappedImage>
    color2brightness16(const fund::voxels::ZuConstVoxels& src);
    // v(p) = a op w(p): 0 +, 1 -, 2 *, 3 /, 4 %, 5 &, 6 |, -1 w - v, -3 w / v;
    // other modes change nothing. An absent w is a null failure.
    static fund::voxels::ZuVoxels& primop(int32_t mode, fund::voxels::ZuVoxels& v,
                                          const fund::voxels::ZuConstVoxels* w);
    // op 1 keeps v, 2 negates it, any other clears it.
    static fund::voxels::ZuVoxels& cal(int32_t op, fund::voxels::ZuVoxels& v);
    // v(p) = ZuLib::cal(op, v(p), c), x outermost and z innermost.
    static fund::voxels::ZuVoxels& cal(int32_t op, fund::voxels::ZuVoxels& v, int32_t c);
    // v(p) = ZuLib::cal(op, v(p), w(p)); an absent w is a null failure.
    static fund::voxels::ZuVoxels& cal(int32_t op, fund::voxels::ZuVoxels& v,
                                       const fund::voxels::ZuConstVoxels* w);
    // Every voxel with m(p) = 0 becomes 0; an absent m is a null failure.
    static fund::voxels::ZuVoxels& mask(fund::voxels::ZuVoxels& v, const fund::voxels::ZuConstVoxels* m);

    // ---------------------------------------------------------------------
    // Resampling and cropping (ZuVoxelFilterResampling.cpp)
    // ---------------------------------------------------------------------
    // The inclusive box of src, in a new image of its depth.
    static std::shared_ptr<fund::mi::ZuMappedImage> crop(const fund::voxels::ZuConstVoxels& src, int32_t x0,
                                                         int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                                                         int32_t z1);
    // magnifyNearest for mode 1, magnifyBicubic otherwise.
    static std::shared_ptr<fund::voxels::ZuVoxels> magnify(const fund::voxels::ZuConstVoxels& src, double mx,
                                                           double my, double mz, int32_t mode);
    // Sizes rounded halves to even; cubic convolution (parameter -1) over
    // the taps inside src, not renormalised.
    static ImagePtr magnifyBicubic(const fund::voxels::ZuConstVoxels& src, double mx, double my, double mz);
    // Sizes truncated; the nearest source voxel (half up).
    static std::shared_ptr<fund::mi::ZuMappedImage> magnifyNearest(const fund::voxels::ZuConstVoxels& src,
                                                                   double mx, double my, double mz);
    // Means of 2 x 2 x 2 blocks, rounded halves to even.
    static std::shared_ptr<fund::mi::ZuMappedImage> resizeHalf(const fund::voxels::ZuConstVoxels& src);
    static double CBicubic(double t);
};

} // namespace zupkg::tk::ImageFilter
