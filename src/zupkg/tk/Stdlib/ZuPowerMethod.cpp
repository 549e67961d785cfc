/*
 * Finds eigenpairs one after another: start lets iterate converge on the dominant pair, stores it,
 * and subtracts it from the matrix so that the next round converges on another. The matrix passed
 * in is therefore overwritten, and callers who still need it must pass a copy. iterate sees the
 * matrix only through a product function, which lets a subclass supply its own way of reading
 * elements. Results collect in two parallel lists, where the value and the vector at the same
 * index belong together.
 */
#include "zupkg/tk/Stdlib/ZuPowerMethod.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"

namespace zupkg::tk::Stdlib {

using fund::debug::ZuProgressBar;
using fund::mmatrix::ZuAbstMMatrix;
using fund::mmatrix::ZuDenseKernels;
using fund::mmatrix::ZuDenseKind;
using fund::mmatrix::ZuDenseStorage;
using fund::mmatrix::ZuMMatrixMaker;

namespace {

// makeMVector gives null when it has no vector type for the current depth; turning that into an
// exception here spares the callers a check.
std::shared_ptr<fund::mmatrix::ZuMVector> newVector(int32_t n) {
    auto v = ZuMMatrixMaker::makeMVector(n);
    if (!v)
        throw jsem::NullReference("no vector of depth " + std::to_string(ZuMMatrixMaker::getMVectorDepth()));
    return v;
}

} // namespace

// Both lists exist from the start, so the getters return empty lists before any run.
ZuPowerMethod::ZuPowerMethod()
    : 固有ベクトル(std::make_shared<fund::oline3::ZuSimpleObjLine>()),
      固有値(std::make_shared<fund::pline::ZuDoubleLine>()) {}

ZuPowerMethod::ZuPowerMethod(const std::shared_ptr<ZuMMatrix>& A, int32_t k)
    : ZuPowerMethod(A, k, 100, 1e-10, 1e-10, 1e-10) {}

ZuPowerMethod::ZuPowerMethod(const std::shared_ptr<ZuMMatrix>& A, int32_t k, int32_t maxIterations,
                             double minEigenValue, double convergence, double cutOff)
    : ZuPowerMethod() {
    // A virtual call inside a constructor runs this class's own start, even when a derived object
    // is being built. A subclass with another start must call it from its own constructor.
    start(A, k, maxIterations, minEigenValue, convergence, cutOff);
}

fund::pline::ZuDoubleLine& ZuPowerMethod::getEigenValues() {
    return *固有値;
}
fund::oline3::ZuObjLine& ZuPowerMethod::getEigenVectors() {
    return *固有ベクトル;
}

// Multiplies A by x and writes one element of out per row, reading dense storage directly where it
// can and falling back to getValue. out must not be x's matrix row or any storage of A, since A is
// read again after out is written.
fund::mmatrix::ZuMVector& ZuPowerMethod::mulAx(const ZuConstMMatrix& A, const ZuConstMVector& x,
                                               double cutOff, ZuMVector& out) {
    // The small components are skipped, so sparse vectors make the product cheaper.
    std::vector<int32_t> kept;
    std::vector<double> values;
    const int32_t n = x.size();
    for (int32_t i = 0; i < n; ++i) {
        const double v = x.getValue(i);
        if (std::abs(v) > cutOff) {
            kept.push_back(i);
            values.push_back(v);
        }
    }
    const int32_t rows = A.isize();
    // The kept indices ascend, so the last one plus 1 is the number of columns the direct path
    // must cover. With 0, 3 and 7 kept that is 8; with none kept, every sum is 0.
    const int32_t cols = kept.empty() ? 0 : kept.back() + 1;
    const ZuDenseStorage s = ZuAbstMMatrix::denseStorageOf(A);
    const size_t m = kept.size();
    if (s.kind != ZuDenseKind::None && s.covers(rows, cols)) {
        ZuDenseKernels::visit(s, [&](auto codec, auto* data) {
            using Codec = decltype(codec);
            for (int32_t j = 0; j < rows; ++j) {
                // The row offset is computed in 64 bits, because rows times step can exceed 32
                // bits in a large matrix.
                const auto* row = data + static_cast<int64_t>(j) * s.rowStep;
                double sum = 0.0;
                for (size_t c = 0; c < m; ++c)
                    sum += Codec::load(row[kept[c] * s.colStep]) * values[c];
                out.setValue(j, sum);
            }
        });
        return out;
    }
    for (int32_t j = 0; j < rows; ++j) {
        double sum = 0.0;
        for (size_t c = 0; c < m; ++c)
            sum += A.getValue(j, kept[c]) * values[c];
        out.setValue(j, sum);
    }
    return out;
}

std::pair<double, std::shared_ptr<fund::mmatrix::ZuMVector>>
ZuPowerMethod::iterate(int32_t n, int32_t p, int32_t k, int32_t maxIterations, double minEigenValue,
                       double convergence, double cutOff, const Product& product) {
    auto w0 = newVector(n);
    auto w1 = newVector(n);
    ZuMVector* x = w1.get();
    // Equals 1 / sqrt(n), so the start vector has length 1: for n = 4 each component is 2 / 4 =
    // 0.5 and the four squares add up to 1.
    const double start = std::sqrt(static_cast<double>(n)) / n;
    for (int32_t i = 0; i < n; ++i)
        x->setValue(i, start);
    ZuProgressBar bar(maxIterations, "固有ベクトル: " + std::to_string(p) + "/" + std::to_string(k), 30);
    double lambda = 0.0;
    double previous = std::numeric_limits<double>::infinity();
    // With maxIterations below 1 the loop is skipped, and the result is the value 0 with the start
    // vector.
    for (int32_t it = 0; it < maxIterations; ++it) {
        bar.inc();
        // The two buffers alternate. x starts in w1, so the first product goes to w0, and the
        // product never writes into the vector it is reading.
        ZuMVector* q = (it % 2 == 0) ? w0.get() : w1.get();
        product(*x, cutOff, *q);
        double qx = 0.0;
        double xx = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            qx += q->getValue(i) * x->getValue(i);
            xx += x->getValue(i) * x->getValue(i);
        }
        // The Rayleigh quotient of x, an estimate of the eigenvalue. It uses q before
        // normalisation, so this step must stay ahead of the division by len.
        lambda = qx / xx;
        double qq = 0.0;
        for (int32_t i = 0; i < n; ++i)
            qq += q->getValue(i) * q->getValue(i);
        const double len = std::sqrt(qq);
        for (int32_t i = 0; i < n; ++i)
            q->setValue(i, q->getValue(i) / len);
        // The vector kept is the last normalised q, also when the loop stops here.
        bool stop = false;
        // The change is measured relative to lambda: at 5 with convergence 1e-10 it must fall
        // below 5e-10. The first pass cannot converge this way because previous is infinite. A
        // lambda of 0 or less never stops early and uses up the iterations.
        if (lambda > 0.0 && (lambda < minEigenValue || std::abs(lambda - previous) < lambda * convergence))
            stop = true;
        if (stop || it + 1 >= maxIterations) {
            x = q;
            break;
        }
        previous = lambda;
        x = q;
    }
    bar.finish();
    auto vector = newVector(n);
    for (int32_t i = 0; i < n; ++i)
        vector->setValue(i, x->getValue(i));
    return {lambda, vector};
}

