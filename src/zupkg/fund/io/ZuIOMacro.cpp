#include "zupkg/fund/io/ZuIOMacro.hpp"

#include <limits>
#include <optional>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/oline3/ZuCellLine.hpp"

namespace zupkg::fund::io {

using jsem::ObjectRef;

const std::string ZuIOMacro::LSEP = "\n";
const std::string ZuIOMacro::FSEP = "/";
const std::string ZuIOMacro::TAB = "\t";
const std::string ZuIOMacro::LF = "\n";
const std::string ZuIOMacro::CR = "\r";
const std::string ZuIOMacro::COMMA = ",";
const std::string ZuIOMacro::STDIN = "-";
const std::string ZuIOMacro::STDOUT = "-";

const std::string ZuIOMacro::ES_NORMAL = R"(\x1b[0m)";
const std::string ZuIOMacro::ES_BF = R"(\x1b[1m)";
const std::string ZuIOMacro::ES_UNDERLINE = R"(\x1b[4m)";
const std::string ZuIOMacro::ES_BLINK = R"(\x1b[5m)";
const std::string ZuIOMacro::ES_REVERSE = R"(\x1b[7m)";
const std::string ZuIOMacro::ES_BLACK = R"(\x1b[30m)";
const std::string ZuIOMacro::ES_RED = R"(\x1b[31m)";
const std::string ZuIOMacro::ES_GREEN = R"(\x1b[32m)";
const std::string ZuIOMacro::ES_YELLOW = R"(\x1b[33m)";
const std::string ZuIOMacro::ES_BLUE = R"(\x1b[34m)";
const std::string ZuIOMacro::ES_MAGENTA = R"(\x1b[35m)";
const std::string ZuIOMacro::ES_LIGHTBLUE = R"(\x1b[36m)";
const std::string ZuIOMacro::ES_WHITE = R"(\x1b[37m)";
const std::string ZuIOMacro::ES_CURSOR_MOVE = R"(\x1b["##)";
const std::string ZuIOMacro::ES_CURSOR_CLEAR = R"(\x1b[1K)";

namespace {
jsem::CellKind integerKind(int64_t n) {
    if (n >= -128 && n <= 127) return jsem::CellKind::Byte;
    if (n >= -32768 && n <= 32767) return jsem::CellKind::Short;
    if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
        return jsem::CellKind::Integer;
    return jsem::CellKind::Long;
}

// The plain number texts that most cells hold, read in one pass with the
// results of the full rules; false for any other text, which the full rules
// then decide.
// - Decimal digits without a leading zero (or "0" alone), at most 18 of them
//   with an optional sign: an integer, since the integer tries come first.
// - Digits with a point and no exponent: never an integer. Without a type
//   letter a double; with at most 2^53 as its digits and at most 22 after the
//   point, the digits and the power of ten are exact doubles, so one division
//   gives the nearest double, as the general reader does.
// - The same ending in f or F: a float; with at most 2^24 as its digits and
//   at most 10 after the point, one float division gives the nearest float.
bool plainNumber(std::string_view text, jsem::CellValue& out) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static constexpr float kFloatPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                             1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const char* p = text.data();
    const char* end = p + text.size();
    if (p == end) return false;
    const bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    bool single = false;
    if (p != end && (end[-1] == 'f' || end[-1] == 'F')) {
        single = true;
        --end;
    }
    uint64_t digits = 0;
    const char* intBegin = p;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10 && p - intBegin < 19)
        digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    const auto before = p - intBegin;
    if (p == end) {
        if (single || before == 0 || before > 18 || (before > 1 && *intBegin == '0')) return false;
        const int64_t n = neg ? -static_cast<int64_t>(digits) : static_cast<int64_t>(digits);
        out = jsem::CellValue::ofInteger(integerKind(n), n);
        return true;
    }
    if (*p != '.') return false;
    const char* fracBegin = ++p;
    // At most 19 digits in all, so the value cannot overflow 64 bits.
    const char* fracStop = end - fracBegin > 19 - before ? fracBegin + (19 - before) : end;
    while (p != fracStop && static_cast<unsigned char>(*p - '0') < 10)
        digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    const auto after = p - fracBegin;
    if (p != end || before + after == 0) return false;
    if (single) {
        if (after > 10 || digits > (uint64_t{1} << 24)) return false;
        const float f = static_cast<float>(digits) / kFloatPowers[after];
        out = jsem::CellValue::ofFloat(neg ? -f : f);
        return true;
    }
    if (after > 22 || digits > (uint64_t{1} << 53)) return false;
    const double v = static_cast<double>(digits) / kPowers[after];
    out = jsem::CellValue::ofDouble(neg ? -v : v);
    return true;
}

