// Linear kernels and order statistics on volumes: convolution, Gaussians,
// Laplacians, gradients, 3D edges and medians.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "jsem/Casts.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/tk/ImageFilter/ZuConvolutionKernels.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelRowAccess.hpp"

namespace zupkg::tk::ImageFilter {

using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuMemoryVoxelBufferm;
using fund::voxels::ZuVoxelMacro;
using fund::voxels::ZuVoxels;

namespace {

// Nearest, halves to even.
inline int32_t rintToInt(double v) {
    return jsem::d2i(std::nearbyint(v));
}
// The integer part of v + 0.5.
inline int32_t halfUpTruncated(double v) {
    return jsem::d2i(v + 0.5);
}

// Matches src in size and depth. Several filters below write interior voxels only, so the border
// of their result shows whatever a fresh buffer holds.
std::shared_ptr<ZuMemoryVoxelBufferm> newImage(const ZuConstVoxels& src) {
    return std::make_shared<ZuMemoryVoxelBufferm>(src.xsize(), src.ysize(), src.zsize(), src.depth());
}

std::string outOfBounds(size_t index, size_t length) {
    return "Index " + std::to_string(index) + " out of bounds for length " + std::to_string(length);
}

// Every entry k[i][j][l] with i <= 2hx, j <= 2hy, l <= 2hz must exist; the
// first missing one is the index failure the loop would meet.
void checkKernel(const ZuVoxelFilter::Kernel3& k, int32_t hx, int32_t hy, int32_t hz) {
    // For an odd extent 2 * hx is the last index: 3 gives hx = 1 and indices 0 to 2. An even
    // extent fails, since 4 gives hx = 2 and index 4 is one past the end. An empty kernel fails at
    // index 0.
    for (size_t i = 0; i <= static_cast<size_t>(2 * hx); ++i) {
        if (i >= k.size()) throw jsem::IndexError(outOfBounds(i, k.size()));
        for (size_t j = 0; j <= static_cast<size_t>(2 * hy); ++j) {
            if (j >= k[i].size()) throw jsem::IndexError(outOfBounds(j, k[i].size()));
            // One test covers the whole innermost row, because its first missing index equals its
            // size.
            if (static_cast<size_t>(2 * hz) >= k[i][j].size())
                throw jsem::IndexError(outOfBounds(k[i][j].size(), k[i][j].size()));
        }
    }
}

using Taps = ZuConvolutionKernels::Taps;

// The sums of every output row (y, z), y in [hy, Y - hy) and z in [hz, Z -
// hz), over x in [hx, X - hx): put(y, z, sums) gets them from x = hx on.
// taps reads row (hz + dz) * (2 hy + 1) + hy + dy for source row (y - dy,
// z - dz); the source rows are read in reals through get(x, y, z), each
// once for every output slice that uses it.
template <class Get, class Put>
void convolveRows(Taps& taps, int32_t X, int32_t Y, int32_t Z, int32_t hx, int32_t hy, int32_t hz, Get get,
                  Put put) {
    const int32_t sy = 2 * hy + 1, sz = 2 * hz + 1;
    ZuConvolutionKernels::Rows ring(X, sy * sz);
    std::vector<const double*> rows(static_cast<size_t>(sy * sz));
    // Callers must have made sure that X > 2 * hx; a negative length would turn into a huge size_t
    // here.
    std::vector<double> sums(static_cast<size_t>(X - 2 * hx));
    for (int32_t z = hz; z < Z - hz; ++z)
        for (int32_t y = hy; y < Y - hy; ++y) {
            for (int32_t dz = -hz; dz <= hz; ++dz)
                for (int32_t dy = -hy; dy <= hy; ++dy) {
                    const int32_t yy = y - dy, zz = z - dz;
                    // Numbers each source row of the volume uniquely, since yy stays below Y.
                    const int64_t key = int64_t{zz} * Y + yy;
                    // Slots are taken modulo the window extents, so the rows of one window never
                    // share a slot and all pointers stay usable together until sum runs: for sy =
                    // 3, source rows 4, 5 and 6 take slots 1, 2 and 0. Neither yy nor zz is
                    // negative, because y starts at hy and z at hz. Each pointer is moved on by
                    // hx, so a tap offset of -hx still lands on the first element of the line.
                    rows[static_cast<size_t>((hz + dz) * sy + hy + dy)] =
                        ring.get(key, (zz % sz) * sy + yy % sy,
                                 [&](double* line) {
                                     for (int32_t x = 0; x < X; ++x)
                                         line[x] = get(x, yy, zz);
                                 }) +
                        hx;
                }
            taps.sum(rows.data(), sums.data(), X - 2 * hx);
            // Rows are delivered with y rising inside each slice; gaussian2D relies on this order
            // to know when a slice is complete.
            put(y, z, static_cast<const double*>(sums.data()));
        }
}

} // namespace

// Replaces v by its convolution with k. The sums go to a separate image, because later voxels
// still need their unfiltered neighbours. If the volume has no interior for this kernel, no sum is
// made and k is not checked, but v is still overwritten with the fresh buffer.
ZuVoxels& ZuVoxelFilter::convolution(ZuVoxels& v, const Kernel3& k) {
    const int32_t X = v.xsize(), Y = v.ysize(), Z = v.zsize();
    const auto sx = static_cast<int32_t>(k.size());
    // The extents come from the first row and the first cell alone; checkKernel later makes sure
    // that the other rows are long enough for them.
    const auto sy = sx > 0 ? static_cast<int32_t>(k[0].size()) : 0;
    const auto sz = sy > 0 ? static_cast<int32_t>(k[0][0].size()) : 0;
    const int32_t hx = sx / 2, hy = sy / 2, hz = sz / 2;
    auto tmp = newImage(v);
    // Some voxel must lie at least hx, hy and hz away from both ends: hx = 2 needs an X of 5 or
    // more.
    const bool interior = hx < X - hx && hy < Y - hy && hz < Z - hz;
    if (interior) checkKernel(k, hx, hy, hz);
    if (interior) {
        // dz outer, then dy, then dx.
        Taps taps;
        // The weight at dx goes to the voxel at x - dx, hence the minus sign, in the same way as
        // the rows use y - dy and z - dz. Dropping it would turn the convolution into a
        // correlation, which differs for asymmetric kernels.
        for (int32_t dz = -hz; dz <= hz; ++dz)
            for (int32_t dy = -hy; dy <= hy; ++dy)
                for (int32_t dx = -hx; dx <= hx; ++dx)
                    taps.add((hz + dz) * (2 * hy + 1) + hy + dy, -dx, k[hx + dx][hy + dy][hz + dz]);
        std::vector<int32_t> rounded(static_cast<size_t>(X - 2 * hx));
        access::readingInto(
            v,
            [&](const auto& in, const auto& out) {
                convolveRows(
                    taps, X, Y, Z, hx, hy, hz,
                    [&](int32_t x, int32_t y, int32_t z) { return in.get(x, y, z); },
                    [&](int32_t y, int32_t z, const double* sums) {
                        ZuConvolutionKernels::rintRow(sums, rounded.data(), X - 2 * hx);
                        for (int32_t x = hx; x < X - hx; ++x)
                            out.set(x, y, z, rounded[static_cast<size_t>(x - hx)]);
                    });
            },
            *tmp);
    }
    // Copies the whole image, so the former border values of v do not survive.
    ZuVoxelMacro::copyVoxels(*tmp, v);
    return v;
}

// A sigma of 0 or less gives its axis a single tap. The kernel is built before v is touched, so a
// refused sigma leaves v as it was.
void ZuVoxelFilter::gaussian(ZuVoxels& v, double sx, double sy, double sz) {
    convolution(v, mkGaussianFilter(sx, sy, sz));
}

ZuVoxels& ZuVoxelFilter::gaussian2D(ZuVoxels& v, double sigma) {
    if (sigma <= 0) return v;
    // The negative third sigma asks for a single layer along z, which is why only index 0 is used
    // for the last dimension below.
    const Kernel3 k = mkGaussianFilter(sigma, sigma, -1.0);
    const auto hx = static_cast<int32_t>(k.size()) / 2;
    const auto hy = static_cast<int32_t>(k[0].size()) / 2;
    const int32_t X = v.xsize(), Y = v.ysize(), Z = v.zsize();
    // Each slice reads only itself, so a slice's sums are written back as
    // soon as they are all made; what no sum reaches stays 0.
    std::vector<double> b(static_cast<size_t>(X) * static_cast<size_t>(std::max(Y, 0)));
    const bool interior = hx < X - hx && hy < Y - hy;
    Taps taps;
    for (int32_t dy = -hy; dy <= hy; ++dy)
        for (int32_t dx = -hx; dx <= hx; ++dx)
            taps.add(hy + dy, -dx, k[hx + dx][hy + dy][0]);
    access::writing(v, [&](const auto& io) {
        // b is not cleared between slices: each slice overwrites the same interior positions, and
        // the border positions keep their initial 0. The rounding makes 2.5 into 3 and, since the
        // cut goes toward zero, -1.2 into 0.
        auto writeBack = [&](int32_t z) {
            for (int32_t y = 0; y < Y; ++y)
                for (int32_t x = 0; x < X; ++x)
                    io.set(x, y, z, halfUpTruncated(b[static_cast<size_t>(y) * X + x]));
        };
        // Without room for the kernel, b still holds only zeros, so every slice becomes 0.
        if (!interior) {
            for (int32_t z = 0; z < Z; ++z)
                writeBack(z);
            return;
        }
        // The rows are read from the very image that is being written. This works because hz = 0
        // ties each sum to a single slice, and slice z is replaced only after its last sum, when
        // slice z + 1 is still untouched.
        convolveRows(
            taps, X, Y, Z, hx, hy, 0, [&](int32_t x, int32_t y, int32_t z) { return io.get(x, y, z); },
            [&](int32_t y, int32_t z, const double* sums) {
                std::copy(sums, sums + (X - 2 * hx), b.begin() + static_cast<std::ptrdiff_t>(y) * X + hx);
                // This is the last row delivered for a slice. Writing back sooner would feed
                // filtered voxels into the rows that follow.
                if (y == Y - hy - 1) writeBack(z);
            });
    });
    return v;
}

// The tap count is the distance at which a Gaussian density of this sigma falls to 1e-8, cut to an
// integer: sigma = 1 gives 5.92 and so 5 taps, sigma = 2 gives 11.6 and so 11.
int32_t ZuVoxelFilter::recommendFilterSize(double sigma) {
    int32_t n = jsem::d2i(sigma * std::sqrt(-2.0 * std::log(sigma * 1e-8 * 2.5066282746310002)));
    // An odd count has a centre tap, and checkKernel refuses even ones. For sigma = 1.1 the
    // distance 6.49 is cut to 6 and raised to 7.
    if (n % 2 == 0) ++n;
    return n;
}

// Samples the product of three Gaussian densities, one per axis, with the centre at half of each
// extent. The samples are not rescaled to add up to 1.
ZuVoxelFilter::Kernel3 ZuVoxelFilter::mkGaussianFilter(double sx, double sy, double sz) {
    const int32_t nx = sx > 0 ? recommendFilterSize(sx) : 1;
    const int32_t ny = sy > 0 ? recommendFilterSize(sy) : 1;
    const int32_t nz = sz > 0 ? recommendFilterSize(sz) : 1;
    // 0.3989422804014327 is 1 / sqrt(2 pi), the sigma whose density peaks at 1. An axis without
    // smoothing thus contributes a factor of 1 to w, and its only offset, 0, adds nothing to the
    // exponent.
    const double s1 = sx <= 0 ? 0.3989422804014327 : sx;
    const double s2 = sy <= 0 ? 0.3989422804014327 : sy;
    const double s3 = sz <= 0 ? 0.3989422804014327 : sz;
    // 15.749609945722419 is (2 pi)^1.5, so w is the density at the centre and the largest weight
    // of the kernel.
    const double w = 1.0 / (s1 * 15.749609945722419 * s2 * s3);
    // With smoothing on one axis alone, w is 0.3989 / sigma and passes the limit below a sigma of
    // about 0.443. Three sigmas of 0 or less give a w of about 1 and are refused too.
    if (w > 0.9)
        throw fund::debug::ZuExceptionWrapper(
            ZuImageFilterException("sigma is out of range, g[0][0][0] = " + jsem::numberText(w)));
    const int32_t hx = nx / 2, hy = ny / 2, hz = nz / 2;
    Kernel3 k(static_cast<size_t>(nx),
              std::vector<std::vector<double>>(static_cast<size_t>(ny),
                                               std::vector<double>(static_cast<size_t>(nz))));
    for (int32_t x = -hx; x <= hx; ++x)
        for (int32_t y = -hy; y <= hy; ++y)
            for (int32_t z = -hz; z <= hz; ++z)
                k[hx + x][hy + y][hz + z] = w * std::exp(-static_cast<double>(x * x) / (2 * s1 * s1) -
                                                         static_cast<double>(y * y) / (2 * s2 * s2) -
                                                         static_cast<double>(z * z) / (2 * s3 * s3));
    return k;
}

ZuVoxelFilter::Kernel3 ZuVoxelFilter::mkLaplacianGaussianFilter2D(double sigma, int32_t n) {
    if (n <= 0) return {};
    const auto size = static_cast<size_t>(n);
    Kernel3 k(size, std::vector<std::vector<double>>(size, std::vector<double>(size)));
    const int32_t c = n / 2;
    const double s2 = sigma * sigma;
    const double s6 = s2 * s2 * s2;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const double r2 = static_cast<double>((i - c) * (i - c) + (j - c) * (j - c));
            // The Laplacian of a 2D Gaussian, which changes sign at r2 = 2 * s2. For sigma = 1 the
            // centre gets -2 / (2 pi), about -0.318, and weights with r2 above 2 are positive.
            k[i][j][0] = (r2 - 2 * s2) * std::exp(-r2 / (2 * s2)) / (s6 * 6.283185307179586);
        }
    return k;
}

