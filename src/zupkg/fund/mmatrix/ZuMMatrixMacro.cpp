// ZuMMatrixMacro: element-wise arithmetic, products, vector geometry,
// standardisation, structure, plain arrays, checks and the SVD entry point.
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"

#include <bit>
#include <cmath>
#include <numbers>
#include <string>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/_NumericalRecipesinC_SVD.hpp"

namespace zupkg::fund::mmatrix {

namespace {

using K = ZuDenseKernels;
using oline3::ZuObjLine;

[[noreturn]] void sizeError() {
    throw ZuMMatrixException::sizeMismatch();
}

bool sameShape(const ZuConstMMatrix& a, const ZuConstMMatrix& b) {
    return a.isize() == b.isize() && a.jsize() == b.jsize();
}

// An operand's elements as 64-bit reals: a(i, j).
struct Reader {
    // Opens the operand once for the whole corner, so the loops that follow index plain doubles
    // and make no virtual call per element.
    Reader(const ZuConstMMatrix& m, int32_t rows, int32_t cols) : op(K::operandOf(m, rows, cols)) {}
    // The two steps describe the layout, so the same formula serves elements that do not lie row
    // after row.
    double operator()(int32_t i, int32_t j) const { return op.data[i * op.rowStep + j * op.colStep]; }
    K::Operand op;
};

// Writes value(i, j) into the rows x cols corner of out, row after row, each
// value stored by out's own rule; one dispatch on out's storage.
template <class F> void fill(ZuMMatrix& out, int32_t rows, int32_t cols, F&& value) {
    // An empty or negative corner returns before a writer is requested, so out is left untouched.
    if (rows <= 0 || cols <= 0) return;
    // The lambda is generic because the writer's type depends on out's storage; the loops are
    // compiled once for each writer type.
    K::withWriter(out, rows, cols, [&](auto w) {
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j)
                w.set(i, j, value(i, j));
    });
}

// out := a op b over the rows x cols corner.
template <class Op>
void combine(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& out, int32_t rows, int32_t cols,
             Op op) {
    // No shapes are compared here. The checked callers do that first, and the Quickly forms leave
    // it to their own callers.
    const Reader ra(a, rows, cols);
    const Reader rb(b, rows, cols);
    fill(out, rows, cols, [&](int32_t i, int32_t j) { return op(ra(i, j), rb(i, j)); });
}

// Passing the same matrix as a and out is how the in-place operations work: each element is read
// just before its own position is written, and no later step needs its old value.
template <class Op> void apply(const ZuConstMMatrix& a, ZuMMatrix& out, int32_t rows, int32_t cols, Op op) {
    const Reader ra(a, rows, cols);
    fill(out, rows, cols, [&](int32_t i, int32_t j) { return op(ra(i, j)); });
}

constexpr auto plus = [](double x, double y) { return x + y; };
constexpr auto minus = [](double x, double y) { return x - y; };

// c := a b, a (m x k) and b (k x n): every element summed from 0 over k
// ascending and stored once.
void product(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& c, int32_t m, int32_t n,
             int32_t k) {
    // With k = 0 and a non-empty result the sums below have no terms, so c is filled with zeros
    // and not skipped.
    if (m <= 0 || n <= 0) return;
    const void* cId = ZuAbstMMatrix::storageIdentityOf(c);
    const void* aId = ZuAbstMMatrix::storageIdentityOf(a);
    // A null identity gives no proof that the matrices are separate, so it is treated like shared
    // storage and takes the element-by-element path.
    const void* bId = ZuAbstMMatrix::storageIdentityOf(b);
    // The whole product may be formed first only when c shares no elements with an operand.
    if (cId == nullptr || aId == nullptr || bId == nullptr || cId == aId || cId == bId) {
        // Here each sum is stored before the next is formed, so with c sharing a's elements later
        // sums read the new values. For a = (1 1; 0 0), b all ones and c = a, the first element
        // becomes 2 and the second is then 2 + 1 = 3. A caller who needs the plain matrix product
        // must pass a separate c.
        for (int32_t i = 0; i < m; ++i) {
            for (int32_t j = 0; j < n; ++j) {
                double s = 0.0;
                for (int32_t q = 0; q < k; ++q)
                    s += a.getValue(i, q) * b.getValue(q, j);
                c.setValue(i, j, s);
            }
        }
        return;
    }
    const K::Operand pa = K::operandOf(a, m, k);
    const K::Operand pb = K::operandOf(b, k, n);
    // Both factors are widened before multiplying, since m * n can exceed 32 bits even when each
    // dimension fits.
    std::vector<double> values(static_cast<size_t>(m) * static_cast<size_t>(n));
    K::product(pa.data, pa.rowStep, pa.colStep, pb.data, pb.rowStep, pb.colStep, values.data(), m, n, k);
    // Forming the product in doubles first means c's storing rule, such as rounding to single
    // precision, is applied once per finished sum and not to partial sums.
    fill(c, m, n, [&](int32_t i, int32_t j) { return values[static_cast<size_t>(i) * n + j]; });
}

double sumOfSquares(const ZuConstMVector& v, int32_t n) {
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = v.getValue(i);
        s += x * x;
    }
    return s;
}

