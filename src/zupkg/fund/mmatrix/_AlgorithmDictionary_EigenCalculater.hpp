// The k eigenpairs of largest magnitude of a real symmetric matrix, found one
// after another by the power method, each found pair deflated out of the
// matrix before the next: on dense 64-bit and 32-bit arrays and on a large
// sparse matrix.
#pragma once

#include <cstdint>
#include <vector>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::mmatrix {

class _AlgorithmDictionary_EigenCalculater {
public:
    // Iterations allowed for one eigenpair.
    static constexpr int32_t MAX_ITER = 10000;
    // Convergence factors of the 64-bit and sparse variants, and of the 32-bit one.
    static constexpr double EPS = 1e-10;
    static constexpr double EPSf = 0.001;

    // lambda[p] and row p of x receive pair p, for p < k; a (n x n) is
    // deflated in place. Returns k when every pair converged, else the index
    // of the first pair that did not (the later ones are computed all the
    // same). A pair whose iterate turns into NaN has not converged. The
    // arrays must hold k pairs of n elements (IndexError otherwise).
    static int32_t power(int32_t n, int32_t k, std::vector<std::vector<double>>& a,
                         std::vector<double>& lambda, std::vector<std::vector<double>>& x);
    // The same on 32-bit arrays; each product a(i, j) x(j) is rounded to
    // single precision before it is added.
    static int32_t power(int32_t n, int32_t k, std::vector<std::vector<float>>& a,
                         std::vector<double>& lambda, std::vector<std::vector<float>>& x);
    // The same on a large sparse matrix, which is left as it was: each
    // deflation makes a new sparse matrix that keeps the elements of at least
    // threshold in magnitude. The k eigenvectors, new ZuMVectorImpl, are
    // appended to vectors.
    static int32_t power(int32_t k, const ZuLargeSparseMMatrix& s, std::vector<double>& lambda,
                         oline3::ZuObjLine& vectors, double threshold);

private:
    _AlgorithmDictionary_EigenCalculater() = default;
};

} // namespace zupkg::fund::mmatrix
