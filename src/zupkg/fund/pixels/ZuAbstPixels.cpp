/*
 * Carries the two-dimensional accessors over to the three-dimensional ones by adding the slice
 * that currentZ() returns, and hands reading, writing and remaking to the voxel methods. The state
 * kept here is the slice number, which fixZ stores untested. The makePixels forms reset it after
 * makeVoxels returns, so an exception from makeVoxels skips the reset.
 */
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "jsem/Stream.hpp"

namespace zupkg::fund::pixels {

ZuAbstPixels::~ZuAbstPixels() = default;

// Tests the slice as well as the point: in a 4 x 3 x 2 image with slice 2 selected, (0, 0) is
// refused because 2 < 2 fails.
bool ZuAbstPixels::checkIndex(int32_t x, int32_t y) const {
    if (x < 0 || x >= xsize()) return false;
    if (y < 0 || y >= ysize()) return false;
    // A slice the image lacks would fail at the first access it guards.
    int32_t z = currentZ();
    return z >= 0 && z < zsize();
}

bool ZuAbstPixels::chkIndex(int32_t x, int32_t y) const {
    return checkIndex(x, y);
}

int32_t ZuAbstPixels::currentZ() const {
    return _currentZ;
}

// A subclass whose currentZ() returns something other than _currentZ must override this too, or
// the accessors will not follow the move.
void ZuAbstPixels::fixZ(int32_t z) {
    _currentZ = z;
}

double ZuAbstPixels::getDoubleValue(int32_t x, int32_t y) const {
    return getDoubleValue(x, y, currentZ());
}

float ZuAbstPixels::getFloatValue(int32_t x, int32_t y) const {
    return getFloatValue(x, y, currentZ());
}

int32_t ZuAbstPixels::getUnsignedValue(int32_t x, int32_t y) const {
    return getUnsignedValue(x, y, currentZ());
}

int32_t ZuAbstPixels::getValue(int32_t x, int32_t y) const {
    return getValue(x, y, currentZ());
}

void ZuAbstPixels::makePixels(int32_t xsize, int32_t ysize, int32_t bits) {
    makeVoxels(xsize, ysize, 1, bits);
    _currentZ = 0;
}

void ZuAbstPixels::makePixels(int32_t xsize, int32_t ysize, Depth depth) {
    makeVoxels(xsize, ysize, 1, depth);
    _currentZ = 0;
}

void ZuAbstPixels::makePixels(const ZuConstPixels& src) {
    makeVoxels(static_cast<const ZuConstVoxels&>(src));
    _currentZ = 0;
}

// The kept slice can lie beyond the new image: slice 4 over a two-slice source makes checkIndex(x,
// y) false until fixZ moves it.
void ZuAbstPixels::mkPixels(const ZuConstPixels& src) {
    makeVoxels(static_cast<const ZuConstVoxels&>(src));
}

int32_t ZuAbstPixels::readPixels(const std::filesystem::path& file) {
    return readVoxels(file);
}

int32_t ZuAbstPixels::readPixels(jsem::InputStream& in) {
    return readVoxels(in);
}

int32_t ZuAbstPixels::readPixels(const Path& path) {
    return readVoxels(path);
}

void ZuAbstPixels::setDoubleValue(int32_t x, int32_t y, double value) {
    setDoubleValue(x, y, currentZ(), value);
}

void ZuAbstPixels::setFloatValue(int32_t x, int32_t y, float value) {
    setFloatValue(x, y, currentZ(), value);
}

void ZuAbstPixels::setValue(int32_t x, int32_t y, int32_t value) {
    setValue(x, y, currentZ(), value);
}

int32_t ZuAbstPixels::writePixels(const std::filesystem::path& file) const {
    return writeVoxels(file);
}

int32_t ZuAbstPixels::writePixels(jsem::OutputStream& out) const {
    return writeVoxels(out);
}

int32_t ZuAbstPixels::writePixels(const Path& path) const {
    return writeVoxels(path);
}

} // namespace zupkg::fund::pixels
