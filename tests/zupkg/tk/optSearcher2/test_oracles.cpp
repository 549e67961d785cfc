// The minimisers beside independent answers: numpy's linear solver for the
// residual minimisation, scipy's minimize for Powell and the conjugate
// gradient on rotated quadratics and the Rosenbrock function.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "SearchTestSupport.hpp"
#include "jsem/Random48.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcherException.hpp"
#include "zupkg/tk/optSearcher2/ZuPowellMethod.hpp"
#include "zupkg/tk/optSearcher3/ZuConjugateGradientMethod.hpp"
#include "zupkg/tk/optSearcher3/ZuDoubleHalfSteppingLineMinSearcher.hpp"

using namespace zupkg::fund::mmatrix;
using namespace zupkg::tk;
using namespace search_test;

namespace {

// A test problem: f, its gradient, and its description for the oracle.
struct Problem {
    std::string name;
    int n;
    std::vector<double> q; // n x n, rotated quadratic 1/2 x'Qx - c'x; empty for Rosenbrock
    std::vector<double> c;
    std::vector<double> start;

    // An empty q selects the Rosenbrock sum, otherwise the quadratic is summed row by row. Both
    // branches must agree with the f the oracle script picks from its third input number, or the
    // two sides would minimise different functions.
    double f(const std::vector<double>& x) const {
        double e = 0;
        if (q.empty()) {
            for (int i = 0; i + 1 < n; ++i) {
                const double a = x[i + 1] - x[i] * x[i], b = 1 - x[i];
                e += 100 * a * a + b * b;
            }
            return e;
        }
        for (int i = 0; i < n; ++i) {
            // qi is row i of Qx, so the row adds its share of 1/2 x'Qx and of c'x at once and no
            // vector for Qx is needed.
            double qi = 0;
            for (int j = 0; j < n; ++j)
                qi += q[i * n + j] * x[j];
            e += 0.5 * x[i] * qi - c[i] * x[i];
        }
        return e;
    }
    // Qx - c is the gradient of the quadratic only while Q is symmetric; problems() keeps to this
    // by building Q as R' D R.
    std::vector<double> grad(const std::vector<double>& x) const {
        std::vector<double> g(n, 0.0);
        if (q.empty()) {
            // Neighbouring terms share a variable, so the parts are added to g and not assigned.
            // At x = {-1.2, 1}, a is 1 - 1.44 = -0.44, which gives g[0] = -211.2 - 4.4 = -215.6
            // and g[1] = -88.
            for (int i = 0; i + 1 < n; ++i) {
                const double a = x[i + 1] - x[i] * x[i];
                g[i] += -400 * x[i] * a - 2 * (1 - x[i]);
                g[i + 1] += 200 * a;
            }
            return g;
        }
        for (int i = 0; i < n; ++i) {
            double s = -c[i];
            for (int j = 0; j < n; ++j)
                s += q[i * n + j] * x[j];
            g[i] = s;
        }
        return g;
    }
    // The oracle's input: method, n, start, then Q and c (none for Rosenbrock).
    std::vector<double> oracleInput(double method) const {
        // The script finds the arrays by position: three leading numbers, then n for the start, n
        // * n for Q and n for c. The order of the inserts is therefore fixed. For Rosenbrock the
        // flag is 0 and the empty q and c add nothing.
        std::vector<double> in{method, static_cast<double>(n), q.empty() ? 0.0 : 1.0};
        in.insert(in.end(), start.begin(), start.end());
        in.insert(in.end(), q.begin(), q.end());
        in.insert(in.end(), c.begin(), c.end());
        return in;
    }
};

// Takes the path of the number file as its first argument and prints the end point on one line.
// Method 1 is Powell, which gets no gradient; another number means conjugate gradient with the
// exact gradient. The tolerances are far below the 1e-5 of the comparisons, so the oracle's own
// error hardly counts.
const char* kScipy = R"(
import sys
import numpy as np
from scipy.optimize import minimize, rosen, rosen_der
v = [float(t) for t in open(sys.argv[1]).read().split()]
method, n, quad = int(v[0]), int(v[1]), int(v[2])
x0 = np.array(v[3:3 + n])
if quad:
    Q = np.array(v[3 + n:3 + n + n * n]).reshape(n, n)
    c = np.array(v[3 + n + n * n:3 + 2 * n + n * n])
    f = lambda x: 0.5 * x @ Q @ x - c @ x
    g = lambda x: Q @ x - c
else:
    f, g = rosen, rosen_der
if method == 1:
    r = minimize(f, x0, method='Powell', options={'xtol': 1e-12, 'ftol': 1e-14, 'maxiter': 100000, 'maxfev': 1000000})
else:
    r = minimize(f, x0, jac=g, method='CG', options={'gtol': 1e-10, 'maxiter': 100000})
print(' '.join(repr(t) for t in r.x))
)";

