#include "zupkg/tk/ImageFilter/ZuConvolutionKernels.hpp"

#include <cmath>

#include "jsem/Casts.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zupkg::tk::ImageFilter {

namespace {

using Kernel = ZuConvolutionKernels::Kernel;

thread_local std::optional<Kernel> chosen;

// One output's sum, the order of every loop's last outputs.
inline double sumOne(const double* const* rows, const double* w, int32_t taps, int32_t x) {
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

// ---- The vector loops: V vectors of outputs summed over every tap, each
// term a load of the tap's row, a multiply by the broadcast weight and an
// add onto the running sum. The multiply and the add stay separate
// instructions (the build never contracts them, and the AVX2 target has no
// FMA); the sums start from 0 as the plain loop's do.

template <int V>
[[gnu::target("avx2")]] inline void blockAvx2(const double* const* rows, const double* w, int32_t taps,
                                              double* out, int32_t x) {
    __m256d acc[V];
#pragma GCC unroll 12
    for (int v = 0; v < V; ++v)
        acc[v] = _mm256_setzero_pd();
    for (int32_t t = 0; t < taps; ++t) {
        const double* r = rows[t] + x;
        const __m256d wt = _mm256_broadcast_sd(w + t);
#pragma GCC unroll 12
        for (int v = 0; v < V; ++v)
            acc[v] = _mm256_add_pd(acc[v], _mm256_mul_pd(_mm256_loadu_pd(r + 4 * v), wt));
    }
#pragma GCC unroll 12
    for (int v = 0; v < V; ++v)
        _mm256_storeu_pd(out + x + 4 * v, acc[v]);
}

[[gnu::target("avx2")]] void avx2(const double* const* rows, const double* w, int32_t taps, double* out,
                                  int32_t n) {
    int32_t x = 0;
    // Twelve sums in flight, which the sixteen registers just hold, keep
    // the adders busiest; shorter blocks for what is left of the row.
    for (; x + 48 <= n; x += 48)
        blockAvx2<12>(rows, w, taps, out, x);
    for (; x + 16 <= n; x += 16)
        blockAvx2<4>(rows, w, taps, out, x);
    for (; x + 4 <= n; x += 4)
        blockAvx2<1>(rows, w, taps, out, x);
    for (; x < n; ++x)
        out[x] = sumOne(rows, w, taps, x);
}

template <int V>
[[gnu::target("avx512f")]] inline void blockAvx512(const double* const* rows, const double* w, int32_t taps,
                                                   double* out, int32_t x) {
    __m512d acc[V];
#pragma GCC unroll 12
    for (int v = 0; v < V; ++v)
        acc[v] = _mm512_setzero_pd();
    for (int32_t t = 0; t < taps; ++t) {
        const double* r = rows[t] + x;
        const __m512d wt = _mm512_set1_pd(w[t]);
#pragma GCC unroll 12
        for (int v = 0; v < V; ++v)
            acc[v] = _mm512_add_pd(acc[v], _mm512_mul_pd(_mm512_loadu_pd(r + 8 * v), wt));
    }
#pragma GCC unroll 12
    for (int v = 0; v < V; ++v)
        _mm512_storeu_pd(out + x + 8 * v, acc[v]);
}

[[gnu::target("avx512f")]] void avx512(const double* const* rows, const double* w, int32_t taps, double* out,
                                       int32_t n) {
    int32_t x = 0;
    for (; x + 96 <= n; x += 96)
        blockAvx512<12>(rows, w, taps, out, x);
    for (; x + 32 <= n; x += 32)
        blockAvx512<4>(rows, w, taps, out, x);
    for (; x + 8 <= n; x += 8)
        blockAvx512<1>(rows, w, taps, out, x);
    for (; x < n; ++x)
        out[x] = sumOne(rows, w, taps, x);
}

#endif

bool runs(Kernel kernel) {
    switch (kernel) {
    case Kernel::Portable:
        return true;
#if defined(__x86_64__)
    case Kernel::Avx2:
        return __builtin_cpu_supports("avx2");
    case Kernel::Avx512:
        return __builtin_cpu_supports("avx512f");
#endif
    default:
        return false;
    }
}

Kernel fastest() {
    static const Kernel kernel = ZuConvolutionKernels::kernels().back();
    return kernel;
}

} // namespace

const char* ZuConvolutionKernels::nameOf(Kernel kernel) {
    switch (kernel) {
    case Kernel::Avx2:
        return "AVX2";
    case Kernel::Avx512:
        return "AVX-512";
    default:
        return "portable";
    }
}

std::vector<ZuConvolutionKernels::Kernel> ZuConvolutionKernels::kernels() {
    std::vector<Kernel> out;
    for (Kernel kernel : {Kernel::Portable, Kernel::Avx2, Kernel::Avx512})
        if (runs(kernel)) out.push_back(kernel);
    return out;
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

// Cloned for AVX2, whose rounding instruction makes both roundings inline.
[[gnu::target_clones("avx2", "default")]] void ZuConvolutionKernels::rintRow(const double* in, int32_t* out,
                                                                             int32_t n) {
    for (int32_t x = 0; x < n; ++x)
        out[x] = jsem::d2i(std::nearbyint(in[x]));
}

[[gnu::target_clones("avx2", "default")]] void ZuConvolutionKernels::halfUpRow(const double* in, int32_t* out,
                                                                               int32_t n) {
    for (int32_t x = 0; x < n; ++x)
        out[x] = jsem::l2i(jsem::d2l(std::floor(in[x] + 0.5)));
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
