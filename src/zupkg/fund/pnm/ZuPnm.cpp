#include "zupkg/fund/pnm/ZuPnm.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jsem/DataStream.hpp"
#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOException.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::pnm {

using pixels::ZuMemoryPixelBufferm;
using voxels::ZuArray3;

const std::string ZuPnm::LSEP = "\n";

namespace {

constexpr int32_t P2 = 2, P3 = 3, P5 = 5, P6 = 6;
constexpr size_t kTokenLimit = 100;
// Bytes asked of the stream at a time while reading.
constexpr size_t kChunk = 1 << 16;

bool isWhitespace(int b) {
    return b == ' ' || b == '\t';
}
bool isNewline(int b) {
    return b == '\n' || b == '\r';
}
bool isSeparator(int b) {
    return isWhitespace(b) || isNewline(b);
}

[[noreturn]] void endOfInput() {
    throw jsem::EndOfFile("end of the PNM data");
}

// The reader's view of the data: single bytes for the header and text
// samples, blocks for binary samples, both served from one buffer so that
// no byte costs a call into the stream. Bytes beyond the image may be taken
// into the buffer; the stream is dropped with them after the read.
class ByteSource {
public:
    explicit ByteSource(jsem::InputStream& in) : in_(in), buf_(kChunk) {}

    // The next byte, or -1 at the end.
    int next() {
        if (pos_ == end_ && !fill()) return -1;
        return buf_[pos_++];
    }
    int nextOrThrow() {
        int b = next();
        if (b < 0) endOfInput();
        return b;
    }
    // Copies up to n bytes to dst; fewer only at the end. What the buffer
    // does not hold comes straight from the stream.
    size_t read(uint8_t* dst, size_t n) {
        size_t got = std::min(n, end_ - pos_);
        std::memcpy(dst, buf_.data() + pos_, got);
        pos_ += got;
        while (got < n) {
            size_t k = in_.read(dst + got, n - got);
            if (k == 0) break;
            got += k;
        }
        return got;
    }
    // The bytes left, where the stream can tell.
    std::optional<uint64_t> remaining() const {
        auto left = in_.remainingBytes();
        if (!left) return std::nullopt;
        return *left + (end_ - pos_);
    }

private:
    bool fill() {
        pos_ = 0;
        end_ = in_.read(buf_.data(), buf_.size());
        return end_ > 0;
    }

