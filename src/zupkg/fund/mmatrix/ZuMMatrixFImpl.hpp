// The in-memory matrix of 32-bit reals and its vector: every value stored is
// rounded to single precision.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixStorage.hpp"
#include "zupkg/fund/mmatrix/ZuMVectorKind.hpp"

namespace zupkg::fund::mmatrix {

// Elements are held as float and handed out as double, so reading loses nothing and the rounding
// happens on the way in.
class ZuMMatrixFImpl : public ZuMMatrixStorage<float, ZuDenseKind::Float>, public virtual ZuMMatrixF {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMMatrixFImpl";
    using ZuAbstMMatrix::makeMMatrix;
    using ZuAbstMMatrix::setValues;

    ZuMMatrixFImpl() = default;
    // A virtual call made while constructing resolves to this class's version, so an override in a
    // derived class is not reached from here.
    ZuMMatrixFImpl(int32_t isize, int32_t jsize) { makeMMatrix(isize, jsize); }
    ZuMMatrixFImpl(int32_t isize, int32_t jsize, const std::vector<double>& values) {
        makeMMatrix(isize, jsize, values);
    }
    explicit ZuMMatrixFImpl(const ZuConstMMatrix& other) { makeMMatrix(other); }
    explicit ZuMMatrixFImpl(const std::vector<std::vector<double>>& rows) { makeMMatrix(rows); }

    double getValue(int32_t i, int32_t j) const final { return _value[position(i, j)]; }
    // Being final, this and getValue fix the element rule for derived classes, the vector
    // included.
    void setValue(int32_t i, int32_t j, double v) final { _value[position(i, j)] = ZuFloatCodec::store(v); }

    const char* serialName() const override { return kTypeName; }

protected:
    // Makes an empty object of the same kind; no size or element is carried over here.
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override { return std::make_shared<ZuMMatrixFImpl>(); }
};

class ZuMVectorFImpl : public ZuMVectorKind<ZuMMatrixFImpl, ZuOperativeMVector> {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMVectorFImpl";
    using ZuMVectorKind::ZuMVectorKind;
    // Overridden again so that a vector reports its own name and not the matrix name it would
    // inherit.
    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override { return std::make_shared<ZuMVectorFImpl>(); }
};

} // namespace zupkg::fund::mmatrix
