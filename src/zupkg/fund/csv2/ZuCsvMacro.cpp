/*
 * Looks up values by text key in a table and copies a matrix into one. The lookups share one
 * linear row search and differ only in the type they read from cell 1 and in the default they
 * return.
 */
#include "zupkg/fund/csv2/ZuCsvMacro.hpp"

#include "jsem/Failure.hpp"

namespace zupkg::fund::csv2 {

int32_t ZuCsvMacro::getYOf(const std::optional<std::string>& key, const ZuCsv* table) {
    if (table == nullptr) return -1;
    // The row count is read anew: a derived table may answer differently.
    for (int32_t r = 0; r < table->ysize(); ++r) {
        std::optional<std::string> k = table->getString(0, r);
        // A row without a key matters only when it comes before the match, since rows after the
        // match are not read.
        if (!k) throw jsem::NullReference("row " + std::to_string(r) + " has no key in cell 0");
        // Tested inside the loop, so an absent key against a table with no rows gives -1 and no
        // failure.
        if (!key) throw jsem::NullReference("no key to look up");
        if (*k == *key) return r;
    }
    return -1;
}

double ZuCsvMacro::getParameter(const std::optional<std::string>& key, const ZuCsv* table,
                                double defaultValue) {
    const int32_t y = getYOf(key, table);
    // A negative y stands for a missing table too, so table is dereferenced only when it is not
    // null.
    return y < 0 ? defaultValue : table->getDouble(1, y);
}

int32_t ZuCsvMacro::getParameter(const std::optional<std::string>& key, const ZuCsv* table,
                                 int32_t defaultValue) {
    const int32_t y = getYOf(key, table);
    return y < 0 ? defaultValue : table->getInt(1, y);
}

std::optional<std::string> ZuCsvMacro::getParameter(const std::optional<std::string>& key, const ZuCsv* table,
                                                    const std::optional<std::string>& defaultValue) {
    const int32_t y = getYOf(key, table);
    return y < 0 ? defaultValue : table->getString(1, y);
}

ZuCsv& ZuCsvMacro::setMMatrixTo(ZuCsv& table, const mmatrix::ZuConstMMatrix& matrix, int32_t x0, int32_t y0) {
    // With x0 = 2 and y0 = 1, element (0, 3) lands in column 5 of row 1.
    for (int32_t i = 0; i < matrix.isize(); ++i)
        for (int32_t j = 0; j < matrix.jsize(); ++j)
            table.setDouble(x0 + j, y0 + i, matrix.getValue(i, j));
    return table;
}

} // namespace zupkg::fund::csv2
