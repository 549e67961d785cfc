// The static library of 3D voxel filters. One class, its families declared
// in the sections below and implemented in ZuVoxelFilter<Family>.cpp.
#pragma once

#include "zupkg/tk/ImageFilter/ZuImageFilterException.hpp"

namespace zupkg::tk::ImageFilter {

class ZuVoxelFilter {
public:
    ZuVoxelFilter() = default;

    // ---------------------------------------------------------------------
    // Neighbour tables, labelling and regions (ZuVoxelFilterLabels.cpp)
    // ---------------------------------------------------------------------


    // ---------------------------------------------------------------------
    // Distance transform, skeleton and binary morphology (ZuVoxelFilterDistance.cpp)
    // ---------------------------------------------------------------------


    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================

};

} // namespace zupkg::tk::ImageFilter