// False when neither an integer nor a real can be read from the text: both
// start, after an optional sign, with a digit, "#", "." or the N of NaN or
// the I of Infinity, unless the real reader's trimming of characters up to
// code 32 applies.
inline bool couldBeNumber(std::string_view text) {
    if (text.empty()) return false;
    auto c = static_cast<unsigned char>(text[0]);
    if (c == '-' || c == '+') {
        if (text.size() == 1) return false;
        c = static_cast<unsigned char>(text[1]);
    }
    return (c >= '0' && c <= '9') || c == '.' || c == '#' || c == 'N' || c == 'I' || c <= 0x20;
}
// decodeCell's answer for the cells that its first tests settle while the
// empty-cell text is empty: the empty cell, "true" and "false", and a text
// whose first character starts no number (see couldBeNumber); false for any
// other text.
inline bool plainWord(std::string_view text, jsem::CellValue& out) {
    if (text.empty()) {
        out = jsem::CellValue::none();
        return true;
    }
    const auto c = static_cast<unsigned char>(text[0]);
    if (c <= 0x20 || (c >= '0' && c <= '9') || c == '.' || c == '#' || c == 'N' || c == 'I' || c == '-' ||
        c == '+')
        return false;
    if (text == "true" || text == "false")
        out = jsem::CellValue::ofBoolean(text[0] == 't');
    else
        out = jsem::CellValue::ofText(text);
    return true;
}
} // namespace

// The typing of a cell text, without raising anything: every failed try is
// simply the next step.
jsem::CellValue ZuIOMacro::decodeCell(std::string_view text) {
    if (text == ZuIOMacro::EMPTY_CHAR) return jsem::CellValue::none();
    if (text == "true") return jsem::CellValue::ofBoolean(true);
    if (text == "false") return jsem::CellValue::ofBoolean(false);
    if (!couldBeNumber(text)) return jsem::CellValue::ofText(text);
    if (jsem::CellValue v; plainNumber(text, v)) return v;
    if (auto v = jsem::decodeInteger(text, std::numeric_limits<int64_t>::min(),
                                     std::numeric_limits<int64_t>::max())) {
        return jsem::CellValue::ofInteger(integerKind(*v), *v);
    }
    if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) {
        if (auto f = jsem::parseFloat(text)) return jsem::CellValue::ofFloat(*f);
    } else if (auto d = jsem::parseDouble(text)) {
        return jsem::CellValue::ofDouble(*d);
    }
    return jsem::CellValue::ofText(text);
}

ObjectRef ZuIOMacro::decodeString(const std::shared_ptr<const jsem::String>& text, bool copy) {
    if (!text) throw jsem::NullReference("decodeString needs a text");
    const jsem::CellValue v = decodeCell(text->value());
    // The text itself, unless a copy is asked for.
    if (v.kind == jsem::CellKind::Text && !copy) return text;
    return jsem::boxCell(v);
}

ObjectRef ZuIOMacro::decodeString(std::string_view text, bool copy) {
    (void)copy; // a view has no object to hand back: the text is always new
    return jsem::boxCell(decodeCell(text));
}

std::string ZuIOMacro::textForm(const ObjectRef& value) {
    return value ? value->toString() : "\\0";
}

