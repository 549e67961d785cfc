/*
 * Keeps words as boxed strings in an object line and turns that line into text and back. An absent
 * word is boxed as a null reference, so an empty slot and a missing word are the same thing on the
 * way in and out. toString and parse read the static delimiter when they run, so setDelimit also
 * changes the text form of lines that already exist.
 */
#include "zupkg/fund/oline3/ZuWordLine.hpp"

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"

namespace zupkg::fund::oline3 {

namespace {
jsem::ObjectRef boxWord(const std::optional<std::string>& word) {
    return word ? jsem::box(*word) : jsem::ObjectRef();
}

std::optional<std::string> unboxWord(const jsem::ObjectRef& value) {
    if (!value) return std::nullopt;
    return jsem::as<jsem::String>(value).value();
}
} // namespace

std::string ZuWordLine::delimitText() {
    return jsem::fromUtf16(std::u16string_view(&_delimitForToString, 1));
}

ZuWordLine::ZuWordLine(const std::vector<std::optional<std::string>>& words) {
    for (const auto& w : words)
        _words.add(boxWord(w));
}

std::optional<std::string> ZuWordLine::wordAt(int32_t index) const {
    return unboxWord(_words.get(index));
}

std::optional<std::string> ZuWordLine::set(int32_t index, const std::optional<std::string>& word) {
    return unboxWord(_words.set(index, boxWord(word)));
}

bool ZuWordLine::addUnique(const std::optional<std::string>& word) {
    return _words.addUnique(boxWord(word));
}

int32_t ZuWordLine::indexOf(const std::optional<std::string>& word) const {
    // An absent word is not searched for, even when the line has empty slots.
    if (!word) return UNDEF_INDEX;
    const int32_t n = _words.size();
    for (int32_t i = 0; i < n; ++i) {
        const jsem::ObjectRef slot = _words.get(i);
        if (slot && jsem::as<jsem::String>(slot).value() == *word) return i;
    }
    return UNDEF_INDEX;
}

char16_t ZuWordLine::setDelimit(char16_t character) {
    const char16_t previous = _delimitForToString;
    _delimitForToString = character;
    return previous;
}

std::string ZuWordLine::toString() const {
    const std::string delimit = delimitText();
    const int32_t n = _words.size();
    // With the default space, the words a, none, c give "3 a null c"; a line without words gives
    // "0 ", the count and its delimiter.
    std::string out = std::to_string(n) + delimit;
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0) out += delimit;
        out += wordAt(i).value_or("null");
    }
    return out;
}

void ZuWordLine::parse(io::ZuStringTokenizer& tokenizer) {
    const std::string d = tokenizer.getDelimits(0).value_or("") + delimitText();
    const std::optional<std::string> t = tokenizer.getDelimits(1);
    const std::optional<std::string> count = tokenizer.nextToken(d, t);
    if (!count) throw jsem::NumberFormatError("no word count left in the text");
    const int32_t n = jsem::parseIntOrThrow(*count);
    // Where nextToken yields none, the slot is stored empty; a count of 0 or below stores nothing.
    for (int32_t i = 0; i < n; ++i)
        set(i, tokenizer.nextToken(d, t));
}

} // namespace zupkg::fund::oline3
