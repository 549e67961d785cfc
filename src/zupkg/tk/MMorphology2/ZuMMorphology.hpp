// Grey-level morphology on voxel volumes (a 2D image is a volume one slice
// deep): dilation, erosion, opening, closing, per-channel dilation of packed
// colours, and the interpreter of a morphology command list held in a CSV
// table ("erosion, disk, 4, dilation, ring, 5, 3").
//
// Dilation and erosion read the element at p + o, every offset of its box,
// the -32768 weights outside the shape included: dilation is the largest
// src(p + o) + w(o), never below -32768, erosion the smallest
// src(p + o) - w(o), never above 32767, whatever the depth. Positions outside
// the source are left out. Opening and closing take the reflected element in
// their second step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zupkg/fund/csv2/ZuCsv.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"
#include "zupkg/tk/MMorphology2/ZuMMorphologyException.hpp"
#include "zupkg/tk/MMorphology2/ZuStructuringElement.hpp"

namespace zupkg::tk::MMorphology2 {

using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxels;

class ZuMMorphology {
public:
    ZuMMorphology() = default;

    // dst is written over src's sizes and must be at least that large (an
    // index failure when it is written otherwise). Returns dst.
    static ZuVoxels& dilation(const ZuConstVoxels& src, const ZuStructuringElement& e, ZuVoxels& dst);
    static ZuVoxels& erosion(const ZuConstVoxels& src, const ZuStructuringElement& e, ZuVoxels& dst);
    // Erosion by e, then dilation by e reflected, through a work image of
    // src's sizes and depth.
    static ZuVoxels& opening(const ZuConstVoxels& src, const ZuStructuringElement& e, ZuVoxels& dst);
    // Dilation by e, then erosion by e reflected.
    static ZuVoxels& closing(const ZuConstVoxels& src, const ZuStructuringElement& e, ZuVoxels& dst);
    // Each channel of the packed colours dilated on its own; a new 32-bit
    // image keeping the low 8 bits of each channel's result.
    static std::shared_ptr<ZuVoxels> dilationColor(const ZuConstVoxels& src, const ZuStructuringElement& e);

    // Copies src into dst (over their overlap), then runs every command of
    // the list, row by row and left to right, each on the running result. A
    // missing or empty cell where an operation is expected is skipped, as is
    // any cell naming no operation. Returns true.
    static bool applyMMorphology(const ZuConstVoxels& src, const fund::csv2::ZuCsv& list, ZuVoxels& dst);
    // One command at cell (column[0], row[0]): true when it named an
    // operation, which then ran from src into dst; column[0] is left on the
    // last cell read.
    static bool applyMMorphology(const ZuConstVoxels& src, std::vector<int32_t>& column,
                                 std::vector<int32_t>& row, const fund::csv2::ZuCsv& list, ZuVoxels& dst);
    static const std::string& toHelpString_applyMMorphology();

private:
    // The element named after column[0] (disk r, ring outer inner, ball r),
    // column[0] moved to its last cell; ZuMMorphologyException
    // "Invalid Element : " + the cell text otherwise.
    static std::shared_ptr<ZuStructuringElement>
    generateSE(std::vector<int32_t>& column, std::vector<int32_t>& row, const fund::csv2::ZuCsv& list);
};

// The help text of the command list.
class Help_applyMMorphology {
public:
    static const std::string ls;
    static const std::string msg;
};

} // namespace zupkg::tk::MMorphology2
