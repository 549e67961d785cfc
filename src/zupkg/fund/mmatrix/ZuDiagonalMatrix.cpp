/*
 * Stores one double per row and maps every element operation onto that array. The constructors and
 * the makeMMatrix forms pass through makeZeroed, which sets the size and a zero diagonal, and then
 * copy in the source's elements (i, i). Later element access by index goes through slot, which
 * checks storage and range. The size, the values and the has-storage flag change together, so code
 * that replaces one must replace all three. The sort and the serial form work on the same array.
 */
#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "jsem/DataStream.hpp"

#include <algorithm>
#include <string>

namespace zupkg::fund::mmatrix {

ZuDiagonalMatrix::ZuDiagonalMatrix(int32_t isize, int32_t jsize) {
    makeMMatrix(isize, jsize);
}

ZuDiagonalMatrix::ZuDiagonalMatrix(int32_t isize, int32_t jsize, const std::vector<double>& values) {
    makeFromValues(isize, jsize, values);
}

ZuDiagonalMatrix::ZuDiagonalMatrix(const ZuConstMMatrix& other) {
    makeFromMatrix(other);
}

ZuDiagonalMatrix::ZuDiagonalMatrix(const std::vector<std::vector<double>>& rows) {
    makeFromRows(rows);
}

// The new array is built before any member changes, so a failed allocation leaves the old matrix
// intact.
void ZuDiagonalMatrix::makeZeroed(int32_t size) {
    std::vector<double> fresh(static_cast<size_t>(storageLength(size, 1)));
    _size = size;
    _value = std::move(fresh);
    _hasValue = true;
}

// The stride is jsize, not the matrix's own size: with isize 2 and jsize 3 the diagonal comes from
// values[0] and values[4]. Rows at or past jsize keep the zero from makeZeroed.
void ZuDiagonalMatrix::makeFromValues(int32_t isize, int32_t jsize, const std::vector<double>& values) {
    makeZeroed(isize);
    const auto n = static_cast<int64_t>(values.size());
    for (int32_t i = 0; i < isize && i < jsize; ++i) {
        // Widened to 64 bits before multiplying, since i * jsize can exceed the 32-bit range.
        const int64_t p = static_cast<int64_t>(i) * jsize + i;
        if (p >= n) raiseIndex(p, n);
        setValue(i, i, values[static_cast<size_t>(p)]);
    }
}

// A 3 x 2 source gives a 3 x 3 matrix whose element (2, 2) stays 0.
void ZuDiagonalMatrix::makeFromMatrix(const ZuConstMMatrix& other) {
    const int32_t rows = other.isize();
    const int32_t cols = other.jsize();
    makeZeroed(rows);
    for (int32_t i = 0; i < rows && i < cols; ++i)
        _value[static_cast<size_t>(i)] = other.getValue(i, i);
}

// The width comes from row 0 alone, so each later row is checked against its own length before its
// diagonal element is read.
template <class R> void ZuDiagonalMatrix::makeFromRows(const std::vector<std::vector<R>>& rows) {
    if (rows.empty()) raiseIndex(0, 0);
    const auto n = static_cast<int32_t>(rows.size());
    const auto width = static_cast<int32_t>(rows[0].size());
    makeZeroed(n);
    for (int32_t i = 0; i < n && i < width; ++i) {
        const std::vector<R>& row = rows[static_cast<size_t>(i)];
        if (static_cast<size_t>(i) >= row.size()) raiseIndex(i, static_cast<int64_t>(row.size()));
        _value[static_cast<size_t>(i)] = static_cast<double>(row[static_cast<size_t>(i)]);
    }
}

void ZuDiagonalMatrix::makeMMatrix(int32_t isize, int32_t jsize) {
    (void)jsize;
    makeZeroed(isize);
}

void ZuDiagonalMatrix::makeMMatrix(const ZuConstMMatrix& other) {
    makeFromMatrix(other);
}

void ZuDiagonalMatrix::makeMMatrix(const std::vector<std::vector<double>>& rows) {
    makeFromRows(rows);
}

void ZuDiagonalMatrix::makeMMatrix(const std::vector<std::vector<float>>& rows) {
    makeFromRows(rows);
}

// Storage is checked first, so a matrix never made is reported as such and not as a bad index.
size_t ZuDiagonalMatrix::slot(int32_t i) const {
    if (!_hasValue) raiseNoStorage();
    if (i < 0 || static_cast<size_t>(i) >= _value.size()) raiseIndex(i, static_cast<int64_t>(_value.size()));
    return static_cast<size_t>(i);
}

// Only diagonal reads reach slot; off the diagonal neither range nor storage is checked.
double ZuDiagonalMatrix::getValue(int32_t i, int32_t j) const {
    return i == j ? _value[slot(i)] : 0.0;
}

void ZuDiagonalMatrix::setValue(int32_t i, int32_t j, double v) {
    if (i != j) throw debug::ZuExceptionWrapper(ZuMMatrixException());
    _value[slot(i)] = v;
}

void ZuDiagonalMatrix::setValues(const std::vector<double>& values) {
    const auto n = static_cast<int64_t>(values.size());
    for (int32_t i = 0; i < _size; ++i) {
        const int64_t p = static_cast<int64_t>(i) * _size + i;
        if (p >= n) raiseIndex(p, n);
        setValue(i, i, values[static_cast<size_t>(p)]);
    }
}

void ZuDiagonalMatrix::fillValue(double v) {
    for (int32_t i = 0; i < _size; ++i)
        _value[slot(i)] = v;
}

void ZuDiagonalMatrix::clear() {
    ZuAbstMMatrix::clear();
    _size = 0;
    // Assigning a new vector lets go of the memory, which the vector's own clear() would keep as
    // capacity.
    _value = std::vector<double>();
    _hasValue = false;
}

void ZuDiagonalMatrix::checkElementWrites(int32_t rows, int32_t cols) const {
    // A 1 x 1 operation touches only (0, 0) and an empty one touches nothing, so both pass; 1 x 3
    // is refused.
    if (rows >= 1 && cols >= 1 && (rows >= 2 || cols >= 2))
        throw debug::ZuExceptionWrapper(ZuMMatrixException());
}

std::shared_ptr<ZuAbstMMatrix> ZuDiagonalMatrix::shallowCopy() const {
    // The result is empty: neither size nor values are carried over.
    return std::make_shared<ZuDiagonalMatrix>();
}

std::shared_ptr<ZuConstMMatrix> ZuDiagonalMatrix::clone() const {
    auto copy = std::make_shared<ZuDiagonalMatrix>();
    copy->_size = _size;
    copy->_value = _value;
    copy->_hasValue = _hasValue;
    return copy;
}

std::vector<int32_t> ZuDiagonalMatrix::ascendingOrderIndexes() const {
    std::vector<ValueIndex> items(static_cast<size_t>(std::max(_size, 0)));
    for (int32_t i = 0; i < _size; ++i) {
        items[static_cast<size_t>(i)].value = _value[slot(i)];
        items[static_cast<size_t>(i)].index = i;
    }
    // A bottom-up merge sort that takes from the right run only when its
    // head is strictly smaller: stable, and every position comes out once
    // even when NaN makes the order inconsistent.
    const ValueIndexComparator order;
    std::vector<ValueIndex> scratch(items.size());
    // Runs double in width each pass. Values 3, 1, 2 give positions 1, 0, 2 after width 1, and 1,
    // 2, 0 after width 2.
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            // Clamping lets a last run without a partner be copied across unchanged, so scratch is
            // complete before the swap.
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                scratch[out++] = order.compare(items[b], items[a]) < 0 ? items[b++] : items[a++];
            while (a < mid)
                scratch[out++] = items[a++];
            while (b < hi)
                scratch[out++] = items[b++];
        }
        items.swap(scratch);
    }
    std::vector<int32_t> out(items.size());
    for (size_t k = 0; k < items.size(); ++k)
        out[k] = items[k].index;
    return out;
}

void ZuDiagonalMatrix::writeSerial(jsem::SerialWriter& out) const {
    jsem::DataOutputStream& data = out.data();
    data.writeInt(_size);
    data.writeBoolean(_hasValue);
    data.writeInt(static_cast<int32_t>(_value.size()));
    data.writeDoubles(_value.data(), _value.size());
}

// Reads the fields in the order writeSerial wrote them, and sets the members only once all values
// have arrived.
void ZuDiagonalMatrix::readSerial(jsem::SerialReader& in) {
    jsem::DataInputStream& data = in.data();
    const int32_t size = data.readInt();
    const bool has = data.readBoolean();
    const uint32_t length = in.readCount();
    std::vector<double> values;
    constexpr uint32_t kPiece = 65536;
    // The vector grows piece by piece as data is read, not at once to the stated count: 70000
    // values come as 65536 and then 4464.
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min(kPiece, length - done);
        values.resize(done + n);
        data.readDoubles(values.data() + done, n);
        done += n;
    }
    _size = size;
    _hasValue = has;
    _value = std::move(values);
}

} // namespace zupkg::fund::mmatrix
