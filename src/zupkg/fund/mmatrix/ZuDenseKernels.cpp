/*
 * Hands out a matrix's elements as 64-bit reals: double storage that covers the corner is borrowed
 * in place, anything else is read into a row-major copy.
 */
#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"

namespace zupkg::fund::mmatrix {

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
    // Points into this Operand's own vector, so it survives a move, whereas a copied Operand would
    // still point into the source's buffer.
    op.data = op.copy.data();
    op.rowStep = cols;
    op.colStep = 1;
    return op;
}

} // namespace zupkg::fund::mmatrix
