// The interfaces of the vector minimisers: energies of one real and of a
// vector of reals with their derivatives, and the minimisers of each kind.
//
// An energy's df and d2f hand back the gradient (a column vector shaped like
// x) and the n x n Hessian, normally by filling the output object they are
// given and returning it; they may return another object of their own that
// lives as long as the energy, or none when they have no such derivative.
#pragma once

#include "jsem/Object.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::tk::optSearcher3 {

using fund::mmatrix::ZuConstMVector;
using fund::mmatrix::ZuMMatrix;
using fund::mmatrix::ZuMVector;

class ZuOptSearcher : public jsem::Object {};
class ZuMinSearcher : public ZuOptSearcher {};
class ZuEnergyFunction : public jsem::Object {};

class ZuEnergyFunction1D : public ZuEnergyFunction {
public:
    virtual double d2f(double t) = 0;
    virtual double df(double t) = 0;
    virtual double f(double t) = 0;
};

class ZuEnergyFunctionMD : public ZuEnergyFunction {
public:
    virtual ZuMMatrix* d2f(const ZuConstMVector& x, ZuMMatrix& hessianOut) = 0;
    virtual ZuMVector* df(const ZuConstMVector& x, ZuMVector& gradientOut) = 0;
    virtual double f(const ZuConstMVector& x) = 0;
};

class ZuMinSearcher1D : public ZuMinSearcher {
public:
    // The point found.
    virtual double search(ZuEnergyFunction1D& energy, double t0) = 0;
};

class ZuMinSearcherMD : public ZuMinSearcher {
public:
    // The point found: x0 itself or a vector the searcher made, which stays
    // valid after later searches.
    virtual std::shared_ptr<ZuMVector> search(ZuEnergyFunctionMD& energy,
                                              const std::shared_ptr<ZuMVector>& x0) = 0;
};

class ZuLineMinSearcher : public ZuMinSearcher1D {};

} // namespace zupkg::tk::optSearcher3
