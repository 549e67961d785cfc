// A disk-backed matrix of 32-bit reals: each element's IEEE pattern, high
// byte first, every NaN as 7FC00000.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuAbstSwappingMMatrix.hpp"

namespace zupkg::fund::mmatrix {

// The base class works on elements of a given byte width; this class supplies the width, 4, and
// the conversion, and the two must match because encode fills exactly four bytes.
class ZuSwappingFloatMMatrix : public ZuAbstSwappingMMatrix {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuSwappingFloatMMatrix";
    using ZuAbstMMatrix::makeMMatrix;

    ZuSwappingFloatMMatrix() : ZuAbstSwappingMMatrix(4) {}
    ZuSwappingFloatMMatrix(int32_t isize, int32_t jsize) : ZuAbstSwappingMMatrix(4) {
        // Called from this body rather than the base constructor, since the overrides of encode
        // and decode are reachable only once the base part is complete.
        makeMMatrix(isize, jsize);
    }
    ZuSwappingFloatMMatrix(int32_t isize, int32_t jsize, const std::vector<double>& values)
        : ZuAbstSwappingMMatrix(4) {
        makeMMatrix(isize, jsize, values);
    }
    explicit ZuSwappingFloatMMatrix(const ZuConstMMatrix& other) : ZuAbstSwappingMMatrix(4) {
        makeMMatrix(other);
    }
    explicit ZuSwappingFloatMMatrix(const std::vector<std::vector<double>>& rows) : ZuAbstSwappingMMatrix(4) {
        makeMMatrix(rows);
    }

    const char* serialName() const override { return kTypeName; }

protected:
    double decode(const unsigned char* bytes) const override;
    void encode(double v, unsigned char* bytes) const override;
    // Gives a default-constructed matrix of the same kind; no sizes or elements of this one are
    // carried over.
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override {
        return std::make_shared<ZuSwappingFloatMMatrix>();
    }
};

} // namespace zupkg::fund::mmatrix
