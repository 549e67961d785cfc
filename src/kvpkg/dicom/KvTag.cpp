/*
 * Reads the data part of a DICOM element, from the length field on, and turns it into numbers or
 * an image. A KvTagNormal keeps its raw bytes and interprets them when getValue is called; a
 * KvTagPixel decodes its samples at once. The pixel element relies on its owner, reached through
 * nrdt: the size, rescale and identity elements must have been read before it, and its results are
 * written back into the owner. Both readData methods pass failures to ZuDebug.
 */
#include "kvpkg/dicom/KvTag.hpp"

#include <cmath>

#include "jsem/Casts.hpp"
#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "kvpkg/dicom/KvDicom.hpp"
#include "kvpkg/dicom/KvDicomTagData.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace kvpkg::dicom {

using zupkg::fund::debug::ZuDebug;

// One reader serves the elements of every file, so its byte order is process-wide state. It has to
// be set again when a file with another order follows.
std::shared_ptr<KvReadByteDicom> KvTag::nrbd = std::make_shared<KvReadByteDicom>();

KvTag::KvTag(int32_t group_, int32_t element_, VRCode VR_, std::optional<std::string> name_)
    : stgroup(KvDicom::IntToHex4(group_)), stelement(KvDicom::IntToHex4(element_)), group(group_),
      element(element_), VR(VR_), name(std::move(name_)) {}

bool KvTag::compare(int32_t g, int32_t e) const {
    return group == g && element == e;
}

namespace {
bool isLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The explicit VRs whose length field has 2 reserved bytes and 32 bits.
bool hasLongLength(char a, char b) {
    static constexpr const char* kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                            "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* v : kLong)
        if (v[0] == a && v[1] == b) return true;
    return false;
}
} // namespace

// Finds out from the bytes themselves whether a representation code stands before the length; the
// second argument is ignored. "OB" 00 00 is followed by a 32-bit length, "US" by a 16-bit one,
// where FFFEH means 65534 and not -2. Two bytes that are not both letters already belong to a
// 32-bit length.
int32_t KvTag::readLength(KvDicomInput& in, VRCode) {
    KvReadByteDicom& r = *nrbd;
    in.mark();
    const int a = in.read();
    const int b = in.read();
    if (a < 0 || b < 0) {
        in.reset();
        return r.readByte4(in); // the end of the stream fails there
    }
    if (isLetter(a) && isLetter(b)) {
        if (hasLongLength(static_cast<char>(a), static_cast<char>(b))) {
            if (in.read() < 0 || in.read() < 0) throw jsem::EndOfFile();
            return r.readByte4(in);
        }
        // A 16-bit length is unsigned.
        return r.readByte2(in) & 0xffff;
    }
    // The two bytes looked at are part of the length, so the stream goes back to the mark before
    // all four are read.
    in.reset();
    return r.readByte4(in);
}

// Splits the text at backslashes, with the end of the array acting as the last separator, hence
// the loop up to and including size. An empty part counts as 0, so "1.5\\-2" without the doubled
// stroke gives 1.5 and -2, and an empty value gives a single 0.
std::vector<double> KvTag::byteToDouble(const std::vector<uint8_t>& bytes) const {
    std::vector<double> out;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\\') continue;
        if (i == start) {
            out.push_back(0.0);
        } else {
            const std::string part(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(i));
            out.push_back(jsem::parseDoubleOrThrow(part));
        }
        start = i + 1;
    }
    return out;
}

// The length n comes from the file and may exceed what is there, so the buffer is sized by the
// bytes left. A short value is returned as it is, without a failure.
std::vector<uint8_t> readValueBytes(KvDicomInput& in, size_t n) {
    std::vector<uint8_t> out;
    const auto rest = in.remainingBytes();
    if (rest) {
        out.resize(static_cast<size_t>(std::min<uint64_t>(n, *rest)));
        out.resize(in.read(out.data(), out.size()));
        return out;
    }
    // A stream of unknown length: grow by steps as the bytes arrive.
    constexpr size_t kStep = size_t(1) << 20;
    // Each step asks for at most 1 MiB: a length of 2.5 MiB takes steps of 1, 1 and 0.5, and a
    // huge length on a short stream costs no more than one step beyond the data.
    while (out.size() < n) {
        const size_t old = out.size();
        const size_t want = std::min(n - old, kStep);
        out.resize(old + want);
        const size_t got = in.read(out.data() + old, want);
        out.resize(old + got);
        if (got < want) break;
    }
    return out;
}

KvTagNormal::KvTagNormal(int32_t g, int32_t e, VRCode vr, std::optional<std::string> n)
    : KvTag(g, e, vr, std::move(n)) {}

KvTagNormal::KvTagNormal(int32_t g, int32_t e, VRCode vr, std::optional<std::string> n,
                         std::vector<uint8_t> value)
    : KvTag(g, e, vr, std::move(n)), field(std::move(value)) {}

// The copy starts without value and length, which makes it fit to receive another file's data.
std::shared_ptr<KvTag> KvTagNormal::copyTag() const {
    return std::make_shared<KvTagNormal>(group, element, VR, name);
}

int32_t KvTagNormal::getField(int32_t i) const {
    if (!field) throw jsem::NullReference("the element has no value");
    if (i < 0 || static_cast<size_t>(i) >= field->size())
        throw jsem::IndexError("Index " + std::to_string(i) + " out of bounds for length " +
                               std::to_string(field->size()));
    return (*field)[static_cast<size_t>(i)];
}

