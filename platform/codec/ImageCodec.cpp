/*
 * Pictures are decoded by content: PNG goes to libspng and everything else to Qt, both writing
 * into a caller's sink, and the form that returns a picture is built on the sink form. Encoding
 * sends "gif" to giflib and other names to Qt. For a GIF, a frame is first turned into a palette
 * and indices, then written as optional extension blocks, a descriptor and rows, in that order.
 * giflib's output lands in a string reached through its user pointer. encodeGif hands that string
 * over after a successful close, while GifAnimationWriter passes it to its sink after each step.
 */
#include "codec/ImageCodec.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <gif_lib.h>

#include "codec/PngDecoder.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryBudget.hpp"

namespace codec {

namespace {

// Only ASCII letters change, whatever the locale; other bytes pass through as they are.
std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

QImage toQImage(const RgbImage& image) {
    QImage q(image.width, image.height, QImage::Format_RGB32);
    for (int32_t y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(q.scanLine(y));
        // The source rows are packed without padding. Widening y first keeps the offset of a large
        // picture from overflowing 32 bits.
        const uint32_t* src = image.pixels.data() + static_cast<size_t>(y) * image.width;
        // Format_RGB32 expects the top byte to be 0xff, so the source alpha is replaced:
        // 0x80102030 becomes 0xff102030.
        for (int32_t x = 0; x < image.width; ++x)
            row[x] = 0xff000000u | (src[x] & 0xffffffu);
    }
    return q;
}

// --- GIF through giflib ---

struct GifSink {
    std::string* out;
};

// giflib's write callback. giflib takes any return other than n as a failed write, so the full
// count is reported once the bytes are appended.
int writeToString(GifFileType* gif, const GifByteType* data, int n) {
    auto* sink = static_cast<GifSink*>(gif->UserData);
    sink->out->append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    return n;
}

[[noreturn]] void gifFailure(int code) {
    // GifErrorString gives null for a code it does not know, hence the fallback text below.
    const char* text = GifErrorString(code);
    throw jsem::IOError(std::string("GIF writing failed: ") + (text != nullptr ? text : "unknown error"));
}

// An index is a position in colours; indices holds one per pixel, row by row from the top.
struct Indexed {
    std::vector<GifColorType> colours;
    std::vector<GifByteType> indices;
};

// A frame as palette indices: its own colours when there are at most 256,
// else giflib's median-cut quantisation.
Indexed indexFrame(const RgbImage& frame) {
    Indexed result;
    const size_t n = frame.pixels.size();
    result.indices.resize(n);
    std::unordered_map<uint32_t, uint8_t> seen;
    bool few = true;
    // Neighbouring pixels mostly share their colour: skip the lookup for a run.
    uint32_t lastRgb = 0;
    uint8_t lastIndex = 0;
    // Zero is also the value of black, so lastRgb alone cannot say that nothing was seen yet.
    // Without this flag a leading black pixel would take index 0 with no palette entry behind it.
    bool haveLast = false;
    for (size_t i = 0; i < n && few; ++i) {
        // Alpha is dropped, so pixels that differ only in alpha share one palette entry.
        uint32_t rgb = frame.pixels[i] & 0xffffffu;
        if (haveLast && rgb == lastRgb) {
            result.indices[i] = lastIndex;
            continue;
        }
        auto it = seen.find(rgb);
        if (it == seen.end()) {
            // Indices 0 to 255 are all taken at this point, so a 257th colour cannot be numbered
            // in a byte and the exact attempt is given up.
            if (seen.size() == 256) {
                few = false;
                break;
            }
            // The size is read before the insertion, so the first colour gets index 0, the same
            // position push_back gives it in colours.
            it = seen.emplace(rgb, static_cast<uint8_t>(seen.size())).first;
            result.colours.push_back(GifColorType{static_cast<GifByteType>(rgb >> 16),
                                                  static_cast<GifByteType>(rgb >> 8),
                                                  static_cast<GifByteType>(rgb)});
        }
        result.indices[i] = it->second;
        lastRgb = rgb;
        lastIndex = it->second;
        haveLast = true;
    }
    if (few) return result;

    // The quantiser takes separate colour planes. It starts over from the pixels, and what the
    // exact attempt left in indices and colours is overwritten.
    std::vector<GifByteType> r(n), g(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        r[i] = static_cast<GifByteType>(frame.pixels[i] >> 16);
        g[i] = static_cast<GifByteType>(frame.pixels[i] >> 8);
        b[i] = static_cast<GifByteType>(frame.pixels[i]);
    }
    // Passed in as the number of colours wanted and handed back as the number produced, to which
    // the palette is trimmed below.
    int size = 256;
    result.colours.assign(256, GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height), &size,
                          r.data(), g.data(), b.data(), result.indices.data(),
                          result.colours.data()) == GIF_ERROR)
        throw jsem::IOError("GIF writing failed: the colours could not be quantised");
    result.colours.resize(static_cast<size_t>(std::max(size, 1)));
    return result;
}

