// Inverses, determinants and the pivoted LU decomposition.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "algebra_support.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/mmatrix/__GyakuGyouretu.hpp"

using namespace algebratest;
using namespace zupkg::fund::mmatrix;
using M = ZuMMatrixMacro;

namespace {
// A random matrix made diagonally dominant, so it is well conditioned.
Rows wellConditioned(size_t n, uint32_t seed) {
    // Each diagonal element moves away from 0 by n, following its own sign. With n = 3, -0.5
    // becomes -3.5, whereas always adding 3 would give 2.5 and weaken the diagonal.
    Rows a = randomRows(n, n, seed);
    for (size_t i = 0; i < n; ++i)
        a[i][i] += (a[i][i] >= 0 ? 1.0 : -1.0) * static_cast<double>(n);
    return a;
}
} // namespace

TEST(ZuMMatrixMacroInverse, InverseTimesMatrixIsTheIdentity) {
    for (const size_t n : {1u, 3u, 10u, 60u}) {
        SCOPED_TRACE(n);
        const auto a = matrix(wellConditioned(n, static_cast<uint32_t>(n)));
        const auto inverse = M::inv(*a);
        // The product is compared with the identity, so no inverse has to be known beforehand. The
        // limit of 1e-5 holds up to size 60.
        EXPECT_LT(maxAbsDifference(multiply(rowsOf(*inverse), rowsOf(*a)), identity(n)), 1e-5);
    }
    // The cofactor forms agree with Gauss-Jordan.
    for (const size_t n : {2u, 3u, 4u}) {
        SCOPED_TRACE(n);
        const auto a = matrix(wellConditioned(n, 40 + static_cast<uint32_t>(n)));
        const auto cofactor = n == 2 ? M::inv2x2(*a) : n == 3 ? M::inv3x3(*a) : M::inv4x4(*a);
        // The cofactor forms return null for a singular matrix, so this has to stop the test
        // before the pointer is used.
        ASSERT_NE(cofactor, nullptr);
        EXPECT_LT(maxAbsDifference(rowsOf(*cofactor), rowsOf(*M::inv(*a))), 1e-6);
    }
}

TEST(ZuMMatrixMacroInverse, KnownInverses) {
    // The first diagonal element is 0, so elimination cannot start without exchanging rows. An
    // exchange matrix is its own inverse.
    expectRowsNear(*M::inv(*matrix({{0, 1}, {1, 0}})), {{0, 1}, {1, 0}}, 0.0);
    // The determinant is -20 + 44 + 48 = 72. The first row of the inverse is -20 / 72, 8 / 72 and
    // 10 / 72, rounded to single precision when stored.
    const auto a = matrix({{1, 2, 3}, {4, 0, 5}, {6, 4, 2}});
    const auto inverse = M::inv3x3(*a);
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(inverse->getValue(0, 0), single(-5.0 / 18));
    EXPECT_EQ(inverse->getValue(0, 1), single(1.0 / 9));
    EXPECT_EQ(inverse->getValue(0, 2), single(5.0 / 36));
    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is {{6, -7}, {-2, 4}} divided by 10.
    expectRowsNear(*M::inv2x2(*matrix({{4, 7}, {2, 6}})), {{0.6, -0.7}, {-0.2, 0.4}}, 1e-7);
}

