// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4):
// plain encoding, encoding into lines of a fixed length, and decoding that
// can drop line breaks and blanks first.
//
// Encoded text counts in characters (UTF-16 units); a UTF-8 text given to a
// decoder is read as such, so any character above code 127 is refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zupkg::fund::io {

class _Base64Coder {
public:
    _Base64Coder() = delete;

    // The platform's line separator, as ZuIOMacro::LSEP.
    static inline const std::string systemLineSeparator = "\n";

    // ((length + 2) / 3) * 4 characters, padded, never broken into lines.
    // Offsets and lengths outside the bytes are index failures.
    static std::string encode(std::span<const uint8_t> bytes, int32_t offset, int32_t length);
    static std::string encode(std::span<const uint8_t> bytes, int32_t length);
    static std::string encode(std::span<const uint8_t> bytes);

    // Blocks of lineLength * 3 / 4 bytes, each encoded on its own and followed
    // by lineSeparator (the last line too); no bytes give the empty text. A
    // line length below 2 is an invalid argument.
    static std::string encodeLines(std::span<const uint8_t> bytes, int32_t offset, int32_t length,
                                   int32_t lineLength, std::string_view lineSeparator);
    // Lines of 76 characters, each ended by the system line separator.
    static std::string encodeLines(std::span<const uint8_t> bytes);

    // The UTF-8 bytes of the text, encoded.
    static std::string encodeString(std::string_view text);

    // A length that is no multiple of 4 and a character outside the alphabet
    // (padding inside the data included) are invalid arguments. Every "=" at
    // the end is dropped, and bits of the last character that reach no byte
    // are ignored.
    static std::vector<uint8_t> decode(std::u16string_view characters, int32_t offset, int32_t length);
    static std::vector<uint8_t> decode(std::u16string_view characters);
    static std::vector<uint8_t> decode(std::string_view text);
    // Drops every blank, tab, carriage return and line feed, then decodes.
    static std::vector<uint8_t> decodeLines(std::string_view text);
    // The decoded bytes read as UTF-8 text (malformed bytes become U+FFFD).
    static std::string decodeString(std::string_view text);
};

} // namespace zupkg::fund::io