    jsem::InputStream& in_;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

// The next token: separators and "#" comments skipped, then the bytes up to
// the next separator, which is consumed. The end of the data inside a token
// ends it, and is reported through the failure convention.
std::string nextToken(ByteSource& in) {
    int b = in.nextOrThrow();
    while (isSeparator(b) || b == '#') {
        if (b == '#') {
            do {
                b = in.nextOrThrow();
            } while (!isNewline(b));
            b = in.nextOrThrow();
            if (isNewline(b)) b = in.nextOrThrow();
        } else {
            b = in.nextOrThrow();
        }
    }
    std::string token;
    for (;;) {
        if (token.size() == kTokenLimit)
            throw jsem::IndexError("a PNM token is longer than " + std::to_string(kTokenLimit) + " bytes");
        token.push_back(static_cast<char>(b));
        b = in.next();
        if (b < 0) {
            debug::ZuDebug::treatException(jsem::EndOfFile("end of the PNM data inside a token"));
            break;
        }
        if (isSeparator(b)) break;
    }
    return token;
}

int32_t nextInt(ByteSource& in) {
    return jsem::parseIntOrThrow(nextToken(in));
}

int32_t pack(int32_t r, int32_t g, int32_t b) {
    return (r & 0xFF) + ((g & 0xFF) << 8) + ((b & 0xFF) << 16);
}

// A read that ends early keeps what it has read, in new storage, as long as
// that storage is in proportion to the data that arrived: a short header
// that promises a huge image must not make one.
bool worthKeeping(int64_t storageBytes, int64_t bytesRead) {
    return storageBytes <= (int64_t{16} << 20) || storageBytes <= 8 * bytesRead;
}

template <class T> std::shared_ptr<ZuPixelBuffer> storageOf(ZuArray3<T> values) {
    if constexpr (std::is_same_v<T, int8_t>)
        return std::make_shared<ZuMemoryPixelBufferm>(
            std::make_shared<voxels::ZuMemoryVoxelBuffer8>(std::move(values)));
    else if constexpr (std::is_same_v<T, int16_t>)
        return std::make_shared<ZuMemoryPixelBufferm>(
            std::make_shared<voxels::ZuMemoryVoxelBuffer16>(std::move(values)));
    else
        return std::make_shared<ZuMemoryPixelBufferm>(
            std::make_shared<voxels::ZuMemoryVoxelBuffer32>(std::move(values)));
}

// New storage holding the first `have` values in reading order, each
// valueAt(i), and zeros after them.
template <class T, class F>
std::shared_ptr<ZuPixelBuffer> makeStorage(int32_t width, int32_t height, size_t have, F valueAt) {
    auto array = ZuArray3<T>::forOverwrite(width, height, 1);
    T* out = array.data();
    size_t n = static_cast<size_t>(array.count());
    have = std::min(n, have);
    for (size_t i = 0; i < have; ++i)
        out[i] = static_cast<T>(valueAt(i));
    if (have < n) std::memset(out + have, 0, (n - have) * sizeof(T));
    return storageOf<T>(std::move(array));
}

std::string decimal(int64_t v) {
    return std::to_string(v);
}

// Writes through out, keeping the text in a buffer of our own; a failure of
// out becomes the declared I/O failure.
class TextOut {
public:
    explicit TextOut(jsem::OutputStream& out) : out_(out) { text_.reserve(kChunk + 64); }
    void put(std::string_view s) {
        text_.append(s);
        if (text_.size() >= kChunk) drain();
    }
    void put(char c) {
        text_.push_back(c);
        if (text_.size() >= kChunk) drain();
    }
    void putNumber(int32_t v) {
        char digits[16];
        char* p = digits + sizeof digits;
        uint32_t u = static_cast<uint32_t>(v < 0 ? -static_cast<int64_t>(v) : v);
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0) *--p = '-';
        put(std::string_view(p, static_cast<size_t>(digits + sizeof digits - p)));
    }
    void finish() {
        drain();
        out_.flush();
        out_.close();
    }
    void drain() {
        if (text_.empty()) return;
        out_.write(text_.data(), text_.size());
        text_.clear();
    }

private:
    jsem::OutputStream& out_;
    std::string text_;
};

} // namespace

// --- construction ---

ZuPnm::ZuPnm() = default;

ZuPnm::ZuPnm(int32_t xsize, int32_t ysize, int32_t bits)
    : ZuPnm(xsize, ysize, voxels::ZuVoxelMacro::int2Depth(bits)) {}

ZuPnm::ZuPnm(int32_t xsize, int32_t ysize, Depth depth)
    : buf(std::make_shared<ZuMemoryPixelBufferm>(xsize, ysize, depth)) {}

ZuPnm::ZuPnm(const std::shared_ptr<ZuConstPixels>& src) {
    auto shared = std::dynamic_pointer_cast<ZuPixelBuffer>(src);
    if (!shared) throw jsem::TypeMismatch("the source of a PNM image is not a pixel buffer");
    buf = std::make_shared<ZuMemoryPixelBufferm>(std::shared_ptr<ZuVoxelBuffer>(shared));
}

ZuPnm::ZuPnm(std::shared_ptr<ZuPixelBuffer> buffer) : buf(std::move(buffer)) {}

ZuPnm::~ZuPnm() = default;

// --- storage and values ---

const ZuPixelBuffer& ZuPnm::storage() const {
    if (!buf) throw jsem::NullReference("the PNM image has no storage");
    return *buf;
}