// Takes the six face neighbours minus six times the centre, so a flat region gives 0. The
// outermost layer lacks neighbours and is not written.
ZuVoxelFilter::ImagePtr ZuVoxelFilter::laplacian(const ZuConstVoxels& src) {
    auto out = newImage(src);
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    access::readingInto(
        src,
        [&](const auto& in, const auto& o) {
            {
                for (int32_t z = 1; z < Z - 1; ++z)
                    for (int32_t y = 1; y < Y - 1; ++y)
                        for (int32_t x = 1; x < X - 1; ++x) {
                            const int32_t c = in.get(x, y, z);
                            // Unsigned sums wrap without undefined behaviour, and the final value
                            // is still exact whenever the true result fits 32 bits, even if a
                            // partial sum went over.
                            const uint32_t s = static_cast<uint32_t>(in.get(x - 1, y, z)) +
                                               static_cast<uint32_t>(in.get(x + 1, y, z)) +
                                               static_cast<uint32_t>(in.get(x, y - 1, z)) +
                                               static_cast<uint32_t>(in.get(x, y + 1, z)) +
                                               static_cast<uint32_t>(in.get(x, y, z - 1)) +
                                               static_cast<uint32_t>(in.get(x, y, z + 1)) -
                                               6u * static_cast<uint32_t>(c);
                            o.set(x, y, z, static_cast<int32_t>(s));
                        }
            }
        },
        *out);
    return out;
}

