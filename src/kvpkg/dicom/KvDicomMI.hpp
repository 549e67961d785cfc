// The series converter: one folder of DICOM slices becomes one 16-bit MI
// volume, the slices ordered by Instance Number and stacked along z, with
// every slice's header in one CSV table stored under the element key 4931.
// In LIDC mode the folder's annotation XML adds rows to the nodule table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zupkg/fund/csv2/ZuCsv.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"

namespace kvpkg::dicom {

class KvDicom;

class KvDicomMI {
public:
    static constexpr int16_t HEADER_KEY = 4931;
    static inline const std::string tagTitle = "filename, z, Group, Element, Name, VR,Length, Value\n";
    // The series counter of the process.
    static inline int32_t number = 1;

    KvDicomMI() = default;
    explicit KvDicomMI(std::string headName) : HeadName(std::move(headName)) {}

    // The volume of the series in dir, or none: failures are reported on
    // standard error.
    std::shared_ptr<zupkg::fund::mi::ZuMappedImage> readDicom(const std::string& dir);
    // The header table stored in an MI file (empty when it has none).
    static std::shared_ptr<zupkg::fund::csv2::ZuCsv> getDicomTag(const std::string& path);
    // The first value of the first row whose Group and Element texts match
    // the patterns as a whole; 0.0 when none does.
    static double getCsvValue(const zupkg::fund::csv2::ZuCsv& table, const std::string& groupPattern,
                              const std::string& elementPattern);
    // Instance Numbers ascending: -1, 0 or 1.
    static int dicomZComparator(const KvDicom& a, const KvDicom& b);
    // The counter with at least three digits.
    static std::string decimalFormat1(int32_t n);
    // A Series Instance UID as a safe part of a file name: characters other
    // than digits, letters, ".", "-" and "_" become "_", and so does any "..".
    static std::string safeNamePart(const std::string& uid);

    std::string HeadName;
    std::string outname;
    bool LIDC = false;

private:
    std::shared_ptr<zupkg::fund::mi::ZuMappedImage> convert(const std::string& dir);
};

} // namespace kvpkg::dicom
