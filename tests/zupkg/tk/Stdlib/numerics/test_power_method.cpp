// Power methods with deflation in place and on demand, the on-demand
// covariance, and the top eigenpairs of random SPD matrices against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "support/NumpyOracle.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Random48.hpp"
#include "support/DebugSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"
#include "zupkg/tk/Stdlib/ZuMemorySavingCovarianceMatrix.hpp"
#include "zupkg/tk/Stdlib/ZuMemorySavingPowerMethod.hpp"

using namespace zupkg::fund::mmatrix;
using namespace zupkg::tk::Stdlib;
using testsupport::QuietDebug;
using zupkg::fund::debug::ZuDebug;
using zupkg::fund::oline3::ZuSimpleObjLine;

namespace {

// Tests two ways of finding the leading eigenpairs by power iteration. ZuPowerMethod removes each
// found pair from the caller's matrix itself, while ZuMemorySavingPowerMethod leaves its source
// alone and applies the removal when an element is read through powerMtx. The latter can therefore
// run directly on a covariance matrix that computes its elements on request. Matrices passed to
// the in-place form are changed, so tests that need the original again build or copy another one.
// Vector precision comes from the static ZuMMatrixMaker::mvectorDepth, which is set around
// construction and then restored.
const ZuConstMVector& vectorAt(ZuPowerMethod& pm, int32_t k) {
    return jsem::as<ZuConstMVector>(pm.getEigenVectors().get(k));
}

} // namespace

TEST(ZuPowerMethod, DiagonalMatrix) {
    QuietDebug quiet;
    auto A = std::make_shared<ZuMMatrixImpl>(2, 2, std::vector<double>{3, 0, 0, 1});
    ZuPowerMethod pm(A, 2);
    ASSERT_EQ(pm.getEigenValues().size(), 2);
    EXPECT_NEAR(pm.getEigenValues().getDouble(0), 3.0, 1e-6);
    // An eigenvector is only defined up to its sign, so the magnitude is compared.
    EXPECT_NEAR(std::abs(vectorAt(pm, 0).getValue(0)), 1.0, 1e-6);
    EXPECT_NEAR(pm.getEigenValues().getDouble(1), 1.0, 1e-6);
    EXPECT_NEAR(std::abs(vectorAt(pm, 1).getValue(1)), 1.0, 1e-6);
    // Removing the pair subtracts 3 * 1 * 1 from this element, which shows that A itself was
    // deflated.
    EXPECT_NEAR(A->getValue(0, 0), 0.0, 1e-6);
    EXPECT_NE(quiet.text().find("固有ベクトル: 0/2"), std::string::npos);

    // A no longer holds its original values, so the second method gets a new matrix.
    auto B = std::make_shared<ZuMMatrixImpl>(2, 2, std::vector<double>{3, 0, 0, 1});
    ZuMemorySavingPowerMethod ms(B, 2);
    EXPECT_NEAR(ms.getEigenValues().getDouble(0), 3.0, 1e-6);
    EXPECT_NEAR(ms.getEigenValues().getDouble(1), 1.0, 1e-6);
    EXPECT_EQ(B->getValue(0, 0), 3.0);
    // The qualified call bypasses the override and shows that the base class's own list stays
    // empty; the derived class keeps its results elsewhere.
    EXPECT_EQ(ms.ZuPowerMethod::getEigenValues().size(), 0);
    // The deflated value is visible only through powerMtx, which refuses writes because its
    // elements are derived from B.
    EXPECT_NEAR(ms.powerMtx->getValue(0, 0), 0.0, 1e-6);
    EXPECT_THROW(ms.powerMtx->setValue(0, 0, 1), jsem::UnsupportedOperation);
}

TEST(ZuPowerMethod, EdgeCases) {
    QuietDebug quiet;
    auto A = std::make_shared<ZuMMatrixImpl>(2, 2, std::vector<double>{3, 1, 1, 2});
    // Asking for no pairs must leave A unchanged; the cases below go on using it.
    ZuPowerMethod none(A, 0);
    EXPECT_EQ(none.getEigenValues().size(), 0);
    EXPECT_EQ(A->getValue(0, 1), 1.0);

    // With no iterations the eigenvalue stays 0, so deflation subtracts nothing from A, and the
    // vector is still the normalised start (1/√2, 1/√2) rounded to float.
    ZuPowerMethod zero(A, 1, 0, 1e-10, 1e-10, 1e-10);
    EXPECT_EQ(zero.getEigenValues().getDouble(0), 0.0);
    EXPECT_EQ(vectorAt(zero, 0).getValue(0), static_cast<double>(static_cast<float>(std::sqrt(2.0) / 2)));

    // A default-constructed object has no result list until it has been run on a matrix.
    ZuMemorySavingPowerMethod unused;
    EXPECT_THROW(unused.getEigenValues(), jsem::NullReference);
    // Before any pair is removed, the wrapper passes the elements of A through unchanged.
    PowerMatrix fresh(A);
    EXPECT_EQ(fresh.getValue(1, 0), A->getValue(1, 0));

    // Half-precision vectors work for both.
    const int32_t saved = ZuMMatrixMaker::mvectorDepth;
    // The depth is read while the method builds its vectors, so it only has to be in force during
    // the construction.
    ZuMMatrixMaker::mvectorDepth = 16;
    ZuMemorySavingPowerMethod half(A, 1);
    ZuMMatrixMaker::mvectorDepth = saved;
    // The eigenvalues of {3, 1, 1, 2} solve λ² - 5λ + 5 = 0, the larger being about 3.618. Half
    // precision carries only 11 significant bits, hence the wide tolerance.
    EXPECT_NEAR(half.getEigenValues().getDouble(0), (5 + std::sqrt(5.0)) / 2, 1e-2);
}