// Takes only the four neighbours within the slice, so unlike laplacian it also fills the first and
// last slices and works on a volume of one slice.
ZuVoxelFilter::ImagePtr ZuVoxelFilter::laplacianByEachSlice(const ZuConstVoxels& src) {
    auto out = newImage(src);
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    access::readingInto(
        src,
        [&](const auto& in, const auto& o) {
            {
                for (int32_t z = 0; z < Z; ++z)
                    for (int32_t y = 1; y < Y - 1; ++y)
                        for (int32_t x = 1; x < X - 1; ++x) {
                            const uint32_t s = static_cast<uint32_t>(in.get(x - 1, y, z)) +
                                               static_cast<uint32_t>(in.get(x + 1, y, z)) +
                                               static_cast<uint32_t>(in.get(x, y - 1, z)) +
                                               static_cast<uint32_t>(in.get(x, y + 1, z)) -
                                               4u * static_cast<uint32_t>(in.get(x, y, z));
                            o.set(x, y, z, static_cast<int32_t>(s));
                        }
            }
        },
        *out);
    return out;
}

// Halved differences of the two neighbours on each axis. The images come back in the order
// magnitude, x, y, z, which extractEdges3D relies on.
std::vector<ZuVoxelFilter::ImagePtr> ZuVoxelFilter::gradient3D(const ZuConstVoxels& src) {
    std::vector<ImagePtr> g{newImage(src), newImage(src), newImage(src), newImage(src)};
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    // Dividing by 2.0 keeps the half: 5 and 2 give 1.5. The subtraction itself wraps at 32 bits.
    auto diff = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) / 2.0;
    };
    access::readingInto(
        src,
        [&](const auto& in, const auto& om, const auto& ox, const auto& oy, const auto& oz) {
            for (int32_t z = 1; z < Z - 1; ++z)
                for (int32_t y = 1; y < Y - 1; ++y)
                    for (int32_t x = 1; x < X - 1; ++x) {
                        const double gx = diff(in.get(x + 1, y, z), in.get(x - 1, y, z));
                        const double gy = diff(in.get(x, y + 1, z), in.get(x, y - 1, z));
                        const double gz = diff(in.get(x, y, z + 1), in.get(x, y, z - 1));
                        // Uses the components before rounding: gx = gy = 1.5 with gz = 0 gives
                        // 2.12 and stores 2, while the stored components 2 and 2 would give 2.83.
                        om.set(x, y, z, rintToInt(std::sqrt(gx * gx + gy * gy + gz * gz)));
                        ox.set(x, y, z, rintToInt(gx));
                        oy.set(x, y, z, rintToInt(gy));
                        oz.set(x, y, z, rintToInt(gz));
                    }
        },
        *g[0], *g[1], *g[2], *g[3]);
    return g;
}

