// ZuLib: re-orientation of volumes, rotated and nearest reads of pixel
// images, polar resampling and magnification by replication.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace zupkg::tk::Stdlib {

using fund::mi::ZuMappedImage;
using fund::pixels::ZuConstPixels;
using fund::pixels::ZuPixels;
using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxels;
using Depth = ZuConstVoxels::Depth;

namespace {

// One re-orientation: source coordinate k (x, y, z) is result axis axis[k],
// mirrored (size - 1 - c) when flip[k]; result axis sizes come from the
// source axis named by size[j].
struct Orientation {
    int32_t code;
    int axis[3];
    bool flip[3];
    int size[3];
};

// Result positions as the code table gives them: e.g. T_DIR_YZX sends
// source (x, y, z) to (y, z, x), so source x is result z.
constexpr Orientation kOrientations[] = {
    {ZuLib::T_DIR_XYZ, {0, 1, 2}, {false, false, false}, {0, 1, 2}},
    {ZuLib::T_DIR_XZY, {0, 2, 1}, {false, false, false}, {0, 2, 1}},
    {ZuLib::T_DIR_YZX, {2, 0, 1}, {false, false, false}, {1, 2, 0}},
    {ZuLib::T_DIR_MYZX, {2, 0, 1}, {false, true, false}, {1, 2, 0}},
    {ZuLib::T_DIR_MXYZ, {0, 1, 2}, {true, false, false}, {0, 1, 2}},
    {ZuLib::T_DIR_XMYZ, {0, 1, 2}, {false, true, false}, {0, 1, 2}},
    {ZuLib::T_ROT_Z90, {1, 0, 2}, {false, true, false}, {1, 0, 2}},
    {ZuLib::T_ROT_ZM90, {1, 0, 2}, {true, false, false}, {1, 0, 2}},
    {ZuLib::T_ROT_Z180, {0, 1, 2}, {true, true, false}, {0, 1, 2}},
};

const Orientation* findOrientation(int32_t code) {
    for (const auto& o : kOrientations)
        if (o.code == code) return &o;
    return nullptr;
}

// The typed copy: the result is walked in its own order, so writes are
// sequential; the source offset of each result step is a fixed stride. The
// result axis whose source stride is 1 (if it is not already x) is tiled
// with x, so both sides stay in cache.
template <class T>
void orientTyped(const ZuConstVoxels::Direct& s, const ZuConstVoxels::Direct& d, const Orientation& o) {
    const int64_t srcSize[3] = {s.xsize, s.ysize, s.zsize};
    const int64_t srcStride[3] = {1, s.rowLength, int64_t{s.rowLength} * s.ysize};
    // For each result axis: the source stride of a unit step and the source
    // offset of its coordinate 0.
    int64_t stride[3] = {0, 0, 0};
    int64_t base = 0;
    for (int k = 0; k < 3; ++k) {
        if (o.flip[k]) {
            stride[o.axis[k]] = -srcStride[k];
            base += (srcSize[k] - 1) * srcStride[k];
        } else {
            stride[o.axis[k]] = srcStride[k];
        }
    }
    const T* src = static_cast<const T*>(s.data);
    T* dst = static_cast<T*>(d.data);
    const int64_t dx = d.xsize, dy = d.ysize, dz = d.zsize, row = d.rowLength;
    auto at = [&](int64_t x, int64_t y, int64_t z) { return dst + x + row * (y + dy * z); };
    if (stride[0] == 1 || stride[0] == -1 || (std::abs(stride[1]) != 1 && std::abs(stride[2]) != 1)) {
        for (int64_t z = 0; z < dz; ++z)
            for (int64_t y = 0; y < dy; ++y) {
                const T* p = src + base + y * stride[1] + z * stride[2];
                T* q = at(0, y, z);
                for (int64_t x = 0; x < dx; ++x)
                    q[x] = p[x * stride[0]];
            }
        return;
    }
    // Tile x with the axis w of source stride +-1; the third axis v is outer.
    const int w = std::abs(stride[1]) == 1 ? 1 : 2;
    const int v = 3 - w;
    const int64_t size[3] = {dx, dy, dz};
    constexpr int64_t kTile = 64;
    for (int64_t c = 0; c < size[v]; ++c)
        for (int64_t w0 = 0; w0 < size[w]; w0 += kTile)
            for (int64_t x0 = 0; x0 < dx; x0 += kTile) {
                const int64_t w1 = std::min(size[w], w0 + kTile), x1 = std::min(dx, x0 + kTile);
                for (int64_t cw = w0; cw < w1; ++cw) {
                    const int64_t y = w == 1 ? cw : c, z = w == 1 ? c : cw;
                    const T* p = src + base + y * stride[1] + z * stride[2];
                    T* q = at(0, y, z);
                    for (int64_t x = x0; x < x1; ++x)
                        q[x] = p[x * stride[0]];
                }
            }
}

bool typedCopy(const ZuConstVoxels& src, const ZuConstVoxels& dstImage, const Orientation& o) {
    const auto s = src.directVoxels();
    const auto d = dstImage.directVoxels();
    if (!s || !d || s->depth != d->depth) return false;
    switch (s->depth) {
    case Depth::BP8:
        orientTyped<int8_t>(*s, *d, o);
        return true;
    case Depth::BP16:
        orientTyped<int16_t>(*s, *d, o);
        return true;
    case Depth::BP32:
        orientTyped<int32_t>(*s, *d, o);
        return true;
    case Depth::BP64D:
        orientTyped<double>(*s, *d, o);
        return true;
    default:
        return false;
    }
}

// A result image of the given sizes and the source's depth.
std::shared_ptr<ZuMappedImage> makeResult(int64_t x, int64_t y, int64_t z, Depth depth) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (x > kMax || y > kMax || x < 0 || y < 0)
        throw fund::voxels::ZuVoxelMakingFailureException("image sizes out of range : " + std::to_string(x) +
                                                          " x " + std::to_string(y) + " x " +
                                                          std::to_string(z));
    return std::make_shared<ZuMappedImage>(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                           static_cast<int32_t>(z), depth);
}

