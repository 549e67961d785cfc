// The residual energy of A x = b over one search variable per component of
// x: half the squared length of A x - b, reported as 0 below smallEnergy.
// The work vectors hold single precision, so the energy cannot resolve
// changes finer than that.
#pragma once

#include <memory>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcher.hpp"
#include "zupkg/tk/optSearcher2/ZuXData.hpp"

namespace zupkg::tk::Stdlib {

class EnergyFunction_LE : public optSearcher2::ZuEnergyFunction {
public:
    // Keeps A and b by reference (they must outlive the energy); only x's
    // size is used.
    EnergyFunction_LE(const fund::mmatrix::ZuConstMMatrix& A, const fund::mmatrix::ZuConstMVector& x,
                      const fund::mmatrix::ZuConstMVector& b, double smallEnergy);

    double efunc(const fund::oline3::ZuObjLine& xdatas, const jsem::ObjectRef& extra) override;
    void minEnergyFound(const optSearcher2::ZuOptSearcher&) {}

private:
    const fund::mmatrix::ZuConstMMatrix& A;
    fund::mmatrix::ZuMVectorImpl x;
    const fund::mmatrix::ZuConstMVector& b;
    fund::mmatrix::ZuMVectorImpl r1;
    fund::mmatrix::ZuMVectorImpl r2;
    double smallEnergy;
};

} // namespace zupkg::tk::Stdlib
