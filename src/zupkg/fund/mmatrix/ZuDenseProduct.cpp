// The blocked double product and its inner kernels: a portable one written
// over two-lane vectors, and AVX2 and AVX-512 ones chosen at run time where
// the processor has them. Every kernel vectorises across the columns of the
// result and adds the terms of each element in k order, a multiply and then
// an add, never a fused multiply-add, so all of them give the plain triple
// loop's results bit for bit.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zupkg::fund::mmatrix {

namespace {

// The inner kernel: c (mr x nr, rows ldc apart) += the kc terms of the
// packed strips, each element's terms added in order.
using MicroKernel = void (*)(int32_t kc, const double* ap, const double* bp, double* c, int64_t ldc);

// How a kernel wants its operands: tiles of mr rows by nr columns, each
// value of a packed aCopies times in a row (so that a kernel may load it
// already spread over its lanes), and the blocks that keep the packed
// operands in cache: kc terms at a time, mc rows of a and nc columns of b.
struct KernelShape {
    int32_t mr, nr, aCopies;
    int32_t kc, mc, nc;
    MicroKernel kernel;
};

// The largest tile of any kernel, for the copies of edge tiles.
constexpr int32_t kMaxTile = 16 * 32;

// Small products are not worth the packing.
constexpr int64_t kPackingThreshold = 32 * 32 * 32;

struct AlignedFree {
    void operator()(double* p) const { ::operator delete[](p, std::align_val_t(64)); }
};
using Buffer = std::unique_ptr<double[], AlignedFree>;

Buffer alignedBuffer(size_t n) {
    return Buffer(static_cast<double*>(::operator new[](n * sizeof(double), std::align_val_t(64))));
}

// ---- The portable kernel: 4 x 6 tiles over two-lane vectors, which the
// compiler lowers lane by lane with the rounding of scalars.

typedef double v2d __attribute__((vector_size(16)));

v2d load(const double* p) {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(double* p, v2d v) {
    std::memcpy(p, &v, sizeof v);
}

void portableKernel(int32_t kc, const double* ap, const double* bp, double* c, int64_t ldc) {
    v2d c00 = load(c), c01 = load(c + 2), c02 = load(c + 4);
    v2d c10 = load(c + ldc), c11 = load(c + ldc + 2), c12 = load(c + ldc + 4);
    v2d c20 = load(c + 2 * ldc), c21 = load(c + 2 * ldc + 2), c22 = load(c + 2 * ldc + 4);
    v2d c30 = load(c + 3 * ldc), c31 = load(c + 3 * ldc + 2), c32 = load(c + 3 * ldc + 4);
    for (int32_t kk = 0; kk < kc; ++kk) {
        const v2d b0 = load(bp), b1 = load(bp + 2), b2 = load(bp + 4);
        v2d a = load(ap);
        c00 = c00 + b0 * a;
        c01 = c01 + b1 * a;
        c02 = c02 + b2 * a;
        a = load(ap + 2);
        c10 = c10 + b0 * a;
        c11 = c11 + b1 * a;
        c12 = c12 + b2 * a;
        a = load(ap + 4);
        c20 = c20 + b0 * a;
        c21 = c21 + b1 * a;
        c22 = c22 + b2 * a;
        a = load(ap + 6);
        c30 = c30 + b0 * a;
        c31 = c31 + b1 * a;
        c32 = c32 + b2 * a;
        ap += 8;
        bp += 6;
    }
    store(c, c00), store(c + 2, c01), store(c + 4, c02);
    store(c + ldc, c10), store(c + ldc + 2, c11), store(c + ldc + 4, c12);
    store(c + 2 * ldc, c20), store(c + 2 * ldc + 2, c21), store(c + 2 * ldc + 4, c22);
    store(c + 3 * ldc, c30), store(c + 3 * ldc + 2, c31), store(c + 3 * ldc + 4, c32);
}

constexpr KernelShape kPortable{4, 6, 2, 256, 96, 1200, portableKernel};

#if defined(__x86_64__)

// ---- The vector kernels: MR rows by NV vectors of columns, each term a
// broadcast of a's value, a multiply by b's vector and an add onto the
// running sum. The multiply and the add stay separate instructions (the
// build never contracts them, and the AVX2 kernel's target has no FMA).

template <int MR, int NV>
__attribute__((target("avx2"))) void avx2Kernel(int32_t kc, const double* ap, const double* bp, double* c,
                                                int64_t ldc) {
    __m256d acc[MR][NV];
#pragma GCC unroll 16
    for (int r = 0; r < MR; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v)
            acc[r][v] = _mm256_loadu_pd(c + r * ldc + 4 * v);
    for (int32_t kk = 0; kk < kc; ++kk) {
        __m256d b[NV];
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v)
            b[v] = _mm256_load_pd(bp + 4 * v);
#pragma GCC unroll 16
        for (int r = 0; r < MR; ++r) {
            const __m256d a = _mm256_broadcast_sd(ap + r);
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v)
                acc[r][v] = _mm256_add_pd(acc[r][v], _mm256_mul_pd(b[v], a));
        }
        ap += MR;
        bp += 4 * NV;
    }
#pragma GCC unroll 16
    for (int r = 0; r < MR; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v)
            _mm256_storeu_pd(c + r * ldc + 4 * v, acc[r][v]);
}

