// Another matrix seen transposed, without a copy: reads and writes go to the
// wrapped matrix with the two indices exchanged, and its changes show at
// once. The view shares the wrapped matrix with its other owners; a copy of
// the view is another view of the same matrix.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"

namespace zupkg::fund::mmatrix {

class ZuTransposedMMatrix : public ZuAbstMMatrix {
public:
    static constexpr const char* kTypeName = "zupkg.fund.mmatrix.ZuTransposedMMatrix";

    explicit ZuTransposedMMatrix(std::shared_ptr<ZuMMatrix> mtx) : mtx(std::move(mtx)) {}

    // Clears the wrapped matrix too.
    void clear() override;
    double getValue(int32_t i, int32_t j) const override { return target().getValue(j, i); }
    void setValue(int32_t i, int32_t j, double v) override { target().setValue(j, i, v); }
    int32_t isize() const override { return target().jsize(); }
    int32_t jsize() const override { return target().isize(); }

    // The wrapped matrix's storage, rows and columns exchanged.
    ZuDenseStorage denseStorage() const override;
    const void* storageIdentity() const override;

    const char* serialName() const override { return kTypeName; }
    // The wrapped matrix, written as a value of its own.
    void writeSerial(jsem::SerialWriter& out) const override;

    // The wrapped matrix.
    std::shared_ptr<ZuMMatrix> mtx;

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override;
    void checkElementWrites(int32_t rows, int32_t cols) const override;
    // A file of another shape than the view's is refused before anything is written.
    void checkReadShape(int32_t rows, int32_t cols) override;

private:
    ZuMMatrix& target() const;
};

} // namespace zupkg::fund::mmatrix
