// ZuMMatrixMacro: mean vectors, variances and covariance matrices of lists
// of sample vectors.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <string>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "jsem/VectorLevel.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"

namespace zupkg::fund::mmatrix {

namespace {

using debug::ZuDebug;
using debug::ZuProgressBar;
using K = ZuDenseKernels;
using oline3::ZuObjLine;

// The sample at index, or none for an empty slot; an object that is no
// vector is a type failure.
const ZuConstMVector* sampleAt(const ZuObjLine& list, int32_t index) {
    const jsem::ObjectRef element = list.get(index);
    if (!element) return nullptr;
    const auto* v = dynamic_cast<const ZuConstMVector*>(element.get());
    if (v == nullptr) throw jsem::TypeMismatch(element->className() + " cannot be cast to ZuConstMVector");
    return v;
}

// Takes the first occupied slot, whose size gives the two threshold overloads their dimension. It
// throws when every slot is empty, so accumulateMean and thresholded can divide by their sample
// count without testing it for zero.
const ZuConstMVector& firstSample(const ZuObjLine& list) {
    for (int32_t i = 0; i < list.size(); ++i)
        if (const ZuConstMVector* v = sampleAt(list, i)) return *v;
    throw jsem::NullReference("the list holds no sample vector");
}

// Elements 0 .. n - 1 of a sample as 64-bit reals, read once.
void readSample(const ZuConstMVector& v, int32_t n, std::vector<double>& out) {
    // The operand is a data pointer with a step between rows, so element i lies at data[i *
    // rowStep]; with a rowStep of 3, element 2 is data[6]. The caller must have sized out to at
    // least n values.
    const K::Operand op = K::operandOf(v, n, 1);
    for (int32_t i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = op.data[i * op.rowStep];
}

// Only an n x 1 column passes. A row of n values (1 x n) is refused as well, unless n is 1.
void checkSample(const ZuConstMVector& v, int32_t n) {
    if (v.isize() != n || v.jsize() != 1) throw ZuMMatrixException::sizeMismatch();
}

// A running maximum as the platform takes it: NaN wins.
double maxOf(double a, double b) {
    // Without this test a NaN in a would be lost: NaN >= b is false, so b would be returned.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return a >= b ? a : b;
}

// A value as single-precision storage keeps it.
double single(double v) {
    // The value goes to float and back, so 16777217 comes back as 16777216, the nearest number a
    // float can hold.
    return static_cast<float>(v);
}

// The mean accumulated in single precision, each partial sum rounded as a
// ZuMVectorImpl stores it, then scaled by 1 / count.
std::vector<double> singleMean(const ZuObjLine& list, int32_t n, bool sizeTested, int32_t& count) {
    std::vector<double> mean(static_cast<size_t>(n), 0.0);
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    count = 0;
    for (int32_t s = 0; s < list.size(); ++s) {
        const ZuConstMVector* v = sampleAt(list, s);
        if (v == nullptr) continue;
        if (sizeTested) checkSample(*v, n);
        readSample(*v, n, x);
        for (int32_t i = 0; i < n; ++i)
            mean[static_cast<size_t>(i)] = single(mean[static_cast<size_t>(i)] + x[static_cast<size_t>(i)]);
        ++count;
    }
    // count leaves out empty slots, so they do not pull the mean towards zero. The caller must
    // ensure at least one sample: with count 0, f would be infinite and 0 * f would be NaN.
    // calAverageVector does so by refusing a null first element.
    const double f = 1.0 / count;
    for (double& m : mean)
        m = single(m * f);
    return mean;
}

// Adds x x^T of each of the count samples in xs (n values each, one sample
// after another) to the upper triangle of cov, rounding every sum to single
// precision as single-precision storage keeps it. Each element takes its
// samples in order, so the sums are those of one sample at a time; groups of
// up to sixteen elements stay in registers across the samples of the block.
// A row starts at a multiple of 4, so up to three elements left of the
// diagonal are summed as well; that half is never read.
template <int V>
[[gnu::target("avx2")]] void groupAvx2(float* row, const double* xs, int32_t count, int32_t n, int32_t i,
                                       int32_t j) {
    // Each register holds four running sums widened to double, so V = 4 covers columns j to j +
    // 15. The caller must keep j + 4 * V <= n, or the loads and stores would run past the row.
    __m256d c[V];
    for (int q = 0; q < V; ++q)
        c[q] = _mm256_cvtps_pd(_mm_loadu_ps(row + j + 4 * q));
    for (int32_t s = 0; s < count; ++s) {
        const double* x = xs + static_cast<size_t>(s) * n;
        const __m256d xi = _mm256_set1_pd(x[i]);
        for (int q = 0; q < V; ++q) {
            // The product and the sum are separate operations, and each sum is narrowed to float
            // and widened again, just as tail does it. A fused multiply-add or a later rounding
            // would make the vector columns differ from the scalar ones.
            const __m256d sum = _mm256_add_pd(c[q], _mm256_mul_pd(xi, _mm256_loadu_pd(x + j + 4 * q)));
            c[q] = _mm256_cvtps_pd(_mm256_cvtpd_ps(sum));
        }
    }
    // This narrowing loses nothing, because the last step of the sample loop already rounded c[q]
    // to single precision.
    for (int q = 0; q < V; ++q)
        _mm_storeu_ps(row + j + 4 * q, _mm256_cvtpd_ps(c[q]));
}

// The elements j .. end - 1 (at most 3) of row i, side by side.
void tail(float* row, const double* xs, int32_t count, int32_t n, int32_t i, int32_t j, int32_t end) {
    // rest must not exceed 3, the size of c. It may be 0, in which case no loop does anything and
    // the row stays as it is.
    const int32_t rest = end - j;
    double c[3] = {};
    for (int32_t t = 0; t < rest; ++t)
        c[t] = row[j + t];
    for (int32_t s = 0; s < count; ++s) {
        const double* x = xs + static_cast<size_t>(s) * n;
        for (int32_t t = 0; t < rest; ++t)
            c[t] = single(c[t] + x[i] * x[j + t]);
    }
    for (int32_t t = 0; t < rest; ++t)
        row[j + t] = static_cast<float>(c[t]);
}

// Each row is covered by groups of sixteen, then one group of four to twelve, then single
// elements. With n = 30 and i = 5, j starts at 4, one group of sixteen takes columns 4 to 19, a
// group of eight takes 20 to 27, and tail takes 28 and 29.
[[gnu::target("avx2")]] void accumulateOuterAvx2(float* cov, const double* xs, int32_t count, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        float* row = cov + static_cast<size_t>(i) * n;
        // Rounds the diagonal down to a multiple of 4: row 6 starts at column 4, so columns 4 and
        // 5 are summed needlessly but harmlessly. This aligns the index, not the address, which is
        // why groupAvx2 uses unaligned loads.
        int32_t j = i - i % 4;
        for (; n - j >= 16; j += 16)
            groupAvx2<4>(row, xs, count, n, i, j);
        // The loop above leaves 0 to 15 columns, so the quotient is 0 to 3, and 0 falls to the
        // default with nothing to do.
        switch ((n - j) / 4) {
        case 3:
            groupAvx2<3>(row, xs, count, n, i, j);
            break;
        case 2:
            groupAvx2<2>(row, xs, count, n, i, j);
            break;
        case 1:
            groupAvx2<1>(row, xs, count, n, i, j);
            break;
        default:
            break;
        }
        // The division truncates before the multiplication, so j moves past just the columns the
        // switch handled: with 10 left it advances by 8, leaving 2 for tail.
        j += (n - j) / 4 * 4;
        tail(row, xs, count, n, i, j, n);
    }
}

// Starts exactly on the diagonal and works in threes, the most tail can take. With n = 8 and i = 1
// it sums columns 1 to 3, 4 to 6 and then 7 alone. The upper triangle goes through the same
// rounding steps as in the AVX2 variant.
void accumulateOuterPlain(float* cov, const double* xs, int32_t count, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        float* row = cov + static_cast<size_t>(i) * n;
        int32_t j = i;
        for (; n - j >= 3; j += 3)
            tail(row, xs, count, n, i, j, j + 3);
        tail(row, xs, count, n, i, j, n);
    }
}

void accumulateOuter(float* cov, const double* xs, int32_t count, int32_t n) {
    // The processor is asked once, on the first call, and the answer is kept. The test must guard
    // the AVX2 variant, whose instructions would fault on a processor without them.
    static const bool avx2 = jsem::runs(jsem::VectorLevel::Avx2);
    if (avx2)
        accumulateOuterAvx2(cov, xs, count, n);
    else
        accumulateOuterPlain(cov, xs, count, n);
}

std::shared_ptr<ZuMVectorImpl> vectorOf(const std::vector<double>& values) {
    auto v = std::make_shared<ZuMVectorImpl>(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        v->setValue(static_cast<int32_t>(i), values[i]);
    return v;
}

// Mean and covariance with every running sum rounded to single precision,
// as single-precision result matrices accumulate them; Matrix is the kind of
// the results.
template <class Matrix>
std::vector<std::shared_ptr<ZuOperativeMMatrix>> meanAndCovariance(const ZuObjLine& list, bool correlation,
                                                                   bool withBar) {
    std::unique_ptr<ZuProgressBar> bar;
    if (withBar)
        bar = std::make_unique<ZuProgressBar>(list.size(), std::string("平均と共分散行列の計算"), 30);
    // -1 means that no sample has been met yet. Zero could not serve, since it would also be the
    // dimension of an empty vector.
    int32_t n = -1;
    int32_t count = 0;
    std::vector<double> mean;
    // The upper triangle row after row; (i, j) and (j, i) receive the same
    // sums in the same order, so one of them is enough.
    std::vector<float> cov;
    std::vector<double> x;
    // Samples gathered in blocks, whose outer products are added together.
    constexpr int32_t kBlock = 64;
    std::vector<double> block;
    int32_t held = 0;
    for (int32_t s = 0; s < list.size(); ++s) {
        if (bar) bar->inc(s);
        const ZuConstMVector* v = sampleAt(list, s);
        if (v == nullptr) continue;
        // The first occupied slot fixes the dimension and sizes every buffer; checkSample below
        // then holds this sample and all later ones to n x 1.
        if (n < 0) {
            n = v->isize();
            mean.assign(static_cast<size_t>(n), 0.0);
            cov.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0f);
            x.assign(static_cast<size_t>(n), 0.0);
            block.assign(static_cast<size_t>(n) * kBlock, 0.0);
        }
        checkSample(*v, n);
        readSample(*v, n, x);
        for (int32_t i = 0; i < n; ++i)
            mean[static_cast<size_t>(i)] = single(mean[static_cast<size_t>(i)] + x[static_cast<size_t>(i)]);
        // Sample number held goes to offset held * n, the layout accumulateOuter reads.
        std::copy(x.begin(), x.end(), block.begin() + static_cast<ptrdiff_t>(held) * n);
        // A full block is added to cov and its space reused. held counts only the waiting samples,
        // while count goes on over all blocks: 150 samples give two blocks of 64 here and the
        // remaining 22 after the loop.
        if (++held == kBlock) {
            accumulateOuter(cov.data(), block.data(), held, n);
            held = 0;
        }
        ++count;
    }
    if (held > 0) accumulateOuter(cov.data(), block.data(), held, n);
    // This must come before the division: n is still -1 only if count is 0.
    if (n < 0) throw jsem::NullReference("the list holds no sample vector");
    const double f = 1.0 / count;
    for (double& m : mean)
        m = single(m * f);
    // Turns the sums into covariances as the mean of the products minus the product of the means,
    // so mean must already be scaled. For samples (1, 2) and (3, 6) the sums 10, 20 and 40 are
    // halved to 5, 10 and 20; with means 2 and 4 the covariances are 5 - 4 = 1, 10 - 8 = 2 and 20
    // - 16 = 4.
    for (int32_t i = 0; i < n; ++i) {
        float* row = cov.data() + static_cast<size_t>(i) * n;
        for (int32_t j = i; j < n; ++j) {
            const double scaled = single(static_cast<double>(row[j]) * f);
            row[j] = static_cast<float>(scaled - mean[static_cast<size_t>(i)] * mean[static_cast<size_t>(j)]);
        }
    }
    // Reads an element below the diagonal from its mirror image above. The lower half of cov must
    // not be read directly, as it holds zeros or the partial sums left there by the AVX2 groups.
    auto at = [&](int32_t i, int32_t j) {
        return i <= j ? static_cast<double>(cov[static_cast<size_t>(i) * n + j])
                      : static_cast<double>(cov[static_cast<size_t>(j) * n + i]);
    };
    auto covariance = std::make_shared<Matrix>(n, n);
    K::withWriter(*covariance, n, n, [&](auto w) {
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j)
                w.set(i, j, at(i, j));
    });
    // Callers find the results by position: the mean at 0, the covariance at 1 and, if asked for,
    // the correlation at 2.
    std::vector<std::shared_ptr<ZuOperativeMMatrix>> result{vectorOf(mean), covariance};
    if (correlation) {
        auto corr = std::make_shared<Matrix>(n, n);
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < n; ++j) {
                // With variances 1 and 4 and covariance 2, p is 1 * 2 = 2 and the correlation 1. A
                // dimension with no spread makes p zero, and a variance rounded below zero makes
                // it NaN; both fail the comparison and give 0.0, on the diagonal too.
                const double p = std::sqrt(at(i, i)) * std::sqrt(at(j, j));
                corr->setValue(i, j, p > 1e-10 ? at(i, j) / p : 0.0);
            }
        }
        result.push_back(corr);
    }
    return result;
}

