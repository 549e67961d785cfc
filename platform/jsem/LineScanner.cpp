#include "jsem/LineScanner.hpp"

#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "jsem/Failure.hpp"
#include "jsem/Utf16.hpp"

namespace jsem {

namespace {

// The regex blanks of the cell patterns' \s: all ASCII, so the cell scanners
// can work on bytes (no byte of a multi-byte UTF-8 sequence is below 0x80).
inline bool isRegexBlank(char c) {
    // One test of a bit of a word: space, tab, LF, VT, FF, CR.
    constexpr uint64_t kBlanks = (uint64_t{1} << ' ') | (uint64_t{0x1F} << '\t');
    const auto b = static_cast<unsigned char>(c);
    return b <= ' ' && ((kBlanks >> b) & 1) != 0;
}

// Length of the line separator starting at i (0 when none starts there).
size_t separatorLength(std::string_view t, size_t i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '\n') return 1;
    if (c == '\r') return i + 1 < t.size() && t[i + 1] == '\n' ? 2 : 1;
    if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80) {
        const unsigned char last = static_cast<unsigned char>(t[i + 2]);
        if (last == 0xA8 || last == 0xA9) return 3;
    }
    return 0;
}

} // namespace

bool isPlatformWhitespace(char32_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    switch (c) {
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // U+2007 is a no-break space.
        return c >= 0x2000 && c <= 0x200A && c != 0x2007;
    }
}

LineScanner::LineScanner(std::string text) : text_(std::move(text)) {
    checkText();
}

void LineScanner::reset(std::string_view text, bool checked) {
    text_.assign(text);
    position_ = 0;
    haveMatch_ = false;
    if (!checked) checkText();
}

void LineScanner::checkText() const {
    if (isValidUtf8(text_)) return;
    size_t i = 0;
    while (i < text_.size()) {
        const size_t at = i;
        bool malformed = false;
        decodeCodePoint(text_, i, &malformed);
        if (malformed) {
            throw InvalidArgument("scanner text is not valid UTF-8 at byte offset " + std::to_string(at));
        }
    }
}

bool LineScanner::hasNextTokenFrom(size_t i) const {
    return hasTokenFrom(text_, i);
}

bool LineScanner::hasTokenFrom(std::string_view text, size_t i) {
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (!isPlatformWhitespace(b)) return true;
            ++i;
            continue;
        }
        if (!isPlatformWhitespace(decodeCodePoint(text, i))) return true;
    }
    return false;
}

size_t LineScanner::lineEnd(size_t from) const {
    for (size_t i = from; i < text_.size(); ++i) {
        if (separatorLength(text_, i) != 0) return i;
    }
    return text_.size();
}

bool LineScanner::search(const Regex& re, size_t windowEnd) {
    haveMatch_ = false;
    pendingKind_ = Pending::None;
    if (position_ >= windowEnd) return false;
    if (!re.findInChecked(text_, position_, windowEnd, match_)) return false;
    haveMatch_ = true;
    position_ = match_.end();
    return true;
}

bool LineScanner::findInLine(const Regex& re) {
    return search(re, lineEnd(position_));
}

bool LineScanner::findInRest(const Regex& re) {
    return search(re, text_.size());
}

inline void LineScanner::keepCommaCell(size_t from, size_t cellStart, size_t cellEnd, bool quoted,
                                       size_t separatorStart, size_t next) {
    // The groups are filled in only when asked for.
    pending_ = {from, cellStart, cellEnd, quoted ? 1u : 0u, 0, separatorStart, next};
    pendingKind_ = Pending::Comma;
    haveMatch_ = true;
    position_ = next;
}