// The cosine of the angle of a and b after the norm and size tests.
double cosineOf(const ZuConstMVector& a, const ZuConstMVector& b, double eps) {
    // The norms are tested before the shapes, so a vector that is too short in length is reported
    // as such even when the sizes differ as well. A NaN norm passes this test, because comparisons
    // with NaN are false.
    const double na = std::sqrt(sumOfSquares(a, a.size()));
    const double nb = std::sqrt(sumOfSquares(b, b.size()));
    if (na < eps || nb < eps) throw ZuMMatrixException(std::string("入力ベクトルのノルムが小さ過ぎます"));
    if (!sameShape(a, b)) throw ZuMMatrixException(std::string(ZuMMatrixException::SIZE_MESSAGE_SHORT));
    double s = 0.0;
    const int32_t n = a.isize();
    for (int32_t i = 0; i < n; ++i)
        s += a.getValue(i) * b.getValue(i);
    // Rounding can push the quotient slightly outside -1 to 1 for parallel vectors, which is why
    // the angle methods test the range before calling acos. The similarity methods return it
    // unclamped.
    return s / (nb * na);
}

// The list element at index as a vector: absent is a null-reference failure,
// another object a type failure.
std::shared_ptr<const ZuConstMVector> vectorAt(const ZuObjLine& list, int32_t index) {
    // The returned pointer shares ownership with the list, so the vector stays alive while the
    // caller holds it, even if the list entry is replaced.
    const jsem::ObjectRef element = list.get(index);
    if (!element) throw jsem::NullReference("no vector at index " + std::to_string(index));
    auto v = std::dynamic_pointer_cast<const ZuConstMVector>(element);
    if (!v) throw jsem::TypeMismatch(element->className() + " cannot be cast to ZuConstMVector");
    return v;
}

} // namespace

// --- element-wise ---

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::add(const ZuConstMMatrix& a, double v) {
    // The result is a 64-bit matrix, yet its storing rule keeps single precision, so the sums are
    // computed in double and rounded when stored.
    auto out = std::make_shared<ZuMMatrixImpl>(a.isize(), a.jsize());
    apply(a, *out, a.isize(), a.jsize(), [v](double x) { return x + v; });
    return out;
}

ZuMMatrix& ZuMMatrixMacro::add(const ZuConstMMatrix& a, double v, ZuMMatrix& out) {
    // The shape test comes before the first write, so a mismatch leaves out unchanged. The same
    // order holds in the other checked forms that take an output.
    if (!sameShape(a, out)) sizeError();
    apply(a, out, a.isize(), a.jsize(), [v](double x) { return x + v; });
    return out;
}

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::add(const ZuConstMMatrix& a, const ZuConstMMatrix& b) {
    if (!sameShape(a, b)) sizeError();
    auto out = std::make_shared<ZuMMatrixImpl>(a.isize(), a.jsize());
    combine(a, b, *out, a.isize(), a.jsize(), plus);
    return out;
}

ZuMMatrix& ZuMMatrixMacro::add(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& out) {
    if (!sameShape(a, b) || !sameShape(a, out)) sizeError();
    combine(a, b, out, a.isize(), a.jsize(), plus);
    return out;
}

ZuMMatrixMacro::VectorRef ZuMMatrixMacro::add(const ZuConstMVector& a, const ZuConstMVector& b) {
    if (!sameShape(a, b)) sizeError();
    auto out = std::make_shared<ZuMVectorImpl>(a.isize());
    // A vector is handled as a single column, hence the fixed column count of 1 with isize() rows.
    combine(a, b, *out, a.isize(), 1, plus);
    return out;
}

ZuMVector& ZuMMatrixMacro::add(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out) {
    if (!sameShape(a, b) || !sameShape(a, out)) sizeError();
    combine(a, b, out, a.isize(), 1, plus);
    return out;
}

ZuMMatrix& ZuMMatrixMacro::add(ZuMMatrix& m, double v) {
    apply(m, m, m.isize(), m.jsize(), [v](double x) { return x + v; });
    return m;
}

// Skips the shape tests of add. The extent comes from a alone, so the caller must ensure that b
// and out cover a's rows and columns.
ZuMMatrix& ZuMMatrixMacro::addQuickly(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& out) {
    combine(a, b, out, a.isize(), a.jsize(), plus);
    return out;
}

ZuMVector& ZuMMatrixMacro::addQuickly(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out) {
    combine(a, b, out, a.isize(), 1, plus);
    return out;
}

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::sub(const ZuConstMMatrix& a, const ZuConstMMatrix& b) {
    if (!sameShape(a, b)) sizeError();
    auto out = std::make_shared<ZuMMatrixImpl>(a.isize(), a.jsize());
    combine(a, b, *out, a.isize(), a.jsize(), minus);
    return out;
}

ZuMMatrix& ZuMMatrixMacro::sub(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& out) {
    if (!sameShape(a, b) || !sameShape(a, out)) sizeError();
    combine(a, b, out, a.isize(), a.jsize(), minus);
    return out;
}

ZuMMatrixMacro::VectorRef ZuMMatrixMacro::sub(const ZuConstMVector& a, const ZuConstMVector& b) {
    if (!sameShape(a, b)) sizeError();
    auto out = std::make_shared<ZuMVectorImpl>(a.isize());
    combine(a, b, *out, a.isize(), 1, minus);
    return out;
}

ZuMVector& ZuMMatrixMacro::sub(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out) {
    if (!sameShape(a, b) || !sameShape(a, out)) sizeError();
    combine(a, b, out, a.isize(), 1, minus);
    return out;
}

