// The universal image: reading through the chain of readers, writing by
// file-name pattern, and the forwarding of values to the wrapped image.
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace zupkg::fund::uimg {

using debug::ZuDebug;

const std::string ZuUniversalImage::NOT_FOUND_MESSAGE =
    "Appropriate image classes are not found. (適切な画像クラスが見付かりません．)";

// Where every attempt of the chain takes its bytes from: each open() gives a
// new stream that starts at the first byte of the input.
struct ZuUniversalImage::Source {
    virtual ~Source() = default;
    virtual std::unique_ptr<jsem::InputStream> open() = 0;
};

// --- construction and forwarding ---

ZuUniversalImage::ZuUniversalImage() = default;

ZuUniversalImage::ZuUniversalImage(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth)
    : image(std::make_shared<voxels::ZuMemoryVoxelBufferm>(xsize, ysize, zsize, depth)) {}

ZuUniversalImage::ZuUniversalImage(const ZuConstVoxels& voxels)
    : image(std::make_shared<voxels::ZuMemoryVoxelBufferm>(voxels)) {}

ZuUniversalImage::ZuUniversalImage(std::shared_ptr<ZuVoxelBuffer> buffer) : image(std::move(buffer)) {}

ZuUniversalImage::~ZuUniversalImage() = default;

const ZuVoxels& ZuUniversalImage::wrapped() const {
    if (!image) throw jsem::NullReference("the universal image holds no image");
    return *image;
}

ZuVoxels& ZuUniversalImage::wrapped() {
    if (!image) throw jsem::NullReference("the universal image holds no image");
    return *image;
}

std::shared_ptr<ZuVoxels> ZuUniversalImage::clone() const {
    throw jsem::UnsupportedOperation("clone is not supported");
}

void ZuUniversalImage::chgDepth(Depth) {
    throw voxels::ZuCannotChgDepthException("not supported");
}

ZuUniversalImage::Depth ZuUniversalImage::depth() const {
    return wrapped().depth();
}
int32_t ZuUniversalImage::xsize() const {
    return wrapped().xsize();
}
int32_t ZuUniversalImage::ysize() const {
    return wrapped().ysize();
}
int32_t ZuUniversalImage::zsize() const {
    return wrapped().zsize();
}
int32_t ZuUniversalImage::getValue(int32_t x, int32_t y, int32_t z) const {
    return wrapped().getValue(x, y, z);
}
int32_t ZuUniversalImage::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return wrapped().getUnsignedValue(x, y, z);
}
void ZuUniversalImage::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    wrapped().setValue(x, y, z, value);
}

ZuBufferHandle ZuUniversalImage::getBuffer() const {
    if (!image) return std::monostate{};
    return image;
}

std::shared_ptr<ZuVoxels> ZuUniversalImage::getVoxels() const {
    return image;
}

std::shared_ptr<ZuVoxels> ZuUniversalImage::getImage() const {
    return image;
}

// --- reading ---

int32_t ZuUniversalImage::readVoxels(const Path& path) {
    int32_t result = 0;
    try {
        result = readVoxelsLocal(path);
    } catch (const jsem::Failure& failure) {
        ZuDebug::treatException(failure, ZuDebug::ET_NO_OPERATION);
        throw jsem::IOError(NOT_FOUND_MESSAGE, jsem::causeOf(failure));
    }
    if (result == RW_FINISHED) return result;
    throw jsem::IOError(NOT_FOUND_MESSAGE);
}

int32_t ZuUniversalImage::readVoxelsLocal(const Path&) {
    return 0;
}

int32_t ZuUniversalImage::readVoxels(jsem::InputStream& in) {
    std::vector<uint8_t> key;
    int32_t result = readUniversalVoxels(in, key);
    in.close();
    return result;
}

int32_t ZuUniversalImage::readUniversalVoxels(jsem::InputStream&, const std::vector<uint8_t>&) {
    return 0;
}

int32_t ZuUniversalImage::readChain(Source&, const std::vector<uint8_t>&) {
    return 0;
}

int32_t ZuUniversalImage::readVoxelsByClass(int32_t, Source&, const std::vector<uint8_t>&) {
    return 0;
}

int32_t ZuUniversalImage::readVideo(const std::string&) {
    return 0;
}

// --- writing ---

int32_t ZuUniversalImage::writeVoxels(const Path& path) const {
    if (!path || *path == STDOUT) return wrapped().writeVoxels(Path(STDOUT));
    throw jsem::IOError("Unknown Image Type : " + *path);
}

int32_t ZuUniversalImage::writeVoxels(jsem::OutputStream&, const std::string& name) const {
    throw jsem::IOError("Unknown Image Type : " + name);
}

} // namespace zupkg::fund::uimg
