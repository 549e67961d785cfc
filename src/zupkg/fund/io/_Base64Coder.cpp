/*
 * Converts bytes to Base64 text with "=" padding and back, keeping no state beyond two constant
 * tables. The encoders check their range where one is given and append through one shared routine,
 * which the line variant calls once per block. The decoders lead to one template that works on
 * bytes or UTF-16 units and refuses malformed input with InvalidArgument.
 */
#include "zupkg/fund/io/_Base64Coder.hpp"

#include <algorithm>
#include <array>
#include <type_traits>

#include "jsem/Failure.hpp"
#include "jsem/Utf16.hpp"

namespace zupkg::fund::io {

namespace {
// The index of a character is the six-bit value it encodes: 0 is 'A', 26 is 'a', 52 is '0'.
constexpr char map1[64] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
                           'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f',
                           'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v',
                           'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '/'};

// Inverts map1 at compile time, so the two tables cannot drift apart; 'a' (97) maps to 26.
// Characters outside the alphabet stay at -1, and "=" is one of them, so padding in the middle of
// the data is refused.
constexpr std::array<int8_t, 128> makeMap2() {
    std::array<int8_t, 128> m{};
    for (auto& v : m)
        v = -1;
    for (int i = 0; i < 64; ++i)
        m[static_cast<unsigned char>(map1[i])] = static_cast<int8_t>(i);
    return m;
}
constexpr std::array<int8_t, 128> map2 = makeMap2();

// Negative values are ruled out before the casts, and the sum is formed in size_t, where two
// int32_t values cannot overflow. Offset 2 with length 4 fails for size 5, while an empty range at
// the very end passes.
void checkRange(size_t size, int32_t offset, int32_t length) {
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > size)
        throw jsem::IndexError("range " + std::to_string(offset) + " + " + std::to_string(length) +
                               " out of bounds for length " + std::to_string(size));
}

void encodeInto(std::string& out, const uint8_t* in, size_t length) {
    const size_t start = out.size();
    // Every started group of three bytes takes four characters, so 4 bytes need 8. The resize
    // comes before the pointer is taken because it may move the buffer.
    out.resize(start + (length + 2) / 3 * 4);
    char* o = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes form one 24-bit number that is cut into four sextets: 4D 61 6E gives 19, 22,
        // 5 and 46, which is "TWFu".
        const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *o++ = map1[v >> 18];
        *o++ = map1[(v >> 12) & 0x3F];
        *o++ = map1[(v >> 6) & 0x3F];
        *o++ = map1[v & 0x3F];
    }
    // One or two bytes are left, and the missing ones count as zero bits. 4D alone becomes "TQ==",
    // and 4D 61 becomes "TWE=".
    if (i < length) {
        const bool two = i + 1 < length;
        const uint32_t v = (uint32_t{in[i]} << 16) | (two ? uint32_t{in[i + 1]} << 8 : 0);
        *o++ = map1[v >> 18];
        *o++ = map1[(v >> 12) & 0x3F];
        *o++ = two ? map1[(v >> 6) & 0x3F] : '=';
        *o++ = '=';
    }
}

[[noreturn]] void illegalCharacter() {
    throw jsem::InvalidArgument("Illegal character in Base64 encoded data.");
}

int32_t sextet(uint32_t c) {
    // Keeps the index within the 128 entries of map2.
    if (c > 127) illegalCharacter();
    const int32_t v = map2[c];
    if (v < 0) illegalCharacter();
    return v;
}

