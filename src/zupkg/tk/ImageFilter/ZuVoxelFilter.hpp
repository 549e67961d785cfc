// The static library of 3D voxel filters. One class, its families declared
// in the sections below and implemented in ZuVoxelFilter<Family>.cpp.
#pragma once

#include "zupkg/tk/ImageFilter/ZuImageFilterException.hpp"

// Grey-level filters, value mappings and resampling.
#include "zupkg/tk/ImageFilter/ZuVoxelFilterGreyTypes.hpp"

namespace zupkg::tk::ImageFilter {

class ZuVoxelFilter {
public:
    ZuVoxelFilter() = default;

    // ---------------------------------------------------------------------
    // Neighbour tables, labelling and regions (ZuVoxelFilterLabels.cpp)
    // ---------------------------------------------------------------------


    // ---------------------------------------------------------------------
    // Distance transform, skeleton and binary morphology (ZuVoxelFilterDistance.cpp)
    // ---------------------------------------------------------------------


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
    static int32_t ohtsuThreshValue(const fund::voxels::ZuConstVoxels& src, int32_t x0, int32_t y0, int32_t z0,
                                    int32_t x1, int32_t y1, int32_t z1);
    // max < min: the box's own range.
    static int32_t ohtsuThreshValue(const fund::voxels::ZuConstVoxels& src, int32_t x0, int32_t y0, int32_t z0,
                                    int32_t x1, int32_t y1, int32_t z1, int32_t min, int32_t max);
    // min > max: src's own range.
    static ImagePtr equalizeHistogram(const fund::voxels::ZuConstVoxels& src, int32_t min, int32_t max);
    static fund::voxels::ZuVoxels& normalize(fund::voxels::ZuVoxels& v, int32_t outMin, int32_t outMax);
    static fund::voxels::ZuVoxels& normalize(fund::voxels::ZuVoxels& v, int32_t inMin, int32_t inMax,
                                             int32_t outMin, int32_t outMax);
    // inMax < inMin: the box's own range; results rounded half up and clamped.
    static fund::voxels::ZuVoxels& normalize(fund::voxels::ZuVoxels& v, int32_t inMin, int32_t inMax,
                                             int32_t outMin, int32_t outMax, int32_t x0, int32_t y0, int32_t z0,
                                             int32_t x1, int32_t y1, int32_t z1);
    // The truncated mean of the three channels, in a new BP16 image.
    static std::shared_ptr<fund::mi::ZuMappedImage> color2gray(const fund::voxels::ZuConstVoxels& src);
    // Into dst, or a new BP16 image when dst is absent.
    static std::shared_ptr<fund::voxels::ZuVoxels> color2gray(const fund::voxels::ZuConstVoxels& src,
                                                              std::shared_ptr<fund::voxels::ZuVoxels> dst);
    // The half-up luminance divided by 3 (0..85), in a new BP16 image.
    static std::shared_ptr<fund::mi::ZuMappedImage> color2brightness16(const fund::voxels::ZuConstVoxels& src);
    // v(p) = a op w(p): 0 +, 1 -, 2 *, 3 /, 4 %, 5 &, 6 |, -1 w - v, -3 w / v;
    // other modes change nothing. An absent w is a null failure.
    static fund::voxels::ZuVoxels& primop(int32_t mode, fund::voxels::ZuVoxels& v,
                                          const fund::voxels::ZuConstVoxels* w);
    // op 1 keeps v, 2 negates it, any other clears it.
    static fund::voxels::ZuVoxels& cal(int32_t op, fund::voxels::ZuVoxels& v);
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
