// The platform's image codecs: decoding any common format by its content,
// encoding by format name, and GIF writing (single pictures and animations).
//
// Pictures cross this interface as plain RGB arrays, so that no caller needs
// the codec libraries' headers. Qt's readers and writers do the work, except
// for GIF writing, which Qt lacks and giflib does.
#pragma once

#include <cstdint>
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

// The first picture of the bytes, by whatever decoder their content selects;
// none when no decoder takes them. Damaged data of a known format raises
// jsem::IOError with the decoder's message.
std::optional<RgbImage> decodeImage(std::string_view bytes);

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

} // namespace codec
