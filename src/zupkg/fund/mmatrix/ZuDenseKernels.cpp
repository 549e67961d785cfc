#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace zupkg::fund::mmatrix {

namespace {

// Two doubles in one register; the compiler lowers the arithmetic to the
// machine's vector instructions, lane by lane, with the rounding of scalars.
typedef double v2d __attribute__((vector_size(16)));

// The register tile: MR rows of C by NR columns, NR / 2 vectors per row.
constexpr int32_t MR = 4;
constexpr int32_t NR = 6;
// The blocks: KC terms of the sums at a time, MC rows of A and NC columns of B.
constexpr int32_t KC = 256;
constexpr int32_t MC = 96;
constexpr int32_t NC = 1200;

// Small products are not worth the packing.
constexpr int64_t kPackingThreshold = 32 * 32 * 32;

struct AlignedFree {
    void operator()(double* p) const { ::operator delete[](p, std::align_val_t(64)); }
};
using Buffer = std::unique_ptr<double[], AlignedFree>;

Buffer alignedBuffer(size_t n) {
    return Buffer(static_cast<double*>(::operator new[](n * sizeof(double), std::align_val_t(64))));
}

v2d load(const double* p) {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(double* p, v2d v) {
    std::memcpy(p, &v, sizeof v);
}

// A (rows ic .. ic + mc - 1, terms pc .. pc + kc - 1) as strips of MR rows:
// for each term the MR values of the strip, each twice, so that the kernel
// loads a value already spread over both lanes. Rows past the end are 0.
void packA(const double* a, int64_t ars, int64_t acs, int32_t ic, int32_t mc, int32_t pc, int32_t kc,
           double* out) {
    for (int32_t ir = 0; ir < mc; ir += MR) {
        const int32_t mr = std::min(MR, mc - ir);
        for (int32_t kk = 0; kk < kc; ++kk) {
            const double* col = a + (pc + kk) * acs;
            for (int32_t r = 0; r < MR; ++r) {
                const double v = r < mr ? col[(ic + ir + r) * ars] : 0.0;
                out[2 * r] = v;
                out[2 * r + 1] = v;
            }
            out += 2 * MR;
        }
    }
}

// B (terms pc .. pc + kc - 1, columns jc .. jc + nc - 1) as strips of NR
// columns: for each term the NR values of the strip. Columns past the end are 0.
void packB(const double* b, int64_t brs, int64_t bcs, int32_t pc, int32_t kc, int32_t jc, int32_t nc,
           double* out) {
    for (int32_t jr = 0; jr < nc; jr += NR) {
        const int32_t nr = std::min(NR, nc - jr);
        for (int32_t kk = 0; kk < kc; ++kk) {
            const double* row = b + (pc + kk) * brs;
            if (nr == NR && bcs == 1) {
                std::memcpy(out, row + jc + jr, NR * sizeof(double));
            } else {
                for (int32_t c = 0; c < NR; ++c)
                    out[c] = c < nr ? row[(jc + jr + c) * bcs] : 0.0;
            }
            out += NR;
        }
    }
}

// c (MR x NR, rows ldc apart) += the kc terms of the packed strips, each
// element's terms added in order.
void kernel(int32_t kc, const double* ap, const double* bp, double* c, int64_t ldc) {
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
        ap += 2 * MR;
        bp += NR;
    }
    store(c, c00), store(c + 2, c01), store(c + 4, c02);
    store(c + ldc, c10), store(c + ldc + 2, c11), store(c + ldc + 4, c12);
    store(c + 2 * ldc, c20), store(c + 2 * ldc + 2, c21), store(c + 2 * ldc + 4, c22);
    store(c + 3 * ldc, c30), store(c + 3 * ldc + 2, c31), store(c + 3 * ldc + 4, c32);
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

} // namespace

void ZuDenseKernels::product(const double* a, int64_t ars, int64_t acs, const double* b, int64_t brs,
                             int64_t bcs, double* c, int32_t m, int32_t n, int32_t k) {
    if (m <= 0 || n <= 0) return;
    // A product into fewer columns than a tile (a matrix times a vector) reads
    // its rows of a straight through; packing would mostly pad.
    if (static_cast<int64_t>(m) * n * k < kPackingThreshold || n < NR) {
        direct(a, ars, acs, b, brs, bcs, c, m, n, k);
        return;
    }
    // Every sum starts from 0.0 and the blocks of terms follow each other in
    // order, each added onto what the earlier ones left in c.
    std::fill(c, c + static_cast<int64_t>(m) * n, 0.0);
    const int32_t kcMax = std::min(KC, k);
    const int32_t mcMax = std::min(MC, (m + MR - 1) / MR * MR);
    const int32_t ncMax = std::min(NC, (n + NR - 1) / NR * NR);
    Buffer ap = alignedBuffer(static_cast<size_t>(2) * ((mcMax + MR - 1) / MR * MR) * kcMax);
    Buffer bp = alignedBuffer(static_cast<size_t>((ncMax + NR - 1) / NR * NR) * kcMax);
    double tile[MR * NR];
    for (int32_t jc = 0; jc < n; jc += NC) {
        const int32_t nc = std::min(NC, n - jc);
        for (int32_t pc = 0; pc < k; pc += KC) {
            const int32_t kc = std::min(KC, k - pc);
            packB(b, brs, bcs, pc, kc, jc, nc, bp.get());
            for (int32_t ic = 0; ic < m; ic += MC) {
                const int32_t mc = std::min(MC, m - ic);
                packA(a, ars, acs, ic, mc, pc, kc, ap.get());
                for (int32_t jr = 0; jr < nc; jr += NR) {
                    const int32_t nr = std::min(NR, nc - jr);
                    const double* bs = bp.get() + static_cast<int64_t>(jr / NR) * NR * kc;
                    for (int32_t ir = 0; ir < mc; ir += MR) {
                        const int32_t mr = std::min(MR, mc - ir);
                        const double* as = ap.get() + static_cast<int64_t>(ir / MR) * 2 * MR * kc;
                        double* cc = c + static_cast<int64_t>(ic + ir) * n + jc + jr;
                        if (mr == MR && nr == NR) {
                            kernel(kc, as, bs, cc, n);
                            continue;
                        }
                        // An edge tile works on a copy; the padding's results are dropped.
                        std::fill(tile, tile + MR * NR, 0.0);
                        for (int32_t r = 0; r < mr; ++r)
                            std::copy(cc + static_cast<int64_t>(r) * n, cc + static_cast<int64_t>(r) * n + nr,
                                      tile + r * NR);
                        kernel(kc, as, bs, tile, NR);
                        for (int32_t r = 0; r < mr; ++r)
                            std::copy(tile + r * NR, tile + r * NR + nr, cc + static_cast<int64_t>(r) * n);
                    }
                }
            }
        }
    }
}

ZuDenseKernels::Operand ZuDenseKernels::operandOf(const ZuConstMMatrix& m, int32_t rows, int32_t cols) {
    Operand op;
    const ZuDenseStorage s = ZuAbstMMatrix::denseStorageOf(m);
    if (s.kind == ZuDenseKind::Double && s.covers(rows, cols)) {
        op.data = static_cast<const double*>(s.data);
        op.rowStep = s.rowStep;
        op.colStep = s.colStep;
        return op;
    }
    op.copy.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    double* out = op.copy.data();
    withReader(m, rows, cols, [&](auto r) {
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j)
                *out++ = r.get(i, j);
    });
    op.data = op.copy.data();
    op.rowStep = cols;
    op.colStep = 1;
    return op;
}

} // namespace zupkg::fund::mmatrix
