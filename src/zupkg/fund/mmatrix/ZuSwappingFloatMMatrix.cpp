#include "zupkg/fund/mmatrix/ZuSwappingFloatMMatrix.hpp"

#include <bit>
#include <cmath>

namespace zupkg::fund::mmatrix {

double ZuSwappingFloatMMatrix::getValue(int32_t i, int32_t j) const {
    jsem::RandomAccessFile& file = seek(i, j);
    unsigned char b[4];
    readElement(file, i, j, b);
    const uint32_t bits = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return std::bit_cast<float>(bits);
}

void ZuSwappingFloatMMatrix::setValue(int32_t i, int32_t j, double v) {
    const auto f = static_cast<float>(v);
    const uint32_t bits = std::isnan(f) ? 0x7FC00000u : std::bit_cast<uint32_t>(f);
    const unsigned char b[4] = {static_cast<unsigned char>(bits >> 24),
                                static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 8),
                                static_cast<unsigned char>(bits)};
    seek(i, j).write(b, sizeof b);
}

} // namespace zupkg::fund::mmatrix
