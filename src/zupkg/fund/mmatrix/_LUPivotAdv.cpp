/*
 * Factors a square matrix into triangular parts by Gaussian elimination with row exchanges. The
 * input is copied into plain rows and eliminated in one combined array, which is then split in two
 * and wrapped as matrices. Rows stay where they are: an index vector filled during elimination
 * carries their order, so the split must get that same vector.
 */
#include "zupkg/fund/mmatrix/_LUPivotAdv.hpp"

#include <cmath>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

namespace zupkg::fund::mmatrix {

namespace {

using Rows = std::vector<std::vector<double>>;

// A new n x n ZuMMatrixImpl holding the values as they are: its setValue
// would round them to single precision.
std::shared_ptr<ZuMMatrixImpl> exactMatrix(const Rows& values, int32_t n) {
    auto m = std::make_shared<ZuMMatrixImpl>(n, n);
    const ZuDenseStorage s = m->denseStorage();
    // Writes go straight to the storage as doubles; the two steps place each element, whatever the
    // layout.
    auto* data = static_cast<double*>(s.data);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            data[i * s.rowStep + j * s.colStep] = values[i][j];
    return m;
}

} // namespace

void _LUPivotAdv::CopyArray(const Rows& from, Rows& to, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            to[i][j] = from[i][j];
}

int32_t _LUPivotAdv::LU_D_Pivot(const Rows& a, Rows& lu, std::vector<int32_t>& ip, int32_t n, double eps) {
    // An empty matrix counts as done, with lu and ip untouched.
    if (n < 1) return 0;
    CopyArray(a, lu, n);
    for (int32_t r = 0; r < n; ++r)
        ip[r] = r;
    for (int32_t i = 0; i < n; ++i) {
        // The largest pivot candidate in column i; the first of equal ones wins.
        int32_t h = i;
        double best = std::fabs(lu[ip[i]][i]);
        for (int32_t r = i + 1; r < n; ++r) {
            const double v = std::fabs(lu[ip[r]][i]);
            if (v > best) {
                best = v;
                h = r;
            }
        }
        // Only indices swap. Multipliers from earlier columns sit in the rows themselves, so they
        // follow along. For {{2, 1}, {4, 6}}, ip becomes {1, 0}.
        std::swap(ip[i], ip[h]);
        const std::vector<double>& pivotRow = lu[ip[i]];
        const double g = pivotRow[i];
        // Tested before the division and before the exit for the last column, so the final pivot
        // is checked too.
        if (std::fabs(g) < eps) return 1;
        if (i == n - 1) return 0;
        for (int32_t j = i + 1; j < n; ++j) {
            std::vector<double>& r = lu[ip[j]];
            r[i] = r[i] / g;
            // The multiplier stays in the place of the cleared element, and k starts past it. In
            // the example it is 2 / 4 = 0.5, and the remaining element becomes 1 - 0.5 * 6 = -2.
            const double multiplier = r[i];
            for (int32_t k = i + 1; k < n; ++k)
                r[k] = r[k] - multiplier * pivotRow[k];
        }
    }
    return 0;
}

void _LUPivotAdv::LUtoLandU(const Rows& lu, const std::vector<int32_t>& ip, Rows& L, Rows& U, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // Continuing the example, L is {{1, 0}, {0.5, 1}} and U is {{4, 6}, {0, -2}}.
        const std::vector<double>& row = lu[ip[i]];
        for (int32_t j = 0; j < n; ++j) {
            if (i == j) {
                U[i][j] = row[j];
                L[i][j] = 1.0;
            } else if (j > i) {
                U[i][j] = row[j];
                L[i][j] = 0.0;
            } else {
                L[i][j] = row[j];
                U[i][j] = 0.0;
            }
        }
    }
}

std::array<std::shared_ptr<ZuMMatrixImpl>, 2> _LUPivotAdv::decompositionLU(const ZuConstMMatrix& a,
                                                                           double eps) {
    std::vector<int32_t> pivot;
    return decompositionLU(a, eps, pivot);
}

std::array<std::shared_ptr<ZuMMatrixImpl>, 2>
_LUPivotAdv::decompositionLU(const ZuConstMMatrix& a, double eps, std::vector<int32_t>& pivot) {
    const auto* abst = dynamic_cast<const ZuAbstMMatrix*>(&a);
    if (abst == nullptr) throw jsem::TypeMismatch(a.className() + " cannot be cast to ZuAbstMMatrix");
    const int32_t n = a.isize();
    const Rows values = abst->getValues2d();
    // Must precede the elimination, whose copy reads n elements per row unchecked. Longer rows
    // pass, their surplus ignored.
    for (const auto& row : values)
        if (static_cast<int64_t>(row.size()) < n)
            throw jsem::IndexError("Index " + std::to_string(row.size()) + " out of bounds for length " +
                                   std::to_string(row.size()));
    const size_t un = static_cast<size_t>(n);
    Rows lu(un, std::vector<double>(un, 0.0));
    Rows L(un, std::vector<double>(un, 0.0));
    Rows U(un, std::vector<double>(un, 0.0));
    std::vector<int32_t> ip(un, 0);
    if (LU_D_Pivot(values, lu, ip, n, eps) != 0) throw ZuMMatrixException();
    LUtoLandU(lu, ip, L, U, n);
    // Assigned only after success, so a failed elimination leaves the caller's vector as it was.
    pivot = ip;
    return {exactMatrix(L, n), exactMatrix(U, n)};
}

} // namespace zupkg::fund::mmatrix
