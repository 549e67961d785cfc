#include "zupkg/fund/mmatrix/ZuSwappingHalfMMatrix.hpp"

#include "zupkg/fund/half/ZuHalf.hpp"

namespace zupkg::fund::mmatrix {

double ZuSwappingHalfMMatrix::getValue(int32_t i, int32_t j) const {
    jsem::RandomAccessFile& file = seek(i, j);
    unsigned char b[2];
    readElement(file, i, j, b);
    const auto code = static_cast<int16_t>(static_cast<uint16_t>((b[0] << 8) | b[1]));
    return half::ZuHalf::half2float(code);
}

void ZuSwappingHalfMMatrix::setValue(int32_t i, int32_t j, double v) {
    const auto code = static_cast<uint16_t>(half::ZuHalf::float2half(static_cast<float>(v)));
    const unsigned char b[2] = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    seek(i, j).write(b, sizeof b);
}

} // namespace zupkg::fund::mmatrix
