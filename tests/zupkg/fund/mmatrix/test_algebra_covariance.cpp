// Means, variances and covariance matrices of sample lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "algebra_support.hpp"
#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"

using namespace algebratest;
using namespace zupkg::fund::mmatrix;
using zupkg::fund::debug::ZuDebug;
using zupkg::fund::oline3::ZuSimpleObjLine;
using M = ZuMMatrixMacro;

namespace {

// Each row becomes one vector, in the order given. Rows are not compared in length, so a test can
// build a list of mismatched vectors on purpose.
ZuSimpleObjLine samples(const Rows& rows) {
    ZuSimpleObjLine list;
    for (const auto& r : rows)
        list.add(vec(r));
    return list;
}

// The covariance of the sample rows by two passes in 64-bit reals.
Rows twoPassCovariance(const Rows& x, bool unbiased) {
    // The first row fixes the dimension, so x must hold at least one row and no row may be shorter
    // than the first.
    const size_t n = x[0].size();
    std::vector<double> mean(n, 0.0);
    for (const auto& r : x)
        for (size_t i = 0; i < n; ++i)
            mean[i] += r[i] / static_cast<double>(x.size());
    Rows c(n, std::vector<double>(n, 0.0));
    for (const auto& r : x)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                c[i][j] += (r[i] - mean[i]) * (r[j] - mean[j]);
    // The divisor is n - 1 for the unbiased form and n otherwise. With the unbiased form x needs
    // two rows or more, since one row would make the divisor 0.
    const double d = static_cast<double>(x.size()) - (unbiased ? 1.0 : 0.0);
    for (auto& row : c)
        for (double& v : row)
            v /= d;
    return c;
}

} // namespace

TEST(ZuMMatrixMacroCovariance, MeansAndVariances) {
    // The null entry inserted at position 1 counts neither in the sum nor in the number of
    // samples: (1 + 3) / 2 = 2 and (2 + 5) / 2 = 3.5. Counting it would give 4 / 3 for the first
    // component.
    ZuSimpleObjLine list = samples({{1, 2}, {3, 5}});
    list.add(1, nullptr);
    expectRowsNear(*M::calAverageVector(list), {{2}, {3.5}}, 0.0);

    // The variance here divides by n: the mean of the squares is (1 + 9) / 2 = 5, less the squared
    // mean 4 leaves 1. The unbiased value would be 2.
    const auto [mean, variance] = M::calAveVecAndVarVec(samples({{1}, {3}}));
    expectRowsNear(*mean, {{2}}, 0.0);
    expectRowsNear(*variance, {{1}}, 0.0);
    // Mean squares below the squared mean are no variance.
    const auto constant = M::calAveVecAndVarVec(samples({{0.7}, {0.7}, {0.7}}));
    // With equal samples both terms are about 0.49 and rounding decides which is larger, so the
    // check asks only that the result is not negative.
    EXPECT_GE(constant[1]->getValue(0), 0.0);

    // The two methods refuse an empty list with different exception types, and callers that catch
    // one will not catch the other.
    EXPECT_THROW(M::calAveVecAndVarVec(ZuSimpleObjLine()), ZuMMatrixException);
    EXPECT_THROW(M::calAverageVector(ZuSimpleObjLine()), jsem::NullReference);
}

