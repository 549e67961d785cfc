// The tokenizer over a whole text: words and numbers cut by a delimiter set,
// some delimiters returned as one-character tokens, line reads and one step
// of push-back.
//
// Positions are character positions (UTF-16 units); tokens come back as UTF-8.
// A read that reaches the end of the text reports the index failure of the
// character read there through ZuDebug::handleException (once per read) and
// sees a NUL; a NUL inside the text therefore also ends every read, and
// callers stop on a token read that returns none rather than on
// hasMoreTokens().
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Object.hpp"
#include "jsem/Reader.hpp"

namespace zupkg::fund::io {

class ZuStringTokenizer {
public:
    virtual ~ZuStringTokenizer() = default;

    // The first character of the delimiter set.
    virtual char16_t delimitChar() const = 0;
    // Kind 0: the delimiter set; any other kind: the to-be-token set.
    virtual std::optional<std::string> getDelimits(int32_t kind) const = 0;
    virtual bool hasMoreTokens() const = 0;
    // Whether the text starts with a carriage return or a line feed.
    virtual bool isLineSeparator(const std::optional<std::string>& text) const = 0;
    virtual double nextDouble() = 0;
    virtual std::vector<double> nextDoubles(int32_t count) = 0;
    virtual int32_t nextInt() = 0;
    virtual std::vector<int32_t> nextInts(int32_t count) = 0;
    virtual std::optional<std::string> nextLine() = 0;
    virtual int64_t nextLong() = 0;
    virtual std::string nextSpecifiedWord(const std::optional<std::string>& expected) = 0;
    // The next token under the given sets; the tokenizer's own sets stay.
    virtual std::optional<std::string> nextToken(const std::optional<std::string>& delimits,
                                                 const std::optional<std::string>& delimitsToBeToken) = 0;
    virtual std::optional<std::string> nextWord() = 0;
    virtual void pushBack() = 0;
    // Replaces one of the two sets and returns the previous one.
    virtual std::optional<std::string> setDelimits(int32_t kind, const std::optional<std::string>& text) = 0;

    // The enumeration of words.
    virtual bool hasMoreElements() const = 0;
    virtual std::optional<std::string> nextElement() = 0;
};

class ZuStringTokenizerImpl : public jsem::Object, public ZuStringTokenizer {
public:
    static constexpr char16_t NULL_CHAR = u'\0';
    // The platform's line separator, as ZuIOMacro::LSEP.
    static inline const std::string LSEP = "\n";
    // Copied by the constructors that take no sets.
    static inline std::string DEFAULT_DELIMITS = " \t" + LSEP;
    static constexpr int32_t DEFAULT_BUFFER_SIZE = 1024;

    explicit ZuStringTokenizerImpl(std::string_view text);
    explicit ZuStringTokenizerImpl(const char* text) : ZuStringTokenizerImpl(std::string_view(text)) {}
    explicit ZuStringTokenizerImpl(const std::string& text) : ZuStringTokenizerImpl(std::string_view(text)) {}
    ZuStringTokenizerImpl(std::string_view text, const std::optional<std::string>& delimits,
                          const std::optional<std::string>& delimitsToBeToken);
    // The whole file, read as UTF-8; FileNotFound when it cannot be opened.
    explicit ZuStringTokenizerImpl(const std::filesystem::path& file);
    // The rest of the stream, decoded as UTF-8; the stream stays open.
    explicit ZuStringTokenizerImpl(jsem::InputStream& stream);
    ZuStringTokenizerImpl(jsem::InputStream& stream, const std::optional<std::string>& delimits,
                          const std::optional<std::string>& delimitsToBeToken);
    // The rest of the source, read bufferSize characters at a time; the
    // source stays open. A bufferSize below 1 is an invalid argument.
    explicit ZuStringTokenizerImpl(jsem::Reader& source);
    ZuStringTokenizerImpl(jsem::Reader& source, const std::optional<std::string>& delimits,
                          const std::optional<std::string>& delimitsToBeToken);
    ZuStringTokenizerImpl(jsem::Reader& source, int32_t bufferSize,
                          const std::optional<std::string>& delimits,
                          const std::optional<std::string>& delimitsToBeToken);

    // The character at index; outside the text NUL, after reporting the
    // index failure through ZuDebug::handleException.
    char16_t charAt(int32_t index) const;
    char16_t delimitChar() const override;
    std::optional<std::string> getDelimits(int32_t kind) const override;
    bool hasMoreElements() const override { return hasMoreTokens(); }
    bool hasMoreTokens() const override { return _tokenStartIdx < length(); }
    bool isLineSeparator(const std::optional<std::string>& text) const override;
    // True for exactly "true" or "TRUE"; NullReference when no word is left.
    bool nextBoolean();
    // NumberFormatError for a malformed word, NullReference when none is left.
    double nextDouble() override;
    std::vector<double> nextDoubles(int32_t count) override;
    std::optional<std::string> nextElement() override { return nextWord(); }
    // A plain decimal integer; NumberFormatError otherwise, no word included.
    int32_t nextInt() override;
    std::vector<int32_t> nextInts(int32_t count) override;
    // The rest of the line with the separator character that ends it.
    std::optional<std::string> nextLine() override;
    int64_t nextLong() override;
    // The next word when it equals expected; ZuInvalidTokenException otherwise.
    std::string nextSpecifiedWord(const std::optional<std::string>& expected) override;
    std::optional<std::string> nextToken(const std::optional<std::string>& delimits,
                                         const std::optional<std::string>& delimitsToBeToken) override;
    std::optional<std::string> nextWord() override;
    void pushBack() override { _tokenStartIdx = _reservedTokenStartIdx; }
    std::optional<std::string> setDelimits(int32_t kind, const std::optional<std::string>& text) override;

    // The character position the next read starts at; below the text's
    // length after a read that stopped at a NUL inside it.
    int32_t position() const { return _tokenStartIdx; }

    // Whether text is given, not empty, and holds the character.
    static bool includes(const std::optional<std::string>& text, char16_t character);

    // Five lines: the text, the read position, the two sets and the push-back position.
    std::string toString() const override;

private:
    // A character set with a quick test for ASCII members.
    class CharSet {
    public:
        CharSet() = default;
        explicit CharSet(const std::optional<std::string>& text);
        bool empty() const { return chars_.empty(); }
        char16_t first() const { return chars_.front(); }
        bool has(char16_t c) const {
            if (c < 128) return (ascii_[c >> 6] >> (c & 63)) & 1u;
            return chars_.find(c) != std::u16string::npos;
        }

    private:
        std::u16string chars_;
        std::array<uint64_t, 2> ascii_{};
    };

    void setText(std::string_view text);
    void readSource(jsem::Reader& source, int32_t bufferSize);
    int32_t length() const { return static_cast<int32_t>(_strBuf.size()); }
    void reserveTokenStartIdx() { _reservedTokenStartIdx = _tokenStartIdx; }
    // Steps of a token read after the push-back position is saved; the token
    // is a view into the text, empty for none.
    std::u16string_view extractNextTokenBy(const CharSet& delimits, const CharSet& delimitsToBeToken);
    std::u16string_view readWord();
    void reportReadPastEnd(int32_t index) const;

    std::u16string _strBuf;
    std::optional<std::string> _delimits;
    std::optional<std::string> _delimitsToBeToken;
    CharSet delimitSet_;
    CharSet toBeTokenSet_;
    int32_t _tokenStartIdx = 0;
    int32_t _reservedTokenStartIdx = 0;
};

} // namespace zupkg::fund::io