ZuPixelBuffer& ZuPnm::storage() {
    if (!buf) throw jsem::NullReference("the PNM image has no storage");
    return *buf;
}

std::shared_ptr<ZuVoxels> ZuPnm::clone() const {
    throw jsem::UnsupportedOperation("Not implemented");
}

ZuPnm::Depth ZuPnm::depth() const {
    return storage().depth();
}
int32_t ZuPnm::xsize() const {
    return storage().xsize();
}
int32_t ZuPnm::ysize() const {
    return storage().ysize();
}
int32_t ZuPnm::zsize() const {
    return storage().zsize();
}
bool ZuPnm::isAvailable() const {
    return buf != nullptr;
}

ZuBufferHandle ZuPnm::getBuffer() const {
    if (!buf) return std::monostate{};
    return std::shared_ptr<ZuVoxels>(buf);
}

int32_t ZuPnm::getValue(int32_t x, int32_t y, int32_t) const {
    return storage().getValue(x, y);
}
int32_t ZuPnm::getUnsignedValue(int32_t x, int32_t y, int32_t) const {
    return storage().getUnsignedValue(x, y);
}
void ZuPnm::setValue(int32_t x, int32_t y, int32_t, int32_t value) {
    storage().setValue(x, y, value);
}

std::optional<ZuPnm::Direct> ZuPnm::directVoxels() const {
    if (!buf || buf->zsize() != 1 || buf->currentZ() != 0) return std::nullopt;
    return buf->directVoxels();
}

void ZuPnm::makeVoxels(int32_t xsize, int32_t ysize, int32_t, Depth depth) {
    buf = std::make_shared<ZuMemoryPixelBufferm>(xsize, ysize, depth);
}
void ZuPnm::mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    makeVoxels(xsize, ysize, zsize, depth);
}
void ZuPnm::makeVoxels(const ZuConstVoxels& src) {
    buf = std::make_shared<ZuMemoryPixelBufferm>(src);
}
void ZuPnm::mkVoxels(const ZuConstVoxels& src) {
    makeVoxels(src);
}
void ZuPnm::makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buffer) {
    auto pixelsOf = std::dynamic_pointer_cast<ZuPixelBuffer>(buffer);
    if (!pixelsOf) throw jsem::TypeMismatch("the storage of a PNM image must be a pixel buffer");
    buf = std::move(pixelsOf);
}
void ZuPnm::mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buffer) {
    makeVoxels(buffer);
}

// --- reading ---

