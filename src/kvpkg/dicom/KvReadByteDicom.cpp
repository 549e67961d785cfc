/*
 * Turns the bytes of a stream or array into signed numbers and rescaled pixel values. The byte
 * order is a member that stays as it was last set, so it has to match the file before the calls
 * that depend on it; readShort and readRevShort have a fixed order and ignore it. Input that ends
 * early shows up as an end-of-file failure, and the bytes read up to then are consumed.
 */
#include "kvpkg/dicom/KvReadByteDicom.hpp"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"

namespace kvpkg::dicom {

void KvReadByteDicom::readExactly(KvDicomInput& in, uint8_t* out, size_t n) {
    if (in.read(out, n) != n) throw jsem::EndOfFile();
}

// The result is sign-extended: the bytes FF FF give -1, not 65535. A caller that needs an unsigned
// number masks it with 0xffff, as KvTag::readLength does.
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
// The bytes are widened to unsigned before the shift, because a byte of 80H or more shifted by 24
// would not fit a signed int. The bytes 00 02 00 00 give 512 in little-endian order and 131072 in
// big-endian order.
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
    // Declarators are evaluated from left to right, so a is the first byte of the stream and b the
    // second.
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
    const bool little = Endian == LittleEndian;
    // A 16-bit image in memory takes the values straight into its array; any
    // other image gets them one by one.
    const auto direct = image.directVoxels();
    // Stays null unless the image offers a 16-bit array that holds the requested area and slice;
    // otherwise it points at the first voxel of slice z, and it thereby selects the path taken
    // below.
    int16_t* values = nullptr;
    if (direct && direct->depth == zupkg::fund::voxels::ZuConstVoxels::Depth::BP16 &&
        direct->xsize >= xsize && direct->ysize >= ysize && z >= 0 && z < direct->zsize)
        values =
            static_cast<int16_t*>(direct->data) + static_cast<int64_t>(z) * direct->ysize * direct->rowLength;
    // With a slope of 1 the rescale is an integer addition: exact, no rounding.
    const bool unitSlope = slope == 1.0;
    // nearbyint follows the current rounding mode, by default half to even: with intercept 0 and
    // slope 0.5, sample 5 gives 2.5 and becomes 2, while sample 7 gives 3.5 and becomes 4.
    const auto rescale = [&](int16_t sample) {
        return unitSlope ? intercept + sample : jsem::d2i(std::nearbyint(intercept + slope * sample));
    };
    const auto sampleOf = [little](const uint8_t* b) {
        return static_cast<int16_t>(little ? (b[1] << 8 | b[0]) : (b[0] << 8 | b[1]));
    };
    const size_t rowBytes = static_cast<size_t>(xsize) * 2;
    // A row length larger than xsize means unused voxels between the rows; one bulk read would
    // fill them with samples, so such images take the row-by-row path.
    if (values != nullptr && direct->rowLength == xsize) {
        // Contiguous rows: the bytes land in the image's own array and are
        // turned into values in place.
        const size_t want = rowBytes * static_cast<size_t>(ysize);
        auto* bytes = reinterpret_cast<uint8_t*>(values);
        const size_t got = in.read(bytes, want);
        const size_t samples = got / 2;
        if (got % 2 != 0) bytes[got - 1] = 0; // half a sample is no sample
        // Converting in place works because value k occupies the same two bytes as sample k, and
        // these are read before the value is stored.
        for (size_t k = 0; k < samples; ++k)
            values[k] = static_cast<int16_t>(rescale(sampleOf(bytes + 2 * k)));
        // The failure comes after the loop so that the samples which did arrive are already in the
        // image.
        if (got < want) throw jsem::EndOfFile();
        return;
    }
    std::vector<uint8_t> row(rowBytes);
    for (int32_t y = 0; y < ysize; ++y) {
        const size_t got = in.read(row.data(), row.size());
        const int32_t samples = static_cast<int32_t>(got / 2);
        for (int32_t x = 0; x < samples; ++x) {
            const int32_t value = rescale(sampleOf(row.data() + 2 * static_cast<size_t>(x)));
            // The 16-bit image keeps the low 16 bits.
            if (values != nullptr)
                values[static_cast<int64_t>(y) * direct->rowLength + x] = static_cast<int16_t>(value);
            else
                image.setValue(x, y, z, value);
        }
        if (got < row.size()) throw jsem::EndOfFile();
    }
}

// Returns the stored samples without rescaling. A ysize of 0 or less gives no rows, and an xsize
// of 0 or less gives empty ones.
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
