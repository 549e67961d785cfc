// DICOM Part-10 files, from a file and from a stream that does not tell
// its length, then the image and the header table made of what was read.
#include "FuzzSupport.hpp"
#include "kvpkg/dicom/KvDicom.hpp"
#include "kvpkg/dicom/KvDicomInput.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzz::bytesOf(data, size);
    fuzz::guarded([&] {
        kvpkg::dicom::KvDicom dicom;
        if (size % 2 == 0) {
            fuzz::scratchFile("in.dcm", bytes);
            dicom.readTag(fuzz::scratchFolderPath(), "in.dcm");
        } else {
            kvpkg::dicom::KvDicomInput in(fuzz::streamOfUnknownLength(bytes));
            dicom.readTag(in);
        }
        (void)dicom.getSeriesUid();
        (void)dicom.dicomCsv(0);
        if (auto image = dicom.Getimg()) (void)image->getValue(0, 0, 0);
    });
    return 0;
}
