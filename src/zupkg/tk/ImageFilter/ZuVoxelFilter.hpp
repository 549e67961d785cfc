// The static library of 3D voxel filters. One class, its families declared
// in the sections below and implemented in ZuVoxelFilter<Family>.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "zupkg/fund/bbox/ZuBBox3i.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"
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
    // across planes), 13 and 13 the 26-neighbourhood. Defined here, so that
    // they are made before any constant of a file that includes this one.
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_6 =
        makeNeighborTable({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}});
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_18 = makeNeighborCube(2);
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_26 = makeNeighborCube(3);
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_B3 =
        makeNeighborTable({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}});
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_F3 =
        makeNeighborTable({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}});
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_B7 = makeNeighborTable(
        {{1, 0, -1}, {0, 1, -1}, {0, 0, -1}, {0, -1, -1}, {-1, 0, -1}, {0, -1, 0}, {-1, 0, 0}});
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_F7 =
        makeNeighborTable({{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, -1, 1}, {-1, 0, 1}, {0, 1, 0}, {1, 0, 0}});
    // clang-format off
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_B13 = makeNeighborTable(
        {{1, 1, -1}, {1, 0, -1}, {1, -1, -1}, {0, 1, -1}, {0, 0, -1}, {0, -1, -1}, {-1, 1, -1}, {-1, 0, -1},
         {-1, -1, -1}, {1, -1, 0}, {0, -1, 0}, {-1, -1, 0}, {-1, 0, 0}});
    static inline const ZuNeighborTable LABEL3D_NEIGHBOR_F13 = makeNeighborTable(
        {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}, {1, -1, 1}, {0, -1, 1}, {-1, -1, 1}, {-1, 0, 1}, {-1, 1, 1},
         {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {-1, 1, 0}});
    // clang-format on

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

    // Two-pass labelling of the non-zero voxels (negatives included) with
    // the half table of n = 3, 7 or 13 (6-, 14- and 26-connectivity); any
    // other n is a ZuImageFilterException before anything is written.
    // Components are numbered 1, 2, ... by their first voxel in raster order
    // and written to dst's foreground voxels only; a ZuMappedImage dst also
    // receives the key-5000 element holding the count. Returns the count.
    static int32_t label3D(const fund::voxels::ZuConstVoxels& src, int32_t n, fund::voxels::ZuVoxels& dst);
    // The same over the inclusive box with a backward half table; voxels
    // outside the box are background.
    static int32_t label3D(const fund::voxels::ZuConstVoxels& src, const ZuNeighborTable& table, int32_t x0,
                           int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                           fund::voxels::ZuVoxels& dst);
    // Flood labelling of the voxels above 0 into a new mapped image of src's
    // sizes and depth (labels wrap as that depth stores them); background
    // voxels next to a component hold -1.
    static std::shared_ptr<fund::voxels::ZuVoxels> label(const fund::voxels::ZuConstVoxels& src,
                                                         const ZuNeighborTable& table);
    static std::shared_ptr<fund::voxels::ZuVoxels> label6(const fund::voxels::ZuConstVoxels& src);
    // The older flood with its own work list, kept for its callers: the
    // list's length goes to the debug print stream now and then.
    static std::shared_ptr<fund::voxels::ZuVoxels> OLD2_label(const fund::voxels::ZuConstVoxels& src,
                                                              const ZuNeighborTable& table);
    // A new 8-bit image holding 1 on the region grown from the seed through
    // voxels above 0 (inside the box when one is given; the seed itself is
    // not tested against it). A negative seed gives an empty image.
    static std::shared_ptr<fund::voxels::ZuVoxels>
    extractRegionByGrowing(const fund::voxels::ZuConstVoxels& src, int32_t x, int32_t y, int32_t z,
                           const ZuNeighborTable& table);
    static std::shared_ptr<fund::voxels::ZuVoxels>
    extractRegionByGrowing(const fund::voxels::ZuConstVoxels& src, int32_t x, int32_t y, int32_t z,
                           const ZuNeighborTable& table, const fund::bbox::ZuBBox3i* box);
    // label3D into a new image of v's depth, then every component smaller
    // than minSize cleared; the others keep their labels. A label read back
    // negative (the depth is too small for the count) is a
    // ZuImageFilterException "入力画像の深さが不足している恐れがあります".
    static std::shared_ptr<fund::voxels::ZuVoxels> removeSmallRegions(const fund::voxels::ZuConstVoxels& v,
                                                                      int32_t n, int32_t minSize);
    // The first voxel above 0 met by a depth-first walk from (x, y, z) along
    // the table, each position visited once; none from outside v.
    static std::optional<std::array<int32_t, 3>> searchForNearestPoint(const fund::voxels::ZuConstVoxels& v,
                                                                       int32_t x, int32_t y, int32_t z,
                                                                       const ZuNeighborTable& table);

