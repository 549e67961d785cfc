/*
 * Looks for a low point of a one-dimensional energy using the sign of its slope and comparisons of
 * energies. Each pass of search takes one trial step downhill, then either extends it or backs off
 * towards the old point. The values t, e and h carry the point, its energy and the step length
 * into the next pass.
 */
#include "zupkg/tk/optSearcher3/ZuDoubleHalfSteppingLineMinSearcher.hpp"

#include <cmath>
#include <limits>

#include "jsem/NumberText.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/optSearcher3/ZuOptSearcherException.hpp"

namespace zupkg::tk::optSearcher3 {

using fund::debug::ZuDebug;
using jsem::numberText;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

bool isInfinite(double e) {
    return e == kInf || e == -kInf;
}

// A NaN slope is passed on and makes the trial point NaN; if the energy there is NaN too, a search
// at finite e returns t.
double signOf(double g) {
    if (std::isnan(g)) return g;
    return g < 0 ? -1.0 : 1.0;
}
} // namespace

double ZuDoubleHalfSteppingLineMinSearcher::f(ZuEnergyFunction1D& fn, double t) {
    const double e = fn.f(t);
    return std::isnan(e) ? kInf : e;
}

void ZuDoubleHalfSteppingLineMinSearcher::checkFx(double e) {
    if (!isInfinite(e)) return;
    const std::string message =
        "ZuDoubleHalfSteppingLineMinSearcher において，初期位置のエネルギー値が NaN です．";
    ZuDebug::println(message);
    ZuDebug::treatException(ZuOptSearcherException(message));
}

double ZuDoubleHalfSteppingLineMinSearcher::search(ZuEnergyFunction1D& fn, double t0) {
    double h = h0;
    double e = f(fn, t0);
    checkFx(e);
    if (maxIterationDfx < 1) return t0;
    double t = t0;
    for (int32_t i = 0;; ++i) {
        const double g = fn.df(t);
        if (std::fabs(g) <= epsilonDfx) return t;
        const double s = signOf(g);
        // Only the length of h carries over; its sign is set afresh against the slope.
        h = -s * std::fabs(h);
        const double c = t + h;
        const double ec = f(fn, c);
        if (ec <= e) {
            if (maxIterationLocal < 1) {
                h = h / RATIO_FORWARD;
            } else {
                double m = c, em = ec;
                // For (t - 1)^2 from t = 0 with h = 0.1, the points 0.1, 0.3003 and 0.7015 each
                // lower the energy and 1.5051 raises it, so m ends at 0.7015.
                for (int32_t j = 1; j <= maxIterationLocal; ++j) {
                    h = h * RATIO_FORWARD;
                    const double trial = m + h;
                    const double et = f(fn, trial);
                    if (et < em && j < maxIterationLocal) {
                        m = trial;
                        em = et;
                    } else {
                        break;
                    }
                }
                // The loop leaves through its break, after a growth whose trial was not kept, so
                // one growth is undone.
                h = h / RATIO_FORWARD;
                t = m;
                e = em;
            }
        } else {
            double l = c, el = ec;
            if (maxIterationLocal >= 1) {
                for (int32_t j = 1; j <= maxIterationLocal; ++j) {
                    // Each round roughly halves the distance to t: from t + 0.1 the candidates are
                    // about t + 0.05, then t + 0.025.
                    h = h / RATIO_BACKWARD;
                    l = l - h;
                    el = f(fn, l);
                    if (el <= e) break;
                }
            }
            if (isInfinite(el)) return t;
            h = h * RATIO_BACKWARD;
            t = l;
            e = el;
        }
        if (i + 1 >= maxIterationDfx) return t;
    }
}

std::string ZuDoubleHalfSteppingLineMinSearcher::toString() const {
    return className() + ",h0," + numberText(h0) + ",epsilonDfx," + numberText(epsilonDfx) +
           ",maxIterationDfx," + std::to_string(maxIterationDfx) + ",maxIterationLocal," +
           std::to_string(maxIterationLocal);
}

} // namespace zupkg::tk::optSearcher3
