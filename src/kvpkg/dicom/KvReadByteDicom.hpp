// Numbers of a DICOM file in a switchable byte order: signed 16-bit and
// 32-bit values from a stream or from the first bytes of an array, and the
// 16-bit pixel samples.
#pragma once

#include <cstdint>
#include <vector>

#include "kvpkg/dicom/KvDicomInput.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace kvpkg::dicom {

class KvReadByteDicom {
public:
    static constexpr int32_t BigEndian = 1;
    static constexpr int32_t LittleEndian = 0;

    void setBigEndian() { Endian = BigEndian; }
    void setLittleEndian() { Endian = LittleEndian; }

    // End of stream: an end-of-file failure.
    int32_t readByte2(KvDicomInput& in);
    // Fewer than 2 (4) bytes: an index failure.
    int32_t readByte2(const std::vector<uint8_t>& bytes) const;
    int32_t readByte4(KvDicomInput& in);
    int32_t readByte4(const std::vector<uint8_t>& bytes) const;
    // Big-endian and little-endian signed 16-bit numbers.
    static int16_t readShort(KvDicomInput& in);
    static int16_t readRevShort(KvDicomInput& in);
    // xsize x ysize samples, x fastest, each intercept + slope x sample rounded
    // half to even, into slice z of image. Samples that the stream does not
    // hold leave their voxels as they were and end in an end-of-file failure.
    void readBytePixel(KvDicomInput& in, int32_t xsize, int32_t ysize, zupkg::fund::voxels::ZuVoxels& image,
                       int32_t z, int32_t intercept, double slope);
    // ysize rows of xsize samples in file order.
    std::vector<std::vector<int16_t>> readBytePixel(KvDicomInput& in, int32_t xsize, int32_t ysize);
    // n bytes, n at most 64.
    std::vector<uint8_t> readByte(KvDicomInput& in, int32_t n);

    int32_t Endian = LittleEndian;

private:
    void readExactly(KvDicomInput& in, uint8_t* out, size_t n);
};

} // namespace kvpkg::dicom
