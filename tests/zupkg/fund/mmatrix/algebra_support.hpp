// Helpers of the matrix-algebra tests: matrices from rows, random matrices
// of known spectrum, products and comparisons in 64-bit reals, and a quiet
// debug stream.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "support/DebugSupport.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

namespace algebratest {

using Rows = std::vector<std::vector<double>>;
using zupkg::fund::mmatrix::ZuConstMMatrix;
using zupkg::fund::mmatrix::ZuMMatrixImpl;
using zupkg::fund::mmatrix::ZuMVectorImpl;

inline std::shared_ptr<ZuMMatrixImpl> matrix(const Rows& rows) {
    return std::make_shared<ZuMMatrixImpl>(rows);
}

inline std::shared_ptr<ZuMVectorImpl> vec(const std::vector<double>& values) {
    return std::make_shared<ZuMVectorImpl>(values);
}

// Reads through getValue, so any storage kind becomes plain 64-bit rows that no longer depend on
// the matrix.
inline Rows rowsOf(const ZuConstMMatrix& m) {
    Rows r(static_cast<size_t>(m.isize()), std::vector<double>(static_cast<size_t>(m.jsize())));
    for (int32_t i = 0; i < m.isize(); ++i)
        for (int32_t j = 0; j < m.jsize(); ++j)
            r[i][j] = m.getValue(i, j);
    return r;
}

// Needs at least one row in b, whose first row gives the result's width, and rows of a at least as
// long as b has rows. {{1, 2}} times {{3}, {4}} adds 3 and then 8, giving {{11}}.
inline Rows multiply(const Rows& a, const Rows& b) {
    Rows c(a.size(), std::vector<double>(b[0].size(), 0.0));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t k = 0; k < b.size(); ++k)
            for (size_t j = 0; j < b[0].size(); ++j)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

// The first row sets the result's height, so a must not be empty and its rows must have equal
// length.
inline Rows transposed(const Rows& a) {
    Rows t(a[0].size(), std::vector<double>(a.size()));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a[0].size(); ++j)
            t[j][i] = a[i][j];
    return t;
}

inline Rows identity(size_t n) {
    Rows r(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
        r[i][i] = 1.0;
    return r;
}

// One generator fills the rows in order, so a seed repeats its matrix on a given standard library;
// the algorithm behind normal_distribution may differ between libraries.
inline Rows randomRows(size_t m, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    Rows r(m, std::vector<double>(n));
    for (auto& row : r)
        for (double& x : row)
            x = g(rng);
    return r;
}

// An orthogonal matrix: Gram-Schmidt of random columns.
inline Rows randomOrthogonal(size_t n, uint32_t seed) {
    // Transposed so that q[c] is a whole column and the loops below run along rows; the return
    // turns it back. n must be at least 1.
    Rows q = transposed(randomRows(n, n, seed));
    for (size_t c = 0; c < n; ++c) {
        for (size_t p = 0; p < c; ++p) {
            // The projection uses q[c] as already reduced by the earlier directions, which loses
            // less orthogonality to rounding than using the original column. The rows q[p] have
            // unit length by now, so d needs no division.
            double d = 0.0;
            for (size_t k = 0; k < n; ++k)
                d += q[c][k] * q[p][k];
            for (size_t k = 0; k < n; ++k)
                q[c][k] -= d * q[p][k];
        }
        // The length is taken after all projections are removed; scaling earlier would not leave a
        // unit vector.
        double norm = 0.0;
        for (double x : q[c])
            norm += x * x;
        norm = std::sqrt(norm);
        for (double& x : q[c])
            x /= norm;
    }
    return transposed(q);
}

// Q diag(values) Q^T for a random orthogonal Q.
inline Rows symmetricWithSpectrum(const std::vector<double>& values, uint32_t seed) {
    // Column k of q is the eigenvector that belongs to values[k], so the order of values is the
    // order of the columns.
    const size_t n = values.size();
    const Rows q = randomOrthogonal(n, seed);
    Rows a(n);
    for (auto& row : a)
        row.resize(n);
    // Exactly symmetric, as the solvers demand: (j, i) is (i, j).
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i; j < n; ++j) {
            // Only the upper triangle is summed and then mirrored. Summing (j, i) separately would
            // multiply in another order and could differ in the last bit.
            double s = 0.0;
            for (size_t k = 0; k < n; ++k)
                s += q[i][k] * values[k] * q[j][k];
            a[i][j] = s;
            a[j][i] = s;
        }
    }
    return a;
}

// The shape comes from a, so b must be at least as large; empty input gives 0.
inline double maxAbsDifference(const Rows& a, const Rows& b) {
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a[i].size(); ++j)
            worst = std::max(worst, std::fabs(a[i][j] - b[i][j]));
    return worst;
}

inline void expectRowsNear(const ZuConstMMatrix& m, const Rows& expected, double tolerance) {
    // A failed ASSERT leaves only this helper, not the calling test, and keeps the loops from
    // indexing past expected. With tolerance 0.0 the values must be equal, though 0.0 and -0.0
    // still match.
    ASSERT_EQ(m.isize(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 0; i < m.isize(); ++i) {
        ASSERT_EQ(m.jsize(), static_cast<int32_t>(expected[i].size()));
        for (int32_t j = 0; j < m.jsize(); ++j)
            EXPECT_NEAR(m.getValue(i, j), expected[i][j], tolerance) << "at (" << i << ", " << j << ")";
    }
}

// Rounds to 32 bits and widens again: single(0.1) is about 0.1000000015, not 0.1.
inline double single(double v) {
    return static_cast<float>(v);
}

// Silences the debug print stream (progress bars, progress lines).
using testsupport::QuietDebug;

// The message of a failure raised by f, or "(none)" when f returns.
template <class Failure, class F> std::string messageOf(F&& f) {
    // Only the named Failure type is caught; any other exception passes through and fails the
    // test.
    try {
        f();
    } catch (const Failure& e) {
        return e.message().value_or("(no message)");
    }
    return "(none)";
}

} // namespace algebratest
