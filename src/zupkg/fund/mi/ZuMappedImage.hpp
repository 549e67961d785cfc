// The image class of the MI format: a voxel image (seen as a pixel image at
// its current slice) holding a voxel buffer and an ordered list of extra
// elements, the comment among them, which it reads and writes as MI streams.
//
// ZuMappedImage forwards every voxel operation to its buffer: one it made
// itself, or one handed in, which stays shared with whoever handed it in.
// ZuUnsignedMappedImage is the same image read unsigned.
//
// Reading adds to the image: elements it holds stay (an element added before
// the read is how a key is taught; the read fills it), comments are
// appended, and the file's size element makes the buffer anew. A read that
// fails leaves the buffer, the element list and the comment as they were.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jsem/DataStream.hpp"
#include "zupkg/fund/mi/ZuInvalidMIKeyException.hpp"
#include "zupkg/fund/mi/ZuMIElement.hpp"
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuVoxelBuffer.hpp"

namespace zupkg::fund::mi {

using voxels::Path;
using voxels::ZuConstVoxels;
using voxels::ZuVoxelBuffer;
using voxels::ZuVoxels;

class ZuMappedImage : public pixels::ZuAbstPixels {
public:
    static constexpr int16_t MIK_TAG = 0;
    static constexpr int16_t MIK_SIZE = 1;
    static constexpr int16_t MIK_BUFF = 2;
    static constexpr int16_t MIK_CMNT = 3;
    static constexpr int16_t MIK_UNDEF = -1;
    static inline const std::string MI_TAG = "MIFormat00";
    static constexpr int32_t MI_TAG_PREFIX_LENGTH = 8;
    static inline const std::string FILENAME_EXTENTION = "mi";
    static constexpr int32_t MIK_MIN_RESERVED = -1023;
    static constexpr int32_t MIK_MAX_RESERVED = 1023;
    static constexpr int32_t SIZE_OF_BYTE = 1;
    static constexpr int32_t SIZE_OF_INT = 4;
    static constexpr int32_t SIZE_OF_LONG = 8;
    static constexpr int32_t SIZE_OF_DOUBLE = 8;

    // No buffer: filled later by reading or makeVoxels.
    ZuMappedImage();
    // Deprecated: the depth as a bit count (1, 8, 16, 32).
    ZuMappedImage(int32_t xsize, int32_t ysize, int32_t zsize, int32_t bits);
    ZuMappedImage(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    // A new in-memory image holding a copy of src's values (not its elements).
    explicit ZuMappedImage(const ZuConstVoxels& src);
    ZuMappedImage(const ZuMappedImage& src);
    // buf itself, shared.
    explicit ZuMappedImage(std::shared_ptr<ZuVoxelBuffer> buf);
    // A bare storage on the caller's array: changes show on both sides.
    explicit ZuMappedImage(voxels::ZuArray3<int8_t> values);
    explicit ZuMappedImage(voxels::ZuArray3<int16_t> values);
    explicit ZuMappedImage(voxels::ZuArray3<int32_t> values);
    ZuMappedImage& operator=(const ZuMappedImage&) = delete;
    ~ZuMappedImage() override;

    using ZuAbstPixels::getDoubleValue;
    using ZuAbstPixels::getUnsignedValue;
    using ZuAbstPixels::getValue;
    using ZuAbstPixels::makeVoxels;
    using ZuAbstPixels::mkVoxels;
    using ZuAbstPixels::setDoubleValue;
    using ZuAbstPixels::setValue;

    // --- comment and history ---

    // Appends the history line of the command line (date, name, arguments)
    // and a line separator to the comment.
    virtual void addArgs(const std::optional<std::string>& name,
                         const std::vector<std::optional<std::string>>* args);
    virtual void addCmt(const ZuMappedImage& m);
    // The comment of a mapped image, or of the mapped image a universal
    // image wraps; nothing for other images.
    virtual void addCmt(const ZuConstVoxels& v);
    // Appends the text's bytes to the comment element (key 3), which is made
    // at the end of the list by the first comment. No text: nothing.
    virtual void addCmt(const std::optional<std::string>& text);
    void addCmt(const char* text) { addCmt(std::optional<std::string>(text)); }
    void addCmt(const std::string& text) { addCmt(std::optional<std::string>(text)); }
    // None without a comment element.
    virtual std::optional<std::string> getCmt() const;

    // --- extra elements ---

    // Appends e; a key from -1023 to 1023 is a ZuInvalidMIKeyException.
    virtual void addElement(std::shared_ptr<ZuMIElement> e);
    // The first element with the key, or none.
    virtual std::shared_ptr<ZuMIElement> getElement(int16_t key) const;
    // When v is a mapped image (or a universal image wrapping one) that has
    // an element list, even an empty one, this image's list becomes a new
    // list of the same elements; otherwise nothing changes.
    virtual void addExtraDataOf(const ZuConstVoxels* v);
    void addExtraDataOf(const ZuConstVoxels& v) { addExtraDataOf(&v); }
    // Deprecated twin of addExtraDataOf.
    virtual void extractExData(const ZuConstVoxels* v);

    // --- the buffer ---

    // The buffer's own array when the buffer is a bare storage of that
    // width; a type mismatch otherwise.
    virtual voxels::ZuArray3<int8_t> getBuffer8() const;
    virtual voxels::ZuArray3<int16_t> getBuffer16() const;
    virtual voxels::ZuArray3<int32_t> getBuffer32() const;
    virtual bool isSigned() const;
    bool isUnsigned() const { return !isSigned(); }

    // A mapped image cannot be cloned: copies come from the copy constructor.
    std::shared_ptr<ZuVoxels> clone() const override;
    // The buffer's depth change; the buffer must be an in-memory image.
    void chgDepth(Depth depth) override;
    // Drops the buffer and the element list.
    void clear() override;
    Depth depth() const override;
    // The buffer object itself.
    voxels::ZuBufferHandle getBuffer() const override;
    // The buffer's own, so that a BP64D image keeps its doubles.
    double getDoubleValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    bool isAvailable() const override;
    // Each of these makes the buffer anew and drops the element list.
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(const ZuConstVoxels& src) override;
    void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void mkVoxels(const ZuConstVoxels& src) override;
    virtual void mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf);
    void setDoubleValue(int32_t x, int32_t y, int32_t z, double value) override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;
    // 0 <= z < zsize(), else ZuInvalidZSliceException.
    void fixZ(int32_t z) override;