// The samples centred on the mean, one row per dimension, for the
// covariances computed element by element.
std::vector<std::vector<double>> centredColumns(const ZuObjLine& list, const ZuConstMVector& mean, int32_t n,
                                                int32_t& count) {
    std::vector<double> m(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        m[static_cast<size_t>(i)] = mean.getValue(i);
    // columns[i][q] is dimension i of the q-th occupied slot, so the dot product of two rows is a
    // covariance sum. Empty slots add no entry, which keeps all rows at the same length, count.
    std::vector<std::vector<double>> columns(static_cast<size_t>(n));
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    count = 0;
    for (int32_t s = 0; s < list.size(); ++s) {
        const ZuConstMVector* v = sampleAt(list, s);
        if (v == nullptr) continue;
        readSample(*v, n, x);
        for (int32_t i = 0; i < n; ++i)
            columns[static_cast<size_t>(i)].push_back(x[static_cast<size_t>(i)] - m[static_cast<size_t>(i)]);
        ++count;
    }
    return columns;
}

// b must be at least as long as a; the rows made by centredColumns are all equally long. The sum
// is kept in double throughout, unlike the single-precision sums of meanAndCovariance.
double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (size_t q = 0; q < a.size(); ++q)
        s += a[q] * b[q];
    return s;
}

