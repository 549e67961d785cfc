// ZuMMatrixMacro: inverses, determinants and the LU decomposition.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/mmatrix/_LUPivotAdv.hpp"

namespace zupkg::fund::mmatrix {

namespace {

// The augmented array of a Gauss-Jordan inversion: per row the n columns
// of the matrix, then the n columns of the inverse being formed. Rows are
// exchanged by exchanging their places.
//
// The right half is kept in the order in which the rows become pivots: the
// identity column of the row that is pivot at step t sits at place t. Before
// step t no pivot row holds anything in that column, so a step touches only
// the places 0 .. t of the right half, one contiguous run with the columns
// of the left half still in use.
class Augmented {
public:
    explicit Augmented(int32_t n)
        : n_(n), values_(static_cast<size_t>(n) * 2 * static_cast<size_t>(n), 0.0),
          rows_(static_cast<size_t>(n)), origin_(static_cast<size_t>(n)), columnAt_(static_cast<size_t>(n)) {
        for (int32_t i = 0; i < n; ++i) {
            rows_[static_cast<size_t>(i)] = values_.data() + static_cast<size_t>(i) * 2 * n;
            origin_[static_cast<size_t>(i)] = i;
        }
    }
    double* row(int32_t i) { return rows_[static_cast<size_t>(i)]; }
    void exchange(int32_t a, int32_t b) {
        std::swap(rows_[static_cast<size_t>(a)], rows_[static_cast<size_t>(b)]);
        std::swap(origin_[static_cast<size_t>(a)], origin_[static_cast<size_t>(b)]);
    }
    // Row i becomes the pivot of step i: its identity column takes place i.
    void takePivot(int32_t i) {
        row(i)[n_ + i] = 1.0;
        columnAt_[static_cast<size_t>(i)] = origin_[static_cast<size_t>(i)];
    }
    // Row i of the inverse at a place of the right half.
    double inverse(int32_t i, int32_t place) { return row(i)[n_ + place]; }
    // The column of the inverse that a place of the right half holds.
    int32_t columnAt(int32_t place) const { return columnAt_[static_cast<size_t>(place)]; }
    int32_t n() const { return n_; }

private:
    int32_t n_;
    std::vector<double> values_;
    std::vector<double*> rows_;
    std::vector<int32_t> origin_;
    std::vector<int32_t> columnAt_;
};

// row -= d * pivot over the places from .. to - 1; built for AVX2 too where
// the processor has it, with the same results.
[[gnu::target_clones("avx2", "default")]] void
eliminate(double* __restrict row, const double* __restrict pivot, double d, int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k)
        row[k] = row[k] - d * pivot[k];
}

// Gauss-Jordan elimination with partial pivoting on w; false at a zero pivot.
// Columns left of the current one are never read again and are left as
// they are.
bool gaussJordan(Augmented& w) {
    const int32_t n = w.n();
    for (int32_t i = 0; i < n; ++i) {
        if (i < n - 1) {
            int32_t p = i;
            double best = std::fabs(w.row(i)[i]);
            for (int32_t r = i + 1; r < n; ++r) {
                const double v = std::fabs(w.row(r)[i]);
                if (v > best) {
                    best = v;
                    p = r;
                }
            }
            if (p != i) w.exchange(p, i);
        }
        w.takePivot(i);
        double* pivot = w.row(i);
        const double c = pivot[i];
        if (c == 0.0) return false;
        const int32_t end = n + i + 1;
        for (int32_t k = i; k < end; ++k)
            pivot[k] = pivot[k] / c;
        for (int32_t j = 0; j < n; ++j) {
            if (j == i) continue;
            double* row = w.row(j);
            eliminate(row, pivot, row[i], i, end);
        }
    }
    return true;
}

double sarrus(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21,
              double a22) {
    return a22 * (a00 * a11) - a21 * (a00 * a12) - a22 * (a01 * a10) + a01 * a12 * a20 + a21 * (a10 * a02) -
           a20 * (a11 * a02);
}

} // namespace

// --- Gauss-Jordan ---

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::inv(const ZuConstMMatrix& a) {
    auto out = std::make_shared<ZuMMatrixImpl>(a.isize(), a.jsize());
    inv(a, *out);
    return out;
}

