// The singular value decomposition A = U W V^T of an m x n matrix by the
// Golub-Reinsch method: Householder reduction to bidiagonal form, the
// accumulated left and right transformations, then implicitly shifted QR
// steps down to diagonal form. Everything inside runs in single precision;
// the tests for negligible values are absolute tests against eps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::fund::mmatrix {

class _NumericalRecipesinC_SVD {
public:
    _NumericalRecipesinC_SVD() = default;

    // {U, W, V}: U a new m x n ZuMMatrixFImpl, W a new n x n ZuDiagonalMatrix
    // of the singular values (not sorted), V a new n x n ZuMMatrixFImpl.
    // eps must be above 0 (InvalidArgument otherwise); a value that does not
    // converge within maxIter sweeps raises ZuMMatrixException.
    static std::array<std::shared_ptr<ZuMMatrix>, 3> performSVD(const ZuConstMMatrix& a, double eps,
                                                                int32_t maxIter);
    // The same into the caller's matrices: u is re-made m x n, w and v n x n
    // (only the diagonal of w is written). On a failure they stay as they were.
    static void performSVD(const ZuConstMMatrix& a, ZuMMatrix& u, ZuMMatrix& w, ZuMMatrix& v, double eps,
                           int32_t maxIter);

private:
    // A one-based single-precision array of (rows + 1) x (cols + 1) places,
    // row after row; row 0 and column 0 stay unused.
    struct Grid {
        Grid(int32_t rows, int32_t cols)
            : cols(cols), values(static_cast<size_t>(rows + 1) * static_cast<size_t>(cols + 1), 0.0f) {}
        float& operator()(int32_t i, int32_t j) { return values[static_cast<size_t>(i) * (cols + 1) + j]; }
        float operator()(int32_t i, int32_t j) const {
            return values[static_cast<size_t>(i) * (cols + 1) + j];
        }
        float* row(int32_t i) { return values.data() + static_cast<size_t>(i) * (cols + 1); }
        int32_t cols;
        std::vector<float> values;
    };

    // Overwrites a (m x n) with U, fills w[1..n] with the singular values and
    // v (n x n) with V.
    static void svdcmp(Grid& a, int32_t m, int32_t n, std::vector<float>& w, Grid& v, float eps,
                       int32_t maxIter);
    // sqrt(a^2 + b^2) without destructive overflow or underflow.
    static float pythag(float a, float b, float eps);
    static float SIGN(float a, float b);
    static int32_t IMIN(int32_t a, int32_t b) { return a < b ? a : b; }

    static Grid workingCopy(const ZuConstMMatrix& a);
};

} // namespace zupkg::fund::mmatrix