// The mean through the vector's own setValue, size-tested, scaled by 1 / count.
void accumulateMean(const ZuObjLine& list, int32_t n, ZuMVector& mean) {
    // The sums are added to what mean already holds, so it must arrive zeroed. Each partial sum
    // passes through setValue and getValue and so takes on the precision of the vector's storage.
    int32_t count = 0;
    for (int32_t s = 0; s < list.size(); ++s) {
        const ZuConstMVector* v = sampleAt(list, s);
        if (v == nullptr) continue;
        checkSample(*v, n);
        for (int32_t i = 0; i < n; ++i)
            mean.setValue(i, mean.getValue(i) + v->getValue(i));
        ++count;
    }
    const double f = 1.0 / count;
    for (int32_t i = 0; i < n; ++i)
        mean.setValue(i, mean.getValue(i) * f);
}

// Covariances of at least threshold in magnitude handed to store(i, j, w);
// {largest absolute covariance, number stored}.
template <class Store>
std::array<double, 2> thresholded(const ZuObjLine& list, const ZuConstMVector& mean, int32_t n,
                                  double threshold, Store store) {
    int32_t count = 0;
    const std::vector<std::vector<double>> columns = centredColumns(list, mean, n, count);
    ZuProgressBar bar(n, std::string("共分散行列の計算"), 30);
    // Starting at minus infinity lets the first magnitude replace it; the value survives only when
    // n is 0.
    double largest = -std::numeric_limits<double>::infinity();
    double stored = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        bar.inc(i);
        for (int32_t j = 0; j < n; ++j) {
            // Both (i, j) and (j, i) are computed and counted, and the divisor is count, not count
            // - 1.
            const double w = dot(columns[static_cast<size_t>(i)], columns[static_cast<size_t>(j)]) / count;
            largest = maxOf(largest, std::fabs(w));
            // Smaller values are not written at all, so the target must already hold zeros there.
            // For covariances 1, 0.3, 0.3 and 2 with threshold 0.5, two are stored and the largest
            // is 2. A NaN fails this test and is not stored, yet it does turn largest into NaN.
            if (std::fabs(w) >= threshold) {
                store(i, j, w);
                stored += 1.0;
            }
        }
    }
    return {largest, stored};
}

} // namespace

