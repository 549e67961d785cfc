// The image side of the library's voxel windows.
#include "zupkg/fund/winv/ZuWindowVoxels.hpp"

#include "jsem/Failure.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

namespace zupkg::fund::winv {

// Fetches the area anew on each call and stores no pointer, so an area that appears or goes away
// between two calls is noticed at the next one. The reference is non-const although the method is
// const, which lets the setters share this lookup with the queries. The text in what only ends up
// in the failure message.
ZuVoxelArea& ZuWindowVoxels::area(const char* what) const {
    ZuVoxelArea* a = getVoxelArea();
    if (a == nullptr) throw jsem::NullReference(std::string("The window shows no image: ") + what);
    return *a;
}

// Declared [[noreturn]], which is why the refusing methods below that have a result type need no
// return statement. It never asks for the area, so a refused operation raises UnsupportedOperation
// with or without one, not the null failure of the queries.
void ZuWindowVoxels::refuse(const char* what) const {
    throw jsem::UnsupportedOperation(std::string(what) + " is not supported by a voxel window");
}

std::string ZuWindowVoxels::valueLine(const std::string& prefix, int32_t x, int32_t y, int32_t z, Depth depth,
                                      int32_t v) {
    std::string line =
        prefix + "(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ")=";
    // Only these two depths print v as one signed decimal number; any other depth falls through to
    // the colour form.
    if (depth == Depth::BP8 || depth == Depth::BP16) return line + std::to_string(v);
    // Red is the lowest byte, then green, then blue; bits 24 to 31 are dropped. With v = 0x030201
    // at (4,5,6) the line ends in "(4,5,6)=r1,g2,b3". The mask after each shift also keeps the
    // parts of a negative v within 0 to 255, so -1 gives r255,g255,b255.
    return line + "r" + std::to_string(v & 0xff) + ",g" + std::to_string((v >> 8) & 0xff) + ",b" +
           std::to_string((v >> 16) & 0xff);
}

int32_t ZuWindowVoxels::xsize() const {
    return area("xsize").xsize();
}
int32_t ZuWindowVoxels::ysize() const {
    return area("ysize").ysize();
}
int32_t ZuWindowVoxels::zsize() const {
    return area("zsize").zsize();
}
ZuWindowVoxels::Depth ZuWindowVoxels::depth() const {
    return area("depth").depth();
}
int32_t ZuWindowVoxels::currentZ() const {
    return area("currentZ").currentZ();
}
// The coordinates go to the area as they are, with no range check here; checkIndex is the test a
// caller can make first.
int32_t ZuWindowVoxels::getValue(int32_t x, int32_t y, int32_t z) const {
    return area("getValue").getValue(x, y, z);
}
int32_t ZuWindowVoxels::getValue(int32_t x, int32_t y) const {
    // The area is looked up once, so the slice number and the value come from the same area.
    const ZuVoxelArea& a = area("getValue");
    return a.getValue(x, y, a.currentZ());
}
int32_t ZuWindowVoxels::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return area("getUnsignedValue").getUnsignedValue(x, y, z);
}
int32_t ZuWindowVoxels::getUnsignedValue(int32_t x, int32_t y) const {
    const ZuVoxelArea& a = area("getUnsignedValue");
    return a.getUnsignedValue(x, y, a.currentZ());
}
// Non-const by its interface, yet what changes is the area's data; the window itself holds no
// values.
void ZuWindowVoxels::setValue(int32_t x, int32_t y, int32_t z, int32_t v) {
    area("setValue").setValue(x, y, z, v);
}
// Writes into the slice that is current at the moment of the call, the same one the two-coordinate
// getValue reads.
void ZuWindowVoxels::setValue(int32_t x, int32_t y, int32_t v) {
    ZuVoxelArea& a = area("setValue");
    a.setValue(x, y, a.currentZ(), v);
}
// Lower bounds are inclusive and upper bounds exclusive: with xsize 4, x = 3 passes while 4 and -1
// fail. A size of 0 makes every point fail. Without an area this throws and does not return false.
bool ZuWindowVoxels::checkIndex(int32_t x, int32_t y, int32_t z) const {
    const ZuVoxelArea& a = area("checkIndex");
    return 0 <= x && x < a.xsize() && 0 <= y && y < a.ysize() && 0 <= z && z < a.zsize();
}
// Tests slice 0 and not the current slice, so the answer does not depend on the slice on display.
// An image with zsize 0 gives false here, where the two-coordinate chkIndex looks at x and y
// alone.
bool ZuWindowVoxels::checkIndex(int32_t x, int32_t y) const {
    return checkIndex(x, y, 0);
}
// Goes through the virtual checkIndex, so a subclass that overrides that one changes this answer
// too. Without an area the failure message therefore names checkIndex.
bool ZuWindowVoxels::chkIndex(int32_t x, int32_t y, int32_t z) const {
    return checkIndex(x, y, z);
}
bool ZuWindowVoxels::chkIndex(int32_t x, int32_t y) const {
    const ZuVoxelArea& a = area("chkIndex");
    return 0 <= x && x < a.xsize() && 0 <= y && y < a.ysize();
}

