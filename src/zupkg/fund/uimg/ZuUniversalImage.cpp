// The universal image: reading through the chain of readers, writing by
// file-name pattern, and the forwarding of values to the wrapped image.
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"

#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "codec/PngDecoder.hpp"
#include "jsem/BufferedStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Gzip.hpp"
#include "jsem/MemoryBudget.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Regex.hpp"
#include "jsem/ReplacingFile.hpp"
#include "zupkg/fund/bmp/ZuBmp.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/cvl/ZuCvl.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/eps/ZuEps.hpp"
#include "zupkg/fund/jimg/ZuJImg.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/fund/videop/VideoSource.hpp"
#include "zupkg/fund/videop/ZuVideoPixelMacro.hpp"
#include "zupkg/fund/videop/ZuVideoPixelsGrab.hpp"
#include "zupkg/fund/videop/ZuZSwappingVideoVoxels.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuCipherStream.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace zupkg::fund::uimg {

using debug::ZuDebug;
using pixels::ZuMemoryPixelBufferm;
using pixels::ZuPixelBuffer;

const std::string ZuUniversalImage::NOT_FOUND_MESSAGE =
    "Appropriate image classes are not found. (適切な画像クラスが見付かりません．)";

namespace {

// The frame sources read a name that is no camera as an image file, through
// this front end, which they cannot name from below.
std::shared_ptr<pixels::ZuPixels> readImageFile(const Path& name) {
    auto image = std::make_shared<ZuUniversalImage>();
    if (image->readVoxelsLocal(name) == ZuConstVoxels::RW_FINISHED) return image;
    return nullptr;
}

} // namespace

// Installed as the process starts. src/CMakeLists.txt names this symbol to
// the linker, so every program that links the formats has the front end,
// and the frame sources their file reader, even when it never names the
// universal image itself.
extern "C" const bool zu_universal_image_reads_image_files =
    (videop::setImageFileReader(&readImageFile), true);

// Where every attempt of the chain takes its bytes from: each open() gives a
// new stream that starts at the first byte of the input.
struct ZuUniversalImage::Source {
    virtual ~Source() = default;
    virtual std::unique_ptr<jsem::InputStream> open() = 0;
    // The file's name; "" for bytes of no file.
    virtual std::string name() const { return std::string(); }
};