// A value copy that keeps reals: a BP64D voxel read as an integer would lose
// its fraction.
void copyVoxel(const ZuConstVoxels& src, int32_t sx, int32_t sy, int32_t sz, ZuVoxels& dst, int32_t x,
               int32_t y, int32_t z, bool reals) {
    if (reals)
        dst.setDoubleValue(x, y, z, src.getDoubleValue(sx, sy, sz));
    else
        dst.setValue(x, y, z, src.getValue(sx, sy, sz));
}

} // namespace

std::shared_ptr<ZuMappedImage> ZuLib::transformation(const ZuConstVoxels& v, int32_t code) {
    const Orientation* o = findOrientation(code);
    if (!o) throw ZuStdlibException();
    const int32_t srcSize[3] = {v.xsize(), v.ysize(), v.zsize()};
    const Depth depth = v.depth();
    auto result = makeResult(srcSize[o->size[0]], srcSize[o->size[1]], srcSize[o->size[2]], depth);
    if (typedCopy(v, *result, *o)) return result;
    const bool reals = depth == Depth::BP64D;
    int32_t to[3];
    for (int32_t z = 0; z < srcSize[2]; ++z)
        for (int32_t y = 0; y < srcSize[1]; ++y)
            for (int32_t x = 0; x < srcSize[0]; ++x) {
                const int32_t c[3] = {x, y, z};
                for (int k = 0; k < 3; ++k)
                    to[o->axis[k]] = o->flip[k] ? srcSize[k] - 1 - c[k] : c[k];
                copyVoxel(v, x, y, z, *result, to[0], to[1], to[2], reals);
            }
    return result;
}

int32_t ZuLib::getRotValue(int32_t x, int32_t y, const ZuConstPixels& p, int32_t cx, int32_t cy,
                           double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
    const double X = cx + dx * c + dy * s;
    const double Y = cy - dx * s + dy * c;
    const int32_t x0 = jsem::d2i(X), x1 = jsem::d2i(X + 1);
    const int32_t y0 = jsem::d2i(Y), y1 = jsem::d2i(Y + 1);
    const double p00 = p.getValue(x0, y0), p10 = p.getValue(x1, y0);
    const double p01 = p.getValue(x0, y1), p11 = p.getValue(x1, y1);
    // Between -1 and 0 both neighbours are column 0: the weight is 0 / 0 and
    // the result NaN, which converts to 0.
    const double wx0 = (x1 - X) / static_cast<double>(x1 - x0), wx1 = 1 - wx0;
    const double wy0 = (y1 - Y) / static_cast<double>(y1 - y0), wy1 = 1 - wy0;
    return jsem::d2i(std::nearbyint(wy0 * (wx0 * p00 + wx1 * p10) + wy1 * (wx0 * p01 + wx1 * p11)));
}