namespace {

// The cut of one cell whose blanks before it are skipped: cellStart is the
// first byte that is not a regex blank (or the end).
struct CommaCut {
    size_t cellEnd;
    size_t separatorStart;
    size_t next;
    bool quoted;
};

// The cut of a cell that is no quoted text: the words run up to the next
// comma, and the cell ends with the last one. The comma is looked for in the
// next eight bytes first, since most cells are short.
inline CommaCut cutCommaWords(const char* t, size_t n, size_t cellStart) {
    size_t q = n;
    bool found = false;
    if (n - cellStart >= 8) {
        uint64_t x;
        std::memcpy(&x, t + cellStart, 8);
        static_assert(std::endian::native == std::endian::little, "the comma test reads bytes little-endian");
        // The lowest byte flagged is the first comma (higher flags may be false).
        const uint64_t y = x ^ 0x2C2C2C2C2C2C2C2Cull;
        const uint64_t zero = (y - 0x0101010101010101ull) & ~y & 0x8080808080808080ull;
        if (zero != 0) {
            q = cellStart + (static_cast<size_t>(std::countr_zero(zero)) >> 3);
            found = true;
        }
    }
    if (!found) {
        const void* comma = std::memchr(t + cellStart, ',', n - cellStart);
        q = comma != nullptr ? static_cast<size_t>(static_cast<const char*>(comma) - t) : n;
    }
    size_t cellEnd = q;
    while (cellEnd > cellStart && isRegexBlank(t[cellEnd - 1]))
        --cellEnd;
    return {cellEnd, q, q < n ? q + 1 : q, false};
}

inline CommaCut cutCommaCell(const char* t, size_t n, size_t cellStart) {
    const void* close = nullptr;
    if (cellStart < n && t[cellStart] == '"') close = std::memchr(t + cellStart + 1, '"', n - cellStart - 1);
    if (close == nullptr) return cutCommaWords(t, n, cellStart);
    const size_t cellEnd = static_cast<size_t>(static_cast<const char*>(close) - t) + 1;
    size_t q = cellEnd;
    while (q < n && isRegexBlank(t[q]))
        ++q;
    const size_t separatorStart = q;
    if (q < n && t[q] == ',') ++q;
    return {cellEnd, separatorStart, q, true};
}

// Reads the run of decimal digits at q into digits (times ten for each,
// plus the digit), moves q past it and gives its length. A run of fewer than
// eight with eight bytes left is found and read in one word, without a
// branch per digit (the lengths of cell numbers are random); any other digit
// by digit, where a run too long for 64 bits wraps: the callers take runs of
// at most 19 digits.
inline size_t digitRun(const char* t, size_t& q, size_t n, uint64_t& digits) {
    static constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    static_assert(std::endian::native == std::endian::little, "the digit test reads bytes little-endian");
    if (n - q >= 8) {
        uint64_t x;
        std::memcpy(&x, t + q, 8);
        // With the digits' high nibble cleared, a byte is a digit when it is
        // below 10: below 0x80 and below 0x80 once 0x76 is added. A carry
        // out of a byte comes only from a flagged one, so the lowest flag is
        // the first byte that is no digit.
        const uint64_t y = x ^ 0x3030303030303030;
        const uint64_t marks = ((y + 0x7676767676767676) | y) & 0x8080808080808080;
        if (marks != 0) {
            const unsigned k = static_cast<unsigned>(std::countr_zero(marks)) >> 3;
            // The k digit values to the top bytes, the rest zero (two shifts,
            // so that no digits gives zero), combined pairwise.
            const unsigned shift = 4 * (8 - k);
            uint64_t v = (y << shift) << shift;
            v = (v * 2561) >> 8;
            v = ((v & 0x00FF00FF00FF00FF) * 6553601) >> 16;
            v = ((v & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
            digits = digits * kPowers[k] + v;
            q += k;
            return k;
        }
    }
    const size_t start = q;
    while (q < n) {
        const unsigned d = static_cast<unsigned char>(t[q]) - static_cast<unsigned>('0');
        if (d > 9) break;
        digits = digits * 10 + d;
        ++q;
    }
    return q - start;
}

// The cut of a plain number cell (see the typed findCommaCell), read in the
// same scan; false for any other cell. The number comes as its kind and
// bits: an integer's two's complement, a float's or a double's IEEE bits.
[[gnu::always_inline]] inline bool cutCommaNumber(const char* t, size_t n, size_t cellStart, CommaCut& cut,
                                                  CellKind& kind, uint64_t& bits) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    static constexpr float kFloatPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                             1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    size_t q = cellStart;
    const char first = q < n ? t[q] : '\0';
    const bool neg = first == '-';
    q += static_cast<size_t>(neg || first == '+');
    const size_t intBegin = q;
    uint64_t digits = 0;
    const size_t before = digitRun(t, q, n, digits);
    size_t after = 0;
    bool dot = false, single = false;
    if (q < n && t[q] == '.') {
        dot = true;
        ++q;
        after = digitRun(t, q, n, digits);
        single = q < n && (t[q] == 'f' || t[q] == 'F');
        q += static_cast<size_t>(single);
    }
    const size_t cellEnd = q;
    while (q < n && isRegexBlank(t[q]))
        ++q;
    if (q != n && t[q] != ',') return false;
    const size_t total = before + after;
    if (!dot) {
        if (before == 0 || before > 18 || (before > 1 && t[intBegin] == '0')) return false;
        // The sign without a branch: it is random from cell to cell.
        const uint64_t negMask = 0 - static_cast<uint64_t>(neg);
        const auto v = static_cast<int64_t>((digits ^ negMask) - negMask);
        const int intKind =
            static_cast<int>(CellKind::Byte) + (v < -128 || v > 127) + (v < -32768 || v > 32767) +
            (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max());
        kind = static_cast<CellKind>(intKind);
        bits = static_cast<uint64_t>(v);
    } else {
        if (total == 0 || total > 19) return false;
        if (single) {
            // Digits and power of ten are exact floats: one division rounds once.
            if (after > 10 || digits > (uint64_t{1} << 24)) return false;
            // The digits fit a signed integer; the sign is the sign bit, so -0.0 stays negative.
            const float f = static_cast<float>(static_cast<int64_t>(digits)) / kFloatPowers[after];
            kind = CellKind::Float;
            bits = std::bit_cast<uint32_t>(f) ^ (static_cast<uint32_t>(neg) << 31);
        } else {
            if (digits > (uint64_t{1} << 53)) return false;
            const double d = static_cast<double>(static_cast<int64_t>(digits)) / kPowers[after];
            kind = CellKind::Double;
            bits = std::bit_cast<uint64_t>(d) ^ (static_cast<uint64_t>(neg) << 63);
        }
    }
    cut = {cellEnd, q, q < n ? q + 1 : q, false};
    return true;
}

inline size_t skipRegexBlanks(const char* t, size_t n, size_t q) {
    while (q < n && isRegexBlank(t[q]))
        ++q;
    return q;
}

} // namespace

// \s*("[^"]*"|([^\s,]+\s+)+[^\s,]+|[^\s,]*)\s*(,|) searched from the position.
// At any position before the end it matches right there: blanks, a quote, a
// word character and a comma each start a non-empty match. The first
// alternative takes a quote with a closing quote; otherwise the second and
// third together take everything up to the end of the last word before the
// next comma (the second when there are several words; its group 2 is then
// the last word but one with the blanks after it).
bool LineScanner::findCommaCell(std::string_view& cell) {
    haveMatch_ = false;
    const char* t = text_.data();
    const size_t n = text_.size();
    const size_t p = position_;
    if (p >= n) return false;
    const size_t cellStart = skipRegexBlanks(t, n, p);
    const CommaCut cut = cutCommaCell(t, n, cellStart);
    keepCommaCell(p, cellStart, cut.cellEnd, cut.quoted, cut.separatorStart, cut.next);
    cell = std::string_view(text_).substr(cellStart, cut.cellEnd - cellStart);
    return true;
}

// One scan cuts the cell and reads its digits. Anything but a plain number
// (a word, a quote, several words, an exponent, hex, a type letter but a
// final f, too many digits) leaves the cell to the general cut and the full
// decoding rules, so the typed results are the same as theirs by
// construction; the grammar here is that of the decoder's plain numbers.
bool LineScanner::findCommaCell(std::string_view& cell, CellValue& number, bool& typed) {
    typed = false;
    const char* t = text_.data();
    const size_t n = text_.size();
    const size_t p = position_;
    if (p >= n) {
        haveMatch_ = false;
        return false;
    }
    const size_t cellStart = skipRegexBlanks(t, n, p);
    CommaCut cut;
    CellKind kind;
    uint64_t bits;
    if (!cutCommaNumber(t, n, cellStart, cut, kind, bits)) return findCommaCell(cell);
    number = LineScanner::CommaCell{0, 0, kind, bits}.value();
    typed = true;
    keepCommaCell(p, cellStart, cut.cellEnd, false, cut.separatorStart, cut.next);
    cell = std::string_view(t + cellStart, cut.cellEnd - cellStart);
    return true;
}

namespace {
// What the first byte of a cell (after the blanks) tells the whole-text cut.
enum class CellStart : uint8_t { Word, Number, Comma, Quote, Unusual };

constexpr std::array<CellStart, 256> cellStarts() {
    std::array<CellStart, 256> table{};
    for (int b = 0; b < 256; ++b) {
        CellStart k = CellStart::Word;
        if ((b >= '0' && b <= '9') || b == '-' || b == '+' || b == '.') k = CellStart::Number;
        if (b == ',') k = CellStart::Comma;
        if (b == '"') k = CellStart::Quote;
        // Platform white space that is no regex blank, and non-ASCII: the
        // full token test decides whether a cell starts there.
        if ((b >= 0x1C && b <= 0x1F) || b >= 0x80) k = CellStart::Unusual;
        table[static_cast<size_t>(b)] = k;
    }
    return table;
}
constexpr std::array<CellStart, 256> kCellStarts = cellStarts();
} // namespace

// The loop of hasNextToken and the typed findCommaCell over a whole text.
// The blanks that the token test and the cut both pass are skipped once: a
// regex blank is platform white space, and past them an ASCII byte outside
// U+001C..U+001F is a token; only for those and for non-ASCII bytes does the
// full token test decide.
size_t LineScanner::cutCommaCells(std::string_view text, size_t& position, CommaCell* cells, size_t max) {
    const char* t = text.data();
    const size_t n = text.size();
    size_t count = 0;
    size_t p = position;
    while (count < max) {
        const size_t cellStart = skipRegexBlanks(t, n, p);
        if (cellStart >= n) break;
        const CellStart start = kCellStarts[static_cast<unsigned char>(t[cellStart])];
        if (start == CellStart::Unusual && !hasTokenFrom(text, cellStart)) break;
        CommaCell& c = cells[count++];
        c.start = cellStart;
        c.kind = CellKind::None;
        if (start == CellStart::Comma) {
            // An empty cell: the comma right here ends it.
            c.end = cellStart;
            c.bits = 0;
            p = cellStart + 1;
            continue;
        }
        CommaCut cut;
        if (start == CellStart::Number && cutCommaNumber(t, n, cellStart, cut, c.kind, c.bits)) {
            c.end = cut.cellEnd;
            p = cut.next;
            continue;
        }
        c.kind = CellKind::None;
        cut = start == CellStart::Quote ? cutCommaCell(t, n, cellStart) : cutCommaWords(t, n, cellStart);
        c.end = cut.cellEnd;
        p = cut.next;
        // A short cell's bytes, for a row to keep as they are.
        const size_t length = c.end - cellStart;
        c.bits = 0;
        if (length - 1 < 8) {
            if (n - cellStart >= 8) {
                std::memcpy(&c.bits, t + cellStart, 8);
                c.bits &= ~uint64_t{0} >> (64 - 8 * length);
            } else {
                std::memcpy(&c.bits, t + cellStart, length);
            }
        }
    }
    position = p;
    return count;
}

// ("[^"]*"|\S+) searched from the position: the first character that is not
// a regex blank starts it; a quote with a closing quote gives the quoted
// text, anything else the run of characters that are not regex blanks.
bool LineScanner::findBlankCell(std::string_view& cell) {
    haveMatch_ = false;
    const char* t = text_.data();
    const size_t n = text_.size();
    size_t start = position_;
    while (start < n && isRegexBlank(t[start]))
        ++start;
    if (start >= n) return false;

    size_t end = start;
    const void* close = t[start] == '"' ? std::memchr(t + start + 1, '"', n - start - 1) : nullptr;
    if (close != nullptr) {
        end = static_cast<size_t>(static_cast<const char*>(close) - t) + 1;
    } else {
        while (end < n && !isRegexBlank(t[end]))
            ++end;
    }
    pending_ = {start, end};
    pendingKind_ = Pending::Blank;
    haveMatch_ = true;
    position_ = end;
    cell = std::string_view(text_).substr(start, end - start);
    return true;
}

void LineScanner::fillPending() const {
    const auto& d = pending_;
    if (pendingKind_ == Pending::Comma) {
        match_.reset(4);
        match_.set(0, d[0], d[6]);
        match_.set(1, d[1], d[2]);
        if (d[3] == 0) {
            // Several words: group 2 is the last but one with the blanks after it.
            const char* t = text_.data();
            size_t lastWord = d[2];
            while (lastWord > d[1] && !isRegexBlank(t[lastWord - 1]))
                --lastWord;
            size_t gap = lastWord;
            while (gap > d[1] && isRegexBlank(t[gap - 1]))
                --gap;
            if (gap > d[1]) {
                size_t lastButOne = gap;
                while (lastButOne > d[1] && !isRegexBlank(t[lastButOne - 1]))
                    --lastButOne;
                match_.set(2, lastButOne, lastWord);
            }
        }
        match_.set(3, d[5], d[6]);
    } else if (pendingKind_ == Pending::Blank) {
        match_.reset(2);
        match_.set(0, d[0], d[1]);
        match_.set(1, d[0], d[1]);
    }
    pendingKind_ = Pending::None;
}

bool LineScanner::hasGroup(int g) const {
    if (!haveMatch_) return false;
    fillPending();
    return match_.matched(g);
}

std::string_view LineScanner::group(int g) const {
    if (!haveMatch_) throw NoSuchElement("No match result available (group " + std::to_string(g) + ")");
    fillPending();
    return match_.group(text_, g);
}

// As the pattern ".*(\r\n|[\n\r\u2028\u2029\u0085])|.+$" would: group 0 is
// the line with its separator, group 1 the separator.
std::string LineScanner::nextLine() {
    haveMatch_ = false;
    if (position_ >= text_.size()) throw NoSuchElement("No line found");
    const size_t start = position_;
    const size_t end = lineEnd(start);
    const size_t separator = end < text_.size() ? separatorLength(text_, end) : 0;
    pendingKind_ = Pending::None;
    match_.reset(2);
    match_.set(0, start, end + separator);
    if (separator != 0) match_.set(1, end, end + separator);
    haveMatch_ = true;
    position_ = end + separator;
    return text_.substr(start, end - start);
}

} // namespace jsem