ZuOperativeMMatrix& ZuMMatrixMacro::inv(const ZuConstMMatrix& a, ZuOperativeMMatrix& out) {
    const int32_t n = a.isize();
    if (a.jsize() != n) throw ZuMMatrixException();
    Augmented w(n);
    for (int32_t i = 0; i < n; ++i) {
        double* row = w.row(i);
        for (int32_t j = 0; j < n; ++j)
            row[j] = a.getValue(i, j);
    }
    // A singular matrix is refused rather than inverted into infinities.
    if (!gaussJordan(w)) throw ZuMMatrixException();
    std::vector<std::vector<double>> rows(static_cast<size_t>(n),
                                          std::vector<double>(static_cast<size_t>(n)));
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t t = 0; t < n; ++t) {
            const double v = w.inverse(i, t);
            if (!std::isfinite(v)) throw ZuMMatrixException();
            rows[static_cast<size_t>(i)][static_cast<size_t>(w.columnAt(t))] = v;
        }
    }
    out.makeMMatrix(n, n);
    out.setValues(rows);
    return out;
}

// --- cofactor inverses ---

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::inv2x2(const ZuConstMMatrix& a) {
    auto out = std::make_shared<ZuMMatrixImpl>(2, 2);
    return inv2x2(a, EPS, *out) != nullptr ? out : nullptr;
}

ZuMMatrix* ZuMMatrixMacro::inv2x2(const ZuConstMMatrix& a, ZuMMatrix& out) {
    return inv2x2(a, EPS, out);
}

ZuMMatrix* ZuMMatrixMacro::inv2x2(const ZuConstMMatrix& a, double eps, ZuMMatrix& out) {
    const double a00 = a.getValue(0, 0), a01 = a.getValue(0, 1);
    const double a10 = a.getValue(1, 0), a11 = a.getValue(1, 1);
    const double det = a00 * a11 - a01 * a10;
    if (std::fabs(det) < eps) return nullptr;
    out.setValue(0, 0, a11 / det);
    out.setValue(0, 1, -a01 / det);
    out.setValue(1, 0, -a10 / det);
    out.setValue(1, 1, a00 / det);
    return &out;
}

double ZuMMatrixMacro::余因子(const ZuConstMMatrix& a, int32_t i, int32_t j) {
    // The four elements outside row i and column j, row by row. A local
    // array, so that the 3 x 3 inverses may run on several threads at once.
    std::array<double, 4> q{};
    int32_t p = 0;
    for (int32_t r = 0; r < 3; ++r) {
        if (r == i) continue;
        for (int32_t c = 0; c < 3; ++c) {
            if (c == j) continue;
            q[static_cast<size_t>(p++)] = a.getValue(r, c);
        }
    }
    return q[3] * q[0] - q[2] * q[1];
}

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::inv3x3(const ZuConstMMatrix& a) {
    auto out = std::make_shared<ZuMMatrixImpl>(3, 3);
    return inv3x3(a, EPS, *out) != nullptr ? out : nullptr;
}

ZuMMatrix* ZuMMatrixMacro::inv3x3(const ZuConstMMatrix& a, ZuMMatrix& out) {
    return inv3x3(a, EPS, out);
}

ZuMMatrix* ZuMMatrixMacro::inv3x3(const ZuConstMMatrix& a, double eps, ZuMMatrix& out) {
    const double det = det3x3(a);
    if (std::fabs(det) < eps) return nullptr;
    std::array<double, 9> result{};
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            const double s = (i + j) % 2 == 0 ? 1.0 : -1.0;
            // The adjugate is the transposed cofactor matrix.
            result[static_cast<size_t>(j * 3 + i)] = s * 余因子(a, i, j) / det;
        }
    }
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            out.setValue(i, j, result[static_cast<size_t>(i * 3 + j)]);
    return &out;
}

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::inv4x4(const ZuConstMMatrix& a) {
    auto out = std::make_shared<ZuMMatrixImpl>();
    return inv4x4(a, EPS, *out) != nullptr ? out : nullptr;
}

