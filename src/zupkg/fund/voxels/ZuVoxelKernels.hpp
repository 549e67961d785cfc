// Typed loops over the in-memory values of images (ZuConstVoxels::Direct):
// copies, fills, value maps and extremes run once per depth pair over
// contiguous rows, without a virtual call per voxel. Each gives exactly what
// the per-voxel getValue / setValue loop gives: the same reading rule per
// depth (BP1 reads its bit mask, BP64D truncates with saturation) and the same
// storing rule (low bits kept, BP1 set by any non-zero value), z outermost and
// x innermost.
#pragma once

#include <cstdint>
#include <utility>

#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

namespace zupkg::fund::voxels {

class ZuVoxelKernels {
public:
    using Depth = ZuConstVoxels::Depth;
    using Direct = ZuConstVoxels::Direct;

    // The reading and storing rules of one depth, on a row of its values.
    struct Bits1 {
        using Elem = int8_t;
        static int32_t get(const Elem* row, int32_t x) { return row[x >> 3] & (1 << (x & 7)); }
        static int32_t getUnsigned(const Elem* row, int32_t x) { return get(row, x); }
        static void set(Elem* row, int32_t x, int32_t v) {
            auto mask = static_cast<uint8_t>(1u << (x & 7));
            auto& b = reinterpret_cast<uint8_t&>(row[x >> 3]);
            b = v != 0 ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
        }
    };
    struct Bits8 {
        using Elem = int8_t;
        static int32_t get(const Elem* row, int32_t x) { return row[x]; }
        static int32_t getUnsigned(const Elem* row, int32_t x) { return row[x] & 0xff; }
        static void set(Elem* row, int32_t x, int32_t v) {
            row[x] = static_cast<Elem>(static_cast<uint32_t>(v));
        }
    };
    struct Bits16 {
        using Elem = int16_t;
        static int32_t get(const Elem* row, int32_t x) { return row[x]; }
        static int32_t getUnsigned(const Elem* row, int32_t x) { return row[x] & 0xffff; }
        static void set(Elem* row, int32_t x, int32_t v) {
            row[x] = static_cast<Elem>(static_cast<uint32_t>(v));
        }
    };
    struct Bits32 {
        using Elem = int32_t;
        static int32_t get(const Elem* row, int32_t x) { return row[x]; }
        static int32_t getUnsigned(const Elem* row, int32_t x) { return row[x]; }
        static void set(Elem* row, int32_t x, int32_t v) { row[x] = v; }
    };
    struct Real64 {
        using Elem = double;
        // Toward zero, saturating, NaN as 0.
        static int32_t toInt(double v) {
            if (!(v == v)) return 0;
            if (v >= 2147483647.0) return INT32_MAX;
            if (v <= -2147483648.0) return INT32_MIN;
            return static_cast<int32_t>(v);
        }
        static int32_t get(const Elem* row, int32_t x) { return toInt(row[x]); }
        static int32_t getUnsigned(const Elem* row, int32_t x) { return get(row, x); }
        static void set(Elem* row, int32_t x, int32_t v) { row[x] = v; }
    };

    // Calls f with the rule type of the depth (BPU has none: f is not called).
    template <class F> static void dispatch(Depth depth, F&& f) {
        switch (depth) {
        case Depth::BP1:
            f(Bits1{});
            break;
        case Depth::BP8:
            f(Bits8{});
            break;
        case Depth::BP16:
            f(Bits16{});
            break;
        case Depth::BP32:
            f(Bits32{});
            break;
        case Depth::BP64D:
            f(Real64{});
            break;
        default:
            break;
        }
    }

    template <class R> static typename R::Elem* row(const Direct& v, int32_t z, int32_t y) {
        return static_cast<typename R::Elem*>(v.data) +
               (static_cast<int64_t>(z) * v.ysize + y) * static_cast<int64_t>(v.rowLength);
    }

    using DirectView = ZuConstVoxels::DirectView;

    // An image's own values as a view of themselves.
    static DirectView whole(const Direct& v) {
        return DirectView{v, 0, 0, 0, v.xsize, v.ysize, v.zsize, false};
    }

    // dst = src over the inclusive box, which both images hold; src read
    // unsigned when asked.
    static void copy(const Direct& src, bool unsignedValues, const Direct& dst, int32_t x0, int32_t x1,
                     int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
        copy(whole(src), unsignedValues, dst, x0, x1, y0, y1, z0, z1);
    }
    // The same from a view: what dst.setValue(x, y, z, src.getValue(x, y,
    // z)) gives (getUnsignedValue when asked), the box in the view's
    // coordinates and inside both.
    static void copy(const DirectView& src, bool unsignedValues, const Direct& dst, int32_t x0, int32_t x1,
                     int32_t y0, int32_t y1, int32_t z0, int32_t z1);
    // Whether a copy of src into a storage made anew may read src's memory
    // in bulk: src has it (its own values for a copy of doubles, else a
    // view), and it is not the memory `replaced` that the new storage
    // replaces, which the per-voxel copy would read as the new storage.
    static bool bulkReadable(const ZuConstVoxels& src, bool doubles, const void* replaced) {
        if (doubles) {
            const auto d = src.directVoxels();
            return d && d->data != replaced;
        }
        const auto v = src.directView();
        return v && v->storage.data != replaced;
    }
    // Doubles as they are, both images BP64D.
    static void copyDoubles(const Direct& src, const Direct& dst, int32_t x0, int32_t x1, int32_t y0,
                            int32_t y1, int32_t z0, int32_t z1);
    // Every voxel set to value.
    static void fill(const Direct& v, int32_t value);
    // Every voxel v replaced by f(v), v read as setValue / getValue see it.
    template <class F> static void transform(const Direct& v, F&& f) {
        dispatch(v.depth, [&](auto rule) {
            using R = decltype(rule);
            for (int32_t z = 0; z < v.zsize; ++z)
                for (int32_t y = 0; y < v.ysize; ++y) {
                    auto* r = row<R>(v, z, y);
                    for (int32_t x = 0; x < v.xsize; ++x)
                        R::set(r, x, f(R::get(r, x)));
                }
        });
    }
    // The smallest and largest value; the image holds at least one voxel.
    static std::pair<int32_t, int32_t> minMax(const Direct& v) { return minMax(whole(v)); }
    // The smallest and largest value the view's getValue gives over its box.
    static std::pair<int32_t, int32_t> minMax(const DirectView& v);
};

} // namespace zupkg::fund::voxels