ZuMMatrix& ZuMMatrixMacro::sub(ZuMMatrix& m, double v) {
    apply(m, m, m.isize(), m.jsize(), [v](double x) { return x - v; });
    return m;
}

ZuMMatrix& ZuMMatrixMacro::subQuickly(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& out) {
    combine(a, b, out, a.isize(), a.jsize(), minus);
    return out;
}

ZuMVector& ZuMMatrixMacro::subQuickly(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out) {
    combine(a, b, out, a.isize(), 1, minus);
    return out;
}

// Works on components 0 to 2 whatever the vectors' sizes and leaves further components of out
// alone. Since component i is read just before it is written, out may be a or b itself.
ZuMVector& ZuMMatrixMacro::sub3D(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out) {
    for (int32_t i = 0; i < 3; ++i)
        out.setValue(i, a.getValue(i) - b.getValue(i));
    return out;
}

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::mul(const ZuConstMMatrix& a, double v) {
    auto out = std::make_shared<ZuMMatrixImpl>(a.isize(), a.jsize());
    apply(a, *out, a.isize(), a.jsize(), [v](double x) { return x * v; });
    return out;
}

ZuMMatrixMacro::VectorRef ZuMMatrixMacro::mul(const ZuConstMVector& a, double v) {
    auto out = std::make_shared<ZuMVectorImpl>(a.isize());
    apply(a, *out, a.isize(), 1, [v](double x) { return x * v; });
    return out;
}

ZuMMatrix& ZuMMatrixMacro::mul(const ZuConstMMatrix& a, double v, ZuMMatrix& out) {
    if (!sameShape(a, out)) sizeError();
    apply(a, out, a.isize(), a.jsize(), [v](double x) { return x * v; });
    return out;
}

ZuMVector& ZuMMatrixMacro::mul(const ZuConstMVector& a, double v, ZuMVector& out) {
    if (!sameShape(a, out)) sizeError();
    apply(a, out, a.isize(), 1, [v](double x) { return x * v; });
    return out;
}

ZuMMatrix& ZuMMatrixMacro::mul(ZuMMatrix& m, double v) {
    apply(m, m, m.isize(), m.jsize(), [v](double x) { return x * v; });
    return m;
}

ZuMVector& ZuMMatrixMacro::mulQuickly(const ZuConstMVector& a, double v, ZuMVector& out) {
    apply(a, out, a.isize(), a.jsize(), [v](double x) { return x * v; });
    return out;
}

ZuMMatrix& ZuMMatrixMacro::div(ZuMMatrix& m, double x) {
    // Multiplying by the reciprocal saves a division per element but rounds twice, so the last bit
    // can differ from a true quotient: 3 * (1.0 / 10) is 0.30000000000000004 where 3 / 10.0 is
    // 0.3. With x = 0 the factor is infinite, and an element 0 turns into NaN.
    const double r = 1.0 / x;
    apply(m, m, m.isize(), m.jsize(), [r](double e) { return e * r; });
    return m;
}

// Stores through m's own element rule, unlike the member fillValue of ZuMMatrixImpl, so 0.1 put
// into a 64-bit matrix by this route is rounded to single precision.
ZuMMatrix& ZuMMatrixMacro::fillValue(ZuMMatrix& m, double v) {
    fill(m, m.isize(), m.jsize(), [v](int32_t, int32_t) { return v; });
    return m;
}

// --- products ---

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::mul(const ZuConstMMatrix& a, const ZuConstMMatrix& b) {
    // The inner sizes must agree: a 2 x 3 matrix times a 3 x 4 one gives 2 x 4, with three terms
    // in each sum.
    if (a.jsize() != b.isize()) sizeError();
    auto c = std::make_shared<ZuMMatrixImpl>(a.isize(), b.jsize());
    product(a, b, *c, a.isize(), b.jsize(), a.jsize());
    return c;
}

ZuMMatrix& ZuMMatrixMacro::mul(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& c) {
    if (a.jsize() != b.isize() || c.isize() != a.isize() || c.jsize() != b.jsize()) sizeError();
    product(a, b, c, a.isize(), b.jsize(), a.jsize());
    return c;
}

// The unchecked form of mul: a's columns set the number of terms, so the caller must ensure that b
// has that many rows and that c can take a.isize() x b.jsize() elements.
ZuMMatrix& ZuMMatrixMacro::mulQuickly(const ZuConstMMatrix& a, const ZuConstMMatrix& b, ZuMMatrix& c) {
    product(a, b, c, a.isize(), b.jsize(), a.jsize());
    return c;
}

ZuMVector& ZuMMatrixMacro::mul(const ZuConstMMatrix& a, const ZuConstMVector& x, double threshold,
                               ZuMVector& out) {
    // The significant entries of x are found once; only their columns are multiplied.
    std::vector<int32_t> columns;
    // For x = (0.5, 0, -2) and a threshold of 0.1 the list becomes 0 and 2, so each row costs two
    // multiplications instead of three. The comparison is strict, so an entry equal to the
    // threshold is dropped, and so is a NaN.
    const int32_t n = x.size();
    for (int32_t k = 0; k < n; ++k)
        if (std::fabs(x.getValue(k)) > threshold) columns.push_back(k);
    const int32_t rows = a.isize();
    // Entries of x are read again for each row, so out must not share storage with x, or a stored
    // result would enter the later sums.
    for (int32_t i = 0; i < rows; ++i) {
        double s = 0.0;
        for (const int32_t k : columns)
            s += x.getValue(k) * a.getValue(i, k);
        out.setValue(i, s);
    }
    return out;
}

