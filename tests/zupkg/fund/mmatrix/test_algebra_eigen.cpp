// Eigenpairs of symmetric matrices: the full solver and the power methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "algebra_support.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/mmatrix/_AlgorithmDictionary_EigenCalculater.hpp"

using namespace algebratest;
using namespace zupkg::fund::mmatrix;
using zupkg::fund::oline3::ZuSimpleObjLine;
using M = ZuMMatrixMacro;
using Power = _AlgorithmDictionary_EigenCalculater;

namespace {

// An entry of another type records a failure and yields an empty vector, so the helper never
// dereferences a null pointer.
std::vector<double> vectorAt(const ZuSimpleObjLine& list, int32_t k) {
    const auto v = std::dynamic_pointer_cast<const ZuMVectorImpl>(list.get(k));
    EXPECT_NE(v, nullptr);
    return v ? v->getValues() : std::vector<double>{};
}

// The largest element of A v - lambda v, and the norm of v.
std::pair<double, double> residual(const Rows& a, const std::vector<double>& v, double lambda) {
    // The matrix has to be square and v at least as long as its side. For {{2, 1}, {1, 2}}, v =
    // (1, 1) and lambda = 3, each row gives 3 - 3 = 0, and the norm is the square root of 2.
    double worst = 0.0, norm = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        double s = 0.0;
        for (size_t j = 0; j < a.size(); ++j)
            s += a[i][j] * v[j];
        worst = std::max(worst, std::fabs(s - lambda * v[i]));
        norm += v[i] * v[i];
    }
    return {worst, std::sqrt(norm)};
}

// |cos| of the angle between two vectors.
double alignment(const std::vector<double>& a, const std::vector<double>& b) {
    // An eigenvector is fixed only up to its sign and length, so both are removed: (1, 1) and (-1,
    // -1) give |-2| / sqrt(2 * 2) = 1. Neither vector may be zero, as the quotient would then be 0
    // / 0.
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return std::fabs(ab) / std::sqrt(aa * bb);
}

} // namespace

TEST(ZuMMatrixMacroEigen, AllPairsOfKnownSpectraLargestFirst) {
    // The spectra are a mixed one out of order, a longer one of 20 values with a zero in it, and
    // one with the value 2 three times.
    const std::vector<std::vector<double>> spectra = {
        {5, -2, 3.5, 1, 0.25},
        {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6, -7, -8, -9},
        {2, 2, 2, -1},
    };
    uint32_t seed = 100;
    for (const auto& spectrum : spectra) {
        SCOPED_TRACE(spectrum.size());
        // The seed moves on with each spectrum, so the matrices do not share their random part,
        // yet each run repeats the same ones.
        const auto a = matrix(symmetricWithSpectrum(spectrum, seed++));
        ZuSimpleObjLine vectors;
        const std::vector<double> values = M::calAllEigensOf(*a, vectors);
        std::vector<double> expected = spectrum;
        // Sorting through reverse iterators gives descending order, the order the solver promises.
        std::sort(expected.rbegin(), expected.rend());
        ASSERT_EQ(values.size(), expected.size());
        ASSERT_EQ(vectors.size(), static_cast<int32_t>(expected.size()));
        for (size_t k = 0; k < values.size(); ++k) {
            EXPECT_NEAR(values[k], expected[k], 1e-5);
            // Equal neighbours are allowed, as the eigenvalue 2 is repeated.
            if (k > 0) {
                EXPECT_GE(values[k - 1], values[k]);
            }
            // Correct eigenvalues alone would not show that vector k belongs to value k. The
            // residual ties the two together, and the norm rules out a zero vector, whose residual
            // would be 0 too.
            const auto [worst, norm] =
                residual(rowsOf(*a), vectorAt(vectors, static_cast<int32_t>(k)), values[k]);
            EXPECT_LT(worst, 1e-5);
            EXPECT_NEAR(norm, 1.0, 1e-6);
        }
        // Orthogonal, also within the repeated eigenvalue.
        for (int32_t p = 0; p < vectors.size(); ++p)
            for (int32_t q = p + 1; q < vectors.size(); ++q)
                EXPECT_LT(alignment(vectorAt(vectors, p), vectorAt(vectors, q)), 1e-5);
    }
}