// Binary values are decoded with the byte order set at the time of this call, not of the reading,
// so the order must still be that of the file. Without a representation the length decides: 2
// bytes are a 16-bit number, 4 bytes a 32-bit one, and other lengths give no value.
std::optional<std::vector<double>> KvTagNormal::getValue() const {
    if (!field) return std::nullopt;
    using D = KvDicomTagData;
    if (VR == D::DS || VR == D::IS) return byteToDouble(*field);
    if (VR == D::US || (VR == nullptr && length == 2))
        return std::vector<double>{double(nrbd->readByte2(*field))};
    if (VR == D::UL || (VR == nullptr && length == 4))
        return std::vector<double>{double(nrbd->readByte4(*field))};
    return std::nullopt;
}

void KvTagNormal::readData(KvDicomInput& in) {
    try {
        length = readLength(in, VR);
        // The undefined length FFFFFFFFH arrives here as -1. The field is assigned last, so after
        // a failure it keeps its former state.
        if (length < 0) throw jsem::NegativeSize(std::to_string(length));
        field = readValueBytes(in, static_cast<size_t>(length));
    } catch (const jsem::Failure& failure) {
        ZuDebug::handleException(failure);
    }
}

KvTagPixel::KvTagPixel(int32_t g, int32_t e, VRCode vr, std::optional<std::string> n)
    : KvTag(g, e, vr, std::move(n)) {}

std::shared_ptr<KvTag> KvTagPixel::copyTag() const {
    return std::make_shared<KvTagPixel>(group, element, VR, name);
}

void KvTagPixel::readData(KvDicomInput& in) {
    try {
        readPixels(in);
    } catch (const jsem::Failure& failure) {
        ZuDebug::handleException(failure);
    }
}

namespace {
double firstNumber(const KvTagNormal& tag, const char* what) {
    const auto values = tag.getValue();
    if (!values || values->empty()) throw jsem::NullReference(std::string(what) + " was not read");
    return values->front();
}

std::string textOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

void KvTagPixel::readPixels(KvDicomInput& in) {
    if (nrdt == nullptr) throw jsem::NullReference("the Pixel Data element has no owner");
    KvDicom& owner = *nrdt;
    const int32_t columns = jsem::d2i(firstNumber(*owner.XSIZE_TAG, "Columns"));
    const int32_t rows = jsem::d2i(firstNumber(*owner.YSIZE_TAG, "Rows"));
    // A slice takes two bytes a sample; one far larger than the file could
    // hold is a corrupt header, not an image to make.
    if (const auto rest = in.remainingBytes();
        rest && columns > 0 && rows > 0 &&
        uint64_t(columns) * uint64_t(rows) > 2 * *rest + (uint64_t(1) << 20))
        throw jsem::IOError("Pixel Data of " + std::to_string(columns) + " x " + std::to_string(rows) +
                            " samples in a file with " + std::to_string(*rest) + " bytes left");
    // The image is made after the size check, so an absurd size costs no memory. It holds one
    // slice; stacking slices into a volume happens elsewhere.
    auto image = std::make_shared<zupkg::fund::mi::ZuMappedImage>(
        std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(
            columns, rows, 1, zupkg::fund::voxels::ZuVoxels::Depth::BP16));
    // The image is published before the samples are read, so a file that ends early still leaves
    // the part that was decoded.
    img = image;
    // The stream must be past the length field before the samples start. The length is merely
    // recorded: columns and rows decide how much is read.
    setLength(readLength(in, VR));
    const int32_t intercept =
        owner.RescaleIntercept_TAG->isEmpty()
            ? 0
            : jsem::d2i(std::trunc(firstNumber(*owner.RescaleIntercept_TAG, "Rescale Intercept")));
    const double slope =
        owner.RescaleSlope_TAG->isEmpty() ? 1.0 : firstNumber(*owner.RescaleSlope_TAG, "Rescale Slope");
    nrbd->readBytePixel(in, image->xsize(), image->ysize(), *image, 0, intercept, slope);
    const std::string text =
        "valueMI=(" + jsem::numberText(slope) + ")*(ValueDICOM)+(" + std::to_string(intercept) + ")";
    // The conversion joins the header elements as an entry with group -1 and element 1. The
    // intercept has its own parentheses, so a negative one reads as "+(-1024)".
    owner.readlist.push_back(std::make_shared<KvTagNormal>(-1, 1, nullptr,
                                                           std::string("MI_PIXEL_VALUE_CONVERT_FUNCTION"),
                                                           std::vector<uint8_t>(text.begin(), text.end())));
    const auto* inum = owner.INUM_TAG->getField();
    if (inum == nullptr) throw jsem::NullReference("Instance Number was not read");
    // The text goes through a double to an integer, so "12" gives 12; text that is not a number
    // fails here, after the image was filled.
    owner.InstanceNumber = jsem::d2i(jsem::parseDoubleOrThrow(textOf(*inum)));
    const auto* uid = owner.INSTANCEUID_TAG->getField();
    if (uid == nullptr) throw jsem::NullReference("SOP Instance UID was not read");
    std::string u = textOf(*uid);
    // One padding NUL is removed, so a UID of 19 characters stored in 20 bytes compares equal to
    // its plain text.
    if (!u.empty() && u.back() == '\0') u.pop_back();
    owner.InstanceUid = u;
    owner.slicelocation = firstNumber(*owner.SLICELOCATION_TAG, "Slice Location");
}

} // namespace kvpkg::dicom
