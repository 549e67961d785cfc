/*
 * Drives the search from modifiedPowell, which repeats a sweep of line searches over the
 * directions followed by an attempt to renew one direction. Line searches try points through
 * efuncValueAt, which restores the variables, and then move them once to the best point found. The
 * moving list holds the same variable objects as the full list, so the energy function sees each
 * move. Temporary positions live in stack slots 2 to 5, one per purpose, because the methods that
 * use them nest.
 */
#include "zupkg/tk/optSearcher2/ZuPowellMethod.hpp"

#include <cmath>

#include "jsem/NumberText.hpp"

namespace zupkg::tk::optSearcher2 {

using jsem::numberText;

namespace {
// The golden section: C + R = 1 and R * R is about C. This lets one inner point of a shrunken
// bracket serve again, so that each pass needs a single new energy.
constexpr double C = 0.38196601;
constexpr double R = 0.61803399;

// The valiable variables of the moving list, absent entries skipped.
template <class F> void eachMoving(const ZuObjLine& moving, F&& fn) {
    const int32_t n = moving.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData* x = xdataAt(moving, i);
        if (x != nullptr && x->isValiable()) fn(*x);
    }
}
} // namespace

// The variables end at the lowest point evaluated anywhere in the search, which need not be where
// the last iteration stopped. Call reset before searching a different energy function, or a lower
// minimum kept from the earlier one would be returned.
double ZuPowellMethod::start(ZuEnergyFunction& efunc, const ZuObjLine& all) {
    modifiedPowell(all, efunc, nullptr);
    popValuesFromStacks(STK_MIN, all);
    pushValuesToStacks(STK_OPT, all);
    return getMinEnergy();
}

// Compares the change with the mean size of the two energies. At the default ratio 1e-8, energies
// 1 and 1.000000001 converge, as 2e-9 is below 2e-8. The 1e-100 lets two zero energies converge;
// NaN never does.
bool ZuPowellMethod::isConvergent(double a, double b) const {
    return 2 * std::fabs(a - b) < convergentEnergyRatioPowell * (std::fabs(a) + std::fabs(b)) + 1e-100;
}

// Only the outer points count. With a scale of 0.1 and the default ratio the bracket is short once
// its width is below 1e-9.
bool ZuPowellMethod::distanceBtwnX0AndX3IsShort(double x0, double, double, double x3, double scale) const {
    return std::fabs(x3 - x0) < scale * convergentXValueRatioGolden;
}

void ZuPowellMethod::printEnergyPowell(int32_t i, double e) const {
    if (printFrequency >= 1 && i % printFrequency == 0)
        println("e[" + std::to_string(i) + "] = " + numberText(e));
}

// Every direction is an object of its own, because updateUVector overwrites their components in
// place.
ZuPowellMethod::Directions ZuPowellMethod::unitVectors(int32_t n) {
    Directions list;
    list.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        auto u = std::make_shared<ZuMVectorImpl>(n);
        u->setValue(i, 1.0);
        list.push_back(std::move(u));
    }
    return list;
}

// Component i of u belongs to position i of the moving list. All candidates are checked before any
// value is set, so a false result leaves the values unchanged, though some STK_MOVETO slots may
// have been rewritten.
bool ZuPowellMethod::moveTo(const ZuObjLine& moving, const ZuMVectorImpl& u, double t, bool checkOnly) {
    const int32_t n = moving.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData& x = presentXDataAt(moving, i);
        const double candidate = x.getValue() + t * u.getValue(i);
        if (!x.checkValue(candidate)) return false;
        x.setStack(STK_MOVETO, candidate);
    }
    if (!checkOnly) eachMoving(moving, [](ZuXData& x) { x.setValue(x.getStack(STK_MOVETO)); });
    return true;
}

double ZuPowellMethod::efuncValueAt(const ZuObjLine& moving, const ZuObjLine& all, ZuEnergyFunction& efunc,
                                    const jsem::ObjectRef& extra, const ZuMVectorImpl& u, double t) {
    // A slot other than STK_MOVETO is needed here, since moveTo overwrites that one before the
    // values are restored.
    eachMoving(moving, [](ZuXData& x) { x.setStack(STK_EFUNC_CURR, x.getValue()); });
    moveTo(moving, u, t, false);
    // Takes the full list while the variables are displaced, so a new minimum is stored with its
    // complete point.
    const double e = checkMinEnergy(efunc, all, extra);
    eachMoving(moving, [](ZuXData& x) { x.setValue(x.getStack(STK_EFUNC_CURR)); });
    return e;
}

