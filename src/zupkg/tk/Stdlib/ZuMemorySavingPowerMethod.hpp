// The power method without touching the matrix: a PowerMatrix view
// subtracts the found components whenever an element is read, and holds
// the pairs of the last run.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/tk/Stdlib/PowerMatrix.hpp"
#include "zupkg/tk/Stdlib/ZuPowerMethod.hpp"

namespace zupkg::tk::Stdlib {

class ZuMemorySavingPowerMethod : public ZuPowerMethod {
public:
    ZuMemorySavingPowerMethod() = default;
    // ZuMemorySavingPowerMethod(C, k, 100, 1e-10, 1e-10, 1e-10).
    ZuMemorySavingPowerMethod(const std::shared_ptr<ZuMMatrix>& C, int32_t k);
    ZuMemorySavingPowerMethod(const std::shared_ptr<ZuMMatrix>& C, int32_t k, int32_t maxIterations,
                              double minEigenValue, double convergence, double cutOff);

    // The lists of powerMtx; none before the first start.
    fund::pline::ZuDoubleLine& getEigenValues() override;
    fund::oline3::ZuObjLine& getEigenVectors() override;
    // A new PowerMatrix of C, then k pairs into it; C never changes.
    void start(const std::shared_ptr<ZuMMatrix>& C, int32_t k, int32_t maxIterations, double minEigenValue,
               double convergence, double cutOff) override;

    std::shared_ptr<PowerMatrix> powerMtx;

private:
    PowerMatrix& power() const;
};

} // namespace zupkg::tk::Stdlib