// Thins the gradient to its ridges: a voxel is kept if its magnitude is at least t and exceeds
// that of both neighbours along the gradient. Kept voxels store their magnitude. In the returned
// list the edge image takes the place of the magnitude, followed by the three components.
std::vector<ZuVoxelFilter::ImagePtr> ZuVoxelFilter::extractEdges3D(const ZuConstVoxels& src, double t) {
    std::vector<ImagePtr> g = gradient3D(src);
    auto edges = newImage(src);
    const ZuMemoryVoxelBufferm& mag = *g[0];
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    for (int32_t z = 1; z < Z - 1; ++z)
        for (int32_t y = 1; y < Y - 1; ++y)
            for (int32_t x = 1; x < X - 1; ++x) {
                const double m = mag.getValue(x, y, z);
                if (m < t) continue;
                const double gx = g[1]->getValue(x, y, z);
                const double gy = g[2]->getValue(x, y, z);
                const double gz = g[3]->getValue(x, y, z);
                const double ax = std::abs(gx), ay = std::abs(gy), az = std::abs(gz);
                int32_t dx, dy, dz;
                // The largest component becomes a step of 1 and the others their rounded ratio to
                // it, so a step leads to one of the 26 neighbours: (4, 3, -1) gives ratios 0.75
                // and -0.25 and the step (1, 1, 0). The loops leave out the outermost layer, so
                // both neighbours lie inside the volume.
                if (ax >= ay && ax >= az) {
                    dx = 1, dy = rintToInt(gy / gx), dz = rintToInt(gz / gx);
                } else if (ay >= az) {
                    dx = rintToInt(gx / gy), dy = 1, dz = rintToInt(gz / gy);
                } else {
                    dx = rintToInt(gx / gz), dy = rintToInt(gy / gz), dz = 1;
                }
                // Both directions are tested, so the sign of the gradient does not matter. The
                // comparison is strict: two equal magnitudes next to each other along the gradient
                // suppress one another.
                if (mag.getValue(x + dx, y + dy, z + dz) < m && mag.getValue(x - dx, y - dy, z - dz) < m)
                    edges->setValue(x, y, z, rintToInt(m));
            }
    return {edges, g[1], g[2], g[3]};
}

