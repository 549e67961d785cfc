// Gauss-Seidel iteration for A x = b, plain or after complete pivoting.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::tk::Stdlib {

class GaussSeidelSolver {
public:
    using ZuMMatrix = fund::mmatrix::ZuMMatrix;
    using ZuConstMMatrix = fund::mmatrix::ZuConstMMatrix;
    using ZuConstMVector = fund::mmatrix::ZuConstMVector;
    using ZuMVector = fund::mmatrix::ZuMVector;

    // Pivots A completely (x follows the column exchanges, b the row
    // exchanges), iterates, and returns a new vector of the process-wide
    // depth holding the solution in x's own order; the solution is also left in x.
    static std::shared_ptr<ZuMVector> solve(const std::shared_ptr<ZuMMatrix>& A,
                                            const std::shared_ptr<ZuMVector>& x,
                                            const std::shared_ptr<ZuMVector>& b, int32_t maxIterations,
                                            double eps);
    // Sweeps from x until the change has a length below eps or maxIterations
    // sweeps are done; returns x, which holds the solution.
    static ZuMVector& solveByGaussSeidel(const ZuConstMMatrix& A, ZuMVector& x, const ZuConstMVector& b,
                                         int32_t maxIterations, double eps);

private:
    GaussSeidelSolver() = default;
};

} // namespace zupkg::tk::Stdlib
