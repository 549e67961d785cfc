// A x = b in the least-squares sense by conjugate gradients on the normal
// equations At A x = At b, never forming At A: each step multiplies by A
// and by a transposed view of it, so A may be any matrix, square or not,
// dense or sparse. The work vectors follow the process-wide vector depth,
// trading precision for memory.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::tk::Stdlib {

class ConjugateGradientMethodLargeLESolver {
public:
    using ZuMMatrix = fund::mmatrix::ZuMMatrix;
    using ZuConstMMatrix = fund::mmatrix::ZuConstMMatrix;
    using ZuConstMVector = fund::mmatrix::ZuConstMVector;
    using ZuMVector = fund::mmatrix::ZuMVector;
    using VectorRef = std::shared_ptr<ZuMVector>;

    // solve1.
    static VectorRef solve(const std::shared_ptr<ZuMMatrix>& A, const VectorRef& x, const ZuConstMVector& b,
                           int32_t maxIterations, double eps);
    // Directions conjugate with respect to At A. x itself when maxIterations
    // < 1 or when x already passes the stop test, else the work vector
    // holding the last iterate; x is only read.
    static VectorRef solve1(const std::shared_ptr<ZuMMatrix>& A, const VectorRef& x, const ZuConstMVector& b,
                            int32_t maxIterations, double eps);
    // The Fletcher-Reeves variant.
    static VectorRef solve2(const std::shared_ptr<ZuMMatrix>& A, const VectorRef& x, const ZuConstMVector& b,
                            int32_t maxIterations, double eps);

private:
    ConjugateGradientMethodLargeLESolver() = default;

    static VectorRef run(const std::shared_ptr<ZuMMatrix>& A, const VectorRef& x, const ZuConstMVector& b,
                         int32_t maxIterations, double eps, bool fletcherReeves);
    static ZuMVector& add(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out);
    static ZuMVector& sub(const ZuConstMVector& a, const ZuConstMVector& b, ZuMVector& out);
    static double inpro(const ZuConstMVector& a, const ZuConstMVector& b);
    static ZuMVector& mul(double c, const ZuConstMVector& v, ZuMVector& out);
    static ZuMVector& mul(const ZuConstMMatrix& A, const ZuConstMVector& v, ZuMVector& out);
};

} // namespace zupkg::tk::Stdlib
