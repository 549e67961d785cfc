/*
 * Minimises a vector energy in three ways, each public search running its private run inside
 * wrapped. The conjugate gradient and steepest descent loops put the current point and direction
 * into an EFuncXtD, let a line minimiser find t, and step to x + t d; the first then mixes the old
 * direction into the new gradient, while the second uses the bare gradient. The grid search needs
 * no line and shifts one coordinate at a time. The first two keep their scratch vectors in the
 * object, so one object can serve only one search at a time.
 */
#include "zupkg/tk/optSearcher3/ZuConjugateGradientMethod.hpp"

#include <cmath>
#include <typeinfo>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"
#include "zupkg/tk/optSearcher3/EFuncXtD.hpp"
#include "zupkg/tk/optSearcher3/SearchSupport.hpp"
#include "zupkg/tk/optSearcher3/ZuDoubleHalfSteppingLineMinSearcher.hpp"
#include "zupkg/tk/optSearcher3/ZuOptSearcherException.hpp"

namespace zupkg::tk::optSearcher3 {

using fund::debug::ZuException;
using fund::debug::ZuExceptionWrapper;
using fund::mmatrix::ZuMMatrixException;
using fund::mmatrix::ZuMMatrixMacro;
using fund::mmatrix::ZuMMatrixMaker;
using jsem::numberText;

namespace {

double dot(const ZuConstMVector& a, const ZuConstMVector& b) {
    return ZuMMatrixMacro::inproQuickly(a, b);
}

double lengthOf(const ZuConstMVector& v) {
    return std::sqrt(dot(v, v));
}

// The depths are read when the text is made, so they describe the current global setting and not
// the one in force during an earlier search.
std::string makerText() {
    return jsem::dottedName(typeid(ZuMMatrixMaker)) + ",mmatrixDepth," +
           std::to_string(ZuMMatrixMaker::getMMatrixDepth()) + ",mvectorDepth," +
           std::to_string(ZuMMatrixMaker::getMVectorDepth());
}

// Every failure of a search leaves it wrapped once; fatal ones (no memory)
// pass as they are.
template <class F> std::shared_ptr<ZuMVector> wrapped(F&& body) {
    try {
        return body();
    } catch (const jsem::Failure& failure) {
        throw ZuExceptionWrapper(failure);
    }
}
} // namespace

// ---- conjugate gradient ----

void ZuConjugateGradientMethod::initLocal(int32_t n) {
    // The pointers are replaced instead of the vectors being refilled, because the result of an
    // earlier search is the tmpVec[2] of that time and the caller may still hold it.
    for (auto& v : tmpVec)
        v = ZuMMatrixMaker::makeMVector(n);
}

// The slots have fixed roles: run uses 0 for the first gradient, 1 for the step, 2 for the point,
// 3 for the new gradient, 4 and 5 for the new direction and 6 for the kept gradient; calAlphaK1
// uses 7 and 8. A new use must not take a slot that is still being read.
ZuMVector& ZuConjugateGradientMethod::scratch(int32_t k) const {
    return need(tmpVec[static_cast<size_t>(k)], "a scratch vector of this vector depth");
}

ZuMVector& ZuConjugateGradientMethod::mulHK1(const ZuMMatrix& m, const ZuConstMVector& v,
                                             ZuMVector& out) const {
    const int32_t rows = m.isize(), cols = m.jsize();
    if (cols != v.isize() || out.isize() != rows) throw ZuMMatrixException::sizeMismatch();
    // Row i of out is written while v is still needed for the later rows, so out and v must be
    // different vectors.
    for (int32_t i = 0; i < rows; ++i) {
        double s = 0;
        for (int32_t k = 0; k < cols; ++k)
            s += m.getValue(i, k) * v.getValue(k);
        out.setValue(i, s);
    }
    return out;
}

double ZuConjugateGradientMethod::div(double num, double den) const {
    // With the default threshold 1e-5, div(1e-3, 2e-5) gives 50 and div(2e-6, 5e-6) gives 0, while
    // div(1e-3, 1e-6) throws. A result of 0 makes the next direction the plain gradient, which
    // restarts the method.
    if (std::fabs(den) >= epsilonAlpha) return num / den;
    if (std::fabs(num) < epsilonAlpha) return 0;
    throw ZuExceptionWrapper(ZuException(std::string("alpha の計算で，「非零／零」を計算しました．")));
}

// Finds the factor alpha in next = g1 + alpha d. Since d points uphill, it is the negative of the
// usual descent direction. The first two formulas change sign with d and so carry a minus; the
// last two do not contain d and need none.
double ZuConjugateGradientMethod::calAlphaK1(const ZuConstMVector& g0, const ZuConstMVector& d,
                                             const ZuConstMVector& x1, const ZuConstMVector& g1,
                                             ZuEnergyFunctionMD& efunc) {
    ZuMVector& y = scratch(7);
    ZuMMatrixMacro::subQuickly(g1, g0, y);
    switch (alphaType) {
    case ALPHA_DEFAULT: {
        const int32_t n = x1.isize();
        // A search of another size than the last one needs a Hessian of its own size.
        if (!tmpMtx_for_d2f || tmpMtx_for_d2f->isize() != n || tmpMtx_for_d2f->jsize() != n)
            tmpMtx_for_d2f = ZuMMatrixMaker::makeMMatrix(n, n);
        ZuMMatrix* m = efunc.d2f(x1, need(tmpMtx_for_d2f, "the Hessian matrix of this matrix depth"));
        if (m == nullptr)
            throw ZuOptSearcherException(">>> Hessian is needed for ALPHA_DEFAULT in " + className());
        // This formula does not use y, so its slot 7 is free to take the product of the Hessian
        // and g1.
        const ZuMVector& mg = mulHK1(*m, g1, scratch(7));
        const double num = dot(d, mg);
        const ZuMVector& md = mulHK1(*m, d, scratch(8));
        return -div(num, dot(d, md));
    }
    case ALPHA_Beale_Sorenson:
        return -div(dot(g1, y), dot(d, y));
    case ALPHA_Polak_Ribiere_Polyak:
        return div(dot(g1, y), dot(g0, g0));
    case ALPHA_Fletcher_Reeves: {
        const double l1 = lengthOf(g1), l0 = lengthOf(g0);
        return div(l1 * l1, l0 * l0);
    }
    default:
        throw ZuOptSearcherException("Unknown alpha type : " + std::to_string(alphaType));
    }
}

std::shared_ptr<ZuMVector> ZuConjugateGradientMethod::search(ZuEnergyFunctionMD& efunc,
                                                             const std::shared_ptr<ZuMVector>& x0) {
    return search(efunc, x0, std::make_shared<ZuDoubleHalfSteppingLineMinSearcher>(0.1, 5, 5, 0.001));
}

std::shared_ptr<ZuMVector> ZuConjugateGradientMethod::search(ZuEnergyFunctionMD& efunc,
                                                             const std::shared_ptr<ZuMVector>& x0,
                                                             const std::shared_ptr<ZuLineMinSearcher>& lms_) {
    return wrapped([&] { return run(efunc, x0, lms_); });
}

std::shared_ptr<ZuMVector> ZuConjugateGradientMethod::run(ZuEnergyFunctionMD& efunc,
                                                          const std::shared_ptr<ZuMVector>& x0,
                                                          const std::shared_ptr<ZuLineMinSearcher>& lms_) {
    ZuMVector& start = need(x0, "the starting point");
    const int32_t n = start.isize();
    initLocal(n);
    // Kept in the object so that toString can name the line minimiser of the latest search.
    lms = lms_;
    EFuncXtD line(efunc, n);
    ZuMVector* g0 = &need(efunc.df(start, scratch(0)), "the gradient");
    const ZuMVector* d = g0;
    const ZuMVector* x = &start;
    // The gradient at the start has been evaluated by now, so an energy without one fails even
    // when no iteration is allowed.
    if (maxIterationCGM <= 0) return x0;
    ZuLineMinSearcher& searcher = need(lms, "the line minimiser");
    for (int32_t j = 0;; ++j) {
        line.setXD(*x, *d);
        const double t = searcher.search(line, 0.0);
        ZuMVector& step = scratch(1);
        ZuMMatrixMacro::mulQuickly(*d, t, step);
        ZuMVector& x1 = scratch(2);
        // From the second pass on x is x1 itself, so the step is added in place.
        ZuMMatrixMacro::addQuickly(*x, step, x1);
        const ZuMVector& g1 = need(efunc.df(x1, scratch(3)), "the gradient");
        const double alpha = calAlphaK1(*g0, *d, x1, g1, efunc);
        ZuMVector& next = scratch(5);
        // From the second pass on d is next itself, so the product goes to a slot of its own
        // before next is overwritten.
        ZuMMatrixMacro::mulQuickly(*d, alpha, scratch(4));
        ZuMMatrixMacro::addQuickly(g1, scratch(4), next);
        if (lengthOf(g1) < epsilonDfx || j + 1 >= maxIterationCGM) return tmpVec[2];
        x = &x1;
        d = &next;
        // The next gradient overwrites its buffer: keep this one apart.
        ZuMVector& kept = scratch(6);
        ZuMMatrixMacro::mulQuickly(g1, 1.0, kept);
        g0 = &kept;
    }
}

std::string ZuConjugateGradientMethod::toString() const {
    return makerText() + (lms ? lms->toString() : std::string("null")) + className() + ",maxIterationCGM," +
           std::to_string(maxIterationCGM) + ",epsilonDfx," + numberText(epsilonDfx) + ",alphaType," +
           std::to_string(alphaType);
}

// ---- steepest descent ----

ZuSteepestDescentMethod::ZuSteepestDescentMethod()
    : lms(std::make_shared<ZuDoubleHalfSteppingLineMinSearcher>()) {}

std::shared_ptr<ZuMVector> ZuSteepestDescentMethod::search(ZuEnergyFunctionMD& efunc,
                                                           const std::shared_ptr<ZuMVector>& x0) {
    return wrapped([&] { return run(efunc, x0); });
}

std::shared_ptr<ZuMVector> ZuSteepestDescentMethod::run(ZuEnergyFunctionMD& efunc,
                                                        const std::shared_ptr<ZuMVector>& x0) {
    ZuMVector& start = need(x0, "the starting point");
    const int32_t n = start.isize();
    tmpVec1 = ZuMMatrixMaker::makeMVector(n);
    tmpVec2 = ZuMMatrixMaker::makeMVector(n);
    EFuncXtD line(efunc, n);
    if (maxIterationSDM < 1) return x0;
    ZuLineMinSearcher& searcher = need(lms, "the line minimiser");
    ZuMVector& out = need(tmpVec2, "a scratch vector of this vector depth");
    const ZuMVector* x = &start;
    for (int32_t i = 0;; ++i) {
        // The line hands the energy a scratch vector of its own for trial gradients, which leaves
        // tmpVec1 free to hold the direction g during the line search.
        const ZuMVector& g =
            need(efunc.df(*x, need(tmpVec1, "a scratch vector of this vector depth")), "the gradient");
        line.setXD(*x, g);
        const double t = searcher.search(line, 0.0);
        fund::mmatrix::ZuMVectorImpl step(g.isize());
        ZuMMatrixMacro::mulQuickly(g, t, step);
        if (x->isize() != step.isize() || x->jsize() != step.jsize() || out.isize() != step.isize() ||
            out.jsize() != step.jsize())
            throw ZuMMatrixException::sizeMismatch();
        ZuMMatrixMacro::addQuickly(*x, step, out);
        // Stops on a short step, not on a small gradient as the conjugate gradient does. Later
        // passes add to out in place, so tmpVec2 is both the running point and the result.
        if (step.norm() < epsilonDx || i + 1 >= maxIterationSDM) return tmpVec2;
        x = &out;
    }
}

std::string ZuSteepestDescentMethod::toString() const {
    return makerText() + (lms ? lms->toString() : std::string("null")) + className() + ",maxIterationSDM," +
           std::to_string(maxIterationSDM) + ",epsilonDx," + numberText(epsilonDx);
}

// ---- normalised grid ----

std::shared_ptr<ZuMVector> ZuNearestNormalizedGridSearchMethod::search(ZuEnergyFunctionMD& efunc,
                                                                       const std::shared_ptr<ZuMVector>& x) {
    return wrapped([&] { return run(efunc, x); });
}

std::shared_ptr<ZuMVector> ZuNearestNormalizedGridSearchMethod::run(ZuEnergyFunctionMD& efunc,
                                                                    const std::shared_ptr<ZuMVector>& xp) {
    ZuMVector& x = need(xp, "the starting point");
    auto g = ZuMMatrixMaker::makeMVector(x.isize());
    for (int32_t i = 0; i < maxIteration; ++i) {
        const ZuMVector& r =
            need(efunc.df(x, need(g, "a scratch vector of this vector depth")), "the gradient");
        // Picks the steepest coordinate that may still move. With stepX 0.1, x = (0.5, 0.05, 0.3)
        // and gradient (2, -9, -4), the second is too near the edge, so the third wins with 4 and
        // moves from 0.3 to 0.4.
        int32_t chosen = -1;
        double largest = -1;
        const int32_t n = r.isize();
        for (int32_t j = 0; j < n; ++j) {
            const double xj = x.getValue(j);
            // A coordinate within one step of 0 or 1 stays put, which keeps moves inside the unit
            // range. The negated test also skips NaN.
            if (!(stepX < xj && xj < 1 - stepX)) continue;
            const double size = std::fabs(r.getValue(j));
            // The strict comparison keeps the lowest index on a tie and passes over a NaN gradient
            // entry.
            if (size > largest) {
                largest = size;
                chosen = j;
            }
        }
        // A flat gradient has no downhill neighbour on the grid.
        if (chosen < 0 || largest == 0) break;
        const double rj = r.getValue(chosen);
        x.setValue(chosen, x.getValue(chosen) - stepX * (rj < 0 ? -1.0 : 1.0));
    }
    return xp;
}

} // namespace zupkg::tk::optSearcher3
