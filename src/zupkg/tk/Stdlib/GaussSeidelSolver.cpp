/*
 * Solves a square linear system by repeatedly recomputing one unknown at a time from the others.
 * The pivoting entry wraps the matrix and both vectors in exchangeable views, reorders them
 * together, runs the plain iteration on the views and then undoes the column order in a new
 * vector.
 */
#include "zupkg/tk/Stdlib/GaussSeidelSolver.hpp"

#include <cmath>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"
#include "zupkg/tk/Stdlib/ZuRowColExchangableMVector.hpp"

namespace zupkg::tk::Stdlib {

using fund::mmatrix::ZuMMatrixMaker;
using fund::mmatrix::ZuOperativeMMatrix;

namespace {

fund::mmatrix::ZuMVector& need(const std::shared_ptr<fund::mmatrix::ZuMVector>& v) {
    if (!v)
        throw jsem::NullReference("no vector of depth " + std::to_string(ZuMMatrixMaker::getMVectorDepth()));
    return *v;
}

} // namespace

std::shared_ptr<fund::mmatrix::ZuMVector> GaussSeidelSolver::solve(const std::shared_ptr<ZuMMatrix>& A,
                                                                   const std::shared_ptr<ZuMVector>& x,
                                                                   const std::shared_ptr<ZuMVector>& b,
                                                                   int32_t maxIterations, double eps) {
    ZuRowColExchangableMMatrix a(A);
    ZuRowColExchangableMVector xv(x);
    ZuRowColExchangableMVector bv(b);
    // The iteration divides by the diagonal, so pivoting comes first to bring large elements
    // there. All three views must be reordered together, or rows and unknowns would no longer
    // match.
    ZuRowColExchangableMMatrix::completePivoting(a, xv, bv);
    solveByGaussSeidel(a, xv, bv, maxIterations, eps);
    const int32_t n = x->size();
    auto result = ZuMMatrixMaker::makeMVector(n);
    for (int32_t j = 0; j < n; ++j)
        need(result).setValue(xv.originalI(j), xv.getValue(j));
    return result;
}

fund::mmatrix::ZuMVector& GaussSeidelSolver::solveByGaussSeidel(const ZuConstMMatrix& A, ZuMVector& x,
                                                                const ZuConstMVector& b,
                                                                int32_t maxIterations, double eps) {
    const int32_t n = x.size();
    auto prevRef = ZuMMatrixMaker::makeMVector(n);
    auto diffRef = ZuMMatrixMaker::makeMVector(n);
    if (maxIterations <= 0) return x;
    ZuMVector& prev = need(prevRef);
    ZuMVector& diff = need(diffRef);
    const int32_t m = b.size();
    for (int32_t sweep = 1;; ++sweep) {
        // The old iterate must be saved before the sweep, because x is overwritten in place.
        dynamic_cast<ZuOperativeMMatrix&>(prev).setValues(x);
        for (int32_t j = 0; j < m; ++j) {
            double v = b.getValue(j);
            for (int32_t k = 0; k < m; ++k)
                if (k != j) v -= x.getValue(k) * A.getValue(j, k);
            // Later rows of the same sweep already use this new value. With rows (4, 1) and (2,
            // 5), b = (9, 13) and x = 0, the first sweep gives 9 / 4 = 2.25 and then (13 - 2 *
            // 2.25) / 5 = 1.7.
            x.setValue(j, v / A.getValue(j, j));
        }
        double s = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            diff.setValue(j, prev.getValue(j) - x.getValue(j));
            const double dj = diff.getValue(j);
            s += dj * dj;
        }
        // The test measures how far the sweep moved x, not the residual. It follows a full sweep,
        // so a positive maxIterations yields at least one.
        if (std::sqrt(s) < eps || sweep >= maxIterations) break;
    }
    return x;
}

} // namespace zupkg::tk::Stdlib