ZuMMatrix& ZuMMatrixMacro::mulQuickly(const ZuLargeSparseMMatrix& s, const ZuConstMMatrix& b, ZuMMatrix& c) {
    const int32_t rows = s.isize();
    const int32_t cols = b.jsize();
    // Row i of s contributes jnumDF(i) terms, and jDF(i, k) tells which row of b the k-th of them
    // meets. A row with no terms stores 0. Column j of b is still being read while column j of c
    // is written, so c must be separate from b.
    for (int32_t j = 0; j < cols; ++j) {
        for (int32_t i = 0; i < rows; ++i) {
            const int32_t defined = s.jnumDF(i);
            double sum = 0.0;
            for (int32_t k = 0; k < defined; ++k)
                sum += s.getValueDF(i, k) * b.getValue(s.jDF(i, k), j);
            c.setValue(i, j, sum);
        }
    }
    return c;
}

// --- vector geometry ---

double ZuMMatrixMacro::inpro(const ZuConstMVector& a, const ZuConstMVector& b) {
    // The size test raises the short form of the message, as cosineOf does, and not the one
    // sizeError gives.
    if (!sameShape(a, b)) throw ZuMMatrixException(std::string(ZuMMatrixException::SIZE_MESSAGE_SHORT));
    return inproQuickly(a, b);
}

double ZuMMatrixMacro::inpro3D(const ZuConstMVector& a, const ZuConstMVector& b) {
    return a.getValue(0) * b.getValue(0) + a.getValue(1) * b.getValue(1) + a.getValue(2) * b.getValue(2);
}

double ZuMMatrixMacro::inproQuickly(const ZuConstMVector& a, const ZuConstMVector& b) {
    const int32_t n = a.isize();
    // Typed loops where both vectors keep their elements in storage the
    // kernels know; the same sum, in the same order, as element by element.
    const ZuDenseStorage sa = ZuAbstMMatrix::denseStorageOf(a), sb = ZuAbstMMatrix::denseStorageOf(b);
    // Both storages must cover n rows of one column, because the typed loops index raw memory
    // without a bounds check. If either fails the test, the getValue loop below does the work.
    if (sa.kind != ZuDenseKind::None && sb.kind != ZuDenseKind::None && sa.covers(n, 1) && sb.covers(n, 1)) {
        // The outer visit fixes a's element type and the inner one b's, so a float vector and a
        // half-precision one, for example, can be multiplied without converting either beforehand.
        return ZuDenseKernels::visit(sa, [&](auto ca, auto* pa) {
            return ZuDenseKernels::visit(sb, [&](auto cb, auto* pb) {
                using A = decltype(ca);
                using B = decltype(cb);
                double s = 0.0;
                for (int32_t i = 0; i < n; ++i)
                    s += A::load(pa[i * sa.rowStep]) * B::load(pb[i * sb.rowStep]);
                return s;
            });
        });
    }
    double s = 0.0;
    // The length comes from a alone, so a direct caller must pass a b that is at least as long.
    for (int32_t i = 0; i < n; ++i)
        s += a.getValue(i) * b.getValue(i);
    return s;
}

double ZuMMatrixMacro::norm(const ZuConstMVector& v) {
    return std::sqrt(norm2(v));
}

double ZuMMatrixMacro::norm2(const ZuConstMVector& v) {
    return sumOfSquares(v, v.size());
}

ZuMVector& ZuMMatrixMacro::normalize(ZuMVector& v) {
    // The norm is taken before the loop, as the components change during it. The vector (3, 4) has
    // norm 5 and becomes 0.6 and 0.8, rounded by v's own storing rule. For a zero vector each
    // quotient is 0 / 0, a NaN.
    const double m = norm(v);
    const int32_t n = v.size();
    for (int32_t i = 0; i < n; ++i)
        v.setValue(i, v.getValue(i) / m);
    return v;
}

double ZuMMatrixMacro::distance(const ZuConstMVector& a, const ZuConstMVector& b) {
    if (!sameShape(a, b)) sizeError();
    return distanceQuickly(a, b);
}

// Reads components 0 to 2 without a size test, so longer vectors are compared by their first three
// components.
double ZuMMatrixMacro::distance3D(const ZuConstMVector& a, const ZuConstMVector& b) {
    double s = 0.0;
    for (int32_t i = 0; i < 3; ++i)
        s += _mul(a.getValue(i) - b.getValue(i));
    return std::sqrt(s);
}

// The extent is a.isize() with no comparison of shapes; distance makes that check before it comes
// here.
double ZuMMatrixMacro::distanceQuickly(const ZuConstMVector& a, const ZuConstMVector& b) {
    double s = 0.0;
    const int32_t n = a.isize();
    for (int32_t i = 0; i < n; ++i)
        s += _mul(a.getValue(i) - b.getValue(i));
    return std::sqrt(s);
}

ZuMMatrixMacro::VectorRef ZuMMatrixMacro::outpro(const ZuConstMVector& a, const ZuConstMVector& b) {
    auto out = std::make_shared<ZuMVectorImpl>(3);
    outpro(a, b, *out);
    return out;
}

