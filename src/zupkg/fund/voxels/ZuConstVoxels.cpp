/*
 * Holds the depth names and the defaults an image class inherits from the read interface. A depth
 * and its name convert through one table indexed by the enum's ordinal. The limits follow from the
 * virtual depth() and the default view from the virtual directVoxels(), so overriding those two
 * changes the answers here as well.
 */
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

#include "jsem/Failure.hpp"

namespace zupkg::fund::voxels {

namespace {
// Must keep the order of the Depth enum, whose ordinals index it.
constexpr const char* kDepthNames[] = {"BP1", "BP8", "BP16", "BP32", "BP64D", "BPU"};
} // namespace

std::vector<ZuConstVoxels::Depth> ZuConstVoxels::values() {
    return {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP32, Depth::BP64D, Depth::BPU};
}

// The match is exact, so "bp8" or an empty name ends in the failure.
ZuConstVoxels::Depth ZuConstVoxels::valueOf(std::string_view name) {
    for (Depth d : values())
        if (name == kDepthNames[static_cast<int>(d)]) return d;
    throw jsem::InvalidArgument("No enum constant zupkg.fund.voxels.ZuConstVoxels.Depth." +
                                std::string(name));
}

int32_t ZuConstVoxels::maxLimitValue() const {
    switch (depth()) {
    case Depth::BP1:
        return 1;
    case Depth::BP8:
        return 127;
    case Depth::BP16:
        return 32767;
    case Depth::BP32:
        return 2147483647;
    default:
        return 0;
    }
}

int32_t ZuConstVoxels::minLimitValue() const {
    switch (depth()) {
    case Depth::BP8:
        return -128;
    case Depth::BP16:
        return -32768;
    case Depth::BP32:
        return INT32_MIN;
    default:
        return 0;
    }
}

std::optional<ZuConstVoxels::DirectView> ZuConstVoxels::directView() const {
    const std::optional<Direct> d = directVoxels();
    if (!d) return std::nullopt;
    // Covers the whole storage: no offset, its own sizes, and getValue reading without the
    // unsigned rule.
    return DirectView{*d, 0, 0, 0, d->xsize, d->ysize, d->zsize, false};
}

std::optional<std::pair<int32_t, int32_t>> ZuConstVoxels::rangeAsRead(bool) const {
    return std::nullopt;
}

std::string toString(ZuConstVoxels::Depth depth) {
    int k = static_cast<int>(depth);
    // A number cast from outside the enum, such as 9, gives "Depth(9)" instead of reading past the
    // table.
    if (k < 0 || k > static_cast<int>(ZuConstVoxels::Depth::BPU)) return "Depth(" + std::to_string(k) + ")";
    return kDepthNames[k];
}

std::ostream& operator<<(std::ostream& out, ZuConstVoxels::Depth depth) {
    return out << toString(depth);
}

} // namespace zupkg::fund::voxels
