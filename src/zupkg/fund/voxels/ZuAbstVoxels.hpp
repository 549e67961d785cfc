// The base of every voxel image: defaults that refuse (a subclass overrides
// what it can), the index test, making from a bit count or a value list,
// linear normalisation, the float and double accessors carried over the
// integer ones, and the file and stream operations around the two format
// hooks readVoxelsBase / writeVoxelsBase.
//
// File operations: a path of "-" (or none) is a standard stream, a path
// matching "(?i).*\.gz" goes through gzip (tested before "-"); files and
// decompressed or compressed streams are buffered with streamBufferSize()
// bytes; the stream forms add no buffer. Every operation closes what it
// opened, also when it fails; a stream handed in is closed when the
// operation returns normally and left open when it fails. Flush and close
// failures are raised, so a write reports success only once its bytes are out.
//
// Ciphered files (ZuAbstVoxelsCipher.cpp): the gzip file of an image
// enciphered whole with AES (ZuCipherStream.hpp), keyed by the caller's bytes
// or by the default key built from the pass-phrase setting. No name rule:
// "-" or none is a standard stream, and a ".gz" name is like any other.
//
// Subclasses that override one overload of a name bring the others back
// with a using-declaration (using ZuAbstVoxels::makeVoxels; and so on).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jsem/DataStream.hpp"
#include "jsem/Gzip.hpp"
#include "zupkg/fund/voxels/ZuGzipOutputStream.hpp"
#include "zupkg/fund/voxels/ZuVoxelBuffer.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::fund::voxels {

class ZuAbstVoxels : public virtual ZuVoxels {
public:
    ZuAbstVoxels() = default;
    ZuAbstVoxels(const ZuAbstVoxels&) = default;
    ZuAbstVoxels& operator=(const ZuAbstVoxels&) = default;
    ~ZuAbstVoxels() override;

    // 1048576: the buffer of every buffered stream the file operations make.
    static int32_t streamBufferSize();

    // A copy of a plain ZuAbstVoxels; other classes give their own copies,
    // and one that does not cannot be copied (unsupported operation).
    std::shared_ptr<ZuVoxels> clone() const override;