const std::array<double, 2>& ZuPowellMethod::golden(double ax, double bx, double cx, const ZuObjLine& moving,
                                                    const ZuObjLine& all, ZuEnergyFunction& efunc,
                                                    const jsem::ObjectRef& extra, const ZuMVectorImpl& u) {
    double x0 = ax, x1, x2, x3 = cx;
    // The new inner point goes into the longer part of the bracket, keeping x0, x1, x2, x3 in
    // order. For -1, 0, 2 the inner points are 0 and about 0.764; for -1, 0, 1 they are about
    // -0.382 and 0.
    if (std::fabs(cx - bx) > std::fabs(bx - ax)) {
        x1 = bx;
        x2 = bx + C * (cx - bx);
    } else {
        x2 = bx;
        x1 = bx - C * (bx - ax);
    }
    // A bracket that is already short gets one evaluation between its inner points. This is the
    // case when stepAlongOneUVector found no room for a whole step on either side.
    if (distanceBtwnX0AndX3IsShort(x0, x1, x2, x3, deltaAve)) {
        const double w = (x1 + x2) / 2;
        minEnergyAndItsX = {efuncValueAt(moving, all, efunc, extra, u, w), w};
        return minEnergyAndItsX;
    }
    double f1 = efuncValueAt(moving, all, efunc, extra, u, x1);
    double f2 = efuncValueAt(moving, all, efunc, extra, u, x2);
    for (int32_t i = 0; i < iterationTimesGolden && !distanceBtwnX0AndX3IsShort(x0, x1, x2, x3, deltaAve);
         ++i) {
        // The lower inner point stays inside the new bracket and its energy is reused. From 0,
        // 0.382, 0.618, 1 with f2 below f1 the points become 0.382, 0.618, 0.764, 1. The
        // assignments must run in this order, as each reads a value that the next one replaces.
        if (f2 < f1) {
            x0 = x1;
            x1 = x2;
            x2 = R * x2 + C * x3;
            f1 = f2;
            f2 = efuncValueAt(moving, all, efunc, extra, u, x2);
        } else {
            x3 = x2;
            x2 = x1;
            x1 = R * x1 + C * x0;
            f2 = f1;
            f1 = efuncValueAt(moving, all, efunc, extra, u, x1);
        }
    }
    if (f2 > f1)
        minEnergyAndItsX = {f1, x1};
    else
        minEnergyAndItsX = {f2, x2};
    return minEnergyAndItsX;
}

double ZuPowellMethod::stepAlongOneUVector(const ZuObjLine& moving, const ZuObjLine& all,
                                           ZuEnergyFunction& efunc, const jsem::ObjectRef& extra,
                                           const ZuMVectorImpl& u, int32_t) {
    // Tiny bounds instead of zero keep the bracket around 0 from being empty when no whole step
    // fits.
    double lower = -1e-100, upper = 1e-100;
    // The last k that fits wins on each side. With the default limit 10 and a mean delta of 0.1
    // the bracket reaches at most from -0.9 to 0.9.
    for (int32_t k = 1; k <= maxShiftTimesForDeltaInLine - 1; ++k) {
        if (moveTo(moving, u, -k * deltaAve, true)) lower = -k * deltaAve;
        if (moveTo(moving, u, k * deltaAve, true)) upper = k * deltaAve;
    }
    // True when one side has no room for a single step. The flag stays set, so the message appears
    // once per searcher.
    if (timesOfOutingRange == 0 && (std::fabs(lower) < deltaAve || deltaAve > std::fabs(upper))) {
        timesOfOutingRange = 1;
        println("ZuPowellMethod : >>> 定義域境界で探索がロックされている可能性があります <<<");
    }
    // Copied, because golden returns a reference to a member that its next call overwrites. The
    // middle point 0 is the current position.
    const std::array<double, 2> r = golden(lower, 0, upper, moving, all, efunc, extra, u);
    // golden left the variables where they were, so the step to its best point is made here.
    moveTo(moving, u, r[1], false);
    return r[0];
}

// Each line search starts where the previous one ended. From e0 = 10 with energies 7 and 6 the
// decreases are 3 and 1, so updateUVector finds maxΔf = 3 and iAtMaxΔf = 0. The index stays -1 if
// no direction lowered the energy.
double ZuPowellMethod::stepByUVectors(const ZuObjLine& moving, const ZuObjLine& all, ZuEnergyFunction& efunc,
                                      const jsem::ObjectRef& extra, double e0, const Directions& directions) {
    maxΔf = 0;
    iAtMaxΔf = -1;
    double previous = e0;
    double eN = 0;
    for (size_t i = 0; i < directions.size(); ++i) {
        const double ei =
            stepAlongOneUVector(moving, all, efunc, extra, *directions[i], static_cast<int32_t>(i));
        if (previous - ei > maxΔf) {
            maxΔf = previous - ei;
            iAtMaxΔf = static_cast<int32_t>(i);
        }
        previous = ei;
        eN = ei;
    }
    return eN;
}

