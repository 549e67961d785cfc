// A matrix seen with its rows and columns permuted, without moving any
// element, and the complete pivoting that chooses the permutation. Reads and
// writes go through to the viewed matrix; the row and column maps may be
// shared with other views, so one exchange moves all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"

namespace zupkg::tk::Stdlib {

class ZuRowColExchangableMMatrix : public fund::mmatrix::ZuAbstMMatrix {
public:
    using ZuMMatrix = fund::mmatrix::ZuMMatrix;
    using Map = std::shared_ptr<std::vector<int32_t>>;
    static constexpr const char* kTypeName = "zupkg.tk.Stdlib.ZuRowColExchangableMMatrix";

    // Identity maps of the matrix's row and column counts.
    explicit ZuRowColExchangableMMatrix(std::shared_ptr<ZuMMatrix> matrix);

    void clear() override;
    double getValue(int32_t i, int32_t j) const override;
    void setValue(int32_t i, int32_t j, double v) override;
    int32_t isize() const override;
    int32_t jsize() const override;

    // Exchanges rows and columns so that large elements come onto the diagonal.
    virtual void completePivoting();
    virtual void exchangeI(int32_t a, int32_t b);
    virtual void exchangeJ(int32_t a, int32_t b);
    virtual int32_t originalI(int32_t row) const;
    virtual int32_t originalJ(int32_t col) const;

    // A's pivoting; then x's row map becomes A's column map and b's row map
    // A's row map (the same arrays, not copies).
    static void completePivoting(ZuRowColExchangableMMatrix& A, ZuRowColExchangableMMatrix& x,
                                 ZuRowColExchangableMMatrix& b);

    const char* serialName() const override { return kTypeName; }
    // A view is no value of its own: refused.
    void writeSerial(jsem::SerialWriter& out) const override;

    std::shared_ptr<ZuMMatrix> mtx0;
    Map i0;
    Map j0;

protected:
    std::shared_ptr<fund::mmatrix::ZuAbstMMatrix> shallowCopy() const override;
    ZuMMatrix& target() const;
    static int32_t mapped(const std::vector<int32_t>& map, int32_t index);
};

} // namespace zupkg::tk::Stdlib
