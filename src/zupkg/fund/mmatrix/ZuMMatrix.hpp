// The interfaces through which every matrix and vector is seen, whatever
// holds its elements: read-only and writable matrices, matrices with their
// element-wise operations, the vector forms, the large sparse matrices, and
// the markers of the storage depths.
//
// Elements are addressed (i, j), i the row and j the column, both zero-based,
// and are 64-bit reals at the interfaces. A vector is an isize x 1 matrix.
// The interfaces form diamonds, so each extends the ones below it virtually.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Object.hpp"
#include "jsem/Serial.hpp"

namespace zupkg::fund::mmatrix {

class ZuMMatrix;
class ZuOperativeMMatrix;

class ZuConstMMatrix : public virtual jsem::Object, public virtual jsem::Serializable {
public:
    static inline const std::string DEFAULT_DELIMIT = " ";
    static inline const std::string DEFAULT_FORMAT_DOUBLE = "%1.5g";

    // A copy with storage of its own (a view's copy shares what it views).
    virtual std::shared_ptr<ZuConstMMatrix> clone() const = 0;
    virtual double getValue(int32_t i, int32_t j) const = 0;
    virtual int32_t isize() const = 0;
    virtual int32_t jsize() const = 0;
    // Appends the sizes and then each row after lineSeparator, the elements
    // written by format and separated by delimiter; returns out.
    virtual std::string& toAppendable(std::string& out, std::string_view format, std::string_view delimiter,
                                      std::string_view lineSeparator) const = 0;
    // The text form on one line: "%1.5g", blanks between elements and rows.
    virtual std::string toLineString() const = 0;
};

class ZuMMatrix : public virtual ZuConstMMatrix {
public:
    virtual void clear() = 0;
    virtual void makeMMatrix(int32_t isize, int32_t jsize) = 0;
    virtual void makeMMatrix(int32_t isize, int32_t jsize, const std::vector<double>& values) = 0;
    virtual void setValue(int32_t i, int32_t j, double v) = 0;
    // Element (i, j) := values[j + i * jsize()].
    virtual void setValues(const std::vector<double>& values) = 0;
};

class ZuOperativeMMatrix : public virtual ZuMMatrix {
public:
    using ZuMMatrix::makeMMatrix;
    using ZuMMatrix::setValues;

    // Deprecated: addValue.
    virtual ZuMMatrix& add(double v) = 0;
    // Deprecated: element-wise sum with a matrix of the same size.
    virtual ZuMMatrix& add(const ZuConstMMatrix& other) = 0;
    virtual ZuMMatrix& addValue(double v) = 0;
    // Deprecated: divValue.
    virtual ZuMMatrix& div(double v) = 0;
    // Multiplies every element by the reciprocal of v.
    virtual ZuMMatrix& divValue(double v) = 0;
    virtual void fillValue(double v) = 0;
    // Deprecated: the elements as rows of reals.
    virtual std::vector<std::vector<double>> getValues2d() const = 0;
    virtual std::vector<std::vector<float>> getValues2f() const = 0;
    virtual void makeMMatrix(const ZuConstMMatrix& other) = 0;
    // Deprecated: made from rows of reals.
    virtual void makeMMatrix(const std::vector<std::vector<double>>& rows) = 0;
    // Deprecated: the makeMMatrix forms.
    virtual void mkMMatrix(int32_t isize, int32_t jsize) = 0;
    virtual void mkMMatrix(int32_t isize, int32_t jsize, const std::vector<double>& values) = 0;
    virtual void mkMMatrix(const ZuConstMMatrix& other) = 0;
    virtual void mkMMatrix(const std::vector<std::vector<double>>& rows) = 0;
    // Deprecated: mulValue.
    virtual ZuMMatrix& mul(double v) = 0;
    // This matrix := this x other.
    virtual ZuOperativeMMatrix& mul(const ZuConstMMatrix& other) = 0;
    // out := this x other; this matrix is only read.
    virtual ZuOperativeMMatrix& mulConst(const ZuConstMMatrix& other, ZuOperativeMMatrix& out) const = 0;
    virtual ZuMMatrix& mulValue(double v) = 0;
    virtual void setValues(const ZuConstMMatrix& other) = 0;
    // Deprecated: element (i, j) := rows[i][j].
    virtual void setValues(const std::vector<std::vector<double>>& rows) = 0;
    // Deprecated: subValue.
    virtual ZuMMatrix& sub(double v) = 0;
    // Deprecated: element-wise difference with a matrix of the same size.
    virtual ZuMMatrix& sub(const ZuConstMMatrix& other) = 0;
    virtual ZuMMatrix& subValue(double v) = 0;
};

class ZuConstMVector : public virtual ZuConstMMatrix {
public:
    using ZuConstMMatrix::getValue;
    // Element (i, 0).
    virtual double getValue(int32_t i) const = 0;
    // isize().
    virtual int32_t size() const = 0;
};

class ZuMVector : public virtual ZuMMatrix, public virtual ZuConstMVector {
public:
    using ZuConstMVector::getValue;
    using ZuMMatrix::makeMMatrix;
    using ZuMMatrix::setValue;

    virtual void makeMVector(int32_t n) = 0;
    virtual void makeMVector(int32_t n, const std::vector<double>& values) = 0;
    virtual void setValue(int32_t i, double v) = 0;
};

class ZuOperativeMVector : public virtual ZuMVector, public virtual ZuOperativeMMatrix {
public:
    using ZuMVector::getValue;
    using ZuMVector::makeMVector;
    using ZuMVector::setValue;
    using ZuOperativeMMatrix::makeMMatrix;
    using ZuOperativeMMatrix::setValues;

    // Deprecated: made from the values, one per row.
    virtual void makeMVector(const std::vector<double>& values) = 0;
    // Deprecated: the makeMVector forms.
    virtual void mkMVector(int32_t n) = 0;
    virtual void mkMVector(int32_t n, const std::vector<double>& values) = 0;
    virtual void mkMVector(const std::vector<double>& values) = 0;
    // Deprecated: divides every element by the norm.
    virtual ZuMVector& normalize() = 0;
};

// Rows held as sorted lists of their defined elements; the DF operations
// address an element by its slot k in its row's list.
class ZuLargeSparseMMatrix : public virtual ZuMMatrix {
public:
    virtual double getValueDF(int32_t i, int32_t k) const = 0;
    // Inserts column j with value v at slot k of row i, as asked.
    virtual void inseartDF(int32_t i, int32_t k, int32_t j, double v) = 0;
    virtual int32_t jDF(int32_t i, int32_t k) const = 0;
    virtual int32_t jnumDF(int32_t i) const = 0;
    virtual void setValueDF(int32_t i, int32_t k, double v) = 0;
    virtual double undefinedValueDF() const = 0;
};

// Markers of the single-precision, half-precision, byte and one-bit kinds.
class ZuMMatrixF : public virtual ZuOperativeMMatrix {};
class ZuMMatrixH : public virtual ZuOperativeMMatrix {};
class ZuMMatrixB : public virtual ZuOperativeMMatrix {};
class ZuMMatrix1 : public virtual ZuOperativeMMatrix {};
class ZuMVectorB : public virtual ZuMVector, public virtual ZuMMatrixB {};
class ZuMVector1 : public virtual ZuMVector, public virtual ZuMMatrix1 {};

} // namespace zupkg::fund::mmatrix
