// Complete pivoting, Gauss-Seidel after pivoting and conjugate gradients on
// the normal equations, against numpy's solve and lstsq.
#include <gtest/gtest.h>

#include <memory>

#include "support/NumpyOracle.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Random48.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"
#include "zupkg/tk/Stdlib/ConjugateGradientMethodLargeLESolver.hpp"
#include "zupkg/tk/Stdlib/GaussSeidelSolver.hpp"
#include "zupkg/tk/Stdlib/ZuRowColExchangableMVector.hpp"
#include "zupkg/tk/Stdlib/ZuSimultaneousLinerEquationSolver.hpp"

using namespace zupkg::fund::mmatrix;
using namespace zupkg::tk::Stdlib;
using Array = std::vector<double>;

namespace {

// Switches the process-wide vector depth for one test.
class VectorDepth {
public:
    // The old depth is saved in the initialiser list, before the body overwrites the static field;
    // the other order would save the new value.
    explicit VectorDepth(int32_t depth) : saved_(ZuMMatrixMaker::mvectorDepth) {
        ZuMMatrixMaker::mvectorDepth = depth;
    }
    // Runs also when a failed assertion returns early or an exception leaves the test, so later
    // tests see the depth they expect.
    ~VectorDepth() { ZuMMatrixMaker::mvectorDepth = saved_; }

private:
    int32_t saved_;
};

// Copies the elements out through getValue, so vectors of different storage types can be compared
// with one plain array.
Array valuesOf(const ZuConstMVector& v) {
    Array out;
    for (int32_t i = 0; i < v.size(); ++i)
        out.push_back(v.getValue(i));
    return out;
}

} // namespace

TEST(ZuRowColExchangableMMatrix, CompletePivoting) {
    // The zero on the diagonal forces an exchange. Both 1s are equally large, and the expected
    // maps show that the rows are swapped and the columns stay.
    auto m = std::make_shared<ZuMMatrixImpl>(2, 2, Array{0, 1, 1, 0});
    ZuRowColExchangableMMatrix view(m);
    view.completePivoting();
    EXPECT_EQ(*view.i0, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(*view.j0, (std::vector<int32_t>{0, 1}));
    // The view looks up (i0[0], j0[0]) = (1, 0) in m, which holds 1. The matrix itself is not
    // rearranged, as the read of m below shows.
    EXPECT_EQ(view.getValue(0, 0), 1.0);
    EXPECT_EQ(view.getValue(0, 1), 0.0);
    EXPECT_EQ(m->getValue(0, 0), 0.0);

    // Ties with the diagonal never move it; a 1 x 1 matrix has nothing to search.
    auto tie = std::make_shared<ZuMMatrixImpl>(2, 2, Array{2, -2, 2, 1});
    ZuRowColExchangableMMatrix tieView(tie);
    tieView.completePivoting();
    // The candidates -2 and 2 have the same magnitude as the diagonal 2, and only a strictly
    // larger one would cause an exchange.
    EXPECT_EQ(*tieView.i0, (std::vector<int32_t>{0, 1}));
    auto single = std::make_shared<ZuMMatrixImpl>(1, 1, Array{0});
    ZuRowColExchangableMMatrix singleView(single);
    singleView.completePivoting();
    EXPECT_EQ(*singleView.i0, (std::vector<int32_t>{0}));

    EXPECT_THROW(view.getValue(2, 0), jsem::IndexError);
    // Writing goes through the maps as well: row 0 of the view is row 1 of m and column 1 is
    // unchanged, so the 7 arrives at (1, 1).
    view.setValue(0, 1, 7);
    EXPECT_EQ(m->getValue(1, 1), 7.0);

    // The three views share their maps after the static form.
    auto x = std::make_shared<ZuMVectorImpl>(2);
    auto b = std::make_shared<ZuMVectorImpl>(2);
    ZuRowColExchangableMMatrix a(std::make_shared<ZuMMatrixImpl>(2, 2, Array{0, 1, 1, 0}));
    ZuRowColExchangableMVector xv(x), bv(b);
    ZuRowColExchangableMMatrix::completePivoting(a, xv, bv);
    // i0 and j0 are pointers, so this compares identity and not contents. Exchanging columns
    // reorders the unknowns and exchanging rows reorders the right-hand side, hence x shares j0
    // and b shares i0.
    EXPECT_EQ(xv.i0, a.j0);
    EXPECT_EQ(bv.i0, a.i0);
    // Pivoting left the row map at {1, 0}; this exchange makes it {0, 1}. bv follows without being
    // touched, because it holds the same map.
    a.exchangeI(0, 1);
    EXPECT_EQ(bv.originalI(0), 0);
    EXPECT_THROW(xv.normalize(), jsem::UnsupportedOperation);
    EXPECT_THROW(xv.makeMVector(3), jsem::UnsupportedOperation);
}

// Pivoting picks 10, then 9, then 8 for the diagonal. Each outweighs the rest of its row (10
// against 3, 9 against 2, 8 against 3), and this dominance makes the Gauss-Seidel sweeps converge.
TEST(GaussSeidelSolver, SolvesAfterPivoting) {
    // The large elements lie off the diagonal until pivoting moves them.
    auto A = std::make_shared<ZuMMatrixImpl>(3, 3, Array{1, 10, 2, 9, 1, 1, 1, 2, 8});
    auto x = std::make_shared<ZuMVectorImpl>(3);
    auto b = std::make_shared<ZuMVectorImpl>(3, Array{1, 2, 3});
    const auto r = GaussSeidelSolver::solve(A, x, b, 200, 1e-12);
    // The result is a single-precision vector, which is why the comparison allows 1e-6 although
    // the solver is given 1e-12.
    ASSERT_TRUE(std::dynamic_pointer_cast<ZuMVectorFImpl>(r));
    // numpy.linalg.solve of the same system.
    const Array expected = {0.18208955223880596, 0.011940298507462687, 0.34925373134328358};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r->getValue(i), expected[static_cast<size_t>(i)], 1e-6);
        // The solution is also written into the start vector, in the original order of the
        // unknowns and not in the pivoted one.
        EXPECT_NEAR(x->getValue(i), expected[static_cast<size_t>(i)], 1e-6);
    }
    ZuMVectorImpl y(2, {4, 5});
    ZuMMatrixImpl I(2, 2, {1, 0, 0, 1});
    // With a sweep count of 0 the start values come back unchanged.
    EXPECT_EQ(valuesOf(GaussSeidelSolver::solveByGaussSeidel(I, y, y, 0, 1e-6)), (Array{4, 5}));
    // The first argument selects the method. 3 names none, which gives null and not an exception;
    // MatchNumpy uses 1 and 2.
    EXPECT_EQ(ZuSimultaneousLinerEquationSolver::solve(3, A, x, b, 10, 1e-6), nullptr);
}

