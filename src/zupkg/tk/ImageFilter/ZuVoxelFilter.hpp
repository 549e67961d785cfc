// The static library of 3D voxel filters. One class, its families declared
// in the sections below and implemented in ZuVoxelFilter<Family>.cpp.
#pragma once

#include "zupkg/tk/ImageFilter/ZuImageFilterException.hpp"
#include "zupkg/tk/ImageFilter/ZuNeighborTable.hpp"

namespace zupkg::tk::ImageFilter {

class ZuVoxelFilter {
public:
    ZuVoxelFilter() = default;

    // ---------------------------------------------------------------------
    // Neighbour tables, labelling and regions (ZuVoxelFilterLabels.cpp)
    // ---------------------------------------------------------------------

    // The constant tables. The B halves hold the neighbours met earlier in
    // the z, y, x raster order, the F halves their mirrors: 3 and 3 make the
    // 6-neighbourhood, 7 and 7 the 14-neighbourhood (faces and the edges
    // across planes), 13 and 13 the 26-neighbourhood.
    static const ZuNeighborTable LABEL3D_NEIGHBOR_6;
    static const ZuNeighborTable LABEL3D_NEIGHBOR_18;
    static const ZuNeighborTable LABEL3D_NEIGHBOR_26;
    static const ZuNeighborTable LABEL3D_NEIGHBOR_B3;
    static const ZuNeighborTable LABEL3D_NEIGHBOR_F3;
    static const ZuNeighborTable LABEL3D_NEIGHBOR_B7;
    static const ZuNeighborTable LABEL3D_NEIGHBOR_F7;
    static const ZuNeighborTable LABEL3D_NEIGHBOR_B13;
    static const ZuNeighborTable LABEL3D_NEIGHBOR_F13;

    // Fresh tables on every call.
    static std::shared_ptr<ZuNeighborOffsets> createNeighbor6();
    static std::shared_ptr<ZuNeighborOffsets> createNeighbor6Positive();
    static std::shared_ptr<ZuNeighborOffsets> createNeighbor18();
    static std::shared_ptr<ZuNeighborOffsets> createNeighbor26();
    static std::shared_ptr<ZuNeighborOffsets> createNeighborXY4();
    static std::shared_ptr<ZuNeighborOffsets> createNeighborXY8();
    // XY4 for 4, 6 for 6, XY8 for 8, 18 for 18, 26 for 26; any other n is a
    // ZuImageFilterException without a message.
    static std::shared_ptr<ZuNeighborOffsets> createNeighbor(int32_t n);

    // ---------------------------------------------------------------------
    // Distance transform, skeleton and binary morphology (ZuVoxelFilterDistance.cpp)
    // ---------------------------------------------------------------------

    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================
};

} // namespace zupkg::tk::ImageFilter