ZuMMatrix* ZuMMatrixMacro::inv4x4(const ZuConstMMatrix& a, double eps, ZuMMatrix& out) {
    const double det = det4x4(a);
    if (std::fabs(det) < eps) return nullptr;
    const std::vector<double> m = toDoubleArray1D(a);
    auto at = [&](int32_t r, int32_t c) { return m[static_cast<size_t>(r * 4 + c)]; };
    // The minor of (r, c): the 3 x 3 determinant of the other rows and columns.
    auto minor = [&](int32_t r, int32_t c) {
        std::array<double, 9> q{};
        int32_t p = 0;
        for (int32_t i = 0; i < 4; ++i) {
            if (i == r) continue;
            for (int32_t j = 0; j < 4; ++j) {
                if (j == c) continue;
                q[static_cast<size_t>(p++)] = at(i, j);
            }
        }
        return sarrus(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]);
    };
    const double f = 1.0 / det;
    std::vector<double> values(16);
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t j = 0; j < 4; ++j) {
            const double s = (i + j) % 2 == 0 ? 1.0 : -1.0;
            values[static_cast<size_t>(i * 4 + j)] = s * minor(j, i) * f;
        }
    }
    out.makeMMatrix(4, 4, values);
    return &out;
}

std::shared_ptr<ZuDiagonalMatrix> ZuMMatrixMacro::invDiag(const ZuDiagonalMatrix& d) {
    const int32_t n = d.isize();
    auto out = std::make_shared<ZuDiagonalMatrix>(n, n);
    invDiag(d, *out);
    return out;
}

ZuMMatrix& ZuMMatrixMacro::invDiag(const ZuDiagonalMatrix& d, ZuMMatrix& out) {
    const int32_t n = d.isize();
    for (int32_t i = 0; i < n; ++i)
        out.setValue(i, i, 1.0 / d.getValue(i, i));
    return out;
}

// --- determinants ---

double ZuMMatrixMacro::det2x2(const ZuConstMMatrix& a) {
    return a.getValue(0, 0) * a.getValue(1, 1) - a.getValue(0, 1) * a.getValue(1, 0);
}

double ZuMMatrixMacro::det3x3(const ZuConstMMatrix& a) {
    return sarrus(a.getValue(0, 0), a.getValue(0, 1), a.getValue(0, 2), a.getValue(1, 0), a.getValue(1, 1),
                  a.getValue(1, 2), a.getValue(2, 0), a.getValue(2, 1), a.getValue(2, 2));
}

double ZuMMatrixMacro::det4x4(const ZuConstMMatrix& a) {
    const std::vector<double> m = toDoubleArray1D(a);
    if (m.size() < 16)
        throw jsem::IndexError("Index " + std::to_string(m.size()) + " out of bounds for length " +
                               std::to_string(m.size()));
    // The Leibniz expansion over the 24 permutations, in lexicographic order.
    std::array<int32_t, 4> p{0, 1, 2, 3};
    double det = 0.0;
    do {
        int32_t inversions = 0;
        for (int32_t x = 0; x < 4; ++x)
            for (int32_t y = x + 1; y < 4; ++y)
                if (p[static_cast<size_t>(x)] > p[static_cast<size_t>(y)]) ++inversions;
        const double term = m[static_cast<size_t>(p[0])] * m[static_cast<size_t>(4 + p[1])] *
                            m[static_cast<size_t>(8 + p[2])] * m[static_cast<size_t>(12 + p[3])];
        det = inversions % 2 == 0 ? det + term : det - term;
    } while (std::next_permutation(p.begin(), p.end()));
    return det;
}

// --- LU ---

std::array<ZuMMatrixMacro::MatrixRef, 2> ZuMMatrixMacro::decompositionLU(const ZuConstMMatrix& a) {
    return decompositionLU(a, 1e-5);
}

std::array<ZuMMatrixMacro::MatrixRef, 2> ZuMMatrixMacro::decompositionLU(const ZuConstMMatrix& a,
                                                                         double eps) {
    return _LUPivotAdv::decompositionLU(a, eps);
}

std::array<ZuMMatrixMacro::MatrixRef, 2> ZuMMatrixMacro::decompositionLU(const ZuConstMMatrix& a, double eps,
                                                                         std::vector<int32_t>& pivot) {
    return _LUPivotAdv::decompositionLU(a, eps, pivot);
}

} // namespace zupkg::fund::mmatrix
