/*
 * Matrix row and column swap places in the call: with x0 = 3 and y0 = 5, element (1, 2) goes to
 * setCell(5, 6).
 */
#include "zupkg/fund/csv/ZuCsvMacro.hpp"

namespace zupkg::fund::csv {

ZuCsv& ZuCsvMacro::setMMatrixTo(ZuCsv& table, const mmatrix::ZuConstMMatrix& matrix, int32_t x0, int32_t y0) {
    for (int32_t i = 0; i < matrix.isize(); ++i)
        for (int32_t j = 0; j < matrix.jsize(); ++j)
            table.setCell(x0 + j, y0 + i, jsem::box(matrix.getValue(i, j)));
    return table;
}

} // namespace zupkg::fund::csv
