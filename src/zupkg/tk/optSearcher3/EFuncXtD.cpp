/*
 * Evaluates a vector energy and its slope along a line, so that a one-dimensional minimiser can
 * work on it. setXD has to come before f or df, which both build the point x + t d through
 * calNextX and hand it to the energy. The point lives in a scratch vector shared by all
 * evaluations, so its contents last only until the next call.
 */
#include "zupkg/tk/optSearcher3/EFuncXtD.hpp"
#include "zupkg/tk/optSearcher3/SearchSupport.hpp"

#include <limits>

#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"

namespace zupkg::tk::optSearcher3 {

using fund::debug::ZuExceptionWrapper;
using fund::mmatrix::ZuMMatrixException;
using fund::mmatrix::ZuMMatrixMacro;
using fund::mmatrix::ZuMMatrixMaker;

EFuncXtD::EFuncXtD(ZuEnergyFunctionMD& ef_, int32_t n)
    : ef(ef_), tmpVec1(ZuMMatrixMaker::makeMVector(n)), tmpVec2(ZuMMatrixMaker::makeMVector(n)),
      tmpVec3(ZuMMatrixMaker::makeMVector(n)) {}

void EFuncXtD::setXD(const ZuConstMVector& x_, const ZuConstMVector& d_) {
    // Only the addresses are kept, so rewriting either vector later moves the line without another
    // call.
    x = &x_;
    d = &d_;
}

const ZuConstMVector& EFuncXtD::nextX(double t) {
    const ZuConstMVector& xv = need(x, "the line's point");
    const ZuConstMVector& dv = need(d, "the line's direction");
    ZuMVector& step = need(tmpVec1, "the line's scratch vector");
    ZuMVector& out = need(tmpVec2, "the line's scratch vector");
    // Both loops run over typed storage where the vectors have it.
    ZuMMatrixMacro::mulQuickly(dv, t, step);
    ZuMMatrixMacro::addQuickly(xv, step, out);
    return out;
}

const ZuConstMVector& EFuncXtD::calNextX(double t) {
    try {
        return nextX(t);
    } catch (const jsem::Failure& failure) {
        throw ZuExceptionWrapper(failure);
    }
}

double EFuncXtD::f(double t) {
    try {
        return ef.f(calNextX(t));
    } catch (const jsem::Failure& failure) {
        throw ZuExceptionWrapper(failure);
    }
}

double EFuncXtD::df(double t) {
    try {
        const ZuConstMVector& point = calNextX(t);
        // The sum below reads the vector the energy returns, not tmpVec3, because a null result is
        // how the energy says it has no gradient.
        const ZuMVector* g = ef.df(point, need(tmpVec3, "the line's scratch vector"));
        if (g == nullptr) return std::numeric_limits<double>::quiet_NaN();
        const ZuConstMVector& dv = need(d, "the line's direction");
        if (g->isize() != dv.isize() || g->jsize() != dv.jsize())
            throw ZuMMatrixException(std::string(ZuMMatrixException::SIZE_MESSAGE_SHORT));
        // With g = (3, -1) and d = (2, 4) the slope is 6 - 4 = 2. The size check above keeps every
        // index valid in both vectors.
        double sum = 0;
        const int32_t n = g->isize();
        for (int32_t i = 0; i < n; ++i)
            sum += g->getValue(i) * dv.getValue(i);
        return sum;
    } catch (const jsem::Failure& failure) {
        throw ZuExceptionWrapper(failure);
    }
}

double EFuncXtD::d2f(double) {
    throw jsem::UnsupportedOperation();
}

} // namespace zupkg::tk::optSearcher3
