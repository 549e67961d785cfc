// Regular expressions with the platform's syntax and semantics, over PCRE2.
//
// Patterns are UTF-8 and matched in UTF mode; character offsets are byte
// offsets. Where PCRE2 differs from the platform the pattern is rewritten
// before compiling: "." outside a class excludes exactly LF, CR, U+0085,
// U+2028 and U+2029 (unless DOTALL is in effect), and \s / \S are exactly
// the six ASCII blanks space, tab, LF, VT, FF, CR and their complement.
// \w and \d stay ASCII; "$", "\Z" and the multi-line "^" and "$" know the
// platform's line ends (LF, CR, CR LF, U+0085, U+2028, U+2029). "(?i)" leaves
// non-ASCII letters written in the pattern unfolded, as the platform does;
// inside classes and through escapes PCRE2 still folds them, and it also
// folds a few non-ASCII letters onto ASCII ones (the Kelvin sign onto k).
//
// Compiled patterns are immutable, shared and cached by pattern text; they
// may be used from any number of threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jsem {

// The groups of one match, as byte offsets into the searched text. Holds a
// few groups without allocating.
class Match {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The pattern's groups plus group 0 (the whole match); 0 before any match.
    int groupSlots() const { return slots_; }
    // Whether group g took part in the match (IndexError for a group the
    // pattern does not have).
    bool matched(int g) const;
    // Start and end of group g, npos when it did not take part.
    size_t start(int g = 0) const;
    size_t end(int g = 0) const;
    // The text of group g within `subject` (the text that was searched); an
    // empty view when the group did not take part.
    std::string_view group(std::string_view subject, int g = 0) const;

private:
    friend class Regex;
    friend class LineScanner;
    static constexpr int kInlineSlots = 10;

    // Inline: the cell scanners call these for every cell.
    void reset(int count) {
        slots_ = count;
        if (count > kInlineSlots) {
            resetHeap(count);
            return;
        }
        if (!heap_.empty()) heap_.clear();
        for (int i = 0; i < 2 * count; ++i)
            inline_[i] = npos;
    }
    void set(int g, size_t start, size_t end) {
        size_t* d = data();
        d[2 * g] = start;
        d[2 * g + 1] = end;
    }
    void resetHeap(int count);
    size_t* data() { return heap_.empty() ? inline_.data() : heap_.data(); }
    const size_t* data() const { return heap_.empty() ? inline_.data() : heap_.data(); }
    void checkGroup(int g) const;

    std::array<size_t, 2 * kInlineSlots> inline_{};
    std::vector<size_t> heap_;
    int slots_ = 0;
};

class Regex {
    struct Private {};

public:
    // The compiled form of `pattern`, shared process-wide by pattern text. A
    // bad pattern raises InvalidArgument with PCRE2's message, the offset and
    // the pattern.
    static std::shared_ptr<const Regex> compile(std::string_view pattern);

    Regex(Private, std::string pattern);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    const std::string& pattern() const { return pattern_; }
    int groupCount() const { return groupCount_; }

    // Whether the whole text matches.
    bool matches(std::string_view text) const;
    bool matches(std::string_view text, Match& m) const;

    // The first match starting at or after byte offset `start`. Text before
    // `start` is visible to lookbehind; "^" does not match at `start` > 0.
    bool find(std::string_view text, size_t start, Match& m) const;
    // The same within [start, end): the text beyond `end` does not exist for
    // the search.
    bool find(std::string_view text, size_t start, size_t end, Match& m) const;
    // As above for a text already known to be valid UTF-8 (skips the check).
    bool findInChecked(std::string_view text, size_t start, size_t end, Match& m) const;

    // The text cut at each match, as the platform's split: limit > 0 gives at
    // most `limit` pieces (the last holds the rest); limit 0 gives all pieces
    // and drops trailing empty ones; limit < 0 keeps them. A zero-width match
    // at the start gives no leading empty piece; no match gives the text.
    std::vector<std::string> split(std::string_view text, int limit = 0) const;

    // Every match replaced by `replacement`, in which $n and ${name} stand
    // for a group's text (empty when it did not take part) and a backslash
    // takes the next character literally. A bad reference raises
    // InvalidArgument, a group the pattern lacks IndexError.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    struct Code;
    bool run(bool whole, std::string_view subject, size_t start, uint32_t options, Match& m) const;
    // The platform matcher's next search after a match that ended at `from`:
    // after an empty match it starts one character later, so the same empty
    // match never repeats. The text must be checked UTF-8.
    bool findNext(std::string_view text, size_t from, bool lastWasEmpty, Match& m) const;
    void appendReplacement(std::string& out, std::string_view text, std::string_view replacement,
                           const Match& m) const;

    std::string pattern_;
    std::unique_ptr<Code> code_;
    int groupCount_ = 0;
};

// Whether the whole text matches the (cached) pattern.
bool regexMatches(std::string_view pattern, std::string_view text);

} // namespace jsem