// The map is allocated inside giflib and so has to be released by giflib.
struct MapDeleter {
    void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};

std::unique_ptr<ColorMapObject, MapDeleter> makeMap(const std::vector<GifColorType>& colours) {
    // giflib wants a power of two of at least 2 entries.
    int count = 2;
    // Doubling stops at the first power of two that holds the palette: 5 colours give 8 entries,
    // 256 stay 256, and 0 or 1 give 2.
    while (count < static_cast<int>(colours.size()))
        count *= 2;
    std::vector<GifColorType> padded(colours);
    // GifMakeMapObject reads count entries from the array, so the unused tail must exist; no pixel
    // index points to the black filler.
    padded.resize(static_cast<size_t>(count), GifColorType{0, 0, 0});
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(count, padded.data()));
    if (!map) throw std::bad_alloc();
    return map;
}

// The application extension that makes viewers repeat the animation `loops`
// times (0: for ever).
void putLoops(GifFileType* gif, int32_t loops) {
    const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // A sub-block number of 1, then the count in 16 bits, low byte first: 300 is 0x012c and is
    // written as 0x2c, 0x01.
    const GifByteType count[] = {1, static_cast<GifByteType>(loops & 0xff),
                                 static_cast<GifByteType>((loops >> 8) & 0xff)};
    // The blocks must go out in this order, and the first failure skips the rest.
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof app, app) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof count, count) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR)
        gifFailure(gif->Error);
}

// The graphic control extension: the frame's delay before the next one.
void putDelay(GifFileType* gif, int32_t delayCentiseconds) {
    // The zero flags byte means no transparent colour and no disposal method, so the last byte,
    // the transparent index, has no effect. The delay is stored low byte first: 500 becomes 0xf4,
    // 0x01.
    const GifByteType control[] = {0, static_cast<GifByteType>(delayCentiseconds & 0xff),
                                   static_cast<GifByteType>((delayCentiseconds >> 8) & 0xff), 0};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control) == GIF_ERROR)
        gifFailure(gif->Error);
}

// The frame's descriptor with its own colour map, then its rows of indices
// (giflib takes the rows as mutable).
void putFrame(GifFileType* gif, const RgbImage& frame, Indexed& indexed) {
    // giflib copies the map into its own state, so this one may be freed when the function
    // returns.
    auto map = makeMap(indexed.colours);
    if (EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, map.get()) == GIF_ERROR)
        gifFailure(gif->Error);
    // The descriptor promised a picture that is not interlaced, so the rows follow top-down.
    // giflib counts the pixels and accepts the next frame's descriptor only once all of them have
    // arrived.
    for (int32_t y = 0; y < frame.height; ++y)
        if (EGifPutLine(gif, indexed.indices.data() + static_cast<size_t>(y) * frame.width, frame.width) ==
            GIF_ERROR)
            gifFailure(gif->Error);
}

} // namespace

bool decodeImage(std::string_view bytes, RgbaSink& sink) {
    // A PNG signature settles the choice: if libspng then fails, the exception leaves here and Qt
    // is not tried.
    if (isPng(bytes)) {
        decodePng(bytes, sink);
        return true;
    }
    // The array refers to the caller's bytes without copying them, so it must not outlive this
    // call.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    // Nothing has been asked of the sink yet, so false leaves it untouched. Once a reader has
    // accepted the content, a failed read counts as damage and raises instead.
    if (!reader.canRead()) return false;
    QImage decoded = reader.read();
    if (decoded.isNull()) throw jsem::CorruptStream(reader.errorString().toStdString());
    // A single layout for every source format, with alpha not premultiplied, as the sink requires.
    const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    const int32_t width = argb.width(), height = argb.height();
    uint8_t* out = sink.pixels(width, height);
    for (int32_t y = 0; y < height; ++y) {
        // Qt's rows are looked up one by one, while out simply runs on, because the sink's rows
        // are contiguous.
        const auto* in = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
        for (int32_t x = 0; x < width; ++x, out += 4) {
            // The pixel is a native 32-bit value, so shifting works in either byte order:
            // 0x80102030 is stored as 0x10, 0x20, 0x30, 0x80.
            const uint32_t p = in[x];
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out[3] = static_cast<uint8_t>(p >> 24);
        }
    }
    sink.rowsDone(0, height);
    return true;
}

