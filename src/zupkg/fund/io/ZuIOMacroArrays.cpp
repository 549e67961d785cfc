// The count-and-values text of number arrays, the Base64 line forms and the
// reserved keyed-entry hook of ZuIOMacro.
#include <charconv>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"
#include "zupkg/fund/io/_Base64Coder.hpp"

namespace zupkg::fund::io {

namespace {
// Number arrays become text that starts with their count, and that text is read back through a
// tokenizer. The int and the real forms share one template, which checks the count and sets the
// blanks; only the function that appends a single value differs. The overloads that take a
// reference or no count all end in the pointer form. Base64 work is passed on to the coder, and
// the keyed-entry hook ignores its arguments.
void appendDecimal(std::string& out, int64_t v) {
    // The longest 64-bit decimal takes 20 characters with its sign, so the conversion cannot run
    // out of room and its error code needs no test.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

template <class T, class Append>
std::string countAndValues(int32_t count, const std::vector<T>* values, Append append) {
    // Absent values give "0" whatever the count says, so the dereference in the loop is never
    // reached without an array.
    if (count == 0 || values == nullptr) return "0";
    // The sign is tested first because a cast of -1 to size_t would give a huge number and raise
    // the failure; a negative count passes on to a loop that runs zero times.
    if (count > 0 && static_cast<size_t>(count) > values->size())
        throw jsem::IndexError("count " + std::to_string(count) + " exceeds the " +
                               std::to_string(values->size()) + " values given");
    std::string out;
    appendDecimal(out, count);
    out += ' ';
    for (int32_t i = 0; i < count; ++i) {
        out += ' ';
        append(out, (*values)[static_cast<size_t>(i)]);
    }
    return out;
}

void appendInt(std::string& out, int32_t v) {
    appendDecimal(out, v);
}
void appendReal(std::string& out, double v) {
    out += jsem::numberText(v);
}
} // namespace

std::string ZuIOMacro::toIntString(int32_t count, const std::vector<int32_t>* values) {
    return countAndValues(count, values, appendInt);
}

std::string ZuIOMacro::toIntString(int32_t count, const std::vector<int32_t>& values) {
    return toIntString(count, &values);
}

std::string ZuIOMacro::toIntString(const std::vector<int32_t>& values) {
    return toIntString(static_cast<int32_t>(values.size()), &values);
}

std::string ZuIOMacro::toDoubleString(int32_t count, const std::vector<double>* values) {
    return countAndValues(count, values, appendReal);
}

std::string ZuIOMacro::toDoubleString(int32_t count, const std::vector<double>& values) {
    return toDoubleString(count, &values);
}

std::string ZuIOMacro::toDoubleString(const std::vector<double>& values) {
    return toDoubleString(static_cast<int32_t>(values.size()), &values);
}

std::optional<std::vector<int32_t>> ZuIOMacro::parseInts(ZuStringTokenizer& tokenizer) {
    const int32_t count = tokenizer.nextInt();
    // The text of an empty array is "0" with no values after it, so no further token may be asked
    // for. For "2  7 9" the count takes the first token and the values the next two.
    if (count == 0) return std::nullopt;
    return tokenizer.nextInts(count);
}

std::optional<std::vector<double>> ZuIOMacro::parseDoubles(ZuStringTokenizer& tokenizer) {
    const int32_t count = tokenizer.nextInt();
    if (count == 0) return std::nullopt;
    return tokenizer.nextDoubles(count);
}

std::string ZuIOMacro::encodeBase64(const std::vector<uint8_t>& bytes) {
    return _Base64Coder::encodeLines(bytes);
}

std::vector<uint8_t> ZuIOMacro::decodeBase64(std::string_view text) {
    return _Base64Coder::decodeLines(text);
}

jsem::ObjectRef ZuIOMacro::parse(ZuStringTokenizer& tokenizer, const jsem::ObjectRef& map,
                                 const jsem::ObjectRef& key, const jsem::ObjectRef& value) {
    (void)tokenizer;
    (void)map;
    (void)key;
    (void)value;
    return nullptr;
}

} // namespace zupkg::fund::io
