// A list of words with a one-line text form: the word count, then the words,
// separated by a delimiter character shared by every word line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jsem/Object.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::io {
class ZuStringTokenizer;
}

namespace zupkg::fund::oline3 {

class ZuWordLine : public jsem::Object {
public:
    static constexpr int32_t UNDEF_INDEX = -1;

    ZuWordLine() = default;
    // Each word appended in order; an absent one leaves an empty slot.
    explicit ZuWordLine(const std::vector<std::optional<std::string>>& words);

    int32_t size() const { return _words.size(); }
    // The word, or none for an empty slot or an index beyond the storage.
    std::optional<std::string> wordAt(int32_t index) const;
    // Stores the word, growing the line, and returns the previous one.
    std::optional<std::string> set(int32_t index, const std::optional<std::string>& word);
    // Appends the word unless an equal one is present.
    bool addUnique(const std::optional<std::string>& word);
    bool addUniquely(const std::optional<std::string>& word) { return addUnique(word); }
    // The first index holding exactly this text; empty slots never match; -1 when none.
    int32_t indexOf(const std::optional<std::string>& word) const;
    bool includes(const std::optional<std::string>& word) const { return indexOf(word) != UNDEF_INDEX; }

    // Replaces the delimiter shared by all word lines; returns the previous one.
    static char16_t setDelimit(char16_t character);

    // The size, the delimiter, then the words separated by it ("null" for an
    // empty slot), with no delimiter after the last word.
    std::string toString() const override;
    // Reads the text form: a decimal count, then that many tokens stored at
    // indices 0 .. count - 1, cut by the tokenizer's delimiters and the shared
    // one. Words past the count stay; the tokenizer's own sets are untouched.
    void parse(io::ZuStringTokenizer& tokenizer);

private:
    // The shared delimiter as UTF-8 text.
    static std::string delimitText();

    static inline char16_t _delimitForToString = u' ';

    ZuSimpleObjLine _words;
};

} // namespace zupkg::fund::oline3
