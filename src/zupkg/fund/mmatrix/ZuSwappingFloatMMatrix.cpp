/*
 * Converts one element between double and its four stored bytes; decode and encode must agree on
 * the byte order, so 1.0 is 3F 80 00 00 both ways.
 */
#include "zupkg/fund/mmatrix/ZuSwappingFloatMMatrix.hpp"

#include <bit>
#include <cmath>

namespace zupkg::fund::mmatrix {

double ZuSwappingFloatMMatrix::decode(const unsigned char* b) const {
    // Widening before the shift keeps a first byte of 80 or more out of the sign bit of int.
    const uint32_t bits = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return std::bit_cast<float>(bits);
}

void ZuSwappingFloatMMatrix::encode(double v, unsigned char* b) const {
    const auto f = static_cast<float>(v);
    const uint32_t bits = std::isnan(f) ? 0x7FC00000u : std::bit_cast<uint32_t>(f);
    b[0] = static_cast<unsigned char>(bits >> 24);
    b[1] = static_cast<unsigned char>(bits >> 16);
    b[2] = static_cast<unsigned char>(bits >> 8);
    b[3] = static_cast<unsigned char>(bits);
}

} // namespace zupkg::fund::mmatrix
