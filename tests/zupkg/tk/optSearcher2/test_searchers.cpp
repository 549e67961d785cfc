/*
 * Runs the grid, neighbour, Powell and gradient searches on small energies whose answers can be
 * worked out by hand. A case fills Variables with value, minimum, maximum and step, wraps a lambda
 * in an Energy that records the points asked for, and calls start on the variable list. The search
 * returns an energy and leaves its answer in the variables, so the checks look at both and often
 * at the recorded points. Where printed text is checked, a DebugCapture has to exist before the
 * search runs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SearchTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/tk/optSearcher2/ZuGradientDecentMethod.hpp"
#include "zupkg/tk/optSearcher2/ZuGreedySearchMethod.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcherException.hpp"
#include "zupkg/tk/optSearcher2/ZuPowellMethod.hpp"

using namespace zupkg::tk::optSearcher2;
using namespace search_test;

namespace {
double sq(double v) {
    return v * v;
}
} // namespace

TEST(ZuGreedySearchMethod, WalksTheWholeGridAndEndsAtItsBestPoint) {
    Variables v;
    // The start value 0.3 is not on the grid and is never asked for, because the walk begins at
    // the minimum.
    v.add(0.3, 0, 1, 0.5);
    Energy e([](const std::vector<double>& x) { return sq(x[0] - 0.6); });
    ZuGreedySearchMethod greedy;
    const double result = greedy.start(e, v.list);
    // The energies at 0, 0.5 and 1 are 0.36, 0.01 and 0.16. The fourth point is the winner
    // evaluated once more after the walk, and its energy is the one returned.
    const std::vector<std::vector<double>> asked{{0.0}, {0.5}, {1.0}, {0.5}};
    EXPECT_EQ(e.points, asked);
    EXPECT_EQ(v.x[0]->getValue(), 0.5);
    EXPECT_EQ(result, sq(0.5 - 0.6));

    // Ties keep the first point reached, the first variable turning fastest.
    Variables two;
    two.add(0, 0, 2, 1);
    two.add(0, 0, 1, 1);
    // A fixed variable takes no part in the grid: it stays at 7 and does not multiply the number
    // of points.
    two.add(7, 0, 9, 1, false);
    Energy tied([](const std::vector<double>& x) { return x[0] == 1 ? 0.0 : 1.0; });
    ZuGreedySearchMethod g2;
    EXPECT_EQ(g2.start(tied, two.list), 0.0);
    // Both {1, 0} and {1, 1} have energy 0. The walk reaches {1, 0} first, and an equal energy
    // later does not replace it.
    EXPECT_EQ(two.values(), (std::vector<double>{1, 0, 7}));
    EXPECT_EQ(tied.points.size(), 3u * 2u + 1u);

    // With nothing free the grid shrinks to the current point, which is evaluated once in the walk
    // and once at the end.
    Variables none;
    none.add(4, 0, 9, 1, false);
    Energy flat([](const std::vector<double>&) { return 2.0; });
    ZuGreedySearchMethod g3;
    EXPECT_EQ(g3.start(flat, none.list), 2.0);
    EXPECT_EQ(flat.points.size(), 2u);
}

TEST(ZuGreedySearchMethod, AStepThatIsNotPositiveOrTooSmallToMoveStillEnds) {
    Variables zero;
    ZuXDataImpl& x = zero.add(0, 0, 1, 0.5);
    x.setMinMaxDelta(0, 1, 0.5);
    // The constructors take any delta; the search refuses it before evaluating.
    zero.x[0] = std::make_shared<ZuXDataImpl>(0, 0, 1, 0.0);
    // The search is given the list, so the replacement must go in there as well; otherwise it
    // would still see the variable with step 0.5.
    zero.list.set(0, zero.x[0]);
    Energy e([](const std::vector<double>& p) { return p[0]; });
    ZuGreedySearchMethod greedy;
    try {
        greedy.start(e, zero.list);
        FAIL() << "no failure";
    } catch (const ZuInvalidDeltaException& f) {
        EXPECT_EQ(f.message().value_or(""), "delta = 0.0");
    }
    // The energy is shared with the next case, whose count of two points also relies on nothing
    // having been recorded here.
    EXPECT_TRUE(e.points.empty());

    // 1e20 + 1 is 1e20: the grid of that variable is its minimum alone.
    Variables tiny;
    // Neighbouring doubles near 1e20 are 16384 apart, so a step of 1 is lost in rounding. A loop
    // that waited for the value to pass the maximum would not end.
    tiny.add(1e20, 1e20, 1e20 + 1e6, 1);
    ZuGreedySearchMethod g2;
    EXPECT_EQ(g2.start(e, tiny.list), 1e20);
    EXPECT_EQ(e.points.size(), 2u);
}

TEST(ZuSimpleNeighborSearchMethod, StepsToTheBestNeighbourAndReportsTheBestPointSeen) {
    DebugCapture out;
    Variables v;
    v.add(0, -10, 10, 1);
    v.add(0, -10, 10, 1);
    // The start has energy 9 + 4 = 13. Of its four neighbours {1, 0} is best with 4 + 4 = 8, hence
    // the first line of the log; {0, -1} gives only 10.
    Energy e([](const std::vector<double>& x) { return sq(x[0] - 3) + sq(x[1] + 2); });
    ZuSimpleNeighborSearchMethod s;
    EXPECT_EQ(s.start(e, v.list), 0.0);
    EXPECT_EQ(v.values(), (std::vector<double>{3, -2}));
    EXPECT_EQ(v.x[0]->getStack(ZuOptSearcher::STK_OPT), 3.0);
    // rfind with position 0 can match only at the beginning, so this checks a prefix and leaves
    // the later steps open.
    EXPECT_EQ(out.text().rfind("0 : 13.0 -> 8.0 \n", 0), 0u) << out.text();
    EXPECT_NE(out.text().find("iteration times = "), std::string::npos);

    Variables w;
    w.add(5, 0, 10, 1);
    Energy e2([](const std::vector<double>& x) { return sq(x[0] - 5); });
    ZuSimpleNeighborSearchMethod none;
    // Without iterations the start point is still evaluated and its energy returned, here 0
    // because 5 is the minimum already.
    none.iterationTimesMax = 0;
    DebugCapture out2;
    EXPECT_EQ(none.start(e2, w.list), 0.0);
    EXPECT_EQ(out2.text(), "iteration times = 0\n");

    // At the domain's minimum only the upward neighbour is tried.
    Variables edge;
    edge.add(0, 0, 10, 1);
    Energy e3([](const std::vector<double>& x) { return 10 - x[0]; });
    ZuSimpleNeighborSearchMethod one;
    one.iterationTimesMax = 1;
    DebugCapture out3;
    EXPECT_EQ(one.start(e3, edge.list), 9.0);
    EXPECT_EQ(e3.points, (std::vector<std::vector<double>>{{0}, {1}}));

    // Allowed to climb, a step moves even uphill, yet the best point is restored.
    Variables climb;
    climb.add(0, -1, 1, 1);
    // Both neighbours of 0 have energy 2, so the one permitted step has to go uphill. The result
    // comes from the best point stored on the way and not from the last one.
    Energy e4([](const std::vector<double>& x) { return x[0] == 0 ? 0.0 : 1.0 + std::fabs(x[0]); });
    ZuSimpleNeighborSearchMethod free;
    free.moveOnlyToLowerMinimum = false;
    free.iterationTimesMax = 1;
    DebugCapture out4;
    EXPECT_EQ(free.start(e4, climb.list), 0.0);
    EXPECT_EQ(climb.x[0]->getValue(), 0.0);
    EXPECT_NE(free.toString().find(",moveOnlyToLowerMinimum,false,fixXDataNearMinOrMax,false"),
              std::string::npos);
}

TEST(ZuPowellMethod, FindsTheMinimumOfALineAndWarnsOnceAtADomainBoundary) {
    Variables v;
    v.add(0, -10, 10, 1);
    Energy e([](const std::vector<double>& x) { return sq(x[0] - 3); });
    ZuPowellMethod p;
    const double result = p.start(e, v.list);
    EXPECT_NEAR(v.x[0]->getValue(), 3, 1e-6);
    // The energy is the square of the distance, so 1e-12 here matches the 1e-6 allowed for the
    // position.
    EXPECT_LT(result, 1e-12);
    EXPECT_EQ(v.x[0]->getStack(ZuOptSearcher::STK_OPT), v.x[0]->getValue());

    // Two zero energies must count as converged, although a plain relative change would be 0 / 0.
    EXPECT_TRUE(p.isConvergent(0, 0));
    EXPECT_TRUE(p.isConvergent(1, 1 + 1e-9));
    EXPECT_FALSE(p.isConvergent(1, 1.1));

    DebugCapture out;
    Variables low;
    low.add(0, 0, 10, 1);
    // The energy falls towards 0, which is the lower end of the domain, so the line search is
    // stopped by the boundary and not by a minimum.
    Energy up([](const std::vector<double>& x) { return x[0]; });
    ZuPowellMethod q;
    q.setMonitoringLevel(1);
    q.start(up, low.list);
    // The second run uses the same searcher, so the warning has to be remembered across calls to
    // start to appear only once.
    q.start(up, low.list);
    const std::string warning = "ZuPowellMethod : >>> 定義域境界で探索がロックされている可能性があります <<<";
    const std::string text = out.text();
    // The first and last occurrence coincide if the text appears once, but also if it is absent;
    // the next check excludes the second case.
    EXPECT_EQ(text.find(warning), text.rfind(warning));
    EXPECT_NE(text.find(warning), std::string::npos);
    EXPECT_EQ(low.x[0]->getValue(), 0.0);

    // A shift bound of 1 brackets every line at +-1e-100: nothing moves.
    Variables still;
    still.add(0, -10, 10, 1);
    ZuPowellMethod r;
    r.maxShiftTimesForDeltaInLine = 1;
    r.start(e, still.list);
    EXPECT_EQ(still.x[0]->getValue(), 0.0);
}

TEST(ZuPowellMethod, ReplacesTheDirectionOfLargestDecreaseOnARotatedQuadratic) {
    Variables v;
    v.add(4, -10, 10, 0.5);
    v.add(-3, -10, 10, 0.5);
    // Both squares vanish at x0 + x1 = 1 and x0 - x1 = -2, which is {-0.5, 1.5}. The curvature is
    // 20 along {1, 1} and 2 along {1, -1}, so the axes are coupled and one line search along each
    // does not suffice. At the start a = 0 and b = 9.
    Energy e([](const std::vector<double>& x) {
        const double a = x[0] + x[1] - 1, b = x[0] - x[1] + 2;
        return 5 * a * a + 0.5 * b * b;
    });
    ZuPowellMethod p;
    p.start(e, v.list);
    EXPECT_NEAR(v.x[0]->getValue(), -0.5, 1e-5);
    EXPECT_NEAR(v.x[1]->getValue(), 1.5, 1e-5);
}

TEST(ZuGradientDecentMethod, FixedStepsEndAtTheBestProbe) {
    Variables v;
    v.add(0, -100, 100, 1);
    Energy e([](const std::vector<double>& x) { return sq(x[0] - 45); });
    ZuGradientDecentMethod g;
    // The minimum is at 45, but the steps have fixed lengths and do not land on it. The best point
    // evaluated is 41, with energy (41 - 45)^2 = 16.
    EXPECT_EQ(g.start(e, v.list), 16.0);
    EXPECT_EQ(v.x[0]->getValue(), 41.0);

    // At the top of the domain the probe goes one delta down.
    Variables top;
    top.add(10, 0, 10, 1);
    Energy down([](const std::vector<double>& x) { return x[0]; });
    ZuGradientDecentMethod g2;
    g2.searchingTimes_ = 1;
    g2.start(down, top.list);
    // Entry 0 is the start at 10, so entry 1 is the first probe; 11 would lie outside the domain.
    EXPECT_EQ(down.points[1], std::vector<double>{9});

    Variables narrow;
    // The probes 0.5 + 1 and 0.5 - 1 both leave the domain 0 to 1, so no slope can be measured and
    // the search fails.
    narrow.add(0.5, 0, 1, 1);
    ZuGradientDecentMethod g3;
    EXPECT_THROW(g3.start(down, narrow.list), ZuXDataDomainException);

    // A flat energy makes no step instead of sending the variable to its maximum.
    Variables flat;
    flat.add(2, 0, 50, 1);
    Energy level([](const std::vector<double>&) { return 3.0; });
    ZuGradientDecentMethod g4;
    EXPECT_EQ(g4.start(level, flat.list), 3.0);
    EXPECT_EQ(flat.x[0]->getValue(), 2.0);
}
