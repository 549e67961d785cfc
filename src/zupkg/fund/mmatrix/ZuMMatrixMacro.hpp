// The static algebra of the matrices and vectors: element-wise arithmetic,
// products, vector geometry, standardisation, structure (transposition,
// extraction, splitting and merging), conversions to and from plain arrays,
// value checks, inverses, determinants and LU, symmetric eigenpairs (all of
// them, or the leading ones by the power method), means and covariances, and
// the singular value decomposition.
//
// Most functions come in four forms: a new result (size-checked), a result
// object given by the caller (size-checked and returned), a form suffixed
// Quickly that checks nothing, and an in-place form on the first operand.
// New results are ZuMMatrixImpl or ZuMVectorImpl, whose setValue rounds each
// element to single precision. Size mismatches raise ZuMMatrixException
// "行列のサイズが不正です．" before anything is written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::mmatrix {

class ZuMMatrixMacro final {
public:
    ZuMMatrixMacro() = delete;

    static constexpr double EPS = 1e-10;

    using MatrixRef = std::shared_ptr<ZuMMatrixImpl>;
    using VectorRef = std::shared_ptr<ZuMVectorImpl>;

    // --- element-wise ---
    static MatrixRef add(const ZuConstMMatrix& a, double v);
    static ZuMMatrix& add(const ZuConstMMatrix& a, double v, ZuMMatrix& out);
    static MatrixRef add(const ZuConstMMatrix& a, const ZuConstMMatrix& b);
    static ZuMMatrix& add(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& out);
    static VectorRef add(const ZuConstMVector& a, const ZuConstMVector& b);
    static ZuMVector& add(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out);
    // In place.
    static ZuMMatrix& add(ZuMMatrix& m, double v);
    static ZuMMatrix& addQuickly(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& out);
    static ZuMVector& addQuickly(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out);

    static MatrixRef sub(const ZuConstMMatrix& a, const ZuConstMMatrix& b);
    static ZuMMatrix& sub(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& out);
    static VectorRef sub(const ZuConstMVector& a, const ZuConstMVector& b);
    static ZuMVector& sub(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out);
    // In place.
    static ZuMMatrix& sub(ZuMMatrix& m, double v);
    static ZuMMatrix& subQuickly(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& out);
    static ZuMVector& subQuickly(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out);
    // Elements 0, 1 and 2 only; nothing is checked.
    static ZuMVector& sub3D(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out);

    static MatrixRef mul(const ZuConstMMatrix& a, double v);
    static VectorRef mul(const ZuConstMVector& a, double v);
    static ZuMMatrix& mul(const ZuConstMMatrix& a, double v, ZuMMatrix& out);
    static ZuMVector& mul(const ZuConstMVector& a, double v, ZuMVector& out);
    // In place.
    static ZuMMatrix& mul(ZuMMatrix& m, double v);
    static ZuMVector& mulQuickly(const ZuConstMVector& a, double v, ZuMVector& out);
    // In place: multiplies by 1 / x, formed once.
    static ZuMMatrix& div(ZuMMatrix& m, double x);
    static ZuMMatrix& fillValue(ZuMMatrix& m, double v);

    // --- products: each element summed over k ascending in a 64-bit real ---
    static MatrixRef mul(const ZuConstMMatrix& a, const ZuConstMMatrix& b);
    static ZuMMatrix& mul(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& c);
    static ZuMMatrix& mulQuickly(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& c);
    // out(i) := the sum of x(k) a(i, k) over the k with abs(x(k)) > threshold.
    static ZuMVector& mul(const ZuConstMMatrix& a, const ZuConstMVector& x, double threshold, ZuMVector& out);
    // c := s b over the defined elements of each row of s.
    static ZuMMatrix& mulQuickly(const ZuLargeSparseMMatrix& s, const ZuConstMMatrix& b, ZuMMatrix& c);

