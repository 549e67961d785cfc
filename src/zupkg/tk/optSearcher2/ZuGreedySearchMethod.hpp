// Two searchers that need no derivatives: the greedy search evaluates the
// energy at every point of the grid that the variables' domains and deltas
// span; the neighbour search walks from the current values, each step moving
// one variable by plus or minus its delta to the best neighbouring point.
#pragma once

#include "zupkg/tk/optSearcher2/ZuOptSearcher.hpp"

namespace zupkg::tk::optSearcher2 {

class ZuGreedySearchMethod : public ZuMinSearcher {
public:
    // Returns the energy at the best grid point, where the variables end.
    // A valiable variable whose delta is not above 0 spans no grid and is
    // refused before the first evaluation.
    double start(ZuEnergyFunction& efunc, const ZuObjLine& variables) override;
    int32_t searchingTimes() const override { return -1; }
    std::shared_ptr<ZuOptSearcher> clone() const override {
        return std::make_shared<ZuGreedySearchMethod>(*this);
    }

private:
    void printHeader() const;
    void printFooter() const;
    // Advances the grid like an odometer whose first variable turns fastest;
    // the position that moved, or -1 when every variable has wrapped.
    int32_t updateXs(const ZuObjLine& variables, int32_t from);
};

class ZuSimpleNeighborSearchMethod : public ZuMinSearcher {
public:
    int32_t iterationTimesMax = 1000;
    int32_t iterationTimesConvergent = 10;
    double convergentEnergyRatio = 1e-5;
    bool moveOnlyToLowerMinimum = true;
    bool fixXDataNearMinOrMax = false;

    // Returns the lowest energy seen; the variables end at its point.
    double start(ZuEnergyFunction& efunc, const ZuObjLine& variables) override;
    int32_t searchingTimes() const override { return iterationTimesMax; }
    std::shared_ptr<ZuOptSearcher> clone() const override {
        return std::make_shared<ZuSimpleNeighborSearchMethod>(*this);
    }
    std::string toString() const override;

private:
    static constexpr double EPS = 1e-100;
    double searchByOneStep(const ZuObjLine& variables, ZuEnergyFunction& efunc, double currentEnergy);
    void fixXData(const ZuObjLine& variables) const;
};

} // namespace zupkg::tk::optSearcher2
