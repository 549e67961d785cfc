/*
 * Keeps a pixel image in a memory voxel buffer and answers two-dimensional calls with the
 * three-dimensional ones at slice currZ. Remaking it by size or from a pixel source builds a
 * single slice, while adopting a buffer takes that buffer with whatever slices it has. The remakes
 * leave currZ alone, so a caller who had moved to another slice must call fixZ(0) to address the
 * one slice of a rebuilt image.
 */
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"

#include <bit>

#include "jsem/Failure.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/pixels/ZuPixelMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace zupkg::fund::pixels {

ZuMemoryPixelBufferm::ZuMemoryPixelBufferm() = default;

ZuMemoryPixelBufferm::ZuMemoryPixelBufferm(int32_t xsize, int32_t ysize, Depth depth)
    : ZuMemoryVoxelBufferm(xsize, ysize, 1, depth) {}

ZuMemoryPixelBufferm::ZuMemoryPixelBufferm(const ZuConstVoxels& src) : ZuMemoryVoxelBufferm(src) {}

// The cast selects the base constructor for a voxel source instead of the base's copy constructor.
// currZ is not taken from src; clone() is the way to keep it.
ZuMemoryPixelBufferm::ZuMemoryPixelBufferm(const ZuMemoryPixelBufferm& src)
    : ZuMemoryVoxelBufferm(static_cast<const ZuConstVoxels&>(src)) {}

ZuMemoryPixelBufferm::ZuMemoryPixelBufferm(std::shared_ptr<ZuVoxelBuffer> buffer)
    : ZuMemoryVoxelBufferm(std::move(buffer)) {}

ZuMemoryPixelBufferm::~ZuMemoryPixelBufferm() = default;

// Carries currZ over along with the storage, so the copy shows the slice the original was on.
std::shared_ptr<ZuVoxels> ZuMemoryPixelBufferm::clone() const {
    auto copy = std::make_shared<ZuMemoryPixelBufferm>();
    copy->_buf = cloneStorage();
    copy->currZ = currZ;
    return copy;
}

bool ZuMemoryPixelBufferm::checkIndex(int32_t x, int32_t y, int32_t z) const {
    if (x < 0 || x >= xsize()) return false;
    if (y < 0 || y >= ysize()) return false;
    return z >= 0 && z < zsize();
}

bool ZuMemoryPixelBufferm::checkIndex(int32_t x, int32_t y) const {
    return checkIndex(x, y, currZ);
}

bool ZuMemoryPixelBufferm::chkIndex(int32_t x, int32_t y) const {
    return checkIndex(x, y);
}

int32_t ZuMemoryPixelBufferm::currentZ() const {
    return currZ;
}

void ZuMemoryPixelBufferm::fixZ(int32_t z) {
    currZ = z;
}

double ZuMemoryPixelBufferm::getDoubleValue(int32_t x, int32_t y) const {
    return getDoubleValue(x, y, currZ);
}

// Reinterprets the stored 32 bits as a float instead of converting the number: 0x3f800000 reads as
// 1.0, whereas the integer 1 reads as a tiny value near 1.4e-45.
float ZuMemoryPixelBufferm::getFloatValue(int32_t x, int32_t y) const {
    return std::bit_cast<float>(getValue(x, y, currZ));
}

int32_t ZuMemoryPixelBufferm::getUnsignedValue(int32_t x, int32_t y) const {
    return getUnsignedValue(x, y, currZ);
}

int32_t ZuMemoryPixelBufferm::getValue(int32_t x, int32_t y) const {
    return getValue(x, y, currZ);
}

void ZuMemoryPixelBufferm::makePixels(int32_t xsize, int32_t ysize, int32_t bits) {
    makeVoxels(xsize, ysize, 1, voxels::ZuVoxelMacro::int2Depth(bits));
}

void ZuMemoryPixelBufferm::makePixels(int32_t xsize, int32_t ysize, Depth depth) {
    makeVoxels(xsize, ysize, 1, depth);
}

