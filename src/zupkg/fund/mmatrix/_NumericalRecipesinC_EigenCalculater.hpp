// All eigenpairs of a real symmetric matrix: Householder reduction to
// tridiagonal form with the orthogonal transformation accumulated, the QL
// algorithm with implicit shifts on the tridiagonal matrix, and the sort of
// the pairs by descending eigenvalue. The arrays are one-based: row 0,
// column 0 and element 0 stay unused. All arithmetic is in 64-bit reals;
// values below 1e-10 in magnitude count as zero.
#pragma once

#include <cstdint>
#include <vector>

namespace zupkg::fund::mmatrix {

class _NumericalRecipesinC_EigenCalculater {
public:
    _NumericalRecipesinC_EigenCalculater() = default;

    // Iterations allowed for one eigenvalue before tqli gives up.
    static constexpr int32_t MAX_TQLI_ITERATIONS = 1000000;

    // Reduces the symmetric a[1..n][1..n] to tridiagonal form: d[1..n] gets
    // the diagonal, e[2..n] the sub-diagonal (e[1] = 0), and a the
    // orthogonal matrix of the reduction.
    static void tred2(std::vector<std::vector<double>>& a, int32_t n, std::vector<double>& d,
                      std::vector<double>& e);
    // Eigenpairs of the tridiagonal matrix (d, e) with z the matrix from
    // tred2: d[k] becomes eigenvalue k and column k of z its unit
    // eigenvector; e is used up. Raises the general failure after
    // MAX_TQLI_ITERATIONS iterations for one eigenvalue, leaving the arrays as
    // the last iteration made them.
    static void tqli(std::vector<double>& d, std::vector<double>& e, int32_t n,
                     std::vector<std::vector<double>>& z);
    // Sorts d[1..n] into descending order, exchanging the columns of v alongside.
    static void eigsrt(std::vector<double>& d, std::vector<std::vector<double>>& v, int32_t n);

private:
    static bool isZero(double x) { return abs(x) < 1e-10; }
    // x squared, or 0 for a value that counts as zero.
    static double sqr(double x) { return isZero(x) ? 0.0 : x * x; }
    static double pythag(double a, double b);
    // tred2's work, built for two instruction sets: called only from tred2 in
    // its own file, where every compiler sees that it has clones.
    static void reduceToTridiagonal(std::vector<std::vector<double>>& a, int32_t n, std::vector<double>& d,
                                    std::vector<double>& e);
    static double sign(double a, double b) { return b >= 0.0 ? abs(a) : -abs(a); }
    static double abs(double x);
    static double sqrt(double x);
};

} // namespace zupkg::fund::mmatrix
