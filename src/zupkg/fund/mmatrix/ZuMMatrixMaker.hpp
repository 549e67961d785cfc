// Makes matrices and vectors of the depth the process has chosen: 16 bits
// (half codes), 32 (single precision) or 64 (ZuMMatrixImpl). Both depths
// start at 32; another depth gives none when something is made.
#pragma once

#include <cstdint>
#include <memory>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::fund::mmatrix {

class ZuMMatrixMaker {
public:
    // Sets both process-wide depths; the object itself carries nothing.
    ZuMMatrixMaker(int32_t vectorDepth, int32_t matrixDepth);

    static void setDepth(int32_t vectorDepth, int32_t matrixDepth);
    static int32_t getMVectorDepth() { return mvectorDepth; }
    static int32_t getMMatrixDepth() { return mmatrixDepth; }

    // A new zeroed matrix of the matrix depth, or none.
    static std::shared_ptr<ZuOperativeMMatrix> makeMMatrix(int32_t isize, int32_t jsize);
    // A new zeroed vector of n elements of the vector depth, or none.
    static std::shared_ptr<ZuMVector> makeMVector(int32_t n);

    // Plain process-wide values, unguarded.
    static inline int32_t mvectorDepth = 32;
    static inline int32_t mmatrixDepth = 32;
};

} // namespace zupkg::fund::mmatrix
