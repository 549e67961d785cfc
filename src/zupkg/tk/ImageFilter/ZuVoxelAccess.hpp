// Value access for the filters' hot loops: an image's own in-memory values
// when it offers them (ZuConstVoxels::directVoxels), its virtual accessors
// otherwise. Both give exactly what getValue / setValue give.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::tk::ImageFilter::access {

using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxelKernels;
using fund::voxels::ZuVoxels;

inline bool boxInside(const ZuConstVoxels& v, int64_t x0, int64_t y0, int64_t z0, int64_t x1, int64_t y1,
                      int64_t z1) {
    return x0 >= 0 && y0 >= 0 && z0 >= 0 && x1 < v.xsize() && y1 < v.ysize() && z1 < v.zsize();
}

// Calls f(value) for every voxel of the inclusive box, z outermost and x
// innermost. A box outside the image reads through getValue, which fails
// as the image does.
template <class F>
void forEachValue(const ZuConstVoxels& v, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                  int32_t z1, F&& f) {
    if (x1 < x0 || y1 < y0 || z1 < z0) return;
    auto d = v.directVoxels();
    if (d && boxInside(v, x0, y0, z0, x1, y1, z1) && d->depth != ZuConstVoxels::Depth::BPU) {
        ZuVoxelKernels::dispatch(d->depth, [&](auto rule) {
            using R = decltype(rule);
            for (int32_t z = z0; z <= z1; ++z)
                for (int32_t y = y0; y <= y1; ++y) {
                    const auto* row = ZuVoxelKernels::row<R>(*d, z, y);
                    for (int32_t x = x0; x <= x1; ++x)
                        f(R::get(row, x));
                }
        });
        return;
    }
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                f(v.getValue(x, y, z));
}

// Every value of the image, x fastest.
inline std::vector<int32_t> readAll(const ZuConstVoxels& v) {
    std::vector<int32_t> out;
    out.reserve(static_cast<size_t>(v.xsize()) * static_cast<size_t>(v.ysize()) *
                static_cast<size_t>(v.zsize()));
    forEachValue(v, 0, 0, 0, v.xsize() - 1, v.ysize() - 1, v.zsize() - 1,
                 [&](int32_t value) { out.push_back(value); });
    return out;
}

// Single-voxel reads and writes that skip the virtual call on in-memory
// images; positions outside the image go to the image's own accessors.
class Reader {
public:
    explicit Reader(const ZuConstVoxels& v) : v_(v), d_(v.directVoxels()) {
        if (d_ && d_->depth == ZuConstVoxels::Depth::BPU) d_.reset();
    }
    int32_t get(int32_t x, int32_t y, int32_t z) const {
        if (!d_ || !inside(x, y, z)) return v_.getValue(x, y, z);
        int32_t r = 0;
        ZuVoxelKernels::dispatch(d_->depth, [&](auto rule) {
            using R = decltype(rule);
            r = R::get(ZuVoxelKernels::row<R>(*d_, z, y), x);
        });
        return r;
    }

protected:
    bool inside(int32_t x, int32_t y, int32_t z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < d_->xsize && y < d_->ysize && z < d_->zsize;
    }
    const ZuConstVoxels& v_;
    std::optional<ZuConstVoxels::Direct> d_;
};

class Writer : public Reader {
public:
    explicit Writer(ZuVoxels& v) : Reader(v), w_(v) {}
    void set(int32_t x, int32_t y, int32_t z, int32_t value) {
        if (!d_ || !inside(x, y, z)) {
            w_.setValue(x, y, z, value);
            return;
        }
        ZuVoxelKernels::dispatch(d_->depth, [&](auto rule) {
            using R = decltype(rule);
            R::set(ZuVoxelKernels::row<R>(*d_, z, y), x, value);
        });
    }

private:
    ZuVoxels& w_;
};

} // namespace zupkg::tk::ImageFilter::access
