// Neighbour tables, labelling and regions of ZuVoxelFilter.
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

namespace zupkg::tk::ImageFilter {

namespace {

std::shared_ptr<ZuNeighborOffsets> table(std::initializer_list<ZuNeighborOffset> offsets) {
    return std::make_shared<ZuNeighborOffsets>(offsets);
}

// The offsets in increasing (dx, dy, dz) order whose city-block length is
// at most maxLength (0 excluded).
std::shared_ptr<ZuNeighborOffsets> orderedCube(int32_t maxLength) {
    auto t = std::make_shared<ZuNeighborOffsets>();
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dz = -1; dz <= 1; ++dz) {
                int32_t len = (dx != 0) + (dy != 0) + (dz != 0);
                if (len != 0 && len <= maxLength) t->push_back({dx, dy, dz});
            }
    return t;
}

} // namespace

const ZuNeighborTable ZuVoxelFilter::LABEL3D_NEIGHBOR_6 =
    table({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}});
const ZuNeighborTable ZuVoxelFilter::LABEL3D_NEIGHBOR_18 = orderedCube(2);
const ZuNeighborTable ZuVoxelFilter::LABEL3D_NEIGHBOR_26 = orderedCube(3);
const ZuNeighborTable ZuVoxelFilter::LABEL3D_NEIGHBOR_B3 = table({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}});
const ZuNeighborTable ZuVoxelFilter::LABEL3D_NEIGHBOR_F3 = table({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}});
const ZuNeighborTable ZuVoxelFilter::LABEL3D_NEIGHBOR_B7 =
    table({{1, 0, -1}, {0, 1, -1}, {0, 0, -1}, {0, -1, -1}, {-1, 0, -1}, {0, -1, 0}, {-1, 0, 0}});
const ZuNeighborTable ZuVoxelFilter::LABEL3D_NEIGHBOR_F7 =
    table({{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, -1, 1}, {-1, 0, 1}, {0, 1, 0}, {1, 0, 0}});
const ZuNeighborTable ZuVoxelFilter::LABEL3D_NEIGHBOR_B13 = table({{1, 1, -1},
                                                                   {1, 0, -1},
                                                                   {1, -1, -1},
                                                                   {0, 1, -1},
                                                                   {0, 0, -1},
                                                                   {0, -1, -1},
                                                                   {-1, 1, -1},
                                                                   {-1, 0, -1},
                                                                   {-1, -1, -1},
                                                                   {1, -1, 0},
                                                                   {0, -1, 0},
                                                                   {-1, -1, 0},
                                                                   {-1, 0, 0}});
const ZuNeighborTable ZuVoxelFilter::LABEL3D_NEIGHBOR_F13 = table({{0, 0, 1},
                                                                   {0, 1, 1},
                                                                   {1, 1, 1},
                                                                   {1, 0, 1},
                                                                   {1, -1, 1},
                                                                   {0, -1, 1},
                                                                   {-1, -1, 1},
                                                                   {-1, 0, 1},
                                                                   {-1, 1, 1},
                                                                   {0, 1, 0},
                                                                   {1, 1, 0},
                                                                   {1, 0, 0},
                                                                   {-1, 1, 0}});

std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighbor6() {
    return table({{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}});
}

std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighbor6Positive() {
    return table({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
}

std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighbor18() {
    return orderedCube(2);
}

std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighbor26() {
    return orderedCube(3);
}

std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighborXY4() {
    return table({{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}});
}

std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighborXY8() {
    return table(
        {{-1, -1, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, -1, 0}, {0, 1, 0}, {1, -1, 0}, {1, 0, 0}, {1, 1, 0}});
}

std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighbor(int32_t n) {
    switch (n) {
    case 4:
        return createNeighborXY4();
    case 6:
        return createNeighbor6();
    case 8:
        return createNeighborXY8();
    case 18:
        return createNeighbor18();
    case 26:
        return createNeighbor26();
    default:
        throw ZuImageFilterException();
    }
}

} // namespace zupkg::tk::ImageFilter