void ZuIOMacro::debugPrintClassAndData(const ObjectRef& value, jsem::PrintStream& trace) {
    std::string t;
    if (!value) {
        t = "\\0";
    } else {
        if (dynamic_cast<const jsem::Double*>(value.get()))
            t = "D";
        else if (dynamic_cast<const jsem::Integer*>(value.get()))
            t = "I";
        else if (dynamic_cast<const jsem::Boolean*>(value.get()))
            t = "B";
        else
            t = "S";
        t += value->toString();
    }
    t += "|";
    trace.print(t);
}

namespace {
// Puts a cut cell after the line's last one: a table row keeps the value as
// it is (no object is made), any other list gets it boxed; the trace shows it.
void keepCell(const jsem::CellValue& value, oline3::ZuCellLine* cells, oline3::ZuObjLine& line,
              jsem::PrintStream* trace) {
    if (cells != nullptr) {
        cells->append(value);
        if (trace != nullptr) ZuIOMacro::debugPrintClassAndData(jsem::boxCell(value), *trace);
    } else {
        ObjectRef boxed = jsem::boxCell(value);
        line.add(boxed);
        if (trace != nullptr) ZuIOMacro::debugPrintClassAndData(boxed, *trace);
    }
}
} // namespace

oline3::ZuObjLine& ZuIOMacro::parseSeparatedLine(jsem::LineScanner& scanner,
                                                 const std::shared_ptr<const jsem::Regex>& cellPattern,
                                                 jsem::PrintStream* trace, oline3::ZuObjLine& line) {
    if (!cellPattern) throw jsem::NullReference("parseSeparatedLine needs a cell pattern");
    if (trace != nullptr) trace->print(">");
    const bool comma = cellPattern == PARSING_PATTERN_COMMA_SEPARATED;
    const bool blank = cellPattern == PARSING_PATTERN_SPACE_SEPARATED;
    auto* cells = oline3::ZuCellLine::of(&line);
    // The search runs over the whole rest of the scanner's text (one line), so
    // a line separator inside it is an ordinary cell character and the loop
    // always moves on. A search that finds nothing, or does not move, ends
    // the line instead of spinning on it.
    // A plain number is typed while it is cut, unless the empty cell's text
    // could be one.
    const bool typedCut = comma && EMPTY_CHAR.empty();
    while (scanner.hasNextToken()) {
        size_t before = scanner.position();
        std::string_view cell;
        bool found;
        bool typed = false;
        jsem::CellValue value;
        if (typedCut) {
            found = scanner.findCommaCell(cell, value, typed);
        } else if (comma) {
            found = scanner.findCommaCell(cell);
        } else if (blank) {
            found = scanner.findBlankCell(cell);
        } else {
            found = scanner.findInRest(*cellPattern);
            if (found) cell = scanner.group(1);
        }
        if (!found) break;
        if (!typed) value = decodeCell(cell);
        keepCell(value, cells, line, trace);
        if (scanner.position() == before) break;
    }
    if (trace != nullptr) trace->print(LSEP);
    return line;
}