TEST(ZuMMatrixMacroCovariance, CovarianceMatrixDividesTheNewSumOnly) {
    // The mean is 1 and the squared deviations add up to 2. Divided by n - 1 = 1 that gives 2,
    // divided by n = 2 it gives 1. Leaving the flag out means unbiased.
    const ZuSimpleObjLine list = samples({{0}, {2}});
    EXPECT_EQ(M::calCovarianceMatrix(list)->getValue(0, 0), 2.0);
    EXPECT_EQ(M::calCovarianceMatrix(list, false)->getValue(0, 0), 1.0);

    // The previous contents stay as they were and the covariance is added.
    ZuMMatrixImpl cov(1, 1);
    // A null mean does not stand for a zero mean: about the true mean 1 the covariance is 2, so 5
    // + 2 = 7, while about 0 it would be 4 and the result 9.
    cov.fillValue(5.0);
    M::calCovarianceMatrix(list, nullptr, true, cov);
    EXPECT_EQ(cov.getValue(0, 0), 7.0);

    // One sample has no unbiased covariance; none has no covariance at all.
    const ZuSimpleObjLine single = samples({{4}});
    cov.fillValue(5.0);
    // The refusal must come before cov is written, which the unchanged 5 shows.
    EXPECT_EQ(messageOf<ZuMMatrixException>([&] { M::calCovarianceMatrix(single, nullptr, true, cov); }),
              "(no message)");
    EXPECT_EQ(cov.getValue(0, 0), 5.0);
    // With the divisor n = 1 a single sample is accepted. Its deviation from its own mean is 0, so
    // 0 is added to the 5.
    M::calCovarianceMatrix(single, nullptr, false, cov);
    EXPECT_EQ(cov.getValue(0, 0), 5.0);

    const Rows x = randomRows(50, 4, 3);
    ZuSimpleObjLine many;
    for (const auto& r : x)
        many.add(vec(r));
    const auto mean = M::calAverageVector(many);
    // The expected values start from what the vectors hold, not from x, so any rounding on storing
    // is not taken for an error of the covariance. The merged matrix has one sample in each
    // column, hence the transposing below.
    const Rows stored = rowsOf(*M::mergeMVectors(many));
    // The mean is passed as a plain pointer, so the object that owns it has to live until the call
    // returns.
    expectRowsNear(*M::calCovarianceMatrix(many, mean.get(), true),
                   twoPassCovariance(transposed(stored), true), 1e-5);
}

