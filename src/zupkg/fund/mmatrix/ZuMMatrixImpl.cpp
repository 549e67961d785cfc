/*
 * Overwrites a matrix's whole storage with one value, after checking storage exists.
 */
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

#include <algorithm>

namespace zupkg::fund::mmatrix {

void ZuMMatrixImpl::fillValue(double v) {
    if (!_hasValue) raiseNoStorage();
    std::fill(_value.begin(), _value.end(), v);
}

} // namespace zupkg::fund::mmatrix