ZuMVector& ZuMMatrixMacro::outpro(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out) {
    // All six components are read before the first write, so out may be the same vector as a or b.
    // For (1, 0, 0) and (0, 1, 0) the third component is 1 * 1 - 0 * 0 = 1.
    const double a0 = a.getValue(0), a1 = a.getValue(1), a2 = a.getValue(2);
    const double b0 = b.getValue(0), b1 = b.getValue(1), b2 = b.getValue(2);
    out.setValue(0, a1 * b2 - a2 * b1);
    out.setValue(1, -(a0 * b2 - a2 * b0));
    out.setValue(2, a0 * b1 - a1 * b0);
    return out;
}

double ZuMMatrixMacro::angle(const ZuConstMVector& a, const ZuConstMVector& b) {
    return angle(a, b, EPS);
}

double ZuMMatrixMacro::angle(const ZuConstMVector& a, const ZuConstMVector& b, double eps) {
    const double c = cosineOf(a, b, eps);
    // A cosine just past 1 or -1 through rounding would make acos return NaN, so it is mapped to
    // the end of the range it overshot: 0 or pi. A NaN cosine fails both tests and comes back as
    // NaN.
    if (c > 1.0) return 0.0;
    if (c < -1.0) return std::numbers::pi;
    return std::acos(c);
}

double ZuMMatrixMacro::angleSS(const ZuConstMVector& a, const ZuConstMVector& b) {
    return angleSS(a, b, EPS);
}

double ZuMMatrixMacro::angleSS(const ZuConstMVector& a, const ZuConstMVector& b, double eps) {
    const double c = cosineOf(a, b, eps);
    // Vectors pointing the same way and opposite ways both count as angle 0 here, so an overshoot
    // on either side gives the same answer.
    if (c > 1.0 || c < -1.0) return 0.0;
    const double theta = std::acos(c);
    // Folds the angle into 0 to pi / 2, treating the vectors as undirected lines: 2 pi / 3 becomes
    // pi / 3, while pi / 2 stays as it is.
    return theta >= std::numbers::pi / 2 ? std::numbers::pi - theta : theta;
}

double ZuMMatrixMacro::cosineSimilarity(const ZuConstMVector& a, const ZuConstMVector& b) {
    return cosineOf(a, b, EPS);
}

double ZuMMatrixMacro::cosineSimilarity(const ZuConstMVector& a, const ZuConstMVector& b, double eps) {
    return cosineOf(a, b, eps);
}

// --- standardisation ---

ZuMVector& ZuMMatrixMacro::normalize(ZuMVector& v, const ZuConstMVector& mean,
                                     const ZuConstMVector& variance) {
    const int32_t n = v.size();
    for (int32_t i = 0; i < n; ++i) {
        const double sd = std::sqrt(variance.getValue(i));
        // With value 7, mean 3 and variance 4 the result is (7 - 3) / 2 = 2. A deviation of 1e-10
        // or less gives 0 instead of a huge quotient, and so does a negative variance, whose
        // square root is NaN and fails the comparison.
        v.setValue(i, sd > 1e-10 ? (v.getValue(i) - mean.getValue(i)) / sd : 0.0);
    }
    return v;
}

oline3::ZuObjLine& ZuMMatrixMacro::normalize(oline3::ZuObjLine& list, const ZuConstMVector& mean,
                                             const ZuConstMVector& variance) {
    const int32_t n = list.size();
    // Elements are changed one after another in place, so a failure at index i leaves those before
    // it already standardised. A vector that appears twice in the list is standardised twice.
    for (int32_t i = 0; i < n; ++i) {
        const auto element = vectorAt(list, i);
        // The list shares its elements read-only; the vector itself was made writable.
        auto v = std::const_pointer_cast<ZuConstMVector>(element);
        auto* writable = dynamic_cast<ZuMVector*>(v.get());
        if (writable == nullptr) throw jsem::TypeMismatch(v->className() + " cannot be cast to ZuMVector");
        normalize(*writable, mean, variance);
        list.set(i, element);
    }
    return list;
}

ZuMVector& ZuMMatrixMacro::reverseNormalization(ZuMVector& v, const ZuConstMVector& mean,
                                                const ZuConstMVector& variance) {
    const int32_t n = v.size();
    // Undoes the standardisation: 3 + 2 * sqrt(4) gives back 7. A component that was set to 0 for
    // its tiny deviation returns as the mean, since its original offset was not kept.
    for (int32_t i = 0; i < n; ++i)
        v.setValue(i, mean.getValue(i) + v.getValue(i) * std::sqrt(variance.getValue(i)));
    return v;
}

// --- structure ---

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::t(const ZuConstMMatrix& a) {
    auto out = std::make_shared<ZuMMatrixImpl>(a.jsize(), a.isize());
    t(a, *out);
    return out;
}

ZuMMatrix& ZuMMatrixMacro::t(const ZuConstMMatrix& a, ZuMMatrix& out) {
    if (out.isize() != a.jsize() || out.jsize() != a.isize()) sizeError();
    const Reader ra(a, a.isize(), a.jsize());
    // The loop runs over out's positions, so i counts columns of a and j its rows; a 2 x 3 operand
    // fills a 3 x 2 result.
    fill(out, a.jsize(), a.isize(), [&](int32_t i, int32_t j) { return ra(j, i); });
    return out;
}

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::extract(const ZuConstMMatrix& a, int32_t i0, int32_t i1, int32_t j0,
                                                  int32_t j1) {
    // Both bounds are inclusive, hence the + 1: rows 1 to 3 give 3 - 1 + 1 = 3 rows, and element
    // (1, j0) of a lands in row 0.
    auto out = std::make_shared<ZuMMatrixImpl>(i1 - i0 + 1, j1 - j0 + 1);
    extract(a, i0, i1, j0, j1, *out);
    return out;
}