template <int MR, int NV>
__attribute__((target("avx512f"))) void avx512Kernel(int32_t kc, const double* ap, const double* bp,
                                                     double* c, int64_t ldc) {
    __m512d acc[MR][NV];
#pragma GCC unroll 16
    for (int r = 0; r < MR; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v)
            acc[r][v] = _mm512_loadu_pd(c + r * ldc + 8 * v);
    for (int32_t kk = 0; kk < kc; ++kk) {
        __m512d b[NV];
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v)
            b[v] = _mm512_load_pd(bp + 8 * v);
#pragma GCC unroll 16
        for (int r = 0; r < MR; ++r) {
            const __m512d a = _mm512_set1_pd(ap[r]);
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v)
                acc[r][v] = _mm512_add_pd(acc[r][v], _mm512_mul_pd(b[v], a));
        }
        ap += MR;
        bp += 8 * NV;
    }
#pragma GCC unroll 16
    for (int r = 0; r < MR; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v)
            _mm512_storeu_pd(c + r * ldc + 8 * v, acc[r][v]);
}

// 12 sums of 4 lanes, 2 vectors of b, the broadcast and a product: the 16
// registers. A strip of b (kc x 8) stays in the first-level cache.
constexpr KernelShape kAvx2{6, 8, 1, 256, 120, 2400, avx2Kernel<6, 2>};
// 24 sums of 8 lanes out of 32 registers.
constexpr KernelShape kAvx512{8, 24, 1, 128, 192, 2400, avx512Kernel<8, 3>};

#endif

const KernelShape& shapeOf(ZuDenseKernels::ProductKernel kernel) {
    switch (kernel) {
#if defined(__x86_64__)
    case ZuDenseKernels::ProductKernel::Avx2:
        return kAvx2;
    case ZuDenseKernels::ProductKernel::Avx512:
        return kAvx512;
#endif
    default:
        return kPortable;
    }
}

// The fastest kernel, found once.
ZuDenseKernels::ProductKernel best() {
    static const ZuDenseKernels::ProductKernel kernel = ZuDenseKernels::productKernels().back();
    return kernel;
}

// A (rows ic .. ic + mc - 1, terms pc .. pc + kc - 1) as strips of mr rows:
// for each term the mr values of the strip, each `copies` times. Rows past
// the end are 0.
void packA(const KernelShape& shape, const double* a, int64_t ars, int64_t acs, int32_t ic, int32_t mc,
           int32_t pc, int32_t kc, double* out) {
    const int32_t mrMax = shape.mr, copies = shape.aCopies;
    for (int32_t ir = 0; ir < mc; ir += mrMax) {
        const int32_t mr = std::min(mrMax, mc - ir);
        for (int32_t kk = 0; kk < kc; ++kk) {
            const double* col = a + (pc + kk) * acs;
            for (int32_t r = 0; r < mrMax; ++r) {
                const double v = r < mr ? col[(ic + ir + r) * ars] : 0.0;
                for (int32_t x = 0; x < copies; ++x)
                    *out++ = v;
            }
        }
    }
}

// B (terms pc .. pc + kc - 1, columns jc .. jc + nc - 1) as strips of nr
// columns: for each term the nr values of the strip. Columns past the end are 0.
void packB(const KernelShape& shape, const double* b, int64_t brs, int64_t bcs, int32_t pc, int32_t kc,
           int32_t jc, int32_t nc, double* out) {
    const int32_t nrMax = shape.nr;
    for (int32_t jr = 0; jr < nc; jr += nrMax) {
        const int32_t nr = std::min(nrMax, nc - jr);
        for (int32_t kk = 0; kk < kc; ++kk) {
            const double* row = b + (pc + kk) * brs;
            if (nr == nrMax && bcs == 1) {
                std::memcpy(out, row + jc + jr, static_cast<size_t>(nrMax) * sizeof(double));
            } else {
                for (int32_t c = 0; c < nrMax; ++c)
                    out[c] = c < nr ? row[(jc + jr + c) * bcs] : 0.0;
            }
            out += nrMax;
        }
    }
}