ZuMMatrixMacro::VectorRef ZuMMatrixMacro::calAverageVector(const oline3::ZuObjLine& list) {
    // The first element itself must be a sample, since it sets the dimension; empty slots after it
    // are skipped by singleMean.
    const jsem::ObjectRef first = list.getFirst();
    if (!first) throw jsem::NullReference("the list holds no sample vector");
    const auto* v = dynamic_cast<const ZuConstMVector*>(first.get());
    if (v == nullptr) throw jsem::TypeMismatch(first->className() + " cannot be cast to ZuConstMVector");
    int32_t count = 0;
    return vectorOf(singleMean(list, v->size(), false, count));
}

// Sums values and squares in one pass, then takes the mean square minus the squared mean. Samples
// 1 and 3 give sums 4 and 10, so the mean is 2 and the variance 5 - 4 = 1, divided by count rather
// than count - 1.
std::array<ZuMMatrixMacro::VectorRef, 2> ZuMMatrixMacro::calAveVecAndVarVec(const oline3::ZuObjLine& list) {
    VectorRef mean;
    VectorRef squares;
    int32_t count = 0;
    for (int32_t s = 0; s < list.size(); ++s) {
        const ZuConstMVector* v = sampleAt(list, s);
        if (v == nullptr) continue;
        if (!mean) {
            mean = std::make_shared<ZuMVectorImpl>(v->isize());
            squares = std::make_shared<ZuMVectorImpl>(v->isize());
        }
        const int32_t n = v->isize();
        for (int32_t i = 0; i < n; ++i) {
            const double x = v->getValue(i);
            mean->setValue(i, mean->getValue(i) + x);
            squares->setValue(i, squares->getValue(i) + x * x);
        }
        ++count;
    }
    if (!mean) throw ZuMMatrixException();
    const double f = 1.0 / count;
    const int32_t n = mean->size();
    for (int32_t i = 0; i < n; ++i) {
        mean->setValue(i, mean->getValue(i) * f);
        squares->setValue(i, squares->getValue(i) * f);
        // Read back after scaling, so the variance uses the mean exactly as it is stored and
        // returned.
        const double m = mean->getValue(i);
        const double variance = squares->getValue(i) - m * m;
        // Rounding can push the difference slightly below zero for a dimension that hardly varies;
        // such a result, or a NaN, becomes 0.
        squares->setValue(i, variance > 0.0 ? variance : 0.0);
    }
    return {mean, squares};
}

