// The native sum of squared differences of the outside library "ZuNLib"
// ("libZuNLib.so" on the loader's normal search path), bound at the first
// call. Its routine has the C type
//     int64_t ssd(const int16_t* a, int32_t aLength, const int16_t* b, int32_t bLength)
// and sums over the first aLength values of both.
#pragma once

#include <cstdint>
#include <vector>

#include "zupkg/fund/voxels/ZuLinerMemoryVoxelBuffer.hpp"

namespace zupkg::tk::Stdlib {

class ZuNLib final {
public:
    ZuNLib() = default;

    // A missing library raises jsem::LinkError at every call; a second
    // array shorter than the first raises an index failure.
    static int64_t ssd(const std::vector<int16_t>& a, const std::vector<int16_t>& b);
    // Loads the library like the array form, then raises an unsupported
    // operation failure: no native routine compares voxel buffers, and a
    // result of 0 would call any two buffers identical.
    static int64_t ssd(const fund::voxels::ZuLinerMemoryVoxelBuffer& a,
                       const fund::voxels::ZuLinerMemoryVoxelBuffer& b);
};

} // namespace zupkg::tk::Stdlib