    // --- vector geometry ---
    // Size mismatch: ZuMMatrixException "行列のサイズが不正です" (no full stop).
    static double inpro(const ZuConstMVector& a, const ZuConstMVector& b);
    static double inpro3D(const ZuConstMVector& a, const ZuConstMVector& b);
    static double inproQuickly(const ZuConstMVector& a, const ZuConstMVector& b);
    static double norm(const ZuConstMVector& v);
    // The squared norm.
    static double norm2(const ZuConstMVector& v);
    // In place; a zero vector becomes NaN.
    static ZuMVector& normalize(ZuMVector& v);
    static double distance(const ZuConstMVector& a, const ZuConstMVector& b);
    static double distance3D(const ZuConstMVector& a, const ZuConstMVector& b);
    static double distanceQuickly(const ZuConstMVector& a, const ZuConstMVector& b);
    // The cross product of two 3-vectors.
    static VectorRef outpro(const ZuConstMVector& a, const ZuConstMVector& b);
    static ZuMVector& outpro(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out);
    // The angle in radians, 0 to pi. Norms below eps (1e-10 by default) raise
    // "入力ベクトルのノルムが小さ過ぎます"; the norms are tested before the sizes.
    static double angle(const ZuConstMVector& a, const ZuConstMVector& b);
    static double angle(const ZuConstMVector& a, const ZuConstMVector& b, double eps);
    // The angle between the lines of a and b, 0 to pi / 2.
    static double angleSS(const ZuConstMVector& a, const ZuConstMVector& b);
    static double angleSS(const ZuConstMVector& a, const ZuConstMVector& b, double eps);
    // The cosine of the angle, not clamped to [-1, 1].
    static double cosineSimilarity(const ZuConstMVector& a, const ZuConstMVector& b);
    static double cosineSimilarity(const ZuConstMVector& a, const ZuConstMVector& b, double eps);

    // --- standardisation by a mean and a variance vector ---
    // v(i) := (v(i) - mean(i)) / sd(i), or 0 where sd(i) is not above 1e-10.
    static ZuMVector& normalize(ZuMVector& v, const ZuConstMVector& mean, const ZuConstMVector& variance);
    // The same for every vector of the list (each one must be present).
    static oline3::ZuObjLine& normalize(oline3::ZuObjLine& list, const ZuConstMVector& mean,
                                        const ZuConstMVector& variance);
    // v(i) := mean(i) + v(i) sd(i).
    static ZuMVector& reverseNormalization(ZuMVector& v, const ZuConstMVector& mean,
                                           const ZuConstMVector& variance);

    // --- structure ---
    static MatrixRef t(const ZuConstMMatrix& a);
    static ZuMMatrix& t(const ZuConstMMatrix& a, ZuMMatrix& out);
    static MatrixRef transpose(const ZuConstMMatrix& a) { return t(a); }
    static ZuMMatrix& transpose(const ZuConstMMatrix& a, ZuMMatrix& out) { return t(a, out); }
    // Rows i0 .. i1 and columns j0 .. j1, both bounds inclusive.
    static MatrixRef extract(const ZuConstMMatrix& a, int32_t i0, int32_t i1, int32_t j0, int32_t j1);
    static ZuMMatrix& extract(const ZuConstMMatrix& a, int32_t i0, int32_t i1, int32_t j0, int32_t j1,
                              ZuMMatrix& out);
    static VectorRef diagonalOf(const ZuConstMMatrix& m);
    static ZuMVector& diagonalOf(const ZuConstMMatrix& m, ZuMVector& out);
    // One new vector per column, in column order.
    static std::shared_ptr<oline3::ZuSimpleObjLine> divideMMatrix(const ZuConstMMatrix& m);
    // One column per vector of the list; the rows are the size of element 0.
    static MatrixRef mergeMVectors(const oline3::ZuObjLine& list);
    // The elements of all the vectors, concatenated in order; none may be absent.
    static VectorRef merge(const std::vector<const ZuConstMVector*>& vectors);
    template <class... V>
    requires(std::is_base_of_v<ZuConstMVector, V>&&...) static VectorRef merge(const V&... vectors) {
        return merge(std::vector<const ZuConstMVector*>{&vectors...});
    }
    // Rz(z) Ry(y) Rx(x): the rotation about the first axis applied first.
    static MatrixRef createRotMatrix(double x, double y, double z);
    static ZuMMatrix& createRotMatrix(double x, double y, double z, ZuMMatrix& out);

