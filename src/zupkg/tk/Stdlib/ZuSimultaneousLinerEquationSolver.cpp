/*
 * Forwards a linear system to the solver that the method number selects and hands back that
 * solver's result.
 */
#include "zupkg/tk/Stdlib/ZuSimultaneousLinerEquationSolver.hpp"

#include "jsem/Failure.hpp"
#include "zupkg/tk/Stdlib/ConjugateGradientMethodLargeLESolver.hpp"
#include "zupkg/tk/Stdlib/GaussSeidelSolver.hpp"

namespace zupkg::tk::Stdlib {

std::shared_ptr<fund::mmatrix::ZuMVector> ZuSimultaneousLinerEquationSolver::solve(
    int32_t method, const std::shared_ptr<ZuMMatrix>& A, const std::shared_ptr<ZuMVector>& x,
    const std::shared_ptr<ZuMVector>& b, int32_t maxIterations, double eps) {
    switch (method) {
    case 1:
        return GaussSeidelSolver::solve(A, x, b, maxIterations, eps);
    case 2:
        // solve1 receives *b, so a null b has to be stopped before it is dereferenced.
        if (!b) throw jsem::NullReference("no right-hand side");
        return ConjugateGradientMethodLargeLESolver::solve1(A, x, *b, maxIterations, eps);
    default:
        // An unknown number raises no error, so callers must be ready for null.
        return nullptr;
    }
}

} // namespace zupkg::tk::Stdlib
