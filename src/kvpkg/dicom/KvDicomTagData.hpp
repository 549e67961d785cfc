// The DICOM reader's constants: the "DICM" magic, the value representation
// codes, the three transfer syntax texts, the ten elements the reader needs
// and the tag dictionary (its names are used exactly as they stand, since
// they reach the series header tables).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kvpkg/dicom/KvTag.hpp"

namespace kvpkg::dicom {

class KvDicomTagData {
public:
    KvDicomTagData() = default;

    static constexpr std::array<uint8_t, 4> DI_TAG{'D', 'I', 'C', 'M'};

    static constexpr const char AS[] = "AS", CS[] = "CS", DA[] = "DA", DS[] = "DS", DT[] = "DT", FD[] = "FD",
                                FL[] = "FL", LO[] = "LO", LT[] = "LT", IS[] = "IS", OB[] = "OB", OW[] = "OW",
                                PN[] = "PN", SH[] = "SH", SQ[] = "SQ", TM[] = "TM", UI[] = "UI", UL[] = "UL",
                                US[] = "US";

    // 20 characters each; the reader compares at most the first 19.
    static const std::u16string IMPLICIT_LITTLE;
    static const std::u16string EXPLICIT_LITTLE;
    static const std::u16string EXPLICIT_BIG;

    static const std::shared_ptr<KvTagNormal> TRANSFER_TAG;
    static const std::shared_ptr<KvTagNormal> INSTANCEUID_TAG;
    static const std::shared_ptr<KvTagNormal> YSIZE_TAG;
    static const std::shared_ptr<KvTagNormal> XSIZE_TAG;
    static const std::shared_ptr<KvTagNormal> SERIESUID_TAG;
    static const std::shared_ptr<KvTagNormal> INUM_TAG;
    static const std::shared_ptr<KvTagPixel> PIXEL_TAG;
    static const std::shared_ptr<KvTagNormal> RescaleIntercept_TAG;
    static const std::shared_ptr<KvTagNormal> RescaleSlope_TAG;
    static const std::shared_ptr<KvTagNormal> SLICELOCATION_TAG;

    // The 87 dictionary entries in order.
    static const std::vector<std::shared_ptr<KvTag>>& AllTag();
};

} // namespace kvpkg::dicom
