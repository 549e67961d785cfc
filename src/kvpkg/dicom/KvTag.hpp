// One DICOM data element as the reader keeps it: its tag (two signed 16-bit
// numbers), the dictionary's value representation and name, the value
// length, and the rules of the length field. KvTagNormal holds the value
// bytes and their numeric reading; KvTagPixel turns the Pixel Data value
// into a 16-bit image.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvpkg/dicom/KvDicomInput.hpp"
#include "kvpkg/dicom/KvReadByteDicom.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace kvpkg::dicom {

class KvDicom;

// A value representation: one of the KvDicomTagData codes (compared by
// identity), or none.
using VRCode = const char*;

class KvTag {
public:
    // The reader that every element decodes with; each new KvDicom puts its own here.
    static std::shared_ptr<KvReadByteDicom> nrbd;

    KvTag(int32_t group, int32_t element, VRCode VR, std::optional<std::string> name);
    virtual ~KvTag() = default;

    virtual std::vector<double> byteToDouble(const std::vector<uint8_t>& bytes) const;
    virtual bool compare(int32_t group, int32_t element) const;
    virtual std::shared_ptr<KvTag> copyTag() const = 0;
    virtual int32_t getElement() const { return element; }
    // The value bytes, none when there are none.
    virtual const std::vector<uint8_t>* getField() const = 0;
    virtual int32_t getGroup() const { return group; }
    virtual int32_t getLength() const { return length; }
    virtual const std::optional<std::string>& getName() const { return name; }
    virtual VRCode getVR() const { return VR; }
    // Reads the length field and the value from the stream.
    virtual void readData(KvDicomInput& in) = 0;
    virtual void setLength(int32_t n) { length = n; }
    virtual void setVR(VRCode vr) { VR = vr; }

    const std::string stgroup;
    const std::string stelement;

protected:
    // The length field: an explicit VR when its first two bytes are letters,
    // else an implicit 32-bit length.
    virtual int32_t readLength(KvDicomInput& in, VRCode VR);

    int32_t group;
    int32_t element;
    VRCode VR;
    std::optional<std::string> name;
    int32_t length = 0;
};

class KvTagNormal : public KvTag {
public:
    KvTagNormal(int32_t group, int32_t element, VRCode VR, std::optional<std::string> name);
    KvTagNormal(int32_t group, int32_t element, VRCode VR, std::optional<std::string> name,
                std::vector<uint8_t> value);

    std::shared_ptr<KvTag> copyTag() const override;
    const std::vector<uint8_t>* getField() const override { return field ? &*field : nullptr; }
    // Value byte i as 0..255.
    virtual int32_t getField(int32_t i) const;
    // The numbers of the value: DS and IS as decimal texts, US and UL as
    // numbers, and an element without VR of length 2 or 4 as US or UL.
    virtual std::optional<std::vector<double>> getValue() const;
    virtual bool isEmpty() const { return !field; }
    virtual void setField(std::vector<uint8_t> bytes) { field = std::move(bytes); }
    // A failure on the way is reported by the debug convention; the element
    // then has no value.
    void readData(KvDicomInput& in) override;

private:
    std::optional<std::vector<uint8_t>> field;
};

class KvTagPixel : public KvTag {
public:
    KvTagPixel(int32_t group, int32_t element, VRCode VR, std::optional<std::string> name);

    std::shared_ptr<KvTag> copyTag() const override;
    const std::vector<uint8_t>* getField() const override { return nullptr; }
    virtual std::shared_ptr<zupkg::fund::voxels::ZuVoxels> getImg() const { return img; }
    // Reads Columns x Rows samples into a new 16-bit image with the rescale
    // of the owner's elements; a failure is reported and ends the reading.
    void readData(KvDicomInput& in) override;

    // The owning reader, whose elements the pixel reading consults.
    KvDicom* nrdt = nullptr;

private:
    void readPixels(KvDicomInput& in);

    std::shared_ptr<zupkg::fund::voxels::ZuVoxels> img;
};

// Reads up to n value bytes, growing as they arrive: never more memory than
// the stream holds.
std::vector<uint8_t> readValueBytes(KvDicomInput& in, size_t n);

} // namespace kvpkg::dicom
