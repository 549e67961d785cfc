/*
 * Two searches for the lowest energy. The first visits every point of the grid spanned by the
 * variables' domains and deltas, with updateXs stepping from point to point. The second walks from
 * the present values, moving one variable by one delta per round, until the energy settles or the
 * rounds run out. Both pass their points through checkMinEnergy and finish by popping STK_MIN, so
 * the final values do not depend on where the walk stopped.
 */
#include "zupkg/tk/optSearcher2/ZuGreedySearchMethod.hpp"

#include <cmath>

#include "jsem/NumberText.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcherException.hpp"

namespace zupkg::tk::optSearcher2 {

using fund::debug::ZuDebug;
using jsem::numberText;

void ZuGreedySearchMethod::printHeader() const {
    if (monitoringLevel() >= 1) println(">>> Searching Started <<<");
}

void ZuGreedySearchMethod::printFooter() const {
    if (monitoringLevel() >= 1) println(">>> Searching Ended <<<");
}

double ZuGreedySearchMethod::start(ZuEnergyFunction& efunc, const ZuObjLine& variables) {
    const int32_t n = variables.size();
    // A grid with a step that is not positive never ends.
    for (int32_t i = 0; i < n; ++i) {
        const ZuXData* x = xdataAt(variables, i);
        // Written as a negation so that a NaN delta is refused too. The check comes before any
        // value is changed.
        if (x != nullptr && x->isValiable() && !(x->getDelta() > 0))
            throw ZuInvalidDeltaException("delta = " + numberText(x->getDelta()));
    }
    printHeader();
    pushValuesToStacks(STK_MIN, variables);
    for (int32_t i = 0; i < n; ++i) {
        ZuXData& x = presentXDataAt(variables, i);
        // updateXs only counts upwards and resets to min, so the grid is complete only from this
        // corner.
        if (x.isValiable()) x.setValue(x.getMin());
    }
    // Evaluates before advancing, so the starting corner is included. The cost is the product of
    // the steps per variable: two variables from 0 to 2 by 1 take nine evaluations. With no
    // valiable variable there is just one.
    for (;;) {
        checkMinEnergy(efunc, variables, nullptr);
        if (updateXs(variables, 0) < 0) break;
    }
    popValuesFromStacks(STK_MIN, variables);
    printFooter();
    // Evaluates once more, now at the restored values, to give the result.
    return checkMinEnergy(efunc, variables, nullptr);
}

// Advances the grid like a counter whose lowest position is the fastest. With two variables from 0
// to 1 by 1, (0,0) goes to (1,0), then (0,1), then (1,1). Returns the index moved, or -1 after the
// last point, when the valiable variables from that index on are back at min.
int32_t ZuGreedySearchMethod::updateXs(const ZuObjLine& variables, int32_t from) {
    const int32_t n = variables.size();
    for (int32_t i = from; i < n; ++i) {
        ZuXData& x = presentXDataAt(variables, i);
        if (!x.isValiable()) continue;
        const double value = x.getValue();
        // Max itself is visited only if the steps land on it: from 0 to 1 by 0.4 the values are 0,
        // 0.4 and 0.8.
        const double v = value + x.getDelta();
        // A step that rounds back to the same value would never reach max.
        if (v <= x.getMax() && v != value) {
            x.setValue(v);
            return i;
        }
        x.setValue(x.getMin());
    }
    return -1;
}

double ZuSimpleNeighborSearchMethod::start(ZuEnergyFunction& efunc, const ZuObjLine& variables) {
    double current = checkMinEnergy(efunc, variables, nullptr);
    pushValuesToStacks(STK_MIN, variables);
    int32_t count = 0;
    if (iterationTimesMax >= 1) {
        // From the second round on, previous lies two moves behind next, so a walk swinging
        // between two points also counts as quiet.
        double previous = current;
        int32_t quiet = 0;
        for (;;) {
            const double next = searchByOneStep(variables, efunc, current);
            if (count % 10 == 0)
                ZuDebug::println(std::to_string(count) + " : " + numberText(current) + " -> " +
                                 numberText(next) + " ");
            // With a ratio of 0.001, previous 100 and next 99.95, the left side is about 0.2 and
            // the right 0.1, so the round is quiet. If both energies are zero, only EPS can decide
            // it.
            if (convergentEnergyRatio * (std::fabs(previous) + std::fabs(next)) + EPS >
                2 * std::fabs(previous - next)) {
                ++quiet;
                // Needs more than iterationTimesConvergent quiet rounds in a row; one that is not
                // quiet starts the count again.
                if (quiet > iterationTimesConvergent) break;
            } else {
                quiet = 0;
            }
            if (fixXDataNearMinOrMax) fixXData(variables);
            ++count;
            if (count >= iterationTimesMax) break;
            previous = current;
            current = next;
        }
    }
    ZuDebug::println("iteration times = " + std::to_string(count));
    // The walk may have gone uphill, so the values are taken from the stack rather than from the
    // last round.
    popValuesFromStacks(STK_MIN, variables);
    pushValuesToStacks(STK_OPT, variables);
    return getMinEnergy();
}

// Tries one delta down and up for each valiable variable, then makes only the best of these moves.
// current must be the energy at the present values.
double ZuSimpleNeighborSearchMethod::searchByOneStep(const ZuObjLine& variables, ZuEnergyFunction& efunc,
                                                     double current) {
    double best = 1e100;
    int32_t bestIndex = -1;
    double bestDirection = 0;
    const int32_t n = variables.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData* x = xdataQuicklyAt(variables, i);
        if (x == nullptr) throw jsem::NullReference("no search variable at position " + std::to_string(i));
        if (!x->isValiable()) continue;
        const double v = x->getValue();
        const double d = x->getDelta();
        for (double direction : {-1.0, 1.0}) {
            const double t = v + direction * d;
            if (!x->checkValue(t)) continue;
            x->setValue(t);
            const double e = checkMinEnergy(efunc, variables, nullptr);
            // Without moveOnlyToLowerMinimum the best neighbour is taken even when it is worse
            // than current, which lets the walk leave a local minimum. Ties keep the earlier
            // candidate, the downward one first.
            if (e < best && (!moveOnlyToLowerMinimum || e < current)) {
                best = e;
                bestIndex = i;
                bestDirection = direction;
            }
            x->setValue(v);
        }
    }
    // No neighbour qualified: the values stay as they were and the energy is returned unchanged.
    if (bestIndex < 0) return current;
    ZuXData* x = xdataQuicklyAt(variables, bestIndex);
    // The trial loop put every value back, so the chosen move is made again here; its energy is
    // already known.
    x->setValue(x->getValue() + bestDirection * x->getDelta());
    return best;
}

void ZuSimpleNeighborSearchMethod::fixXData(const ZuObjLine& variables) const {
    const int32_t n = variables.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData* x = xdataAt(variables, i);
        if (x == nullptr || !x->isValiable()) continue;
        const double v = x->getValue();
        const double d = x->getDelta();
        // With a domain from 0 to 10 and a delta of 1, values of 0.5 and 9.5 are fixed and 5 stays
        // free. The flag is not set back here, so a fixed variable stays out of later rounds.
        if (v < x->getMin() + d + EPS || v > x->getMax() - d - EPS) x->setValiable(false);
    }
}

std::string ZuSimpleNeighborSearchMethod::toString() const {
    return ZuMinSearcher::toString() + ",searcher," + className() + ",iterationTimesMax," +
           std::to_string(iterationTimesMax) + ",iterationTimesConvergent," +
           std::to_string(iterationTimesConvergent) + ",convergentEnergyRatio," +
           numberText(convergentEnergyRatio) + ",moveOnlyToLowerMinimum," +
           (moveOnlyToLowerMinimum ? "true" : "false") + ",fixXDataNearMinOrMax," +
           (fixXDataNearMinOrMax ? "true" : "false");
}

} // namespace zupkg::tk::optSearcher2
