/*
 * Moves pictures between encoded streams and a shared pixel buffer. Reading collects the whole
 * stream, lets the decoder deliver its pixels through PackedColourSink and then puts the finished
 * buffer in place of buf; writing turns the current slice into an RGB picture in memory, encodes
 * it and sends the bytes out. Size, depth and value accessors go through buffer(), which refuses
 * an image that has no pixels yet. Two colour layouts meet here: red in the low byte inside the
 * buffer, blue in the low byte for the encoder.
 */
#include "zupkg/fund/jimg/ZuJImg.hpp"

#include <bit>
#include <cstring>
#include <optional>
#include <vector>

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
uint32_t toService(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    // Bits 24-31 come out as zero. Pure red, 0x0000FF in the buffer, becomes 0xFF0000 for the
    // encoder; green stays in bits 8-15.
    return ((u >> 16) & 0xff) | (u & 0xff00) | ((u & 0xff) << 16);
}

std::string readAllBytes(jsem::InputStream& in) {
    std::string bytes;
    // The remaining count only sizes the first allocation. The loop runs until a read gives 0
    // bytes, so a stream that cannot tell its length is still read to its end.
    if (std::optional<uint64_t> left = in.remainingBytes()) bytes.reserve(static_cast<size_t>(*left));
    char piece[65536];
    for (size_t n; (n = in.read(piece, sizeof piece)) > 0;)
        bytes.append(piece, n);
    return bytes;
}

// Decoded pixels straight into a new BP32 buffer: R, G, B, A bytes become
// the packed colour (red in bits 0-7) with alpha dropped, row by row as the
// decoder finishes them.
struct PackedColourSink : codec::RgbaSink {
    // Created by pixels() and taken over by readVoxels once decoding has succeeded.
    std::shared_ptr<ZuMemoryPixelBufferm> fresh;
    int32_t width = 0;
    // Null means that the decoder writes into staged instead; rowsDone chooses its path by this
    // pointer.
    int32_t* direct = nullptr;
    // For storage the loops cannot reach: the decoded pixels, set one by one.
    std::vector<uint8_t> staged;

    // Gives the decoder its target of w * h * 4 bytes. It has to run before rowsDone, which relies
    // on width, direct and fresh being set here.
    uint8_t* pixels(int32_t w, int32_t h) override {
        fresh = std::make_shared<ZuMemoryPixelBufferm>(w, h, ZuConstVoxels::Depth::BP32);
        fresh->fixZ(0);
        width = w;
        std::optional<voxels::ZuConstVoxels::Direct> d = fresh->directVoxels();
        // The decoder gets one plain pointer for the whole picture, so the storage can serve
        // directly only if it has 32-bit values and rows of exactly w values with no gap between
        // them.
        if (d && d->depth == ZuConstVoxels::Depth::BP32 && d->rowLength == w) {
            direct = static_cast<int32_t*>(d->data);
            return reinterpret_cast<uint8_t*>(direct);
        }
        staged.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        return staged.data();
    }
    // Converts rows from (included) to to (excluded). In direct storage this happens in place,
    // over the decoder's own bytes, so rows reported here must already be complete.
    void rowsDone(int32_t from, int32_t to) override {
        const size_t begin = static_cast<size_t>(from) * width, end = static_cast<size_t>(to) * width;
        if (direct != nullptr) {
            size_t i = begin;
            if constexpr (std::endian::native == std::endian::little) {
                // The bytes R, G, B, A read as one word are the packed colour
                // with alpha on top: clearing it is all, eight pixels at a time.
                typedef uint32_t Words __attribute__((vector_size(32)));
                // Bytes 10 20 30 FF (hex) load as 0xFF302010, and the mask leaves 0x00302010: red
                // 10 in the low byte. memcpy keeps the access free of alignment demands.
                for (; i + 8 <= end; i += 8) {
                    Words w;
                    std::memcpy(&w, direct + i, sizeof w);
                    w &= 0xffffffu;
                    std::memcpy(direct + i, &w, sizeof w);
                }
            }
            // Takes what the block loop left over: of 10 pixels, 8 go above and 2 here. On a
            // big-endian machine it converts the whole range, since it builds the value from
            // single bytes.
            for (; i < end; ++i) {
                uint8_t c[4];
                std::memcpy(c, direct + i, 4);
                direct[i] = static_cast<int32_t>(uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16);
            }
            return;
        }
        // The staged copy has 4 bytes per pixel in row order, so with width 5 pixel (2, 1) starts
        // at byte (1 * 5 + 2) * 4 = 28.
        for (int32_t y = from; y < to; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* c = staged.data() + (static_cast<size_t>(y) * width + x) * 4;
                fresh->setValue(
                    x, y, static_cast<int32_t>(uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16));
            }
    }
};

} // namespace

ZuJImg::ZuJImg() = default;