ZuMMatrix& ZuMMatrixMacro::extract(const ZuConstMMatrix& a, int32_t i0, int32_t i1, int32_t j0, int32_t j1,
                                   ZuMMatrix& out) {
    if (out.isize() != i1 - i0 + 1 || out.jsize() != j1 - j0 + 1) sizeError();
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j)
            out.setValue(i - i0, j - j0, a.getValue(i, j));
    return out;
}

ZuMMatrixMacro::VectorRef ZuMMatrixMacro::diagonalOf(const ZuConstMMatrix& m) {
    auto out = std::make_shared<ZuMVectorImpl>(m.isize());
    diagonalOf(m, *out);
    return out;
}

ZuMVector& ZuMMatrixMacro::diagonalOf(const ZuConstMMatrix& m, ZuMVector& out) {
    // The row count sets the length, so m needs at least as many columns as rows, and out at least
    // that many components.
    const int32_t n = m.isize();
    for (int32_t i = 0; i < n; ++i)
        out.setValue(i, m.getValue(i, i));
    return out;
}

std::shared_ptr<oline3::ZuSimpleObjLine> ZuMMatrixMacro::divideMMatrix(const ZuConstMMatrix& m) {
    auto list = std::make_shared<oline3::ZuSimpleObjLine>();
    const int32_t rows = m.isize();
    const int32_t cols = m.jsize();
    const Reader rm(m, rows, cols);
    // Makes one vector per column, in ascending column order. Each is a separate copy, so changing
    // it does not affect m, and mergeMVectors puts such a list together again as columns.
    for (int32_t j = 0; j < cols; ++j) {
        auto v = std::make_shared<ZuMVectorImpl>(rows);
        fill(*v, rows, 1, [&](int32_t i, int32_t) { return rm(i, j); });
        list->add(v);
    }
    return list;
}

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::mergeMVectors(const oline3::ZuObjLine& list) {
    // The first vector fixes the row count for the whole matrix; components of later vectors
    // beyond that count are left out.
    const int32_t rows = vectorAt(list, 0)->size();
    const int32_t cols = list.size();
    auto out = std::make_shared<ZuMMatrixImpl>(rows, cols);
    for (int32_t c = 0; c < cols; ++c) {
        const auto v = vectorAt(list, c);
        for (int32_t r = 0; r < rows; ++r)
            out->setValue(r, c, v->getValue(r));
    }
    return out;
}

ZuMMatrixMacro::VectorRef ZuMMatrixMacro::merge(const std::vector<const ZuConstMVector*>& vectors) {
    // The first pass checks each pointer and adds the lengths in 64 bits, so a null argument or an
    // excessive total is reported before the result is allocated.
    int64_t total = 0;
    for (size_t q = 0; q < vectors.size(); ++q) {
        if (vectors[q] == nullptr) throw jsem::NullReference("no vector at argument " + std::to_string(q));
        total += vectors[q]->size();
    }
    if (total > INT32_MAX) throw jsem::NegativeSize(std::to_string(total));
    auto out = std::make_shared<ZuMVectorImpl>(static_cast<int32_t>(total));
    // The write position runs on across the vectors: lengths 2 and 3 fill positions 0 to 1 and
    // then 2 to 4.
    int32_t p = 0;
    for (const ZuConstMVector* v : vectors) {
        const int32_t n = v->size();
        for (int32_t i = 0; i < n; ++i)
            out->setValue(p++, v->getValue(i));
    }
    return out;
}

ZuMMatrixMacro::MatrixRef ZuMMatrixMacro::createRotMatrix(double x, double y, double z) {
    auto out = std::make_shared<ZuMMatrixImpl>(3, 3);
    createRotMatrix(x, y, z, *out);
    return out;
}

ZuMMatrix& ZuMMatrixMacro::createRotMatrix(double x, double y, double z, ZuMMatrix& out) {
    const double cx = std::cos(x), sx = std::sin(x);
    const double cy = std::cos(y), sy = std::sin(y);
    const double cz = std::cos(z), sz = std::sin(z);
    // Listed row after row, this is Rz * Ry * Rx: applied to a column vector it turns about x
    // first, then y, then z. Angles are in radians. With z = pi / 2 and the others 0, the first
    // column is (0, 1, 0) up to rounding, so the x axis goes to the y axis.
    out.setValues({cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx, //
                   sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx, //
                   -sy, cy * sx, cy * cx});
    return out;
}

// --- plain arrays ---

std::vector<std::vector<double>> ZuMMatrixMacro::getValues(const ZuConstMMatrix& a) {
    const int32_t rows = a.isize();
    const int32_t cols = a.jsize();
    const Reader ra(a, rows, cols);
    std::vector<std::vector<double>> out(static_cast<size_t>(rows),
                                         std::vector<double>(static_cast<size_t>(cols)));
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j)
            out[i][j] = ra(i, j);
    return out;
}

