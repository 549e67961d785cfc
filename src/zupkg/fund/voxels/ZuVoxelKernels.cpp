#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "jsem/Parallel.hpp"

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
void copyRows(const ZuConstVoxels::DirectView& src, const ZuConstVoxels::Direct& dst, int32_t x0, int32_t x1,
              int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
    using K = ZuVoxelKernels;
    // Same width, same bits: a value read and stored again is the value
    // itself (an unsigned read keeps the low bits that are stored back).
    constexpr bool sameBits =
        std::is_same_v<S, D> && !std::is_same_v<S, K::Bits1> && !std::is_same_v<S, K::Real64>;
    const int32_t ox = src.x0;
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t y = y0; y <= y1; ++y) {
            const auto* s = K::row<S>(src.storage, z + src.z0, y + src.y0);
            auto* d = K::row<D>(dst, z, y);
            if constexpr (sameBits) {
                std::memmove(d + x0, s + ox + x0, sizeof(*d) * (static_cast<size_t>(x1) - x0 + 1));
            } else {
                for (int32_t x = x0; x <= x1; ++x)
                    D::set(d, x, Unsigned ? S::getUnsigned(s, x + ox) : S::get(s, x + ox));
            }
        }
}

// The value type whose order is that of the reading rule, for the depths
// whose read is a plain widening of the stored element.
template <class R, bool Unsigned> struct Ordered { using type = void; };
template <bool Unsigned> struct Ordered<ZuVoxelKernels::Bits8, Unsigned> {
    using type = std::conditional_t<Unsigned, uint8_t, int8_t>;
};
template <bool Unsigned> struct Ordered<ZuVoxelKernels::Bits16, Unsigned> {
    using type = std::conditional_t<Unsigned, uint16_t, int16_t>;
};
template <bool Unsigned> struct Ordered<ZuVoxelKernels::Bits32, Unsigned> { using type = int32_t; };

// The smallest and largest value over the view's rows first .. last - 1,
// counted slice by slice (row z * ysize + y).
template <class R, bool Unsigned>
std::pair<int32_t, int32_t> minMaxOf(const ZuConstVoxels::DirectView& v, int64_t first, int64_t last) {
    using K = ZuVoxelKernels;
    using V = typename Ordered<R, Unsigned>::type;
    auto read = [](const typename R::Elem* r, int32_t x) {
        return Unsigned ? R::getUnsigned(r, x) : R::get(r, x);
    };
    auto rowAt = [&](int64_t i) {
        return K::row<R>(v.storage, static_cast<int32_t>(i / v.ysize) + v.z0,
                         static_cast<int32_t>(i % v.ysize) + v.y0);
    };
    const int32_t ox = v.x0;
    if constexpr (std::is_void_v<V>) {
        int32_t lo = read(rowAt(first), ox);
        int32_t hi = lo;
        for (int64_t i = first; i < last; ++i) {
            const auto* r = rowAt(i);
            for (int32_t x = 0; x < v.xsize; ++x) {
                const int32_t value = read(r, x + ox);
                lo = std::min(lo, value);
                hi = std::max(hi, value);
            }
        }
        return {lo, hi};
    } else {
        // The elements themselves, in the type that orders them as read: a
        // loop the compiler keeps in vector registers.
        V lo = std::numeric_limits<V>::max();
        V hi = std::numeric_limits<V>::min();
        for (int64_t i = first; i < last; ++i) {
            const V* r = reinterpret_cast<const V*>(rowAt(i)) + ox;
            for (int32_t x = 0; x < v.xsize; ++x) {
                lo = r[x] < lo ? r[x] : lo;
                hi = r[x] > hi ? r[x] : hi;
            }
        }
        return {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
    }
}

// Views of at least this many voxels a thread are scanned on several
// threads, in runs of whole rows; the smallest and largest of the runs'
// results are those of the whole, whatever the split.
constexpr int64_t kVoxelsPerScanThread = int64_t{4} << 20;
constexpr int kMaxScanThreads = 8;

} // namespace

void ZuVoxelKernels::copy(const DirectView& src, bool unsignedValues, const Direct& dst, int32_t x0,
                          int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
    if (x0 > x1 || y0 > y1 || z0 > z1) return;
    const bool readUnsigned = unsignedValues || src.unsignedValues;
    dispatch(src.storage.depth, [&](auto s) {
        dispatch(dst.depth, [&](auto d) {
            using S = decltype(s);
            using D = decltype(d);
            if (readUnsigned)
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

std::pair<int32_t, int32_t> ZuVoxelKernels::minMax(const DirectView& v) {
    const int64_t rows = static_cast<int64_t>(v.ysize) * v.zsize;
    const int64_t voxels = rows * v.xsize;
    const size_t pieces = voxels < 2 * kVoxelsPerScanThread || rows < 2
                              ? 1
                              : static_cast<size_t>(std::clamp<int64_t>(
                                    std::min<int64_t>(voxels / kVoxelsPerScanThread, rows), 1,
                                    std::min(jsem::availableProcessors(), kMaxScanThreads)));
    std::vector<std::pair<int32_t, int32_t>> found(pieces);
    dispatch(v.storage.depth, [&](auto rule) {
        using R = decltype(rule);
        auto scan = [&](size_t p) {
            const int64_t first = rows * static_cast<int64_t>(p) / static_cast<int64_t>(pieces);
            const int64_t last = rows * static_cast<int64_t>(p + 1) / static_cast<int64_t>(pieces);
            found[p] =
                v.unsignedValues ? minMaxOf<R, true>(v, first, last) : minMaxOf<R, false>(v, first, last);
        };
        if (pieces == 1)
            scan(0);
        else
            jsem::runPieces(pieces, scan);
    });
    std::pair<int32_t, int32_t> result = found[0];
    for (const auto& [lo, hi] : found) {
        result.first = std::min(result.first, lo);
        result.second = std::max(result.second, hi);
    }
    return result;
}

} // namespace zupkg::fund::voxels
