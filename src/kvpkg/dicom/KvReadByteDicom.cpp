#include "kvpkg/dicom/KvReadByteDicom.hpp"

#include <cfenv>
#include <cmath>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"

namespace kvpkg::dicom {

void KvReadByteDicom::readExactly(KvDicomInput& in, uint8_t* out, size_t n) {
    if (in.read(out, n) != n) throw jsem::EndOfFile();
}

int32_t KvReadByteDicom::readByte2(KvDicomInput& in) {
    uint8_t b[2];
    readExactly(in, b, 2);
    const int v = Endian == LittleEndian ? b[0] + 256 * b[1] : 256 * b[0] + b[1];
    return static_cast<int16_t>(v);
}

int32_t KvReadByteDicom::readByte2(const std::vector<uint8_t>& b) const {
    if (b.size() < 2) throw jsem::IndexError("Index 1 out of bounds for length " + std::to_string(b.size()));
    const int v = Endian == LittleEndian ? b[0] + 256 * b[1] : 256 * b[0] + b[1];
    return static_cast<int16_t>(v);
}

namespace {
int32_t word(const uint8_t* b, int32_t endian) {
    const uint32_t v =
        endian == KvReadByteDicom::LittleEndian
            ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24
            : uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
    return static_cast<int32_t>(v);
}
} // namespace

int32_t KvReadByteDicom::readByte4(KvDicomInput& in) {
    uint8_t b[4];
    readExactly(in, b, 4);
    return word(b, Endian);
}

int32_t KvReadByteDicom::readByte4(const std::vector<uint8_t>& b) const {
    if (b.size() < 4) throw jsem::IndexError("Index 3 out of bounds for length " + std::to_string(b.size()));
    return word(b.data(), Endian);
}

int16_t KvReadByteDicom::readShort(KvDicomInput& in) {
    const int a = in.read(), b = in.read();
    if (a < 0 || b < 0) throw jsem::EndOfFile();
    return static_cast<int16_t>(a << 8 | b);
}

int16_t KvReadByteDicom::readRevShort(KvDicomInput& in) {
    const int a = in.read(), b = in.read();
    if (a < 0 || b < 0) throw jsem::EndOfFile();
    return static_cast<int16_t>(b << 8 | a);
}

void KvReadByteDicom::readBytePixel(KvDicomInput& in, int32_t xsize, int32_t ysize,
                                    zupkg::fund::voxels::ZuVoxels& image, int32_t z, int32_t intercept,
                                    double slope) {
    if (xsize <= 0 || ysize <= 0) return;
    // One row of samples at a time: the stream is read in bulk, the values
    // are set in order, and a row cut short by the end sets what it holds.
    std::vector<uint8_t> row(static_cast<size_t>(xsize) * 2);
    const bool little = Endian == LittleEndian;
    for (int32_t y = 0; y < ysize; ++y) {
        const size_t got = in.read(row.data(), row.size());
        const int32_t samples = static_cast<int32_t>(got / 2);
        for (int32_t x = 0; x < samples; ++x) {
            const uint8_t* b = row.data() + 2 * static_cast<size_t>(x);
            const auto sample = static_cast<int16_t>(little ? (b[1] << 8 | b[0]) : (b[0] << 8 | b[1]));
            // Halves round to the even neighbour, as the default rounding mode does.
            const double value = std::nearbyint(intercept + slope * sample);
            image.setValue(x, y, z, jsem::d2i(value));
        }
        if (got < row.size()) throw jsem::EndOfFile();
    }
}

std::vector<std::vector<int16_t>> KvReadByteDicom::readBytePixel(KvDicomInput& in, int32_t xsize,
                                                                 int32_t ysize) {
    std::vector<std::vector<int16_t>> out;
    for (int32_t y = 0; y < ysize; ++y) {
        std::vector<int16_t> row;
        row.reserve(static_cast<size_t>(std::max(xsize, 0)));
        for (int32_t x = 0; x < xsize; ++x)
            row.push_back(Endian == LittleEndian ? readRevShort(in) : readShort(in));
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<uint8_t> KvReadByteDicom::readByte(KvDicomInput& in, int32_t n) {
    if (n < 0 || n > 64)
        throw jsem::IndexError("at most 64 bytes are read at once, not " + std::to_string(n));
    std::vector<uint8_t> out(static_cast<size_t>(n));
    readExactly(in, out.data(), out.size());
    return out;
}

} // namespace kvpkg::dicom