TEST(ZuMMatrixMacroCovariance, MeanAndCovarianceOfKnownSamples) {
    // Both means are 0, so the covariance is the mean of the products: 2 / 4 = 0.5, 8 / 4 = 2, and
    // 0 off the diagonal. With false the result has two entries, with true a third one, the
    // correlation matrix.
    const auto r = M::calAveVecAndCovMtx(samples({{1, 0}, {-1, 0}, {0, 2}, {0, -2}}), false);
    ASSERT_EQ(r.size(), 2u);
    expectRowsNear(*r[0], {{0}, {0}}, 0.0);
    expectRowsNear(*r[1], {{0.5, 0}, {0, 2}}, 0.0);
    EXPECT_NE(std::dynamic_pointer_cast<ZuMVectorImpl>(r[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ZuMMatrixImpl>(r[1]), nullptr);

    expectRowsNear(*M::calAveVecAndCovMtx(samples({{1, 1}, {3, 3}}), false)[1], {{1, 1}, {1, 1}}, 0.0);

    // A constant component has a row and a column of 0 in the correlation.
    const auto c = M::calAveVecAndCovMtx(samples({{1, 2, 0}, {1, 4, 1}, {1, 5, 3}}), true);
    ASSERT_EQ(c.size(), 3u);
    // The variance of component 0 is 0, so its correlations would be 0 / 0. They are set to 0, and
    // this includes the diagonal element, which is 1 for a component that varies.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c[2]->getValue(0, i), 0.0);
        EXPECT_EQ(c[2]->getValue(i, 0), 0.0);
    }
    EXPECT_NEAR(c[2]->getValue(1, 1), 1.0, 1e-6);

    EXPECT_EQ(messageOf<ZuMMatrixException>([] {
                  M::calAveVecAndCovMtx(samples({{1, 2}, {1, 2, 3}}), false);
              }),
              "行列のサイズが不正です．");
}

TEST(ZuMMatrixMacroCovariance, RandomSamplesAgreeWithATwoPassOracle) {
    QuietDebug quiet;
    const Rows x = randomRows(400, 6, 9);
    ZuSimpleObjLine list;
    for (const auto& r : x)
        list.add(vec(r));
    // Transposing the merged matrix puts the samples back into rows, the layout twoPassCovariance
    // reads.
    const Rows stored = transposed(rowsOf(*M::mergeMVectors(list)));
    const Rows oracle = twoPassCovariance(stored, false);
    const auto d = M::calAveVecAndCovMtx(list, false);
    const auto f = M::calAveVecAndCovMtxFloat(list, false);
    expectRowsNear(*d[1], oracle, 1e-5);
    EXPECT_NE(std::dynamic_pointer_cast<ZuMMatrixFImpl>(f[1]), nullptr);
    // Both forms keep single precision and so give the same values.
    expectRowsNear(*f[1], rowsOf(*d[1]), 0.0);
    expectRowsNear(*f[0], rowsOf(*d[0]), 0.0);
}

TEST(ZuMMatrixMacroCovariance, ThresholdedForms) {
    QuietDebug quiet;
    const ZuSimpleObjLine list = samples({{1, 1}, {3, 3}});
    struct Case {
        double threshold;
        double stored;
        double element;
    };
    // Every covariance of the list is 5 - 4 = 1. Thresholds 0.5 and 0 therefore keep all four
    // elements, and threshold 2 turns them all into 0.
    for (const Case c : {Case{0.5, 4, 1}, Case{2, 0, 0}, Case{0, 4, 1}}) {
        // The mean and the covariance start with the wrong sizes, so the call has to reshape both
        // to the dimension of the samples.
        ZuMVectorImpl mean(5);
        ZuMMatrixImpl cov(1, 1);
        const auto r = M::calAveVecAndCovMtx(list, c.threshold, mean, cov);
        // The first result is 1 even when threshold 2 leaves only zeros, so it is not read off the
        // thresholded matrix. The second counts the elements that were kept.
        EXPECT_EQ(r[0], 1.0);
        EXPECT_EQ(r[1], c.stored);
        expectRowsNear(mean, {{2}, {2}}, 0.0);
        expectRowsNear(cov, {{c.element, c.element}, {c.element, c.element}}, 0.0);
    }

    auto text = std::make_shared<jsem::StringPrintStream>();
    // The printer is set for the whole class, not for one call, so it is replaced straight after
    // the call and text holds the output of that call alone.
    ZuDebug::setPrinter(text);
    const auto sparse = M::calAveVecAndCovMtxLargeSparse(samples({{1, 0}, {-1, 0}, {0, 2}, {0, -2}}), 0.1);
    ZuDebug::setPrinter(nullptr);
    expectRowsNear(*sparse[1], {{0.5, 0}, {0, 2}}, 0.0);
    EXPECT_NE(std::dynamic_pointer_cast<ZuLargeSparseMMatrixSF>(sparse[1]), nullptr);
    const std::string out = text->text();
    // Two of the four elements are not 0, which makes the 50.0 percent, and 2.0 is the variance of
    // the second component.
    EXPECT_NE(out.find("大規模疎行列:thresh=0.1, 最大要素絶対値=2.0, 非零要素数=2, %=50.0"),
              std::string::npos)
        << out;
}

TEST(ZuMMatrixMacroCovariance, BlockedSumsEqualTheSampleBySampleSums) {
    // 130 samples span three blocks; 21 dimensions leave partial groups.
    const Rows x = randomRows(130, 21, 17);
    ZuSimpleObjLine list;
    for (const auto& r : x)
        list.add(vec(r));
    const size_t n = 21;
    Rows sum(n, std::vector<double>(n, 0.0));
    std::vector<double> mean(n, 0.0);
    // The expected sums add one sample at a time in list order and round to single precision after
    // each addition. Rounded addition depends on the order, so another order could miss the exact
    // comparison at the end.
    for (int32_t s = 0; s < list.size(); ++s) {
        const auto v = std::dynamic_pointer_cast<const ZuMVectorImpl>(list.get(s));
        for (size_t i = 0; i < n; ++i) {
            mean[i] = single(mean[i] + v->getValue(static_cast<int32_t>(i)));
            for (size_t j = 0; j < n; ++j)
                sum[i][j] = single(sum[i][j] + v->getValue(static_cast<int32_t>(i)) *
                                                   v->getValue(static_cast<int32_t>(j)));
        }
    }
    // The sums are multiplied by the reciprocal instead of being divided by 130, because the two
    // can differ in the last bit.
    const double f = 1.0 / 130;
    for (double& m : mean)
        m = single(m * f);
    // There are two roundings here, one after scaling and one after subtracting the product of the
    // already rounded means. Merging them into one could change the last bit.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            sum[i][j] = single(single(sum[i][j] * f) - mean[i] * mean[j]);
    // The tolerance of 0 makes this a check of the order of rounding as well as of the values. A
    // change to how the blocks are summed must keep every intermediate result the same.
    expectRowsNear(*M::calAveVecAndCovMtx(list, false)[1], sum, 0.0);
}
