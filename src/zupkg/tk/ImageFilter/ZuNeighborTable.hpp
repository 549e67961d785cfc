// The (dx, dy, dz) neighbour tables of the voxel filters. The order of the
// offsets decides which neighbour counts first. Tables are shared read-only;
// a missing table (nullptr) is a null failure where it is first needed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "jsem/Failure.hpp"

namespace zupkg::tk::ImageFilter {

using ZuNeighborOffset = std::array<int32_t, 3>;
using ZuNeighborOffsets = std::vector<ZuNeighborOffset>;
using ZuNeighborTable = std::shared_ptr<const ZuNeighborOffsets>;

// The table's offsets; a null failure without a table.
inline const ZuNeighborOffsets& neighborOffsets(const ZuNeighborTable& table) {
    if (!table) throw jsem::NullReference("neighbour table");
    return *table;
}

} // namespace zupkg::tk::ImageFilter