TEST(ConjugateGradientMethodLargeLESolver, EdgeCases) {
    auto I = std::make_shared<ZuMMatrixImpl>(3, 3, Array{1, 0, 0, 0, 1, 0, 0, 0, 1});
    auto x = std::make_shared<ZuMVectorImpl>(3);
    ZuMVectorImpl b(3, {1, 2, 3});
    // Without an iteration the start vector itself is returned, not a copy; the comparison is
    // between pointers.
    EXPECT_EQ(ConjugateGradientMethodLargeLESolver::solve1(I, x, b, 0, 1e-6), x);
    // The start already solves the system, so the residual is zero and the same pointer comes back
    // although ten iterations are allowed.
    auto solved = std::make_shared<ZuMVectorImpl>(3, Array{1, 2, 3});
    EXPECT_EQ(ConjugateGradientMethodLargeLESolver::solve1(I, solved, b, 10, 1e-6), solved);
    for (auto solve :
         {&ConjugateGradientMethodLargeLESolver::solve1, &ConjugateGradientMethodLargeLESolver::solve2}) {
        // For the identity the first step has length 1 along the residual (1, 2, 3) and lands
        // exactly on b, so exact comparison is possible. The result is a new vector and x keeps
        // its zeros.
        const auto r = solve(I, x, b, 10, 1e-6);
        EXPECT_NE(r, x);
        EXPECT_EQ(valuesOf(*r), (Array{1, 2, 3}));
        EXPECT_EQ(valuesOf(*x), (Array{0, 0, 0}));
    }
    // Declared last because it acts until the end of the test: the solves above need a depth that
    // yields work vectors, and 8 does not.
    VectorDepth none(8);
    EXPECT_THROW(ConjugateGradientMethodLargeLESolver::solve1(I, x, b, 10, 1e-6), jsem::NullReference);
}