// Rotated quadratics of condition 10 (a random rotation from the 48-bit
// generator) and Rosenbrock functions, in 2 to 10 dimensions.
std::vector<Problem> problems() {
    std::vector<Problem> out;
    // The seed is fixed and the generator is local, so each call returns the same problems and
    // both tests that use them see the same set. Adding, removing or reordering draws changes the
    // quadratics that follow.
    jsem::Random48 r(42);
    for (int n : {2, 3, 5, 10}) {
        // Q = R' D R with R from Gram-Schmidt of a random matrix.
        std::vector<double> m(n * n);
        for (double& v : m)
            v = r.nextDouble() - 0.5;
        // Rows before i already have unit length, so the dot product d is itself the length of the
        // projection to remove. Scaling row i must wait until all its projections are gone, since
        // removing them shortens it.
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < i; ++k) {
                double d = 0;
                for (int j = 0; j < n; ++j)
                    d += m[i * n + j] * m[k * n + j];
                for (int j = 0; j < n; ++j)
                    m[i * n + j] -= d * m[k * n + j];
            }
            double len = 0;
            for (int j = 0; j < n; ++j)
                len += m[i * n + j] * m[i * n + j];
            len = std::sqrt(len);
            for (int j = 0; j < n; ++j)
                m[i * n + j] /= len;
        }
        Problem p{"quadratic" + std::to_string(n), n, std::vector<double>(n * n, 0.0), {}, {}};
        // Row k of R is an eigenvector of Q with eigenvalue 1 + 9k / (n - 1), so the eigenvalues
        // run evenly from 1 to 10; for n = 3 they are 1, 5.5 and 10. The division needs n to be at
        // least 2.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k)
                    p.q[i * n + j] += m[k * n + i] * (1.0 + 9.0 * k / (n - 1)) * m[k * n + j];
        // With draws between 0 and 1, c and the start lie within -2 and 2. The smallest eigenvalue
        // is 1, so the minimum is no longer than c, at most 2 * sqrt(10) = 6.3 for n = 10, and
        // stays inside the -10 to 10 domain of the Powell test.
        for (int i = 0; i < n; ++i) {
            p.c.push_back(r.nextDouble() * 4 - 2);
            p.start.push_back(r.nextDouble() * 4 - 2);
        }
        out.push_back(p);
        // The empty q marks this problem as Rosenbrock. The point of all ones is its global
        // minimum, but in some of the higher dimensions there is also a local one with a first
        // coordinate near -1, so the tests compare with where scipy ends and not with ones.
        Problem rosen{"rosenbrock" + std::to_string(n), n, {}, {}, std::vector<double>(n, 0.0)};
        for (int i = 0; i < n; ++i)
            rosen.start[i] = i % 2 == 0 ? -1.2 : 1.0;
        out.push_back(rosen);
    }
    return out;
}

// The length of a - b over the length of b. The floor of 1e-300 avoids 0 / 0 when b is the origin:
// equal points then give 0 and others a huge number. b must have at least as many entries as a,
// which the callers assert first.
double relativeDistance(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0, s = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        d += (a[i] - b[i]) * (a[i] - b[i]);
        s += b[i] * b[i];
    }
    return std::sqrt(d) / std::max(std::sqrt(s), 1e-300);
}

// Shows a Problem to the optSearcher2 searches, which hand over a line of variable objects and not
// a vector. It keeps only a reference, so the problem must outlive it.
class ProblemEnergy : public optSearcher2::ZuEnergyFunction {
public:
    explicit ProblemEnergy(const Problem& p) : p_(p) {}
    double efunc(const zupkg::fund::oline3::ZuObjLine& v, const jsem::ObjectRef&) override {
        // The current values are read afresh on each call, because the searches move the variables
        // in place between evaluations.
        std::vector<double> x;
        for (int32_t i = 0; i < v.size(); ++i)
            x.push_back(jsem::as<optSearcher2::ZuXData>(v.get(i)).getValue());
        return p_.f(x);
    }

private:
    const Problem& p_;
};

