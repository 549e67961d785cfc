// The in-memory matrix of single bits and its vector, eight bits to a byte
// of the byte kind's storage. jsize() counts the bytes of a row, not its
// bits: a matrix made with 16 columns reports 2, and every operation that
// loops over jsize() columns (copies, fills, the text forms, both file forms)
// covers only that many bit columns. Bit j of row i is bit j mod 8 of the
// byte at j / 8 + i * jsize(); it reads back as the byte masked to that bit,
// a signed byte (bit 7 reads -128), and is set when abs(v) exceeds 1e-5.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixBImpl.hpp"

namespace zupkg::fund::mmatrix {

class ZuMMatrix1Impl : public ZuMMatrixBImpl, public virtual ZuMMatrix1 {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMMatrix1Impl";
    static constexpr std::array<int32_t, 8> MASK{1, 2, 4, 8, 16, 32, 64, 128};
    static constexpr double DEFAULT_THRESHOLD = 1e-5;
    using ZuAbstMMatrix::makeMMatrix;
    using ZuAbstMMatrix::mkMMatrix;
    using ZuAbstMMatrix::setValues;

    ZuMMatrix1Impl() = default;
    ZuMMatrix1Impl(int32_t isize, int32_t jsize) { makeMMatrix(isize, jsize); }
    // Only () and (isize, jsize) make a bit matrix.
    ZuMMatrix1Impl(int32_t, int32_t, const std::vector<double>&) { throw jsem::UnsupportedOperation(); }
    explicit ZuMMatrix1Impl(const ZuConstMMatrix&) { throw jsem::UnsupportedOperation(); }
    explicit ZuMMatrix1Impl(const std::vector<std::vector<double>>&) { throw jsem::UnsupportedOperation(); }

    // Stores the byte count per row, (jsize - 1) / 8 + 1, as jsize().
    void makeMMatrix(int32_t isize, int32_t jsize) override;
    [[noreturn]] void mkMMatrix(int32_t isize, int32_t jsize) override;

    double getValue(int32_t i, int32_t j) const override;
    void setValue(int32_t i, int32_t j, double v) override { setValue(i, j, v, DEFAULT_THRESHOLD); }
    // Sets bit (i, j) when abs(v) > threshold, clears it otherwise.
    virtual void setValue(int32_t i, int32_t j, double v, double threshold);

    // Bits have no storage the typed loops know.
    ZuDenseStorage denseStorage() const override { return {}; }
    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override { return std::make_shared<ZuMMatrix1Impl>(); }

private:
    // The checked byte position of (i, j) and the bit's mask.
    std::pair<size_t, int32_t> bitOf(int32_t i, int32_t j) const;
};

class ZuMVector1Impl : public ZuMVectorKind<ZuMMatrix1Impl, ZuMVector, ZuMVector1> {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMVector1Impl";
    using ZuMVectorKind::ZuMVectorKind;
    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override { return std::make_shared<ZuMVector1Impl>(); }
};

} // namespace zupkg::fund::mmatrix