    // --- plain arrays; the Fortran forms are one-based (row 0 and column 0 unused) ---
    static std::vector<std::vector<double>> getValues(const ZuConstMMatrix& a);
    static std::vector<std::vector<float>> getFValues(const ZuConstMMatrix& a);
    static std::vector<std::vector<float>> getFValuesFortran(const ZuConstMMatrix& a);
    static void setValues(ZuMMatrix& m, const std::vector<std::vector<double>>& values);
    static void setFValues(ZuMMatrix& m, const std::vector<std::vector<float>>& values);
    static void setFValuesFortran(ZuMMatrix& m, const std::vector<std::vector<float>>& values);
    // Row after row: element (i, j) at j + i * jsize.
    static std::vector<double> toDoubleArray1D(const ZuConstMMatrix& a);
    static std::vector<std::vector<float>>
    convertFortranFloatArray2DToZeroBased(const std::vector<std::vector<float>>& values);
    static std::vector<std::vector<float>>
    convertZeroBasedFloatArray2DToFortran(const std::vector<std::vector<float>>& values);
    // The indices by ascending value; equal values (and NaN) keep index order.
    static std::vector<int32_t> ascendingOrderIndexes(const std::vector<double>& values);
    // The toolkit's half code; a value without a code raises "Over/Under-flow".
    static int16_t _float2half(float f);
    static float _half2float(int16_t h);

    // --- checks ---
    // Raises at the first infinite or NaN element, scanning row by row.
    static void checkValues(const ZuConstMMatrix& m);

    // --- inverses, determinants and LU ---
    // Gauss-Jordan with partial pivoting. A matrix that is not square, or
    // singular (a zero pivot or a result that is not finite), raises
    // ZuMMatrixException without a message before out is touched.
    static MatrixRef inv(const ZuConstMMatrix& a);
    static ZuOperativeMMatrix& inv(const ZuConstMMatrix& a, ZuOperativeMMatrix& out);
    // The cofactor inverses give none (and leave out alone) when abs(det) is
    // below eps, 1e-10 by default.
    static MatrixRef inv2x2(const ZuConstMMatrix& a);
    static ZuMMatrix* inv2x2(const ZuConstMMatrix& a, double eps, ZuMMatrix& out);
    static ZuMMatrix* inv2x2(const ZuConstMMatrix& a, ZuMMatrix& out);
    static MatrixRef inv3x3(const ZuConstMMatrix& a);
    static ZuMMatrix* inv3x3(const ZuConstMMatrix& a, double eps, ZuMMatrix& out);
    static ZuMMatrix* inv3x3(const ZuConstMMatrix& a, ZuMMatrix& out);
    static MatrixRef inv4x4(const ZuConstMMatrix& a);
    static ZuMMatrix* inv4x4(const ZuConstMMatrix& a, double eps, ZuMMatrix& out);
    // 1 / d(i, i), stored exactly.
    static std::shared_ptr<ZuDiagonalMatrix> invDiag(const ZuDiagonalMatrix& d);
    static ZuMMatrix& invDiag(const ZuDiagonalMatrix& d, ZuMMatrix& out);
    static double det2x2(const ZuConstMMatrix& a);
    static double det3x3(const ZuConstMMatrix& a);
    static double det4x4(const ZuConstMMatrix& a);
    // {L, U} with P a = L U, unrounded; see _LUPivotAdv.
    static std::array<MatrixRef, 2> decompositionLU(const ZuConstMMatrix& a);
    static std::array<MatrixRef, 2> decompositionLU(const ZuConstMMatrix& a, double eps);
    // The same, with the row order of the factors given back: row r of L U is row pivot[r] of a.
    static std::array<MatrixRef, 2> decompositionLU(const ZuConstMMatrix& a, double eps,
                                                    std::vector<int32_t>& pivot);