// The coefficient formulas treat denominators below 1e-5 as zero (and fail on
// a non-zero numerator over them), an absolute scale: the energy is scaled by
// `scale` so that the search can reach the oracle's precision before that.
class ProblemEnergyMD : public optSearcher3::ZuEnergyFunctionMD {
public:
    // A positive scale leaves the position of the minimum alone, so the end point can be compared
    // with the oracle's unscaled one. The problem is held by reference and must outlive this
    // object.
    ProblemEnergyMD(const Problem& p, double scale) : p_(p), scale_(scale) {}
    static std::vector<double> values(const ZuConstMVector& x) {
        std::vector<double> out;
        for (int32_t i = 0; i < x.isize(); ++i)
            out.push_back(x.getValue(i));
        return out;
    }
    double f(const ZuConstMVector& x) override { return scale_ * p_.f(values(x)); }
    ZuMVector* df(const ZuConstMVector& x, ZuMVector& g) override {
        // The gradient carries the same factor as f; with different factors the slope would not
        // match the energy along a search line.
        const auto d = p_.grad(values(x));
        for (int32_t i = 0; i < x.isize(); ++i)
            g.setValue(i, scale_ * d[i]);
        return &g;
    }
    // Null tells the search that there is no Hessian. That rules out ALPHA_DEFAULT, which needs
    // one; the test below uses the Polak-Ribiere-Polyak coefficient.
    ZuMMatrix* d2f(const ZuConstMVector&, ZuMMatrix&) override { return nullptr; }

private:
    const Problem& p_;
    double scale_;
};

} // namespace

TEST(MinimiserOracles, PowellEndsWhereScipyEnds) {
    for (const Problem& p : problems()) {
        Variables v;
        for (double s : p.start)
            v.add(s, -10, 10, 0.1);
        ProblemEnergy e(p);
        optSearcher2::ZuPowellMethod powell;
        // The iteration limit is high and the energy ratio tight so that the search stops near the
        // minimum and not at the limit. Close to a minimum the energy changes with the square of
        // the distance, so a ratio of 1e-14 goes with a position error of very roughly 1e-7.
        powell.iterationTimesPowell = 100000;
        powell.convergentEnergyRatioPowell = 1e-14;
        powell.start(e, v.list);
        const auto expected = testsupport::runOracle(kScipy, p.oracleInput(1));
        // An assertion and not an expectation, because relativeDistance would read past the end of
        // a shorter oracle answer.
        ASSERT_EQ(expected.size(), static_cast<size_t>(p.n)) << p.name;
        EXPECT_LT(relativeDistance(v.values(), expected), 1e-5) << p.name;
    }
}

TEST(MinimiserOracles, ConjugateGradientEndsWhereScipyEnds) {
    // The depth is a static setting shared with other tests, so it is raised to 64 for these
    // searches and put back to 32 after the loop.
    ZuMMatrixMaker::setDepth(64, 64);
    for (const Problem& p : problems()) {
        // A squared gradient grows by 1e12 under this scale, so one falls below the 1e-5 limit
        // only when the unscaled gradient is shorter than about 3e-9.
        ProblemEnergyMD e(p, 1e6);
        optSearcher3::ZuConjugateGradientMethod cg(
            20000, optSearcher3::ZuConjugateGradientMethod::ALPHA_Polak_Ribiere_Polyak, 1e-1);
        auto x0 = std::make_shared<ZuMVectorImpl>(p.n, p.start);
        auto x = cg.search(
            e, x0, std::make_shared<optSearcher3::ZuDoubleHalfSteppingLineMinSearcher>(1e-8, 10, 30, 1e-6));
        const auto expected = testsupport::runOracle(kScipy, p.oracleInput(2));
        ASSERT_EQ(expected.size(), static_cast<size_t>(p.n)) << p.name;
        EXPECT_LT(relativeDistance(ProblemEnergyMD::values(*x), expected), 1e-5) << p.name;
    }
    ZuMMatrixMaker::setDepth(32, 32);
}

