/*
 * Loads a whole text, file, stream or reader into one UTF-16 buffer during construction and then
 * cuts words, numbers and lines out of it by moving a single read position. The public reads first
 * save that position as the push-back point and then run the shared extraction step, so pushBack()
 * undoes the latest read and nothing earlier. Extraction yields views into the buffer, which are
 * converted to UTF-8 or parsed as numbers before they reach the caller. The two delimiter sets are
 * held both as the given text, for reporting, and as a character set, for the scan.
 */
#include "zupkg/fund/io/ZuStringTokenizer.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Reader.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::fund::io {

using debug::ZuDebug;

namespace {
std::string utf8(std::u16string_view s) {
    return jsem::fromUtf16(s);
}

// A real token has at least one character, so an empty view can stand for "none" without
// ambiguity.
std::optional<std::string> tokenText(std::u16string_view token) {
    if (token.empty()) return std::nullopt;
    return utf8(token);
}

// Copies an ASCII token into buf for the number parsers; false when it is
// too long or holds other characters, which then take the slow road.
bool asciiToken(std::u16string_view token, char* buf, size_t capacity, std::string_view& out) {
    // Checked before the copy, so the loop cannot write past buf.
    if (token.size() > capacity) return false;
    for (size_t i = 0; i < token.size(); ++i) {
        if (token[i] >= 128) return false;
        buf[i] = static_cast<char>(token[i]);
    }
    // The result views buf, not the token, and lives no longer than the caller's array.
    out = std::string_view(buf, token.size());
    return true;
}

// The common case is parsed from a stack buffer without allocating. A word that is longer than 64
// units, not ASCII, or refused by parseDecimal goes to the throwing reader, whose result is
// returned if it accepts the word after all.
int64_t decimalOf(std::u16string_view token, int64_t lo, int64_t hi, const char* what, int32_t position) {
    if (token.empty())
        throw jsem::NumberFormatError(std::string("no word left to read as ") + what + " at position " +
                                      std::to_string(position));
    char buf[64];
    std::string_view text;
    if (asciiToken(token, buf, sizeof buf, text)) {
        if (auto v = jsem::parseDecimal(text, lo, hi)) return *v;
    }
    // Malformed or out of range: let the platform's reader name the word.
    if (hi == std::numeric_limits<int32_t>::max()) return jsem::parseIntOrThrow(utf8(token));
    return jsem::parseLongOrThrow(utf8(token));
}

// Takes the same two roads as decimalOf, but an empty token raises NullReference here, where
// decimalOf raises NumberFormatError.
double realOf(std::u16string_view token, int32_t position) {
    if (token.empty())
        throw jsem::NullReference("no word left to read as a real at position " + std::to_string(position));
    char buf[128];
    std::string_view text;
    if (asciiToken(token, buf, sizeof buf, text)) {
        if (auto v = jsem::parseDouble(text)) return *v;
    }
    return jsem::parseDoubleOrThrow(utf8(token));
}
} // namespace

// --- character sets ---

ZuStringTokenizerImpl::CharSet::CharSet(const std::optional<std::string>& text) {
    // A missing text leaves the set empty, so it matches no character, just as an empty text does.
    if (!text) return;
    chars_ = jsem::toUtf16(*text);
    // The bitmap spreads 128 bits over two words: 'A' is 65, so it sets bit 1 of word 1, and a
    // space, 32, sets bit 32 of word 0. Other characters are found only through chars_. Members
    // are UTF-16 units, so a character outside the basic plane enters as two separate surrogates.
    for (char16_t c : chars_)
        if (c < 128) ascii_[c >> 6] |= uint64_t{1} << (c & 63);
}

bool ZuStringTokenizerImpl::includes(const std::optional<std::string>& text, char16_t character) {
    return text && !text->empty() && jsem::toUtf16(*text).find(character) != std::u16string::npos;
}

// --- construction ---

ZuStringTokenizerImpl::ZuStringTokenizerImpl(std::string_view text)
    : ZuStringTokenizerImpl(text, DEFAULT_DELIMITS, std::string()) {}

