/*
 * Runs the sampling loop and keeps its statistics in the variables' own stack slots. Step i
 * proposes a move for entry i % length, decides on it from the energies before and after, and past
 * the burn-in folds the current values into running sums whose mean goes to slot STK_OPT. When the
 * loop ends, that slot is popped back into the variables. Proposals, acceptance draws and shuffles
 * use three generators that initRandoms must have set before start.
 */
#include "zupkg/tk/optSearcher2/ZuMarkovChainMonteCarloMethod.hpp"

#include <cmath>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcherException.hpp"

namespace zupkg::tk::optSearcher2 {

using jsem::numberText;

// Proposals, acceptance draws and shuffles take seeds 0, 1 and 2 in that order, so draws from one
// stream do not shift another. The generators are replaced rather than reseeded, which leaves a
// clone still holding the old ones undisturbed.
void ZuMarkovChainMonteCarloMethod::initRandoms(const std::optional<Seeds>& seeds) {
    if (!seeds) {
        randomXData = std::make_shared<jsem::Random48>();
        randomProb = std::make_shared<jsem::Random48>();
        randomShuffle = std::make_shared<jsem::Random48>();
        return;
    }
    randomXData = std::make_shared<jsem::Random48>((*seeds)[0]);
    randomProb = std::make_shared<jsem::Random48>((*seeds)[1]);
    randomShuffle = std::make_shared<jsem::Random48>((*seeds)[2]);
}

// Forgets the minimum energy and renews the generators. The variables' stacks and the counts of
// acceptance messages are kept.
void ZuMarkovChainMonteCarloMethod::reset(const std::optional<Seeds>& seeds) {
    ZuMinSearcher::reset();
    initRandoms(seeds);
}

// The minimum is recorded before the sign test, so a negative energy that throws may already be
// the stored minimum.
double ZuMarkovChainMonteCarloMethod::chkEnergy(ZuEnergyFunction& efunc, const ZuObjLine& variables) {
    const double e = checkMinEnergy(efunc, variables, nullptr);
    if (e < 0) throw ZuMCMCException("エネルギー値「" + numberText(e) + "」が負値になっています");
    return e;
}

void ZuMarkovChainMonteCarloMethod::printEnergy(int32_t now, double nextE, double currE, double cost) const {
    if (printFrequency >= 1 && now % printFrequency == 0)
        println("now,nextE,currE,cost = " + std::to_string(now) + "," + numberText(nextE) + "," +
                numberText(currE) + "," + numberText(cost));
}

double ZuMarkovChainMonteCarloMethod::start(ZuEnergyFunction& efunc, const ZuObjLine& variables) {
    // Fills STK_OPT first so that the final pop restores the starting values when the run is too
    // short to sample. With ignoringTimes 10000 the first step that can be sampled is i = 10001.
    pushValuesToStacks(STK_OPT, variables);
    double e = chkEnergy(efunc, variables);
    setMonitoringLevel(1);
    double accepted = 0, rejected = 0;
    for (int32_t i = 0; i < searchingTimes_; ++i) {
        const int32_t length = variables.size();
        // Must precede i % length, which is undefined for a zero length.
        if (length == 0) throw jsem::ArithmeticError("/ by zero");
        ZuXData* x = xdataAt(variables, i % length);
        // An absent or fixed entry ends the step: nothing is sampled.
        if (x == nullptr || !x->isValiable()) continue;
        {
            const double v = x->getValue();
            const double t = v + randomXData->nextGaussian() * deltaAmplification * x->getDelta();
            // A proposal outside the domain costs no energy evaluation. It counts as a rejection,
            // and past the burn-in the unchanged value is sampled once more, as the Metropolis
            // rule requires.
            if (!x->checkValue(t)) {
                rejected = rejected + 1;
            } else {
                x->setValue(t);
                const double next = chkEnergy(efunc, variables);
                // With e = 0.002, next = 0.003 and a temperature of 0.001, p is exp(-1), about
                // 0.37. A lower energy gives p of at least 1 and draws no random number; a NaN
                // energy fails both comparisons and is rejected.
                const double p = std::exp((e - next) / temperatureForEnergyDiff);
                printEnergy(i, next, e, p);
                if (p >= 1 || randomProb->nextDouble() < p) {
                    x->setValue(t);
                    accepted = accepted + 1;
                    e = next;
                } else {
                    x->setValue(v);
                    rejected = rejected + 1;
                }
            }
        }
        if (i > ignoringTimes) {
            setStacks(variables);
            // The current step has just been counted, so the divisor is at least 1. The counts
            // include the burn-in.
            chkAcceptanceRatio(accepted, rejected);
        }
        // The list is the caller's; shuffling reorders it in place.
        shuffle(const_cast<ZuObjLine&>(variables), i + 1);
    }
    popValuesFromStacks(STK_OPT, variables);
    // Evaluated directly, so the energy at the means neither updates the stored minimum nor has
    // its sign tested.
    return efunc.efunc(variables, nullptr);
}

void ZuMarkovChainMonteCarloMethod::setStacks(const ZuObjLine& variables) const {
    const int32_t n = variables.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData* x = xdataAt(variables, i);
        if (x == nullptr || !x->isValiable()) continue;
        // The sums start at zero only while a stack has fewer than five slots. A longer stack
        // continues its sums, so cleanStacks has to come before a run that should sample afresh.
        if (x->stackSize() < 5) {
            x->setStack(STK_NUM, 0);
            x->setStack(STK_SUM, 0);
            x->setStack(STK_SSUM, 0);
        }
        const double v = x->getValue();
        x->setStack(STK_NUM, x->getStack(STK_NUM) + 1);
        x->setStack(STK_SUM, x->getStack(STK_SUM) + v);
        x->setStack(STK_SSUM, x->getStack(STK_SSUM) + v * v);
        // Renewed with each sample, so the slot holds the mean at any time: values 1 and 3 give
        // number 2, sum 4, sum of squares 10 and mean 2.
        x->setStack(STK_OPT, x->getStack(STK_SUM) / x->getStack(STK_NUM));
    }
}