oline3::ZuObjLine& ZuIOMacro::parseSeparatedLine(std::string_view text,
                                                 const std::shared_ptr<const jsem::Regex>& cellPattern,
                                                 jsem::PrintStream* trace, oline3::ZuObjLine& line) {
    if (!cellPattern) throw jsem::NullReference("parseSeparatedLine needs a cell pattern");
    // An empty-cell text that a number could equal leaves the typing to the
    // general loop, as does every other pattern.
    if (cellPattern != PARSING_PATTERN_COMMA_SEPARATED || !EMPTY_CHAR.empty()) {
        // One scanner per thread keeps its storage from line to line; a cut
        // started from inside a cut (a list's add, a trace) takes its own.
        static thread_local jsem::LineScanner shared{std::string()};
        static thread_local bool sharedInUse = false;
        if (sharedInUse) {
            jsem::LineScanner own{std::string(text)};
            return parseSeparatedLine(own, cellPattern, trace, line);
        }
        struct Hold {
            Hold() { sharedInUse = true; }
            ~Hold() { sharedInUse = false; }
        } hold;
        shared.reset(text, true);
        return parseSeparatedLine(shared, cellPattern, trace, line);
    }
    if (trace != nullptr) trace->print(">");
    auto* cells = oline3::ZuCellLine::of(&line);
    // Cut in batches, so that a row is sized once for an ordinary line and
    // a huge line needs no more than the batch besides its row.
    constexpr size_t kBatch = 64;
    jsem::LineScanner::CommaCell cut[kBatch];
    size_t position = 0;
    size_t count;
    do {
        count = jsem::LineScanner::cutCommaCells(text, position, cut, kBatch);
        if (cells != nullptr) cells->reserveFor(static_cast<int32_t>(count));
        for (size_t k = 0; k < count; ++k) {
            const jsem::LineScanner::CommaCell& c = cut[k];
            if (cells != nullptr && trace == nullptr) {
                if (c.typed()) {
                    cells->appendNumber(c.kind, c.bits);
                    continue;
                }
                jsem::CellValue word;
                const std::string_view cellText = text.substr(c.start, c.end - c.start);
                if (plainWord(cellText, word)) {
                    // A short text goes in with the bytes the cut read.
                    if (word.kind == jsem::CellKind::Text && cellText.size() <= 8)
                        cells->appendShortText(cellText.size(), c.bits);
                    else
                        cells->append(word);
                    continue;
                }
            }
            const jsem::CellValue value =
                c.typed() ? c.value() : decodeCell(text.substr(c.start, c.end - c.start));
            keepCell(value, cells, line, trace);
        }
    } while (count == kBatch);
    if (trace != nullptr) trace->print(LSEP);
    return line;
}

std::shared_ptr<oline3::ZuSimpleObjLine>
ZuIOMacro::parseSeparatedLine(jsem::LineScanner& scanner,
                              const std::shared_ptr<const jsem::Regex>& cellPattern,
                              jsem::PrintStream* trace) {
    auto line = std::make_shared<oline3::ZuSimpleObjLine>();
    parseSeparatedLine(scanner, cellPattern, trace, *line);
    return line;
}

std::shared_ptr<oline3::ZuSimpleObjLine> ZuIOMacro::parseCommaSeparatedLine(jsem::LineScanner& scanner,
                                                                            jsem::PrintStream* trace) {
    return parseSeparatedLine(scanner, PARSING_PATTERN_COMMA_SEPARATED, trace);
}

std::shared_ptr<oline3::ZuSimpleObjLine> ZuIOMacro::parseSpaceSeparatedLine(jsem::LineScanner& scanner,
                                                                            jsem::PrintStream* trace) {
    return parseSeparatedLine(scanner, PARSING_PATTERN_SPACE_SEPARATED, trace);
}

std::string ZuIOMacro::toArgString(const std::optional<std::string>& head,
                                   const std::vector<std::optional<std::string>>* arguments) {
    std::string s = "At " + jsem::dateText() + ",";
    if (head) s += " " + *head;
    if (arguments != nullptr) {
        for (const auto& a : *arguments)
            s += " " + (a ? *a : std::string("null"));
    }
    return s;
}

std::string ZuIOMacro::toArgString(const std::optional<std::string>& head,
                                   const std::vector<std::optional<std::string>>* arguments,
                                   const std::optional<std::string>& tail) {
    std::string s = toArgString(head, arguments);
    if (tail) s += ", " + *tail;
    return s;
}

std::string ZuIOMacro::checkSpecifiedToken(const std::optional<std::string>& token,
                                           const std::optional<std::string>& specified) {
    if (!token) throw jsem::NullReference("checkSpecifiedToken needs a token");
    if (specified && *token == *specified) return *token;
    throw ZuInvalidTokenException("The token \"" + *token + "\" is not equals to the specified token \"" +
                                  (specified ? *specified : std::string("null")) + "\"");
}

std::string ZuIOMacro::convertLSep(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i + 1 < text.size() &&
            ((c == '\r' && text[i + 1] == '\n') || (c == '\n' && text[i + 1] == '\r'))) {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace zupkg::fund::io
