// A square matrix that keeps only its diagonal, unrounded: every element off
// the diagonal reads 0.0, for any indices, and cannot be set. An operation
// that would write an element off the diagonal of a matrix of two or more
// rows is refused before it changes anything. The positions of the diagonal
// can be listed in ascending order of their values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"

namespace zupkg::fund::mmatrix {

// A diagonal value and its position.
class ValueIndex {
public:
    ValueIndex() = default;
    double value = 0.0;
    int32_t index = 0;
};

// Ascending by value; a difference of 0 or NaN compares equal.
class ValueIndexComparator {
public:
    int compare(const ValueIndex& a, const ValueIndex& b) const {
        const double d = a.value - b.value;
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    bool equals(const jsem::Object&) const { return true; }
};

class ZuDiagonalMatrix : public ZuAbstMMatrix {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuDiagonalMatrix";
    using ZuAbstMMatrix::makeMMatrix;
    using ZuAbstMMatrix::mkMMatrix;
    using ZuAbstMMatrix::setValues;

    ZuDiagonalMatrix() = default;
    // isize x isize, zeroed; jsize is not used.
    ZuDiagonalMatrix(int32_t isize, int32_t jsize);
    // values read as a full isize x jsize array, row after row: the diagonal
    // takes values[i * jsize + i] for each i below both sizes.
    ZuDiagonalMatrix(int32_t isize, int32_t jsize, const std::vector<double>& values);
    explicit ZuDiagonalMatrix(const ZuConstMMatrix& other);
    explicit ZuDiagonalMatrix(const std::vector<std::vector<double>>& rows);

    std::shared_ptr<ZuConstMMatrix> clone() const override;
    void clear() override;
    void fillValue(double v) override;
    double getValue(int32_t i, int32_t j) const override;
    // Off the diagonal, whatever v is: ZuExceptionWrapper around ZuMMatrixException.
    void setValue(int32_t i, int32_t j, double v) override;
    int32_t isize() const override { return _size; }
    int32_t jsize() const override { return _size; }
    void makeMMatrix(int32_t isize, int32_t jsize) override;
    // One value per row, whatever the columns.
    int64_t storageEntries(int32_t rows, int32_t) const override { return rows; }
    // other's size and its elements (i, i).
    void makeMMatrix(const ZuConstMMatrix& other) override;
    // As many rows as given, and rows[i][i] for each i within row 0's length.
    void makeMMatrix(const std::vector<std::vector<double>>& rows) override;
    void makeMMatrix(const std::vector<std::vector<float>>& rows) override;
    void mkMMatrix(int32_t isize, int32_t jsize) override { makeMMatrix(isize, jsize); }
    void mkMMatrix(const ZuConstMMatrix& other) override { makeMMatrix(other); }
    void mkMMatrix(const std::vector<std::vector<double>>& rows) override { makeMMatrix(rows); }
    // values read as a full isize() x isize() array: element (i, i) := values[i * isize() + i].
    void setValues(const std::vector<double>& values) override;

    // The positions 0 .. isize() - 1 by ascending value; equal values keep
    // the order of their positions.
    std::vector<int32_t> ascendingOrderIndexes() const;

    const void* storageIdentity() const override { return this; }
    const char* serialName() const override { return kTypeName; }
    // The size, whether there is a diagonal, and its values.
    void writeSerial(jsem::SerialWriter& out) const override;
    void readSerial(jsem::SerialReader& in);

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override;
    void checkElementWrites(int32_t rows, int32_t cols) const override;

private:
    void makeZeroed(int32_t size);
    void makeFromValues(int32_t isize, int32_t jsize, const std::vector<double>& values);
    void makeFromMatrix(const ZuConstMMatrix& other);
    template <class R> void makeFromRows(const std::vector<std::vector<R>>& rows);
    size_t slot(int32_t i) const;

    int32_t _size = 0;
    std::vector<double> _value;
    bool _hasValue = false;
};

} // namespace zupkg::fund::mmatrix