// Each message appears at the first occurrence only, while its counter goes on for toString. With
// 5 accepted and 95 rejected the ratio 0.05 is below the default 0.1. acceptanceRange must be set
// by the time sampling begins.
void ZuMarkovChainMonteCarloMethod::chkAcceptanceRatio(double accepted, double rejected) {
    const double ratio = accepted / (accepted + rejected);
    const std::array<double, 2>& range = *acceptanceRange;
    if (range[0] > ratio) {
        if (++occurrenceTimesOfAcceptanceBelow == 1)
            println("アクセプト率(" + numberText(ratio) + ")が小さ過ぎます．" +
                    "temperatureForEnergyDiffを↑, deltaAmplificationを↓, ZuXData._xDeltaを↓" +
                    "に調整して下さい．");
    } else if (ratio > range[1]) {
        if (++occurrenceTimesOfAcceptanceBeyond == 1)
            println("アクセプト率(" + numberText(ratio) + ")が大き過ぎます．" +
                    "temperatureForEnergyDiffを↓, deltaAmplificationを↑, ZuXData._xDeltaを↑" +
                    "に調整して下さい．");
    }
}

// A ratio below 1, such as the default, keeps the order fixed. Three valiable variables and a
// ratio of 100 give a shuffle after steps 300 and 600, when each has had equally many turns. The
// product is taken in 64 bits so that it cannot overflow.
void ZuMarkovChainMonteCarloMethod::shuffle(ZuObjLine& variables, int32_t count) {
    if (shuffleTimesRatio < 1) return;
    const int64_t period = static_cast<int64_t>(variables.size()) * shuffleTimesRatio;
    if (period != 0 && count % period == 0) variables.shuffle(*randomShuffle);
}

std::string ZuMarkovChainMonteCarloMethod::toString() const {
    std::string range;
    if (!acceptanceRange) {
        range = "0";
    } else {
        for (double v : *acceptanceRange)
            range += " " + numberText(v);
    }
    return ZuMinSearcher::toString() + ",searcher," + className() + ",searchingTimes," +
           std::to_string(searchingTimes_) + ",ignoringTimes," + std::to_string(ignoringTimes) +
           ",deltaAmplification," + numberText(deltaAmplification) + ",temperatureForEnergyDiff," +
           numberText(temperatureForEnergyDiff) + ",acceptanceRange," + range + ",shuffleTimesRatio," +
           std::to_string(shuffleTimesRatio) + ",occurrenceTimesOfAcceptanceBelow," +
           std::to_string(occurrenceTimesOfAcceptanceBelow) + ",occurrenceTimesOfAcceptanceBeyond," +
           std::to_string(occurrenceTimesOfAcceptanceBeyond);
}

} // namespace zupkg::tk::optSearcher2
