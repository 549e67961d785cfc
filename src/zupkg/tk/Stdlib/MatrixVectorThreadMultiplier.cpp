/*
 * Computes a matrix-vector product by giving contiguous row ranges to threads. mul creates and
 * starts the workers, waits for all of them and then passes on a stored failure; each worker runs
 * run on its own range. Dense storage that covers the range is read directly through typed
 * pointers, and other matrices go through getValue. The workers share A, x and the result by
 * reference, so these must outlive the call, and the result must not be x, which other workers may
 * still be reading.
 */
#include "zupkg/tk/Stdlib/MatrixVectorThreadMultiplier.hpp"

#include <memory>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"

namespace zupkg::tk::Stdlib {

using fund::mmatrix::ZuAbstMMatrix;
using fund::mmatrix::ZuDenseKernels;
using fund::mmatrix::ZuDenseKind;
using fund::mmatrix::ZuDenseStorage;

MatrixVectorThreadMultiplier::MatrixVectorThreadMultiplier(Key, const ZuConstMMatrix& A,
                                                           const ZuConstMVector& x, int32_t i0, int32_t i1,
                                                           ZuMVector& retValue)
    : A(A), x(x), retValue(retValue), i0(i0), i1(i1) {}

MatrixVectorThreadMultiplier::~MatrixVectorThreadMultiplier() {
    // Destroying a std::thread that is still joinable terminates the program.
    if (thread_.joinable()) thread_.join();
}

void MatrixVectorThreadMultiplier::start() {
    thread_ = std::thread([this] {
        try {
            run();
        } catch (...) {
            // An exception leaving the thread function would terminate the program, so it is kept
            // for mul to rethrow.
            failure_ = std::current_exception();
        }
        // Set last and with release order, so a thread that sees the flag through isAlive also
        // sees the results and failure_ written before it.
        finished_.store(true, std::memory_order_release);
    });
    started_ = true;
}

namespace {

// Rows i0 .. i1 - 1 of a stored matrix times the column xv, four rows at a
// time so that four independent sums are in flight; each sum still runs over
// the columns in ascending order.
template <class Codec, class T>
void storedRows(Codec, const T* a, const ZuDenseStorage& s, const std::vector<double>& xv, int32_t i0,
                int32_t i1, fund::mmatrix::ZuMVector& out) {
    const auto n = static_cast<int64_t>(xv.size());
    const double* xp = xv.data();
    int32_t i = i0;
    // Only adjacent columns allow plain indexing by j. With another column step i stays at i0 and
    // the loop below handles the whole range.
    if (s.colStep == 1) {
        for (; i + 4 <= i1; i += 4) {
            const T* r0 = a + static_cast<int64_t>(i) * s.rowStep;
            const T* r1 = r0 + s.rowStep;
            const T* r2 = r1 + s.rowStep;
            const T* r3 = r2 + s.rowStep;
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int64_t j = 0; j < n; ++j) {
                const double xj = xp[j];
                s0 += Codec::load(r0[j]) * xj;
                s1 += Codec::load(r1[j]) * xj;
                s2 += Codec::load(r2[j]) * xj;
                s3 += Codec::load(r3[j]) * xj;
            }
            out.setValue(i, s0);
            out.setValue(i + 1, s1);
            out.setValue(i + 2, s2);
            out.setValue(i + 3, s3);
        }
    }
    // Also takes the rows left over from the blocks of four: for rows 0 to 9, the blocks cover 0
    // to 7 and this loop 8 and 9.
    for (; i < i1; ++i) {
        const T* r = a + static_cast<int64_t>(i) * s.rowStep;
        double sum = 0.0;
        for (int64_t j = 0; j < n; ++j)
            sum += Codec::load(r[j * s.colStep]) * xp[j];
        out.setValue(i, sum);
    }
}

} // namespace

void MatrixVectorThreadMultiplier::run() {
    const int32_t m = A.jsize();
    if (i1 <= i0) return;
    const ZuDenseStorage s = ZuAbstMMatrix::denseStorageOf(A);
    // Direct access needs the storage to reach row i1 - 1 and all m columns; otherwise the
    // elements are fetched one by one.
    if (s.kind == ZuDenseKind::None || !s.covers(i1, m)) {
        for (int32_t i = i0; i < i1; ++i) {
            double sum = 0.0;
            for (int32_t j = 0; j < m; ++j)
                sum += A.getValue(i, j) * x.getValue(j);
            retValue.setValue(i, sum);
        }
        return;
    }
    // The vector's elements are read once; a missing one fails as getValue does.
    std::vector<double> xv(static_cast<size_t>(m > 0 ? m : 0));
    for (int32_t j = 0; j < m; ++j)
        xv[static_cast<size_t>(j)] = x.getValue(j);
    ZuDenseKernels::visit(s,
                          [&](auto codec, auto* data) { storedRows(codec, data, s, xv, i0, i1, retValue); });
}

fund::mmatrix::ZuMVector& MatrixVectorThreadMultiplier::mul(int32_t threads, const ZuConstMMatrix& A,
                                                            const ZuConstMVector& x, ZuMVector& result) {
    if (threads < 0) throw jsem::NegativeSize(std::to_string(threads));
    std::vector<std::unique_ptr<MatrixVectorThreadMultiplier>> workers(static_cast<size_t>(threads));
    // Every worker started is waited for, also when a later one cannot start.
    auto waitForAll = [&workers] {
        for (size_t t = 0; t < workers.size();) {
            // Finding a live worker restarts the scan, so the loop ends only after a pass in which
            // none is running. A worker whose thread could not be started counts as not alive and
            // is not joined.
            if (workers[t] && workers[t]->isAlive())
                t = 0;
            else
                ++t;
        }
        for (auto& w : workers)
            if (w && w->thread_.joinable()) w->thread_.join();
    };
    try {
        for (int32_t t = 0; t < threads; ++t) {
            const int64_t n = A.isize();
            // The product is formed in 64 bits, and each share starts where the previous one ends.
            // Ten rows over 3 threads give 0-3, 3-6 and 6-10, end excluded; with more threads than
            // rows some shares are empty and run returns at once.
            const auto i0 = static_cast<int32_t>(t * n / threads);
            const auto i1 = static_cast<int32_t>((t + 1) * n / threads);
            workers[static_cast<size_t>(t)] =
                std::make_unique<MatrixVectorThreadMultiplier>(Key{}, A, x, i0, i1, result);
            workers[static_cast<size_t>(t)]->start();
        }
    } catch (...) {
        waitForAll();
        throw;
    }
    waitForAll();
    // Read only after the joins, when no worker can still write its failure_. Rows finished by
    // other workers stay in the result.
    for (auto& w : workers)
        if (w->failure_) std::rethrow_exception(w->failure_);
    return result;
}

} // namespace zupkg::tk::Stdlib