double ZuPowellMethod::updateUVector(const ZuObjLine& moving, const ZuObjLine& all, ZuEnergyFunction& efunc,
                                     const jsem::ObjectRef& extra, double f0, double fN,
                                     Directions& directions) {
    eachMoving(moving, [](ZuXData& x) { x.setStack(STK_UPDATE_NEXT, x.getValue()); });
    const auto restore = [&] {
        eachMoving(moving, [](ZuXData& x) { x.setValue(x.getStack(STK_UPDATE_NEXT)); });
    };
    ZuMVectorImpl& uN = *uN0_used_in_updateUVector;
    const int32_t n = moving.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData& x = presentXDataAt(moving, i);
        const double value = x.getValue();
        const double p0 = x.getStack(STK_P0);
        uN.setValue(i, value - p0);
        // The point as far beyond the current position as that is from the iteration's start: from
        // 1 to 3 gives 5.
        const double pe = 2 * value - p0;
        if (!x.checkValue(pe)) {
            // Variables earlier in the list already stand at their extrapolated values and must go
            // back before the early return.
            restore();
            return fN;
        }
        x.setValue(pe);
    }
    // Gives the displacement unit length, so that steps of deltaAve along it measure the same as
    // along the unit vectors.
    uN.normalize();
    const double fE = checkMinEnergy(efunc, all, extra);
    restore();
    // Negated so that a NaN energy also keeps the directions.
    if (!(f0 > fE)) return fN;
    const double a = f0 - fN - maxΔf;
    const double b = f0 - fE;
    // Powell's test for a worthwhile new direction. With f0 = 10, fN = 6, maxΔf = 3 and fE = 5, t
    // = 2 * 3 * 1 - 3 * 25 = -69 and the direction is used; with fE = 9, t = 14 - 3 = 11 and the
    // set stays.
    const double t = 2 * (f0 - 2 * fN + fE) * (a * a) - maxΔf * (b * b);
    if (!(t < 0)) return fN;
    const double e = stepAlongOneUVector(moving, all, efunc, extra, uN, 0);
    // The last direction moves into the place of the one with the largest decrease, and the
    // displacement becomes the last. Components are copied because uN is a buffer that the next
    // iteration overwrites.
    if (iAtMaxΔf >= 0 && !directions.empty()) {
        ZuMVectorImpl& last = *directions.back();
        ZuMVectorImpl& replaced = *directions[static_cast<size_t>(iAtMaxΔf)];
        for (int32_t k = 0; k < last.size(); ++k)
            replaced.setValue(k, last.getValue(k));
        for (int32_t k = 0; k < uN.size(); ++k)
            last.setValue(k, uN.getValue(k));
    }
    return e;
}

void ZuPowellMethod::modifiedPowell(const ZuObjLine& all, ZuEnergyFunction& efunc,
                                    const jsem::ObjectRef& extra) {
    fund::oline3::ZuSimpleObjLine moving;
    deltaAve = 0;
    const int32_t count = all.size();
    for (int32_t i = 0; i < count; ++i) {
        // An absent entry fails here, before the first evaluation, rather than being skipped as in
        // the slot functions.
        ZuXData& x = presentXDataAt(all, i);
        if (!x.isValiable()) continue;
        moving.add(all.get(i));
        deltaAve += x.getDelta();
    }
    const int32_t n = moving.size();
    // One step length serves all directions: deltas 0.1 and 0.3 give 0.2.
    deltaAve = deltaAve / n;
    uN0_used_in_updateUVector = std::make_shared<ZuMVectorImpl>(n);
    maxΔf = 0;
    iAtMaxΔf = -1;
    double e = checkMinEnergy(efunc, all, extra);
    // Makes sure that start can pop STK_MIN even if the evaluation above did not beat a minimum
    // kept from earlier.
    eachMoving(moving, [](ZuXData& x) { x.setStack(STK_MIN, x.getValue()); });
    println("e[0] = " + numberText(e));
    Directions directions = unitVectors(n);
    println("us.size = " + std::to_string(directions.size()));
    dimensionUVector = static_cast<int32_t>(directions.size());
    for (int32_t j = 0; j < iterationTimesPowell; ++j) {
        // Must precede the line searches, since updateUVector measures the iteration's
        // displacement from these values.
        eachMoving(moving, [](ZuXData& x) { x.setStack(STK_P0, x.getValue()); });
        const double eN = stepByUVectors(moving, all, efunc, extra, e, directions);
        const double next = updateUVector(moving, all, efunc, extra, e, eN, directions);
        if (isConvergent(e, next)) break;
        if (printFrequency > 0 && j % printFrequency == 0)
            println("e[" + std::to_string(j) + "] = " + numberText(next));
        e = next;
    }
}

std::string ZuPowellMethod::toString() const {
    return ZuMinSearcher::toString() + ",iterationTimesPowell," + std::to_string(iterationTimesPowell) +
           ",iterationTimesGolden," + std::to_string(iterationTimesGolden) + ",convergentEnergyRatioPowell," +
           numberText(convergentEnergyRatioPowell) + ",convergentXValueRatioGolden," +
           numberText(convergentXValueRatioGolden) + ",maxShiftTimesForDeltaInLine," +
           std::to_string(maxShiftTimesForDeltaInLine) + ",timesOfOutingRange," +
           std::to_string(timesOfOutingRange) + ",dimensionUVector," + std::to_string(dimensionUVector);
}

} // namespace zupkg::tk::optSearcher2
