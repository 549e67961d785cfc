// The line minimiser of the vector minimisers: steps against the sign of
// the derivative, growing the step by RATIO_FORWARD while the energy keeps
// falling and shrinking it by RATIO_BACKWARD after an overshoot. The step
// length carries over from one iteration to the next.
#pragma once

#include <string>

#include "zupkg/tk/optSearcher3/ZuOptSearcher.hpp"

namespace zupkg::tk::optSearcher3 {

class ZuDoubleHalfSteppingLineMinSearcher : public ZuLineMinSearcher {
public:
    static constexpr double RATIO_FORWARD = 2.003;
    static constexpr double RATIO_BACKWARD = 1.999;

    ZuDoubleHalfSteppingLineMinSearcher() = default;
    ZuDoubleHalfSteppingLineMinSearcher(double h0, int32_t maxIterationDfx, int32_t maxIterationLocal,
                                        double epsilonDfx)
        : h0(h0), epsilonDfx(epsilonDfx), maxIterationDfx(maxIterationDfx),
          maxIterationLocal(maxIterationLocal) {}

    void setInitialStepLength(double h) { h0 = h; }
    double search(ZuEnergyFunction1D& fn, double t0) override;
    std::string toString() const override;

private:
    // The energy at t, NaN read as +infinity.
    static double f(ZuEnergyFunction1D& fn, double t);
    // Reports a starting energy that is not finite through the debug
    // convention; the search goes on unless the convention raises it.
    static void checkFx(double e);

    double h0 = 0.1;
    double epsilonDfx = 0.001;
    int32_t maxIterationDfx = 5;
    int32_t maxIterationLocal = 5;
};

} // namespace zupkg::tk::optSearcher3
