#include "zupkg/tk/ImageFilter/ZuConvolutionKernels.hpp"

#include <cmath>
#include <cstring>

#include "jsem/Casts.hpp"

namespace zupkg::tk::ImageFilter {

namespace {

using Kernel = ZuConvolutionKernels::Kernel;

thread_local std::optional<Kernel> chosen;

// One output's sum, the order of every loop's last outputs.
[[gnu::always_inline]] inline double sumOne(const double* const* rows, const double* w, int32_t taps,
                                            int32_t x) {
    double s = 0.0;
    for (int32_t t = 0; t < taps; ++t)
        s = s + rows[t][x] * w[t];
    return s;
}

// Eight sums at a time in a local block, which the compiler keeps in
// registers on any processor.
void portable(const double* const* rows, const double* w, int32_t taps, double* out, int32_t n) {
    constexpr int32_t B = 8;
    int32_t x = 0;
    for (; x + B <= n; x += B) {
        double acc[B] = {};
        for (int32_t t = 0; t < taps; ++t) {
            const double* r = rows[t] + x;
            const double wt = w[t];
            for (int32_t b = 0; b < B; ++b)
                acc[b] = acc[b] + r[b] * wt;
        }
        for (int32_t b = 0; b < B; ++b)
            out[x + b] = acc[b];
    }
    for (; x < n; ++x)
        out[x] = sumOne(rows, w, taps, x);
}

#if defined(__x86_64__)

// ---- The vector loops: V vectors of L sums each, summed over every tap,
// each term a load of the tap's row, a multiply by the weight in every lane
// and an add onto the running sum. Written once over the compiler's vector
// types and always inlined into a function of each instruction set, which
// makes the code of that set. The multiply and the add stay separate
// instructions (the build never contracts them, and the AVX2 target has no
// FMA); the sums start from 0 as the plain loop's do.

template <int L> using Lanes [[gnu::vector_size(8 * L)]] = double;

template <int L, int V>
[[gnu::always_inline]] inline void block(const double* const* rows, const double* w, int32_t taps,
                                         double* out, int32_t x) {
    Lanes<L> acc[V];
#pragma GCC unroll 12
    for (int v = 0; v < V; ++v)
        acc[v] = Lanes<L>{};
    for (int32_t t = 0; t < taps; ++t) {
        const double* r = rows[t] + x;
        Lanes<L> wt;
        for (int l = 0; l < L; ++l)
            wt[l] = w[t];
#pragma GCC unroll 12
        for (int v = 0; v < V; ++v) {
            Lanes<L> in;
            std::memcpy(&in, r + L * v, sizeof in);
            acc[v] = acc[v] + in * wt;
        }
    }
#pragma GCC unroll 12
    for (int v = 0; v < V; ++v)
        std::memcpy(out + x + L * v, &acc[v], sizeof acc[v]);
}

// Twelve vectors of sums in flight, which sixteen registers just hold, keep
// the adders busiest; shorter blocks for what is left of the row, then one
// sum at a time.
template <int L>
[[gnu::always_inline]] inline void rowOf(const double* const* rows, const double* w, int32_t taps,
                                         double* out, int32_t n) {
    int32_t x = 0;
    for (; x + 12 * L <= n; x += 12 * L)
        block<L, 12>(rows, w, taps, out, x);
    for (; x + 4 * L <= n; x += 4 * L)
        block<L, 4>(rows, w, taps, out, x);
    for (; x + L <= n; x += L)
        block<L, 1>(rows, w, taps, out, x);
    for (; x < n; ++x)
        out[x] = sumOne(rows, w, taps, x);
}

[[gnu::target("avx2")]] void avx2(const double* const* rows, const double* w, int32_t taps, double* out,
                                  int32_t n) {
    rowOf<4>(rows, w, taps, out, n);
}

[[gnu::target("avx512f")]] void avx512(const double* const* rows, const double* w, int32_t taps, double* out,
                                       int32_t n) {
    rowOf<8>(rows, w, taps, out, n);
}

#endif

Kernel fastest() {
    static const Kernel kernel = ZuConvolutionKernels::kernels().back();
    return kernel;
}

} // namespace

const char* ZuConvolutionKernels::nameOf(Kernel kernel) {
    return jsem::nameOf(kernel);
}

std::vector<ZuConvolutionKernels::Kernel> ZuConvolutionKernels::kernels() {
    return jsem::runnableLevels();
}

ZuConvolutionKernels::Kernel ZuConvolutionKernels::current() {
    return chosen ? *chosen : fastest();
}

ZuConvolutionKernels::Using::Using(Kernel kernel) : previous_(chosen) {
    chosen = kernel;
}

ZuConvolutionKernels::Using::~Using() {
    chosen = previous_;
}

void ZuConvolutionKernels::sumTaps(const double* const* rows, const double* w, int32_t taps, double* out,
                                   int32_t n) {
    sumTaps(rows, w, taps, out, n, current());
}

void ZuConvolutionKernels::sumTaps(const double* const* rows, const double* w, int32_t taps, double* out,
                                   int32_t n, Kernel kernel) {
    switch (kernel) {
#if defined(__x86_64__)
    case Kernel::Avx2:
        avx2(rows, w, taps, out, n);
        return;
    case Kernel::Avx512:
        avx512(rows, w, taps, out, n);
        return;
#endif
    default:
        portable(rows, w, taps, out, n);
    }
}

namespace {

// Inlined into the AVX2 forms below as well, where the rounding is one
// instruction.
[[gnu::always_inline]] inline void rintLoop(const double* in, int32_t* out, int32_t n) {
    for (int32_t x = 0; x < n; ++x)
        out[x] = jsem::d2i(std::nearbyint(in[x]));
}

[[gnu::always_inline]] inline void halfUpLoop(const double* in, int32_t* out, int32_t n) {
    for (int32_t x = 0; x < n; ++x)
        out[x] = jsem::l2i(jsem::d2l(std::floor(in[x] + 0.5)));
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void rintLoopAvx2(const double* in, int32_t* out, int32_t n) {
    rintLoop(in, out, n);
}

[[gnu::target("avx2")]] void halfUpLoopAvx2(const double* in, int32_t* out, int32_t n) {
    halfUpLoop(in, out, n);
}

bool roundsWithAvx2() {
    static const bool yes = jsem::runs(jsem::VectorLevel::Avx2);
    return yes;
}
#endif

} // namespace

void ZuConvolutionKernels::rintRow(const double* in, int32_t* out, int32_t n) {
#if defined(__x86_64__)
    if (roundsWithAvx2()) return rintLoopAvx2(in, out, n);
#endif
    rintLoop(in, out, n);
}

void ZuConvolutionKernels::halfUpRow(const double* in, int32_t* out, int32_t n) {
#if defined(__x86_64__)
    if (roundsWithAvx2()) return halfUpLoopAvx2(in, out, n);
#endif
    halfUpLoop(in, out, n);
}

void ZuConvolutionKernels::Taps::add(int32_t row, int32_t dx, double w) {
    row_.push_back(row);
    dx_.push_back(dx);
    w_.push_back(w);
    at_.push_back(nullptr);
}

void ZuConvolutionKernels::Taps::sum(const double* const* rows, double* out, int32_t n) {
    for (size_t t = 0; t < w_.size(); ++t)
        at_[t] = rows[row_[t]] + dx_[t];
    sumTaps(at_.data(), w_.data(), size(), out, n);
}

} // namespace zupkg::tk::ImageFilter
