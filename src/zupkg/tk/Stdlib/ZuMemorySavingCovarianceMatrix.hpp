// The covariance matrix of a list of vectors that keeps only the vectors and
// their mean and computes each element when it is read: one pass over the
// vectors per element, never an n x n array. Read-only and not a file.
#pragma once

#include <cstdint>
#include <memory>

#include "jsem/DataStream.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::tk::Stdlib {

class ZuMemorySavingCovarianceMatrix : public fund::mmatrix::ZuAbstMMatrix {
public:
    using ZuAbstMMatrix::makeMMatrix;
    using ZuAbstMMatrix::write;
    static constexpr const char* kTypeName = "zupkg.tk.Stdlib.ZuMemorySavingCovarianceMatrix";

    // Unbiased (divided by count - 1).
    explicit ZuMemorySavingCovarianceMatrix(std::shared_ptr<const fund::oline3::ZuObjLine> vectors);
    ZuMemorySavingCovarianceMatrix(std::shared_ptr<const fund::oline3::ZuObjLine> vectors, bool unbiased);

    std::shared_ptr<fund::mmatrix::ZuMVectorImpl> getAverageVector() const { return average; }

    // Sizes 0; the vectors and the mean are dropped.
    void clear() override;
    double getValue(int32_t i, int32_t j) const override;
    // Each of these refuses: the matrix cannot be resized, read, written or changed.
    void makeMMatrix(int32_t isize, int32_t jsize) override;
    void read(jsem::DataInputStream& input) override;
    void write(jsem::DataOutputStream& output) const override;
    void write(const fund::io::Path& path) const override;
    void setValue(int32_t i, int32_t j, double v) override;

    const char* serialName() const override { return kTypeName; }
    void writeSerial(jsem::SerialWriter& out) const override;

    std::shared_ptr<const fund::oline3::ZuObjLine> vectors;
    std::shared_ptr<fund::mmatrix::ZuMVectorImpl> average;
    bool 不偏分散を計算する = true;

protected:
    std::shared_ptr<fund::mmatrix::ZuAbstMMatrix> shallowCopy() const override;
};

} // namespace zupkg::tk::Stdlib
