// The in-memory matrix of signed bytes and its vector, with the Base64
// byte-matrix record: rows and columns (32-bit, big-endian), the length of
// the text (16-bit unsigned) and the text, the storage in Base64 lines of 76
// characters each ended by the line separator. A stored value is truncated
// toward zero to a 32-bit integer (saturating, NaN as 0) and cut to its low
// 8 bits, so 200 reads back as -56.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jsem/DataStream.hpp"
#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixStorage.hpp"
#include "zupkg/fund/mmatrix/ZuMVectorKind.hpp"

namespace zupkg::fund::mmatrix {

class ZuMMatrixBImpl : public ZuMMatrixStorage<int8_t, ZuDenseKind::Byte>, public virtual ZuMMatrixB {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMMatrixBImpl";
    using ZuAbstMMatrix::makeMMatrix;
    using ZuAbstMMatrix::setValues;

    ZuMMatrixBImpl() = default;
    ZuMMatrixBImpl(int32_t isize, int32_t jsize) { makeMMatrix(isize, jsize); }
    ZuMMatrixBImpl(int32_t isize, int32_t jsize, const std::vector<double>& values) {
        makeMMatrix(isize, jsize, values);
    }
    explicit ZuMMatrixBImpl(const ZuConstMMatrix& other) { makeMMatrix(other); }
    explicit ZuMMatrixBImpl(const std::vector<std::vector<double>>& rows) { makeMMatrix(rows); }

    double getValue(int32_t i, int32_t j) const override { return _value[position(i, j)]; }
    void setValue(int32_t i, int32_t j, double v) override { _value[position(i, j)] = ZuByteCodec::store(v); }

    // The stored byte at the flat position j + i * jsize() (the bit kind: a
    // whole byte of eight bits, addressed by byte column).
    virtual int8_t getByteValue(int32_t i, int32_t j) const { return _value[position(i, j)]; }
    virtual void setByteValue(int32_t i, int32_t j, int8_t b) { _value[position(i, j)] = b; }

    // Reads a Base64 byte-matrix record and re-makes this matrix by it. The
    // whole record is read and checked first: a record that ends early
    // (EndOfFile), text that is no Base64 (InvalidArgument) or fewer bytes
    // than rows x columns, for the record or for the storage that
    // makeMMatrix gives (ZuMMatrixException), leaves the matrix as it was.
    virtual ZuMMatrixBImpl& readBase64(jsem::DataInputStream& in);
    // Writes the record. A text over 65535 bytes raises IOError before
    // anything is written.
    virtual void writeBase64(jsem::DataOutputStream& out) const;

    const char* serialName() const override { return kTypeName; }

protected:
    // The storage itself, not a copy.
    std::vector<int8_t>& getByteBuffer() { return _value; }
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override { return std::make_shared<ZuMMatrixBImpl>(); }
};

class ZuMVectorBImpl : public ZuMVectorKind<ZuMMatrixBImpl, ZuMVector, ZuMVectorB> {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuMVectorBImpl";
    using ZuMVectorKind::ZuMVectorKind;
    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override { return std::make_shared<ZuMVectorBImpl>(); }
};

} // namespace zupkg::fund::mmatrix