TEST(ZuMMatrixMacroEigen, SmallCases) {
    ZuSimpleObjLine one;
    EXPECT_EQ(M::calAllEigensOf(*matrix({{-4}}), one), (std::vector<double>{-4}));
    EXPECT_EQ(vectorAt(one, 0), (std::vector<double>{1}));

    ZuSimpleObjLine diag;
    // The values are sorted and the vectors must move with them: 2 stands at index 2 of the
    // diagonal but comes second, so vector 1 lies along axis 2.
    EXPECT_EQ(M::calAllEigensOf(*matrix({{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}), diag),
              (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(std::fabs(vectorAt(diag, 0)[0]), 1.0);
    EXPECT_EQ(std::fabs(vectorAt(diag, 1)[2]), 1.0);

    ZuSimpleObjLine pair;
    // Multiplying (1, 1) by this matrix gives (3, 3), and (1, -1) gives (1, -1), so the
    // eigenvalues are 3 and 1.
    const auto values = M::calAllEigensOf(*matrix({{2, 1}, {1, 2}}), pair);
    EXPECT_NEAR(values[0], 3.0, 1e-12);
    EXPECT_NEAR(values[1], 1.0, 1e-12);
    EXPECT_NEAR(alignment(vectorAt(pair, 0), {1, 1}), 1.0, 1e-7);
    EXPECT_NEAR(alignment(vectorAt(pair, 1), {1, -1}), 1.0, 1e-7);

    ZuSimpleObjLine none;
    EXPECT_TRUE(M::calAllEigensOf(ZuMMatrixImpl(0, 0), none).empty());
}

TEST(ZuMMatrixMacroEigen, ListPositionsAndRefusals) {
    ZuSimpleObjLine list;
    for (int i = 0; i < 4; ++i)
        list.add(vec({static_cast<double>(i)}));
    // The two vectors go to positions 0 and 1 of the list. Appending would make its size 6 and
    // clearing it first would make it 2, but it stays 4 and entry 3 keeps its value.
    M::calAllEigensOf(*matrix({{2, 1}, {1, 2}}), list);
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(vectorAt(list, 3), (std::vector<double>{3}));

    auto asymmetric = matrix({{1, 2}, {2, 1}});
    // One element moves by a single step of single precision, the smallest change that can be
    // stored there. It is still refused, so the symmetry test has no tolerance.
    asymmetric->setValue(0, 1, std::nextafter(2.0f, 3.0f));
    EXPECT_EQ(messageOf<ZuMMatrixException>([&] { M::calAllEigensOf(*asymmetric, list); }),
              "対称行列ではありません");
    EXPECT_EQ(messageOf<ZuMMatrixException>([&] {
                  M::calAllEigensOf(*matrix({{1, 2, 3}, {4, 5, 6}}), list);
              }),
              "正方行列ではありません");
    // NaN is unequal even to itself. The matrix is refused instead of handing back a NaN
    // eigenvalue.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(M::calAllEigensOf(*matrix({{nan}}), list), ZuMMatrixException);
}

TEST(ZuMMatrixMacroPower, LeadingPairsAgreeWithTheFullSolver) {
    QuietDebug quiet;
    const auto a = matrix(symmetricWithSpectrum({12, -9, 6, 3, 1.5, 1, 0.5, 0.25}, 7));
    ZuSimpleObjLine all;
    const auto full = M::calAllEigensOf(*a, all);
    // The full solver sorts by value, the power method by magnitude.
    const std::vector<int32_t> byMagnitude = {0, 7, 1};

    ZuSimpleObjLine dense;
    // The last argument is false so that the matrix keeps its contents, as the float form below
    // needs it again.
    const auto values = M::calKthLargestEigensOf(*a, 3, dense, false);
    ASSERT_EQ(values.size(), 3u);
    ZuSimpleObjLine loose;
    const auto floats = M::calKthLargestEigensFloatOf(*a, 3, loose, false);
    ASSERT_EQ(floats.size(), 3u);
    for (int32_t p = 0; p < 3; ++p) {
        const int32_t k = byMagnitude[static_cast<size_t>(p)];
        EXPECT_NEAR(values[p], full[k], 1e-5);
        EXPECT_GT(alignment(vectorAt(dense, p), vectorAt(all, k)), 1 - 1e-6);
        // The float form is held to wider limits, 1e-2 for the values and 1e-3 for the direction.
        EXPECT_NEAR(floats[p], full[k], 1e-2);
        EXPECT_GT(alignment(vectorAt(loose, p), vectorAt(all, k)), 1 - 1e-3);
    }
}

TEST(ZuMMatrixMacroPower, SparseVariantConvergesOnExactIterates) {
    // The sparse variant keeps its iterate in single precision, so its test
    // for a change below 1e-10 is met only where the iterate becomes exact,
    // as for a matrix whose eigenvectors are unit vectors.
    QuietDebug quiet;
    const Rows dense = {{2, 0, 0, 0}, {0, -7, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 4.5}};
    ZuLargeSparseMMatrixSF s(4, 4);
    // Zeros are not set, so row 2 of the sparse matrix gets no element at all.
    for (int32_t i = 0; i < 4; ++i)
        if (dense[i][i] != 0) s.setValue(i, i, dense[i][i]);
    ZuSimpleObjLine sparse;
    const auto values =
        M::calKthLargestEigensOf(static_cast<const ZuLargeSparseMMatrix&>(s), 3, sparse, 1e-12);
    ASSERT_EQ(values.size(), 3u);
    ASSERT_EQ(sparse.size(), 3);
    // Each entry pairs a value with the axis of its eigenvector. The order follows the magnitude
    // 7, 4.5, 2, while the sign of -7 is kept.
    const std::vector<std::pair<double, size_t>> expected = {{-7, 1}, {4.5, 3}, {2, 0}};
    for (int32_t p = 0; p < 3; ++p) {
        EXPECT_NEAR(values[p], expected[p].first, 1e-9);
        EXPECT_NEAR(std::fabs(vectorAt(sparse, p)[expected[p].second]), 1.0, 1e-7);
    }
    // The caller's matrix is not deflated.
    EXPECT_EQ(s.getValue(1, 1), -7.0);
}

TEST(ZuMMatrixMacroPower, PlainArrayCases) {
    QuietDebug quiet;
    struct Case {
        Rows a;
        int32_t k;
        int32_t converged;
        std::vector<double> lambda;
    };
    // For the eigenvalue -3 the iterate changes sign at every step, so a convergence test has to
    // cope with that. For the identity every direction is an eigenvector.
    const Case cases[] = {
        {{{3, 0}, {0, 1}}, 2, 2, {3, 1}},
        {{{-3, 0}, {0, 1}}, 2, 2, {-3, 1}},
        {identity(4), 1, 1, {1}},
        {identity(3), 0, 0, {}},
        // A zero matrix gives NaN iterates: no pair has converged.
        {{{0, 0}, {0, 0}}, 2, 0, {}},
    };
    for (const Case& c : cases) {
        // Each case runs on its own copy, since the table is constant and the solver takes working
        // arrays.
        Rows a = c.a;
        const auto n = static_cast<int32_t>(a.size());
        // Even for k = 0 there is one slot, so the arrays are never empty.
        std::vector<double> lambda(static_cast<size_t>(std::max(c.k, 1)), 0.0);
        Rows x(static_cast<size_t>(std::max(c.k, 1)), std::vector<double>(a.size(), 0.0));
        EXPECT_EQ(Power::power(n, c.k, a, lambda, x), c.converged);
        // Only the converged pairs have expected values. In the zero matrix case the list is empty
        // and lambda is not looked at.
        for (size_t p = 0; p < c.lambda.size(); ++p)
            EXPECT_NEAR(lambda[p], c.lambda[p], 1e-9);
    }
    Rows a = identity(2);
    std::vector<double> lambda(1);
    Rows x(1, std::vector<double>(2));
    // Two pairs are asked for, but lambda and x have room for one, which ends in an index failure.
    EXPECT_THROW(Power::power(2, 2, a, lambda, x), jsem::IndexError);
}

TEST(ZuMMatrixMacroPower, WrapperRules) {
    QuietDebug quiet;
    auto a = matrix({{4, 1}, {1, 3}});
    ZuSimpleObjLine vectors;
    // A number as the last argument leaves the matrix at its size, while true empties it, as the
    // size 0 below shows. The call with true has to come second because nothing is left to solve
    // after it.
    const auto kept = M::calKthLargestEigensOf(*a, 2, vectors, 5.0);
    EXPECT_EQ(a->isize(), 2);
    const auto cleared = M::calKthLargestEigensOf(*a, 2, vectors, true);
    EXPECT_EQ(a->isize(), 0);
    EXPECT_EQ(kept, cleared);

    // Pairs that did not converge are not returned.
    ZuSimpleObjLine none;
    auto zero = std::make_shared<ZuMMatrixImpl>(3, 3);
    // Both the dense and the sparse form return fewer values than asked for, here none, and add no
    // vector. Callers must go by the size of the result, not by k.
    EXPECT_TRUE(M::calKthLargestEigensOf(*zero, 2, none, false).empty());
    EXPECT_EQ(none.size(), 0);
    ZuLargeSparseMMatrixSF empty(3, 3);
    EXPECT_TRUE(
        M::calKthLargestEigensOf(static_cast<const ZuLargeSparseMMatrix&>(empty), 2, none, 0.0).empty());
    EXPECT_EQ(none.size(), 0);

    EXPECT_EQ(messageOf<ZuMMatrixException>([] {
                  ZuSimpleObjLine v;
                  // The elements 2 and 3 across the diagonal differ, and the power method refuses
                  // this with the same message as the full solver.
                  M::calKthLargestEigensOf(*matrix({{1, 2}, {3, 1}}), 1, v, false);
              }),
              "対称行列ではありません");
}