// Adds the covariances to what cov already holds instead of replacing it, so a caller who wants
// them alone must pass a zeroed matrix.
ZuMMatrix& ZuMMatrixMacro::calCovarianceMatrix(const oline3::ZuObjLine& list, const ZuConstMVector* mean,
                                               bool unbiased, ZuMMatrix& cov) {
    // Owns the computed mean until the function returns, since mean is only a plain pointer into
    // it.
    VectorRef computed;
    if (mean == nullptr) {
        computed = calAverageVector(list);
        mean = computed.get();
    }
    const int32_t m = mean->size();
    int32_t count = 0;
    const std::vector<std::vector<double>> columns = centredColumns(list, *mean, m, count);
    // Dividing by count - 1 (or count) needs that many samples.
    if (count < (unbiased ? 2 : 1)) throw ZuMMatrixException();
    // For samples 1 and 3 the deviations are -1 and 1 and their squares sum to 2: the unbiased
    // result is 2 / 1 = 2, the other 2 / 2 = 1.
    const double f = unbiased ? 1.0 / (count - 1) : 1.0 / count;
    for (int32_t j = 0; j < m; ++j) {
        for (int32_t l = 0; l < m; ++l) {
            const double sum = dot(columns[static_cast<size_t>(j)], columns[static_cast<size_t>(l)]);
            cov.setValue(j, l, cov.getValue(j, l) + sum * f);
        }
    }
    return cov;
}