// The plain loop, for products too small to pack.
void direct(const double* a, int64_t ars, int64_t acs, const double* b, int64_t brs, int64_t bcs, double* c,
            int32_t m, int32_t n, int32_t k) {
    for (int32_t i = 0; i < m; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            double s = 0.0;
            for (int32_t kk = 0; kk < k; ++kk)
                s = s + b[kk * brs + j * bcs] * a[i * ars + kk * acs];
            c[static_cast<int64_t>(i) * n + j] = s;
        }
    }
}

int32_t roundUp(int32_t x, int32_t step) {
    return (x + step - 1) / step * step;
}

void blocked(const KernelShape& shape, const double* a, int64_t ars, int64_t acs, const double* b,
             int64_t brs, int64_t bcs, double* c, int32_t m, int32_t n, int32_t k) {
    const int32_t MR = shape.mr, NR = shape.nr, KC = shape.kc, MC = shape.mc, NC = shape.nc;
    // Every sum starts from 0.0 and the blocks of terms follow each other in
    // order, each added onto what the earlier ones left in c.
    std::fill(c, c + static_cast<int64_t>(m) * n, 0.0);
    const int32_t kcMax = std::min(KC, k);
    const int32_t mcMax = std::min(MC, roundUp(m, MR));
    const int32_t ncMax = std::min(NC, roundUp(n, NR));
    Buffer ap = alignedBuffer(static_cast<size_t>(shape.aCopies) * roundUp(mcMax, MR) * kcMax);
    Buffer bp = alignedBuffer(static_cast<size_t>(roundUp(ncMax, NR)) * kcMax);
    alignas(64) double tile[kMaxTile];
    for (int32_t jc = 0; jc < n; jc += NC) {
        const int32_t nc = std::min(NC, n - jc);
        for (int32_t pc = 0; pc < k; pc += KC) {
            const int32_t kc = std::min(KC, k - pc);
            packB(shape, b, brs, bcs, pc, kc, jc, nc, bp.get());
            for (int32_t ic = 0; ic < m; ic += MC) {
                const int32_t mc = std::min(MC, m - ic);
                packA(shape, a, ars, acs, ic, mc, pc, kc, ap.get());
                for (int32_t jr = 0; jr < nc; jr += NR) {
                    const int32_t nr = std::min(NR, nc - jr);
                    const double* bs = bp.get() + static_cast<int64_t>(jr / NR) * NR * kc;
                    for (int32_t ir = 0; ir < mc; ir += MR) {
                        const int32_t mr = std::min(MR, mc - ir);
                        const double* as = ap.get() + static_cast<int64_t>(ir / MR) * shape.aCopies * MR * kc;
                        double* cc = c + static_cast<int64_t>(ic + ir) * n + jc + jr;
                        if (mr == MR && nr == NR) {
                            shape.kernel(kc, as, bs, cc, n);
                            continue;
                        }
                        // An edge tile works on a copy; the padding's results are dropped.
                        std::fill(tile, tile + MR * NR, 0.0);
                        for (int32_t r = 0; r < mr; ++r)
                            std::copy(cc + static_cast<int64_t>(r) * n, cc + static_cast<int64_t>(r) * n + nr,
                                      tile + r * NR);
                        shape.kernel(kc, as, bs, tile, NR);
                        for (int32_t r = 0; r < mr; ++r)
                            std::copy(tile + r * NR, tile + r * NR + nr, cc + static_cast<int64_t>(r) * n);
                    }
                }
            }
        }
    }
}

} // namespace

const char* ZuDenseKernels::nameOf(ProductKernel kernel) {
    return jsem::nameOf(kernel);
}

std::vector<ZuDenseKernels::ProductKernel> ZuDenseKernels::productKernels() {
    return jsem::runnableLevels();
}

void ZuDenseKernels::product(const double* a, int64_t ars, int64_t acs, const double* b, int64_t brs,
                             int64_t bcs, double* c, int32_t m, int32_t n, int32_t k) {
    product(a, ars, acs, b, brs, bcs, c, m, n, k, best());
}

void ZuDenseKernels::product(const double* a, int64_t ars, int64_t acs, const double* b, int64_t brs,
                             int64_t bcs, double* c, int32_t m, int32_t n, int32_t k, ProductKernel kernel) {
    if (!jsem::runs(kernel))
        throw jsem::UnsupportedOperation(std::string("this processor has no ") + nameOf(kernel) +
                                         " instructions for the product");
    if (m <= 0 || n <= 0) return;
    const KernelShape& shape = shapeOf(kernel);
    // A product into fewer columns than a tile (a matrix times a vector) reads
    // its rows of a straight through; packing would mostly pad.
    if (static_cast<int64_t>(m) * n * k < kPackingThreshold || n < kPortable.nr) {
        direct(a, ars, acs, b, brs, bcs, c, m, n, k);
        return;
    }
    blocked(shape, a, ars, acs, b, brs, bcs, c, m, n, k);
}

} // namespace zupkg::fund::mmatrix
