/*
 * Turns a list of search variables into the least-squares energy of a linear system. Each call of
 * efunc copies the variables into x, multiplies by A into r1, subtracts b into r2 and sums the
 * squares. These three vectors are members reused by every call, so calls on one object must not
 * overlap.
 */
#include "zupkg/tk/Stdlib/EnergyFunction_LE.hpp"

#include <cmath>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"

namespace zupkg::tk::Stdlib {

using fund::mmatrix::ZuLargeSparseMMatrix;
using fund::mmatrix::ZuMMatrixMacro;

EnergyFunction_LE::EnergyFunction_LE(const fund::mmatrix::ZuConstMMatrix& A_,
                                     const fund::mmatrix::ZuConstMVector& x_,
                                     const fund::mmatrix::ZuConstMVector& b_, double smallEnergy_)
    : A(A_), x(x_.size()), b(b_), r1(x_.size()), r2(x_.size()), smallEnergy(smallEnergy_) {}

double EnergyFunction_LE::efunc(const fund::oline3::ZuObjLine& xdatas, const jsem::ObjectRef&) {
    const int32_t n = xdatas.size();
    for (int32_t i = 0; i < n; ++i) {
        const jsem::ObjectRef o = xdatas.get(i);
        auto* v = dynamic_cast<const optSearcher2::ZuXDataImpl*>(o.get());
        if (v == nullptr)
            throw jsem::TypeMismatch("element " + std::to_string(i) +
                                     " of the variables is not a ZuXDataImpl");
        x.setValue(i, v->getValue());
    }
    // The cast selects the overload for large sparse matrices, which the static type of A would
    // not reach.
    if (auto* sparse = dynamic_cast<const ZuLargeSparseMMatrix*>(&A))
        ZuMMatrixMacro::mulQuickly(*sparse, x, r1);
    else
        ZuMMatrixMacro::mulQuickly(A, x, r1);
    const int32_t m = r1.size();
    for (int32_t i = 0; i < m; ++i)
        r2.setValue(i, r1.getValue(i) - b.getValue(i));
    double s = 0;
    for (int32_t i = 0; i < m; ++i) {
        const double v = r2.getValue(i);
        s += v * v;
    }
    const double root = std::sqrt(s);
    const double e = root * root * 0.5;
    // A residual of (3, 4) gives s = 25 and e = 12.5. An energy equal to smallEnergy is still
    // returned as it is, since the comparison is strict.
    return smallEnergy > e ? 0 : e;
}

} // namespace zupkg::tk::Stdlib