std::shared_ptr<ZuOperativeMMatrix> ZuMMatrixMacro::calCovarianceMatrix(const oline3::ZuObjLine& list,
                                                                        const ZuConstMVector* mean,
                                                                        bool unbiased) {
    VectorRef computed;
    // The mean is needed here already for the matrix size; passing it on spares the call below
    // from computing it again.
    if (mean == nullptr) {
        computed = calAverageVector(list);
        mean = computed.get();
    }
    const int32_t n = mean->size();
    std::shared_ptr<ZuOperativeMMatrix> cov = ZuMMatrixMaker::makeMMatrix(n, n);
    if (!cov)
        throw jsem::NullReference("no matrix of depth " + std::to_string(ZuMMatrixMaker::getMMatrixDepth()));
    calCovarianceMatrix(list, mean, unbiased, *cov);
    return cov;
}

std::shared_ptr<ZuOperativeMMatrix> ZuMMatrixMacro::calCovarianceMatrix(const oline3::ZuObjLine& list,
                                                                        bool unbiased) {
    return calCovarianceMatrix(list, nullptr, unbiased);
}

std::shared_ptr<ZuOperativeMMatrix> ZuMMatrixMacro::calCovarianceMatrix(const oline3::ZuObjLine& list) {
    return calCovarianceMatrix(list, nullptr, true);
}

std::vector<std::shared_ptr<ZuOperativeMMatrix>>
ZuMMatrixMacro::calAveVecAndCovMtx(const oline3::ZuObjLine& list, bool correlation) {
    // The divisor here is count, while calCovarianceMatrix uses count - 1 by default, so for
    // samples 1 and 3 this gives 1 and that one 2.
    return meanAndCovariance<ZuMMatrixImpl>(list, correlation, false);
}

std::vector<std::shared_ptr<ZuOperativeMMatrix>>
ZuMMatrixMacro::calAveVecAndCovMtxFloat(const oline3::ZuObjLine& list, bool correlation) {
    return meanAndCovariance<ZuMMatrixFImpl>(list, correlation, true);
}

std::array<double, 2> ZuMMatrixMacro::calAveVecAndCovMtx(const oline3::ZuObjLine& list, double threshold,
                                                         ZuMVector& mean, ZuMMatrix& cov) {
    const int32_t n = firstSample(list).isize();
    // Matrices of the right shape are reused and others reshaped. Both are then cleared, because
    // accumulateMean adds to the old values and thresholded leaves small covariances unwritten.
    if (mean.isize() != n || mean.jsize() != 1) mean.makeMVector(n);
    if (cov.isize() != n || cov.jsize() != n) cov.makeMMatrix(n, n);
    for (int32_t i = 0; i < n; ++i)
        mean.setValue(i, 0.0);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            cov.setValue(i, j, 0.0);
    accumulateMean(list, n, mean);
    return thresholded(list, mean, n, threshold,
                       [&](int32_t i, int32_t j, double w) { cov.setValue(i, j, w); });
}

std::vector<std::shared_ptr<ZuOperativeMMatrix>>
ZuMMatrixMacro::calAveVecAndCovMtxLargeSparse(const oline3::ZuObjLine& list, double threshold) {
    const int32_t n = firstSample(list).isize();
    auto mean = std::make_shared<ZuMVectorImpl>(n);
    accumulateMean(list, n, *mean);
    auto cov = std::make_shared<ZuLargeSparseMMatrixSF>(n, n);
    const std::array<double, 2> found = thresholded(
        list, *mean, n, threshold, [&](int32_t i, int32_t j, double w) { cov->setValue(i, j, w); });
    // Multiplied as doubles because the product can exceed 32 bits: 50000 x 50000 is 2.5e9, above
    // the int32_t limit of 2147483647.
    const double cells = static_cast<double>(cov->isize()) * static_cast<double>(cov->jsize());
    ZuDebug::println("大規模疎行列:thresh=" + jsem::numberText(threshold) +
                     ", 最大要素絶対値=" + jsem::numberText(found[0]) +
                     ", 非零要素数=" + std::to_string(static_cast<int64_t>(found[1])) +
                     ", %=" + jsem::numberText(found[1] * 100.0 / cells));
    return {mean, cov};
}

} // namespace zupkg::fund::mmatrix
