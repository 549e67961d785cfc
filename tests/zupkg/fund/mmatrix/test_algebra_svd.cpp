// The singular value decomposition: reconstruction, orthogonality, known
// singular values, the order of the results, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "algebra_support.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/mmatrix/_NumericalRecipesinC_SVD.hpp"

using namespace algebratest;
using namespace zupkg::fund::mmatrix;
using M = ZuMMatrixMacro;

namespace {

// Plain row copies of the three factors, so that the tests can do arithmetic on them. w is the
// full n x n matrix, not a list of singular values.
struct Decomposition {
    Rows u, w, v;
};

// Runs with a limit of 30 iterations and checks the concrete kind behind each result, which come
// in the order u, w, v. The checks only record a wrong kind; the factors are returned either way.
Decomposition decompose(const ZuConstMMatrix& a, double eps = 1e-10) {
    const auto r = M::performSVD(a, eps, 30);
    EXPECT_NE(std::dynamic_pointer_cast<ZuMMatrixFImpl>(r[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ZuDiagonalMatrix>(r[1]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ZuMMatrixFImpl>(r[2]), nullptr);
    return {rowsOf(*r[0]), rowsOf(*r[1]), rowsOf(*r[2])};
}

// Takes w[i][i] for each row in stored order, unsorted, so callers that compare with known values
// sort first.
std::vector<double> diagonal(const Rows& w) {
    std::vector<double> d;
    for (size_t i = 0; i < w.size(); ++i)
        d.push_back(w[i][i]);
    return d;
}

// A = Q1 diag(s) Q2^T with orthogonal Q1 (m x m, first n columns used) and Q2.
Rows withSingularValues(size_t m, const std::vector<double>& s, uint32_t seed) {
    const size_t n = s.size();
    const Rows q1 = randomOrthogonal(m, seed);
    // The next seed is used so that Q2 does not repeat Q1 when m equals n.
    const Rows q2 = randomOrthogonal(n, seed + 1);
    // The middle factor has m rows, and the loop writes d[i][i] for each i below n, so m must be
    // at least n.
    Rows d(m, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
        d[i][i] = s[i];
    return multiply(multiply(q1, d), transposed(q2));
}

} // namespace

TEST(ZuMMatrixMacroSVD, ReconstructsTheMatrixWithOrthonormalFactors) {
    struct Case {
        size_t m, n;
        uint32_t seed;
    };
    // One element, a tall matrix, a square one, a taller one and finally one with fewer rows than
    // columns.
    for (const Case c : {Case{1, 1, 1}, Case{6, 4, 2}, Case{30, 30, 3}, Case{45, 20, 4}, Case{3, 5, 5}}) {
        SCOPED_TRACE(std::to_string(c.m) + " x " + std::to_string(c.n));
        const auto a = matrix(randomRows(c.m, c.n, c.seed));
        const Decomposition d = decompose(*a);
        ASSERT_EQ(d.u.size(), c.m);
        ASSERT_EQ(d.u[0].size(), c.n);
        const Rows usv = multiply(multiply(d.u, d.w), transposed(d.v));
        // The bound grows with the number of columns: 2e-5 for the 1 x 1 case, 6e-4 for 30 x 30.
        EXPECT_LT(maxAbsDifference(usv, rowsOf(*a)), 2e-5 * static_cast<double>(c.n));
        EXPECT_LT(maxAbsDifference(multiply(transposed(d.v), d.v), identity(c.n)), 1e-5);
        // With 3 rows and 5 columns, u is 3 x 5, and five columns of length 3 cannot all be
        // orthonormal. Only v is checked in that case.
        if (c.m >= c.n) {
            EXPECT_LT(maxAbsDifference(multiply(transposed(d.u), d.u), identity(c.n)), 1e-5);
        }
        for (const double s : diagonal(d.w))
            EXPECT_GE(s, 0.0);
    }
}

TEST(ZuMMatrixMacroSVD, FindsKnownSingularValues) {
    const std::vector<double> s = {9.5, 4.25, 3.0, 1.5, 0.75, 0.125};
    const auto a = matrix(withSingularValues(10, s, 11));
    std::vector<double> found = diagonal(decompose(*a).w);
    // Sorting through reverse iterators gives descending order, which matches s.
    std::sort(found.rbegin(), found.rend());
    ASSERT_EQ(found.size(), s.size());
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_NEAR(found[i], s[i], 1e-5 * s[0]);

    // Rank 2 of 4: two singular values vanish up to rounding. The tests for
    // negligible values are absolute, so eps must lie above the rounding
    // noise of single precision.
    const auto deficient = matrix(withSingularValues(5, {3.0, 2.0, 0.0, 0.0}, 12));
    // Ascending order this time, so the two vanishing values are w[0] and w[1], and 2.0 is w[2].
    std::vector<double> w = diagonal(decompose(*deficient, 1e-6).w);
    std::sort(w.begin(), w.end());
    EXPECT_LT(w[0], 1e-5);
    EXPECT_LT(w[1], 1e-5);
    EXPECT_NEAR(w[2], 2.0, 1e-5);
}

TEST(ZuMMatrixMacroSVD, SmallAndSpecialMatrices) {
    const Decomposition one = decompose(*matrix({{-3}}));
    // Singular values are not negative, so the minus sign of -3 has to sit in u or v; the product
    // of the three factors still gives -3.
    EXPECT_EQ(one.w[0][0], 3.0);
    EXPECT_EQ(one.u[0][0] * one.w[0][0] * one.v[0][0], -3.0);

    // A zero matrix determines no singular vectors, yet the result is fixed: v is the identity and
    // u holds its leading columns. The tolerance of 0 asks for exact values.
    const Decomposition zero = decompose(ZuMMatrixImpl(3, 2));
    expectRowsNear(*matrix(zero.w), {{0, 0}, {0, 0}}, 0.0);
    expectRowsNear(*matrix(zero.v), identity(2), 0.0);
    expectRowsNear(*matrix(zero.u), {{1, 0}, {0, 1}, {0, 0}}, 0.0);

    // The singular values stay in the order the algorithm leaves them.
    const Decomposition ordered = decompose(*matrix({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}));
    EXPECT_EQ(diagonal(ordered.w), (std::vector<double>{1, 2, 3}));
}

TEST(ZuMMatrixMacroSVD, IterationLimitAndTolerance) {
    const auto a = matrix(randomRows(5, 5, 21));
    // The same matrix and eps converge with a limit of 30 below, so the limit alone causes this
    // failure.
    EXPECT_EQ(messageOf<ZuMMatrixException>([&] { M::performSVD(*a, 1e-10, 1); }),
              "no convergence in 1 svdcmp iterations");
    EXPECT_NO_THROW(M::performSVD(*a, 1e-10, 30));
    // NaN is a case of its own because it compares false with everything: a test such as eps <= 0
    // would let it through.
    for (const double eps : {0.0, -1.0, std::nan("")})
        EXPECT_THROW(M::performSVD(*a, eps, 30), jsem::InvalidArgument);
}

TEST(ZuMMatrixMacroSVD, CallersMatricesReceiveTheSameFactors) {
    const auto a = matrix(randomRows(7, 4, 31));
    const auto r = M::performSVD(*a, 1e-10, 30);
    ZuMMatrixImpl u, v;
    ZuDiagonalMatrix w;
    // u, w and v start empty and take their sizes from the result. Matrix, eps and limit equal
    // those of the call above, so the factors must agree exactly.
    _NumericalRecipesinC_SVD::performSVD(*a, u, w, v, 1e-10, 30);
    expectRowsNear(u, rowsOf(*r[0]), 0.0);
    expectRowsNear(w, rowsOf(*r[1]), 0.0);
    expectRowsNear(v, rowsOf(*r[2]), 0.0);

    // A failure leaves them as they were.
    ZuMMatrixImpl u2(1, 1), w2(1, 1), v2(1, 1);
    EXPECT_THROW(_NumericalRecipesinC_SVD::performSVD(*a, u2, w2, v2, 1e-10, 1), ZuMMatrixException);
    // Still the 1 x 1 matrix; a successful run would have given u2 7 rows.
    EXPECT_EQ(u2.isize(), 1);
}
