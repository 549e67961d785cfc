/*
 * Tests the vector minimisers from the bottom up: the line searcher on functions of one variable,
 * the adapter that restricts an energy to a line, then the conjugate gradient, steepest descent
 * and grid searches. The larger searches run on small quadratics whose minimum solves Qx = c and
 * is known by hand. The matrix depth and the exception treatment are static settings shared by the
 * tests, so a test that changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"
#include "zupkg/tk/optSearcher2/SearchTestSupport.hpp"
#include "zupkg/tk/optSearcher3/EFuncXtD.hpp"
#include "zupkg/tk/optSearcher3/ZuConjugateGradientMethod.hpp"
#include "zupkg/tk/optSearcher3/ZuDoubleHalfSteppingLineMinSearcher.hpp"
#include "zupkg/tk/optSearcher3/ZuOptSearcherException.hpp"

using namespace zupkg::tk::optSearcher3;
using zupkg::fund::debug::ZuDebug;
using zupkg::fund::debug::ZuExceptionWrapper;
using zupkg::fund::mmatrix::ZuMMatrixException;
using zupkg::fund::mmatrix::ZuMMatrixMaker;
using zupkg::fund::mmatrix::ZuMVectorImpl;

namespace {
// The function and its derivative are given separately and nothing ties them together, so a test
// can pass a slope that contradicts the energy.
class Line : public ZuEnergyFunction1D {
public:
    Line(std::function<double(double)> f, std::function<double(double)> df)
        : f_(std::move(f)), df_(std::move(df)) {}
    double f(double t) override { return f_(t); }
    double df(double t) override { return df_(t); }
    double d2f(double) override { return 0; }

private:
    std::function<double(double)> f_, df_;
};

// A quadratic 1/2 x'Qx - c'x with its gradient and (optionally) Hessian.
class Quadratic : public ZuEnergyFunctionMD {
public:
    Quadratic(std::vector<double> q, std::vector<double> c, bool hessian) : q_(q), c_(c), hessian_(hessian) {}
    int32_t n() const { return static_cast<int32_t>(c_.size()); }
    double f(const ZuConstMVector& x) override {
        double e = 0;
        for (int32_t i = 0; i < n(); ++i) {
            double qi = 0;
            for (int32_t j = 0; j < n(); ++j)
                qi += q_[i * n() + j] * x.getValue(j);
            e += 0.5 * x.getValue(i) * qi - c_[i] * x.getValue(i);
        }
        return e;
    }
    // Fills the caller's vector and returns its address. The row sums give the gradient only for a
    // symmetric Q, which holds for all matrices used here. The counter lets tests see how often a
    // search asks.
    ZuMVector* df(const ZuConstMVector& x, ZuMVector& g) override {
        ++gradients;
        for (int32_t i = 0; i < n(); ++i) {
            double s = -c_[i];
            for (int32_t j = 0; j < n(); ++j)
                s += q_[i * n() + j] * x.getValue(j);
            g.setValue(i, s);
        }
        return &g;
    }
    ZuMMatrix* d2f(const ZuConstMVector&, ZuMMatrix& h) override {
        // Null stands for no Hessian; ALPHA_DEFAULT reports that as a failure.
        if (!hessian_) return nullptr;
        for (int32_t i = 0; i < n(); ++i)
            for (int32_t j = 0; j < n(); ++j)
                h.setValue(i, j, q_[i * n() + j]);
        return &h;
    }
    int gradients = 0;

private:
    std::vector<double> q_, c_;
    bool hessian_;
};

std::shared_ptr<ZuMVector> vec(std::vector<double> v) {
    return std::make_shared<ZuMVectorImpl>(static_cast<int32_t>(v.size()), v);
}

// The cause chain of a wrapped failure, outermost first.
std::vector<std::string> chainOf(const jsem::Failure& f) {
    // Entry 0 is the wrapper's type name alone, while later entries join type and message. The
    // tests read entry 1, the direct cause; at() fails the test if there is none.
    std::vector<std::string> out{f.typeName()};
    for (auto c = f.cause(); c; c = c->cause())
        out.push_back(std::string(c->typeName()) + ": " + c->message().value_or(""));
    return out;
}
} // namespace

TEST(ZuDoubleHalfSteppingLineMinSearcher, GrowsAndShrinksItsStepAsTheEnergyFalls) {
    Line parabola([](double t) { return (t - 1) * (t - 1); }, [](double t) { return 2 * (t - 1); });
    ZuDoubleHalfSteppingLineMinSearcher lms;
    // The exact comparison pins the whole sequence of steps: a change in how the step grows or
    // shrinks, or in the order of the arithmetic, shows up here even if the result is just as
    // good.
    EXPECT_EQ(lms.search(parabola, 0.0), 0.9962082039949159);
    EXPECT_EQ(lms.search(parabola, 1.0), 1.0); // a zero derivative ends at once

    // With no iterations allowed the start comes back unchanged.
    ZuDoubleHalfSteppingLineMinSearcher none(0.1, 0, 5, 0.001);
    EXPECT_EQ(none.search(parabola, 0.25), 0.25);

    // Without local trials a better candidate is not taken, a worse one is.
    ZuDoubleHalfSteppingLineMinSearcher local(0.1, 1, 0, 0.001);
    EXPECT_EQ(local.search(parabola, 0.0), 0.0);
    // The slope of -1 claims descent to the right while the energy in fact rises, so the first
    // candidate, 0 + 0.1, is worse than the start.
    Line rising([](double t) { return t; }, [](double) { return -1.0; });
    EXPECT_EQ(local.search(rising, 0.0), 0.1);

    // A starting energy that is NaN is reported, and the search goes on from +infinity.
    search_test::DebugCapture out;
    // Selecting a treatment returns the previous one, which is kept and restored after the search
    // so that other tests are not affected.
    const int32_t mode = ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION);
    // Only t = 0 gives NaN, so the start is the one bad point and later candidates have ordinary
    // energies.
    Line nanAtZero([](double t) { return t == 0 ? std::nan("") : (t - 1) * (t - 1); },
                   [](double t) { return 2 * (t - 1); });
    EXPECT_GT(lms.search(nanAtZero, 0.0), 0.5);
    ZuDebug::selectExceptionTreater(mode);
    EXPECT_EQ(out.text(),
              "ZuDoubleHalfSteppingLineMinSearcher において，初期位置のエネルギー値が NaN です．\n");
}

TEST(EFuncXtD, RestrictsTheEnergyToALineAndWrapsItsFailures) {
    Quadratic q({2, 0, 0, 2}, {0, 0}, false);
    EFuncXtD line(q, 2);
    auto x = vec({1, 1});
    auto d = vec({1, 0});
    // The line must be set before f or df is called, as both evaluate at x + t d.
    line.setXD(*x, *d);
    EXPECT_EQ(line.f(1.0), 0.5 * (2 * 4 + 2 * 1)); // at (2, 1)
    // The gradient at {2, 1} is {4, 2}, and its product with the direction {1, 0} is 4.
    EXPECT_EQ(line.df(1.0), 4.0);
    EXPECT_THROW(line.d2f(0), jsem::UnsupportedOperation);
    // A gradient of another size than the direction.
    class Wrong : public ZuEnergyFunctionMD {
    public:
        double f(const ZuConstMVector&) override { return 0; }
        // Returns its own vector of three entries and ignores the one passed in, so the product
        // with a direction of two entries has to fail.
        ZuMVector* df(const ZuConstMVector&, ZuMVector&) override { return &g; }
        ZuMMatrix* d2f(const ZuConstMVector&, ZuMMatrix&) override { return nullptr; }
        ZuMVectorImpl g{3};
    } wrong;
    EFuncXtD other(wrong, 2);
    other.setXD(*x, *d);
    try {
        other.df(0.0);
        FAIL() << "no failure";
    } catch (const ZuExceptionWrapper& w) {
        EXPECT_EQ(chainOf(w).at(1), "zupkg.fund.mmatrix.ZuMMatrixException: 行列のサイズが不正です");
    }
}

TEST(ZuConjugateGradientMethod, EveryCoefficientReachesTheMinimumOfAQuadratic) {
    ZuMMatrixMaker::setDepth(64, 64);
    for (int32_t type :
         {ZuConjugateGradientMethod::ALPHA_DEFAULT, ZuConjugateGradientMethod::ALPHA_Beale_Sorenson,
          ZuConjugateGradientMethod::ALPHA_Polak_Ribiere_Polyak,
          ZuConjugateGradientMethod::ALPHA_Fletcher_Reeves}) {
        // At the minimum 3 * 0.6 - 0.8 = 1 and 0.6 - 2 * 0.8 = -1, which is c. The Hessian is
        // switched on because ALPHA_DEFAULT is among the types tried.
        Quadratic q({3, 1, 1, 2}, {1, -1}, true);
        ZuConjugateGradientMethod cg(400, type, 1e-7);
        auto x0 = vec({2, 2});
        auto x = cg.search(q, x0, std::make_shared<ZuDoubleHalfSteppingLineMinSearcher>(0.1, 50, 20, 1e-10));
        // Q^-1 c = {0.6, -0.8}
        EXPECT_NEAR(x->getValue(0), 0.6, 1e-6) << type;
        EXPECT_NEAR(x->getValue(1), -0.8, 1e-6) << type;
        EXPECT_EQ(x0->getValue(0), 2.0); // the start is not changed
    }
    ZuMMatrixMaker::setDepth(32, 32);
}

TEST(ZuConjugateGradientMethod, FailuresComeWrappedWithTheirCause) {
    Quadratic q({2, 0, 0, 2}, {1, 1}, false);
    ZuConjugateGradientMethod cg;
    // The setter takes any number; an unknown type is reported only when a search needs the
    // coefficient.
    cg.setAlphaType(99);
    try {
        cg.search(q, vec({3, 3}));
        FAIL() << "no failure";
    } catch (const ZuExceptionWrapper& w) {
        EXPECT_EQ(chainOf(w).at(1), "zupkg.tk.optSearcher3.ZuOptSearcherException: Unknown alpha type : 99");
    }
    // The default constructor selects ALPHA_DEFAULT, and q was built without a Hessian, so this
    // search cannot form its coefficient.
    ZuConjugateGradientMethod hessian;
    try {
        hessian.search(q, vec({3, 3}));
        FAIL() << "no failure";
    } catch (const ZuExceptionWrapper& w) {
        EXPECT_EQ(chainOf(w).at(1), "zupkg.tk.optSearcher3.ZuOptSearcherException: >>> Hessian is needed for "
                                    "ALPHA_DEFAULT in zupkg.tk.optSearcher3.ZuConjugateGradientMethod");
    }
    ZuConjugateGradientMethod none(0, ZuConjugateGradientMethod::ALPHA_Fletcher_Reeves, 0.001);
    auto x0 = vec({3, 3});
    const int before = q.gradients;
    // Compares pointers: without iterations the caller's own vector is returned and not a copy.
    EXPECT_EQ(none.search(q, x0), x0);
    EXPECT_EQ(q.gradients, before + 1); // the start's gradient only
}

TEST(ZuConjugateGradientMethod, TheHessianFollowsTheSizeOfEachSearch) {
    ZuConjugateGradientMethod cg(50, ZuConjugateGradientMethod::ALPHA_DEFAULT, 1e-4);
    Quadratic two({2, 0, 0, 2}, {2, 2}, true);
    auto a = cg.search(two, vec({0, 0}));
    EXPECT_NEAR(a->getValue(0), 1, 1e-2);
    // The same searcher goes from two to three variables, so a Hessian buffer kept from the first
    // search would have the wrong size. The minimum is c / 2, that is {1, 2, 3}.
    Quadratic three({2, 0, 0, 0, 2, 0, 0, 0, 2}, {2, 4, 6}, true);
    auto b = cg.search(three, vec({0, 0, 0}));
    EXPECT_NEAR(b->getValue(2), 3, 1e-2);
    EXPECT_NEAR(a->getValue(0), 1, 1e-2); // an earlier result stays valid
}

TEST(ZuSteepestDescentAndGrid, LimitsAndTheNormalisedGrid) {
    Quadratic q({2, 0, 0, 2}, {1, 1}, false);
    ZuSteepestDescentMethod none(0, 0.001, std::make_shared<ZuDoubleHalfSteppingLineMinSearcher>());
    auto x0 = vec({3, 3});
    EXPECT_EQ(none.search(q, x0), x0);
    EXPECT_EQ(x0->getValue(0), 3.0);

    ZuSteepestDescentMethod sd(200, 1e-9,
                               std::make_shared<ZuDoubleHalfSteppingLineMinSearcher>(0.1, 30, 20, 1e-9));
    // x0 can serve again because the search before it left it at {3, 3}.
    auto x = sd.search(q, x0);
    EXPECT_NEAR(x->getValue(0), 0.5, 1e-4);

    ZuNearestNormalizedGridSearchMethod grid;
    auto outside = vec({0.05, 0.95});
    Quadratic g({2, 0, 0, 2}, {1, 1}, false);
    // The grid search returns the vector it was given. This start ends the search after a single
    // gradient, with both values unmoved.
    EXPECT_EQ(grid.search(g, outside), outside);
    // At depth 32 the values are held in single precision, so they equal 0.05f and 0.95f and not
    // the double constants.
    EXPECT_EQ(outside->getValue(0), static_cast<double>(0.05f));
    EXPECT_EQ(outside->getValue(1), static_cast<double>(0.95f));
    EXPECT_EQ(g.gradients, 1);

    // Downhill moves of stepX on the largest gradient component end within a
    // step of the minimum (0.5, 0.3), where they swing to and fro.
    Quadratic centre({2, 0, 0, 2}, {1.0, 0.6}, false);
    auto p = vec({0.85, 0.55});
    // The search moves p itself, so the result is read from p and the return value is not needed.
    grid.search(centre, p);
    EXPECT_LE(std::fabs(p->getValue(0) - 0.5), 0.1 + 1e-6);
    EXPECT_LE(std::fabs(p->getValue(1) - 0.3), 0.1 + 1e-6);
    // Swinging around the minimum never meets a stopping point, so the search goes on until it has
    // taken 100 gradients.
    EXPECT_EQ(centre.gradients, 100);
}
