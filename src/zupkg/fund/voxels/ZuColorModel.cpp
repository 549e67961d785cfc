/*
 * Reduces each channel mask to the shift and largest value that the header's scaling works with.
 */
#include "zupkg/fund/voxels/ZuColorModel.hpp"

#include <bit>

#include "jsem/Failure.hpp"

namespace zupkg::fund::voxels {

ZuColorModel::Channel::Channel(uint32_t m) : mask(m) {
    // A zero mask has 32 trailing zeros, and shifting a 32-bit word by 32 is undefined.
    if (m == 0) return;
    shift = std::countr_zero(m);
    // Mask 0xF800 gives shift 11 and max 31; 31 & 32 is 0, so it passes.
    max = m >> shift;
    // A mask with a gap would scale nonsense.
    if ((max & (max + 1)) != 0) throw jsem::InvalidArgument("colour mask is not contiguous");
}

ZuColorModel::ZuColorModel(int32_t bits, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                           uint32_t alphaMask)
    : bits_(bits), red_(redMask), green_(greenMask), blue_(blueMask), alpha_(alphaMask) {}

} // namespace zupkg::fund::voxels
