// The in-memory matrix of 64-bit reals, the kind the algebra creates for its
// results, and its vector. Every value stored through setValue keeps single
// precision only (0.1 reads back as 0.10000000149011612); fillValue alone
// stores its value unrounded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixStorage.hpp"
#include "zupkg/fund/mmatrix/ZuMVectorKind.hpp"

namespace zupkg::fund::mmatrix {

class ZuMMatrixImpl : public ZuMMatrixStorage<double, ZuDenseKind::Double> {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMMatrixImpl";
    using ZuAbstMMatrix::setValues;

    ZuMMatrixImpl() = default;
    ZuMMatrixImpl(int32_t isize, int32_t jsize) { makeMMatrix(isize, jsize); }
    ZuMMatrixImpl(int32_t isize, int32_t jsize, const std::vector<double>& values) {
        makeMMatrix(isize, jsize, values);
    }
    explicit ZuMMatrixImpl(const ZuConstMMatrix& other) { makeMMatrix(other); }
    explicit ZuMMatrixImpl(const std::vector<std::vector<double>>& rows) { makeMMatrix(rows); }
    explicit ZuMMatrixImpl(const std::vector<std::vector<float>>& rows) { makeMMatrix(rows); }

    double getValue(int32_t i, int32_t j) const final { return _value[position(i, j)]; }
    void setValue(int32_t i, int32_t j, double v) final { _value[position(i, j)] = ZuDoubleCodec::store(v); }
    // Every slot of the storage := v, unrounded.
    void fillValue(double v) override;

    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override { return std::make_shared<ZuMMatrixImpl>(); }
};

class ZuMVectorImpl : public ZuMVectorKind<ZuMMatrixImpl, ZuOperativeMVector> {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMVectorImpl";
    using ZuMVectorKind::ZuMVectorKind;
    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override { return std::make_shared<ZuMVectorImpl>(); }
};

} // namespace zupkg::fund::mmatrix