TEST(ZuMemorySavingCovarianceMatrix, Elements) {
    auto list = std::make_shared<ZuSimpleObjLine>();
    list->add(std::make_shared<ZuMVectorImpl>(2, std::vector<double>{1, 2}));
    // A null entry is skipped and not counted: the average below is taken over two vectors, not
    // three.
    list->add(nullptr);
    list->add(std::make_shared<ZuMVectorImpl>(2, std::vector<double>{3, 6}));
    ZuMemorySavingCovarianceMatrix unbiased(list);
    ZuMemorySavingCovarianceMatrix biased(list, false);
    EXPECT_EQ(unbiased.getAverageVector()->getValues(), (std::vector<double>{2, 4}));
    EXPECT_EQ(unbiased.isize(), 2);
    // The deviations in the first component are -1 and 1, so the squares sum to 2. The unbiased
    // form divides by n - 1 = 1, the biased one by n = 2.
    EXPECT_EQ(unbiased.getValue(0, 0), 2.0);
    EXPECT_EQ(biased.getValue(0, 0), 1.0);
    // The cross products are (-1)(-2) + 1*2 = 4, divided in the same two ways.
    EXPECT_EQ(unbiased.getValue(0, 1), 4.0);
    EXPECT_EQ(biased.getValue(0, 1), 2.0);
    // The elements are calculated from the sample list, so there is no storage to write to, copy
    // or save.
    EXPECT_THROW(unbiased.setValue(0, 0, 1), jsem::UnsupportedOperation);
    EXPECT_THROW(unbiased.makeMMatrix(3, 3), jsem::UnsupportedOperation);
    jsem::DataOutputStream out(std::make_unique<jsem::MemoryOutputStream>());
    EXPECT_THROW(unbiased.write(out), jsem::UnsupportedOperation);
}

// The top pairs of random SPD matrices with a spectral gap against numpy.linalg.eigh.
TEST(ZuPowerMethod, MatchesNumpyEigh) {
    QuietDebug quiet;
    constexpr int kN = 40, kK = 3, kSamples = 60;
    jsem::Random48 random(5);
    // Samples along three strong directions plus noise: a covariance with a gap.
    auto list = std::make_shared<ZuSimpleObjLine>();
    std::vector<double> input;
    for (int s = 0; s < kSamples; ++s) {
        auto v = std::make_shared<ZuMVectorImpl>(kN);
        const double c[3] = {random.nextGaussian() * 6, random.nextGaussian() * 3,
                             random.nextGaussian() * 1.5};
        for (int i = 0; i < kN; ++i) {
            // Each component takes just one of the three factors, chosen by i % 3, so the
            // directions do not overlap. Their variances are about 14*36 = 504, 13*9 = 117 and
            // 13*2.25 = 29, far apart and far above the noise of 0.01, which lets the power
            // iteration converge quickly.
            const double e = (i % 3 == 0 ? c[0] : 0) + (i % 3 == 1 ? c[1] : 0) + (i % 3 == 2 ? c[2] : 0);
            v->setValue(i, e + 0.1 * random.nextGaussian());
        }
        list->add(v);
    }
    auto cov = std::make_shared<ZuMemorySavingCovarianceMatrix>(list);
    auto dense = std::make_shared<ZuMMatrixImpl>(kN, kN);
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            // The dense copy feeds both the in-place method and numpy, so all the results refer to
            // the same matrix.
            dense->setValue(i, j, cov->getValue(i, j));
            input.push_back(dense->getValue(i, j));
        }
    // eigh returns the eigenvalues in ascending order, so the script counts from the end to print
    // the largest first, each followed by its vector.
    const std::vector<double> expected = testsupport::runOracle(R"(
import sys, numpy as np
a = np.loadtxt(sys.argv[1]).reshape(40, 40)
w, v = np.linalg.eigh(a)
for k in range(1, 4):
    print(w[-k], *v[:, -k])
)",
                                                                  input);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kK * (kN + 1)));
    const int32_t saved = ZuMMatrixMaker::mvectorDepth;
    // Float vectors could blur the comparison with numpy, so the iteration runs in double
    // precision.
    ZuMMatrixMaker::mvectorDepth = 64;
    // Deflation overwrites its input, hence the copy.
    auto deflated = std::make_shared<ZuMMatrixImpl>(*dense);
    ZuPowerMethod inPlace(deflated, kK, 200, 1e-10, 1e-9, 1e-10);
    ZuMemorySavingPowerMethod onDemand(cov, kK, 200, 1e-10, 1e-9, 1e-10);
    ZuMMatrixMaker::mvectorDepth = saved;
    for (ZuPowerMethod* pm : {static_cast<ZuPowerMethod*>(&inPlace), static_cast<ZuPowerMethod*>(&onDemand)})
        for (int k = 0; k < kK; ++k) {
            // Each pair takes 41 numbers, the eigenvalue and then 40 components, so pair 1 starts
            // at index 41.
            const double* e = &expected[static_cast<size_t>(k * (kN + 1))];
            EXPECT_NEAR(pm->getEigenValues().getDouble(k), e[0], 1e-4 * e[0]) << k;
            const ZuConstMVector& v = vectorAt(*pm, k);
            // numpy may return the opposite vector; the first components decide whether to flip
            // ours.
            const double sign = v.getValue(0) * e[1] < 0 ? -1.0 : 1.0;
            for (int i = 0; i < kN; ++i)
                EXPECT_NEAR(sign * v.getValue(i), e[1 + i], 1e-3) << k << " " << i;
        }
}
