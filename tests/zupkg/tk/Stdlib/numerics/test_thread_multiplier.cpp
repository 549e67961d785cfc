// The threaded matrix-vector product: the same result for any worker count,
// the shares, and failures raised by mul.
#include <gtest/gtest.h>

#include "jsem/Failure.hpp"
#include "jsem/Random48.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuTransposedMMatrix.hpp"
#include "zupkg/tk/Stdlib/MatrixVectorThreadMultiplier.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"

using namespace zupkg::fund::mmatrix;
using zupkg::tk::Stdlib::MatrixVectorThreadMultiplier;
using zupkg::tk::Stdlib::ZuMath;

// Compares the threaded matrix-vector product with a plain double loop. The equality is exact, so
// splitting the rows among workers must not change a single bit of the result. Three matrix types
// are used so that different ways of reading elements are covered. The second test covers unusual
// worker counts and checks that a failure during the product reaches the caller of mul.
TEST(MatrixVectorThreadMultiplier, EqualsTheSingleThreadProduct) {
    jsem::Random48 random(3);
    // 37 is prime, so for 2 to 8 threads the rows can't be shared out evenly.
    constexpr int kRows = 37, kCols = 29;
    auto a = std::make_shared<ZuMMatrixImpl>(kRows, kCols);
    ZuMMatrixFImpl f(kRows, kCols);
    ZuMVectorImpl x(kCols);
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kCols; ++j) {
            a->setValue(i, j, random.nextDouble() - 0.5);
            f.setValue(i, j, a->getValue(i, j));
        }
    for (int j = 0; j < kCols; ++j)
        x.setValue(j, random.nextDouble() * 3);
    std::vector<double> expected(kRows);
    for (int i = 0; i < kRows; ++i) {
        double s = 0.0;
        for (int j = 0; j < kCols; ++j)
            s += a->getValue(i, j) * x.getValue(j);
        // The sum is kept in double and rounded to float once at the end; rounding at each step
        // could give different bits.
        expected[static_cast<size_t>(i)] = static_cast<float>(s);
    }
    // A transposed view of the transposed matrix reads through getValue.
    auto t = std::make_shared<ZuMMatrixImpl>(kCols, kRows);
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kCols; ++j)
            t->setValue(j, i, a->getValue(i, j));
    const ZuTransposedMMatrix view(t);
    for (const ZuConstMMatrix* m :
         {static_cast<const ZuConstMMatrix*>(a.get()), static_cast<const ZuConstMMatrix*>(&f),
          static_cast<const ZuConstMMatrix*>(&view)})
        for (int threads = 1; threads <= 8; ++threads) {
            // A new result vector for each run keeps values from an earlier one from hiding a row
            // that was not written.
            ZuMVectorImpl r(kRows);
            EXPECT_EQ(&MatrixVectorThreadMultiplier::mul(threads, *m, x, r), &r);
            EXPECT_EQ(r.getValues(), expected) << threads << " threads";
        }
    ZuMVectorImpl r(kRows);
    ZuMath::threadMul(5, *a, x, r);
    EXPECT_EQ(r.getValues(), expected);
}

TEST(MatrixVectorThreadMultiplier, EdgeCasesAndFailures) {
    ZuMMatrixImpl a(2, 2, {1, 2, 3, 4});
    ZuMVectorImpl x(2, {1, 1});
    ZuMVectorImpl r(2, {9, 9});
    // With no workers nothing is calculated, and r keeps its old contents.
    MatrixVectorThreadMultiplier::mul(0, a, x, r);
    EXPECT_EQ(r.getValues(), (std::vector<double>{9, 9}));
    // There are more threads than rows here; the result must still be complete, 1 + 2 = 3 and 3 +
    // 4 = 7.
    MatrixVectorThreadMultiplier::mul(4, a, x, r);
    EXPECT_EQ(r.getValues(), (std::vector<double>{3, 7}));
    EXPECT_THROW(MatrixVectorThreadMultiplier::mul(-1, a, x, r), jsem::NegativeSize);

    // Too short a result makes the product fail instead of returning part of it.
    ZuMMatrixImpl big(10, 3);
    ZuMVectorImpl x3(3, {1, 2, 3});
    // One thread and several are both tried, as an exception inside a worker has to be carried
    // over to the calling thread.
    for (int threads : {1, 4}) {
        // Ten rows are to be stored in six places, so the later rows fail.
        ZuMVectorImpl shortResult(6);
        EXPECT_THROW(MatrixVectorThreadMultiplier::mul(threads, big, x3, shortResult), jsem::IndexError);
    }
    // Here the reading side fails: three columns need three elements of x.
    ZuMVectorImpl shortX(2);
    ZuMVectorImpl r10(10);
    EXPECT_THROW(MatrixVectorThreadMultiplier::mul(3, big, shortX, r10), jsem::IndexError);
}
