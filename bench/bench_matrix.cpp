// The matrices' bulk operations beside Eigen doing the same job, single-threaded:
// element-wise operations on 1000 x 1000 matrices of each storage kind (the
// Eigen reference stores through the same conversions: single-precision
// rounding, half codes, 8-bit truncation), and the product of two 1000 x 1000
// matrices of each kind beside Eigen's double product.
#include <Eigen/Core>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixBImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixHImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuSwappingFloatMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuSwappingHalfMMatrix.hpp"

using namespace zupkg::fund::mmatrix;

namespace {
constexpr int32_t kN = 1000;

template <class T> using EMatrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Small integers: every product sum is exact in every kind, half codes included.
void fillIntegers(ZuMMatrix& m, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < m.isize(); ++i)
        for (int32_t j = 0; j < m.jsize(); ++j)
            m.setValue(i, j, static_cast<double>(rng() % 4));
}
EMatrix<double> eigenOf(const ZuConstMMatrix& m) {
    EMatrix<double> e(m.isize(), m.jsize());
    for (int32_t i = 0; i < m.isize(); ++i)
        for (int32_t j = 0; j < m.jsize(); ++j)
            e(i, j) = m.getValue(i, j);
    return e;
}

double elementsPerSecond(double seconds, int32_t n) {
    return static_cast<double>(n) * n / seconds / 1e6;
}

// One storage kind: our matrices, and the Eigen element type and conversion
// that store a real as the kind does.
template <class Ours, class E, class Store> void elementWise(const char* kind, Store store, int runs = 5) {
    auto a = std::make_shared<Ours>(kN, kN);
    auto b = std::make_shared<Ours>(kN, kN);
    fillIntegers(*a, 1);
    fillIntegers(*b, 2);
    EMatrix<E> ea = eigenOf(*a).template cast<E>();
    const EMatrix<E> eb = eigenOf(*b).template cast<E>();

    struct Case {
        const char* op;
        std::function<void()> ours;
        std::function<void()> reference;
    };
    const Case cases[] = {
        {"fillValue", [&] { a->fillValue(0.5); },
         [&] { ea = store(EMatrix<double>::Constant(kN, kN, 0.5).array()); }},
        {"addValue", [&] { a->addValue(0.25); },
         [&] { ea = store(ea.template cast<double>().array() + 0.25); }},
        {"add(other)", [&] { a->add(*b); },
         [&] { ea = store(ea.template cast<double>().array() + eb.template cast<double>().array()); }},
        {"setValues(other)", [&] { a->setValues(*b); },
         [&] { ea = store(eb.template cast<double>().array()); }},
    };
    for (const Case& c : cases) {
        const double ours = benchsupport::medianSeconds(c.ours, runs);
        const double ref = benchsupport::medianSeconds(c.reference, runs);
        benchsupport::report(std::string(kind) + " " + c.op + " 1000x1000", elementsPerSecond(ours, kN),
                             elementsPerSecond(ref, kN), "Melem/s");
    }
}

// Our product of two matrices of the kind, beside Eigen's double product of
// the same elements timed right after it.
template <class Ours> void product(const char* kind, int runs = 5) {
    Ours a(kN, kN), b(kN, kN), c(kN, kN);
    fillIntegers(a, 1);
    fillIntegers(b, 2);
    const EMatrix<double> ea = eigenOf(a), eb = eigenOf(b);
    EMatrix<double> expected(kN, kN);
    const double ours = benchsupport::medianSeconds([&] { a.mulConst(b, c); }, runs);
    const double eigen = benchsupport::medianSeconds([&] { expected.noalias() = ea * eb; }, runs);
    const double gflop = 2.0 * kN * kN * kN / 1e9;
    benchsupport::report(std::string(kind) + " product 1000x1000 (vs Eigen double)", gflop / ours,
                         gflop / eigen, "GFLOP/s");
    // The sums are exact integers: each element is the exact product as the kind stores it.
    Ours one(1, 1);
    for (int32_t i = 0; i < kN; i += 97) {
        for (int32_t j = 0; j < kN; j += 89) {
            one.setValue(0, 0, expected(i, j));
            if (c.getValue(i, j) != one.getValue(0, 0)) {
                std::fprintf(stderr, "%s product differs at (%d, %d)\n", kind, i, j);
                std::exit(1);
            }
        }
    }
}
// The double product through each kernel this processor runs, on the raw
// arrays, beside Eigen's product of the same elements.
void kernels() {
    ZuMMatrixImpl a(kN, kN), b(kN, kN);
    fillIntegers(a, 1);
    fillIntegers(b, 2);
    const EMatrix<double> ea = eigenOf(a), eb = eigenOf(b);
    EMatrix<double> expected(kN, kN);
    std::vector<double> c(static_cast<size_t>(kN) * kN);
    const double gflop = 2.0 * kN * kN * kN / 1e9;
    for (const auto kernel : ZuDenseKernels::productKernels()) {
        const double ours = benchsupport::medianSeconds(
            [&] {
                ZuDenseKernels::product(ea.data(), kN, 1, eb.data(), kN, 1, c.data(), kN, kN, kN, kernel);
            },
            5);
        const double eigen = benchsupport::medianSeconds([&] { expected.noalias() = ea * eb; }, 5);
        benchsupport::report(std::string("double product 1000x1000, ") + ZuDenseKernels::nameOf(kernel) +
                                 " kernel (vs Eigen -march=native)",
                             gflop / ours, gflop / eigen, "GFLOP/s");
    }
}
} // namespace

int main() {
    Eigen::setNbThreads(1);
    // A million half conversions would otherwise print a million debug lines.
    zupkg::fund::debug::ZuDebug::setPrinter(nullptr);
    std::printf("matrices of %d x %d, one thread; Eigen %d.%d.%d\n", kN, kN, EIGEN_WORLD_VERSION,
                EIGEN_MAJOR_VERSION, EIGEN_MINOR_VERSION);

    elementWise<ZuMMatrixImpl, double>("ZuMMatrixImpl", [](const auto& x) {
        return x.template cast<float>().template cast<double>().matrix();
    });
    elementWise<ZuMMatrixFImpl, float>("ZuMMatrixFImpl",
                                       [](const auto& x) { return x.template cast<float>().matrix(); });
    elementWise<ZuMMatrixHImpl, Eigen::half>("ZuMMatrixHImpl", [](const auto& x) {
        return x.template cast<float>().template cast<Eigen::half>().matrix();
    });
    elementWise<ZuMMatrixBImpl, int8_t>("ZuMMatrixBImpl", [](const auto& x) {
        return x.template cast<int32_t>().template cast<int8_t>().matrix();
    });
    elementWise<ZuSwappingFloatMMatrix, float>(
        "ZuSwappingFloatMMatrix", [](const auto& x) { return x.template cast<float>().matrix(); }, 1);
    elementWise<ZuSwappingHalfMMatrix, Eigen::half>(
        "ZuSwappingHalfMMatrix",
        [](const auto& x) { return x.template cast<float>().template cast<Eigen::half>().matrix(); }, 1);

    kernels();
    product<ZuMMatrixImpl>("ZuMMatrixImpl");
    product<ZuMMatrixFImpl>("ZuMMatrixFImpl");
    product<ZuMMatrixHImpl>("ZuMMatrixHImpl");
    product<ZuMMatrixBImpl>("ZuMMatrixBImpl");
    product<ZuSwappingFloatMMatrix>("ZuSwappingFloatMMatrix", 1);
    return 0;
}
