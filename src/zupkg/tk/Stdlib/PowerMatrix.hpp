// A symmetric matrix with the eigenpairs found so far subtracted whenever an
// element is read, so the power method can deflate without changing or
// copying the matrix. Read-only.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/pline/ZuPrimitiveLine.hpp"

namespace zupkg::tk::Stdlib {

class PowerMatrix : public fund::mmatrix::ZuAbstMMatrix {
public:
    using ZuMMatrix = fund::mmatrix::ZuMMatrix;
    using ZuConstMVector = fund::mmatrix::ZuConstMVector;
    static constexpr const char* kTypeName = "zupkg.tk.Stdlib.PowerMatrix";

    explicit PowerMatrix(std::shared_ptr<ZuMMatrix> cov);

    // Sizes 0; the matrix and the pairs are dropped.
    void clear() override;
    // C(i, j) minus the sum over the pairs of v(j) (v(i) value).
    double getValue(int32_t i, int32_t j) const override;
    // Refused: the view is read-only.
    void setValue(int32_t i, int32_t j, double v) override;
    virtual void addEigen(double value, std::shared_ptr<const ZuConstMVector> vector);

    const char* serialName() const override { return kTypeName; }
    void writeSerial(jsem::SerialWriter& out) const override;

    std::shared_ptr<ZuMMatrix> covMtx;
    std::shared_ptr<fund::oline3::ZuSimpleObjLine> eigenVecs;
    std::shared_ptr<fund::pline::ZuDoubleLine> eigenVlus;

protected:
    std::shared_ptr<fund::mmatrix::ZuAbstMMatrix> shallowCopy() const override;

private:
    // The pairs' vectors, kept typed for the per-element reads.
    std::vector<std::shared_ptr<const ZuConstMVector>> vectors_;
};

} // namespace zupkg::tk::Stdlib