int32_t ZuPnm::readVoxelsBase(jsem::DataInputStream& data) {
    ByteSource in(data);
    std::string magic = nextToken(in);
    int32_t kind = magic == "P2" ? P2 : magic == "P3" ? P3 : magic == "P5" ? P5 : magic == "P6" ? P6 : 0;
    if (kind == 0)
        throw voxels::ZuVoxelMakingFailureException("P[pgb]m(tag = " + magic + ") is not implemented");
    int32_t width = nextInt(in);
    int32_t height = nextInt(in);
    int32_t maxval = nextInt(in);
    if (kind != P2 && maxval > 255) throw voxels::ZuVoxelMakingFailureException("Invalid max value");
    Depth depth = kind == P2   ? (maxval > 255 ? Depth::BP16 : Depth::BP8)
                  : kind == P5 ? Depth::BP8
                               : Depth::BP32;
    int32_t elementBytes = depth == Depth::BP8 ? 1 : depth == Depth::BP16 ? 2 : 4;
    // The sizes are refused here as the storage would refuse them; the
    // storage itself is made once the samples have arrived.
    int64_t storageBytes = voxels::ZuArrayLimit::checkedBytes(width, height, 1, elementBytes);
    size_t count = static_cast<size_t>(int64_t{width} * height);

    auto install = [&](std::shared_ptr<ZuPixelBuffer> storage) {
        buf = std::move(storage);
        _currentZ = 0;
    };

    if (kind == P5 || kind == P6) {
        size_t perPixel = kind == P5 ? 1 : 3;
        size_t need = count * perPixel;
        auto packRows = [](const uint8_t* b, int32_t* out, size_t pixels) {
            for (size_t i = 0; i < pixels; ++i)
                out[i] = pack(b[3 * i], b[3 * i + 1], b[3 * i + 2]);
        };
        auto left = in.remaining();
        if (left && *left >= need) {
            // The data is there: straight into the storage, a block at a time.
            size_t got = 0;
            if (kind == P5) {
                auto array = ZuArray3<int8_t>::forOverwrite(width, height, 1);
                got = in.read(reinterpret_cast<uint8_t*>(array.data()), need);
                if (got < need) std::memset(array.data() + got, 0, need - got);
                install(storageOf<int8_t>(std::move(array)));
            } else {
                auto array = ZuArray3<int32_t>::forOverwrite(width, height, 1);
                int32_t* out = array.data();
                constexpr size_t kBlockPixels = size_t{1} << 20;
                std::vector<uint8_t> block(std::min(count, kBlockPixels) * 3);
                size_t done = 0;
                while (done < count) {
                    size_t pixels = std::min(count - done, kBlockPixels);
                    size_t k = in.read(block.data(), pixels * 3);
                    packRows(block.data(), out + done, k / 3);
                    got += k;
                    done += k / 3;
                    if (k < pixels * 3) break;
                }
                if (done < count) std::memset(out + done, 0, (count - done) * sizeof(int32_t));
                install(storageOf<int32_t>(std::move(array)));
            }
            if (got < need) endOfInput();
            return RW_FINISHED;
        }
        // The data may be short of what the header promises: it is gathered
        // first, so that the storage is made only for data that came.
        std::vector<uint8_t> bytes;
        size_t got = 0;
        while (got < need) {
            size_t k = std::min(need - got, size_t{16} << 20);
            bytes.resize(got + k);
            size_t n = in.read(bytes.data() + got, k);
            got += n;
            if (n < k) break;
        }
        bytes.resize(got);
        bool complete = got == need;
        if (complete || worthKeeping(storageBytes, static_cast<int64_t>(got))) {
            const uint8_t* b = bytes.data();
            if (kind == P5)
                install(makeStorage<int8_t>(width, height, got, [b](size_t i) { return b[i]; }));
            else
                install(makeStorage<int32_t>(width, height, got / 3, [b](size_t i) {
                    return pack(b[3 * i], b[3 * i + 1], b[3 * i + 2]);
                }));
        }
        if (!complete) endOfInput();
        return RW_FINISHED;
    }

    std::vector<int32_t> values;
    values.reserve(std::min(count, size_t{4} << 20));
    int64_t bytesRead = 0;
    auto keep = [&] {
        auto valueAt = [&values](size_t i) { return values[i]; };
        if (depth == Depth::BP8)
            install(makeStorage<int8_t>(width, height, values.size(), valueAt));
        else if (depth == Depth::BP16)
            install(makeStorage<int16_t>(width, height, values.size(), valueAt));
        else
            install(makeStorage<int32_t>(width, height, values.size(), valueAt));
    };
    try {
        for (size_t i = 0; i < count; ++i) {
            if (kind == P2) {
                std::string t = nextToken(in);
                bytesRead += static_cast<int64_t>(t.size()) + 1;
                int32_t v = jsem::parseIntOrThrow(t);
                values.push_back(depth == Depth::BP8 ? (v & 0xFF) : (v & 0xFFFF));
            } else {
                int32_t rgb[3];
                for (int32_t& c : rgb) {
                    std::string t = nextToken(in);
                    bytesRead += static_cast<int64_t>(t.size()) + 1;
                    c = jsem::parseIntOrThrow(t);
                }
                values.push_back(pack(rgb[0], rgb[1], rgb[2]));
            }
        }
    } catch (...) {
        if (worthKeeping(storageBytes, bytesRead)) keep();
        throw;
    }
    keep();
    return RW_FINISHED;
}

