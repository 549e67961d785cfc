/*
 * Runs a Markov chain sampler on energies whose results are known beforehand, and checks its
 * statistics, its repeatability and its edge cases. A run takes an energy and a list of variables,
 * and afterwards each variable holds the mean of its samples. The sampler's random state carries
 * on from one run to the next, so a test that needs equal runs must reset it before each. Debug
 * output is captured throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "SearchTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/tk/optSearcher2/ZuMarkovChainMonteCarloMethod.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcherException.hpp"

using namespace zupkg::tk::optSearcher2;
using namespace search_test;

namespace {
// E = (x - 3)^2 / 2 on the first variable, without recording points.
class HalfSquare : public ZuEnergyFunction {
public:
    double efunc(const zupkg::fund::oline3::ZuObjLine& v, const jsem::ObjectRef&) override {
        const double d = jsem::as<ZuXData>(v.get(0)).getValue() - 3;
        // At temperature 1, exp(-E) is a normal curve with mean 3 and standard deviation 1, so the
        // right answer is known exactly.
        return d * d / 2;
    }
};

double runFrom(ZuMarkovChainMonteCarloMethod& mc, double start) {
    // The variables are new for each run, so only the sampler itself carries state over. The
    // limits of 100 either side lie too far from 3 to pull the mean.
    Variables v;
    v.add(start, -100, 100, 2.5);
    HalfSquare e;
    mc.start(e, v.list);
    return v.x[0]->getValue();
}
} // namespace

TEST(ZuMarkovChainMonteCarloMethod, TheMeanOfAGaussianEnergyIsItsCentre) {
    DebugCapture quiet;
    ZuMarkovChainMonteCarloMethod mc;
    mc.temperatureForEnergyDiff = 1.0;
    mc.ignoringTimes = 1000;
    mc.searchingTimes_ = 101001; // 10^5 samples after the burn-in
    mc.printFrequency = 0;
    // Seeded once, before the loop. A reset inside it would make all runs equal and the spread 0,
    // and the strict comparisons below would fail.
    mc.reset(ZuMarkovChainMonteCarloMethod::RANDOM_SEED);
    std::vector<double> means;
    for (int run = 0; run < 20; ++run)
        means.push_back(runFrom(mc, 0.0));
    // The spread of independent runs is the standard error of one run,
    // whatever the chain's autocorrelation.
    const double avg = std::accumulate(means.begin(), means.end(), 0.0) / means.size();
    double ss = 0;
    for (double m : means)
        ss += (m - avg) * (m - avg);
    const double se = std::sqrt(ss / (means.size() - 1));
    // Caps the spread first, since a wide one would let the next two checks pass too easily.
    EXPECT_LT(se, 0.05);
    EXPECT_LT(std::fabs(means[0] - 3), 4 * se) << means[0] << " se " << se;
    EXPECT_LT(std::fabs(avg - 3), 4 * se / std::sqrt(means.size()));
}

TEST(ZuMarkovChainMonteCarloMethod, EqualSeedsGiveEqualRuns) {
    DebugCapture quiet;
    ZuMarkovChainMonteCarloMethod mc;
    mc.searchingTimes_ = 5000;
    mc.ignoringTimes = 100;
    mc.temperatureForEnergyDiff = 1.0;
    mc.reset(ZuMarkovChainMonteCarloMethod::RANDOM_SEED);
    const double a = runFrom(mc, 1.0);
    mc.reset(ZuMarkovChainMonteCarloMethod::RANDOM_SEED);
    const double b = runFrom(mc, 1.0);
    EXPECT_EQ(a, b);
    // Rules out two runs that agree only because the chain never moved.
    EXPECT_NE(a, 1.0);
    EXPECT_EQ(mc.monitoringLevel(), 1);
}

TEST(ZuMarkovChainMonteCarloMethod, NegativeEnergiesBurnInAndEmptyLists) {
    DebugCapture out;
    class Negative : public ZuEnergyFunction {
    public:
        double efunc(const zupkg::fund::oline3::ZuObjLine&, const jsem::ObjectRef&) override {
            return -1e-300;
        }
    } negative;
    Variables v;
    v.add(0, -1, 1, 0.1);
    ZuMarkovChainMonteCarloMethod mc;
    try {
        mc.start(negative, v.list);
        FAIL() << "no failure";
    } catch (const ZuMCMCException& f) {
        EXPECT_EQ(f.message().value_or(""), "エネルギー値「-1.0E-300」が負値になっています");
    }
    EXPECT_EQ(mc.getMinEnergy(), -1e-300); // recorded before the sign test

    // No step past the burn-in: every variable ends where it started.
    Variables w;
    w.add(0.25, -1, 1, 0.1);
    HalfSquare e;
    ZuMarkovChainMonteCarloMethod short_;
    short_.searchingTimes_ = 50;
    short_.ignoringTimes = 50;
    // With no samples taken, the result is the energy at the start, 2.75 squared over 2, or
    // 3.78125.
    EXPECT_EQ(short_.start(e, w.list), (0.25 - 3) * (0.25 - 3) / 2);
    EXPECT_EQ(w.x[0]->getValue(), 0.25);

    Variables none;
    ZuMarkovChainMonteCarloMethod empty;
    empty.searchingTimes_ = 3;
    class Zero : public ZuEnergyFunction {
    public:
        double efunc(const zupkg::fund::oline3::ZuObjLine&, const jsem::ObjectRef&) override { return 0; }
    } zero;
    EXPECT_THROW(empty.start(zero, none.list), jsem::ArithmeticError);

    // Every proposal accepted: the "too large" advice is written once.
    Variables all;
    // A constant energy never gives a reason to reject, and 100 steps of size 1 cannot reach these
    // limits.
    all.add(0, -1e9, 1e9, 1);
    ZuMarkovChainMonteCarloMethod hot;
    hot.searchingTimes_ = 100;
    hot.ignoringTimes = 10;
    hot.printFrequency = 0;
    DebugCapture advice;
    hot.start(zero, all.list);
    const std::string text = advice.text();
    const std::string tail = ")が大き過ぎます．";
    EXPECT_NE(text.find("アクセプト率(1.0" + tail), std::string::npos) << text;
    // Equal first and last positions mean one occurrence. They would also be equal with none,
    // which the check above excludes.
    EXPECT_EQ(text.find(tail), text.rfind(tail));
}
