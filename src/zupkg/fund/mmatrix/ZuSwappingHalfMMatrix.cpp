/*
 * Converts one element between double and its two stored bytes, passing through float because
 * ZuHalf works on that type.
 */
#include "zupkg/fund/mmatrix/ZuSwappingHalfMMatrix.hpp"

#include "zupkg/fund/half/ZuHalf.hpp"

namespace zupkg::fund::mmatrix {

double ZuSwappingHalfMMatrix::decode(const unsigned char* b) const {
    // Going through uint16_t keeps the bit pattern: bytes 80 00 become the int16_t -32768.
    return half::ZuHalf::half2float(static_cast<int16_t>(static_cast<uint16_t>((b[0] << 8) | b[1])));
}

void ZuSwappingHalfMMatrix::encode(double v, unsigned char* b) const {
    const auto code = static_cast<uint16_t>(half::ZuHalf::float2half(static_cast<float>(v)));
    b[0] = static_cast<unsigned char>(code >> 8);
    b[1] = static_cast<unsigned char>(code);
}

} // namespace zupkg::fund::mmatrix