std::vector<std::vector<float>> ZuMMatrixMacro::getFValues(const ZuConstMMatrix& a) {
    const int32_t rows = a.isize();
    const int32_t cols = a.jsize();
    const Reader ra(a, rows, cols);
    std::vector<std::vector<float>> out(static_cast<size_t>(rows),
                                        std::vector<float>(static_cast<size_t>(cols)));
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j)
            out[i][j] = static_cast<float>(ra(i, j));
    return out;
}

std::vector<std::vector<float>> ZuMMatrixMacro::getFValuesFortran(const ZuConstMMatrix& a) {
    const int32_t rows = a.isize();
    const int32_t cols = a.jsize();
    const Reader ra(a, rows, cols);
    // One extra row and column make the indexes start at 1: a 2 x 3 matrix gives a 3 x 4 array,
    // with element (0, 0) at [1][1]. Row 0 and column 0 stay 0.
    std::vector<std::vector<float>> out(static_cast<size_t>(rows) + 1,
                                        std::vector<float>(static_cast<size_t>(cols) + 1, 0.0f));
    for (int32_t i = 1; i <= rows; ++i)
        for (int32_t j = 1; j <= cols; ++j)
            out[i][j] = static_cast<float>(ra(i - 1, j - 1));
    return out;
}

namespace {
template <class Row> const Row& rowOf(const std::vector<Row>& values, int32_t i) {
    // The sign is tested before the cast, since a negative index would become a huge unsigned one.
    // elementOf reuses this check for columns, so a short row raises the same failure as a missing
    // one.
    if (i < 0 || static_cast<size_t>(i) >= values.size())
        throw jsem::IndexError("Index " + std::to_string(i) + " out of bounds for length " +
                               std::to_string(values.size()));
    return values[static_cast<size_t>(i)];
}
template <class T> T elementOf(const std::vector<T>& row, int32_t j) {
    return rowOf(row, j);
}
} // namespace

void ZuMMatrixMacro::setValues(ZuMMatrix& m, const std::vector<std::vector<double>>& values) {
    const int32_t rows = m.isize();
    const int32_t cols = m.jsize();
    // The matrix decides how much is read: surplus rows and columns of values are ignored. A
    // missing one raises IndexError when it is reached, by which time earlier elements have
    // already been stored.
    for (int32_t i = 0; i < rows; ++i) {
        const auto& row = rowOf(values, i);
        for (int32_t j = 0; j < cols; ++j)
            m.setValue(i, j, elementOf(row, j));
    }
}

void ZuMMatrixMacro::setFValues(ZuMMatrix& m, const std::vector<std::vector<float>>& values) {
    const int32_t rows = m.isize();
    const int32_t cols = m.jsize();
    for (int32_t i = 0; i < rows; ++i) {
        const auto& row = rowOf(values, i);
        for (int32_t j = 0; j < cols; ++j)
            m.setValue(i, j, elementOf(row, j));
    }
}

void ZuMMatrixMacro::setFValuesFortran(ZuMMatrix& m, const std::vector<std::vector<float>>& values) {
    const int32_t rows = m.isize();
    const int32_t cols = m.jsize();
    // Row 0 and column 0 of values are skipped without being read, but they must be present: a 2 x
    // 3 matrix needs three rows of at least four entries.
    for (int32_t i = 1; i <= rows; ++i) {
        const auto& row = rowOf(values, i);
        for (int32_t j = 1; j <= cols; ++j)
            m.setValue(i - 1, j - 1, elementOf(row, j));
    }
}

std::vector<double> ZuMMatrixMacro::toDoubleArray1D(const ZuConstMMatrix& a) {
    const int32_t rows = a.isize();
    const int32_t cols = a.jsize();
    const Reader ra(a, rows, cols);
    std::vector<double> out(static_cast<size_t>(rows) * static_cast<size_t>(cols > 0 ? cols : 0));
    // Row-major order: in a 2 x 3 matrix element (1, 0) lands at 0 + 1 * 3 = 3.
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j)
            out[static_cast<size_t>(j) + static_cast<size_t>(i) * cols] = ra(i, j);
    return out;
}

std::vector<std::vector<float>>
ZuMMatrixMacro::convertFortranFloatArray2DToZeroBased(const std::vector<std::vector<float>>& values) {
    const auto rows = static_cast<int32_t>(values.size());
    // Row 0 gives the width although its contents are dropped, and an empty array raises
    // IndexError here. Later rows may be longer, in which case the surplus is ignored, but a
    // shorter one raises IndexError.
    const auto cols = static_cast<int32_t>(rowOf(values, 0).size());
    if (rows < 1 || cols < 1) throw jsem::NegativeSize(std::to_string(rows < 1 ? rows - 1 : cols - 1));
    std::vector<std::vector<float>> out(static_cast<size_t>(rows) - 1,
                                        std::vector<float>(static_cast<size_t>(cols) - 1));
    for (int32_t i = 1; i < rows; ++i) {
        const auto& row = values[static_cast<size_t>(i)];
        for (int32_t j = 1; j < cols; ++j)
            out[i - 1][j - 1] = elementOf(row, j);
    }
    return out;
}