    // --- eigenpairs of symmetric matrices ---
    // All eigenvalues, descending; vectors receives at position k the unit
    // eigenvector of eigenvalue k (a new ZuMVectorImpl). m must be square
    // ("正方行列ではありません") and exactly symmetric ("対称行列ではありません").
    static std::vector<double> calAllEigensOf(const ZuConstMMatrix& m, oline3::ZuObjLine& vectors);
    // The k eigenpairs of largest magnitude by the power method, 64-bit; only
    // the pairs before the first that did not converge are returned (their
    // vectors stored at positions 0 ..). clearInput releases m's storage once
    // its values are copied.
    static std::vector<double> calKthLargestEigensOf(ZuOperativeMMatrix& m, int32_t k,
                                                     oline3::ZuObjLine& vectors, bool clearInput);
    // The same in 32-bit arrays with the looser convergence factor.
    static std::vector<double> calKthLargestEigensFloatOf(ZuOperativeMMatrix& m, int32_t k,
                                                          oline3::ZuObjLine& vectors, bool clearInput);
    // calKthLargestEigensOf(m, k, vectors, false); the real is not read.
    static std::vector<double> calKthLargestEigensOf(ZuOperativeMMatrix& m, int32_t k,
                                                     oline3::ZuObjLine& vectors, double ignored);
    // On a large sparse matrix, deflated into sparse matrices that keep the
    // elements of at least threshold in magnitude; the vectors of the
    // converged pairs are appended to vectors.
    static std::vector<double> calKthLargestEigensOf(const ZuLargeSparseMMatrix& s, int32_t k,
                                                     oline3::ZuObjLine& vectors, double threshold);

    // --- mean and covariance of a list of sample vectors (absent ones skipped) ---
    static VectorRef calAverageVector(const oline3::ZuObjLine& list);
    // {mean, variance}; no sample raises ZuMMatrixException.
    static std::array<VectorRef, 2> calAveVecAndVarVec(const oline3::ZuObjLine& list);
    // Adds the covariance (divided by count - 1 when unbiased, else count) to
    // cov's contents; mean may be none. Unbiased with fewer than two samples,
    // or biased with none, raises ZuMMatrixException before cov changes.
    static ZuMMatrix& calCovarianceMatrix(const oline3::ZuObjLine& list, const ZuConstMVector* mean,
                                          bool unbiased, ZuMMatrix& cov);
    // Into a new n x n matrix of the matrix maker's depth.
    static std::shared_ptr<ZuOperativeMMatrix> calCovarianceMatrix(const oline3::ZuObjLine& list,
                                                                   const ZuConstMVector* mean, bool unbiased);
    static std::shared_ptr<ZuOperativeMMatrix> calCovarianceMatrix(const oline3::ZuObjLine& list,
                                                                   bool unbiased);
    static std::shared_ptr<ZuOperativeMMatrix> calCovarianceMatrix(const oline3::ZuObjLine& list);
    // {mean, covariance} or, with correlation, {mean, covariance,
    // correlation}: ZuMVectorImpl, ZuMMatrixImpl, ZuMMatrixImpl. Every sample
    // must be n x 1.
    static std::vector<std::shared_ptr<ZuOperativeMMatrix>> calAveVecAndCovMtx(const oline3::ZuObjLine& list,
                                                                               bool correlation);
    // The same with the matrices in ZuMMatrixFImpl, with a progress bar.
    static std::vector<std::shared_ptr<ZuOperativeMMatrix>>
    calAveVecAndCovMtxFloat(const oline3::ZuObjLine& list, bool correlation);
    // Fills mean and the covariance elements of at least threshold in
    // magnitude into cov (the rest 0); {largest absolute covariance, number
    // of elements stored}.
    static std::array<double, 2> calAveVecAndCovMtx(const oline3::ZuObjLine& list, double threshold,
                                                    ZuMVector& mean, ZuMMatrix& cov);
    // {mean, covariance} with the covariance in a new ZuLargeSparseMMatrixSF.
    static std::vector<std::shared_ptr<ZuOperativeMMatrix>>
    calAveVecAndCovMtxLargeSparse(const oline3::ZuObjLine& list, double threshold);

    // --- singular value decomposition ---
    // {U, W, V} as _NumericalRecipesinC_SVD::performSVD gives them.
    static std::array<std::shared_ptr<ZuMMatrix>, 3> performSVD(const ZuConstMMatrix& a, double eps,
                                                                int32_t maxIter);

private:
    static double _mul(double x) { return x * x; }
    static void checkRealSymmetry(const ZuConstMMatrix& m);
    // The unsigned 2 x 2 minor of a 3 x 3 matrix outside row i and column j.
    static double 余因子(const ZuConstMMatrix& a, int32_t i, int32_t j);
};

} // namespace zupkg::fund::mmatrix
