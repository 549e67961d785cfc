// A voxel and pixel image that reads and writes itself as a PARL file: a
// header record (sizes, depth, kind, extra-data records) beside a voxel
// buffer holding the values. Sizes and depth are answered from the header,
// values from the buffer; every way of making the image sets both alike.
//
// A buffer given to a constructor or to makeVoxels is used directly and
// stays shared with whoever gave it; clear() only lets go of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jsem/DataStream.hpp"
#include "zupkg/fund/parl/ZuParlHdr.hpp"
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "zupkg/fund/voxels/ZuVoxelBuffer.hpp"

namespace zupkg::fund::parl {

using voxels::ZuConstVoxels;
using voxels::ZuVoxelBuffer;
using voxels::ZuVoxels;

class ZuParl : public pixels::ZuAbstPixels {
public:
    // An empty header (depth BPU, sizes 0) and an in-memory image without storage.
    ZuParl();
    ZuParl(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    // src's sizes and depth, its values copied; no records.
    explicit ZuParl(const ZuConstVoxels& src);
    // The buffer itself, shared; the header takes its sizes and depth.
    explicit ZuParl(std::shared_ptr<ZuVoxelBuffer> buffer);
    // As the copy of any image: values only, no records, slice 0.
    ZuParl(const ZuParl& src);
    ZuParl& operator=(const ZuParl&) = delete;
    ~ZuParl() override;

    using ZuAbstPixels::getUnsignedValue;
    using ZuAbstPixels::getValue;
    using ZuAbstPixels::makeVoxels;
    using ZuAbstPixels::mkVoxels;
    using ZuAbstPixels::setValue;

    virtual void addArgs(const jsem::Object& object, const std::vector<std::optional<std::string>>* args);
    virtual void addArgs(const std::optional<std::string>& name,
                         const std::vector<std::optional<std::string>>* args);
    void addArgs(const jsem::Object& object, const std::vector<std::string>& args);
    void addArgs(const std::optional<std::string>& name, const std::vector<std::string>& args);
    virtual void addCmt(const std::string& text);
    virtual void addCmts(const std::vector<std::string>& texts);
    virtual void addExData(const ZuParlExDataList& list);
    virtual std::vector<std::string> getCmts() const;
    virtual ZuParlExDataList& getExData();
    virtual bool isSigned() const;
    virtual bool isUnsigned() const;
    // The header's readHdr; the buffer keeps its values.
    virtual void readHdr(jsem::DataInputStream& in);
    virtual void readHdr(const voxels::Path& path);
    void readHdr(const std::string& path) { readHdr(voxels::Path(path)); }
    void readHdr(const char* path) { readHdr(voxels::Path(path)); }

    // The buffer changes first; the header follows only when it has. A
    // buffer that is no in-memory image is a type mismatch.
    void chgDepth(Depth depth) override;
    // Lets go of header and buffer.
    void clear() override;
    std::shared_ptr<ZuVoxels> clone() const override;
    Depth depth() const override;
    // 0 <= z < the buffer's z size, else ZuInvalidZSliceException.
    void fixZ(int32_t z) override;
    // The buffer object itself.
    voxels::ZuBufferHandle getBuffer() const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    bool isAvailable() const override;
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(const ZuConstVoxels& src) override;
    void makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buffer) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void mkVoxels(const ZuConstVoxels& src) override;
    virtual void mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buffer);
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;
    // Header, then values, then flush and close of the stream. A depth
    // without a PARL code is refused before the first byte.
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    using ZuAbstPixels::writeVoxels;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;

    std::optional<Direct> directVoxels() const override;

protected:
    // Header, then values; the file's depth and sizes replace the image's.
    int32_t readVoxelsBase(jsem::DataInputStream& in) override;

    // Gives copy a new header sharing the records, a deep copy of the buffer and the slice.
    void cloneInto(ZuParl& copy) const;
    const ZuParlHdr& head() const;
    ZuParlHdr& head();
    const ZuVoxelBuffer& buffer() const;
    ZuVoxelBuffer& buffer();

    std::shared_ptr<ZuParlHdr> _head;
    std::shared_ptr<ZuVoxelBuffer> _buf;
};

} // namespace zupkg::fund::parl
