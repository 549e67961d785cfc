/*
 * Lowers an energy by repeated steps against its numerical gradient. Each round of start evaluates
 * the energy, asks whether the search has settled, fills gradF and then moves all variables at
 * once. gradF links the last two stages, so the gradient must be computed before the step. The
 * inherited stacks hold the values to return to, and the search ends on the STK_MIN values, not on
 * those of the last step.
 */
#include "zupkg/tk/optSearcher2/ZuGradientDecentMethod.hpp"

#include <cmath>

#include "jsem/NumberText.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcherException.hpp"

namespace zupkg::tk::optSearcher2 {

using jsem::numberText;

// Drops the gradient vector, which start allocates again; calGradF and the step use it without a
// null test.
void ZuGradientDecentMethod::reset() {
    ZuMinSearcher::reset();
    gradF.reset();
    convergentTimes = 0;
}

void ZuGradientDecentMethod::printHeader() const {
    if (monitoringLevel() > 0) println(">>> Searching Started <<<");
}

void ZuGradientDecentMethod::printFooter() const {
    if (monitoringLevel() > 0) println(">>> Searching Ended <<<");
}

void ZuGradientDecentMethod::printState(int32_t n, double previous, double current) const {
    if (monitoringLevel() > 1)
        println(std::to_string(n) + " th (prev, curr)=(" + numberText(previous) + ", " + numberText(current) +
                ")");
}

void ZuGradientDecentMethod::printXData(const ZuObjLine& variables) const {
    print("x=");
    const int32_t n = variables.size();
    for (int32_t i = 0; i < n; ++i) {
        const ZuXData* x = xdataAt(variables, i);
        if (x != nullptr && x->isValiable()) print(" " + numberText(x->getValue()));
    }
    println("");
}

double ZuGradientDecentMethod::start(ZuEnergyFunction& efunc, const ZuObjLine& variables) {
    printHeader();
    // One slot per position, fixed variables included, so gradient and variable indexes agree. The
    // max keeps a negative size from turning into a huge unsigned one.
    gradF = std::make_shared<std::vector<double>>(static_cast<size_t>(std::max(variables.size(), 0)), 0.0);
    pushValuesToStacks(STK_OPT, variables);
    convergentTimes = 0;
    // A huge first value makes the first drop large, so ordinary energies do not count as quiet in
    // round one.
    double previous = 1e100;
    for (int32_t n = 0; n < searchingTimes_; ++n) {
        const double current = checkMinEnergy(efunc, variables, nullptr);
        if (convergent(previous, current)) break;
        calGradF(current, efunc, variables);
        oneStepToMostGradientDirection(variables);
        printState(n, previous, current);
        // Printed after the step, so these values belong to the next round, while the energies
        // printed above belong to the point just left.
        if (monitoringLevel() > 2) printXData(variables);
        previous = current;
    }
    // When the rounds run out, the point reached by the last step has not been evaluated; these
    // values replace it.
    popValuesFromStacks(STK_MIN, variables);
    pushValuesToStacks(STK_OPT, variables);
    printFooter();
    return getMinEnergy();
}

// Quiet means a relative drop below the ratio: from 100 to 99.9995 it is about 5e-6, below 1e-5. A
// rise is negative for a positive ratio, so it is quiet too. The count is compared before its
// increment, so a limit of 10 stops at the twelfth quiet round in a row.
bool ZuGradientDecentMethod::convergent(double previous, double current) {
    if ((previous - current) / std::fabs(current) < convergentEnergyRatio) {
        const int32_t before = convergentTimes++;
        return enoughConvergentTimes < before;
    }
    convergentTimes = 0;
    return false;
}

// e0 must be the energy at the present values, as every difference is taken against it.
void ZuGradientDecentMethod::calGradF(double e0, ZuEnergyFunction& efunc, const ZuObjLine& variables) {
    std::vector<double>& g = *gradF;
    double sum = 0;
    const int32_t n = variables.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData* x = xdataAt(variables, i);
        double gi = 0;
        if (x != nullptr && x->isValiable()) {
            const double v = x->getValue();
            const double d = x->getDelta();
            // The comparison is strict: with v = 9, d = 1 and max = 10 the forward probe is
            // refused and 8 is tried, if min allows it. When neither side fits, the search fails.
            if (x->getMax() > v + d) {
                x->setValue(v + d);
                const double e = checkMinEnergy(efunc, variables, nullptr);
                // Put back before the next variable is probed, so each difference reflects one
                // variable alone.
                x->setValue(v);
                gi = (e - e0) / d;
            } else if (x->getMin() > v - d) {
                throw ZuXDataDomainException();
            } else {
                x->setValue(v - d);
                const double e = checkMinEnergy(efunc, variables, nullptr);
                x->setValue(v);
                gi = (e0 - e) / d;
            }
        }
        g.at(static_cast<size_t>(i)) = gi;
        sum += gi * gi;
    }
    // A flat energy leaves the gradient at zero: no step, and the quiet
    // steps end the search instead of sending every variable to its maximum.
    if (sum == 0) return;
    // Scales to unit length: (3, 4) has root 5 and becomes (0.6, 0.8).
    const double root = std::sqrt(sum);
    for (double& v : g)
        v /= root;
}

void ZuGradientDecentMethod::setNextValue(double x, ZuXData& variable) const {
    // NaN fails both this test and the next, which is how it reaches the last branch.
    if (x >= variable.getMin() && x <= variable.getMax()) {
        // inside: unchanged
    } else if (x < variable.getMin()) {
        x = variable.getMin();
    } else {
        x = variable.getMax();
    }
    variable.setValue(x);
}

void ZuGradientDecentMethod::oneStepToMostGradientDirection(const ZuObjLine& variables) {
    const std::vector<double>& g = *gradF;
    const int32_t n = variables.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData* x = xdataAt(variables, i);
        if (x == nullptr || !x->isValiable()) continue;
        // With the default ratio of 10, a gradient of (0.6, 0.8) moves the variables by -6 and -8;
        // clamping at a domain edge can shorten the move.
        setNextValue(x->getValue() - stepRatioToNormalizedGradF * g.at(static_cast<size_t>(i)), *x);
    }
}

std::string ZuGradientDecentMethod::toString() const {
    const std::string& sep = fund::io::ZuIOMacro::LSEP;
    return ZuMinSearcher::toString() + sep + "\tsearchingTimes = " + std::to_string(searchingTimes_) + sep +
           "\tconvergentEnergyRatio = " + numberText(convergentEnergyRatio) + sep +
           "\tenoughConvergentTimes = " + std::to_string(enoughConvergentTimes);
}

} // namespace zupkg::tk::optSearcher2
