// Point operations between volumes of ZuVoxelFilter.
#include <cstdint>
#include <string>

#include "jsem/Arith.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

namespace zupkg::tk::ImageFilter {

namespace {

// Applies one integer operation, chosen by a mode number, voxel by voxel to a pair of volumes and
// leaves the result in the first. combine does the arithmetic for one pair of values and reports
// whether it knows the mode; primop uses that report once to test the mode, then compares the
// sizes, then loops. Sums, differences and products run in uint32_t, so an overflow wraps modulo
// 2^32 instead of being undefined. The negative modes are modes 1 and 3 with the operands swapped.
bool combine(int32_t mode, int32_t a, int32_t b, int32_t& out) {
    const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (mode) {
    case 0:
        out = static_cast<int32_t>(ua + ub);
        return true;
    case 1:
        out = static_cast<int32_t>(ua - ub);
        return true;
    case 2:
        out = static_cast<int32_t>(ua * ub);
        return true;
    case 3:
        out = jsem::idiv(a, b);
        return true;
    case 4:
        out = jsem::irem(a, b);
        return true;
    case 5:
        out = a & b;
        return true;
    case 6:
        out = a | b;
        return true;
    case -1:
        out = static_cast<int32_t>(ub - ua);
        return true;
    case -3:
        out = jsem::idiv(b, a);
        return true;
    default:
        return false;
    }
}

} // namespace

fund::voxels::ZuVoxels& ZuVoxelFilter::primop(int32_t mode, fund::voxels::ZuVoxels& v,
                                              const fund::voxels::ZuConstVoxels& w) {
    int32_t probe = 0;
    // Operands 1 and 1 keep this trial clear of a zero divisor. An unknown mode returns v
    // unchanged, even when w is too small.
    if (!combine(mode, 1, 1, probe)) return v;
    if (w.xsize() < v.xsize() || w.ysize() < v.ysize() || w.zsize() < v.zsize())
        throw jsem::IndexError("primop: the second image of " + std::to_string(w.xsize()) + " x " +
                               std::to_string(w.ysize()) + " x " + std::to_string(w.zsize()) +
                               " voxels is smaller than the first of " + std::to_string(v.xsize()) + " x " +
                               std::to_string(v.ysize()) + " x " + std::to_string(v.zsize()));
    for (int32_t x = 0; x < v.xsize(); ++x)
        for (int32_t y = 0; y < v.ysize(); ++y)
            for (int32_t z = 0; z < v.zsize(); ++z) {
                int32_t r = 0;
                combine(mode, v.getValue(x, y, z), w.getValue(x, y, z), r);
                v.setValue(x, y, z, r);
            }
    return v;
}

} // namespace zupkg::tk::ImageFilter
