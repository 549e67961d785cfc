// The permuting view of a one-column matrix, seen as a vector: element i is
// element (i, 0) through the row and column maps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/tk/Stdlib/ZuRowColExchangableMMatrix.hpp"

namespace zupkg::tk::Stdlib {

class ZuRowColExchangableMVector : public ZuRowColExchangableMMatrix,
                                   public virtual fund::mmatrix::ZuMVector {
public:
    static constexpr const char* kTypeName = "zupkg.tk.Stdlib.ZuRowColExchangableMVector";
    using ZuRowColExchangableMMatrix::getValue;
    using ZuRowColExchangableMMatrix::makeMMatrix;
    using ZuRowColExchangableMMatrix::setValue;

    explicit ZuRowColExchangableMVector(std::shared_ptr<ZuMMatrix> matrix);

    double getValue(int32_t index) const override { return getValue(index, 0); }
    void setValue(int32_t index, double v) override { setValue(index, 0, v); }
    int32_t size() const override { return isize(); }

    // A view cannot be re-made or normalised: each of these refuses.
    std::vector<double> getValues() const;
    void makeMVector(int32_t size) override;
    void makeMVector(int32_t size, const std::vector<double>& values) override;
    void makeMVector(const fund::mmatrix::ZuConstMMatrix& matrix);
    void makeMVector(const std::vector<double>& values);
    void mkMVector(int32_t size);
    void mkMVector(int32_t size, const std::vector<double>& values);
    void mkMVector(const fund::mmatrix::ZuConstMMatrix& matrix);
    void mkMVector(const std::vector<double>& values);
    double norm() const;
    fund::mmatrix::ZuMVector& normalize();

    const char* serialName() const override { return kTypeName; }

protected:
    std::shared_ptr<fund::mmatrix::ZuAbstMMatrix> shallowCopy() const override;
};

} // namespace zupkg::tk::Stdlib
