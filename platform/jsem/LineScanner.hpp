// The platform's text scanner over the text of one line: whether a token
// remains, pattern searches that move past their match, the groups of the
// last match, and the rest of the line. Positions are byte offsets into the
// UTF-8 text.
//
// The two cell patterns of the table readers have hand-written searches with
// exactly the results of their patterns under findInRest:
//     comma: \s*("[^"]*"|([^\s,]+\s+)+[^\s,]+|[^\s,]*)\s*(,|)
//     blank: ("[^"]*"|\S+)
// (group 1 is the cell). They allocate nothing.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Cell.hpp"
#include "jsem/Regex.hpp"

namespace jsem {

// The platform's white-space test: space, tab, LF, VT, FF, CR, U+001C..U+001F,
// and the Unicode space, line and paragraph separators except the no-break
// spaces U+00A0, U+2007 and U+202F. (U+0085 is not white space.)
bool isPlatformWhitespace(char32_t c);

class LineScanner {
public:
    // A text that is not valid UTF-8 raises InvalidArgument.
    explicit LineScanner(std::string text);

    // Starts over on a new text, keeping the storage of the old one. With
    // checked true the caller vouches that the text is valid UTF-8.
    void reset(std::string_view text, bool checked = false);

    // Whether a character that is not platform white space remains after the
    // position.
    bool hasNextToken() const {
        // Inline for the common case: a printable ASCII character comes first.
        for (size_t i = position_; i < text_.size(); ++i) {
            const auto b = static_cast<unsigned char>(text_[i]);
            if (b >= 0x80) return hasNextTokenFrom(i);
            if (b > 0x20 || (b < 0x1C && (b < 0x09 || b > 0x0D))) return true;
        }
        return false;
    }

    // Searches from the position up to the next line separator (CR LF, LF,
    // CR, U+2028, U+2029, U+0085) or the end; on a match moves the position
    // to its end and keeps its groups. An empty window finds nothing. A
    // failed search keeps the position and forgets the last match.
    bool findInLine(const Regex& re);
    // The same with the whole rest of the text as the window.
    bool findInRest(const Regex& re);

    // findInRest with the comma / blank cell pattern; `cell` is group 1.
    bool findCommaCell(std::string_view& cell);
    // findCommaCell that reads a plain number cell in the same scan: with
    // typed true, number is the cell's decoding (the smallest integer kind
    // of a decimal integer of at most 18 digits without a leading zero; the
    // float of digits with a point and an f or F; the double of digits with a
    // point), exactly as the full decoding rules give it. typed false leaves
    // the cell to those rules. The position and groups are those of
    // findCommaCell.
    bool findCommaCell(std::string_view& cell, CellValue& number, bool& typed);
    bool findBlankCell(std::string_view& cell);

    // One cell of cutCommaCells: its bytes (group 1 of the comma pattern)
    // and, for a number typed in the cut, its kind and bits (an integer's
    // two's complement, a float's or double's IEEE bits); kind None leaves
    // the cell to the full decoding rules, and bits then holds the cell's
    // bytes when there are at most eight (zero after them). Trivial, so that
    // an array of them costs nothing to make.
    struct CommaCell {
        size_t start;
        size_t end;
        CellKind kind;
        uint64_t bits;

        bool typed() const { return kind != CellKind::None; }
        // The typed number as a value.
        CellValue value() const {
            switch (kind) {
            case CellKind::Float:
                return CellValue::ofFloat(std::bit_cast<float>(static_cast<uint32_t>(bits)));
            case CellKind::Double:
                return CellValue::ofDouble(std::bit_cast<double>(bits));
            default:
                return CellValue::ofInteger(kind, static_cast<int64_t>(bits));
            }
        }
    };
    // The cells that hasNextToken and the typed findCommaCell would cut from
    // a scanner over the text, step by step from `position`, without one: at
    // most `max` of them into cells, in order, with position moved past
    // them. Fewer than max means the text is done. The text must be valid
    // UTF-8, as for reset with checked true.
    static size_t cutCommaCells(std::string_view text, size_t& position, CommaCell* cells, size_t max);
    // hasNextToken of a scanner over text at position i.
    static bool hasTokenFrom(std::string_view text, size_t i);

    // Whether group g of the last match took part in it; false when there is
    // no last match. group(g) is its text, empty for a group that did not
    // take part (hasGroup tells it from an empty group); with no last match
    // group raises NoSuchElement. Both raise IndexError for a group the
    // pattern lacks. After a cell scanner the groups are those of its pattern;
    // after nextLine group 0 is the line with its separator, group 1 the
    // separator.
    bool hasGroup(int g) const;
    std::string_view group(int g) const;

    // The rest of the current line without its separator; the position moves
    // past the separator. NoSuchElement at the end of the text.
    std::string nextLine();

    size_t position() const { return position_; }
    const std::string& text() const { return text_; }

private:
    void checkText() const;
    bool hasNextTokenFrom(size_t i) const;
    void fillPending() const;
    void keepCommaCell(size_t from, size_t cellStart, size_t cellEnd, bool quoted, size_t separatorStart,
                       size_t next);
    bool search(const Regex& re, size_t windowEnd);
    size_t lineEnd(size_t from) const;

    std::string text_;
    size_t position_ = 0;
    // The groups of the last match; a cell scanner leaves its bounds in
    // pending_ and they are filled in on the first question about them.
    mutable Match match_;
    bool haveMatch_ = false;
    enum class Pending : uint8_t { None, Comma, Blank };
    mutable Pending pendingKind_ = Pending::None;
    std::array<size_t, 7> pending_{};
};

} // namespace jsem
