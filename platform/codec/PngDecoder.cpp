// PNG decoding through libspng, with the results the platform's pictures
// always had: every bit depth, palette, grey and alpha kind expanded to 8-bit
// R, G, B, A (transparency chunks applied, no gamma correction), 16-bit
// samples rounded to 8 bits as x / 257, and ancillary chunks with a bad CRC
// skipped while a damaged critical chunk fails.
#include "codec/PngDecoder.hpp"

#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"

namespace codec {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The most bytes one byte of deflate data can give, with room for the
// zlib header and the smallest blocks.
constexpr uint64_t kMaxInflation = 1032;
constexpr uint64_t kInflationSlack = 4096;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

[[noreturn]] void fail(const std::string& what) {
    throw jsem::CorruptStream("PNG: " + what);
}

void check(int error) {
    if (error != 0) fail(spng_strerror(error));
}

uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The bytes of image data the chunks hold, found by walking the chunk
// headers; libspng checks each chunk itself later. A chunk counts only the
// bytes the file has, whatever length it claims.
uint64_t imageDataBytes(std::string_view bytes) {
    uint64_t total = 0;
    size_t at = sizeof kSignature;
    while (at + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const uint32_t length = bigEndian32(p);
        if (std::memcmp(p + 4, "IDAT", 4) == 0) total += std::min<uint64_t>(length, bytes.size() - at - 8);
        if (std::memcmp(p + 4, "IEND", 4) == 0) break;
        at += 12 + static_cast<size_t>(length);
    }
    return total;
}

int channelsOf(uint8_t colourType) {
    switch (colourType) {
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR:
        return 3;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// 16 bits to 8: x * 255 / 65535 rounded to nearest, as the platform's
// pictures always converted them.
uint8_t narrow(uint16_t x) {
    return static_cast<uint8_t>((uint32_t{x} * 255 + 32767) / 65535);
}

// The chunks after the image data, up to the end chunk: a file cut short
// there, or the last image data chunk's CRC damaged, fails like any other.
void finish(spng_ctx* ctx) {
    check(spng_decode_chunks(ctx));
}

} // namespace

bool isPng(std::string_view bytes) {
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

void decodePng(std::string_view bytes, RgbaSink& sink) {
    std::unique_ptr<spng_ctx, ContextFree> owner(spng_ctx_new(0));
    spng_ctx* ctx = owner.get();
    if (ctx == nullptr) throw std::bad_alloc();
    // Checked first, so that a short file of something else is told as such
    // rather than as a stream that ends too soon.
    if (!isPng(bytes)) fail("invalid signature");
    check(spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD));
    check(spng_set_png_buffer(ctx, bytes.data(), bytes.size()));
    spng_ihdr ihdr{};
    check(spng_get_ihdr(ctx, &ihdr));
    if (ihdr.width > INT32_MAX || ihdr.height > INT32_MAX)
        fail("a picture of more than 2^31 - 1 pixels a side");
    const auto width = static_cast<int32_t>(ihdr.width), height = static_cast<int32_t>(ihdr.height);

    // A header may claim any size: no storage is asked for a picture that
    // the image data could never fill.
    const uint64_t bitsPerPixel = static_cast<uint64_t>(channelsOf(ihdr.color_type)) * ihdr.bit_depth;
    const uint64_t scanlines = uint64_t{ihdr.height} * (1 + (uint64_t{ihdr.width} * bitsPerPixel + 7) / 8);
    if (scanlines > imageDataBytes(bytes) * kMaxInflation + kInflationSlack)
        fail("the image data is too short for " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels");

    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const bool wide = ihdr.bit_depth == 16;
    const int format = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    if (ihdr.interlace_method != SPNG_INTERLACE_NONE) {
        // Passes revisit the rows: the picture is final only at the end.
        size_t size = 0;
        check(spng_decoded_image_size(ctx, format, &size));
        if (!wide) {
            uint8_t* out = sink.pixels(width, height);
            check(spng_decode_image(ctx, out, size, format, SPNG_DECODE_TRNS));
            finish(ctx);
            sink.rowsDone(0, height);
            return;
        }
        std::vector<uint16_t> samples(size / sizeof(uint16_t));
        check(spng_decode_image(ctx, samples.data(), size, format, SPNG_DECODE_TRNS));
        finish(ctx);
        uint8_t* out = sink.pixels(width, height);
        for (size_t i = 0; i < samples.size(); ++i)
            out[i] = narrow(samples[i]);
        sink.rowsDone(0, height);
        return;
    }
    // Row by row, so that the sink finishes each row while it is in cache,
    // and 16-bit rows pass through one row of samples.
    uint8_t* out = sink.pixels(width, height);
    std::vector<uint16_t> samples(wide ? static_cast<size_t>(width) * 4 : 0);
    check(spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * rowBytes;
        const int error =
            wide ? spng_decode_row(ctx, samples.data(), rowBytes * 2) : spng_decode_row(ctx, row, rowBytes);
        if (error != 0 && !(error == SPNG_EOI && y == height - 1)) check(error);
        if (y == height - 1) finish(ctx);
        if (wide)
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = narrow(samples[i]);
        sink.rowsDone(y, y + 1);
    }
}

} // namespace codec
