// Typed access to the current slice of a pixel image for the filter loops.
//
// A filter is written once as a template over a reader and a writer;
// withReader / withWriter hand it the typed one for in-memory storage of the
// common depths and the virtual accessors otherwise. The typed access reads
// and writes the storage itself, so a filter whose destination is its source
// sees its own writes exactly as the accessors would show them.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "jsem/Casts.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"

namespace zupkg::tk::ImageFilter::pixelaccess {

using fund::pixels::ZuConstPixels;
using fund::pixels::ZuPixels;
using Kernels = fund::voxels::ZuVoxelKernels;
using Depth = fund::voxels::ZuConstVoxels::Depth;

// floor(v + 0.5) as a 64-bit integer, its low 32 bits kept (+Inf gives -1).
inline int32_t halfUp(double v) {
    return jsem::l2i(jsem::d2l(std::floor(v + 0.5)));
}

// Nearest with halves to even, then toward zero, saturating, NaN as 0.
inline int32_t rintInt(double v) {
    return jsem::d2i(std::nearbyint(v));
}

// Whether two images are one object, so that writes to one show in the other.
inline bool sameImage(const ZuConstPixels& a, const ZuConstPixels& b) {
    if (dynamic_cast<const void*>(&a) == dynamic_cast<const void*>(&b)) return true;
    auto da = a.directVoxels();
    auto db = b.directVoxels();
    return da && db && da->data == db->data;
}

// getValue / getDoubleValue / setValue / setDoubleValue over a row-major
// array of one depth's storage.
template <class R> struct Typed {
    using Elem = typename R::Elem;
    Elem* base;
    int64_t stride;

    Elem* row(int32_t y) const { return base + y * stride; }
    int32_t get(int32_t x, int32_t y) const { return R::get(row(y), x); }
    int32_t getUnsigned(int32_t x, int32_t y) const { return R::getUnsigned(row(y), x); }
    double getDouble(int32_t x, int32_t y) const {
        if constexpr (std::is_same_v<R, Kernels::Real64>)
            return row(y)[x];
        else
            return std::bit_cast<float>(R::get(row(y), x));
    }
    void set(int32_t x, int32_t y, int32_t v) const { R::set(row(y), x, v); }
    void setDouble(int32_t x, int32_t y, double v) const {
        if constexpr (std::is_same_v<R, Kernels::Real64>)
            row(y)[x] = v;
        else
            R::set(row(y), x, std::bit_cast<int32_t>(static_cast<float>(v)));
    }
};

struct VirtualReader {
    const ZuConstPixels* p;
    int32_t get(int32_t x, int32_t y) const { return p->getValue(x, y); }
    int32_t getUnsigned(int32_t x, int32_t y) const { return p->getUnsignedValue(x, y); }
    double getDouble(int32_t x, int32_t y) const { return p->getDoubleValue(x, y); }
};

struct VirtualWriter {
    ZuPixels* p;
    void set(int32_t x, int32_t y, int32_t v) const { p->setValue(x, y, v); }
    void setDouble(int32_t x, int32_t y, double v) const { p->setDoubleValue(x, y, v); }
};

// The storage of the current slice when the image's own accessors are
// exactly its values and the slice exists.
inline std::optional<ZuConstPixels::Direct> sliceOf(const ZuConstPixels& p) {
    // An image without pixels may have no storage to show; nothing is read anyway.
    if (p.xsize() <= 0 || p.ysize() <= 0) return std::nullopt;
    auto d = p.directVoxels();
    if (!d) return std::nullopt;
    const int32_t z = p.currentZ();
    if (z < 0 || z >= d->zsize || d->xsize != p.xsize() || d->ysize != p.ysize()) return std::nullopt;
    return d;
}

template <class R> Typed<R> typedOf(const ZuConstPixels::Direct& d, int32_t z) {
    return Typed<R>{Kernels::row<R>(d, z, 0), d.rowLength};
}

template <class F> decltype(auto) withReader(const ZuConstPixels& p, F&& f) {
    if (auto d = sliceOf(p)) {
        const int32_t z = p.currentZ();
        switch (d->depth) {
        case Depth::BP8:
            return f(typedOf<Kernels::Bits8>(*d, z));
        case Depth::BP16:
            return f(typedOf<Kernels::Bits16>(*d, z));
        case Depth::BP32:
            return f(typedOf<Kernels::Bits32>(*d, z));
        case Depth::BP64D:
            return f(typedOf<Kernels::Real64>(*d, z));
        default:
            break;
        }
    }
    return f(VirtualReader{&p});
}

template <class F> decltype(auto) withWriter(ZuPixels& p, F&& f) {
    if (auto d = sliceOf(p)) {
        const int32_t z = p.currentZ();
        switch (d->depth) {
        case Depth::BP8:
            return f(typedOf<Kernels::Bits8>(*d, z));
        case Depth::BP16:
            return f(typedOf<Kernels::Bits16>(*d, z));
        case Depth::BP32:
            return f(typedOf<Kernels::Bits32>(*d, z));
        case Depth::BP64D:
            return f(typedOf<Kernels::Real64>(*d, z));
        default:
            break;
        }
    }
    return f(VirtualWriter{&p});
}

// Both at once: f(reader, writer).
template <class F> decltype(auto) withReaderWriter(const ZuConstPixels& src, ZuPixels& dst, F&& f) {
    return withReader(
        src, [&](auto reader) { return withWriter(dst, [&](auto writer) { return f(reader, writer); }); });
}

} // namespace zupkg::tk::ImageFilter::pixelaccess
