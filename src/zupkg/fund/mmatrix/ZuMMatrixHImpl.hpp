// The in-memory matrix of half-precision codes and its vector. A value is
// rounded to single precision and coded by ZuHalf::float2half, which writes
// its debug line and refuses values the code cannot hold (the element then
// keeps its old code); zeroed storage reads 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixStorage.hpp"
#include "zupkg/fund/mmatrix/ZuMVectorKind.hpp"

namespace zupkg::fund::mmatrix {

class ZuMMatrixHImpl : public ZuMMatrixStorage<int16_t, ZuDenseKind::Half>, public virtual ZuMMatrixH {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMMatrixHImpl";
    using ZuAbstMMatrix::makeMMatrix;
    using ZuAbstMMatrix::setValues;

    ZuMMatrixHImpl() = default;
    ZuMMatrixHImpl(int32_t isize, int32_t jsize) { makeMMatrix(isize, jsize); }
    ZuMMatrixHImpl(int32_t isize, int32_t jsize, const std::vector<double>& values) {
        makeMMatrix(isize, jsize, values);
    }
    explicit ZuMMatrixHImpl(const ZuConstMMatrix& other) { makeMMatrix(other); }
    explicit ZuMMatrixHImpl(const std::vector<std::vector<double>>& rows) { makeMMatrix(rows); }

    double getValue(int32_t i, int32_t j) const final { return ZuHalfCodec::load(_value[position(i, j)]); }
    void setValue(int32_t i, int32_t j, double v) final {
        const int16_t code = ZuHalfCodec::store(v);
        _value[position(i, j)] = code;
    }

    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override { return std::make_shared<ZuMMatrixHImpl>(); }
};

class ZuMVectorHImpl : public ZuMVectorKind<ZuMMatrixHImpl, ZuMVector> {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMVectorHImpl";
    using ZuMVectorKind::ZuMVectorKind;
    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override { return std::make_shared<ZuMVectorHImpl>(); }
};

} // namespace zupkg::fund::mmatrix
