// Texts are UTF-8 std::strings; the platform's characters are UTF-16 code
// units. These helpers count, index and order texts in those units, and
// decode outside bytes as UTF-8 (replacing or refusing malformed bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jsem {

// Decodes one code point at s[i], advancing i. Malformed bytes give U+FFFD
// and advance by one byte (or the length of the maximal invalid prefix).
char32_t decodeCodePoint(std::string_view s, size_t& i, bool* malformed = nullptr);
void appendUtf8(std::string& out, char32_t cp);

size_t utf16Length(std::string_view s);
// Byte offset of the UTF-16 unit index (clamped to the text's end). An index
// falling between the two units of a surrogate pair maps to the pair's start.
size_t byteOffsetOfUnit(std::string_view s, size_t unit);
// UTF-16 unit index of a byte offset that starts a code point.
size_t unitIndexOfByte(std::string_view s, size_t byte);
// Three-way comparison by UTF-16 code units.
int compareUtf16(std::string_view a, std::string_view b);

std::u16string toUtf16(std::string_view s);
std::string fromUtf16(std::u16string_view s);

// Outside bytes as text: with strict false malformed sequences become U+FFFD;
// with strict true they raise IOError naming the byte offset.
std::string decodeUtf8(std::string_view bytes, bool strict);
bool isValidUtf8(std::string_view bytes);

} // namespace jsem