namespace {

// The median of every interior voxel over the offsets, the bar stepped once
// per voxel.
ZuVoxelFilter::ImagePtr medianOver(const ZuConstVoxels& src, int32_t r,
                                   const std::vector<std::array<int32_t, 3>>& offs) {
    auto out = newImage(src);
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    // The total counts the whole volume, while inc runs for interior voxels only, so for r > 0 the
    // steps stop short of it.
    fund::debug::ZuProgressBar bar(jsem::l2i(static_cast<int64_t>(X) * Y * Z),
                                   std::string("メディアン計算中"));
    // Reused for every voxel: nth_element leaves it reordered, and the next voxel refills it
    // completely.
    std::vector<int32_t> values(offs.size());
    // Apart from (0, 0, 0) the offsets come in opposite pairs, so their number is odd and this is
    // the true middle: 27 offsets give index 13.
    const size_t mid = offs.size() / 2;
    access::readingInto(
        src,
        [&](const auto& in, const auto& o) {
            {
                for (int32_t z = r; z < Z - r; ++z)
                    for (int32_t y = r; y < Y - r; ++y)
                        for (int32_t x = r; x < X - r; ++x) {
                            for (size_t i = 0; i < offs.size(); ++i)
                                values[i] = in.get(x + offs[i][0], y + offs[i][1], z + offs[i][2]);
                            // The value a full sort puts at the middle.
                            std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(mid),
                                             values.end());
                            o.set(x, y, z, values[mid]);
                            bar.inc();
                        }
            }
        },
        *out);
    bar.finish();
    return out;
}