TEST(ZuMMatrixMacroInverse, SingularAndMisshapedMatrices) {
    const auto singular = matrix({{1, 2}, {2, 4}});
    // The 1 by 1 shape and the value 5 act as markers: if the method resized or wrote to out
    // before finding the matrix singular, one of them would change.
    ZuMMatrixImpl out(1, 1);
    out.fillValue(5.0);
    // A singular matrix is refused with no message, and out is left alone.
    EXPECT_EQ(messageOf<ZuMMatrixException>([&] { M::inv(*singular, out); }), "(no message)");
    EXPECT_EQ(out.isize(), 1);
    EXPECT_EQ(out.getValue(0, 0), 5.0);
    EXPECT_THROW(M::inv(*matrix({{1, 2, 3}, {4, 5, 6}})), ZuMMatrixException);
    // Row 1 is twice row 0, so the matrix is singular although it is square and has no zero row.
    EXPECT_THROW(M::inv(*matrix({{1, 2, 3}, {2, 4, 6}, {0, 1, 5}})), ZuMMatrixException);

    // Unlike inv, which throws, the fixed size forms report a singular matrix by returning null,
    // so their callers must test the pointer.
    EXPECT_EQ(M::inv2x2(*singular), nullptr);
    EXPECT_EQ(M::inv4x4(*matrix({{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 1, 0}})), nullptr);

    // The tolerance refuses only a determinant strictly below it.
    const auto a = matrix({{1, 2, 3}, {4, 0, 5}, {6, 4, 2}});
    ZuMMatrixImpl target(3, 3);
    target.fillValue(-1.0);
    EXPECT_NE(M::inv3x3(*a, 72.0, target), nullptr);
    // The successful call above wrote the inverse into target. It is filled again so that the
    // check below can show that a refused call writes nothing.
    target.fillValue(-1.0);
    EXPECT_EQ(M::inv3x3(*a, std::nextafter(72.0, 100.0), target), nullptr);
    expectRowsNear(target, {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}}, 0.0);
}

TEST(ZuMMatrixMacroInverse, Determinants) {
    struct Case {
        Rows a;
        double det;
    };
    // The triangular cases are products of the diagonal, 2 * 3 * -1 = -6 and 2 * 3 * 5 * 7 = 210.
    // The identity with two rows exchanged has -1, which catches a wrong cofactor sign.
    const Case cases[] = {
        {{{3, 8}, {4, 6}}, -14},
        {{{1, 2, 3}, {4, 0, 5}, {6, 4, 2}}, 72},
        {{{2, 0, 0}, {1, 3, 0}, {5, 7, -1}}, -6},
        {identity(4), 1},
        {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, -1},
        {{{2, 1, 0, 3}, {0, 3, 4, 1}, {0, 0, 5, 2}, {0, 0, 0, 7}}, 210},
        {{{1, 2, 3, 4}, {5, 6, 7, 8}, {2, 6, 4, 8}, {3, 1, 1, 2}}, 72},
    };
    for (const Case& c : cases) {
        const auto a = matrix(c.a);
        const double det = c.a.size() == 2 ? M::det2x2(*a) : c.a.size() == 3 ? M::det3x3(*a) : M::det4x4(*a);
        EXPECT_DOUBLE_EQ(det, c.det);
    }
    // A matrix that is too small fails on element access, so the exception is an index error and
    // not ZuMMatrixException.
    EXPECT_THROW(M::det4x4(*matrix({{1, 2}, {3, 4}})), jsem::IndexError);
}

TEST(ZuMMatrixMacroInverse, DiagonalInverse) {
    ZuDiagonalMatrix d(3, 3);
    d.setValue(0, 0, 4.0);
    d.setValue(1, 1, 0.1);
    d.setValue(2, 2, 0.0);
    const auto inverse = M::invDiag(d);
    EXPECT_EQ(inverse->getValue(0, 0), 0.25);
    // This equality is exact in 64-bit reals, so neither the element 0.1 nor its inverse is
    // rounded to single precision.
    EXPECT_EQ(inverse->getValue(1, 1), 1.0 / 0.1);
    // A zero on the diagonal gives infinity and no exception, unlike the general inverse.
    EXPECT_TRUE(std::isinf(inverse->getValue(2, 2)));
}

TEST(ZuMMatrixMacroLU, FactorsAreExactWithoutExchanges) {
    // 3 is already the largest element of column 0, so the rows stay in place. The multiplier is 1
    // / 3 and the last pivot is 2 - 1 / 3 * 1. The tolerance of 0 needs factors kept in 64-bit
    // reals.
    const auto [l, u] = M::decompositionLU(*matrix({{3, 1}, {1, 2}}));
    expectRowsNear(*l, {{1, 0}, {1.0 / 3.0, 1}}, 0.0);
    expectRowsNear(*u, {{3, 1}, {0, 2 - 1.0 / 3.0}}, 0.0);
}

