/*
 * Reads and writes a matrix through two index maps, so that exchanging rows or columns only swaps
 * map entries. An access turns each view index into a matrix index in mapped(), which also checks
 * its range, and then goes to target(). completePivoting() compares and exchanges through the same
 * maps, so each of its steps sees the order left by the one before.
 */
#include "zupkg/tk/Stdlib/ZuRowColExchangableMMatrix.hpp"

#include <cmath>
#include <numeric>
#include <string>
#include <utility>

#include "jsem/Failure.hpp"

namespace zupkg::tk::Stdlib {

namespace {

ZuRowColExchangableMMatrix::Map identity(int32_t n) {
    auto m = std::make_shared<std::vector<int32_t>>(static_cast<size_t>(n > 0 ? n : 0));
    std::iota(m->begin(), m->end(), 0);
    return m;
}

} // namespace

ZuRowColExchangableMMatrix::ZuRowColExchangableMMatrix(std::shared_ptr<ZuMMatrix> matrix)
    : mtx0(std::move(matrix)) {
    i0 = identity(target().isize());
    j0 = identity(target().jsize());
}

fund::mmatrix::ZuMMatrix& ZuRowColExchangableMMatrix::target() const {
    if (!mtx0) throw jsem::NullReference("the view has no matrix");
    return *mtx0;
}

int32_t ZuRowColExchangableMMatrix::mapped(const std::vector<int32_t>& map, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(map.size()))
        throw jsem::IndexError("Index " + std::to_string(index) + " out of bounds for length " +
                               std::to_string(map.size()));
    return map[static_cast<size_t>(index)];
}

void ZuRowColExchangableMMatrix::clear() {
    _isize = 0;
    _jsize = 0;
    target().clear();
}

double ZuRowColExchangableMMatrix::getValue(int32_t i, int32_t j) const {
    return target().getValue(mapped(*i0, i), mapped(*j0, j));
}

void ZuRowColExchangableMMatrix::setValue(int32_t i, int32_t j, double v) {
    target().setValue(mapped(*i0, i), mapped(*j0, j), v);
}

int32_t ZuRowColExchangableMMatrix::isize() const {
    return target().isize();
}
int32_t ZuRowColExchangableMMatrix::jsize() const {
    return target().jsize();
}

int32_t ZuRowColExchangableMMatrix::originalI(int32_t row) const {
    return mapped(*i0, row);
}
int32_t ZuRowColExchangableMMatrix::originalJ(int32_t col) const {
    return mapped(*j0, col);
}

void ZuRowColExchangableMMatrix::exchangeI(int32_t a, int32_t b) {
    // Called for the bounds check alone; both indices are checked before the swap, so a bad one
    // throws with the map unchanged.
    mapped(*i0, a);
    mapped(*i0, b);
    std::swap((*i0)[static_cast<size_t>(a)], (*i0)[static_cast<size_t>(b)]);
}

void ZuRowColExchangableMMatrix::exchangeJ(int32_t a, int32_t b) {
    mapped(*j0, a);
    mapped(*j0, b);
    std::swap((*j0)[static_cast<size_t>(a)], (*j0)[static_cast<size_t>(b)]);
}

void ZuRowColExchangableMMatrix::completePivoting() {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    const int32_t n = std::min(rows, cols);
    for (int32_t i = 0; i < n; ++i) {
        // Column by column, the first largest element off the diagonal wins.
        double best = -1.0;
        int32_t bk = -1;
        int32_t bj = -1;
        for (int32_t j = i; j < cols; ++j) {
            for (int32_t k = i; k < rows; ++k) {
                if (k == i && j == i) continue;
                const double v = std::abs(getValue(k, j));
                if (v > best) {
                    best = v;
                    bk = k;
                    bj = j;
                }
            }
        }
        // Equal magnitudes leave the diagonal as it is, and bk stays -1 when no other element is
        // left, as at the last step of a square matrix. For rows (1 2), (3 4) the first step finds
        // 4 at (1, 1) and swaps rows and columns, giving (4 3), (2 1).
        if (bk >= 0 && best > std::abs(getValue(i, i))) {
            exchangeI(bk, i);
            exchangeJ(bj, i);
        }
    }
}

void ZuRowColExchangableMMatrix::completePivoting(ZuRowColExchangableMMatrix& A,
                                                  ZuRowColExchangableMMatrix& x,
                                                  ZuRowColExchangableMMatrix& b) {
    A.completePivoting();
    // Column j of A now stands for unknown j0[j] and row i for equation i0[i], so x must follow
    // A's columns and b its rows for A x = b to keep its meaning.
    x.i0 = A.j0;
    b.i0 = A.i0;
}

void ZuRowColExchangableMMatrix::writeSerial(jsem::SerialWriter&) const {
    throw jsem::UnsupportedOperation();
}

std::shared_ptr<fund::mmatrix::ZuAbstMMatrix> ZuRowColExchangableMMatrix::shallowCopy() const {
    auto copy = std::make_shared<ZuRowColExchangableMMatrix>(mtx0);
    // Copies of the current maps replace the identity maps set by the constructor, so exchanges in
    // either view leave the other alone, while both still write to the same matrix.
    copy->i0 = std::make_shared<std::vector<int32_t>>(*i0);
    copy->j0 = std::make_shared<std::vector<int32_t>>(*j0);
    return copy;
}

} // namespace zupkg::tk::Stdlib
