// The DICOM Part-10 reader: one file's elements, in file order up to and
// including Pixel Data, and its slice as a 16-bit image. Uncompressed
// little- and big-endian files with explicit or implicit value
// representations are read; the transfer syntax decides the byte order, and
// each element's first two bytes whether its VR is explicit. Failures of the
// file as a whole reach the caller; failures inside one element's value are
// reported by the debug convention and the reading goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvpkg/dicom/KvDicomInput.hpp"
#include "kvpkg/dicom/KvReadByteDicom.hpp"
#include "kvpkg/dicom/KvTag.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace kvpkg::dicom {

class KvDicom {
public:
    // Makes its element reader the one every element decodes with.
    KvDicom();
    KvDicom(const KvDicom&) = delete;
    KvDicom& operator=(const KvDicom&) = delete;

    // Reads dir + "/" + name through a 1024-byte buffer.
    void readTag(const std::string& dir, const std::string& name);
    // Reads one file from the stream and closes it.
    void readTag(KvDicomInput& in);

    std::shared_ptr<zupkg::fund::voxels::ZuVoxels> Getimg() const;
    // The Series Instance UID without a final 0 byte; "" when it was not read.
    std::string getSeriesUid() const;
    // One header line per element read.
    std::string dicomCsv(int32_t z) const;
    // The low 16 bits in four lower-case hexadecimal digits.
    static std::string IntToHex4(int32_t v);
    // A debug listing of the elements on standard output.
    void print() const;

    std::shared_ptr<KvReadByteDicom> nrbd;
    std::vector<std::shared_ptr<KvTag>> readlist;
    std::string dcmname;

    std::shared_ptr<KvTagNormal> TRANSFER_TAG;
    std::shared_ptr<KvTagNormal> INSTANCEUID_TAG;
    std::shared_ptr<KvTagNormal> YSIZE_TAG;
    std::shared_ptr<KvTagNormal> XSIZE_TAG;
    std::shared_ptr<KvTagNormal> SERIESUID_TAG;
    std::shared_ptr<KvTagNormal> INUM_TAG;
    std::shared_ptr<KvTagPixel> PIXEL_TAG;
    std::shared_ptr<KvTagNormal> RescaleIntercept_TAG;
    std::shared_ptr<KvTagNormal> RescaleSlope_TAG;
    std::shared_ptr<KvTagNormal> SLICELOCATION_TAG;
    std::vector<std::shared_ptr<KvTag>> needTag;

    int32_t InstanceNumber = 0;
    std::string InstanceUid;
    double slicelocation = 0.0;

private:
    void readTagContent(KvDicomInput& in, int32_t group, int32_t element);
    void chooseByteOrder();

    std::vector<std::shared_ptr<KvTag>> taglist;
};

} // namespace kvpkg::dicom
