// Point operations between two voxel images, value by value over their
// common extent, the operation chosen by a mode number or a word.
#pragma once

#include <cstdint>
#include <string_view>

#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::tk::ImageFilter {

class ZuPrimop final {
public:
    ZuPrimop() = delete;

    static constexpr int32_t MODE_NULL = 0;
    static constexpr int32_t MODE_ADD = 1;
    static constexpr int32_t MODE_SUB = 2;
    static constexpr int32_t MODE_MUL = 3;
    static constexpr int32_t MODE_DIV = 4;
    static constexpr int32_t MODE_SURPLUS = 5;
    static constexpr int32_t MODE_AND = 6;
    static constexpr int32_t MODE_OR = 7;

    // img1 = img1 (mode) img2 over the smaller extent on each axis, z outer,
    // x inner, in 32-bit wrapping arithmetic; other modes change nothing. A
    // zero divisor (modes 4 and 5) is jsem::ArithmeticError, the voxels
    // before it already combined.
    static fund::voxels::ZuVoxels& primop(int32_t mode, fund::voxels::ZuVoxels& img1,
                                          const fund::voxels::ZuConstVoxels& img2);
    // The mode of a word, ignoring case: add.., sub.., mul.., div.., sur..,
    // and, or; MODE_NULL otherwise. A null name is jsem::NullReference.
    static int32_t string2mode(const char* name);
    static int32_t string2mode(std::string_view name);
};

} // namespace zupkg::tk::ImageFilter
