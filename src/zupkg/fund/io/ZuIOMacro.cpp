#include "zupkg/fund/io/ZuIOMacro.hpp"

#include <limits>
#include <optional>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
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
// A plain decimal with a point and no exponent ("-12.375", ".5", "7."), read
// exactly when it can be: with at most 2^53 as its digits and at most 22
// after the point, both the digits and the power of ten are exact doubles,
// so one division gives the nearest double, as the full reader does. Such a
// text is never an integer (the point) nor a float (no letter). None for any
// other text; the full reader then decides.
std::optional<double> plainDecimal(std::string_view text) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text.data();
    const char* end = p + text.size();
    if (p == end) return std::nullopt;
    const bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint64_t digits = 0;
    const char* intBegin = p;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10)
        digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    const auto before = p - intBegin;
    if (p == end || *p != '.' || before > 19) return std::nullopt;
    const char* fracBegin = ++p;
    // At most 19 digits in all, so the value cannot overflow 64 bits.
    const char* fracStop = end - fracBegin > 19 - before ? fracBegin + (19 - before) : end;
    while (p != fracStop && static_cast<unsigned char>(*p - '0') < 10)
        digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    const auto after = p - fracBegin;
    if (p != end || before + after == 0 || after > 22 || digits > (uint64_t{1} << 53)) return std::nullopt;
    const double v = static_cast<double>(digits) / kPowers[after];
    return neg ? -v : v;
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
} // namespace

// The typing of a cell text, without raising anything: every failed try is
// simply the next step.
jsem::CellValue ZuIOMacro::decodeCell(std::string_view text) {
    if (text == ZuIOMacro::EMPTY_CHAR) return jsem::CellValue::none();
    if (text == "true") return jsem::CellValue::ofBoolean(true);
    if (text == "false") return jsem::CellValue::ofBoolean(false);
    if (couldBeNumber(text)) {
        if (auto d = plainDecimal(text)) return jsem::CellValue::ofDouble(*d);
    } else {
        return jsem::CellValue::ofText(text);
    }
    if (auto v = jsem::decodeInteger(text, std::numeric_limits<int64_t>::min(),
                                     std::numeric_limits<int64_t>::max())) {
        const int64_t n = *v;
        jsem::CellKind kind = jsem::CellKind::Long;
        if (n >= -128 && n <= 127)
            kind = jsem::CellKind::Byte;
        else if (n >= -32768 && n <= 32767)
            kind = jsem::CellKind::Short;
        else if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
            kind = jsem::CellKind::Integer;
        return jsem::CellValue::ofInteger(kind, n);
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
    while (scanner.hasNextToken()) {
        size_t before = scanner.position();
        std::string_view cell;
        bool found;
        if (comma) {
            found = scanner.findCommaCell(cell);
        } else if (blank) {
            found = scanner.findBlankCell(cell);
        } else {
            found = scanner.findInRest(*cellPattern);
            if (found) cell = scanner.group(1);
        }
        if (!found) break;
        const jsem::CellValue value = decodeCell(cell);
        if (cells != nullptr) {
            // A table row keeps the value as it is; no object is made.
            cells->append(value);
            if (trace != nullptr) debugPrintClassAndData(jsem::boxCell(value), *trace);
        } else {
            ObjectRef boxed = jsem::boxCell(value);
            line.add(boxed);
            if (trace != nullptr) debugPrintClassAndData(boxed, *trace);
        }
        if (scanner.position() == before) break;
    }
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
