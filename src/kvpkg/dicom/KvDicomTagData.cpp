/*
 * Sets up the fixed data the element reader works from. The ten named elements are templates: they
 * carry group, element, value representation and name but no value, and copyTag makes a fresh
 * element from one. AllTag puts these same ten objects, not copies, into the dictionary, so a
 * constant and its dictionary entry share one state. The constants are created at program start in
 * the order they stand here, while the dictionary is built at the first AllTag call. A static
 * initializer elsewhere that called AllTag before this start-up had run would store null pointers
 * for the ten.
 */
#include "kvpkg/dicom/KvDicomTagData.hpp"

namespace kvpkg::dicom {

using Data = KvDicomTagData;

// U+30FB ends the two explicit texts; the reader never compares it.
const std::u16string KvDicomTagData::IMPLICIT_LITTLE = u"1.2.840.10008.1.2   ";
// The text has 19 ASCII characters and U+30FB counts as one UTF-16 unit, which gives the 20 the
// header promises. The first 17 characters, "1.2.840.10008.1.2", are the same in the three texts,
// so the choice rests on characters 18 and 19: two spaces for implicit, ".1" for explicit
// little-endian and ".2" for explicit big-endian. A comparison cut to fewer than 19 characters
// could not tell the two explicit ones apart.
const std::u16string KvDicomTagData::EXPLICIT_LITTLE = u"1.2.840.10008.1.2.1\u30fb";
const std::u16string KvDicomTagData::EXPLICIT_BIG = u"1.2.840.10008.1.2.2\u30fb";

// Its value is compared with the three texts above, so it has to be known before the elements
// whose layout and byte order depend on it are decoded.
const std::shared_ptr<KvTagNormal> KvDicomTagData::TRANSFER_TAG =
    std::make_shared<KvTagNormal>(0x0002, 0x0010, Data::UI, std::string("Transfer Syntax UID"));
// A UI value is padded to an even length with a NUL, which KvTagPixel::readPixels strips before it
// keeps the text as the owner's InstanceUid.
const std::shared_ptr<KvTagNormal> KvDicomTagData::INSTANCEUID_TAG =
    std::make_shared<KvTagNormal>(0x0008, 0x0018, Data::UI, std::string("SOP Instance UID"));
// Rows is the image height, so it becomes the y size. Element 0010 is the height and 0011 the
// width; swapping the two would still read the right number of samples but break the lines of an
// image that is not square.
const std::shared_ptr<KvTagNormal> KvDicomTagData::YSIZE_TAG =
    std::make_shared<KvTagNormal>(0x0028, 0x0010, Data::US, std::string("Rows"));
// Columns is the width and so the length of one row of samples. The Pixel Data element needs both
// sizes before it can make its image.
const std::shared_ptr<KvTagNormal> KvDicomTagData::XSIZE_TAG =
    std::make_shared<KvTagNormal>(0x0028, 0x0011, Data::US, std::string("Columns"));
// The UID is shared by the slices of one series, unlike the SOP Instance UID above, which differs
// from slice to slice. It differs from the Study Instance UID (0020,000D) in the last digit of the
// element number alone.
const std::shared_ptr<KvTagNormal> KvDicomTagData::SERIESUID_TAG =
    std::make_shared<KvTagNormal>(0x0020, 0x000E, Data::UI, std::string("Series Instance UID"));
// The value is decimal text (IS), not a binary number: readPixels parses it into the owner's
// InstanceNumber, the key by which slices are ordered along z.
const std::shared_ptr<KvTagNormal> KvDicomTagData::INUM_TAG =
    std::make_shared<KvTagNormal>(0x0020, 0x0013, Data::IS, std::string("Instance Number"));
// This is the one KvTagPixel among the entries; the others are KvTagNormal. The type decides what
// readData does: here the bytes are decoded straight into a 16-bit image instead of being kept as
// a value. The OB given here does not affect that, since readLength ignores the representation
// passed to it and the samples are read as 16-bit numbers.
const std::shared_ptr<KvTagPixel> KvDicomTagData::PIXEL_TAG =
    std::make_shared<KvTagPixel>(0x7FE0, 0x0010, Data::OB, std::string("Pixel Data"));
// This element may be missing from a file: readPixels then uses 0. A value with a fraction is cut
// towards zero, so "-1024.5" counts as -1024.
const std::shared_ptr<KvTagNormal> KvDicomTagData::RescaleIntercept_TAG =
    std::make_shared<KvTagNormal>(0x0028, 0x1052, Data::DS, std::string("Rescale Intercept"));
// A missing slope counts as 1.0, which also selects the pure integer path in
// KvReadByteDicom::readBytePixel. Unlike the intercept, the slope keeps its fraction.
const std::shared_ptr<KvTagNormal> KvDicomTagData::RescaleSlope_TAG =
    std::make_shared<KvTagNormal>(0x0028, 0x1053, Data::DS, std::string("Rescale Slope"));
// The first number of this text becomes the owner's slicelocation. It has no default, so
// readPixels fails at its last step when the element was not read.
const std::shared_ptr<KvTagNormal> KvDicomTagData::SLICELOCATION_TAG =
    std::make_shared<KvTagNormal>(0x0020, 0x1041, Data::DS, std::string("Slice Location"));

// The list is built once, at the first call, and later calls return the same vector. Entries stand
// in ascending order of group and element, with no pair twice, if A124 is taken as unsigned. The
// reader sign-extends 16-bit numbers, and KvTag::compare compares plain int32 values, so an
// element number from 8000H up has to be entered as its signed value: A124H is 41252, and 41252 -
// 65536 = -24284. Written as 0xA124 the entry would not match what was read. Groups such as 0x3006
// and 0x7FE0 lie below 8000H and stand as they are.
const std::vector<std::shared_ptr<KvTag>>& KvDicomTagData::AllTag() {
    // (0040,A124) is held as the signed value the reader returns for A124H.
    static const std::vector<std::shared_ptr<KvTag>> all{
        std::make_shared<KvTagNormal>(0x0002, 0x0000, Data::UL, std::string("Group Length")),
        std::make_shared<KvTagNormal>(0x0002, 0x0001, Data::OB, std::string("File Meta Information Version")),
        std::make_shared<KvTagNormal>(0x0002, 0x0002, Data::UI, std::string("Media Storage SOP Class UID")),
        std::make_shared<KvTagNormal>(0x0002, 0x0003, Data::UI,
                                      std::string("Media Storage SOP Instance UID")),
        TRANSFER_TAG,
        std::make_shared<KvTagNormal>(0x0002, 0x0012, Data::UI, std::string("Implementation Class UID")),
        std::make_shared<KvTagNormal>(0x0002, 0x0013, Data::SH, std::string("Implementation Version Name")),
        std::make_shared<KvTagNormal>(0x0008, 0x0005, Data::CS, std::string("Specific Character Set")),
        std::make_shared<KvTagNormal>(0x0008, 0x0008, Data::CS, std::string("Image Type")),
        std::make_shared<KvTagNormal>(0x0008, 0x0016, Data::UI, std::string("SOP Class UID")),
        INSTANCEUID_TAG,
        std::make_shared<KvTagNormal>(0x0008, 0x0020, Data::DA, std::string("Study Date")),
        std::make_shared<KvTagNormal>(0x0008, 0x0021, Data::DA, std::string("Series Date")),
        std::make_shared<KvTagNormal>(0x0008, 0x0022, Data::DA, std::string("Acquisition Date")),
        std::make_shared<KvTagNormal>(0x0008, 0x0023, Data::DA, std::string("Content Date")),
        std::make_shared<KvTagNormal>(0x0008, 0x0030, Data::TM, std::string("Study Time")),
        std::make_shared<KvTagNormal>(0x0008, 0x0031, Data::TM, std::string("Series Time")),
        std::make_shared<KvTagNormal>(0x0008, 0x0032, Data::TM, std::string("Acquisition Time")),
        std::make_shared<KvTagNormal>(0x0008, 0x0033, Data::TM, std::string("Content Date")),
        std::make_shared<KvTagNormal>(0x0008, 0x0050, Data::SH, std::string("Accession Number")),
        std::make_shared<KvTagNormal>(0x0008, 0x0060, Data::CS, std::string("Modality")),
        std::make_shared<KvTagNormal>(0x0008, 0x0070, Data::LO, std::string("Manufacturer")),
        std::make_shared<KvTagNormal>(0x0008, 0x0080, Data::LO, std::string("Institution Name")),
        std::make_shared<KvTagNormal>(0x0008, 0x0090, Data::PN, std::string("Referring Physician's Name")),
        std::make_shared<KvTagNormal>(0x0008, 0x1010, Data::SH, std::string("Station Name")),
        std::make_shared<KvTagNormal>(0x0008, 0x1030, Data::LO, std::string("Study Description")),
        std::make_shared<KvTagNormal>(0x0008, 0x103E, Data::LO, std::string("Series Description")),
        std::make_shared<KvTagNormal>(0x0008, 0x1090, Data::LO, std::string("Manufacturer's Model Name")),
        std::make_shared<KvTagNormal>(0x0008, 0x1155, Data::UI, std::string("ReferencedSOPInstanceUID")),
        std::make_shared<KvTagNormal>(0x0010, 0x0010, Data::PN, std::string("Patient's Name")),
        std::make_shared<KvTagNormal>(0x0010, 0x0020, Data::LO, std::string("Patient ID")),
        std::make_shared<KvTagNormal>(0x0010, 0x0030, Data::DA, std::string("Patient's Birth Date")),
        std::make_shared<KvTagNormal>(0x0010, 0x0040, Data::CS, std::string("Patient's Sex")),
        std::make_shared<KvTagNormal>(0x0010, 0x1010, Data::AS, std::string("Patient's Age")),
        std::make_shared<KvTagNormal>(0x0010, 0x4000, Data::LT, std::string("Patient Comments")),
        std::make_shared<KvTagNormal>(0x0018, 0x0022, Data::CS, std::string("Scan Options")),
        std::make_shared<KvTagNormal>(0x0018, 0x0050, Data::DS, std::string("Slice Thickness")),
        std::make_shared<KvTagNormal>(0x0018, 0x0060, Data::DS, std::string("KVP")),
        std::make_shared<KvTagNormal>(0x0018, 0x0088, Data::DS, std::string("Spacing Between Slice")),
        std::make_shared<KvTagNormal>(0x0018, 0x1000, Data::LO, std::string("Device Serial Number")),
        std::make_shared<KvTagNormal>(0x0018, 0x1020, Data::LO, std::string("Software Version(s)")),
        std::make_shared<KvTagNormal>(0x0018, 0x1100, Data::DS, std::string("Reconstruction Diameter")),
        std::make_shared<KvTagNormal>(0x0018, 0x1110, Data::DS, std::string("Distance Source to Detector")),
        std::make_shared<KvTagNormal>(0x0018, 0x1111, Data::DS, std::string("Distance Source to Patient")),
        std::make_shared<KvTagNormal>(0x0018, 0x1120, Data::DS, std::string("Gantry/Detector Tilt")),
        std::make_shared<KvTagNormal>(0x0018, 0x1130, Data::DS, std::string("Table Height")),
        std::make_shared<KvTagNormal>(0x0018, 0x1140, Data::CS, std::string("Rotation Direction")),
        std::make_shared<KvTagNormal>(0x0018, 0x1150, Data::IS, std::string("Exposure Time")),
        std::make_shared<KvTagNormal>(0x0018, 0x1151, Data::IS, std::string("X-ray Tube Current")),
        std::make_shared<KvTagNormal>(0x0018, 0x1152, Data::IS, std::string("Exposure")),
        std::make_shared<KvTagNormal>(0x0018, 0x1160, Data::SH, std::string("Filter Type")),
        std::make_shared<KvTagNormal>(0x0018, 0x1170, Data::IS, std::string("Generator Power")),
        std::make_shared<KvTagNormal>(0x0018, 0x1190, Data::DS, std::string("Focal Spot")),
        std::make_shared<KvTagNormal>(0x0018, 0x1210, Data::SH, std::string("Convolution Kernel")),
        std::make_shared<KvTagNormal>(0x0018, 0x5100, Data::CS, std::string("Patient Position")),
        std::make_shared<KvTagNormal>(0x0020, 0x000D, Data::UI, std::string("Study Instance UID")),
        SERIESUID_TAG,
        std::make_shared<KvTagNormal>(0x0020, 0x0010, Data::SH, std::string("Study ID")),
        std::make_shared<KvTagNormal>(0x0020, 0x0011, Data::IS, std::string("Series Number")),
        std::make_shared<KvTagNormal>(0x0020, 0x0012, Data::IS, std::string("Acquisition Number")),
        INUM_TAG,
        std::make_shared<KvTagNormal>(0x0020, 0x0032, Data::DS, std::string("Image Position (Patient")),
        std::make_shared<KvTagNormal>(0x0020, 0x0037, Data::DS, std::string("Image Orientation (Patient")),
        std::make_shared<KvTagNormal>(0x0020, 0x0052, Data::UI, std::string("Frame of Reference UID")),
        std::make_shared<KvTagNormal>(0x0020, 0x0200, Data::UI,
                                      std::string("Synchronization Frame of Reference UID")),
        std::make_shared<KvTagNormal>(0x0020, 0x1040, Data::LO, std::string("Position Reference Indicator")),
        SLICELOCATION_TAG,
        std::make_shared<KvTagNormal>(0x0028, 0x0002, Data::US, std::string("Samples per Pixel")),
        std::make_shared<KvTagNormal>(0x0028, 0x0004, Data::CS, std::string("Photometric Interpretation")),
        YSIZE_TAG,
        XSIZE_TAG,
        std::make_shared<KvTagNormal>(0x0028, 0x0030, Data::DS, std::string("Pixel Spacing")),
        std::make_shared<KvTagNormal>(0x0028, 0x0100, Data::US, std::string("Bits Allocated")),
        std::make_shared<KvTagNormal>(0x0028, 0x0101, Data::US, std::string("Bits Stored")),
        std::make_shared<KvTagNormal>(0x0028, 0x0102, Data::US, std::string("High Bit")),
        std::make_shared<KvTagNormal>(0x0028, 0x0103, Data::US, std::string("Pixel Representation")),
        std::make_shared<KvTagNormal>(0x0028, 0x0106, Data::US, std::string("Smallest Image Pixel Value")),
        std::make_shared<KvTagNormal>(0x0028, 0x0107, Data::US, std::string("Pixel Representation")),
        std::make_shared<KvTagNormal>(0x0028, 0x1050, Data::DS, std::string("WCENTER")),
        std::make_shared<KvTagNormal>(0x0028, 0x1051, Data::DS, std::string("WWIDTH")),
        RescaleIntercept_TAG,
        RescaleSlope_TAG,
        std::make_shared<KvTagNormal>(0x0040, -24284, Data::UI, std::string("UID")),
        std::make_shared<KvTagNormal>(0x0088, 0x0140, Data::UI, std::string("Storage Media File-set UID")),
        std::make_shared<KvTagNormal>(0x3006, 0x0024, Data::UI,
                                      std::string("Referenced Frame of Reference UID")),
        std::make_shared<KvTagNormal>(0x3006, 0x00C2, Data::UI,
                                      std::string("Related Frame of Reference UID")),
        PIXEL_TAG,
    };
    // The reference stays valid until the program ends. The vector is const but the elements it
    // points to are not, so a value read into an entry would be seen by other users of the
    // dictionary; take a copyTag of the entry before reading data into it.
    return all;
}

} // namespace kvpkg::dicom