private:
    // The first flood, kept beside label: starts only in the interior, no
    // -1 marks.
    static std::shared_ptr<fund::voxels::ZuVoxels> OLD_label(const fund::voxels::ZuConstVoxels& src,
                                                             const ZuNeighborTable& table);
    // Marks with 1 the voxels above 0 reached from (x, y, z) whose out value
    // is below 1; returns out.
    static fund::voxels::ZuVoxels& _extractRegionByTracking(const fund::voxels::ZuConstVoxels& src,
                                                            fund::voxels::ZuVoxels& out, int32_t x, int32_t y,
                                                            int32_t z, const ZuNeighborTable& table);

public:
    // ---------------------------------------------------------------------
    // Distance transform, skeleton and binary morphology (ZuVoxelFilterDistance.cpp)
    // ---------------------------------------------------------------------

    // Chamfer distances (every step 1) of the non-zero voxels over the box
    // (1, 1, 1) .. (X - 2, Y - 2, Z - 2) with the half tables of n = 3, 7 or
    // 13 (city-block, 14-neighbour, chessboard); another n is a
    // ZuImageFilterException before anything is written. Only foreground
    // voxels of dst are written; its outer layer is read as neighbours.
    static fund::voxels::ZuVoxels& distanceTransform3D(const fund::voxels::ZuConstVoxels& src, int32_t n,
                                                       fund::voxels::ZuVoxels& dst);
    // The same over the inclusive box with backward and forward tables;
    // neighbours are read without a test, so a box reaching a face fails as
    // dst's own access does.
    static fund::voxels::ZuVoxels& distanceTransform3D(const fund::voxels::ZuConstVoxels& src,
                                                       const ZuNeighborTable& backward,
                                                       const ZuNeighborTable& forward, int32_t x0, int32_t y0,
                                                       int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                                                       fund::voxels::ZuVoxels& dst);
    // Paints every distance r back as a ball (squared radius below r²) of
    // the largest r onto out's positions that are non-zero in dist.
    static fund::voxels::ZuVoxels& fillDistance(const fund::voxels::ZuConstVoxels& dist,
                                                fund::voxels::ZuVoxels& out);
    // The non-zero voxels of the box without a table neighbour of a larger
    // value, copied to dst; neighbours are read without a test.
    static fund::voxels::ZuVoxels& skeleton3D(const fund::voxels::ZuConstVoxels& src,
                                              const ZuNeighborTable& table, int32_t x0, int32_t y0,
                                              int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                                              fund::voxels::ZuVoxels& dst);
    static fund::voxels::ZuVoxels& skeleton3D6(const fund::voxels::ZuConstVoxels& src,
                                               fund::voxels::ZuVoxels& dst);
    // Binary steps into a new image of src's sizes and depth. dilation: a
    // voxel below 1 takes the value of its first neighbour above 0 in table
    // order. erosion: a voxel above 0 is cleared when a neighbour inside the
    // image is below 1. dilationByRatio: a voxel below 1 becomes 1 when at
    // least ratio x (number of offsets) neighbours inside the image are
    // above 0. erosionByRatio: the same on the reversed image, returned as a
    // read-only reversed view.
    static std::shared_ptr<fund::voxels::ZuVoxels> dilation(const fund::voxels::ZuConstVoxels& src,
                                                            const ZuNeighborTable& table);
    static std::shared_ptr<fund::voxels::ZuVoxels> erosion(const fund::voxels::ZuConstVoxels& src,
                                                           const ZuNeighborTable& table);
    static std::shared_ptr<fund::voxels::ZuVoxels>
    dilationByRatio(const fund::voxels::ZuConstVoxels& src, const ZuNeighborTable& table, double ratio);
    static std::shared_ptr<fund::voxels::ZuVoxels>
    erosionByRatio(std::shared_ptr<const fund::voxels::ZuConstVoxels> src, const ZuNeighborTable& table,
                   double ratio);
    // The steps repeated count times, each on the previous result; src
    // itself when count <= 0.
    static std::shared_ptr<const fund::voxels::ZuConstVoxels>
    dilation(int32_t count, std::shared_ptr<const fund::voxels::ZuConstVoxels> src,
             const ZuNeighborTable& table);
    static std::shared_ptr<const fund::voxels::ZuConstVoxels>
    erosion(int32_t count, std::shared_ptr<const fund::voxels::ZuConstVoxels> src,
            const ZuNeighborTable& table);
    static std::shared_ptr<const fund::voxels::ZuConstVoxels>
    dilationByRatio(int32_t count, std::shared_ptr<const fund::voxels::ZuConstVoxels> src,
                    const ZuNeighborTable& table, double ratio);
    static std::shared_ptr<const fund::voxels::ZuConstVoxels>
    erosionByRatio(int32_t count, std::shared_ptr<const fund::voxels::ZuConstVoxels> src,
                   const ZuNeighborTable& table, double ratio);

    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================
};

} // namespace zupkg::tk::ImageFilter
