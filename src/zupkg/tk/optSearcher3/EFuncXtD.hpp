// A vector energy restricted to the line x + t d, as an energy of t. Every
// failure met inside comes out wrapped in ZuExceptionWrapper.
#pragma once

#include <memory>

#include "zupkg/tk/optSearcher3/ZuOptSearcher.hpp"

namespace zupkg::tk::optSearcher3 {

class EFuncXtD : public ZuEnergyFunction1D {
public:
    EFuncXtD(ZuEnergyFunctionMD& ef, int32_t n);

    // Keeps both by reference: they must outlive the line's use.
    void setXD(const ZuConstMVector& x, const ZuConstMVector& d);
    double f(double t) override;
    // The derivative along d: the sum of g[i] d[i]; NaN when the energy has
    // no gradient.
    double df(double t) override;
    // Not supported.
    double d2f(double t) override;

private:
    const ZuConstMVector& calNextX(double t);
    const ZuConstMVector& nextX(double t);

    const ZuConstMVector* x = nullptr;
    const ZuConstMVector* d = nullptr;
    ZuEnergyFunctionMD& ef;
    std::shared_ptr<ZuMVector> tmpVec1;
    std::shared_ptr<ZuMVector> tmpVec2;
    std::shared_ptr<ZuMVector> tmpVec3;
};

} // namespace zupkg::tk::optSearcher3
