// Gradient descent over search variables: steps of fixed length against a
// numerical gradient, estimated by one forward (at the top of a domain,
// backward) difference of one delta per valiable variable and normalised to
// unit length. Stops after a run of quiet steps or after searchingTimes_
// steps, and leaves the variables at the lowest energy seen.
#pragma once

#include <memory>
#include <vector>

#include "zupkg/tk/optSearcher2/ZuOptSearcher.hpp"

namespace zupkg::tk::optSearcher2 {

class ZuGradientDecentMethod : public ZuMinSearcher {
public:
    // The largest number of steps; searchingTimes() answers it (the
    // operation takes the plain name, so the field has an underscore).
    int32_t searchingTimes_ = 10000;
    double convergentEnergyRatio = 1e-5;
    int32_t enoughConvergentTimes = 10;
    double stepRatioToNormalizedGradF = 10.0;

    double start(ZuEnergyFunction& efunc, const ZuObjLine& variables) override;
    void reset() override;
    int32_t searchingTimes() const override { return searchingTimes_; }
    std::shared_ptr<ZuOptSearcher> clone() const override {
        return std::make_shared<ZuGradientDecentMethod>(*this);
    }
    // x clamped into the variable's domain (NaN to max), then set.
    void setNextValue(double x, ZuXData& variable) const;
    std::string toString() const override;

protected:
    void printXData(const ZuObjLine& variables) const;

private:
    void calGradF(double e0, ZuEnergyFunction& efunc, const ZuObjLine& variables);
    bool convergent(double previous, double current);
    void oneStepToMostGradientDirection(const ZuObjLine& variables);
    void printHeader() const;
    void printFooter() const;
    void printState(int32_t n, double previous, double current) const;

    std::shared_ptr<std::vector<double>> gradF;
    int32_t convergentTimes = 0;
};

} // namespace zupkg::tk::optSearcher2
