/*
 * Forwards each operation to the wrapped matrix with rows and columns exchanged where they matter.
 * Access goes through target(), which turns an empty pointer into NullReference, except in
 * shallowCopy and writeSerial, which hand on the pointer itself.
 */
#include "zupkg/fund/mmatrix/ZuTransposedMMatrix.hpp"

#include <utility>

namespace zupkg::fund::mmatrix {

ZuMMatrix& ZuTransposedMMatrix::target() const {
    if (!mtx) throw jsem::NullReference("the transposed view wraps no matrix");
    return *mtx;
}

void ZuTransposedMMatrix::clear() {
    ZuAbstMMatrix::clear();
    target().clear();
}

ZuDenseStorage ZuTransposedMMatrix::denseStorage() const {
    ZuDenseStorage s = denseStorageOf(target());
    // Exchanging the steps is enough to transpose: steps 3 and 1 become 1 and 3, so view element
    // (2, 1) lies at 2 * 1 + 1 * 3 = 5, where the wrapped (1, 2) is.
    std::swap(s.rowStep, s.colStep);
    return s;
}

const void* ZuTransposedMMatrix::storageIdentity() const {
    return storageIdentityOf(target());
}

std::shared_ptr<ZuAbstMMatrix> ZuTransposedMMatrix::shallowCopy() const {
    return std::make_shared<ZuTransposedMMatrix>(mtx);
}

void ZuTransposedMMatrix::checkElementWrites(int32_t rows, int32_t cols) const {
    checkElementWritesOf(target(), cols, rows);
}

void ZuTransposedMMatrix::checkReadShape(int32_t rows, int32_t cols) {
    if (rows != isize() || cols != jsize()) throw ZuMMatrixException::sizeMismatch();
    checkElementWrites(rows, cols);
}

void ZuTransposedMMatrix::writeSerial(jsem::SerialWriter& out) const {
    out.writeValue(mtx);
}

} // namespace zupkg::fund::mmatrix
