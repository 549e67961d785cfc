/*
 * Minimises the squared length of A x - b by descending along conjugate directions. The public
 * entry points differ only in the flag they hand to run, which selects how a new direction is
 * mixed with the previous one. Each pass of run computes the residual, its gradient, a direction
 * and the exact step length along it, in that order, because beta needs the direction and
 * denominator left by the pass before. The work vectors are made once per call and overwritten in
 * each pass, and the caller's x is only the starting point.
 */
#include "zupkg/tk/Stdlib/ConjugateGradientMethodLargeLESolver.hpp"

#include <cmath>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"
#include "zupkg/fund/mmatrix/ZuTransposedMMatrix.hpp"

namespace zupkg::tk::Stdlib {

using fund::mmatrix::ZuLargeSparseMMatrix;
using fund::mmatrix::ZuMMatrixMacro;
using fund::mmatrix::ZuMMatrixMaker;
using fund::mmatrix::ZuTransposedMMatrix;

namespace {

// A work vector of the process-wide depth; a depth without vectors fails here.
std::shared_ptr<fund::mmatrix::ZuMVector> work(int32_t n) {
    // The maker can hand back null for the current depth, so the check here lets run dereference
    // its work vectors without further tests.
    auto v = ZuMMatrixMaker::makeMVector(n);
    if (!v)
        throw jsem::NullReference("no vector of depth " + std::to_string(ZuMMatrixMaker::getMVectorDepth()));
    return v;
}

} // namespace

fund::mmatrix::ZuMVector& ConjugateGradientMethodLargeLESolver::add(const ZuConstMVector& a,
                                                                    const ZuConstMVector& b, ZuMVector& out) {
    for (int32_t i = 0; i < a.size(); ++i)
        out.setValue(i, a.getValue(i) + b.getValue(i));
    return out;
}

fund::mmatrix::ZuMVector& ConjugateGradientMethodLargeLESolver::sub(const ZuConstMVector& a,
                                                                    const ZuConstMVector& b, ZuMVector& out) {
    for (int32_t i = 0; i < a.size(); ++i)
        out.setValue(i, a.getValue(i) - b.getValue(i));
    return out;
}

// Accumulates in double whatever the depth of the vectors, which matters because both alpha and
// beta are quotients of these sums. b must have at least as many elements as a.
double ConjugateGradientMethodLargeLESolver::inpro(const ZuConstMVector& a, const ZuConstMVector& b) {
    double s = 0.0;
    for (int32_t i = 0; i < a.size(); ++i)
        s += a.getValue(i) * b.getValue(i);
    return s;
}

fund::mmatrix::ZuMVector& ConjugateGradientMethodLargeLESolver::mul(double c, const ZuConstMVector& v,
                                                                    ZuMVector& out) {
    for (int32_t i = 0; i < v.isize(); ++i)
        for (int32_t j = 0; j < v.jsize(); ++j)
            out.setValue(i, j, v.getValue(i, j) * c);
    return out;
}

fund::mmatrix::ZuMVector& ConjugateGradientMethodLargeLESolver::mul(const ZuConstMMatrix& A,
                                                                    const ZuConstMVector& v, ZuMVector& out) {
    // The overload of mulQuickly is chosen from the static type, so without this cast a large
    // sparse matrix arriving as a ZuConstMMatrix would go through the general overload.
    if (const auto* s = dynamic_cast<const ZuLargeSparseMMatrix*>(&A))
        ZuMMatrixMacro::mulQuickly(*s, v, out);
    else
        ZuMMatrixMacro::mulQuickly(A, v, out);
    return out;
}

ConjugateGradientMethodLargeLESolver::VectorRef
ConjugateGradientMethodLargeLESolver::solve(const std::shared_ptr<ZuMMatrix>& A, const VectorRef& x,
                                            const ZuConstMVector& b, int32_t maxIterations, double eps) {
    return solve1(A, x, b, maxIterations, eps);
}

ConjugateGradientMethodLargeLESolver::VectorRef
ConjugateGradientMethodLargeLESolver::solve1(const std::shared_ptr<ZuMMatrix>& A, const VectorRef& x,
                                             const ZuConstMVector& b, int32_t maxIterations, double eps) {
    return run(A, x, b, maxIterations, eps, false);
}

ConjugateGradientMethodLargeLESolver::VectorRef
ConjugateGradientMethodLargeLESolver::solve2(const std::shared_ptr<ZuMMatrix>& A, const VectorRef& x,
                                             const ZuConstMVector& b, int32_t maxIterations, double eps) {
    return run(A, x, b, maxIterations, eps, true);
}

ConjugateGradientMethodLargeLESolver::VectorRef
ConjugateGradientMethodLargeLESolver::run(const std::shared_ptr<ZuMMatrix>& A, const VectorRef& x,
                                          const ZuConstMVector& b, int32_t maxIterations, double eps,
                                          bool fletcherReeves) {
    if (!A) throw jsem::NullReference("no matrix");
    if (!x) throw jsem::NullReference("no start vector");
    // This comes before the work vectors are made, so a call without iterations does not depend on
    // the vector depth.
    if (maxIterations < 1) return x;
    const int32_t n = x->size();
    // Products with A live in A's row space, which for a system with more
    // equations than unknowns is longer than x.
    const int32_t m = A->isize();
    const ZuTransposedMMatrix At(A);
    auto r = work(m);
    auto Ag = work(m);
    auto Ad = work(m);
    auto g = work(n);
    auto d = work(n);
    auto AtAg = work(n);
    auto q = work(n);
    auto next = work(n);
    VectorRef current = x;
    double D = 0.0;
    double previousGG = 0.0;
    for (int32_t k = 0;; ++k) {
        // The residual is recomputed from the current iterate in each pass rather than updated
        // from the last one. That costs one more product with A but keeps rounding errors from
        // building up in r.
        mul(*A, *current, *r);
        for (int32_t i = 0; i < r->size(); ++i)
            r->setValue(i, r->getValue(i) - b.getValue(i));
        ZuMMatrixMacro::mulQuickly(At, *r, *g);
        const double gg = inpro(*g, *g);
        // The test is on the gradient At r, not on r, since the residual of an overdetermined
        // system need not vanish at the solution. The comparison is strict, so an eps of 0 leaves
        // maxIterations as the only limit.
        if (std::sqrt(gg) < eps) return current;
        double beta = 0.0;
        if (k > 0) {
            if (fletcherReeves) {
                // Fletcher-Reeves needs only the two squared gradient lengths, for instance 16 /
                // 64 = 0.25, and so saves the two matrix products of the other branch.
                beta = gg / previousGG;
            } else {
                mul(*A, *g, *Ag);
                ZuMMatrixMacro::mulQuickly(At, *Ag, *AtAg);
                // Chosen so that the new direction g + beta d has a zero product with At A d. Here
                // d and D must still be those of the previous pass, so this has to run before both
                // are overwritten below.
                beta = -inpro(*d, *AtAg) / D;
            }
        }
        previousGG = gg;
        for (int32_t i = 0; i < n; ++i)
            d->setValue(i, g->getValue(i) + beta * d->getValue(i));
        const double J = inpro(*d, *g);
        mul(*A, *d, *Ad);
        ZuMMatrixMacro::mulQuickly(At, *Ad, *q);
        D = inpro(*d, *q);
        // The exact minimum along d. With A = (2), b = (6) and x = (1): r = -4, g = d = -8, J =
        // 64, D = 256, so alpha = -0.25 and the new iterate is 1 + 2 = 3, the solution.
        const double alpha = -J / D;
        // From the second pass on, current and next are the same vector. Updating in place works
        // because each component depends only on its own old value.
        for (int32_t i = 0; i < n; ++i)
            next->setValue(i, current->getValue(i) + alpha * d->getValue(i));
        // From the first update on, the iterate lives in the work vector.
        current = next;
        if (k + 1 >= maxIterations) return current;
    }
}

} // namespace zupkg::tk::Stdlib
