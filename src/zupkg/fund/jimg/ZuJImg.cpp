#include "zupkg/fund/jimg/ZuJImg.hpp"

#include "codec/ImageCodec.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/pixels/ZuGreyLevels.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace zupkg::fund::jimg {

using pixels::ZuMemoryPixelBufferm;
using pixels::ZuPixelBuffer;

namespace {

// The codecs' 0xAARRGGBB and the toolkit's packed colour swap red and blue.
int32_t fromService(uint32_t argb) {
    return static_cast<int32_t>(((argb >> 16) & 0xff) | (argb & 0xff00) | ((argb & 0xff) << 16));
}

uint32_t toService(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return ((u >> 16) & 0xff) | (u & 0xff00) | ((u & 0xff) << 16);
}

std::string readAllBytes(jsem::InputStream& in) {
    std::string bytes;
    char piece[65536];
    for (size_t n; (n = in.read(piece, sizeof piece)) > 0;)
        bytes.append(piece, n);
    return bytes;
}

} // namespace

ZuJImg::ZuJImg() = default;

ZuJImg::ZuJImg(int32_t xsize, int32_t ysize, int32_t bits)
    : buf(std::make_shared<ZuMemoryPixelBufferm>(xsize, ysize, voxels::ZuVoxelMacro::int2Depth(bits))) {}

ZuJImg::ZuJImg(int32_t xsize, int32_t ysize, Depth depth)
    : buf(std::make_shared<ZuMemoryPixelBufferm>(xsize, ysize, depth)) {}

ZuJImg::ZuJImg(const pixels::ZuConstPixels& src)
    : buf(std::make_shared<ZuMemoryPixelBufferm>(static_cast<const ZuConstVoxels&>(src))) {}

ZuJImg::ZuJImg(std::shared_ptr<ZuPixelBuffer> buffer) : buf(std::move(buffer)) {}

ZuJImg::~ZuJImg() = default;

ZuPixelBuffer& ZuJImg::buffer() const {
    if (!buf) throw jsem::NullReference("codec image without pixels");
    return *buf;
}

ZuConstVoxels::Depth ZuJImg::depth() const {
    return buffer().depth();
}

int32_t ZuJImg::xsize() const {
    return buffer().xsize();
}

int32_t ZuJImg::ysize() const {
    return buffer().ysize();
}

int32_t ZuJImg::zsize() const {
    return buffer().zsize();
}

int32_t ZuJImg::getValue(int32_t x, int32_t y, int32_t) const {
    return buffer().getValue(x, y);
}

int32_t ZuJImg::getUnsignedValue(int32_t x, int32_t y, int32_t) const {
    return buffer().getUnsignedValue(x, y);
}

void ZuJImg::setValue(int32_t x, int32_t y, int32_t, int32_t value) {
    buffer().setValue(x, y, value);
}

voxels::ZuBufferHandle ZuJImg::getBuffer() const {
    return std::shared_ptr<voxels::ZuVoxels>(buf);
}

bool ZuJImg::isAvailable() const {
    return buf != nullptr;
}

void ZuJImg::chgDepth(Depth) {
    throw voxels::ZuCannotChgDepthException("not supported");
}

std::shared_ptr<voxels::ZuVoxels> ZuJImg::clone() const {
    throw jsem::UnsupportedOperation("Not implemented");
}

void ZuJImg::makeVoxels(int32_t, int32_t, int32_t, Depth) {
    throw jsem::UnsupportedOperation();
}

void ZuJImg::makeVoxels(const ZuConstVoxels&) {
    throw jsem::UnsupportedOperation();
}

void ZuJImg::mkVoxels(int32_t, int32_t, int32_t, Depth) {
    throw jsem::UnsupportedOperation();
}

void ZuJImg::mkVoxels(const ZuConstVoxels&) {
    throw jsem::UnsupportedOperation();
}

void ZuJImg::makeVoxels(const std::shared_ptr<ZuPixelBuffer>& buffer) {
    if (!buffer) throw jsem::NullReference("no pixel buffer");
    buf = buffer;
}

void ZuJImg::makeVoxels(const std::shared_ptr<voxels::ZuVoxelBuffer>& buffer) {
    if (!buffer) throw jsem::NullReference("no voxel buffer");
    if (auto pixelBuffer = std::dynamic_pointer_cast<ZuPixelBuffer>(buffer))
        buf = std::move(pixelBuffer);
    else
        buf = std::make_shared<ZuMemoryPixelBufferm>(buffer);
}

void ZuJImg::mkVoxels(const std::shared_ptr<voxels::ZuVoxelBuffer>& buffer) {
    if (!buffer) throw jsem::NullReference("no voxel buffer");
    buf = std::make_shared<ZuMemoryPixelBufferm>(buffer);
}

int32_t ZuJImg::readVoxels(jsem::InputStream& in) {
    std::optional<codec::RgbImage> picture = codec::decodeImage(readAllBytes(in));
    if (!picture) throw jsem::IOError("unknown image format");
    auto fresh = std::make_shared<ZuMemoryPixelBufferm>(picture->width, picture->height, Depth::BP32);
    fresh->fixZ(0);
    std::optional<Direct> direct = fresh->directVoxels();
    const size_t n = picture->pixels.size();
    if (direct && direct->depth == Depth::BP32 && direct->rowLength == picture->width) {
        auto* dst = static_cast<int32_t*>(direct->data);
        for (size_t i = 0; i < n; ++i)
            dst[i] = fromService(picture->pixels[i]);
    } else {
        for (int32_t y = 0; y < picture->height; ++y)
            for (int32_t x = 0; x < picture->width; ++x)
                fresh->setValue(x, y,
                                fromService(picture->pixels[static_cast<size_t>(y) * picture->width + x]));
    }
    buf = std::move(fresh);
    in.close();
    return RW_FINISHED;
}

int32_t ZuJImg::writeVoxels(jsem::OutputStream& out) const {
    const int32_t w = xsize(), h = ysize();
    const Depth d = depth();
    codec::RgbImage picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(std::max(h, 0)));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            picture.pixels[static_cast<size_t>(y) * w + x] =
                toService(pixels::ZuGreyLevels::packedColourOf(d, getValue(x, y, currentZ())));
    std::string bytes;
    bool encoded = codec::encodeImage(picture, imageType_, bytes);
    out.write(bytes.data(), bytes.size());
    out.flush();
    if (!encoded) throw jsem::IOError("fail to write the image");
    return RW_FINISHED;
}

void ZuJImg::setImageType(const std::string& fileName) {
    static const std::shared_ptr<const jsem::Regex> pattern = jsem::Regex::compile("(?i).*\\.([a-zA-Z]+)");
    jsem::Match m;
    if (pattern->matches(fileName, m)) imageType_ = std::string(m.group(fileName, 1));
}

} // namespace zupkg::fund::jimg
