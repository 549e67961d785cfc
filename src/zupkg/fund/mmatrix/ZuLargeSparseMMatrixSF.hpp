// The large sparse matrix with 16-bit column indices and counts: columns
// -32768 .. 32767 and at most 32767 defined elements per row, refused beyond
// them. A row starts with room for one element and grows by one slot.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/mmatrix/ZuAbstLargeSparseMMatrix.hpp"

namespace zupkg::fund::mmatrix {

class ZuLargeSparseMMatrixSF : public ZuLargeSparseMMatrixOf<int16_t, 1, 1> {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuLargeSparseMMatrixSF";
    using ZuAbstMMatrix::makeMMatrix;

    ZuLargeSparseMMatrixSF() = default;
    ZuLargeSparseMMatrixSF(int32_t isize, int32_t jsize) { makeMMatrix(isize, jsize); }
    explicit ZuLargeSparseMMatrixSF(const ZuConstMMatrix& other) { makeMMatrix(other); }

    // A column outside the 16-bit range, or a row already holding 32767
    // elements, is refused with ZuMMatrixException before the row changes.
    void inseartDF(int32_t i, int32_t k, int32_t j, double v) override;
    std::shared_ptr<ZuOperativeMMatrix> createMMatrix(int32_t isize, int32_t jsize) const override {
        return std::make_shared<ZuLargeSparseMMatrixSF>(isize, jsize);
    }
    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override {
        return std::make_shared<ZuLargeSparseMMatrixSF>();
    }
};

} // namespace zupkg::fund::mmatrix