// Random diagonally dominant and overdetermined systems against numpy, with
// work vectors of depth 32 and 64. Both keep single precision (the depth-64
// vector rounds what it stores), so both are held to float tolerance.
TEST(LinearSolvers, MatchNumpy) {
    // The fixed seed gives the same systems in every run.
    jsem::Random48 random(7);
    constexpr int kSquare = 12, kRows = 15, kCols = 6, kCases = 4;
    struct System {
        int rows, cols;
        Array a, b;
    };
    std::vector<System> systems;
    Array input;
    // The first four systems are 12 x 12, the other four have 15 equations for 6 unknowns and so
    // no exact solution in general.
    for (int c = 0; c < 2 * kCases; ++c) {
        const bool square = c < kCases;
        System s{square ? kSquare : kRows, square ? kSquare : kCols, {}, {}};
        for (int i = 0; i < s.rows; ++i)
            for (int j = 0; j < s.cols; ++j) {
                // Rounding to float first keeps the entries off the diagonal exact when
                // single-precision vectors take them up.
                const double v = static_cast<float>(random.nextDouble() * 2 - 1);
                // Shifting by 12 away from zero gives a diagonal of magnitude 12 to 13, while the
                // 11 other entries of a row add up to at most 11. Gauss-Seidel needs this
                // dominance to be sure of converging.
                s.a.push_back(square && i == j ? v + (v < 0 ? -kSquare : kSquare) : v);
            }
        for (int i = 0; i < s.rows; ++i)
            s.b.push_back(static_cast<float>(random.nextDouble() * 10 - 5));
        // The script reads the sizes first and takes from them how many numbers belong to a and b,
        // so the order written here must match the order read there.
        input.push_back(s.rows);
        input.push_back(s.cols);
        input.insert(input.end(), s.a.begin(), s.a.end());
        input.insert(input.end(), s.b.begin(), s.b.end());
        systems.push_back(s);
    }
    const Array expected = testsupport::runOracle(R"(
import sys, numpy as np
v = np.loadtxt(sys.argv[1]); p = 0
while p < len(v):
    m, n = int(v[p]), int(v[p + 1]); p += 2
    a = v[p:p + m * n].reshape(m, n); p += m * n
    b = v[p:p + m]; p += m
    x = np.linalg.solve(a, b) if m == n else np.linalg.lstsq(a, b, rcond=None)[0]
    print(*x)
)",
                                                    input);
    // One number per unknown: 4 * (12 + 6) = 72. The assertion stops the test before a short
    // answer could be indexed past its end.
    ASSERT_EQ(expected.size(), static_cast<size_t>(kCases * (kSquare + kCols)));
    for (int depth : {32, 64}) {
        // Lives for one pass of the loop, so the former depth is back before the next one is set.
        VectorDepth d(depth);
        const double tol = 2e-5;
        // Position of the current system's solution in the flat answer. It starts again at 0 for
        // each depth, since both are compared with the same numbers.
        size_t at = 0;
        for (const System& s : systems) {
            auto A = std::make_shared<ZuMMatrixImpl>(s.rows, s.cols, s.a);
            auto b = std::make_shared<ZuMVectorImpl>(s.rows, s.b);
            auto x0 = std::make_shared<ZuMVectorImpl>(s.cols);
            std::vector<std::shared_ptr<ZuMVector>> results;
            // Both conjugate gradient calls may start from the same x0 because they leave it
            // unchanged. For the tall systems they reach the least-squares solution, which is what
            // lstsq returns.
            results.push_back(ZuSimultaneousLinerEquationSolver::solve(2, A, x0, b, 4 * s.cols, 1e-14));
            results.push_back(ConjugateGradientMethodLargeLESolver::solve2(A, x0, *b, 4 * s.cols, 1e-14));
            // Gauss-Seidel needs a diagonal entry for each unknown, so it gets only the square
            // systems. It has its own start vector because it overwrites it with the solution.
            if (s.rows == s.cols) {
                auto x = std::make_shared<ZuMVectorImpl>(s.cols);
                results.push_back(ZuSimultaneousLinerEquationSolver::solve(1, A, x, b, 200, 1e-15));
            }
            for (const auto& r : results)
                for (int j = 0; j < s.cols; ++j) {
                    const double e = expected[at + static_cast<size_t>(j)];
                    // The tolerance is relative for values above 1 in magnitude and absolute
                    // below, so an expected value near 0 does not demand an impossible precision.
                    EXPECT_NEAR(r->getValue(j), e, tol * std::max(1.0, std::abs(e)))
                        << "depth " << depth << " rows " << s.rows << " j " << j;
                }
            at += static_cast<size_t>(s.cols);
        }
    }
}