std::vector<std::vector<float>>
ZuMMatrixMacro::convertZeroBasedFloatArray2DToFortran(const std::vector<std::vector<float>>& values) {
    const auto rows = static_cast<int32_t>(values.size());
    // The first row gives the width for all rows, so at least one row must exist. Converting the
    // result back with the opposite method restores the array when its rows are equally long and
    // not empty.
    const auto cols = static_cast<int32_t>(rowOf(values, 0).size());
    std::vector<std::vector<float>> out(static_cast<size_t>(rows) + 1,
                                        std::vector<float>(static_cast<size_t>(cols) + 1, 0.0f));
    for (int32_t i = 0; i < rows; ++i) {
        const auto& row = values[static_cast<size_t>(i)];
        for (int32_t j = 0; j < cols; ++j)
            out[i + 1][j + 1] = elementOf(row, j);
    }
    return out;
}

std::vector<int32_t> ZuMMatrixMacro::ascendingOrderIndexes(const std::vector<double>& values) {
    // Each value is paired with its original position, so sorting the pairs carries the indexes
    // along: 3, 1, 2 yields 1, 2, 0.
    std::vector<ValueIndex> pairs(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        pairs[i].value = values[i];
        pairs[i].index = static_cast<int32_t>(i);
    }
    // A merge sort that only asks whether the right element is strictly
    // smaller, so equal and incomparable (NaN) values keep their order.
    const ValueIndexComparator comparator;
    std::vector<ValueIndex> buffer(pairs.size());
    // Sorted runs double in length with each pass. For 3, 1, 2 the first pass gives 1, 3 and 2,
    // and the second merges them into 1, 2, 3. With fewer than two values no pass is made.
    for (size_t width = 1; width < pairs.size(); width *= 2) {
        for (size_t lo = 0; lo < pairs.size(); lo += 2 * width) {
            // Clamping both ends handles a tail without a full partner. When mid equals hi the
            // left run is just copied, which is needed because the buffer becomes the data for the
            // next pass.
            const size_t mid = std::min(lo + width, pairs.size());
            const size_t hi = std::min(lo + 2 * width, pairs.size());
            size_t l = lo, r = mid, o = lo;
            while (l < mid && r < hi)
                buffer[o++] = comparator.compare(pairs[r], pairs[l]) < 0 ? pairs[r++] : pairs[l++];
            while (l < mid)
                buffer[o++] = pairs[l++];
            while (r < hi)
                buffer[o++] = pairs[r++];
        }
        pairs.swap(buffer);
    }
    std::vector<int32_t> out(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        out[i] = pairs[i].index;
    return out;
}

int16_t ZuMMatrixMacro::_float2half(float f) {
    const auto bits = std::bit_cast<uint32_t>(f);
    // Moves the exponent from a bias of 127 to one of 15, a difference of 112: 1.0 has exponent
    // field 127, which becomes 15 and gives the code 0x3C00. Zero has field 0, which becomes -112,
    // so it is refused along with other magnitudes below the range.
    const int32_t e = static_cast<int32_t>((bits >> 23) & 0xFFu) - 112;
    if (e < 0 || e > 31) throw jsem::Failure(std::string("Over/Under-flow"));
    // The sign moves from bit 31 to bit 15, and the top 10 of the 23 fraction bits are kept. The
    // rest are cut off, not rounded.
    const uint32_t code =
        ((bits >> 16) & 0x8000u) | (static_cast<uint32_t>(e) << 10) | ((bits >> 13) & 0x3FFu);
    return static_cast<int16_t>(static_cast<uint16_t>(code));
}

float ZuMMatrixMacro::_half2float(int16_t h) {
    // Going through uint16_t keeps a negative code from spreading its sign into the upper bits.
    const uint32_t code = static_cast<uint16_t>(h);
    // Adds back the 112 that _float2half took from the exponent: 0x3C00 shifted by 13 is
    // 0x07800000, and adding 0x38000000 gives 0x3F800000, which is 1.0. Exponents 0 and 31 get no
    // special treatment, matching the encoder, which accepts both as ordinary ones.
    const uint32_t bits = ((code & 0x8000u) << 16) | (((code & 0x7FFFu) << 13) + (112u << 23));
    return std::bit_cast<float>(bits);
}

// --- checks ---

void ZuMMatrixMacro::checkValues(const ZuConstMMatrix& m) {
    const int32_t rows = m.isize();
    const int32_t cols = m.jsize();
    // Stops at the first offending element in row order and names its zero-based position, so a
    // NaN at row 2, column 0 gives a message starting "NaN: (2,0) = ".
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            const double v = m.getValue(i, j);
            if (std::isfinite(v)) continue;
            const std::string place =
                std::to_string(i) + "," + std::to_string(j) + ") = " + jsem::numberText(v);
            throw ZuMMatrixException((std::isnan(v) ? "NaN: (" : "Infinite: (") + place);
        }
    }
}

void ZuMMatrixMacro::checkRealSymmetry(const ZuConstMMatrix& m) {
    if (m.isize() != m.jsize()) throw ZuMMatrixException(std::string("正方行列ではありません"));
    const int32_t n = m.isize();
    // Equality is exact, with no tolerance for rounding. Writing it as a negated == makes a NaN
    // fail, and because the loop includes i = j, a NaN on the diagonal is caught as well.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            if (!(m.getValue(i, j) == m.getValue(j, i)))
                throw ZuMMatrixException(std::string("対称行列ではありません"));
}

// --- singular value decomposition ---

std::array<std::shared_ptr<ZuMMatrix>, 3> ZuMMatrixMacro::performSVD(const ZuConstMMatrix& a, double eps,
                                                                     int32_t maxIter) {
    return _NumericalRecipesinC_SVD::performSVD(a, eps, maxIter);
}

} // namespace zupkg::fund::mmatrix
