// Row-wise voxel access for the grey-level filter loops: over an image's array in memory, one
// inline read or write per voxel with the depth's own rule, or through the
// image's virtual getValue / setValue when it has no array. A loop written
// once against either gives the same values; callers keep their positions
// inside the image on the array path (the virtual path checks them itself).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::tk::ImageFilter::access {

using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxelKernels;
using fund::voxels::ZuVoxels;

template <class R> struct ArrayAccess {
    typename R::Elem* data;
    int64_t rowLength;
    int64_t ysize;
    typename R::Elem* rowOf(int32_t y, int32_t z) const { return data + (z * ysize + y) * rowLength; }
    int32_t get(int32_t x, int32_t y, int32_t z) const { return R::get(rowOf(y, z), x); }
    void set(int32_t x, int32_t y, int32_t z, int32_t v) const { R::set(rowOf(y, z), x, v); }
};

struct ReadVirtual {
    const ZuConstVoxels* v;
    int32_t get(int32_t x, int32_t y, int32_t z) const { return v->getValue(x, y, z); }
};

struct WriteVirtual {
    ZuVoxels* v;
    int32_t get(int32_t x, int32_t y, int32_t z) const { return v->getValue(x, y, z); }
    void set(int32_t x, int32_t y, int32_t z, int32_t value) const { v->setValue(x, y, z, value); }
};

// The array of an image when it has one of a depth with a rule.
inline std::optional<ZuConstVoxels::Direct> arrayOf(const ZuConstVoxels& v) {
    auto d = v.directVoxels();
    if (d && d->depth == ZuConstVoxels::Depth::BPU) return std::nullopt;
    return d;
}

// f(access) with the fastest access src offers for reading.
template <class F> void reading(const ZuConstVoxels& src, F&& f) {
    if (const auto d = arrayOf(src)) {
        ZuVoxelKernels::dispatch(d->depth, [&](auto rule) {
            using R = decltype(rule);
            f(ArrayAccess<R>{static_cast<typename R::Elem*>(d->data), d->rowLength, d->ysize});
        });
        return;
    }
    f(ReadVirtual{&src});
}

// The same for reading and writing.
template <class F> void writing(ZuVoxels& dst, F&& f) {
    if (const auto d = arrayOf(dst)) {
        ZuVoxelKernels::dispatch(d->depth, [&](auto rule) {
            using R = decltype(rule);
            f(ArrayAccess<R>{static_cast<typename R::Elem*>(d->data), d->rowLength, d->ysize});
        });
        return;
    }
    f(WriteVirtual{&dst});
}

template <class R> ArrayAccess<R> arrayAccess(const ZuConstVoxels::Direct& d) {
    return {static_cast<typename R::Elem*>(d.data), d.rowLength, d.ysize};
}

// The array of an image the filter made itself (in memory, always with one).
template <class R> ArrayAccess<R> ownArray(const ZuConstVoxels& v) {
    const auto d = arrayOf(v);
    // Only an image without voxels has none, and no loop touches it.
    if (!d) return {nullptr, 0, 0};
    return arrayAccess<R>(*d);
}

// f(in, out...) for new images of src's depth: one rule for all of them,
// and src's own array when it has one of that depth.
template <class F, class... Out> void readingInto(const ZuConstVoxels& src, F&& f, const Out&... outs) {
    const auto d = arrayOf(src);
    const auto depth = [&](const auto& first, const auto&...) { return first.depth(); }(outs...);
    ZuVoxelKernels::dispatch(depth, [&](auto rule) {
        using R = decltype(rule);
        if (d && d->depth == depth)
            f(arrayAccess<R>(*d), ownArray<R>(outs)...);
        else
            f(ReadVirtual{&src}, ownArray<R>(outs)...);
    });
}

// f(out) over a new image's array.
template <class F> void intoOwn(const ZuConstVoxels& out, F&& f) {
    ZuVoxelKernels::dispatch(out.depth(), [&](auto rule) { f(ownArray<decltype(rule)>(out)); });
}

} // namespace zupkg::tk::ImageFilter::access
