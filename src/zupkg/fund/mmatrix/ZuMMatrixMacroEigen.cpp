// ZuMMatrixMacro: eigenpairs of symmetric matrices, all of them or the
// leading ones by the power method.
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/mmatrix/_AlgorithmDictionary_EigenCalculater.hpp"
#include "zupkg/fund/mmatrix/_NumericalRecipesinC_EigenCalculater.hpp"

namespace zupkg::fund::mmatrix {

namespace {

using debug::ZuDebug;
using NR = _NumericalRecipesinC_EigenCalculater;

// Copies the first count eigenvalues and puts row i of x into slot i of vectors, so value i and
// vector i belong together. count must not exceed the sizes of lambda and x; T lets the double and
// float variants share this code.
template <class T>
std::vector<double> storePairs(int32_t count, const std::vector<double>& lambda,
                               const std::vector<std::vector<T>>& x, oline3::ZuObjLine& vectors) {
    std::vector<double> result(lambda.begin(), lambda.begin() + count);
    for (int32_t i = 0; i < count; ++i) {
        const std::vector<T>& row = x[static_cast<size_t>(i)];
        auto v = std::make_shared<ZuMVectorImpl>(static_cast<int32_t>(row.size()));
        for (size_t q = 0; q < row.size(); ++q)
            v->setValue(static_cast<int32_t>(q), row[q]);
        vectors.set(i, v);
    }
    return result;
}

} // namespace

std::vector<double> ZuMMatrixMacro::calAllEigensOf(const ZuConstMMatrix& m, oline3::ZuObjLine& vectors) {
    checkRealSymmetry(m);
    const int32_t n = m.isize();
    // An empty matrix returns early and leaves vectors untouched.
    if (n == 0) return {};
    // The routines below count from 1, so every array gets one extra place and index 0 stays
    // unused.
    const size_t un = static_cast<size_t>(n) + 1;
    std::vector<std::vector<double>> a(un, std::vector<double>(un, 0.0));
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j)
            a[i][j] = m.getValue(i - 1, j - 1);
    std::vector<double> d(un, 0.0);
    std::vector<double> e(un, 0.0);
    // The order is fixed: tred2 reduces a to tridiagonal form, leaving the diagonal in d, the
    // off-diagonal in e and the transformation in a. tqli needs all three to produce the
    // eigenvalues in d and the eigenvectors in a, and eigsrt then sorts both together, largest
    // value first.
    NR::tred2(a, n, d, e);
    NR::tqli(d, e, n, a);
    NR::eigsrt(d, a, n);

    std::vector<double> result(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
        result[static_cast<size_t>(k)] = d[static_cast<size_t>(k) + 1];
    for (int32_t k = 0; k < n; ++k) {
        auto v = std::make_shared<ZuMVectorImpl>(n);
        // Eigenvectors are the columns of a, so the row index i runs while column k + 1 stays
        // fixed.
        for (int32_t i = 0; i < n; ++i)
            v->setValue(i, a[i + 1][k + 1]);
        vectors.set(k, v);
    }
    return result;
}

std::vector<double> ZuMMatrixMacro::calKthLargestEigensOf(ZuOperativeMMatrix& m, int32_t k,
                                                          oline3::ZuObjLine& vectors, bool clearInput) {
    ZuDebug::println("入力行列の実対称性のチェック");
    checkRealSymmetry(m);
    ZuDebug::println("領域確保(double版)");
    const int32_t n = m.isize();
    // Room is made for n pairs, not k; the count r returned by power decides how many storePairs
    // hands over.
    std::vector<double> lambda(static_cast<size_t>(n), 0.0);
    std::vector<std::vector<double>> x(static_cast<size_t>(n),
                                       std::vector<double>(static_cast<size_t>(m.jsize())));
    std::vector<std::vector<double>> a = m.getValues2d();
    // Clearing must wait until a holds its own copy of the elements. The caller's matrix loses its
    // contents when clearInput is set.
    if (clearInput) m.clear();
    ZuDebug::println("実際の固有値・固有ベクトルの計算");
    const int32_t r = _AlgorithmDictionary_EigenCalculater::power(n, k, a, lambda, x);
    ZuDebug::println("計算結果の格納");
    return storePairs(r, lambda, x, vectors);
}

std::vector<double> ZuMMatrixMacro::calKthLargestEigensFloatOf(ZuOperativeMMatrix& m, int32_t k,
                                                               oline3::ZuObjLine& vectors, bool clearInput) {
    ZuDebug::println("入力行列の実対称性のチェック");
    checkRealSymmetry(m);
    ZuDebug::println("領域確保(float版)");
    const int32_t n = m.isize();
    std::vector<double> lambda(static_cast<size_t>(n), 0.0);
    // The matrix copy and the eigenvectors are held as float, at half the memory of the double
    // variant, while the eigenvalues stay double.
    std::vector<std::vector<float>> x(static_cast<size_t>(n),
                                      std::vector<float>(static_cast<size_t>(m.jsize())));
    std::vector<std::vector<float>> a = m.getValues2f();
    if (clearInput) m.clear();
    ZuDebug::println("実際の固有値・固有ベクトルの計算");
    const int32_t r = _AlgorithmDictionary_EigenCalculater::power(n, k, a, lambda, x);
    ZuDebug::println("計算結果の格納");
    return storePairs(r, lambda, x, vectors);
}

// The unnamed double is ignored and m is kept. The type of the fourth argument selects the
// overload: a bool reaches clearInput, a double comes here.
std::vector<double> ZuMMatrixMacro::calKthLargestEigensOf(ZuOperativeMMatrix& m, int32_t k,
                                                          oline3::ZuObjLine& vectors, double) {
    return calKthLargestEigensOf(m, k, vectors, false);
}

std::vector<double> ZuMMatrixMacro::calKthLargestEigensOf(const ZuLargeSparseMMatrix& s, int32_t k,
                                                          oline3::ZuObjLine& vectors, double threshold) {
    // A negative k would turn into a huge size_t, so it is taken as 0.
    std::vector<double> lambda(static_cast<size_t>(k > 0 ? k : 0), 0.0);
    // Vectors are collected here first and only the first r are appended to the caller's list,
    // after anything it already holds; the dense variants write to slots 0 onwards instead.
    oline3::ZuSimpleObjLine found;
    const int32_t r = _AlgorithmDictionary_EigenCalculater::power(k, s, lambda, found, threshold);
    // Only the pairs before the first that did not converge are results.
    for (int32_t i = 0; i < r; ++i)
        vectors.add(found.get(i));
    // A negative r yields an empty result, matching the loop above, which then appends nothing.
    return std::vector<double>(lambda.begin(), lambda.begin() + (r > 0 ? r : 0));
}

} // namespace zupkg::fund::mmatrix
