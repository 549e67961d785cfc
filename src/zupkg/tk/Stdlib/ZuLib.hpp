// The static image and voxel utility library. One class, its families
// declared in the sections below and implemented in ZuLib<Family>.cpp.
#pragma once

#include "zupkg/tk/Stdlib/ZuStdlibException.hpp"

namespace zupkg::tk::Stdlib {

class ZuLib {
public:
    ZuLib() = default;

    // ---------------------------------------------------------------------
    // Geometric transformation and resampling (ZuLibGeometry.cpp)
    // ---------------------------------------------------------------------


    // ---------------------------------------------------------------------
    // Statistics, matching and value operations (ZuLibStatistics.cpp)
    // ---------------------------------------------------------------------


    // ---------------------------------------------------------------------
    // Value conversion and colour codes (ZuLibConversion.cpp)
    // ---------------------------------------------------------------------


    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================


    // ---------------------------------------------------------------------
    // File readers and writers (ZuLibFiles.cpp)
    // ---------------------------------------------------------------------


    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================


    // ---------------------------------------------------------------------
    // Cropping, copying and stacking (ZuLibCopying.cpp)
    // ---------------------------------------------------------------------


    // ---------------------------------------------------------------------
    // Array, vector and text utilities (ZuLibArrays.cpp)
    // ---------------------------------------------------------------------

};

} // namespace zupkg::tk::Stdlib