    std::optional<Direct> directVoxels() const override;
    // The buffer's, for this very class.
    std::optional<std::pair<int32_t, int32_t>> rangeAsRead(bool unsignedValues) const override;

    // --- files ---

    // A new image read from the path ("-" or none: standard input; a name
    // matching "(?i).*\.gz" through gzip). Failures are raised.
    static std::shared_ptr<ZuMappedImage> read(const Path& path);
    // Writes m with its comment and elements. Failures are raised.
    static void write(const Path& path, const ZuMappedImage& m);
    // Writes v's values as an MI file, with the comment and elements of v
    // when v is a mapped image or a universal image wrapping one.
    static void write(const Path& path, const ZuConstVoxels& v);
    // The help text of the format.
    static std::string helpMessage(int32_t indexOfBaseItem, const std::string& baseIndent);

    // The writer's value of the buffer element's length field: the number of
    // data bytes that follow, 2147483647 for blocks too large to show it.
    static int32_t bufferLength(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);

protected:
    int32_t readVoxelsBase(jsem::DataInputStream& in) override;
    int32_t writeVoxelsBase(jsem::DataOutputStream& out) const override;

private:
    struct ReadState;

    const ZuVoxelBuffer& buffer() const;
    ZuVoxelBuffer& buffer();
    void makeLocal(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    void makeLocal(const ZuConstVoxels& src);
    void makeLocal(const std::shared_ptr<ZuVoxelBuffer>& buf);
    // What the size element does: an existing buffer re-makes itself, else a
    // new in-memory image; the elements stay.
    ZuVoxelBuffer& makeVoxelBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    void addElementLocal(std::shared_ptr<ZuMIElement> e);
    void copyElementsOf(const ZuMappedImage& m);
    ZuMIByteArray* commentElement() const;
    static void parseMITag(jsem::DataInputStream& in);
    void parseElement(int16_t key, jsem::DataInputStream& in, ReadState& state);

    std::shared_ptr<ZuVoxelBuffer> _buf;
    std::shared_ptr<std::vector<std::shared_ptr<ZuMIElement>>> _elements;
};

class ZuUnsignedMappedImage : public ZuMappedImage {
public:
    ZuUnsignedMappedImage();
    ZuUnsignedMappedImage(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    explicit ZuUnsignedMappedImage(const ZuConstVoxels& src);

    using ZuMappedImage::getValue;

    std::shared_ptr<ZuVoxels> clone() const override;
    // The buffer's unsigned value.
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    bool isSigned() const override;
};

} // namespace zupkg::fund::mi
