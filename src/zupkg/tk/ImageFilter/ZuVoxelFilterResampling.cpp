// Geometry changes of volumes: crops, bicubic and nearest magnification,
// and halving by 2 x 2 x 2 means.
#include <cmath>

#include "jsem/Casts.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelRowAccess.hpp"

namespace zupkg::tk::ImageFilter {

using fund::mi::ZuMappedImage;
using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuMemoryVoxelBufferm;
using fund::voxels::ZuVoxels;

namespace {

// Builds new volumes from a source that is only read: a cut-out box, a rescaled copy, or a
// half-size copy of block means. Each builder works out the result size, allocates an image of the
// source's depth and normally hands its loop to access::readingInto, which supplies the reader and
// writer. crop and the two magnifying routines call checkSizes before allocating, because their
// sizes depend on arguments and can turn negative. Values computed in doubles are rounded to the
// nearest integer, halves to even under the default rounding mode.
inline int32_t rintToInt(double v) {
    return jsem::d2i(std::nearbyint(v));
}

// Negative result sizes (a reversed box, a negative factor) are the storage
// failure; the in-memory storage alone would make them empty images.
void checkSizes(int32_t x, int32_t y, int32_t z) {
    fund::voxels::ZuArrayLimit::checkedBytes(x, y, z, 1);
}

// Testing the low corner against 0 and the high corner against the size is enough only for corners
// in order; crop has refused negative sizes before it asks.
bool covers(const ZuConstVoxels& src, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
            int32_t z1) {
    return x0 >= 0 && y0 >= 0 && z0 >= 0 && x1 < src.xsize() && y1 < src.ysize() && z1 < src.zsize();
}

} // namespace

std::shared_ptr<ZuMappedImage> ZuVoxelFilter::crop(const ZuConstVoxels& src, int32_t x0, int32_t y0,
                                                   int32_t z0, int32_t x1, int32_t y1, int32_t z1) {
    // Both corners belong to the box, hence the + 1: x0 = 2 and x1 = 5 give 4 columns.
    checkSizes(x1 - x0 + 1, y1 - y0 + 1, z1 - z0 + 1);
    auto out = std::make_shared<ZuMappedImage>(x1 - x0 + 1, y1 - y0 + 1, z1 - z0 + 1, src.depth());
    // Generic, so that one loop serves both readers below. The subtractions move the low corner of
    // the box to (0, 0, 0).
    auto body = [&](const auto& in, const auto& o) {
        for (int32_t z = z0; z <= z1; ++z)
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    o.set(x - x0, y - y0, z - z0, in.get(x, y, z));
    };
    // A box reaching outside src fails where src's own read does.
    if (covers(src, x0, y0, z0, x1, y1, z1))
        access::readingInto(src, body, *out);
    else
        access::intoOwn(*out, [&](const auto& o) { body(access::ReadVirtual{&src}, o); });
    return out;
}

std::shared_ptr<ZuVoxels> ZuVoxelFilter::magnify(const ZuConstVoxels& src, double mx, double my, double mz,
                                                 int32_t mode) {
    // Any mode other than 1 means bicubic. The two also size their results differently: 3 voxels
    // at 1.25 give 3.75, cut to 3 for nearest and rounded to 4 for bicubic.
    if (mode == 1) return magnifyNearest(src, mx, my, mz);
    return magnifyBicubic(src, mx, my, mz);
}

// Both pieces reach 0 at distance 1, so a position that falls exactly on a source voxel takes that
// voxel alone. Halfway between two voxels the weights are -0.125, 0.625, 0.625 and -0.125, which
// add up to 1.
double ZuVoxelFilter::CBicubic(double t) {
    const double a = std::abs(t);
    if (a < 1) return 1 - 2 * a * a + a * a * a;
    if (a < 2) return 4 - 8 * a + 5 * a * a - a * a * a;
    return 0;
}

ZuVoxelFilter::ImagePtr ZuVoxelFilter::magnifyBicubic(const ZuConstVoxels& src, double mx, double my,
                                                      double mz) {
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    const int32_t nx = rintToInt(X * mx), ny = rintToInt(Y * my), nz = rintToInt(Z * mz);
    checkSizes(nx, ny, nz);
    auto out = std::make_shared<ZuMemoryVoxelBufferm>(nx, ny, nz, src.depth());
    // The weights of one axis depend on that axis's position only.
    struct Taps {
        // The source index the five weights are centred on; w[d + 2] belongs to base + d.
        int32_t base;
        double w[5];
    };
    auto taps = [](int32_t n, double m, int32_t size) {
        std::vector<Taps> t(static_cast<size_t>(std::max(n, 0)));
        for (int32_t i = 0; i < n; ++i) {
            // The output position in source coordinates: i = 3 at m = 2 gives s = 1.5 and base 1,
            // so the taps sit at -1 to 3, at distances 2.5, 1.5, 0.5, 0.5 and 1.5.
            const double s = i / m;
            t[i].base = jsem::d2i(s);
            for (int32_t d = -2; d <= 2; ++d) {
                const int32_t q = t[i].base + d;
                // A tap outside the source has no weight and is never read.
                t[i].w[d + 2] = q >= 0 && q < size ? CBicubic(std::abs(q - s)) : 0.0;
            }
        }
        return t;
    };
    // Made once per axis, so CBicubic runs at most five times per output index of an axis and not
    // inside the voxel loop.
    const auto tx = taps(nx, mx, X), ty = taps(ny, my, Y), tz = taps(nz, mz, Z);
    access::readingInto(
        src,
        [&](const auto& in, const auto& o) {
            {
                for (int32_t k = 0; k < nz; ++k)
                    for (int32_t j = 0; j < ny; ++j)
                        for (int32_t i = 0; i < nx; ++i) {
                            double s = 0;
                            for (int32_t dz = -2; dz <= 2; ++dz) {
                                const int32_t qz = tz[k].base + dz;
                                // Skips the same taps that were given weight 0. The remaining
                                // weights are not rescaled, so near a border they need not add up
                                // to 1.
                                if (qz < 0 || qz >= Z) continue;
                                for (int32_t dy = -2; dy <= 2; ++dy) {
                                    const int32_t qy = ty[j].base + dy;
                                    if (qy < 0 || qy >= Y) continue;
                                    for (int32_t dx = -2; dx <= 2; ++dx) {
                                        const int32_t qx = tx[i].base + dx;
                                        if (qx < 0 || qx >= X) continue;
                                        s = s + tz[k].w[dz + 2] * (ty[j].w[dy + 2] *
                                                                   (in.get(qx, qy, qz) * tx[i].w[dx + 2]));
                                    }
                                }
                            }
                            o.set(i, j, k, rintToInt(s));
                        }
            }
        },
        *out);
    return out;
}

std::shared_ptr<ZuMappedImage> ZuVoxelFilter::magnifyNearest(const ZuConstVoxels& src, double mx, double my,
                                                             double mz) {
    const int32_t nx = jsem::d2i(src.xsize() * mx), ny = jsem::d2i(src.ysize() * my),
                  nz = jsem::d2i(src.zsize() * mz);
    checkSizes(nx, ny, nz);
    auto out = std::make_shared<ZuMappedImage>(nx, ny, nz, src.depth());
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    access::readingInto(
        src,
        [&](const auto& in, const auto& o) {
            for (int32_t k = 0; k < nz; ++k)
                for (int32_t j = 0; j < ny; ++j)
                    for (int32_t i = 0; i < nx; ++i) {
                        // Adding 0.5 before the cut picks the nearest source index, with ties
                        // going up: at mx = 2, i = 1 gives 0.5 + 0.5 = 1.
                        const int32_t qx = jsem::d2i(i / mx + 0.5), qy = jsem::d2i(j / my + 0.5),
                                      qz = jsem::d2i(k / mz + 0.5);
                        // The rounding can step past the end: with 4 columns at mx = 2, i = 7
                        // gives index 4, one beyond column 3. Such voxels are not written and keep
                        // the initial value of the new image.
                        if (qx >= 0 && qy >= 0 && qz >= 0 && qx < X && qy < Y && qz < Z)
                            o.set(i, j, k, in.get(qx, qy, qz));
                    }
        },
        *out);
    return out;
}

std::shared_ptr<ZuMappedImage> ZuVoxelFilter::resizeHalf(const ZuConstVoxels& src) {
    // Integer halving drops an odd last plane: 5 columns give 2, made from columns 0 to 3. The
    // highest index read, 2 * nx - 1, therefore stays inside the source without a test. An axis of
    // length 1 gives an empty result.
    const int32_t nx = src.xsize() / 2, ny = src.ysize() / 2, nz = src.zsize() / 2;
    auto out = std::make_shared<ZuMappedImage>(nx, ny, nz, src.depth());
    access::readingInto(
        src,
        [&](const auto& in, const auto& o) {
            {
                for (int32_t z = 0; z < nz; ++z)
                    for (int32_t y = 0; y < ny; ++y)
                        for (int32_t x = 0; x < nx; ++x) {
                            // The sum in doubles: eight 32-bit values may pass the int range.
                            double s = 0;
                            for (int32_t c = 0; c < 2; ++c)
                                for (int32_t b = 0; b < 2; ++b)
                                    for (int32_t a = 0; a < 2; ++a)
                                        s += in.get(2 * x + a, 2 * y + b, 2 * z + c);
                            // Ties go to even: a sum of 4 gives 0.5 and stores 0, a sum of 12
                            // gives 1.5 and stores 2.
                            o.set(x, y, z, rintToInt(s / 8.0));
                        }
            }
        },
        *out);
    return out;
}

} // namespace zupkg::tk::ImageFilter
