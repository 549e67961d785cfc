/*
 * Combines two voxel images value by value into the first one, and turns operation words into the
 * mode numbers that select the operation. A caller usually passes a word through string2mode and
 * hands the result to primop, which checks the mode once, limits the loops to the common extent
 * and lets combine calculate each voxel. An unknown word becomes MODE_NULL, which primop answers
 * by returning the first image untouched.
 */
#include "zupkg/tk/ImageFilter/ZuPrimop.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "jsem/Arith.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"

namespace zupkg::tk::ImageFilter {

namespace {

// The default branch is reached only for MODE_OR, since primop filters the mode beforehand. These
// numbers are one higher than the matching codes of ZuPixelFilter::primop: 1 adds here but
// subtracts there.
int32_t combine(int32_t mode, int32_t a, int32_t b) {
    const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (mode) {
    case ZuPrimop::MODE_ADD:
        return static_cast<int32_t>(ua + ub);
    case ZuPrimop::MODE_SUB:
        return static_cast<int32_t>(ua - ub);
    case ZuPrimop::MODE_MUL:
        return static_cast<int32_t>(ua * ub);
    case ZuPrimop::MODE_DIV:
        return jsem::idiv(a, b);
    case ZuPrimop::MODE_SURPLUS:
        return jsem::irem(a, b);
    case ZuPrimop::MODE_AND:
        return a & b;
    default:
        return a | b;
    }
}

} // namespace

fund::voxels::ZuVoxels& ZuPrimop::primop(int32_t mode, fund::voxels::ZuVoxels& img1,
                                         const fund::voxels::ZuConstVoxels& img2) {
    // Works as a range test because the modes run from 1 to 7 without a gap.
    if (mode < MODE_ADD || mode > MODE_OR) return img1;
    const int32_t X = std::min(img1.xsize(), img2.xsize());
    const int32_t Y = std::min(img1.ysize(), img2.ysize());
    const int32_t Z = std::min(img1.zsize(), img2.zsize());
    for (int32_t z = 0; z < Z; ++z)
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t x = 0; x < X; ++x)
                img1.setValue(x, y, z, combine(mode, img1.getValue(x, y, z), img2.getValue(x, y, z)));
    return img1;
}

int32_t ZuPrimop::string2mode(const char* name) {
    // Must come before the conversion, as building a string_view from a null pointer is undefined.
    if (!name) throw jsem::NullReference("string2mode: no name");
    return string2mode(std::string_view(name));
}

int32_t ZuPrimop::string2mode(std::string_view name) {
    // Compiled once; tried in this order, the first whole match decides.
    static const std::array<std::pair<std::shared_ptr<const jsem::Regex>, int32_t>, 7> modes{{
        {jsem::Regex::compile("(?i)add.*"), MODE_ADD},
        {jsem::Regex::compile("(?i)sub.*"), MODE_SUB},
        {jsem::Regex::compile("(?i)mul.*"), MODE_MUL},
        {jsem::Regex::compile("(?i)div.*"), MODE_DIV},
        {jsem::Regex::compile("(?i)sur.*"), MODE_SURPLUS},
        {jsem::Regex::compile("(?i)and"), MODE_AND},
        {jsem::Regex::compile("(?i)or"), MODE_OR},
    }};
    // The whole word has to match, so "Subtract" gives MODE_SUB through its open ending, while
    // "android" fits neither add.* nor and and falls through to MODE_NULL.
    for (const auto& [re, mode] : modes)
        if (re->matches(name)) return mode;
    return MODE_NULL;
}

} // namespace zupkg::tk::ImageFilter