TEST(MinimiserOracles, ResidualMinimisationSolvesLinearSystemsAsNumpyDoes) {
    // Prints the n solution values and then the smallest singular value of A. Its reciprocal is
    // the norm of the inverse of A, which turns a bound on the residual into a bound on the error
    // of x.
    const char* numpySolve = R"(
import sys
import numpy as np
v = [float(t) for t in open(sys.argv[1]).read().split()]
n = int(v[0])
A = np.array(v[1:1 + n * n]).reshape(n, n)
b = np.array(v[1 + n * n:1 + n * n + n])
x = np.linalg.solve(A, b)
print(' '.join(repr(t) for t in x), repr(np.linalg.svd(A, compute_uv=False)[-1]))
)";
    DebugCapture quiet; // the solver runs Powell at monitoring level 1
    jsem::Random48 r(7);
    // Each entry is n and then the matrix row by row followed by the right-hand side, the layout
    // in which the script reads them too. In the first system 4/11 + 7/11 = 1 and 1/11 + 21/11 =
    // 2.
    std::vector<std::pair<int, std::vector<double>>> systems{
        {2, {4, 1, 1, 3, 1, 2}},                   // {1/11, 7/11}
        {3, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}}, // the identity
    };
    for (int n = 3; n <= 8; ++n) {
        // Diagonally dominant, so well conditioned.
        std::vector<double> a(n * n + n);
        // With draws between 0 and 1 the diagonal is at least n - 0.5 while the other entries of a
        // row add up to at most (n - 1) / 2; for n = 3 that is 2.5 against 1.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                a[i * n + j] = (i == j ? n : 0) + r.nextDouble() - 0.5;
        for (int i = 0; i < n; ++i)
            a[n * n + i] = r.nextDouble() * 10 - 5;
        systems.push_back({n, a});
    }
    for (const auto& [n, data] : systems) {
        ZuMMatrixImpl A(n, n, std::vector<double>(data.begin(), data.begin() + n * n));
        ZuMMatrixImpl Ad(n, n);
        for (int i = 0; i < n * n; ++i)
            Ad.setValue(i / n, i % n, data[i]);
        ZuMVectorImpl b(n, std::vector<double>(data.begin() + n * n, data.end()));
        ZuMVectorImpl x0(n);
        auto x = Stdlib::ZuMath::solveLinerEquation(A, x0, b);
        // The oracle solves the stored (single-precision) system.
        std::vector<double> in{static_cast<double>(n)};
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                in.push_back(A.getValue(i, j));
        for (int i = 0; i < n; ++i)
            in.push_back(b.getValue(i));
        const auto expected = testsupport::runOracle(numpySolve, in);
        // One number more than the unknowns: expected[n] is the smallest singular value and
        // divides the error bound below.
        ASSERT_EQ(expected.size(), static_cast<size_t>(n + 1));
        // The residual is computed again here from the stored values, independently of the solver.
        // Half its square below 1e-5 means |A x - b| is below sqrt(2e-5), about 0.0045, the figure
        // from which the bound on x starts.
        double residual = 0;
        for (int i = 0; i < n; ++i) {
            double s = -b.getValue(i);
            for (int j = 0; j < n; ++j)
                s += A.getValue(i, j) * x->getValue(j);
            residual += s * s;
        }
        EXPECT_LT(0.5 * residual, 1e-5) << n;
        // |x - x*| <= |A^-1| |A x - b|, with room for the single-precision result.
        const double bound = std::sqrt(2e-5) / expected[n] * 1.01 + 1e-6;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x->getValue(i), expected[i], bound) << n << " " << i;
    }
}

TEST(MinimiserOracles, ResidualMinimisationPassesTheSearchersFailuresOn) {
    // A searcher that fails at once, before it evaluates the energy or touches a variable. The
    // flag picks the exception type, so the test can tell whether solveLinerEquation lets each
    // type through unchanged.
    class Failing : public optSearcher2::ZuMinSearcher {
    public:
        explicit Failing(bool domain) : domain_(domain) {}
        double start(optSearcher2::ZuEnergyFunction&, const zupkg::fund::oline3::ZuObjLine&) override {
            if (domain_) throw optSearcher2::ZuXDataDomainException("out");
            throw optSearcher2::ZuOptSearcherException("stuck");
        }
        int32_t searchingTimes() const override { return 0; }
        std::shared_ptr<optSearcher2::ZuOptSearcher> clone() const override {
            return std::make_shared<Failing>(*this);
        }

    private:
        bool domain_;
    };
    // The system 2x = 4 is valid and solvable, so a failure can come only from the searcher passed
    // in.
    ZuMMatrixImpl A(1, 1, {2});
    ZuMVectorImpl b(1, {4}), x0(1), result(1);
    Failing domain(true), stuck(false);
    EXPECT_THROW(Stdlib::ZuMath::solveLinerEquation(A, x0, b, 1.0, 1e-5, domain, result),
                 optSearcher2::ZuXDataDomainException);
    EXPECT_THROW(Stdlib::ZuMath::solveLinerEquation(A, x0, b, 1.0, 1e-5, stuck, result),
                 optSearcher2::ZuOptSearcherException);
}
