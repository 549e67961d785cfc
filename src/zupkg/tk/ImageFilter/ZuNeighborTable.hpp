// The (dx, dy, dz) neighbour tables of the voxel filters. The order of the
// offsets decides which neighbour counts first. Tables are shared read-only;
// a missing table (nullptr) is a null failure where it is first needed.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "jsem/Failure.hpp"

namespace zupkg::tk::ImageFilter {

using ZuNeighborOffset = std::array<int32_t, 3>;
using ZuNeighborOffsets = std::vector<ZuNeighborOffset>;
using ZuNeighborTable = std::shared_ptr<const ZuNeighborOffsets>;

// A new table of the offsets, in their order.
inline std::shared_ptr<ZuNeighborOffsets> makeNeighborTable(std::initializer_list<ZuNeighborOffset> offsets) {
    return std::make_shared<ZuNeighborOffsets>(offsets);
}

// A new table of the offsets other than (0, 0, 0) with |dx| + |dy| + |dz| up
// to maxLength (each component -1, 0 or 1), in increasing (dx, dy, dz) order.
inline std::shared_ptr<ZuNeighborOffsets> makeNeighborCube(int32_t maxLength) {
    auto t = std::make_shared<ZuNeighborOffsets>();
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dz = -1; dz <= 1; ++dz) {
                int32_t len = (dx != 0) + (dy != 0) + (dz != 0);
                if (len != 0 && len <= maxLength) t->push_back({dx, dy, dz});
            }
    return t;
}

// The table's offsets; a null failure without a table.
inline const ZuNeighborOffsets& neighborOffsets(const ZuNeighborTable& table) {
    if (!table) throw jsem::NullReference("neighbour table");
    return *table;
}

} // namespace zupkg::tk::ImageFilter
