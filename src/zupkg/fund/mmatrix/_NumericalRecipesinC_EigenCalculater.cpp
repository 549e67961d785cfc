#include "zupkg/fund/mmatrix/_NumericalRecipesinC_EigenCalculater.hpp"

#include <cmath>

#include "jsem/Failure.hpp"

namespace zupkg::fund::mmatrix {

double _NumericalRecipesinC_EigenCalculater::abs(double x) {
    return std::fabs(x);
}

double _NumericalRecipesinC_EigenCalculater::sqrt(double x) {
    return std::sqrt(x);
}

double _NumericalRecipesinC_EigenCalculater::pythag(double a, double b) {
    const double absa = abs(a);
    const double absb = abs(b);
    if (absa < absb) return absb * sqrt(1.0 + sqr(absa / absb));
    if (isZero(absa)) return 0.0;
    return absa * sqrt(1.0 + sqr(absb / absa));
}

[[gnu::target_clones("avx2", "default")]] void
_NumericalRecipesinC_EigenCalculater::reduceToTridiagonal(std::vector<std::vector<double>>& a, int32_t n,
                                                          std::vector<double>& d, std::vector<double>& e) {
    if (n < 1) return;
    // Partial sums per column of a step. Sums over a column of the lower
    // triangle are formed row by row, so the accesses stay contiguous; every
    // sum still adds its terms in increasing index order.
    std::vector<double> sums(static_cast<size_t>(n) + 1, 0.0);

    // Householder steps from the last row up, each clearing row i left of
    // its sub-diagonal element. The loops up to l = i - 1 are counted with
    // "< i": under wrapping integers only such loops are vectorised.
    for (int32_t i = n; i >= 2; --i) {
        const int32_t l = i - 1;
        std::vector<double>& ai = a[i];
        double h = 0.0;
        if (l > 1) {
            double scale = 0.0;
            for (int32_t k = 1; k < i; ++k)
                scale += abs(ai[k]);
            if (isZero(scale)) {
                e[i] = ai[l];
            } else {
                for (int32_t k = 1; k < i; ++k) {
                    ai[k] /= scale;
                    h += ai[k] * ai[k];
                }
                double f = ai[l];
                double g = f >= 0.0 ? -sqrt(h) : sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                ai[l] = f - g;
                // p = A u / h over the lower triangle: the terms of row j left
                // of the diagonal first, then those below it, column j.
                for (int32_t j = 1; j < i; ++j) {
                    a[j][i] = ai[j] / h;
                    const std::vector<double>& aj = a[j];
                    double s = 0.0;
                    for (int32_t k = 1; k < j + 1; ++k)
                        s += aj[k] * ai[k];
                    sums[j] = s;
                }
                for (int32_t k = 2; k < i; ++k) {
                    const std::vector<double>& ak = a[k];
                    const double aik = ai[k];
                    for (int32_t j = 1; j < k; ++j)
                        sums[j] += ak[j] * aik;
                }
                f = 0.0;
                for (int32_t j = 1; j < i; ++j) {
                    e[j] = sums[j] / h;
                    f += e[j] * ai[j];
                }
                // q = p - K u, and the rank-two update A - q u^T - u q^T.
                const double hh = f / (h + h);
                for (int32_t j = 1; j < i; ++j) {
                    f = ai[j];
                    g = e[j] - hh * f;
                    e[j] = g;
                    std::vector<double>& aj = a[j];
                    for (int32_t k = 1; k < j + 1; ++k)
                        aj[k] -= (f * e[k] + g * ai[k]);
                }
            }
        } else {
            e[i] = ai[l];
        }
        d[i] = h;
    }
    d[1] = 0.0;
    e[1] = 0.0;

    // The transformation matrix, built from the stored Householder vectors
    // (columns 1 .. i - 1 of row i).
    for (int32_t i = 1; i <= n; ++i) {
        std::vector<double>& ai = a[i];
        if (!isZero(d[i])) {
            for (int32_t j = 1; j < i; ++j)
                sums[j] = 0.0;
            for (int32_t k = 1; k < i; ++k) {
                const double aik = ai[k];
                const std::vector<double>& ak = a[k];
                for (int32_t j = 1; j < i; ++j)
                    sums[j] += aik * ak[j];
            }
            for (int32_t k = 1; k < i; ++k) {
                std::vector<double>& ak = a[k];
                const double aki = ak[i];
                for (int32_t j = 1; j < i; ++j)
                    ak[j] -= sums[j] * aki;
            }
        }
        d[i] = ai[i];
        ai[i] = 1.0;
        for (int32_t j = 1; j < i; ++j) {
            a[j][i] = 0.0;
            ai[j] = 0.0;
        }
    }
}

void _NumericalRecipesinC_EigenCalculater::tred2(std::vector<std::vector<double>>& a, int32_t n,
                                                 std::vector<double>& d, std::vector<double>& e) {
    reduceToTridiagonal(a, n, d, e);
}

namespace {

// A square one-based array kept column after column, so that the rotations
// of two columns run over contiguous memory.
class Columns {
public:
    Columns(const std::vector<std::vector<double>>& z, int32_t n)
        : n_(n), v_(static_cast<size_t>(n + 1) * static_cast<size_t>(n + 1), 0.0) {
        for (int32_t r = 1; r <= n; ++r)
            for (int32_t c = 1; c <= n; ++c)
                column(c)[r] = z[r][c];
    }
    double* column(int32_t c) { return v_.data() + static_cast<size_t>(c) * (n_ + 1); }
    void copyTo(std::vector<std::vector<double>>& z) {
        for (int32_t r = 1; r <= n_; ++r)
            for (int32_t c = 1; c <= n_; ++c)
                z[r][c] = column(c)[r];
    }

private:
    int32_t n_;
    std::vector<double> v_;
};

// Columns i (x) and i + 1 (y) of the eigenvector matrix, rotated.
[[gnu::target_clones("avx2", "default")]] void rotate(double* __restrict x, double* __restrict y, int32_t n,
                                                      double s, double c) {
    // Counted with "<", which the compiler can vectorise under wrapping integers.
    const int32_t end = n + 1;
    for (int32_t k = 1; k < end; ++k) {
        const double f = y[k];
        y[k] = s * x[k] + c * f;
        x[k] = c * x[k] - s * f;
    }
}

} // namespace

void _NumericalRecipesinC_EigenCalculater::tqli(std::vector<double>& d, std::vector<double>& e, int32_t n,
                                                std::vector<std::vector<double>>& z) {
    if (n < 1) return;
    // The sub-diagonal moves to e[1..n-1].
    for (int32_t i = 2; i <= n; ++i)
        e[i - 1] = e[i];
    e[n] = 0.0;
    Columns zc(z, n);

    for (int32_t l = 1; l <= n; ++l) {
        int32_t iter = 0;
        int32_t m = l;
        do {
            // The first negligible sub-diagonal element at or below l splits
            // the matrix; m = n when there is none.
            for (m = l; m <= n - 1; ++m) {
                const double dd = abs(d[m]) + abs(d[m + 1]);
                if (abs(e[m]) + dd == dd) break;
            }
            if (m == l) break;
            if (iter++ == MAX_TQLI_ITERATIONS) {
                zc.copyTo(z);
                throw jsem::Failure(std::string("Too many iteration in ZuMMatrixMacro:tqli\n"
                                                "もしかしたらランクが落ちているかもしれません"));
            }
            // The implicit shift, from the top 2 x 2 block.
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = pythag(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + sign(r, g));
            double s = 1.0;
            double c = 1.0;
            double p = 0.0;
            bool underflow = false;
            // A plane rotation for each i from m - 1 up to l restores the
            // tridiagonal form.
            for (int32_t i = m - 1; i >= l; --i) {
                const double f = s * e[i];
                const double b = c * e[i];
                r = pythag(f, g);
                e[i + 1] = r;
                if (isZero(r)) {
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    underflow = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                rotate(zc.column(i), zc.column(i + 1), n, s, c);
            }
            if (underflow) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        } while (m != l);
    }
    zc.copyTo(z);
}

void _NumericalRecipesinC_EigenCalculater::eigsrt(std::vector<double>& d, std::vector<std::vector<double>>& v,
                                                  int32_t n) {
    for (int32_t i = 1; i < n; ++i) {
        int32_t k = i;
        double p = d[i];
        // Of equal values the last one is taken.
        for (int32_t j = i + 1; j <= n; ++j) {
            if (d[j] >= p) {
                k = j;
                p = d[j];
            }
        }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            for (int32_t j = 1; j <= n; ++j) {
                const double t = v[j][i];
                v[j][i] = v[j][k];
                v[j][k] = t;
            }
        }
    }
}

} // namespace zupkg::fund::mmatrix
