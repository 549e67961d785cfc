#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zupkg::fund::voxels {

namespace {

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
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t y = y0; y <= y1; ++y)
            std::memmove(row<Real64>(dst, z, y) + x0, row<Real64>(src, z, y) + x0,
                         sizeof(double) * (static_cast<size_t>(x1) - x0 + 1));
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