// --- writing ---

int32_t ZuPnm::writeVoxels(jsem::OutputStream& out) const {
    switch (depth()) {
    case Depth::BP8:
        writeP2(out);
        break;
    case Depth::BP16:
        writeP2Short(out);
        break;
    case Depth::BP32:
        writeP3(out);
        break;
    default:
        throw io::ZuIOException("Unknown depth");
    }
    return RW_FINISHED;
}

void ZuPnm::writeP2(jsem::OutputStream& out) const {
    writeText(out, P2);
}
void ZuPnm::writeP2Short(jsem::OutputStream& out) const {
    writeText(out, -P2);
}
void ZuPnm::writeP3(jsem::OutputStream& out) const {
    writeText(out, P3);
}

// kind: P2 (8-bit samples), -P2 (16-bit samples), P3.
void ZuPnm::writeText(jsem::OutputStream& out, int32_t kind) const {
    int32_t w = xsize(), h = ysize();
    int32_t maxval = 255;
    if (kind == -P2) {
        // The largest unsigned sample, so that no sample lies above maxval
        // and 0 is never written as the maxval.
        maxval = 1;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                maxval = std::max(maxval, getValue(x, y) & 0xFFFF);
    }
    TextOut text(out);
    try {
        text.put(kind == P3 ? "P3" : "P2");
        text.put(LSEP);
        text.put(decimal(w) + " " + decimal(h));
        text.put(LSEP);
        text.put(decimal(maxval));
        text.put(LSEP);
        int64_t count = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                int32_t v = getValue(x, y);
                if (kind == P3) {
                    text.putNumber(v & 0xFF);
                    text.put(' ');
                    text.putNumber((v >> 8) & 0xFF);
                    text.put(' ');
                    text.putNumber((v >> 16) & 0xFF);
                    if (++count > 5) {
                        text.put(LSEP);
                        count = 0;
                    } else {
                        text.put(' ');
                    }
                } else {
                    text.putNumber(kind == P2 ? (v & 0xFF) : (v & 0xFFFF));
                    if (++count % 10 == 0)
                        text.put(LSEP);
                    else
                        text.put(' ');
                }
            }
        }
        text.finish();
    } catch (const jsem::IOError& failure) {
        // The stream is closed as after a normal write; its own failure to
        // close adds nothing to the one being raised.
        try {
            out.close();
        } catch (const jsem::Failure&) {
        }
        throw io::ZuIOException("failed to write the PNM text", jsem::causeOf(failure));
    }
}

void ZuPnm::writeP5(jsem::OutputStream& out) const {
    writeBinary(out, false);
}
void ZuPnm::writeP6(jsem::OutputStream& out) const {
    writeBinary(out, true);
    out.flush();
    out.close();
}

void ZuPnm::writeBinary(jsem::OutputStream& out, bool colour) const {
    int32_t w = xsize(), h = ysize();
    std::string header =
        std::string(colour ? "P6" : "P5") + LSEP + decimal(w) + " " + decimal(h) + LSEP + "255" + LSEP;
    out.write(header);
    // A row at a time: the bytes are those of one write per sample.
    std::vector<uint8_t> row(static_cast<size_t>(w) * (colour ? 3 : 1));
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = row.data();
        for (int32_t x = 0; x < w; ++x) {
            int32_t v = getValue(x, y);
            *p++ = static_cast<uint8_t>(v & 0xFF);
            if (colour) {
                *p++ = static_cast<uint8_t>((v >> 8) & 0xFF);
                *p++ = static_cast<uint8_t>((v >> 16) & 0xFF);
            }
        }
        out.write(row.data(), row.size());
    }
}

} // namespace zupkg::fund::pnm
