// The k largest eigenvalues of a symmetric matrix and their eigenvectors by
// power iteration with deflation: each found component is subtracted from
// the matrix in place. Progress goes to the debug print stream as a bar per
// eigenvector. Work and result vectors follow the process-wide vector depth.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/pline/ZuPrimitiveLine.hpp"

namespace zupkg::tk::Stdlib {

class ZuPowerMethod {
public:
    using ZuMMatrix = fund::mmatrix::ZuMMatrix;
    using ZuConstMMatrix = fund::mmatrix::ZuConstMMatrix;
    using ZuConstMVector = fund::mmatrix::ZuConstMVector;
    using ZuMVector = fund::mmatrix::ZuMVector;

    ZuPowerMethod();
    // ZuPowerMethod(A, k, 100, 1e-10, 1e-10, 1e-10).
    ZuPowerMethod(const std::shared_ptr<ZuMMatrix>& A, int32_t k);
    ZuPowerMethod(const std::shared_ptr<ZuMMatrix>& A, int32_t k, int32_t maxIterations, double minEigenValue,
                  double convergence, double cutOff);
    virtual ~ZuPowerMethod() = default;

    // Largest first, in the order found.
    virtual fund::pline::ZuDoubleLine& getEigenValues();
    virtual fund::oline3::ZuObjLine& getEigenVectors();
    // Appends k eigenpairs of the square symmetric matrix A, deflating A in place.
    virtual void start(const std::shared_ptr<ZuMMatrix>& A, int32_t k, int32_t maxIterations,
                       double minEigenValue, double convergence, double cutOff);

    std::shared_ptr<fund::oline3::ZuSimpleObjLine> 固有ベクトル;
    std::shared_ptr<fund::pline::ZuDoubleLine> 固有値;

protected:
    // out(j) := the sum over the i with abs(x(i)) > cutOff, ascending, of A(j, i) x(i).
    static ZuMVector& mulAx(const ZuConstMMatrix& A, const ZuConstMVector& x, double cutOff, ZuMVector& out);

    // q := the matrix times x over the components of x above cutOff.
    using Product = std::function<void(const ZuConstMVector& x, double cutOff, ZuMVector& q)>;
    // One eigenpair by power iteration on an n x n matrix seen through product:
    // its value, and its vector copied into a new vector of the vector depth.
    static std::pair<double, std::shared_ptr<ZuMVector>> iterate(int32_t n, int32_t p, int32_t k,
                                                                 int32_t maxIterations, double minEigenValue,
                                                                 double convergence, double cutOff,
                                                                 const Product& product);

private:
    static ZuMMatrix& updateA(ZuMMatrix& A, double value, const ZuConstMVector& x);
};

} // namespace zupkg::tk::Stdlib