    bool checkIndex(int32_t x, int32_t y, int32_t z) const override;
    // Declared to fail with ZuCannotChgDepthException; unsupported here.
    virtual void chgDepth(Depth depth);
    // Deprecated twin of checkIndex.
    virtual bool chkIndex(int32_t x, int32_t y, int32_t z) const;
    // Does nothing.
    void clear() override;
    Depth depth() const override;
    ZuBufferHandle getBuffer() const override;
    // getFloatValue widened.
    double getDoubleValue(int32_t x, int32_t y, int32_t z) const override;
    // Deprecated twin of getFloatValue.
    virtual float getFValue(int32_t x, int32_t y, int32_t z) const;
    // The 32 bits of getValue read as a float.
    virtual float getFloatValue(int32_t x, int32_t y, int32_t z) const;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    // True.
    virtual bool isAvailable() const;
    // Bits 1, 8, 16 or 32; another count is a ZuUnknownDepthSpecifiedException.
    virtual void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, int32_t bits);
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    // Makes the image, then sets its voxels from the list (x fastest) over
    // the extents given here; a short list is an index failure at its first
    // missing value, no list a null failure.
    virtual void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                            const std::vector<int32_t>* values);
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                    const std::vector<int32_t>& values) {
        makeVoxels(xsize, ysize, zsize, depth, &values);
    }
    void makeVoxels(const ZuConstVoxels& src) override;
    // makeVoxels(buf seen as an image to copy).
    void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) override;
    // Deprecated twins of makeVoxels.
    virtual void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    virtual void mkVoxels(const ZuConstVoxels& src);
    // Maps [srcMin, srcMax] linearly onto [dstMin, dstMax] in place, clamped
    // and rounded half up; an empty source range gives NaN, stored as 0.
    virtual void normalizeValues(int32_t srcMin, int32_t srcMax, int32_t dstMin, int32_t dstMax);

    int32_t readGZippedVoxels(jsem::InputStream& in) override;
    int32_t readGZippedVoxels(const Path& path) override;
    // Reads from a stream that is already gzip.
    virtual int32_t readGZippedVoxels(jsem::GzipInputStream& gz);
    int32_t readVoxels(const std::filesystem::path& file) override;
    int32_t readVoxels(jsem::InputStream& in) override;
    int32_t readVoxels(const Path& path) override;
    using ZuVoxels::readGZippedVoxels;
    using ZuVoxels::readVoxels;

    // setFloatValue of the value narrowed to float.
    void setDoubleValue(int32_t x, int32_t y, int32_t z, double value) override;
    // Deprecated twin of setFloatValue.
    virtual void setFValue(int32_t x, int32_t y, int32_t z, float value);
    // setValue of the float's 32-bit pattern.
    virtual void setFloatValue(int32_t x, int32_t y, int32_t z, float value);
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;

    int32_t writeGZippedVoxels(jsem::OutputStream& out) const override;
    int32_t writeGZippedVoxels(const Path& path) const override;
    // Writes into a stream that is already gzip.
    virtual int32_t writeGZippedVoxels(ZuGzipOutputStream& gz) const;
    // Writes without gzip whatever the name: "-" or none is the standard output.
    virtual int32_t writeNonGZippedVoxels(const Path& path) const;
    int32_t writeVoxels(const std::filesystem::path& file) const override;
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    int32_t writeVoxels(const Path& path) const override;
    using ZuConstVoxels::writeGZippedVoxels;
    using ZuConstVoxels::writeVoxels;

    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;

    // Whether a path goes through gzip: the whole path matches "(?i).*\.gz".
    static bool isGZippedPath(const Path& path);

    // The cipher of ciphered files: AES, electronic codebook, PKCS #5 padding.
    static inline const std::string CIPHER_TRANSFORMATION = "AES";
    // The environment variable holding the default pass phrase; unset, the
    // toolkit's own phrase is used, so files written before still open.
    static inline const std::string CIPHER_PASSPHRASE_VARIABLE = "ZU_VOXEL_CIPHER_PASSPHRASE";
    // A new 16-byte default key made from the pass phrase setting.
    static std::vector<uint8_t> defaultPasswd();
    // Deciphers the stream with the key, then reads it as readGZippedVoxels
    // does. An empty key is a jsem::InvalidArgument and a key of another
    // length than 16, 24 or 32 bytes a ZuInvalidKeyException, both before
    // anything is read.
    virtual int32_t readGZippedCipheredVoxels(jsem::InputStream& in, const std::vector<uint8_t>& key);
    // The same from a file; "-" or none is the standard input.
    virtual int32_t readGZippedCipheredVoxels(const Path& path, const std::vector<uint8_t>& key);
    // readGZippedCipheredVoxels(path, defaultPasswd()).
    virtual int32_t readVoxelss(const Path& path);
    // Writes as writeGZippedVoxels does, enciphered with the key; the key is
    // checked first, as for reading.
    virtual int32_t writeGZippedCipheredVoxels(jsem::OutputStream& out,
                                               const std::vector<uint8_t>& key) const;
    // The same to a file; "-" or none is the standard output. The key is
    // checked before the file is created or emptied.
    virtual int32_t writeGZippedCipheredVoxels(const Path& path, const std::vector<uint8_t>& key) const;
    // writeGZippedCipheredVoxels(path, defaultPasswd()).
    virtual int32_t writeVoxelss(const Path& path) const;

protected:
    // The format hooks: read or write the whole encoding on a big-endian
    // data stream and return the operation's result. Here they refuse.
    virtual int32_t readVoxelsBase(jsem::DataInputStream& in);
    virtual int32_t writeVoxelsBase(jsem::DataOutputStream& out) const;

private:
    int32_t readNonGZippedVoxels(const Path& path);
};

} // namespace zupkg::fund::voxels
