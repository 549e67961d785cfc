// The copy of a matrix into a first-generation table.
#pragma once

#include <cstdint>

#include "zupkg/fund/csv/ZuCsv.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::fund::csv {

class ZuCsvMacro final {
public:
    ZuCsvMacro() = delete;
    // Element (i, j) goes to column x0 + j of row y0 + i, as a 64-bit real cell.
    static ZuCsv& setMMatrixTo(ZuCsv& table, const mmatrix::ZuConstMMatrix& matrix, int32_t x0, int32_t y0);
};

} // namespace zupkg::fund::csv
