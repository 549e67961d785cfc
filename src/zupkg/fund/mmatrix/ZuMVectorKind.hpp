// The vector form of an in-memory matrix kind: the same storage with one
// column, element i being element (i, 0) of the matrix. A vector made from
// another matrix takes that matrix's shape, which need not be one column.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::fund::mmatrix {

template <class Matrix, class... Interfaces>
class ZuMVectorKind : public Matrix, public virtual Interfaces... {
public:
    using Matrix::getValue;
    using Matrix::makeMMatrix;
    using Matrix::setValue;
    using Matrix::setValues;

    ZuMVectorKind() = default;
    explicit ZuMVectorKind(int32_t n) : Matrix(n, 1) {}
    ZuMVectorKind(int32_t n, const std::vector<double>& values) : Matrix(n, 1, values) {}
    explicit ZuMVectorKind(const ZuConstMMatrix& other) : Matrix(other) {}
    explicit ZuMVectorKind(const std::vector<double>& values)
        : Matrix(static_cast<int32_t>(values.size()), 1, values) {}

    double getValue(int32_t i) const { return Matrix::getValue(i, 0); }
    void setValue(int32_t i, double v) { Matrix::setValue(i, 0, v); }
    int32_t size() const { return this->isize(); }
    // getValue(0) .. getValue(size() - 1).
    std::vector<double> getValues() const {
        const int32_t n = size();
        std::vector<double> out(static_cast<size_t>(n > 0 ? n : 0));
        for (int32_t i = 0; i < n; ++i)
            out[static_cast<size_t>(i)] = getValue(i);
        return out;
    }

    void makeMVector(int32_t n) { this->makeMMatrix(n, 1); }
    void makeMVector(int32_t n, const std::vector<double>& values) { this->makeMMatrix(n, 1, values); }
    // other's shape and elements.
    void makeMVector(const ZuConstMMatrix& other) { this->makeMMatrix(other); }
    void makeMVector(const std::vector<double>& values) {
        this->makeMMatrix(static_cast<int32_t>(values.size()), 1);
        this->setValues(values);
    }
    void mkMVector(int32_t n) { makeMVector(n); }
    void mkMVector(int32_t n, const std::vector<double>& values) { makeMVector(n, values); }
    void mkMVector(const ZuConstMMatrix& other) { makeMVector(other); }
    void mkMVector(const std::vector<double>& values) { makeMVector(values); }

    // The square root of the sum of the squares, summed in index order.
    double norm() const {
        double s = 0.0;
        const int32_t n = size();
        for (int32_t i = 0; i < n; ++i) {
            const double v = getValue(i);
            s = s + v * v;
        }
        return std::sqrt(s);
    }
    // Divides every element by the norm, taken once; a zero vector becomes NaN.
    ZuMVector& normalize() {
        const double m = norm();
        const int32_t n = size();
        for (int32_t i = 0; i < n; ++i)
            setValue(i, getValue(i) / m);
        return *this;
    }
};

} // namespace zupkg::fund::mmatrix
