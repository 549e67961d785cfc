#include "zupkg/fund/mmatrix/_NumericalRecipesinC_SVD.hpp"

#include <cmath>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"

namespace zupkg::fund::mmatrix {

namespace {

// The square root in double precision, rounded back to single.
float rootOf(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

// Rotates two rows in their places from..to: x' = x c + y s, y' = y c - x s.
// Built for AVX2 too where the processor has it; the results are the same.
[[gnu::target_clones("avx2", "default")]] void rotate(float* __restrict x, float* __restrict y, int32_t from,
                                                      int32_t to, float c, float s) {
    // Counted with "<": with wrapping integers a "<=" loop has no known trip
    // count, and the compiler would not vectorise it.
    const int32_t end = to + 1;
    for (int32_t r = from; r < end; ++r) {
        const float p = x[r];
        const float q = y[r];
        x[r] = p * c + q * s;
        y[r] = q * c - p * s;
    }
}

// y[j] += x[j] * a over the places from..to.
[[gnu::target_clones("avx2", "default")]] void axpy(float* __restrict y, const float* __restrict x, float a,
                                                    int32_t from, int32_t to) {
    const int32_t end = to + 1;
    for (int32_t j = from; j < end; ++j)
        y[j] += x[j] * a;
}

} // namespace

float _NumericalRecipesinC_SVD::SIGN(float a, float b) {
    return b >= 0.0f ? std::fabs(a) : -std::fabs(a);
}

float _NumericalRecipesinC_SVD::pythag(float a, float b, float eps) {
    const float absa = std::fabs(a);
    const float absb = std::fabs(b);
    if (absa > absb) {
        const float q = absb / absa;
        return absa * rootOf(1.0f + q * q);
    }
    if (absb < eps) return 0.0f;
    const float q = absa / absb;
    return absb * rootOf(1.0f + q * q);
}

void _NumericalRecipesinC_SVD::svdcmp(Grid& a, int32_t m, int32_t n, std::vector<float>& w, Grid& v,
                                      float eps, int32_t maxIter) {
    std::vector<float> rv1(static_cast<size_t>(n) + 1, 0.0f);
    // Per-column sums of one Householder step. The sums of every column are
    // formed together, row by row, which keeps the accesses contiguous; each
    // column's sum still adds its terms in increasing row order.
    std::vector<float> sums(static_cast<size_t>(n) + 2, 0.0f);
    float g = 0.0f;
    float scale = 0.0f;
    int32_t l = 0;

    // Householder reduction to bidiagonal form: a column step clears column i
    // below the diagonal, a row step clears row i right of the superdiagonal.
    for (int32_t i = 1; i <= n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = 0.0f;
        scale = 0.0f;
        float s = 0.0f;
        if (i <= m) {
            for (int32_t k = i; k <= m; ++k)
                scale += std::fabs(a(k, i));
            if (eps < std::fabs(scale)) {
                for (int32_t k = i; k <= m; ++k) {
                    a(k, i) /= scale;
                    s += a(k, i) * a(k, i);
                }
                const float f = a(i, i);
                g = -SIGN(rootOf(s), f);
                const float h = f * g - s;
                a(i, i) = f - g;
                for (int32_t j = l; j <= n; ++j)
                    sums[j] = 0.0f;
                for (int32_t k = i; k <= m; ++k) {
                    const float aki = a(k, i);
                    const float* rk = a.row(k);
                    axpy(sums.data(), rk, aki, l, n);
                }
                for (int32_t j = l; j <= n; ++j)
                    sums[j] = sums[j] / h;
                for (int32_t k = i; k <= m; ++k) {
                    const float aki = a(k, i);
                    float* rk = a.row(k);
                    axpy(rk, sums.data(), aki, l, n);
                }
                for (int32_t k = i; k <= m; ++k)
                    a(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = 0.0f;
        s = 0.0f;
        scale = 0.0f;
        if (i <= m && i != n) {
            float* ri = a.row(i);
            for (int32_t k = l; k <= n; ++k)
                scale += std::fabs(ri[k]);
            if (eps < std::fabs(scale)) {
                for (int32_t k = l; k <= n; ++k) {
                    ri[k] /= scale;
                    s += ri[k] * ri[k];
                }
                const float f = ri[l];
                g = -SIGN(rootOf(s), f);
                const float h = f * g - s;
                ri[l] = f - g;
                for (int32_t k = l; k <= n; ++k)
                    rv1[k] = ri[k] / h;
                for (int32_t j = l; j <= m; ++j) {
                    float* rj = a.row(j);
                    float sj = 0.0f;
                    for (int32_t k = l; k <= n; ++k)
                        sj += rj[k] * ri[k];
                    axpy(rj, rv1.data(), sj, l, n);
                }
                for (int32_t k = l; k <= n; ++k)
                    ri[k] *= scale;
            }
        }
    }

    // The right-hand transformations, accumulated into v from the last one back.
    for (int32_t i = n; i >= 1; --i) {
        if (i < n) {
            if (eps < std::fabs(g)) {
                const float* ri = a.row(i);
                // Divided twice rather than by the product, which could underflow.
                for (int32_t j = l; j <= n; ++j)
                    v(j, i) = (ri[j] / ri[l]) / g;
                for (int32_t j = l; j <= n; ++j)
                    sums[j] = 0.0f;
                for (int32_t k = l; k <= n; ++k) {
                    const float aik = ri[k];
                    const float* vk = v.row(k);
                    axpy(sums.data(), vk, aik, l, n);
                }
                for (int32_t k = l; k <= n; ++k) {
                    float* vk = v.row(k);
                    const float vki = vk[i];
                    axpy(vk, sums.data(), vki, l, n);
                }
            }
            for (int32_t j = l; j <= n; ++j) {
                v(i, j) = 0.0f;
                v(j, i) = 0.0f;
            }
        }
        v(i, i) = 1.0f;
        g = rv1[i];
        l = i;
    }

    // The left-hand transformations, accumulated in place into a.
    for (int32_t i = IMIN(m, n); i >= 1; --i) {
        l = i + 1;
        g = w[i];
        float* ri = a.row(i);
        for (int32_t j = l; j <= n; ++j)
            ri[j] = 0.0f;
        if (eps < std::fabs(g)) {
            g = 1.0f / g;
            for (int32_t j = l; j <= n; ++j)
                sums[j] = 0.0f;
            for (int32_t k = l; k <= m; ++k) {
                const float aki = a(k, i);
                const float* rk = a.row(k);
                axpy(sums.data(), rk, aki, l, n);
            }
            for (int32_t j = l; j <= n; ++j)
                sums[j] = (sums[j] / ri[i]) * g;
            for (int32_t k = i; k <= m; ++k) {
                const float aki = a(k, i);
                float* rk = a.row(k);
                axpy(rk, sums.data(), aki, l, n);
            }
            for (int32_t j = i; j <= m; ++j)
                a(j, i) *= g;
        } else {
            for (int32_t j = i; j <= m; ++j)
                a(j, i) = 0.0f;
        }
        a(i, i) += 1.0f;
    }

    // The QR steps rotate whole columns of U and V, so they work on transposed
    // copies, where a column is a contiguous row.
    Grid ut(n, m);
    for (int32_t r = 1; r <= m; ++r)
        for (int32_t j = 1; j <= n; ++j)
            ut(j, r) = a(r, j);
    Grid vt(n, n);
    for (int32_t r = 1; r <= n; ++r)
        for (int32_t j = 1; j <= n; ++j)
            vt(j, r) = v(r, j);

    // Diagonalisation of the bidiagonal form, one singular value at a time
    // from the last, each with at most maxIter sweeps.
    for (int32_t k = n; k >= 1; --k) {
        for (int32_t its = 1; its <= maxIter; ++its) {
            // Splitting: find the top l of the unreduced block ending at k.
            // rv1[1] is always 0, so the search stops at l = 1 at the latest.
            bool cancel = true;
            int32_t nm = 0;
            for (l = k; l >= 1; --l) {
                nm = l - 1;
                if (std::fabs(rv1[l]) < eps) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) < eps) break;
            }
            if (cancel) {
                // w[nm] is negligible: chase rv1[l] out of the block.
                float c = 0.0f;
                float s = 1.0f;
                for (int32_t i = l; i <= k; ++i) {
                    const float f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) < eps) break;
                    const float gi = w[i];
                    float h = pythag(f, gi, eps);
                    w[i] = h;
                    h = 1.0f / h;
                    c = gi * h;
                    s = -f * h;
                    rotate(ut.row(nm), ut.row(i), 1, m, c, s);
                }
            }
            float z = w[k];
            if (l == k) {
                // Converged; singular values are made non-negative.
                if (z < 0.0f) {
                    w[k] = -z;
                    float* vk = vt.row(k);
                    for (int32_t j = 1; j <= n; ++j)
                        vk[j] = -vk[j];
                }
                break;
            }
            if (its == maxIter)
                throw ZuMMatrixException("no convergence in " + std::to_string(maxIter) +
                                         " svdcmp iterations");

            // The shift from the bottom 2 x 2 minor.
            float x = w[l];
            nm = k - 1;
            float y = w[nm];
            float gg = rv1[nm];
            float h = rv1[k];
            float f = ((y - z) * (y + z) + (gg - h) * (gg + h)) / (2.0f * h * y);
            gg = pythag(f, 1.0f, eps);
            f = ((x - z) * (x + z) + h * ((y / (f + SIGN(gg, f))) - h)) / x;

            // One QR sweep down the block by Givens rotations.
            float c = 1.0f;
            float s = 1.0f;
            for (int32_t j = l; j <= nm; ++j) {
                const int32_t i = j + 1;
                gg = rv1[i];
                y = w[i];
                h = s * gg;
                gg = c * gg;
                z = pythag(f, h, eps);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + gg * s;
                gg = gg * c - x * s;
                h = y * s;
                y *= c;
                rotate(vt.row(j), vt.row(i), 1, n, c, s);
                z = pythag(f, h, eps);
                w[j] = z;
                if (eps < std::fabs(z)) {
                    z = 1.0f / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * gg + s * y;
                x = c * y - s * gg;
                rotate(ut.row(j), ut.row(i), 1, m, c, s);
            }
            rv1[l] = 0.0f;
            rv1[k] = f;
            w[k] = x;
        }
    }

    for (int32_t r = 1; r <= m; ++r)
        for (int32_t j = 1; j <= n; ++j)
            a(r, j) = ut(j, r);
    for (int32_t r = 1; r <= n; ++r)
        for (int32_t j = 1; j <= n; ++j)
            v(r, j) = vt(j, r);
}

_NumericalRecipesinC_SVD::Grid _NumericalRecipesinC_SVD::workingCopy(const ZuConstMMatrix& a) {
    const int32_t m = a.isize();
    const int32_t n = a.jsize();
    if (m < 0 || n < 0) throw ZuMMatrixException::sizeMismatch();
    Grid g(m, n);
    for (int32_t i = 0; i < m; ++i) {
        float* row = g.row(i + 1);
        for (int32_t j = 0; j < n; ++j)
            row[j + 1] = static_cast<float>(a.getValue(i, j));
    }
    return g;
}

namespace {
void checkEps(double eps) {
    // The splitting test needs some value to be negligible; eps of 0 or less
    // would let it run past the first singular value.
    if (!(static_cast<float>(eps) > 0.0f))
        throw jsem::InvalidArgument("eps of the singular value decomposition must be above 0");
}
} // namespace

std::array<std::shared_ptr<ZuMMatrix>, 3> _NumericalRecipesinC_SVD::performSVD(const ZuConstMMatrix& a,
                                                                               double eps, int32_t maxIter) {
    checkEps(eps);
    const int32_t m = a.isize();
    const int32_t n = a.jsize();
    Grid work = workingCopy(a);
    std::vector<float> w(static_cast<size_t>(n) + 1, 0.0f);
    Grid v(n, n);
    svdcmp(work, m, n, w, v, static_cast<float>(eps), maxIter);

    auto u = std::make_shared<ZuMMatrixFImpl>(m, n);
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j)
            u->setValue(i, j, work(i + 1, j + 1));
    auto d = std::make_shared<ZuDiagonalMatrix>(n, n);
    for (int32_t i = 0; i < n; ++i)
        d->setValue(i, i, w[static_cast<size_t>(i) + 1]);
    auto vm = std::make_shared<ZuMMatrixFImpl>(n, n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            vm->setValue(i, j, v(i + 1, j + 1));
    return {u, d, vm};
}

void _NumericalRecipesinC_SVD::performSVD(const ZuConstMMatrix& a, ZuMMatrix& u, ZuMMatrix& w, ZuMMatrix& v,
                                          double eps, int32_t maxIter) {
    checkEps(eps);
    const int32_t m = a.isize();
    const int32_t n = a.jsize();
    Grid work = workingCopy(a);
    std::vector<float> wv(static_cast<size_t>(n) + 1, 0.0f);
    Grid vg(n, n);
    svdcmp(work, m, n, wv, vg, static_cast<float>(eps), maxIter);

    u.makeMMatrix(m, n);
    const int32_t ui = IMIN(u.isize(), m);
    const int32_t uj = IMIN(u.jsize(), n);
    for (int32_t i = 0; i < ui; ++i)
        for (int32_t j = 0; j < uj; ++j)
            u.setValue(i, j, work(i + 1, j + 1));
    w.makeMMatrix(n, n);
    for (int32_t i = 0; i < n; ++i)
        w.setValue(i, i, wv[static_cast<size_t>(i) + 1]);
    v.makeMMatrix(n, n);
    const int32_t vi = IMIN(v.isize(), n);
    const int32_t vj = IMIN(v.jsize(), n);
    for (int32_t i = 0; i < vi; ++i)
        for (int32_t j = 0; j < vj; ++j)
            v.setValue(i, j, vg(i + 1, j + 1));
}

} // namespace zupkg::fund::mmatrix
