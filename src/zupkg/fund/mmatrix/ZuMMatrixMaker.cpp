/*
 * Turns the two depths held by the class into concrete objects: each make call looks up its own
 * depth at that moment and picks the implementation through a switch. A later setDepth changes
 * what is made next, while objects already handed out keep their kind.
 */
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"

#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixHImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

namespace zupkg::fund::mmatrix {

ZuMMatrixMaker::ZuMMatrixMaker(int32_t vectorDepth, int32_t matrixDepth) {
    setDepth(vectorDepth, matrixDepth);
}

// The two depths are independent: after setDepth(64, 32) vectors are ZuMVectorImpl and matrices
// are ZuMMatrixFImpl.
void ZuMMatrixMaker::setDepth(int32_t vectorDepth, int32_t matrixDepth) {
    mvectorDepth = vectorDepth;
    mmatrixDepth = matrixDepth;
}

std::shared_ptr<ZuOperativeMMatrix> ZuMMatrixMaker::makeMMatrix(int32_t isize, int32_t jsize) {
    switch (mmatrixDepth) {
    case 16:
        return std::make_shared<ZuMMatrixHImpl>(isize, jsize);
    case 32:
        return std::make_shared<ZuMMatrixFImpl>(isize, jsize);
    case 64:
        return std::make_shared<ZuMMatrixImpl>(isize, jsize);
    default:
        return nullptr;
    }
}

std::shared_ptr<ZuMVector> ZuMMatrixMaker::makeMVector(int32_t n) {
    switch (mvectorDepth) {
    case 16:
        return std::make_shared<ZuMVectorHImpl>(n);
    case 32:
        return std::make_shared<ZuMVectorFImpl>(n);
    case 64:
        return std::make_shared<ZuMVectorImpl>(n);
    default:
        return nullptr;
    }
}

} // namespace zupkg::fund::mmatrix
