// The matrix-vector product result = A x with the rows of A shared out over
// worker threads, one worker per share. Each row is summed in ascending
// column order in a 64-bit real, so any number of workers gives the
// single-thread result bit for bit.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::tk::Stdlib {

class MatrixVectorThreadMultiplier {
public:
    using ZuConstMMatrix = fund::mmatrix::ZuConstMMatrix;
    using ZuConstMVector = fund::mmatrix::ZuConstMVector;
    using ZuMVector = fund::mmatrix::ZuMVector;

    // result = A x by `threads` workers (none for 0; a negative count raises
    // NegativeSize). Sizes are not compared: x needs A.jsize() elements and
    // result A.isize(). A worker's failure is raised here once every worker
    // has ended, the first worker's failure first.
    static ZuMVector& mul(int32_t threads, const ZuConstMMatrix& A, const ZuConstMVector& x,
                          ZuMVector& result);

    // Rows i0 .. i1 - 1 of the product.
    void run();

private:
    // Only mul makes workers.
    struct Key {
        explicit Key() = default;
    };

public:
    MatrixVectorThreadMultiplier(Key, const ZuConstMMatrix& A, const ZuConstMVector& x, int32_t i0,
                                 int32_t i1, ZuMVector& retValue);
    MatrixVectorThreadMultiplier(const MatrixVectorThreadMultiplier&) = delete;
    MatrixVectorThreadMultiplier& operator=(const MatrixVectorThreadMultiplier&) = delete;
    ~MatrixVectorThreadMultiplier();

private:
    void start();
    bool isAlive() const { return started_ && !finished_.load(std::memory_order_acquire); }

    const ZuConstMMatrix& A;
    const ZuConstMVector& x;
    ZuMVector& retValue;
    int32_t i0;
    int32_t i1;

    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> finished_{false};
    std::exception_ptr failure_;
};

} // namespace zupkg::tk::Stdlib
