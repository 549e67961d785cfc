/*
 * Reads one DICOM stream into readlist and derives the series UID, the CSV rows and the image from
 * it. readTag() checks the prefix, reads the group 2 elements in little-endian order, lets their
 * transfer syntax choose the byte order, then reads on until Pixel Data has been taken. The named
 * tags are also the entries of needTag, so reading an element fills its named field. Constructing
 * a KvDicom replaces the static KvTag::nrbd, so each object should finish reading before the next
 * is constructed.
 */
#include "kvpkg/dicom/KvDicom.hpp"

#include <algorithm>
#include <cstdio>

#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/NumberText.hpp"
#include "jsem/Utf16.hpp"
#include "kvpkg/dicom/KvDicomTagData.hpp"

namespace kvpkg::dicom {

namespace {
// The cast is not checked at run time: copyTag() of a prototype must return an object of the
// prototype's own type T.
template <class T> std::shared_ptr<T> copyOf(const std::shared_ptr<T>& prototype) {
    return std::static_pointer_cast<T>(prototype->copyTag());
}
} // namespace

KvDicom::KvDicom() : nrbd(std::make_shared<KvReadByteDicom>()) {
    using D = KvDicomTagData;
    TRANSFER_TAG = copyOf(D::TRANSFER_TAG);
    INSTANCEUID_TAG = copyOf(D::INSTANCEUID_TAG);
    YSIZE_TAG = copyOf(D::YSIZE_TAG);
    XSIZE_TAG = copyOf(D::XSIZE_TAG);
    SERIESUID_TAG = copyOf(D::SERIESUID_TAG);
    INUM_TAG = copyOf(D::INUM_TAG);
    PIXEL_TAG = copyOf(D::PIXEL_TAG);
    RescaleIntercept_TAG = copyOf(D::RescaleIntercept_TAG);
    RescaleSlope_TAG = copyOf(D::RescaleSlope_TAG);
    SLICELOCATION_TAG = copyOf(D::SLICELOCATION_TAG);
    needTag = {TRANSFER_TAG,     INSTANCEUID_TAG,  YSIZE_TAG, XSIZE_TAG,
               SERIESUID_TAG,    INUM_TAG,         PIXEL_TAG, RescaleIntercept_TAG,
               RescaleSlope_TAG, SLICELOCATION_TAG};
    // The pixel tag keeps this object's address, so the object must stay where it was constructed.
    PIXEL_TAG->nrdt = this;
    KvTag::nrbd = nrbd;
}

void KvDicom::readTag(const std::string& dir, const std::string& name) {
    // Set before the file is opened, so it names the file even when opening fails. The stream
    // overload leaves it as it was.
    dcmname = name;
    KvDicomInput in(jsem::FileInputStream::open(dir + "/" + name), 1024);
    readTag(in);
}

void KvDicom::readTag(KvDicomInput& in) {
    // The elements still awaited; readTagContent() removes each one as it is met.
    taglist = KvDicomTagData::AllTag();
    readlist.clear();
    // The group 2 header is little-endian in every file, while an earlier read may have left the
    // reader big-endian.
    nrbd->setLittleEndian();
    uint8_t preamble[128];
    if (in.read(preamble, sizeof preamble) != sizeof preamble) throw jsem::EndOfFile();
    uint8_t magic[4];
    if (in.read(magic, sizeof magic) != sizeof magic) throw jsem::EndOfFile();
    if (!std::equal(magic, magic + 4, KvDicomTagData::DI_TAG.begin()))
        throw jsem::IOError("Input file is not a Dicom-formatted image");

    // The loop learns that group 2 has ended only by reading the next group number. The mark lets
    // reset() hand those bytes back, to be read again in the chosen order: big-endian 00 08 would
    // come out here as 0x0800.
    in.mark();
    int32_t group = nrbd->readByte2(in);
    while (group == 2) {
        const int32_t element = nrbd->readByte2(in);
        readTagContent(in, group, element);
        in.mark();
        group = nrbd->readByte2(in);
    }
    in.reset();
    chooseByteOrder();

    const auto pixelPending = [&] {
        // taglist holds the table's own prototypes, so the comparison is with the prototype's
        // pointer and not with this object's PIXEL_TAG copy.
        return std::any_of(taglist.begin(), taglist.end(),
                           [](const auto& t) { return t == KvDicomTagData::PIXEL_TAG; });
    };
    while (pixelPending()) {
        const int32_t g = nrbd->readByte2(in);
        const int32_t e = nrbd->readByte2(in);
        readTagContent(in, g, e);
    }
    in.close();
}

void KvDicom::chooseByteOrder() {
    // Only group 2 elements have been read by now, so the element number alone identifies the
    // Transfer Syntax UID (0002,0010). Without it, or with a value that matches none of the
    // constants, the order stays little-endian.
    const auto first = std::find_if(readlist.begin(), readlist.end(),
                                    [](const auto& t) { return t->getElement() == 0x0010; });
    if (first == readlist.end()) return;
    const auto* value = (*first)->getField();
    const size_t length = value != nullptr ? value->size() : 0;
    // Each byte a signed character, over min(length, 20) - 1 characters.
    const auto matches = [&](const std::u16string& constant) {
        // Leaves out the last byte, which pads a UID of odd length: 19 characters stored in 20
        // bytes give n = 19. The arithmetic is signed, so an empty value gives -1, compares
        // nothing and counts as a match.
        const long n = static_cast<long>(std::min<size_t>(length, 20)) - 1;
        for (long i = 0; i < n; ++i) {
            const auto c =
                static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>((*value)[size_t(i)])));
            if (c != constant[size_t(i)]) return false;
        }
        return true;
    };
    if (matches(KvDicomTagData::IMPLICIT_LITTLE) || matches(KvDicomTagData::EXPLICIT_LITTLE))
        nrbd->setLittleEndian();
    else if (matches(KvDicomTagData::EXPLICIT_BIG))
        nrbd->setBigEndian();
}