namespace {

size_t bufferSize() {
    return static_cast<size_t>(voxels::ZuAbstVoxels::streamBufferSize());
}

// A stream over bytes held in memory and shared, so that replaying a stream
// read once costs no copy per attempt.
class SharedBytesInputStream : public jsem::InputStream {
public:
    explicit SharedBytesInputStream(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
    using InputStream::read;
    size_t read(void* buf, size_t n) override {
        ensureOpen();
        n = std::min(n, bytes_->size() - pos_);
        std::memcpy(buf, bytes_->data() + pos_, n);
        pos_ += n;
        return n;
    }
    uint64_t skip(uint64_t n) override {
        ensureOpen();
        n = std::min<uint64_t>(n, bytes_->size() - pos_);
        pos_ += static_cast<size_t>(n);
        return n;
    }
    std::optional<uint64_t> remainingBytes() const override { return bytes_->size() - pos_; }

private:
    std::shared_ptr<const std::string> bytes_;
    size_t pos_ = 0;
};

// Bytes already taken from a stream, given back before the rest of it.
class PrefixedInputStream : public jsem::InputStream {
public:
    PrefixedInputStream(std::string head, std::unique_ptr<jsem::InputStream> rest)
        : head_(std::move(head)), rest_(std::move(rest)) {}
    ~PrefixedInputStream() override { closeQuietly(); }
    using InputStream::read;
    size_t read(void* buf, size_t n) override {
        ensureOpen();
        if (pos_ < head_.size()) {
            n = std::min(n, head_.size() - pos_);
            std::memcpy(buf, head_.data() + pos_, n);
            pos_ += n;
            return n;
        }
        return rest_->read(buf, n);
    }
    std::optional<uint64_t> remainingBytes() const override {
        auto rest = rest_->remainingBytes();
        if (!rest) return std::nullopt;
        return *rest + (head_.size() - pos_);
    }
    void close() override {
        if (closed()) return;
        markClosed();
        rest_->close();
    }

private:
    std::string head_;
    size_t pos_ = 0;
    std::unique_ptr<jsem::InputStream> rest_;
};

// Up to n bytes from the start of in (fewer only at its end).
std::string readHead(jsem::InputStream& in, size_t n) {
    std::string head(n, '\0');
    size_t got = 0;
    while (got < n) {
        size_t k = in.read(head.data() + got, n - got);
        if (k == 0) break;
        got += k;
    }
    head.resize(got);
    return head;
}

// All of in, named source in the failure of an input that passes the memory
// budget or that the system refuses room for. Room grows by doubling up to
// the budget and no further, so an endless input (a device of zeros) stops
// at the budget, not beyond it.
std::shared_ptr<const std::string> readWhole(jsem::InputStream& in, const std::string& source) {
    return jsem::namingOutOfMemory(source, [&] {
        auto bytes = std::make_shared<std::string>();
        const auto left = in.remainingBytes();
        const char* what = left ? "its bytes" : "an input of unknown length";
        const int64_t budget = jsem::MemoryBudget::bytes();
        if (left) {
            jsem::MemoryBudget::check(what, static_cast<int64_t>(std::min<uint64_t>(*left, INT64_MAX)));
            bytes->reserve(static_cast<size_t>(*left));
        }
        std::vector<char> chunk(bufferSize());
        for (;;) {
            const size_t n = in.read(chunk.data(), chunk.size());
            if (n == 0) break;
            const int64_t need = static_cast<int64_t>(bytes->size() + n);
            if (need > budget) jsem::MemoryBudget::check(what, need);
            if (bytes->size() + n > bytes->capacity()) {
                const int64_t doubled = 2 * static_cast<int64_t>(bytes->capacity());
                bytes->reserve(static_cast<size_t>(std::max(need, std::min(doubled, budget))));
            }
            bytes->append(chunk.data(), n);
        }
        return std::shared_ptr<const std::string>(std::move(bytes));
    });
}

class FileSource : public ZuUniversalImage::Source {
public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}
    std::unique_ptr<jsem::InputStream> open() override {
        return std::make_unique<jsem::BufferedInputStream>(jsem::FileInputStream::open(path_), bufferSize());
    }
    std::string name() const override { return path_; }

private:
    std::string path_;
};

class MemorySource : public ZuUniversalImage::Source {
public:
    explicit MemorySource(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
    std::unique_ptr<jsem::InputStream> open() override {
        return std::make_unique<SharedBytesInputStream>(bytes_);
    }

private:
    std::shared_ptr<const std::string> bytes_;
};

// The codec decodes many formats by content, PNM among them; it is asked
// only for those it alone reads, so that the other formats reach their own
// readers with their own depths.
bool codecFormat(const std::string& head) {
    QByteArray data = QByteArray::fromRawData(head.data(), static_cast<qsizetype>(head.size()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    QByteArray format = QImageReader::imageFormat(&device);
    return format == "gif" || format == "jpeg" || format == "png" || format == "bmp";
}

// A new, empty image of the type, or none for a type without a reader.
std::shared_ptr<ZuVoxels> newImageOf(int32_t type) {
    switch (type) {
    case 0:
        return std::make_shared<mi::ZuMappedImage>();
    case 1:
        return std::make_shared<jimg::ZuJImg>();
    case 2:
        return std::make_shared<bmp::ZuBmp>();
    case 3:
        return std::make_shared<pnm::ZuPnm>();
    case 4:
        return std::make_shared<parl::ZuParl>();
    case 5:
        return std::make_shared<cvl::ZuCvl>();
    case 6:
        return std::make_shared<eps::ZuEps>();
    default:
        return nullptr;
    }
}

// A sink that no decoding reaches: the decoder is asked only for its failure.
struct NoPixels : codec::RgbaSink {
    uint8_t* pixels(int32_t, int32_t) override { throw jsem::IOError("not a picture"); }
    void rowsDone(int32_t, int32_t) override {}
};

// One attempt: the image reads the stream, which it closes. A file named as
// a PNG picture that is none gets the PNG decoder's own failure.
int32_t attempt(ZuVoxels& image, int32_t type, std::unique_ptr<jsem::InputStream> in, bool pngByName) {
    if (type == 1) {
        std::string head = readHead(*in, static_cast<size_t>(ZuUniversalImage::MARK_AT_LENGTH));
        if (!codecFormat(head)) {
            if (pngByName) {
                NoPixels none;
                codec::decodePng(head, none);
            }
            throw jsem::IOError("not a GIF, JPEG, PNG or BMP picture");
        }
        PrefixedInputStream whole(std::move(head), std::move(in));
        return image.readVoxels(static_cast<jsem::InputStream&>(whole));
    }
    return image.readVoxels(*in);
}

// What a failed attempt leaves: nothing but a silent report.
void dropFailure(const std::exception& failure) {
    ZuDebug::treatException(failure, ZuDebug::ET_NO_OPERATION);
}

bool endsWith(const std::string& lower, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return lower.size() >= n && lower.compare(lower.size() - n, n, suffix) == 0;
}

// The reader type a name's suffix names, -1 for none.
int32_t typeByName(const std::string& lower) {
    static const std::pair<const char*, int32_t> suffixes[] = {
        {".mi", 0},  {".mi.gz", 0}, {".png", 1}, {".gif", 1}, {".jpg", 1},  {".jpeg", 1}, {".bmp", 2},
        {".pgm", 3}, {".ppm", 3},   {".pbm", 3}, {".pnm", 3}, {".parl", 4}, {".cvl", 5},  {".eps", 6},
    };
    for (const auto& [suffix, type] : suffixes)
        if (endsWith(lower, suffix)) return type;
    return -1;
}

bool videoByName(const std::string& lower) {
    for (const char* suffix :
         {".mp4", ".m4v", ".avi", ".mov", ".mpg", ".mpeg", ".wmv", ".flv", ".mkv", ".webm"})
        if (endsWith(lower, suffix)) return true;
    return false;
}

// The reader type the first bytes name, -1 for none.
int32_t typeByContent(const std::string& head) {
    auto starts = [&](std::string_view magic) { return head.compare(0, magic.size(), magic) == 0; };
    if (head.substr(0, 16).find("MIFormat") != std::string::npos) return 0;
    if (codec::isPng(head) || starts("GIF8") || starts("\xff\xd8\xff")) return 1;
    if (starts("BM")) return 2;
    if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
        std::isspace(static_cast<unsigned char>(head[2])))
        return 3;
    if (starts("%!PS")) return 6;
    return -1;
}

// The message of a failure, or its text form when it has none.
std::string messageOf(const jsem::Failure& f) {
    return f.message().value_or(f.toString());
}

// Why nothing took the input, naming it: the named reader's failure, or the
// video reader's, or the fallback text.
std::shared_ptr<const jsem::Failure> explanation(const std::string& input,
                                                 const std::shared_ptr<const jsem::Failure>& reader,
                                                 const std::shared_ptr<const jsem::Failure>& video,
                                                 const char* fallback) {
    if (reader) return std::make_shared<jsem::IOError>(input + ": " + messageOf(*reader));
    if (video) {
        // The grabber's own texts name the file already.
        const std::string text = messageOf(*video);
        return std::make_shared<jsem::IOError>(text.rfind(input, 0) == 0 ? text : input + ": " + text);
    }
    return std::make_shared<jsem::IOError>(input + ": " + fallback);
}

} // namespace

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

std::optional<ZuConstVoxels::Direct> ZuUniversalImage::directVoxels() const {
    if (!image || typeid(*this) != typeid(ZuUniversalImage) || image->depth() == Depth::BP64D)
        return std::nullopt;
    return image->directVoxels();
}

std::optional<ZuConstVoxels::DirectView> ZuUniversalImage::directView() const {
    if (!image || typeid(*this) != typeid(ZuUniversalImage)) return std::nullopt;
    return image->directView();
}

std::optional<std::pair<int32_t, int32_t>> ZuUniversalImage::rangeAsRead(bool unsignedValues) const {
    if (!image || typeid(*this) != typeid(ZuUniversalImage)) return std::nullopt;
    return image->rangeAsRead(unsignedValues);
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
    const std::string source = !path || *path == STDIN ? std::string("standard input") : *path;
    try {
        result = jsem::namingOutOfMemory(source, [&] { return readVoxelsLocal(path); });
    } catch (const jsem::OutOfMemoryError&) {
        // Memory ran out in a reader that took the file: no other reader helps.
        throw;
    } catch (const jsem::Failure& failure) {
        ZuDebug::treatException(failure, ZuDebug::ET_NO_OPERATION);
        throw jsem::IOError(NOT_FOUND_MESSAGE, jsem::causeOf(failure));
    }
    if (result == RW_FINISHED) return result;
    // The cause says which input it was and why nothing took it.
    throw jsem::IOError(NOT_FOUND_MESSAGE, whyNotRead_);
}

int32_t ZuUniversalImage::readVoxelsLocal(const Path& path) {
    whyNotRead_.reset();
    named_ = Named();
    if (!path || *path == STDIN) {
        std::vector<uint8_t> key = defaultPasswd();
        std::unique_ptr<jsem::InputStream> in = jsem::standardInput();
        std::shared_ptr<const std::string> bytes = readWhole(*in, "standard input");
        in->close();
        MemorySource source(std::move(bytes));
        int32_t result = readChainExplained(source, key);
        std::fill(key.begin(), key.end(), uint8_t{0});
        if (result != RW_FINISHED)
            whyNotRead_ =
                explanation("the standard input", named_.failure, nullptr, "no image reader takes it");
        return result;
    }
    const std::string& name = *path;
    if (jsem::regexMatches("(?i).*raw", name)) {
        // The name alone decides: no other reader is tried.
        image = nraw::ZuNamedRaw::readRaw(name);
        return RW_FINISHED;
    }
    std::shared_ptr<const jsem::Failure> notOpened;
    std::unique_ptr<jsem::FileInputStream> file;
    try {
        file = jsem::FileInputStream::open(name);
    } catch (const jsem::IOError& failure) {
        // A camera pseudo-name is no file; the video step decides.
        notOpened = jsem::causeOf(failure);
    }
    if (file && !file->remainingBytes()) {
        // A pipe, a FIFO, a device: it can be read only once, so every
        // reader tries one copy of it, and no video reader opens it again.
        std::vector<uint8_t> key = defaultPasswd();
        MemorySource source(readWhole(*file, name));
        file->close();
        const int32_t result = readChain(source, key);
        std::fill(key.begin(), key.end(), uint8_t{0});
        return result;
    }
    if (file) file->close();
    if (!notOpened) {
        std::vector<uint8_t> key = defaultPasswd();
        FileSource source(name);
        int32_t result = readChainExplained(source, key);
        std::fill(key.begin(), key.end(), uint8_t{0});
        if (result == RW_FINISHED) return result;
    }
    std::shared_ptr<const jsem::Failure> videoFailure;
    int32_t result = readVideo(name, videoFailure);
    if (result == RW_FINISHED) return result;
    if (notOpened) notOpened->raise();
    whyNotRead_ = explanation(name, named_.failure, named_.video ? videoFailure : nullptr,
                              "no image reader takes it, and it is no video");
    return result;
}

int32_t ZuUniversalImage::readImageFile(const std::string& path) {
    if (jsem::regexMatches("(?i).*raw", path)) {
        image = nraw::ZuNamedRaw::readRaw(path);
        return RW_FINISHED;
    }
    jsem::FileInputStream::open(path)->close();
    std::vector<uint8_t> key = defaultPasswd();
    FileSource source(path);
    const int32_t result = readChain(source, key);
    std::fill(key.begin(), key.end(), uint8_t{0});
    return result;
}

int32_t ZuUniversalImage::readVoxels(jsem::InputStream& in) {
    std::vector<uint8_t> key = defaultPasswd();
    int32_t result =
        jsem::namingOutOfMemory("the input stream", [&] { return readUniversalVoxels(in, key); });
    std::fill(key.begin(), key.end(), uint8_t{0});
    in.close();
    return result;
}

int32_t ZuUniversalImage::readUniversalVoxels(jsem::InputStream& in, const std::vector<uint8_t>& key) {
    MemorySource source(readWhole(in, "the input stream"));
    return readChain(source, key);
}

void ZuUniversalImage::noteFailure(int32_t type, bool gzipAttempt, const std::exception& failure) {
    if (type == named_.type && gzipAttempt == named_.gzip && !named_.failure)
        named_.failure = jsem::asFailure(failure);
}

int32_t ZuUniversalImage::readChain(Source& source, const std::vector<uint8_t>& key) {
    // The reader the input names, by its first bytes or else by its name,
    // so that its failure can explain a read that nothing took.
    named_ = Named();
    std::string lower = source.name();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string head = readHead(*source.open(), 16);
    named_.type = typeByContent(head);
    if (named_.type < 0) {
        named_.type = typeByName(lower);
        named_.gzip = head.compare(0, 2, "\x1f\x8b") == 0 || endsWith(lower, ".gz");
    }
    named_.png = named_.type == 1 && (codec::isPng(head) || endsWith(lower, ".png"));
    named_.video = named_.type < 0 && videoByName(lower);
    for (int32_t type = 0; type < NUMBER_OF_IMAGE_TYPES; ++type) {
        try {
            if (readVoxelsByClass(type, source, key) == RW_FINISHED) return RW_FINISHED;
        } catch (const jsem::Failure& failure) {
            // Readers check claimed sizes against the data before they
            // allocate, so memory that runs out is real: it ends the read.
            if (jsem::isOutOfMemory(failure)) throw;
            dropFailure(failure);
        } catch (const std::length_error& failure) {
            dropFailure(failure);
        } catch (const std::bad_alloc& failure) {
            // As real as memory that runs out in a reader's own check.
            throw jsem::OutOfMemoryError(std::string(failure.what()));
        }
    }
    return RW_UNDEF;
}

int32_t ZuUniversalImage::readVoxelsByClass(int32_t type, Source& source, const std::vector<uint8_t>& key) {
    std::shared_ptr<ZuVoxels> fresh = newImageOf(type);
    if (!fresh) throw jsem::UnsupportedOperation("no reader for image type " + std::to_string(type));
    image = fresh;
    // Garbage met by an attempt may ask for absurd sizes; that is a failed
    // attempt like any other.
    auto failed = [&](bool gzipAttempt, const std::exception& failure) {
        noteFailure(type, gzipAttempt, failure);
        dropFailure(failure);
    };
    try {
        return attempt(*image, type, source.open(), named_.png);
    } catch (const jsem::Failure& f) {
        if (jsem::isOutOfMemory(f)) throw;
        failed(false, f);
    } catch (const std::length_error& f) {
        failed(false, f);
    }
    try {
        auto gz = std::make_unique<jsem::GzipInputStream>(source.open());
        return attempt(*image, type, std::make_unique<jsem::BufferedInputStream>(std::move(gz), bufferSize()),
                       named_.png);
    } catch (const jsem::Failure& f) {
        if (jsem::isOutOfMemory(f)) throw;
        failed(true, f);
    } catch (const std::length_error& f) {
        failed(true, f);
    }
    // Ciphered image files hold a gzip file: it is decoded when the
    // deciphered bytes begin like one, and passed on as they are otherwise.
    auto plain = std::make_unique<jsem::BufferedInputStream>(
        std::make_unique<voxels::ZuCipherInputStream>(source.open(), key), bufferSize());
    std::string magic = readHead(*plain, 2);
    bool gzipped = magic == "\x1f\x8b";
    std::unique_ptr<jsem::InputStream> deciphered =
        std::make_unique<PrefixedInputStream>(std::move(magic), std::move(plain));
    if (gzipped)
        deciphered = std::make_unique<jsem::BufferedInputStream>(
            std::make_unique<jsem::GzipInputStream>(std::move(deciphered)), bufferSize());
    return attempt(*image, type, std::move(deciphered), named_.png);
}

int32_t ZuUniversalImage::readChainExplained(Source& source, const std::vector<uint8_t>& key) {
    // What the readers report on the way is kept: told as it would have
    // been when one of them took the input, left to whyNotRead otherwise.
    ZuDebug::Capture capture;
    const int32_t result = readChain(source, key);
    if (result == RW_FINISHED) capture.release();
    return result;
}

int32_t ZuUniversalImage::readVideo(const std::string& name, std::shared_ptr<const jsem::Failure>& failure) {
    // The grabber reports its own failures through the convention; they are
    // kept here, to explain a read that took nothing, and told as they would
    // have been when the video was read all the same (the frames written so
    // far are kept).
    ZuDebug::Capture capture;
    int32_t camera = videop::ZuVideoPixelMacro::parseVideoName(Path(name));
    if (camera >= 0) {
        auto source = std::make_shared<videop::ZuVideoPixelsGrab>(camera);
        // A camera that gives no frame is no image.
        if (!source->grabFirst())
            throw jsem::IOError("camera " + std::to_string(camera) + " (" + name + ") gave no frame",
                                capture.first());
        image = source;
        capture.release();
        return RW_FINISHED;
    }
    videop::ZuVideoPixelsGrab source{std::filesystem::path(name)};
    auto volume = std::make_shared<videop::ZuZSwappingVideoVoxels>();
    // A file that yields no frame is no video: the volume would be empty.
    if (volume->readVoxels(static_cast<videop::ZuVideoPixels&>(source)) == RW_FINISHED) {
        image = volume;
        capture.release();
        return RW_FINISHED;
    }
    failure = capture.first();
    return RW_UNDEF;
}

// --- writing ---

namespace {

// The image itself when it is a storage, else an in-memory copy.
std::shared_ptr<ZuVoxelBuffer> voxelBufferOf(const std::shared_ptr<ZuVoxels>& image) {
    if (auto buffer = std::dynamic_pointer_cast<ZuVoxelBuffer>(image)) return buffer;
    return std::make_shared<voxels::ZuMemoryVoxelBufferm>(*image);
}

// The image itself when it is a pixel storage, else an in-memory copy of slice 0.
std::shared_ptr<ZuPixelBuffer> pixelBufferOf(const std::shared_ptr<ZuVoxels>& image) {
    if (auto buffer = std::dynamic_pointer_cast<ZuPixelBuffer>(image)) return buffer;
    auto copy = std::make_shared<ZuMemoryPixelBufferm>(image->xsize(), image->ysize(), image->depth());
    for (int32_t y = 0; y < image->ysize(); ++y)
        for (int32_t x = 0; x < image->xsize(); ++x)
            copy->setValue(x, y, 0, image->getValue(x, y, 0));
    return copy;
}

// The writing table's rows, in order; 0 for a name no row takes.
int32_t writerRow(const std::string& name) {
    static const char* const patterns[][2] = {
        {"(?i).*\\.mi\\.gz.*", nullptr},    {"(?i).*\\.mi", nullptr},         {"(?i).*\\.bmp", nullptr},
        {"(?i).*\\.gif", "(?i).*\\.jp.?g"}, {"(?i).*\\.pgm", "(?i).*\\.ppm"}, {"(?i).*\\.eps", nullptr},
        {"(?i).*\\.parl", nullptr},         {"(?i).*\\.cvl", nullptr},        {"(?i).*\\.csv", nullptr},
    };
    for (int32_t row = 0; row < 9; ++row)
        for (const char* p : patterns[row])
            if (p && jsem::regexMatches(p, name)) return row + 1;
    return 0;
}

} // namespace

int32_t ZuUniversalImage::writeVoxels(const Path& path) const {
    if (!path || *path == STDOUT) return wrapped().writeVoxels(Path(STDOUT));
    const std::string& name = *path;
    if (jsem::regexMatches("(?i).*raw", name)) {
        try {
            nraw::ZuNamedRaw::writeRaw(wrapped(), name);
            return RW_FINISHED;
        } catch (const jsem::Failure& failure) {
            ZuDebug::treatException(failure);
            return RW_UNDEF;
        }
    }
    try {
        // A name no writer takes is refused before the file is made, so an
        // existing file of that name is left as it was.
        if (writerRow(name) == 0) throw jsem::IOError("Unknown Image Type : " + name);
        // Written beside the old file and moved over it once complete.
        jsem::BufferedOutputStream out(jsem::ReplacingFileOutputStream::create(name), bufferSize());
        int32_t result = writeVoxels(static_cast<jsem::OutputStream&>(out), name);
        out.close();
        return result;
    } catch (const jsem::Failure& failure) {
        throw debug::ZuExceptionWrapper(failure);
    }
}

int32_t ZuUniversalImage::writeVoxels(jsem::OutputStream& out, const std::string& name) const {
    const std::shared_ptr<ZuVoxels>& source = image;
    wrapped();
    int32_t result = RW_UNDEF;
    switch (writerRow(name)) {
    case 1:
        result = mi::ZuMappedImage(voxelBufferOf(source)).writeGZippedVoxels(out);
        break;
    case 2:
        result = mi::ZuMappedImage(voxelBufferOf(source)).writeVoxels(out);
        break;
    case 3:
        result = bmp::ZuBmp(pixelBufferOf(source)).writeVoxels(out);
        break;
    case 4: {
        jimg::ZuJImg picture(pixelBufferOf(source));
        picture.setImageType(name);
        picture.writeVoxels(out);
        out.close();
        result = RW_FINISHED;
        break;
    }
    case 5: {
        pnm::ZuPnm pnm(pixelBufferOf(source));
        switch (pnm.depth()) {
        case Depth::BP8:
            pnm.writeP2(out);
            break;
        case Depth::BP16:
            pnm.writeP2Short(out);
            break;
        case Depth::BP32:
            pnm.writeP3(out);
            break;
        default:
            throw jsem::IOError("Unknown depth");
        }
        result = RW_FINISHED;
        break;
    }
    case 6:
        result = eps::ZuEps(*pixelBufferOf(source)).writeVoxels(out);
        break;
    case 7:
        result = parl::ZuParl(voxelBufferOf(source)).writeVoxels(out);
        break;
    case 8:
        result = cvl::ZuCvl(*pixelBufferOf(source)).writeVoxels(out);
        break;
    case 9: {
        csv2::ZuCsvImpl table;
        for (int32_t y = 0; y < source->ysize(); ++y)
            for (int32_t x = 0; x < source->xsize(); ++x)
                table.setInt(x, y, source->getValue(x, y, 0));
        jsem::PrintStream printer(std::make_unique<jsem::BorrowedOutputStream>(out));
        printer.print(table.toString());
        // The print stream keeps its failures; a table that did not reach
        // the file is no success.
        if (printer.checkError()) throw jsem::IOError("fail to write the table: " + name);
        printer.close();
        out.close();
        result = RW_FINISHED;
        break;
    }
    default:
        throw jsem::IOError("Unknown Image Type : " + name);
    }
    // Every writer leaves the stream closed, as the MI writer does.
    out.close();
    return result;
}

} // namespace zupkg::fund::uimg