ZuStringTokenizerImpl::ZuStringTokenizerImpl(std::string_view text,
                                             const std::optional<std::string>& delimits,
                                             const std::optional<std::string>& delimitsToBeToken)
    : _delimits(delimits), _delimitsToBeToken(delimitsToBeToken), delimitSet_(delimits),
      toBeTokenSet_(delimitsToBeToken) {
    setText(text);
}

// The character sets are built from the members rather than from arguments, which relies on
// _delimits and _delimitsToBeToken being declared before them in the class.
ZuStringTokenizerImpl::ZuStringTokenizerImpl(const std::filesystem::path& file)
    : _delimits(DEFAULT_DELIMITS), _delimitsToBeToken(std::string()), delimitSet_(_delimits),
      toBeTokenSet_(_delimitsToBeToken) {
    jsem::InputStreamReader reader(jsem::FileInputStream::open(file.string()));
    readSource(reader, DEFAULT_BUFFER_SIZE);
}

ZuStringTokenizerImpl::ZuStringTokenizerImpl(jsem::InputStream& stream)
    : ZuStringTokenizerImpl(stream, DEFAULT_DELIMITS, std::string()) {}

ZuStringTokenizerImpl::ZuStringTokenizerImpl(jsem::InputStream& stream,
                                             const std::optional<std::string>& delimits,
                                             const std::optional<std::string>& delimitsToBeToken)
    : _delimits(delimits), _delimitsToBeToken(delimitsToBeToken), delimitSet_(delimits),
      toBeTokenSet_(delimitsToBeToken) {
    // The reader owns the stream object it is given, so the caller's stream goes in behind a
    // borrowing wrapper.
    jsem::InputStreamReader reader(std::make_unique<jsem::BorrowedInputStream>(stream));
    readSource(reader, DEFAULT_BUFFER_SIZE);
}

ZuStringTokenizerImpl::ZuStringTokenizerImpl(jsem::Reader& source)
    : ZuStringTokenizerImpl(source, DEFAULT_BUFFER_SIZE, DEFAULT_DELIMITS, std::string()) {}

ZuStringTokenizerImpl::ZuStringTokenizerImpl(jsem::Reader& source, const std::optional<std::string>& delimits,
                                             const std::optional<std::string>& delimitsToBeToken)
    : ZuStringTokenizerImpl(source, DEFAULT_BUFFER_SIZE, delimits, delimitsToBeToken) {}

ZuStringTokenizerImpl::ZuStringTokenizerImpl(jsem::Reader& source, int32_t bufferSize,
                                             const std::optional<std::string>& delimits,
                                             const std::optional<std::string>& delimitsToBeToken)
    : _delimits(delimits), _delimitsToBeToken(delimitsToBeToken), delimitSet_(delimits),
      toBeTokenSet_(delimitsToBeToken) {
    readSource(source, bufferSize);
}

void ZuStringTokenizerImpl::readSource(jsem::Reader& source, int32_t bufferSize) {
    // An empty buffer would never see the end of the source.
    if (bufferSize < 1)
        throw jsem::InvalidArgument("buffer size must be at least 1, not " + std::to_string(bufferSize));
    std::string text;
    // The body is empty because each read adds to text; a count of zero or less ends the loop.
    while (source.read(text, static_cast<size_t>(bufferSize)) > 0) {
    }
    setText(text);
}

