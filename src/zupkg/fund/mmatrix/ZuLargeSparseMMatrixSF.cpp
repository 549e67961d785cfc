/*
 * Puts 16-bit limits in front of the base template's insertion, which does the actual work once
 * both checks pass.
 */
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"

#include <string>

namespace zupkg::fund::mmatrix {

void ZuLargeSparseMMatrixSF::inseartDF(int32_t i, int32_t k, int32_t j, double v) {
    // Tested while still 32 bits wide: narrowed to int16_t, column 40000 would become -25536.
    if (j < INT16_MIN || j > INT16_MAX)
        throw ZuMMatrixException("column " + std::to_string(j) + " of row " + std::to_string(i) +
                                 " does not fit a 16-bit column index");
    if (jnumDF(i) >= INT16_MAX)
        throw ZuMMatrixException("row " + std::to_string(i) + " already holds " + std::to_string(INT16_MAX) +
                                 " elements, as many as a 16-bit count allows");
    ZuLargeSparseMMatrixOf::inseartDF(i, k, j, v);
}

} // namespace zupkg::fund::mmatrix
