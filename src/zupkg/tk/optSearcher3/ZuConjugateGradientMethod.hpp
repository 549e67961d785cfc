// The vector minimisers: nonlinear conjugate gradient with four choices of
// the direction coefficient, steepest descent by line searches along the
// gradient, and coordinate moves on variables normalised to [0, 1].
// Directions carry the sign of the gradient; the line search finds the
// negative line parameter that descends. Scratch vectors come from
// ZuMMatrixMaker, whose process-wide depth decides their precision. Each
// search wraps every failure met inside it in ZuExceptionWrapper.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/tk/optSearcher3/ZuOptSearcher.hpp"

namespace zupkg::tk::optSearcher3 {

class ZuConjugateGradientMethod : public ZuMinSearcherMD {
public:
    static constexpr int32_t ALPHA_DEFAULT = 10;
    static constexpr int32_t ALPHA_Beale_Sorenson = 20;
    static constexpr int32_t ALPHA_Polak_Ribiere_Polyak = 30;
    static constexpr int32_t ALPHA_Fletcher_Reeves = 40;

    ZuConjugateGradientMethod() = default;
    ZuConjugateGradientMethod(int32_t maxIterationCGM, int32_t alphaType, double epsilonDfx)
        : maxIterationCGM(maxIterationCGM), alphaType(alphaType), epsilonDfx(epsilonDfx) {}

    std::shared_ptr<ZuMVector> search(ZuEnergyFunctionMD& efunc,
                                      const std::shared_ptr<ZuMVector>& x0) override;
    virtual std::shared_ptr<ZuMVector> search(ZuEnergyFunctionMD& efunc, const std::shared_ptr<ZuMVector>& x0,
                                              const std::shared_ptr<ZuLineMinSearcher>& lms);
    virtual void setAlphaType(int32_t type) { alphaType = type; }
    std::string toString() const override;

private:
    double calAlphaK1(const ZuConstMVector& g0, const ZuConstMVector& d, const ZuConstMVector& x1,
                      const ZuConstMVector& g1, ZuEnergyFunctionMD& efunc);
    double div(double num, double den) const;
    void initLocal(int32_t n);
    ZuMVector& mulHK1(const ZuMMatrix& m, const ZuConstMVector& v, ZuMVector& out) const;
    std::shared_ptr<ZuMVector> run(ZuEnergyFunctionMD& efunc, const std::shared_ptr<ZuMVector>& x0,
                                   const std::shared_ptr<ZuLineMinSearcher>& lms);
    ZuMVector& scratch(int32_t k) const;

    int32_t maxIterationCGM = 20;
    int32_t alphaType = ALPHA_DEFAULT;
    double epsilonDfx = 0.001;
    double epsilonAlpha = 1e-5;
    std::shared_ptr<ZuLineMinSearcher> lms;
    std::array<std::shared_ptr<ZuMVector>, 10> tmpVec;
    std::shared_ptr<fund::mmatrix::ZuOperativeMMatrix> tmpMtx_for_d2f;
};

class ZuSteepestDescentMethod : public ZuMinSearcherMD {
public:
    ZuSteepestDescentMethod();
    ZuSteepestDescentMethod(int32_t maxIterationSDM, double epsilonDx, std::shared_ptr<ZuLineMinSearcher> lms)
        : maxIterationSDM(maxIterationSDM), epsilonDx(epsilonDx), lms(std::move(lms)) {}

    std::shared_ptr<ZuMVector> search(ZuEnergyFunctionMD& efunc,
                                      const std::shared_ptr<ZuMVector>& x0) override;
    std::string toString() const override;

private:
    std::shared_ptr<ZuMVector> run(ZuEnergyFunctionMD& efunc, const std::shared_ptr<ZuMVector>& x0);

    int32_t maxIterationSDM = 10;
    double epsilonDx = 0.001;
    std::shared_ptr<ZuLineMinSearcher> lms;
    std::shared_ptr<ZuMVector> tmpVec1;
    std::shared_ptr<ZuMVector> tmpVec2;
};

class ZuNearestNormalizedGridSearchMethod : public ZuMinSearcherMD {
public:
    ZuNearestNormalizedGridSearchMethod() = default;
    ZuNearestNormalizedGridSearchMethod(int32_t maxIteration, double stepX)
        : maxIteration(maxIteration), stepX(stepX) {}

    // Changes x in place and returns it.
    std::shared_ptr<ZuMVector> search(ZuEnergyFunctionMD& efunc,
                                      const std::shared_ptr<ZuMVector>& x) override;
    std::string toString() const override { return ""; }

private:
    std::shared_ptr<ZuMVector> run(ZuEnergyFunctionMD& efunc, const std::shared_ptr<ZuMVector>& x);

    int32_t maxIteration = 100;
    double stepX = 0.1;
};

} // namespace zupkg::tk::optSearcher3