void KvDicom::readTagContent(KvDicomInput& in, int32_t group, int32_t element) {
    const auto entry = std::find_if(taglist.begin(), taglist.end(),
                                    [&](const auto& t) { return t->compare(group, element); });
    // Reached by elements outside the table and by repeats of one whose entry has already been
    // removed, so a repeat does not overwrite the named field.
    if (entry == taglist.end()) {
        auto tag = std::make_shared<KvTagNormal>(group, element, nullptr, std::nullopt);
        readlist.push_back(tag);
        tag->readData(in);
        return;
    }
    const auto need = std::find_if(needTag.begin(), needTag.end(),
                                   [&](const auto& t) { return t->compare(group, element); });
    // A needed element goes into this object's named tag, another into a fresh copy, so the
    // table's prototype is not written to. The copy must be made before erase() invalidates entry.
    std::shared_ptr<KvTag> record = need != needTag.end() ? *need : (*entry)->copyTag();
    taglist.erase(entry);
    // Listed before its value is read, so the element stays in readlist even if readData() throws.
    readlist.push_back(record);
    record->readData(in);
}

std::shared_ptr<zupkg::fund::voxels::ZuVoxels> KvDicom::Getimg() const {
    return PIXEL_TAG->getImg();
}

std::string KvDicom::getSeriesUid() const {
    const auto* value = SERIESUID_TAG->getField();
    if (value == nullptr) return "";
    // An element that was read but is empty is a failure, unlike one without a field, which gives
    // "".
    if (value->empty()) throw jsem::IndexError("Index -1 out of bounds for length 0");
    std::string s(value->begin(), value->end());
    if (s.back() == '\0') s.pop_back();
    return s;
}

std::string KvDicom::IntToHex4(int32_t v) {
    char buf[8];
    // The mask keeps the result at four digits even for negative input: -1 gives "ffff" and
    // 0x12345 gives "2345".
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(v) & 0xffffu);
    return buf;
}

namespace {
// Each value byte as one character, sign-extended to a 16-bit code.
void appendBytesAsCharacters(std::string& out, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
        // Bytes from 0x80 up land at the top of the 16-bit range: 0xE9 becomes U+FFE9.
        const auto unit = static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(b)));
        jsem::appendUtf8(out, unit);
    }
}
} // namespace

// The columns are file name, z, group, element, name, VR, length and value, counted from 0;
// KvDicomMI::getCsvValue() relies on 2, 3 and 7. A missing VR is written as a blank to keep the
// later columns in place. Several numbers take one column each from 7 on.
std::string KvDicom::dicomCsv(int32_t z) const {
    std::string out;
    for (const auto& tag : readlist) {
        out += dcmname + "," + std::to_string(z) + ",";
        out += tag->stgroup + "," + tag->stelement;
        out += "," + tag->getName().value_or("");
        if (tag->getVR() != nullptr)
            out += std::string(",") + tag->getVR() + "," + std::to_string(tag->getLength()) + ",";
        else
            out += ", ," + std::to_string(tag->getLength()) + ",";
        if (const auto* field = tag->getField()) {
            const auto* normal = dynamic_cast<const KvTagNormal*>(tag.get());
            const auto numbers = normal != nullptr ? normal->getValue() : std::nullopt;
            if (numbers) {
                for (double v : *numbers)
                    out += jsem::numberText(v) + ",";
            } else {
                appendBytesAsCharacters(out, *field);
                out += ",";
            }
        }
        out += "\n";
    }
    return out;
}

void KvDicom::print() const {
    std::string out;
    for (const auto& tag : readlist) {
        // Group and element appear in decimal here, so 0x7FE0 prints as 32736.
        out += std::to_string(tag->getGroup()) + "," + std::to_string(tag->getElement()) + ",    ";
        if (const auto* field = tag->getField()) {
            appendBytesAsCharacters(out, *field);
            const auto* normal = dynamic_cast<const KvTagNormal*>(tag.get());
            if (const auto numbers = normal != nullptr ? normal->getValue() : std::nullopt)
                for (double v : *numbers)
                    out += "   ," + jsem::numberText(v);
        }
        out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

} // namespace kvpkg::dicom
