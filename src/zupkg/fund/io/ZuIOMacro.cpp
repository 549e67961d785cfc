#include "zupkg/fund/io/ZuIOMacro.hpp"

#include <limits>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Process.hpp"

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
// The typing of a cell text, without raising anything: every failed try is
// simply the next step. `original` is the text object to hand back unchanged
// when the cell stays text and no copy is asked for.
ObjectRef decodeCell(std::string_view text, const std::shared_ptr<const jsem::String>* original, bool copy) {
    if (text == ZuIOMacro::EMPTY_CHAR) return nullptr;
    if (text == "true") return jsem::box(true);
    if (text == "false") return jsem::box(false);
    if (auto v = jsem::decodeInteger(text, std::numeric_limits<int64_t>::min(),
                                     std::numeric_limits<int64_t>::max())) {
        int64_t n = *v;
        if (n >= -128 && n <= 127) return jsem::box(static_cast<int8_t>(n));
        if (n >= -32768 && n <= 32767) return jsem::box(static_cast<int16_t>(n));
        if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
            return jsem::box(static_cast<int32_t>(n));
        return jsem::box(n);
    }
    if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) {
        if (auto f = jsem::parseFloat(text)) return jsem::box(*f);
    } else if (auto d = jsem::parseDouble(text)) {
        return jsem::box(*d);
    }
    if (original != nullptr && !copy) return *original;
    return jsem::box(std::string(text));
}
} // namespace

ObjectRef ZuIOMacro::decodeString(const std::shared_ptr<const jsem::String>& text, bool copy) {
    if (!text) throw jsem::NullReference("decodeString needs a text");
    return decodeCell(text->value(), &text, copy);
}

ObjectRef ZuIOMacro::decodeString(std::string_view text, bool copy) {
    return decodeCell(text, nullptr, copy);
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
        ObjectRef value = decodeCell(cell, nullptr, true);
        line.add(value);
        if (trace != nullptr) debugPrintClassAndData(value, *trace);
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