std::optional<RgbImage> decodeImage(std::string_view bytes) {
    // The pixel vector first serves as the decoder's byte storage; each finished row is then
    // repacked in place, so no second buffer is needed.
    struct ToArgb : RgbaSink {
        RgbImage image;
        uint8_t* pixels(int32_t width, int32_t height) override {
            // The budget is asked before the vector grows, with four bytes per pixel: 100 x 50
            // counts as 20000.
            jsem::MemoryBudget::check("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                          " pixels",
                                      jsem::MemoryBudget::product({width, height, 4}));
            image.width = width;
            image.height = height;
            image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            return reinterpret_cast<uint8_t*>(image.pixels.data());
        }
        // A row must be reported exactly once, since repacking it again would scramble its
        // components.
        void rowsDone(int32_t from, int32_t to) override {
            uint32_t* p = image.pixels.data() + static_cast<size_t>(from) * image.width;
            uint32_t* end = image.pixels.data() + static_cast<size_t>(to) * image.width;
            for (; p != end; ++p) {
                uint8_t c[4];
                // The four bytes are copied out first because the result overwrites them. The
                // bytes 0x10, 0x20, 0x30, 0x80 become 0x80102030.
                std::memcpy(c, p, 4);
                *p = uint32_t{c[3]} << 24 | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
            }
        }
    } sink;
    if (!decodeImage(bytes, sink)) return std::nullopt;
    // A member of a local is not moved implicitly on return; without the move all the pixels would
    // be copied.
    return std::move(sink.image);
}

bool encodeImage(const RgbImage& image, std::string_view format, std::string& out) {
    std::string name = lowerCase(format);
    if (name == "gif") {
        // With one frame and a negative loop count neither a delay nor a loop block is written, so
        // the 0 has no effect.
        encodeGif({image}, 0, -1, out);
        return true;
    }
    QByteArray key = QByteArray::fromStdString(name);
    // Qt lists its format names in lower case, which is why the name was lowered first.
    if (!QImageWriter::supportedImageFormats().contains(key)) return false;
    QByteArray encoded;
    QBuffer device(&encoded);
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, key);
    if (!writer.write(toQImage(image))) {
        if (writer.error() == QImageWriter::UnsupportedFormatError) return false;
        throw jsem::IOError(writer.errorString().toStdString());
    }
    // Reached only after a complete write, so a failure leaves out as it was.
    out.append(encoded.constData(), static_cast<size_t>(encoded.size()));
    return true;
}

void encodeGif(const std::vector<RgbImage>& frames, int32_t delayCentiseconds, int32_t loops,
               std::string& out) {
    if (frames.empty()) throw jsem::IOError("GIF writing failed: no frames");
    int32_t width = 0, height = 0;
    for (const RgbImage& f : frames) {
        // GIF stores sizes in 16 bits. The pixel count must match too, as the rows are later read
        // by offset; every frame is checked before giflib is opened.
        if (f.width < 1 || f.height < 1 || f.width > 65535 || f.height > 65535 ||
            f.pixels.size() != static_cast<size_t>(f.width) * f.height)
            throw jsem::IOError("GIF writing failed: a frame of " + std::to_string(f.width) + " x " +
                                std::to_string(f.height) + " pixels");
        // The screen covers the largest extent on each side: frames of 10 x 20 and 30 x 5 give 30
        // x 20.
        width = std::max(width, f.width);
        height = std::max(height, f.height);
    }
    // Collected apart from out, so that a failure midway appends nothing to it.
    std::string bytes;
    GifSink sink{&bytes};
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, writeToString, &error);
    if (gif == nullptr) gifFailure(error);
    // Releases giflib's state when a step below throws. It is declared after bytes and sink and so
    // is destroyed before them, while anything written on closing still has somewhere to go.
    struct Closer {
        GifFileType* gif;
        ~Closer() {
            if (gif != nullptr) {
                int ignored = 0;
                EGifCloseFile(gif, &ignored);
            }
        }
    } closer{gif};

    // The extension blocks belong to version 89a. The version must be set before the screen
    // descriptor, which writes the header.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_ERROR) gifFailure(gif->Error);
    if (loops >= 0) putLoops(gif, loops);
    for (const RgbImage& f : frames) {
        // Done frame by frame, so only one frame's indices are in memory at a time.
        Indexed indexed = indexFrame(f);
        if (frames.size() > 1) putDelay(gif, delayCentiseconds);
        putFrame(gif, f, indexed);
    }
    // Closing frees the handle, so the guard is disarmed first to prevent a second close; for the
    // same reason the error comes back in a separate variable.
    closer.gif = nullptr;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) gifFailure(error);
    out += bytes;
}

