// The image side of the library's voxel windows: a window is a voxel and
// pixel image whose sizes, depth, slice and integer values are those of its
// display area's volume, values written going through the area's value
// setter. Everything that would replace, store or read the image, the real
// valued accessors, the buffer and the limits are refused (unsupported
// operation), changing nothing. Without an area every query is a null
// failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zupkg/fund/pixels/ZuAbstPixels.hpp"

namespace zupkg::fund::winv {

class ZuVoxelArea;

class ZuWindowVoxels : public pixels::ZuAbstPixels {
public:
    using Depth = voxels::ZuConstVoxels::Depth;

    // The area, none before set-up and after clear().
    virtual ZuVoxelArea* getVoxelArea() const = 0;
    bool isAvailable() const override { return getVoxelArea() != nullptr; }

    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;
    Depth depth() const override;
    int32_t currentZ() const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y) const override;
    // Through the area's value setter; nothing is pushed to the screen.
    void setValue(int32_t x, int32_t y, int32_t z, int32_t v) override;
    void setValue(int32_t x, int32_t y, int32_t v) override;
    // 0 <= x < xsize, 0 <= y < ysize and 0 <= z < zsize.
    bool checkIndex(int32_t x, int32_t y, int32_t z) const override;
    // checkIndex(x, y, 0).
    bool checkIndex(int32_t x, int32_t y) const override;
    bool chkIndex(int32_t x, int32_t y, int32_t z) const override;
    // x and y only.
    bool chkIndex(int32_t x, int32_t y) const override;

    // Refused.
    std::shared_ptr<voxels::ZuVoxels> clone() const override;
    voxels::ZuBufferHandle getBuffer() const override;
    double getDoubleValue(int32_t x, int32_t y, int32_t z) const override;
    double getDoubleValue(int32_t x, int32_t y) const override;
    float getFValue(int32_t x, int32_t y, int32_t z) const override;
    float getFloatValue(int32_t x, int32_t y, int32_t z) const override;
    float getFloatValue(int32_t x, int32_t y) const override;
    int32_t maxLimitValue() const override;
    int32_t minLimitValue() const override;
    void normalizeValues(int32_t srcMin, int32_t srcMax, int32_t dstMin, int32_t dstMax) override;
    void setDoubleValue(int32_t x, int32_t y, int32_t z, double d) override;
    void setDoubleValue(int32_t x, int32_t y, double d) override;
    void setFValue(int32_t x, int32_t y, int32_t z, float f) override;
    void setFloatValue(int32_t x, int32_t y, int32_t z, float f) override;
    void setFloatValue(int32_t x, int32_t y, float f) override;
    void chgDepth(Depth depth) override;
    void makePixels(int32_t xsize, int32_t ysize, int32_t bits) override;
    void makePixels(int32_t xsize, int32_t ysize, Depth depth) override;
    void makePixels(const pixels::ZuConstPixels& src) override;
    void mkPixels(const pixels::ZuConstPixels& src) override;
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, int32_t bits) override;
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                    const std::vector<int32_t>* values) override;
    void makeVoxels(const voxels::ZuConstVoxels& src) override;
    void makeVoxels(const std::shared_ptr<voxels::ZuVoxelBuffer>& buf) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void mkVoxels(const voxels::ZuConstVoxels& src) override;
    int32_t readGZippedVoxels(jsem::InputStream& in) override;
    int32_t readGZippedVoxels(const voxels::Path& path) override;
    int32_t readGZippedVoxels(jsem::GzipInputStream& gz) override;
    int32_t readVoxels(const std::filesystem::path& file) override;
    int32_t readVoxels(jsem::InputStream& in) override;
    int32_t readVoxels(const voxels::Path& path) override;
    int32_t readPixels(const std::filesystem::path& file) override;
    int32_t readPixels(jsem::InputStream& in) override;
    int32_t readPixels(const voxels::Path& path) override;
    int32_t readGZippedCipheredVoxels(jsem::InputStream& in, const std::vector<uint8_t>& key) override;
    int32_t readGZippedCipheredVoxels(const voxels::Path& path, const std::vector<uint8_t>& key) override;
    int32_t readVoxelss(const voxels::Path& path) override;
    int32_t writeGZippedVoxels(jsem::OutputStream& out) const override;
    int32_t writeGZippedVoxels(const voxels::Path& path) const override;
    int32_t writeGZippedVoxels(voxels::ZuGzipOutputStream& gz) const override;
    int32_t writeNonGZippedVoxels(const voxels::Path& path) const override;
    int32_t writeVoxels(const std::filesystem::path& file) const override;
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    int32_t writeVoxels(const voxels::Path& path) const override;
    int32_t writePixels(const std::filesystem::path& file) const override;
    int32_t writePixels(jsem::OutputStream& out) const override;
    int32_t writePixels(const voxels::Path& path) const override;
    int32_t writeGZippedCipheredVoxels(jsem::OutputStream& out,
                                       const std::vector<uint8_t>& key) const override;
    int32_t writeGZippedCipheredVoxels(const voxels::Path& path,
                                       const std::vector<uint8_t>& key) const override;
    int32_t writeVoxelss(const voxels::Path& path) const override;
    using ZuAbstPixels::readPixels;
    using ZuAbstPixels::writePixels;
    using ZuAbstVoxels::readGZippedVoxels;
    using ZuAbstVoxels::readVoxels;
    using ZuAbstVoxels::writeGZippedVoxels;
    using ZuAbstVoxels::writeVoxels;

    // The value line of a point: prefix + "(x,y,z)=" + v for BP8 and BP16,
    // the "=r..,g..,b.." form of the packed colour for any other depth.
    static std::string valueLine(const std::string& prefix, int32_t x, int32_t y, int32_t z, Depth depth,
                                 int32_t v);

protected:
    ZuVoxelArea& area(const char* what) const;
    [[noreturn]] void refuse(const char* what) const;
};

} // namespace zupkg::fund::winv
