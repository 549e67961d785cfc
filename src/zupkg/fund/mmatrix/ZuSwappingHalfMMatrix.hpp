// A disk-backed matrix of half-precision codes (ZuHalf), high byte first. A
// value the code cannot hold is refused by ZuHalf::float2half before the
// file is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuAbstSwappingMMatrix.hpp"

namespace zupkg::fund::mmatrix {

class ZuSwappingHalfMMatrix : public ZuAbstSwappingMMatrix {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuSwappingHalfMMatrix";
    using ZuAbstMMatrix::makeMMatrix;

    ZuSwappingHalfMMatrix() : ZuAbstSwappingMMatrix(2) {}
    ZuSwappingHalfMMatrix(int32_t isize, int32_t jsize) : ZuAbstSwappingMMatrix(2) {
        makeMMatrix(isize, jsize);
    }
    ZuSwappingHalfMMatrix(int32_t isize, int32_t jsize, const std::vector<double>& values)
        : ZuAbstSwappingMMatrix(2) {
        makeMMatrix(isize, jsize, values);
    }
    explicit ZuSwappingHalfMMatrix(const ZuConstMMatrix& other) : ZuAbstSwappingMMatrix(2) {
        makeMMatrix(other);
    }
    explicit ZuSwappingHalfMMatrix(const std::vector<std::vector<double>>& rows) : ZuAbstSwappingMMatrix(2) {
        makeMMatrix(rows);
    }

    const char* serialName() const override { return kTypeName; }

protected:
    double decode(const unsigned char* bytes) const override;
    void encode(double v, unsigned char* bytes) const override;
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override {
        return std::make_shared<ZuSwappingHalfMMatrix>();
    }
};

} // namespace zupkg::fund::mmatrix
