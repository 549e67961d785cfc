// LU decomposition with partial pivoting on plain arrays: P A = L U with L
// unit lower triangular and U upper triangular, P the row exchange chosen
// column by column by the largest pivot.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::fund::mmatrix {

class ZuMMatrixImpl;

class _LUPivotAdv {
public:
    // {L, U} as two new n x n ZuMMatrixImpl holding the factors unrounded;
    // row r of L U is row pivot[r] of a. a must be a ZuAbstMMatrix
    // (TypeMismatch otherwise) with rows of at least n = a.isize() elements
    // (IndexError otherwise). A pivot below eps in magnitude (a singular
    // matrix, as far as eps tells) raises ZuMMatrixException.
    static std::array<std::shared_ptr<ZuMMatrixImpl>, 2> decompositionLU(const ZuConstMMatrix& a, double eps);
    // The same, with the row order of the factors given back in pivot.
    static std::array<std::shared_ptr<ZuMMatrixImpl>, 2> decompositionLU(const ZuConstMMatrix& a, double eps,
                                                                         std::vector<int32_t>& pivot);

private:
    _LUPivotAdv() = default;

    // Eliminates in lu without moving rows: ip[r] names the row of lu that
    // holds row r of the decomposition. 0 when done, 1 at a pivot below eps.
    static int32_t LU_D_Pivot(const std::vector<std::vector<double>>& a, std::vector<std::vector<double>>& lu,
                              std::vector<int32_t>& ip, int32_t n, double eps);
    // Splits lu, taken in the row order ip, into L and U.
    static void LUtoLandU(const std::vector<std::vector<double>>& lu, const std::vector<int32_t>& ip,
                          std::vector<std::vector<double>>& L, std::vector<std::vector<double>>& U,
                          int32_t n);
    static void CopyArray(const std::vector<std::vector<double>>& from, std::vector<std::vector<double>>& to,
                          int32_t n);
};

} // namespace zupkg::fund::mmatrix
