/*
 * Packs the matrix's bits eight to a stored byte; reading and writing an element both go through
 * bitOf, which checks the position and picks the mask.
 */
#include "zupkg/fund/mmatrix/ZuMMatrix1Impl.hpp"

#include <cmath>

namespace zupkg::fund::mmatrix {

void ZuMMatrix1Impl::makeMMatrix(int32_t isize, int32_t jsize) {
    // Rounds up to whole bytes, so 9 columns give (9 - 1) / 8 + 1 = 2; zero columns still give 1.
    allocate(isize, static_cast<int32_t>((static_cast<int64_t>(jsize) - 1) / 8 + 1));
}

void ZuMMatrix1Impl::mkMMatrix(int32_t isize, int32_t jsize) {
    (void)isize;
    (void)jsize;
    throw jsem::UnsupportedOperation();
}

std::pair<size_t, int32_t> ZuMMatrix1Impl::bitOf(int32_t i, int32_t j) const {
    if (!_hasValue) raiseNoStorage();
    const int64_t p = j / 8 + static_cast<int64_t>(i) * jsize();
    const auto n = static_cast<int64_t>(_value.size());
    if (p < 0 || p >= n) raiseIndex(p, n);
    const int32_t b = j % 8;
    // A negative j can land on a valid byte, as j = -3 gives j / 8 = 0, so the remainder -3 is
    // tested before it indexes MASK.
    if (b < 0) raiseIndex(b, 8);
    return {static_cast<size_t>(p), MASK[static_cast<size_t>(b)]};
}

double ZuMMatrix1Impl::getValue(int32_t i, int32_t j) const {
    const auto [p, mask] = bitOf(i, j);
    return static_cast<int8_t>(static_cast<uint8_t>(_value[p] & mask));
}

void ZuMMatrix1Impl::setValue(int32_t i, int32_t j, double v, double threshold) {
    const auto [p, mask] = bitOf(i, j);
    const auto byte = static_cast<uint8_t>(_value[p]);
    _value[p] = static_cast<int8_t>(std::fabs(v) > threshold ? byte | mask : byte & ~mask);
}

} // namespace zupkg::fund::mmatrix