struct GifAnimationWriter::Impl {
    int32_t width = 0;
    int32_t height = 0;
    Sink sink;
    std::string bytes;
    // Points at the neighbouring string. This holds because Impl stays at one heap address for the
    // writer's whole life.
    GifSink gifSink{&bytes};
    GifFileType* gif = nullptr;

    // Closes an animation that was not finished. What giflib writes then stays in bytes and does
    // not reach the sink.
    ~Impl() {
        if (gif != nullptr) {
            int ignored = 0;
            EGifCloseFile(gif, &ignored);
        }
    }
    // What giflib has written so far goes to the sink.
    void drain() {
        if (bytes.empty()) return;
        std::string out;
        // The buffer is emptied before the sink runs, so bytes handed to a sink that throws are
        // not sent again by a later call.
        out.swap(bytes);
        sink(out.data(), out.size());
    }
};

GifAnimationWriter::GifAnimationWriter(int32_t width, int32_t height, Sink sink)
    : impl_(std::make_unique<Impl>()) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        throw jsem::IOError("GIF writing failed: a screen of " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels");
    impl_->width = width;
    impl_->height = height;
    impl_->sink = std::move(sink);
    int error = 0;
    // From here on Impl owns the handle, so a throw later in the constructor still closes it.
    impl_->gif = EGifOpen(&impl_->gifSink, writeToString, &error);
    if (impl_->gif == nullptr) gifFailure(error);
    EGifSetGifVersion(impl_->gif, true);
    if (EGifPutScreenDesc(impl_->gif, width, height, 8, 0, nullptr) == GIF_ERROR)
        gifFailure(impl_->gif->Error);
    impl_->drain();
}

// Defined here because Impl is incomplete in the header.
GifAnimationWriter::~GifAnimationWriter() = default;

void GifAnimationWriter::addFrame(const RgbImage& frame, int32_t delayCentiseconds, int32_t loops) {
    GifFileType* gif = impl_->gif;
    if (gif == nullptr) throw jsem::IOError("GIF writing failed: the animation is finished");
    // Unlike encodeGif, which takes frames of differing sizes, the screen was fixed when the
    // writer was made, so every frame must match it.
    if (frame.width != impl_->width || frame.height != impl_->height ||
        frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height))
        throw jsem::IOError("GIF writing failed: a frame of " + std::to_string(frame.width) + " x " +
                            std::to_string(frame.height) + " pixels on a screen of " +
                            std::to_string(impl_->width) + " x " + std::to_string(impl_->height));
    // Indexing comes before any block is written, so if it fails the stream still ends at a frame
    // boundary.
    Indexed indexed = indexFrame(frame);
    // A loop block goes out for every call with a count of 0 or more; a caller wanting just one
    // passes a negative count for the other frames.
    if (loops >= 0) putLoops(gif, loops);
    putDelay(gif, delayCentiseconds);
    putFrame(gif, frame, indexed);
    impl_->drain();
}

void GifAnimationWriter::finish() {
    GifFileType* gif = impl_->gif;
    // A repeated call does nothing, as the handle is cleared by the first, which also keeps the
    // destructor from closing it again.
    if (gif == nullptr) return;
    impl_->gif = nullptr;
    int error = 0;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) gifFailure(error);
    // Closing has put the trailer into the buffer, so this last drain is what completes the stream
    // at the sink.
    impl_->drain();
}

} // namespace codec