TEST(ZuMMatrixMacroLU, FactorsMultiplyBackToTheExchangedRows) {
    for (const size_t n : {2u, 5u, 12u}) {
        SCOPED_TRACE(n);
        const auto a = matrix(randomRows(n, n, 7 + static_cast<uint32_t>(n)));
        std::vector<int32_t> pivot;
        const auto [l, u] = M::decompositionLU(*a, 1e-5, pivot);
        const Rows lr = rowsOf(*l), ur = rowsOf(*u);
        // Entry i of pivot names the row of a that ends up in row i, so collecting the rows in
        // that order gives the matrix that L times U equals. Comparing with a itself would fail
        // after an exchange.
        Rows exchanged;
        for (const int32_t r : pivot)
            exchanged.push_back(rowsOf(*a)[static_cast<size_t>(r)]);
        EXPECT_LT(maxAbsDifference(multiply(lr, ur), exchanged), 1e-12);
        // L must have ones on its diagonal and exact zeros above it, and U exact zeros below its
        // diagonal, not merely small leftovers of the elimination.
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(lr[i][i], 1.0);
            for (size_t j = i + 1; j < n; ++j)
                EXPECT_EQ(lr[i][j], 0.0);
            for (size_t j = 0; j < i; ++j)
                EXPECT_EQ(ur[i][j], 0.0);
            // Partial pivoting keeps every multiplier within 1.
            for (size_t j = 0; j < i; ++j)
                EXPECT_LE(std::fabs(lr[i][j]), 1.0);
        }
    }
    // Column 0's largest element is in row 1, so the rows are exchanged.
    std::vector<int32_t> pivot;
    M::decompositionLU(*matrix({{1, 2}, {4, 3}}), 1e-5, pivot);
    EXPECT_EQ(pivot, (std::vector<int32_t>{1, 0}));
}

TEST(ZuMMatrixMacroLU, SingularMatrixIsReported) {
    // After the exchange the multiplier is 0.5 and the second pivot is 2 - 0.5 * 4 = 0.
    EXPECT_EQ(messageOf<ZuMMatrixException>([] {
                  M::decompositionLU(*matrix({{1, 2}, {2, 4}}));
              }),
              "(no message)");
    // This matrix has an inverse, but its pivots of 1e-6 fall below the default tolerance.
    // Lowering the tolerance to 1e-7 lets the same matrix through.
    EXPECT_THROW(M::decompositionLU(*matrix({{1e-6, 0}, {0, 1e-6}})), ZuMMatrixException);
    EXPECT_NO_THROW(M::decompositionLU(*matrix({{1e-6, 0}, {0, 1e-6}}), 1e-7));
    EXPECT_THROW(M::decompositionLU(*matrix({{1, 2}, {3, 4}, {5, 6}})), jsem::IndexError);
}

TEST(GyakuGyouretu, DemonstrationPrintsTheInverse) {
    testing::internal::CaptureStdout();
    __GyakuGyouretu::main({});
    // Fetching the text also ends the capture, so it comes before the check, whose own message
    // then reaches the real output.
    const std::string out = testing::internal::GetCapturedStdout();
    // Each number is printed ten characters wide with five decimals. The matrix is the one with
    // determinant 72 used above, so -20 / 72 appears as -0.27778 and 22 / 72 as 0.30556.
    EXPECT_EQ(out, "元の行列\n"
                   "   1.00000   2.00000   3.00000\n"
                   "   4.00000   0.00000   5.00000\n"
                   "   6.00000   4.00000   2.00000\n"
                   "逆行列\n"
                   "  -0.27778   0.11111   0.13889\n"
                   "   0.30556  -0.22222   0.09722\n"
                   "   0.22222   0.11111  -0.11111\n");
}
