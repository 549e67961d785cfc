// The numerics beside OpenBLAS and LAPACK on the same values, one thread
// for the references: the threaded matrix-vector product of a 4096 x 4096
// matrix with 1 and 8 workers beside cblas_dgemv, and the top 5 eigenpairs
// of a 1000 x 1000 covariance matrix by the power method beside dsyevr.
#include <cblas.h>
#include <lapacke.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/tk/Stdlib/MatrixVectorThreadMultiplier.hpp"
#include "zupkg/tk/Stdlib/ZuPowerMethod.hpp"

// Compares two numeric routines with library references by giving both sides the same seeded input
// and turning median run times into rates. The entry point first settles the process-wide
// conditions, namely the environment, the reference's thread count and the debug printer, because
// both benchmarks rely on them. The product benchmark then reuses one matrix and its vectors for
// all its timings. The eigenpair benchmark builds a covariance matrix, gives each solver its own
// copy and ends by printing both sets of eigenvalues, so that speed can be read beside agreement.
extern "C" void openblas_set_num_threads(int threads);

using zupkg::fund::mmatrix::ZuMMatrixImpl;
using zupkg::fund::mmatrix::ZuMVectorImpl;
using zupkg::tk::Stdlib::MatrixVectorThreadMultiplier;
using zupkg::tk::Stdlib::ZuPowerMethod;

namespace {

void product() {
    constexpr int n = 4096;
    const std::vector<double> a = benchsupport::randomSingleValues(static_cast<size_t>(n) * n, 1);
    const std::vector<double> xs = benchsupport::randomSingleValues(n, 2);
    ZuMMatrixImpl A(n, n, a);
    ZuMVectorImpl x(n, xs);
    ZuMVectorImpl r(n);
    std::vector<double> y(n);
    // With beta 0.0 the call overwrites y instead of adding to it, so repeated runs do the same
    // work.
    const double blas = benchsupport::medianSeconds([&] {
        cblas_dgemv(CblasRowMajor, CblasNoTrans, n, n, 1.0, a.data(), n, xs.data(), 1, 0.0, y.data(), 1);
    });
    const double one = benchsupport::medianSeconds([&] { MatrixVectorThreadMultiplier::mul(1, A, x, r); });
    const double eight = benchsupport::medianSeconds([&] { MatrixVectorThreadMultiplier::mul(8, A, x, r); });
    benchsupport::report("threaded product 4096, 1 worker vs dgemv", 1 / one, 1 / blas, "/s");
    benchsupport::report("threaded product 4096, 8 workers vs dgemv", 1 / eight, 1 / blas, "/s");
    benchsupport::report("threaded product 4096, 8 vs 1 worker", 1 / eight, 1 / one, "/s");
}

void powerMethod() {
    constexpr int n = 1000, samples = 400, k = 5;
    // A covariance of samples with a few strong directions, so the top pairs stand apart.
    zupkg::fund::oline3::ZuSimpleObjLine list;
    std::mt19937 rng(3);
    std::normal_distribution<double> g(0.0, 1.0);
    const std::vector<double> directions = benchsupport::randomSingleValues(static_cast<size_t>(n) * k, 4);
    for (int s = 0; s < samples; ++s) {
        auto v = std::make_shared<ZuMVectorImpl>(n);
        double c[k];
        // The k weights are drawn once per sample and shared by all its elements, which is what
        // correlates them. Their spreads fall from 10, 8.5, 7 and 5.5 to 4, keeping the leading
        // eigenvalues apart.
        for (int d = 0; d < k; ++d)
            c[d] = g(rng) * (10.0 - 1.5 * d);
        for (int i = 0; i < n; ++i) {
            // Independent noise per element comes first, then row d of directions, found at d * n
            // + i, is added by weight.
            double e = g(rng);
            for (int d = 0; d < k; ++d)
                e += c[d] * directions[static_cast<size_t>(d) * n + i] / 30.0;
            v->setValue(i, e);
        }
        list.add(v);
    }
    auto cov = std::make_shared<ZuMMatrixImpl>(n, n);
    zupkg::fund::mmatrix::ZuMMatrixMacro::calCovarianceMatrix(list, nullptr, true, *cov);
    std::vector<double> values(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            values[static_cast<size_t>(i) * n + j] = cov->getValue(i, j);

    // Each run gets a fresh copy, made outside the timing, so cov stays intact for the final solve
    // below.
    auto work = std::make_shared<ZuMMatrixImpl>(*cov);
    const double ours = benchsupport::medianSeconds([&] { ZuPowerMethod pm(work, k); },
                                                    [&] { work = std::make_shared<ZuMMatrixImpl>(*cov); });
    std::vector<double> lapackA(values);
    // dsyevr needs room for n values in w even when it finds only k.
    std::vector<double> w(n), z(static_cast<size_t>(n) * k);
    std::vector<lapack_int> support(2 * k);
    // The solver destroys its input matrix, so lapackA is refilled from values, untimed, between
    // runs.
    const double lapack = benchsupport::medianSeconds(
        [&] {
            lapack_int found = 0;
            // Eigenvalues are numbered in ascending order, so the range 996 to 1000 selects the
            // largest five. In row-major layout z has k columns, hence its leading dimension k.
            LAPACKE_dsyevr(LAPACK_ROW_MAJOR, 'V', 'I', 'U', n, lapackA.data(), n, 0, 0, n - k + 1, n, 0.0,
                           &found, w.data(), z.data(), k, support.data());
        },
        [&] { lapackA = values; });
    benchsupport::report("top 5 eigenpairs 1000, power vs dsyevr", 1 / ours, 1 / lapack, "/s");

    ZuPowerMethod pm(std::make_shared<ZuMMatrixImpl>(*cov), k);
    std::printf("eigenvalues: power");
    for (int i = 0; i < k; ++i)
        std::printf(" %.6g", pm.getEigenValues().getDouble(i));
    std::printf("   dsyevr");
    // w is ascending, so it is read backwards to line up with the power method's list.
    for (int i = k - 1; i >= 0; --i)
        std::printf(" %.6g", w[static_cast<size_t>(i)]);
    std::printf("\n");
}

} // namespace

int main(int, char** argv) {
    // The machine's OpenBLAS tuning variables are left out of the reference's run.
    if (std::getenv("OPENBLAS_CORETYPE") || std::getenv("OPENBLAS_L2_SIZE")) {
        unsetenv("OPENBLAS_CORETYPE");
        unsetenv("OPENBLAS_L2_SIZE");
        // OpenBLAS reads these variables when it loads, so clearing them needs a restart of the
        // program. The new process finds both unset and skips this branch, which prevents a loop.
        execv("/proc/self/exe", argv);
    }
    openblas_set_num_threads(1);
    zupkg::fund::debug::ZuDebug::setPrinter(nullptr);
    product();
    powerMethod();
    return 0;
}