// With ball set, only offsets within Euclidean distance r stay: 7 of 27 for r = 1, 33 of 125 for r
// = 2. A radius of 0 leaves the single offset (0, 0, 0), which turns the median into a plain copy.
std::vector<std::array<int32_t, 3>> cubeOffsets(int32_t r, bool ball) {
    // A negative radius sizes the window array negatively.
    if (r < 0) throw jsem::NegativeSize("median radius " + std::to_string(r));
    std::vector<std::array<int32_t, 3>> offs;
    for (int32_t dz = -r; dz <= r; ++dz)
        for (int32_t dy = -r; dy <= r; ++dy)
            for (int32_t dx = -r; dx <= r; ++dx)
                if (!ball || dx * dx + dy * dy + dz * dz <= r * r) offs.push_back({dx, dy, dz});
    return offs;
}

} // namespace

// The offsets are built before medianOver starts, so a negative radius throws before an image is
// allocated.
ZuVoxelFilter::ImagePtr ZuVoxelFilter::median(const ZuConstVoxels& src, int32_t r) {
    return medianOver(src, r, cubeOffsets(r, false));
}

ZuVoxelFilter::ImagePtr ZuVoxelFilter::medianBall(const ZuConstVoxels& src, int32_t r) {
    return medianOver(src, r, cubeOffsets(r, true));
}

std::shared_ptr<ZuVoxels> ZuVoxelFilter::median2D(const std::shared_ptr<ZuVoxels>& v, int32_t r) {
    // Needed here as well, because the sizes are read from v before the other overload can test
    // it.
    if (!v) throw jsem::NullReference("median2D: no image");
    return median2D(v, r, 0, 0, 0, v->xsize() - 1, v->ysize() - 1, v->zsize() - 1);
}

// Takes the median of a square window inside each slice, for voxels at least r inside the box in x
// and y; in z the box is used in full, both corners included. v is only read. The result has the
// size of v, not of the box, and voxels outside the treated area are not written.
std::shared_ptr<ZuVoxels> ZuVoxelFilter::median2D(const std::shared_ptr<ZuVoxels>& v, int32_t r, int32_t x0,
                                                  int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                                                  int32_t z1) {
    if (!v) throw jsem::NullReference("median2D: no image");
    // The caller gets v itself here and not a copy, so later changes to the result also show in v.
    if (r < 1) return v;
    auto out = newImage(*v);
    std::vector<int32_t> values;
    values.reserve(static_cast<size_t>(2 * r + 1) * static_cast<size_t>(2 * r + 1));
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t x = x0 + r; x <= x1 - r; ++x)
            for (int32_t y = y0 + r; y <= y1 - r; ++y) {
                // The box may reach beyond the image, and such positions are skipped. Since out
                // has the size of v, passing this test also means that the centre voxel enters
                // values, which is therefore never empty.
                if (!out->checkIndex(x, y, z)) continue;
                values.clear();
                for (int32_t i = -r; i <= r; ++i)
                    for (int32_t j = -r; j <= r; ++j)
                        if (v->checkIndex(x + i, y + j, z)) values.push_back(v->getValue(x + i, y + j, z));
                // A window clipped by the image edge can hold an even number of values; the upper
                // of the two middle ones is then taken, as with 6 values and index 3.
                const size_t mid = values.size() / 2;
                std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(mid), values.end());
                out->setValue(x, y, z, values[mid]);
            }
    return out;
}

} // namespace zupkg::tk::ImageFilter