// The decoder over UTF-8 bytes (ASCII text) or UTF-16 units alike.
template <class Ch> std::vector<uint8_t> decodeRange(const Ch* in, size_t length) {
    // An empty input passes this test and decodes to no bytes.
    if (length % 4 != 0)
        throw jsem::InvalidArgument("Length of Base64 encoded input string is not a multiple of 4.");
    size_t iLen = length;
    while (iLen > 0 && in[iLen - 1] == '=')
        --iLen;
    // Rounding down gives the exact byte count: 4 characters yield 3 bytes, 3 yield 2, and 2 yield
    // 1.
    const size_t oLen = iLen * 3 / 4;
    std::vector<uint8_t> out(oLen);
    size_t ip = 0, op = 0;
    while (ip < iLen) {
        // The first two characters of a group are read even when only one
        // remains: the second is then a "=" of the padding, and refused.
        const int32_t b0 = sextet(static_cast<std::make_unsigned_t<Ch>>(in[ip++]));
        const int32_t b1 = sextet(static_cast<std::make_unsigned_t<Ch>>(in[ip++]));
        const int32_t b2 = ip < iLen ? sextet(static_cast<std::make_unsigned_t<Ch>>(in[ip++])) : 0;
        const int32_t b3 = ip < iLen ? sextet(static_cast<std::make_unsigned_t<Ch>>(in[ip++])) : 0;
        // There is room for this byte, since a group that gets here has at least two data
        // characters. For "TQ==" the values 19 and 16 give 76 + 1 = 77, or 4D.
        out[op++] = static_cast<uint8_t>((b0 << 2) | (b1 >> 4));
        // The tests against oLen drop the bytes that padding left out, for which b2 or b3 is only
        // a filling zero.
        if (op < oLen) out[op++] = static_cast<uint8_t>(((b1 & 0xF) << 4) | (b2 >> 2));
        if (op < oLen) out[op++] = static_cast<uint8_t>(((b2 & 3) << 6) | b3);
    }
    return out;
}

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 128) return false;
    return true;
}
} // namespace

std::string _Base64Coder::encode(std::span<const uint8_t> bytes, int32_t offset, int32_t length) {
    checkRange(bytes.size(), offset, length);
    std::string out;
    encodeInto(out, bytes.data() + offset, static_cast<size_t>(length));
    return out;
}

std::string _Base64Coder::encode(std::span<const uint8_t> bytes, int32_t length) {
    return encode(bytes, 0, length);
}

std::string _Base64Coder::encode(std::span<const uint8_t> bytes) {
    std::string out;
    encodeInto(out, bytes.data(), bytes.size());
    return out;
}

std::string _Base64Coder::encodeLines(std::span<const uint8_t> bytes, int32_t offset, int32_t length,
                                      int32_t lineLength, std::string_view lineSeparator) {
    // Bytes per line: 76 characters hold 57 bytes. The 64-bit product keeps a large lineLength
    // from overflowing, and a lineLength of 1 or less gives no whole byte and is refused.
    const int64_t blockLength = static_cast<int64_t>(lineLength) * 3 / 4;
    if (blockLength <= 0) throw jsem::InvalidArgument();
    checkRange(bytes.size(), offset, length);
    const size_t block = static_cast<size_t>(blockLength);
    const size_t n = static_cast<size_t>(length);
    std::string out;
    out.reserve((n + 2) / 3 * 4 + (n + block - 1) / block * lineSeparator.size());
    // The separator follows every line, the last one included; an empty range produces no output
    // at all.
    for (size_t done = 0; done < n; done += block) {
        encodeInto(out, bytes.data() + offset + done, std::min(block, n - done));
        out += lineSeparator;
    }
    return out;
}

std::string _Base64Coder::encodeLines(std::span<const uint8_t> bytes) {
    return encodeLines(bytes, 0, static_cast<int32_t>(bytes.size()), 76, systemLineSeparator);
}

// Encodes the bytes of the string as they stand, without converting the character set.
std::string _Base64Coder::encodeString(std::string_view text) {
    return encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Offset and length count UTF-16 units of the text, not decoded bytes.
std::vector<uint8_t> _Base64Coder::decode(std::u16string_view characters, int32_t offset, int32_t length) {
    checkRange(characters.size(), offset, length);
    return decodeRange(characters.data() + offset, static_cast<size_t>(length));
}

std::vector<uint8_t> _Base64Coder::decode(std::u16string_view characters) {
    return decodeRange(characters.data(), characters.size());
}

// Text beyond ASCII is refused either way, but the count decides with which message: "TWé" is 4
// bytes yet 3 characters, so it fails on its length.
std::vector<uint8_t> _Base64Coder::decode(std::string_view text) {
    // Lengths count characters: only a text beyond ASCII needs converting.
    if (isAscii(text)) return decodeRange(text.data(), text.size());
    const std::u16string units = jsem::toUtf16(text);
    return decodeRange(units.data(), units.size());
}

// Blanks, tabs and line breaks are dropped wherever they stand, so the multiple-of-4 rule applies
// only to what remains.
std::vector<uint8_t> _Base64Coder::decodeLines(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') kept.push_back(c);
    return decode(std::string_view(kept));
}

std::string _Base64Coder::decodeString(std::string_view text) {
    // Held in a local because the view passed on below points into it.
    const std::vector<uint8_t> bytes = decode(text);
    return jsem::decodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            false);
}

} // namespace zupkg::fund::io
