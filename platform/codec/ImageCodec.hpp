// The platform's image codecs: decoding any common format by its content,
// encoding by format name, and GIF writing (single pictures and animations).
//
// Pictures cross this interface as plain RGB arrays, so that no caller needs
// the codec libraries' headers. libspng reads PNG; Qt's readers and writers
// do the rest, except for GIF writing, which Qt lacks and giflib does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace codec {

// One 0xAARRGGBB value per pixel, rows top-down, x fastest; colour components
// are not premultiplied by alpha.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Where a decoder puts a picture: four bytes per pixel, R, G, B and A (not
// premultiplied), rows top-down and contiguous, x fastest.
class RgbaSink {
public:
    virtual ~RgbaSink() = default;
    // Called once, before any pixel, when the size is known: storage for
    // width * height pixels, which stays valid until the decoding returns.
    virtual uint8_t* pixels(int32_t width, int32_t height) = 0;
    // Rows [from, to) hold their final values; called in order, every row once.
    virtual void rowsDone(int32_t from, int32_t to) = 0;
};

// The first picture of the bytes, by whatever decoder their content selects;
// none when no decoder takes them. Damaged data of a known format raises
// jsem::CorruptStream with the decoder's message.
std::optional<RgbImage> decodeImage(std::string_view bytes);
// The same into a sink; false, with the sink untouched, when no decoder
// takes the bytes. A failure may come after rows were written.
bool decodeImage(std::string_view bytes, RgbaSink& sink);

// The picture (alpha ignored) encoded under a format name, letter case
// ignored ("png", "JPG", "gif", ...), appended to out; false, with nothing
// appended, when no encoder has that name.
bool encodeImage(const RgbImage& image, std::string_view format, std::string& out);

// An animated GIF of the frames, each shown for delayCentiseconds; with
// loops of 0 or more the NETSCAPE2.0 extension repeats the animation that
// many times (0: forever), a negative count writes no loop extension.
// Frames of more than 256 colours are quantised. Raises jsem::IOError.
void encodeGif(const std::vector<RgbImage>& frames, int32_t delayCentiseconds, int32_t loops,
               std::string& out);

// An animated GIF written frame by frame as the frames come, each frame with
// blocks of its own: the NETSCAPE2.0 loop block (when loops is 0 or more),
// a graphic control block holding the delay (no transparency, disposal
// unspecified) and a local colour map, exact up to 256 colours and quantised
// above. The bytes go to the sink as each call finishes, so a failing sink
// raises from that call; giflib's failures raise jsem::IOError.
class GifAnimationWriter {
public:
    using Sink = std::function<void(const char* bytes, size_t n)>;

    // Writes the header (version 89a) and the screen descriptor: width x
    // height, colour resolution 8, pixel aspect 0, no global map.
    GifAnimationWriter(int32_t width, int32_t height, Sink sink);
    ~GifAnimationWriter();
    GifAnimationWriter(const GifAnimationWriter&) = delete;
    GifAnimationWriter& operator=(const GifAnimationWriter&) = delete;

    // A frame of the screen's size, placed at (0, 0).
    void addFrame(const RgbImage& frame, int32_t delayCentiseconds, int32_t loops);
    // Writes the trailer; nothing may be added after it.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace codec