void ZuPowerMethod::start(const std::shared_ptr<ZuMMatrix>& A, int32_t k, int32_t maxIterations,
                          double minEigenValue, double convergence, double cutOff) {
    if (!A) throw jsem::NullReference("no matrix");
    const int32_t n = A->isize();
    // Two trial allocations whose results are dropped; they raise the depth failure even when k is
    // below 1, and before A is modified.
    newVector(n);
    newVector(n);
    if (k < 1) return;
    for (int32_t p = 0; p < k; ++p) {
        auto [lambda, vector] =
            iterate(n, p, k, maxIterations, minEigenValue, convergence, cutOff,
                    [&A](const ZuConstMVector& x, double cut, ZuMVector& q) { mulAx(*A, x, cut, q); });
        // Pairs are appended, so a second start adds to the earlier results.
        固有値->addDouble(lambda);
        固有ベクトル->add(vector);
        // Has to come before the next round: every search begins with the same start vector, and
        // only the changed matrix leads it to a different pair.
        updateA(*A, lambda, *vector);
    }
}

// Subtracts value * x * transposed x, which removes the component only if x has length 1, as
// iterate delivers it. For a diagonal matrix with 3 and 1, value 3 and x = (1, 0), the element at
// (0, 0) becomes 0 and the 1 stays.
fund::mmatrix::ZuMMatrix& ZuPowerMethod::updateA(ZuMMatrix& A, double value, const ZuConstMVector& x) {
    const int32_t rows = A.isize();
    const int32_t cols = A.jsize();
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j)
            A.setValue(i, j, A.getValue(i, j) - value * x.getValue(j) * x.getValue(i));
    return A;
}

} // namespace zupkg::tk::Stdlib