void ZuMemoryPixelBufferm::makePixels(const ZuConstPixels& src) {
    int32_t xs = src.xsize(), ys = src.ysize();
    // Both pointers are cast to the shared virtual base so that one object compares equal
    // whichever interface src came through. Without this branch, makeVoxels would replace the
    // storage before copyPixels had read it.
    if (static_cast<const ZuConstVoxels*>(&src) == static_cast<const ZuConstVoxels*>(this)) {
        // Remaking from itself: read from a copy of what it holds now.
        ZuMemoryPixelBufferm copy(static_cast<const ZuConstVoxels&>(*this));
        // The constructor above does not take the slice over, so it is set here for the copy to be
        // read at the slice shown now. The inner call sees a different object and therefore does
        // not enter this branch again.
        copy.currZ = currZ;
        makePixels(copy);
        return;
    }
    makeVoxels(xs, ys, 1, src.depth());
    ZuPixelMacro::copyPixels(src, *this);
}

// Shares the caller's buffer instead of copying it, so later changes through either side are seen
// by both. The pointer is stored without a null test.
void ZuMemoryPixelBufferm::makePixels(const std::shared_ptr<ZuPixelBuffer>& buffer) {
    _buf = buffer;
}

// The slice count is ignored: a request for 64 x 64 x 10 gives 64 x 64 x 1. The sized makePixels
// forms and mkVoxels come through here as well.
void ZuMemoryPixelBufferm::makeVoxels(int32_t xsize, int32_t ysize, int32_t, Depth depth) {
    ZuMemoryVoxelBufferm::makeVoxels(xsize, ysize, 1, depth);
}

void ZuMemoryPixelBufferm::mkPixels(int32_t xsize, int32_t ysize, Depth depth) {
    makePixels(xsize, ysize, depth);
}

void ZuMemoryPixelBufferm::mkPixels(const ZuConstPixels& src) {
    makePixels(src);
}

void ZuMemoryPixelBufferm::mkPixels(const std::shared_ptr<ZuPixelBuffer>& buffer) {
    makePixels(buffer);
}

void ZuMemoryPixelBufferm::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeVoxels(xsize, ysize, zsize, depth);
}

// Fixes the slice count at 1, so a 4 x 3 call asks the base for 12 values.
int32_t ZuMemoryPixelBufferm::readBuffer(int32_t xsize, int32_t ysize, Depth depth, jsem::InputStream& in) {
    return ZuMemoryVoxelBufferm::readBuffer(xsize, ysize, 1, depth, in);
}

int32_t ZuMemoryPixelBufferm::readPixels(const std::filesystem::path& file) {
    return readVoxels(file);
}

int32_t ZuMemoryPixelBufferm::readPixels(jsem::InputStream& in) {
    return readVoxels(in);
}

int32_t ZuMemoryPixelBufferm::readPixels(const Path& path) {
    return readVoxels(path);
}

void ZuMemoryPixelBufferm::setDoubleValue(int32_t x, int32_t y, double value) {
    setDoubleValue(x, y, currZ, value);
}

// Inverse of getFloatValue: 1.0f is handed on as the integer 0x3f800000. The bits survive only in
// a depth that holds all 32 of them.
void ZuMemoryPixelBufferm::setFloatValue(int32_t x, int32_t y, float value) {
    setValue(x, y, currZ, std::bit_cast<int32_t>(value));
}

void ZuMemoryPixelBufferm::setValue(int32_t x, int32_t y, int32_t value) {
    setValue(x, y, currZ, value);
}

int32_t ZuMemoryPixelBufferm::writePixels(const std::filesystem::path& file) const {
    return writeVoxels(file);
}

int32_t ZuMemoryPixelBufferm::writePixels(jsem::OutputStream& out) const {
    return writeVoxels(out);
}

int32_t ZuMemoryPixelBufferm::writePixels(const Path& path) const {
    return writeVoxels(path);
}

} // namespace zupkg::fund::pixels
