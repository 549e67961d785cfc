// Parameter lookup in key-value tables (key in cell 0, value in cell 1) and
// the copy of a matrix into a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zupkg/fund/csv2/ZuCsv.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::fund::csv2 {

class ZuCsvMacro final {
public:
    ZuCsvMacro() = delete;

    // The value cell of the first row keyed `key`; defaultValue when no row
    // is, or when there is no table.
    static double getParameter(const std::optional<std::string>& key, const ZuCsv* table,
                               double defaultValue);
    static int32_t getParameter(const std::optional<std::string>& key, const ZuCsv* table,
                                int32_t defaultValue);
    static std::optional<std::string> getParameter(const std::optional<std::string>& key, const ZuCsv* table,
                                                   const std::optional<std::string>& defaultValue);

    // Element (i, j) goes to column x0 + j of row y0 + i, as a 64-bit real.
    static ZuCsv& setMMatrixTo(ZuCsv& table, const mmatrix::ZuConstMMatrix& matrix, int32_t x0, int32_t y0);

private:
    // The first row whose cell 0 is the text key; -1 for none or no table.
    static int32_t getYOf(const std::optional<std::string>& key, const ZuCsv* table);
};

} // namespace zupkg::fund::csv2