int32_t ZuLib::pixelInterpolate(double x, double y, const ZuConstPixels& p, int32_t) {
    return p.getValue(jsem::d2i(x + 0.5), jsem::d2i(y + 0.5));
}

ZuPixels& ZuLib::uclid2pola(const ZuConstPixels& src, int32_t cx, int32_t cy, int32_t rmax, ZuPixels& dst,
                            int32_t) {
    const int32_t w = dst.xsize(), h = dst.ysize();
    for (int32_t j = 0; j < w; ++j)
        for (int32_t i = 0; i < h; ++i) {
            try {
                const double theta = j * 6.283185307179586 / w;
                // The product wraps in 32 bits, as the radius is integer arithmetic.
                const int32_t r =
                    static_cast<int32_t>(static_cast<uint32_t>(i) * static_cast<uint32_t>(rmax)) / h;
                const int32_t value = src.getValue(jsem::d2i(cx + r * std::cos(theta) + 0.5),
                                                   jsem::d2i(cy + r * std::sin(theta) + 0.5));
                dst.setValue(j, i, value);
            } catch (const jsem::Failure& f) {
                fund::debug::ZuDebug::handleException(f);
            }
        }
    return dst;
}

namespace {

template <class T>
void expandTyped(const ZuConstVoxels::Direct& s, const ZuConstVoxels::Direct& d, int32_t k) {
    const T* src = static_cast<const T*>(s.data);
    T* dst = static_cast<T*>(d.data);
    for (int64_t z = 0; z < d.zsize; ++z)
        for (int64_t y = 0; y < d.ysize; ++y) {
            const T* p = src + s.rowLength * (y / k + int64_t{s.ysize} * z);
            T* q = dst + d.rowLength * (y + int64_t{d.ysize} * z);
            for (int64_t x = 0; x < d.xsize; ++x)
                q[x] = p[x / k];
        }
}

} // namespace

std::shared_ptr<ZuMappedImage> ZuLib::expandXY(const ZuConstVoxels& v, int32_t k) {
    if (k == 0) throw jsem::ArithmeticError("/ by zero");
    const Depth depth = v.depth();
    auto result = makeResult(int64_t{k} * v.xsize(), int64_t{k} * v.ysize(), v.zsize(), depth);
    const auto s = v.directVoxels();
    const auto d = result->directVoxels();
    if (s && d && s->depth == d->depth) {
        switch (depth) {
        case Depth::BP8:
            expandTyped<int8_t>(*s, *d, k);
            return result;
        case Depth::BP16:
            expandTyped<int16_t>(*s, *d, k);
            return result;
        case Depth::BP32:
            expandTyped<int32_t>(*s, *d, k);
            return result;
        case Depth::BP64D:
            expandTyped<double>(*s, *d, k);
            return result;
        default:
            break;
        }
    }
    const bool reals = depth == Depth::BP64D;
    for (int32_t z = 0; z < result->zsize(); ++z)
        for (int32_t y = 0; y < result->ysize(); ++y)
            for (int32_t x = 0; x < result->xsize(); ++x)
                copyVoxel(v, x / k, y / k, z, *result, x, y, z, reals);
    return result;
}

ZuVoxels& ZuLib::magnifyNearest(const ZuConstVoxels& src, ZuVoxels& dst) {
    const double sx = src.xsize(), sy = src.ysize(), sz = src.zsize();
    const int32_t dx = dst.xsize(), dy = dst.ysize(), dz = dst.zsize();
    const bool reals = src.depth() == Depth::BP64D && dst.depth() == Depth::BP64D;
    for (int32_t z = 0; z < dz; ++z) {
        const int32_t zz = jsem::d2i(sz * z / dz);
        for (int32_t y = 0; y < dy; ++y) {
            const int32_t yy = jsem::d2i(sy * y / dy);
            for (int32_t x = 0; x < dx; ++x) {
                const int32_t xx = jsem::d2i(sx * x / dx);
                if (src.checkIndex(xx, yy, zz)) copyVoxel(src, xx, yy, zz, dst, x, y, z, reals);
            }
        }
    }
    return dst;
}

} // namespace zupkg::tk::Stdlib