ZuJImg::ZuJImg(int32_t xsize, int32_t ysize, int32_t bits)
    : buf(std::make_shared<ZuMemoryPixelBufferm>(xsize, ysize, voxels::ZuVoxelMacro::int2Depth(bits))) {}

ZuJImg::ZuJImg(int32_t xsize, int32_t ysize, Depth depth)
    : buf(std::make_shared<ZuMemoryPixelBufferm>(xsize, ysize, depth)) {}

// The cast selects the buffer constructor that takes general voxels.
ZuJImg::ZuJImg(const pixels::ZuConstPixels& src)
    : buf(std::make_shared<ZuMemoryPixelBufferm>(static_cast<const ZuConstVoxels&>(src))) {}

// A null buffer is accepted here; the image then counts as not available and its accessors fail in
// buffer().
ZuJImg::ZuJImg(std::shared_ptr<ZuPixelBuffer> buffer) : buf(std::move(buffer)) {}

ZuJImg::~ZuJImg() = default;

// The one place where a missing buffer is turned into a failure; code that needs pixels should
// come through here and not touch buf directly.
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

// Reads buf without the check in buffer(), unlike the accessors above.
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

// A storage that already is a pixel buffer is shared as it stands, so changes through either side
// are seen by both. Other storages are put behind a new ZuMemoryPixelBufferm.
void ZuJImg::makeVoxels(const std::shared_ptr<voxels::ZuVoxelBuffer>& buffer) {
    if (!buffer) throw jsem::NullReference("no voxel buffer");
    if (auto pixelBuffer = std::dynamic_pointer_cast<ZuPixelBuffer>(buffer))
        buf = std::move(pixelBuffer);
    else
        buf = std::make_shared<ZuMemoryPixelBufferm>(buffer);
}

// Unlike makeVoxels above, this makes a new ZuMemoryPixelBufferm even when the storage is a pixel
// buffer itself.
void ZuJImg::mkVoxels(const std::shared_ptr<voxels::ZuVoxelBuffer>& buffer) {
    if (!buffer) throw jsem::NullReference("no voxel buffer");
    buf = std::make_shared<ZuMemoryPixelBufferm>(buffer);
}

int32_t ZuJImg::readVoxels(jsem::InputStream& in) {
    PackedColourSink sink;
    if (!codec::decodeImage(readAllBytes(in), sink)) throw jsem::IOError("unknown image format");
    // Replaced only after decodeImage has succeeded. On a failure the partly filled buffer goes
    // away with the sink, and buf still holds the former picture.
    buf = std::move(sink.fresh);
    in.close();
    return RW_FINISHED;
}

int32_t ZuJImg::readVoxels(const voxels::Path& path) {
    try {
        return ZuAbstPixels::readVoxels(path);
    } catch (const jsem::CorruptStream& failure) {
        // An absent path and the STDIN name both stand for standard input, so the message has no
        // file name to give. Only CorruptStream is reworded; other failures pass through as they
        // are.
        const std::string name = !path || *path == STDIN ? std::string("the standard input") : *path;
        throw jsem::CorruptStream(name + ": " + failure.message().value_or("damaged picture"));
    }
}

int32_t ZuJImg::readVoxels(const std::filesystem::path& file) {
    try {
        return ZuAbstPixels::readVoxels(file);
    } catch (const jsem::CorruptStream& failure) {
        throw jsem::CorruptStream(file.string() + ": " + failure.message().value_or("damaged picture"));
    }
}

int32_t ZuJImg::writeVoxels(jsem::OutputStream& out) const {
    const int32_t w = xsize(), h = ysize();
    const Depth d = depth();
    codec::RgbImage picture;
    picture.width = w;
    picture.height = h;
    // A negative height would turn into a huge size_t, so it counts as 0; the loops below then do
    // not run either.
    picture.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(std::max(h, 0)));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            picture.pixels[static_cast<size_t>(y) * w + x] =
                toService(pixels::ZuGreyLevels::packedColourOf(d, getValue(x, y, currentZ())));
    std::string bytes;
    bool encoded = codec::encodeImage(picture, imageType_, bytes);
    // The bytes go out before the encoder's result is looked at, so whatever it produced has
    // reached the stream when the failure is raised.
    out.write(bytes.data(), bytes.size());
    out.flush();
    if (!encoded) throw jsem::IOError("fail to write the image");
    return RW_FINISHED;
}

void ZuJImg::setImageType(const std::string& fileName) {
    static const std::shared_ptr<const jsem::Regex> pattern = jsem::Regex::compile("(?i).*\\.([a-zA-Z]+)");
    jsem::Match m;
    // The greedy ".*" runs to the last dot: "scan.old.PNG" gives "PNG", case kept. "scan.jp2" does
    // not match because of the digit, and the former type stays.
    if (pattern->matches(fileName, m)) imageType_ = std::string(m.group(fileName, 1));
}

} // namespace zupkg::fund::jimg