// Builds its own message in place of calling refuse, so that the text names the concrete class
// through className().
std::shared_ptr<voxels::ZuVoxels> ZuWindowVoxels::clone() const {
    throw jsem::UnsupportedOperation("clone not supported by " + className());
}
voxels::ZuBufferHandle ZuWindowVoxels::getBuffer() const {
    refuse("getBuffer");
}
double ZuWindowVoxels::getDoubleValue(int32_t, int32_t, int32_t) const {
    refuse("getDoubleValue");
}
double ZuWindowVoxels::getDoubleValue(int32_t, int32_t) const {
    refuse("getDoubleValue");
}
float ZuWindowVoxels::getFValue(int32_t, int32_t, int32_t) const {
    refuse("getFValue");
}
float ZuWindowVoxels::getFloatValue(int32_t, int32_t, int32_t) const {
    refuse("getFloatValue");
}
float ZuWindowVoxels::getFloatValue(int32_t, int32_t) const {
    refuse("getFloatValue");
}
// The limits are refused even when an area is there, so code that scales values by them cannot
// take a window as its image.
int32_t ZuWindowVoxels::maxLimitValue() const {
    refuse("maxLimitValue");
}
int32_t ZuWindowVoxels::minLimitValue() const {
    refuse("minLimitValue");
}
// The parameters of the refused methods are left unnamed because none is looked at: bad ranges,
// sizes or keys raise the same failure as good ones.
void ZuWindowVoxels::normalizeValues(int32_t, int32_t, int32_t, int32_t) {
    refuse("normalizeValues");
}
void ZuWindowVoxels::setDoubleValue(int32_t, int32_t, int32_t, double) {
    refuse("setDoubleValue");
}
void ZuWindowVoxels::setDoubleValue(int32_t, int32_t, double) {
    refuse("setDoubleValue");
}
void ZuWindowVoxels::setFValue(int32_t, int32_t, int32_t, float) {
    refuse("setFValue");
}
void ZuWindowVoxels::setFloatValue(int32_t, int32_t, int32_t, float) {
    refuse("setFloatValue");
}
void ZuWindowVoxels::setFloatValue(int32_t, int32_t, float) {
    refuse("setFloatValue");
}
// The depth can't be changed from here; depth() keeps reporting that of the area.
void ZuWindowVoxels::chgDepth(Depth) {
    refuse("chgDepth");
}
void ZuWindowVoxels::makePixels(int32_t, int32_t, int32_t) {
    refuse("makePixels");
}
void ZuWindowVoxels::makePixels(int32_t, int32_t, Depth) {
    refuse("makePixels");
}
void ZuWindowVoxels::makePixels(const pixels::ZuConstPixels&) {
    refuse("makePixels");
}
void ZuWindowVoxels::mkPixels(const pixels::ZuConstPixels&) {
    refuse("mkPixels");
}
void ZuWindowVoxels::makeVoxels(int32_t, int32_t, int32_t, int32_t) {
    refuse("makeVoxels");
}
void ZuWindowVoxels::makeVoxels(int32_t, int32_t, int32_t, Depth) {
    refuse("makeVoxels");
}
// The values pointer is never followed, so a null one ends in the same refusal.
void ZuWindowVoxels::makeVoxels(int32_t, int32_t, int32_t, Depth, const std::vector<int32_t>*) {
    refuse("makeVoxels");
}
void ZuWindowVoxels::makeVoxels(const voxels::ZuConstVoxels&) {
    refuse("makeVoxels");
}
void ZuWindowVoxels::makeVoxels(const std::shared_ptr<voxels::ZuVoxelBuffer>&) {
    refuse("makeVoxels");
}
void ZuWindowVoxels::mkVoxels(int32_t, int32_t, int32_t, Depth) {
    refuse("mkVoxels");
}
void ZuWindowVoxels::mkVoxels(const voxels::ZuConstVoxels&) {
    refuse("mkVoxels");
}
// The throw comes before any read, so the stream keeps its position and the caller can still use
// it.
int32_t ZuWindowVoxels::readGZippedVoxels(jsem::InputStream&) {
    refuse("readGZippedVoxels");
}
int32_t ZuWindowVoxels::readGZippedVoxels(const voxels::Path&) {
    refuse("readGZippedVoxels");
}
int32_t ZuWindowVoxels::readGZippedVoxels(jsem::GzipInputStream&) {
    refuse("readGZippedVoxels");
}
int32_t ZuWindowVoxels::readVoxels(const std::filesystem::path&) {
    refuse("readVoxels");
}
int32_t ZuWindowVoxels::readVoxels(jsem::InputStream&) {
    refuse("readVoxels");
}
int32_t ZuWindowVoxels::readVoxels(const voxels::Path&) {
    refuse("readVoxels");
}
int32_t ZuWindowVoxels::readPixels(const std::filesystem::path&) {
    refuse("readPixels");
}
int32_t ZuWindowVoxels::readPixels(jsem::InputStream&) {
    refuse("readPixels");
}
int32_t ZuWindowVoxels::readPixels(const voxels::Path&) {
    refuse("readPixels");
}
// The key is neither read nor kept.
int32_t ZuWindowVoxels::readGZippedCipheredVoxels(jsem::InputStream&, const std::vector<uint8_t>&) {
    refuse("readGZippedCipheredVoxels");
}
int32_t ZuWindowVoxels::readGZippedCipheredVoxels(const voxels::Path&, const std::vector<uint8_t>&) {
    refuse("readGZippedCipheredVoxels");
}
int32_t ZuWindowVoxels::readVoxelss(const voxels::Path&) {
    refuse("readVoxelss");
}
// Nothing reaches the stream before the throw, so no partial output is left behind.
int32_t ZuWindowVoxels::writeGZippedVoxels(jsem::OutputStream&) const {
    refuse("writeGZippedVoxels");
}
int32_t ZuWindowVoxels::writeGZippedVoxels(const voxels::Path&) const {
    refuse("writeGZippedVoxels");
}
int32_t ZuWindowVoxels::writeGZippedVoxels(voxels::ZuGzipOutputStream&) const {
    refuse("writeGZippedVoxels");
}
int32_t ZuWindowVoxels::writeNonGZippedVoxels(const voxels::Path&) const {
    refuse("writeNonGZippedVoxels");
}
// The path is not opened, so no file is created and an existing one stays as it was.
int32_t ZuWindowVoxels::writeVoxels(const std::filesystem::path&) const {
    refuse("writeVoxels");
}
int32_t ZuWindowVoxels::writeVoxels(jsem::OutputStream&) const {
    refuse("writeVoxels");
}
int32_t ZuWindowVoxels::writeVoxels(const voxels::Path&) const {
    refuse("writeVoxels");
}
int32_t ZuWindowVoxels::writePixels(const std::filesystem::path&) const {
    refuse("writePixels");
}
int32_t ZuWindowVoxels::writePixels(jsem::OutputStream&) const {
    refuse("writePixels");
}
int32_t ZuWindowVoxels::writePixels(const voxels::Path&) const {
    refuse("writePixels");
}
int32_t ZuWindowVoxels::writeGZippedCipheredVoxels(jsem::OutputStream&, const std::vector<uint8_t>&) const {
    refuse("writeGZippedCipheredVoxels");
}
int32_t ZuWindowVoxels::writeGZippedCipheredVoxels(const voxels::Path&, const std::vector<uint8_t>&) const {
    refuse("writeGZippedCipheredVoxels");
}
int32_t ZuWindowVoxels::writeVoxelss(const voxels::Path&) const {
    refuse("writeVoxelss");
}

} // namespace zupkg::fund::winv
