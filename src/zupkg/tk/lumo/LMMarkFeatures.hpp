// The feature vectors of the viewer's marks: the rows of the shared mark
// table that belong to one image, and the text window that lists every field
// of the row marked at a clicked pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zupkg/fund/fcsv2/ZuFCsv.hpp"

namespace zupkg::fund::debug {
class ZuTextAreaFrame;
}

namespace zupkg::tk::lumo {

class LMMarkFeatures {
public:
    static constexpr const char* TITLE = "lumo: FCsv information";
    static constexpr const char* MENU_SPEC = "Fc";

    // A new table whose row 0 is a copy of share's and whose row y holds
    // share's row y when the image name matches ".*" + id + ".*" in full
    // (one way, the id as it is); rows of other images stay empty. A row
    // whose id is empty, not a text or not a pattern belongs to no image.
    static std::shared_ptr<fund::fcsv2::ZuFCsv> localTable(const fund::fcsv2::ZuFCsv& share,
                                                           const std::string& imageName);

    // One text per row of the local table marked at (x, y) on slice z, in
    // row order: each field name, a tab, the cell's text ("null" when
    // empty) and a line end. A table without an x, y or z column fails; a
    // row whose position cannot be read is reported and passed over.
    static std::vector<std::string> texts(const fund::fcsv2::ZuFCsv& local, int32_t x, int32_t y, int32_t z);

    // The window size for a text: the longest line (tab and line end
    // included) plus 10 columns, and the line count plus 2 rows.
    static int32_t columnsFor(const std::string& text);
    static int32_t rowsFor(const std::string& text);

    // Opens one text window per marked row at the point; the windows are
    // returned in row order.
    static std::vector<fund::debug::ZuTextAreaFrame*> show(const fund::fcsv2::ZuFCsv& local, int32_t x,
                                                           int32_t y, int32_t z);
};

} // namespace zupkg::tk::lumo
