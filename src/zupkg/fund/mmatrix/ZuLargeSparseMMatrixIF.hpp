// The large sparse matrix with 32-bit column indices and counts. A row
// starts with room for ten elements and grows by ten slots.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/mmatrix/ZuAbstLargeSparseMMatrix.hpp"

namespace zupkg::fund::mmatrix {

class ZuLargeSparseMMatrixIF : public ZuLargeSparseMMatrixOf<int32_t, 10, 10> {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuLargeSparseMMatrixIF";
    using ZuAbstMMatrix::makeMMatrix;

    ZuLargeSparseMMatrixIF() = default;
    ZuLargeSparseMMatrixIF(int32_t isize, int32_t jsize) { makeMMatrix(isize, jsize); }
    explicit ZuLargeSparseMMatrixIF(const ZuConstMMatrix& other) { makeMMatrix(other); }

    std::shared_ptr<ZuOperativeMMatrix> createMMatrix(int32_t isize, int32_t jsize) const override {
        return std::make_shared<ZuLargeSparseMMatrixIF>(isize, jsize);
    }
    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override {
        return std::make_shared<ZuLargeSparseMMatrixIF>();
    }
};

} // namespace zupkg::fund::mmatrix
