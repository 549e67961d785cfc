// Picks a solver for A x = b by number: 1 Gauss-Seidel with complete
// pivoting, 2 conjugate gradients on the normal equations.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::tk::Stdlib {

class ZuSimultaneousLinerEquationSolver final {
public:
    using ZuMMatrix = fund::mmatrix::ZuMMatrix;
    using ZuMVector = fund::mmatrix::ZuMVector;

    ZuSimultaneousLinerEquationSolver() = default;

    // The solver's result; none for another method number.
    static std::shared_ptr<ZuMVector> solve(int32_t method, const std::shared_ptr<ZuMMatrix>& A,
                                            const std::shared_ptr<ZuMVector>& x,
                                            const std::shared_ptr<ZuMVector>& b, int32_t maxIterations,
                                            double eps);
};

} // namespace zupkg::tk::Stdlib