void ZuStringTokenizerImpl::setText(std::string_view text) {
    _strBuf = jsem::toUtf16(text);
    // Positions and length() are int32_t, so a longer text would turn into a wrong length in the
    // cast there.
    if (_strBuf.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw jsem::InvalidArgument("a text of " + std::to_string(_strBuf.size()) +
                                    " characters is too long to tokenize");
    // Both positions start at 0, so a pushBack() before the first read changes nothing.
    _tokenStartIdx = 0;
    _reservedTokenStartIdx = 0;
}

// --- reading ---

void ZuStringTokenizerImpl::reportReadPastEnd(int32_t index) const {
    // The report is the one a checked character read would give; it is
    // handed over directly, without being thrown.
    ZuDebug::handleException(jsem::IndexError("Index " + std::to_string(index) +
                                              " out of bounds for length " + std::to_string(length())));
}

// Does not move the read position. A negative index is handled like one past the end.
char16_t ZuStringTokenizerImpl::charAt(int32_t index) const {
    if (index >= 0 && index < length()) return _strBuf[static_cast<size_t>(index)];
    reportReadPastEnd(index);
    return NULL_CHAR;
}

// Skips leading delimiters, then collects characters up to the next delimiter, a NUL or the end.
// That closing delimiter is not consumed: the next call meets it first and either skips it or
// returns it. With "+" in both sets, "a+b" gives "a" (position 1), "+" (position 2) and "b"
// (position 3). The to-be-token set is consulted only for characters that are also in delimits;
// one found only there is ordinary text.
std::u16string_view ZuStringTokenizerImpl::extractNextTokenBy(const CharSet& delimits,
                                                              const CharSet& delimitsToBeToken) {
    const int32_t len = length();
    const char16_t* text = _strBuf.data();
    int32_t pos = _tokenStartIdx;
    // At the end of the text charAt() reports the failed read and supplies the NUL that stops both
    // loops.
    char16_t c = pos < len ? text[pos] : charAt(pos);
    // The NUL seen past the end never counts as a delimiter, so a set holding
    // NUL cannot walk the position beyond the text.
    while (pos < len && delimits.has(c)) {
        if (delimitsToBeToken.has(c)) {
            // Steps over the delimiter being returned, or the next read would return it again.
            _tokenStartIdx = pos + 1;
            return std::u16string_view(text + pos, 1);
        }
        ++pos;
        c = pos < len ? text[pos] : charAt(pos);
    }
    const int32_t start = pos;
    // A NUL ends the token even when it lies inside the text. If no character was collected before
    // it, the token is empty and the position stays on the NUL.
    while (c != NULL_CHAR && !delimits.has(c)) {
        ++pos;
        c = pos < len ? text[pos] : charAt(pos);
    }
    _tokenStartIdx = pos;
    return std::u16string_view(text + start, static_cast<size_t>(pos - start));
}

// The position must be saved before the extraction, which overwrites it. The view returned points
// into _strBuf.
std::u16string_view ZuStringTokenizerImpl::readWord() {
    reserveTokenStartIdx();
    return extractNextTokenBy(delimitSet_, toBeTokenSet_);
}

// Both sets are built anew for this call. They may go out of scope afterwards because the token
// views the text, not the sets.
std::optional<std::string>
ZuStringTokenizerImpl::nextToken(const std::optional<std::string>& delimits,
                                 const std::optional<std::string>& delimitsToBeToken) {
    const CharSet d(delimits);
    const CharSet t(delimitsToBeToken);
    reserveTokenStartIdx();
    return tokenText(extractNextTokenBy(d, t));
}

std::optional<std::string> ZuStringTokenizerImpl::nextWord() {
    return tokenText(readWord());
}

// The position is saved once although two extractions may follow, so pushBack() returns to the
// start of the whole line. For "ab\ncd" the first extraction gives "ab", the second "\n", and the
// result is "ab\n" with the position at 3.
std::optional<std::string> ZuStringTokenizerImpl::nextLine() {
    static const CharSet lineSeparators{std::optional<std::string>(LSEP)};
    reserveTokenStartIdx();
    // The same set is passed twice so that a line feed comes back as a token instead of being
    // skipped; otherwise empty lines would vanish.
    const std::u16string_view first = extractNextTokenBy(lineSeparators, lineSeparators);
    if (first.empty()) return std::nullopt;
    if (first[0] == u'\r' || first[0] == u'\n') return utf8(first);
    // The separator that ends the run; nothing at the end of the text.
    const std::u16string_view end = extractNextTokenBy(lineSeparators, lineSeparators);
    return utf8(first) + utf8(end);
}

// The word is consumed before it is parsed, so after a NumberFormatError the next read continues
// behind it unless pushBack() is called.
int32_t ZuStringTokenizerImpl::nextInt() {
    // Taken before readWord() moves the position; a message therefore names where the read began,
    // ahead of any skipped delimiters.
    const int32_t at = _tokenStartIdx;
    return static_cast<int32_t>(decimalOf(readWord(), std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max(), "an integer", at));
}

int64_t ZuStringTokenizerImpl::nextLong() {
    const int32_t at = _tokenStartIdx;
    return decimalOf(readWord(), std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                     "a long integer", at);
}

double ZuStringTokenizerImpl::nextDouble() {
    const int32_t at = _tokenStartIdx;
    return realOf(readWord(), at);
}

// Each value is a read of its own, so a later pushBack() gives back only the last number. A count
// of 0 reads nothing and leaves the push-back position alone.
std::vector<int32_t> ZuStringTokenizerImpl::nextInts(int32_t count) {
    // Must precede the cast to size_t, which would turn a negative count into a huge one.
    if (count < 0) throw jsem::NegativeSize("number count " + std::to_string(count));
    std::vector<int32_t> values;
    // Every value takes at least one character, so the text bounds what a
    // count can ask for in advance.
    values.reserve(std::min<size_t>(static_cast<size_t>(count), _strBuf.size() - _tokenStartIdx + 1));
    for (int32_t i = 0; i < count; ++i)
        values.push_back(nextInt());
    return values;
}

std::vector<double> ZuStringTokenizerImpl::nextDoubles(int32_t count) {
    if (count < 0) throw jsem::NegativeSize("number count " + std::to_string(count));
    std::vector<double> values;
    values.reserve(std::min<size_t>(static_cast<size_t>(count), _strBuf.size() - _tokenStartIdx + 1));
    for (int32_t i = 0; i < count; ++i)
        values.push_back(nextDouble());
    return values;
}

bool ZuStringTokenizerImpl::nextBoolean() {
    const int32_t at = _tokenStartIdx;
    const std::u16string_view word = readWord();
    if (word.empty())
        throw jsem::NullReference("no word left to read as a truth value at position " + std::to_string(at));
    // Any other word, "True" included, reads as false rather than failing.
    return word == u"true" || word == u"TRUE";
}

// The word is already consumed when it is compared, so a caller can pushBack() after a mismatch
// and read it differently.
std::string ZuStringTokenizerImpl::nextSpecifiedWord(const std::optional<std::string>& expected) {
    return ZuIOMacro::checkSpecifiedToken(nextWord(), expected);
}

// --- the sets ---

std::optional<std::string> ZuStringTokenizerImpl::getDelimits(int32_t kind) const {
    return kind == 0 ? _delimits : _delimitsToBeToken;
}

// The text and its character set must change together: reads use the set, while getDelimits() and
// toString() use the text. The position stays, so the change applies from the next read on.
std::optional<std::string> ZuStringTokenizerImpl::setDelimits(int32_t kind,
                                                              const std::optional<std::string>& text) {
    std::optional<std::string> previous;
    if (kind == 0) {
        previous = std::exchange(_delimits, text);
        delimitSet_ = CharSet(text);
    } else {
        previous = std::exchange(_delimitsToBeToken, text);
        toBeTokenSet_ = CharSet(text);
    }
    return previous;
}

// The missing set is tested on the text because the character set is empty in both cases; the
// second test keeps first() from being called on an empty string.
char16_t ZuStringTokenizerImpl::delimitChar() const {
    if (!_delimits) throw jsem::NullReference("the tokenizer has no delimiter set");
    if (delimitSet_.empty()) throw jsem::IndexError("the delimiter set is empty");
    return delimitSet_.first();
}

bool ZuStringTokenizerImpl::isLineSeparator(const std::optional<std::string>& text) const {
    if (!text) return false;
    if (text->empty()) throw jsem::IndexError("an empty text has no first character");
    // A UTF-8 text starts with CR or LF exactly when its first character is one.
    return (*text)[0] == '\r' || (*text)[0] == '\n';
}

std::string ZuStringTokenizerImpl::toString() const {
    const std::string& ls = ZuIOMacro::LSEP;
    return "str-buf = " + utf8(_strBuf) + ls + "token-start-idx = " + std::to_string(_tokenStartIdx) + ls +
           "delimits = " + _delimits.value_or("null") + ls +
           "delimits-to-be-token = " + _delimitsToBeToken.value_or("null") + ls +
           "reserved-tokne-start-idx = " + std::to_string(_reservedTokenStartIdx) + ls;
}

} // namespace zupkg::fund::io
