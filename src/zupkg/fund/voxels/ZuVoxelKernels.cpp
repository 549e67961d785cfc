#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zupkg::fund::voxels {

namespace {

// Copies the box row by row, or as one block where whole rows (and whole
// slices) lie next to one another in both images.
template <class E> E* rowOf(const ZuConstVoxels::Direct& v, int32_t z, int32_t y) {
    return static_cast<E*>(v.data) +
           (static_cast<int64_t>(z) * v.ysize + y) * static_cast<int64_t>(v.rowLength);
}

template <class E>
void moveBlock(const ZuConstVoxels::Direct& src, const ZuConstVoxels::Direct& dst, int32_t x0, int32_t x1,
               int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
    bool wholeRows = x0 == 0 && x1 == src.xsize - 1 && x1 == dst.xsize - 1 && src.rowLength == src.xsize &&
                     dst.rowLength == dst.xsize;
    if (wholeRows) {
        bool wholeSlices = y0 == 0 && y1 == src.ysize - 1 && y1 == dst.ysize - 1;
        size_t rowBytes = sizeof(E) * static_cast<size_t>(src.xsize);
        if (wholeSlices) {
            std::memmove(rowOf<E>(dst, z0, 0), rowOf<E>(src, z0, 0),
                         rowBytes * static_cast<size_t>(src.ysize) * (static_cast<size_t>(z1) - z0 + 1));
            return;
        }
        for (int32_t z = z0; z <= z1; ++z)
            std::memmove(rowOf<E>(dst, z, y0), rowOf<E>(src, z, y0),
                         rowBytes * (static_cast<size_t>(y1) - y0 + 1));
        return;
    }
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t y = y0; y <= y1; ++y)
            std::memmove(rowOf<E>(dst, z, y) + x0, rowOf<E>(src, z, y) + x0,
                         sizeof(E) * (static_cast<size_t>(x1) - x0 + 1));
}

template <class S, class D, bool Unsigned>
void copyRows(const ZuConstVoxels::Direct& src, const ZuConstVoxels::Direct& dst, int32_t x0, int32_t x1,
              int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
    using K = ZuVoxelKernels;
    // Same width, same bits: a value read and stored again is the value
    // itself (an unsigned read keeps the low bits that are stored back).
    constexpr bool sameBits =
        std::is_same_v<S, D> && !std::is_same_v<S, K::Bits1> && !std::is_same_v<S, K::Real64>;
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t y = y0; y <= y1; ++y) {
            const auto* s = K::row<S>(src, z, y);
            auto* d = K::row<D>(dst, z, y);
            if constexpr (sameBits) {
                std::memmove(d + x0, s + x0, sizeof(*d) * (static_cast<size_t>(x1) - x0 + 1));
            } else {
                for (int32_t x = x0; x <= x1; ++x)
                    D::set(d, x, Unsigned ? S::getUnsigned(s, x) : S::get(s, x));
            }
        }
}

} // namespace

void ZuVoxelKernels::copy(const Direct& src, bool unsignedValues, const Direct& dst, int32_t x0, int32_t x1,
                          int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
    if (x0 > x1 || y0 > y1 || z0 > z1) return;
    dispatch(src.depth, [&](auto s) {
        dispatch(dst.depth, [&](auto d) {
            using S = decltype(s);
            using D = decltype(d);
            if (unsignedValues)
                copyRows<S, D, true>(src, dst, x0, x1, y0, y1, z0, z1);
            else
                copyRows<S, D, false>(src, dst, x0, x1, y0, y1, z0, z1);
        });
    });
}

void ZuVoxelKernels::copyDoubles(const Direct& src, const Direct& dst, int32_t x0, int32_t x1, int32_t y0,
                                 int32_t y1, int32_t z0, int32_t z1) {
    if (x0 > x1 || y0 > y1 || z0 > z1) return;
    moveBlock<double>(src, dst, x0, x1, y0, y1, z0, z1);
}

void ZuVoxelKernels::fill(const Direct& v, int32_t value) {
    dispatch(v.depth, [&](auto rule) {
        using R = decltype(rule);
        for (int32_t z = 0; z < v.zsize; ++z)
            for (int32_t y = 0; y < v.ysize; ++y) {
                auto* r = row<R>(v, z, y);
                if constexpr (std::is_same_v<R, Bits1>) {
                    // Whole bytes at once; the bits of the last byte beyond
                    // xsize stay as they are.
                    int32_t whole = v.xsize / 8;
                    std::memset(r, value != 0 ? 0xff : 0, static_cast<size_t>(whole));
                    for (int32_t x = whole * 8; x < v.xsize; ++x)
                        R::set(r, x, value);
                } else {
                    typename R::Elem e{};
                    R::set(&e, 0, value);
                    std::fill_n(r, v.xsize, e);
                }
            }
    });
}

std::pair<int32_t, int32_t> ZuVoxelKernels::minMax(const Direct& v) {
    std::pair<int32_t, int32_t> result{0, 0};
    dispatch(v.depth, [&](auto rule) {
        using R = decltype(rule);
        int32_t lo = R::get(row<R>(v, 0, 0), 0);
        int32_t hi = lo;
        for (int32_t z = 0; z < v.zsize; ++z)
            for (int32_t y = 0; y < v.ysize; ++y) {
                const auto* r = row<R>(v, z, y);
                for (int32_t x = 0; x < v.xsize; ++x) {
                    int32_t value = R::get(r, x);
                    lo = std::min(lo, value);
                    hi = std::max(hi, value);
                }
            }
        result = {lo, hi};
    });
    return result;
}

} // namespace zupkg::fund::voxels
