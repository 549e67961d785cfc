/*
 * Translates a pattern from the platform's syntax into PCRE2's, compiles the result and runs
 * matches with it. Regex::compile serves patterns from a process-wide cache; on a miss the
 * constructor checks the UTF-8, lets Translator rewrite the text and compiles that text twice, for
 * searching and for whole matches. The matching calls all end in Regex::run, which borrows the
 * calling thread's PCRE2 buffers and copies the group offsets into the caller's Match. split and
 * replaceAll check their text once, then step through it with findNext, which skips PCRE2's own
 * check.
 */
#include "jsem/Regex.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "jsem/Failure.hpp"
#include "jsem/Utf16.hpp"

// pcre2.h serves three code-unit widths and must be told which one before it
// is included; we match UTF-8 only.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace jsem {

// ---------------------------------------------------------------------------
// Match

void Match::resetHeap(int count) {
    // Reached from reset() when the count exceeds the inline slots. A non-empty heap_ is what
    // makes data() choose it over inline_, so it must be filled here before set() writes any
    // offsets.
    heap_.assign(2 * static_cast<size_t>(count), npos);
}

// Before any match slots_ is 0, so even group 0 is refused. The message leaves group 0 out of its
// count, and the max keeps that count from showing as -1.
void Match::checkGroup(int g) const {
    if (g < 0 || g >= slots_) {
        throw IndexError("No group " + std::to_string(g) + " (the match has " +
                         std::to_string(std::max(slots_ - 1, 0)) + " groups)");
    }
}

bool Match::matched(int g) const {
    checkGroup(g);
    return data()[2 * g] != npos;
}

size_t Match::start(int g) const {
    checkGroup(g);
    return data()[2 * g];
}

size_t Match::end(int g) const {
    checkGroup(g);
    return data()[2 * g + 1];
}

std::string_view Match::group(std::string_view subject, int g) const {
    checkGroup(g);
    const size_t s = data()[2 * g];
    const size_t e = data()[2 * g + 1];
    // This test must come before the length check: a group that took no part has npos as its end
    // too, which would look like an end beyond the text.
    if (s == npos) return {};
    if (e > subject.size()) {
        throw IndexError("group " + std::to_string(g) + " ends at " + std::to_string(e) +
                         ", beyond the text of length " + std::to_string(subject.size()));
    }
    // The view points into `subject`, so it lives no longer than that text does.
    return subject.substr(s, e - s);
}

namespace {

// ---------------------------------------------------------------------------
// Pattern translation

// The characters the platform's "." does not match, and its line ends.
constexpr std::string_view kDotClass = R"([^\n\r\x{85}\x{2028}\x{2029}])";
constexpr std::string_view kUnixDotClass = R"([^\n])";
constexpr std::string_view kBlankClass = R"([\x09-\x0D\x20])";
constexpr std::string_view kNonBlankClass = R"([^\x09-\x0D\x20])";
// The same sets as bare member lists, without brackets, so that they can be spliced into a class
// the pattern has already opened. The second one spells out the complement as ranges because a
// negated class cannot be nested there.
constexpr std::string_view kBlankMembers = R"(\x09-\x0D\x20)";
constexpr std::string_view kNonBlankMembers = R"(\x00-\x08\x0E-\x1F\x21-\x{10FFFF})";
// End of input, or before a line end that closes it ("$" and "\Z").
constexpr std::string_view kEndOfInput =
    R"((?:\z|(?=[\r\x{85}\x{2028}\x{2029}]\z)|(?<!\r)(?=\n\z)|(?=\r\n\z)))";
// Multi-line "$": before any line end, never between CR and LF.
constexpr std::string_view kEndOfLine = R"((?:\z|(?=[\r\x{85}\x{2028}\x{2029}])|(?<!\r)(?=\n)))";
// Multi-line "^": at the start, or after a line end that is not the last
// character (and not between CR and LF).
constexpr std::string_view kStartOfLine = R"((?:\A|(?<=[\n\x{85}\x{2028}\x{2029}]|\r(?!\n))(?!\z)))";

// The options in effect at one level of group nesting; the defaults are those of a pattern that
// sets none.
struct Flags {
    bool dotAll = false;
    bool multiLine = false;
    bool unixLines = false;
    bool extended = false;
    bool caseless = false;
};

// A single left-to-right pass over the pattern. The top of stack_ holds the options in effect at
// pos_, and origin_ gets one entry for each byte added to out_, so an offset in the translation
// can be traced back. It serves one run(), which moves the result out.
class Translator {
public:
    explicit Translator(std::string_view pattern) : in_(pattern) {}

    std::string run() {
        stack_.push_back(Flags{});
        while (pos_ < in_.size())
            step();
        // One entry past the last byte, so that an error reported at the very end of the
        // translation maps to the end of the pattern.
        origin_.push_back(in_.size());
        return std::move(out_);
    }

    // The offset in the source pattern of a byte of the translation.
    size_t originOf(size_t translated) const {
        return translated < origin_.size() ? origin_[translated] : in_.size();
    }

private:
    // Maps all of the emitted bytes to the one source offset and leaves pos_ alone; the caller
    // moves past the source it has replaced.
    void emit(std::string_view text, size_t from) {
        out_.append(text);
        origin_.insert(origin_.end(), text.size(), from);
    }
    // Copies n source bytes unchanged.
    void copy(size_t n) {
        // Callers may ask for more than is left, as with a pattern that ends in "(?".
        n = std::min(n, in_.size() - pos_);
        for (size_t i = 0; i < n; ++i) {
            out_.push_back(in_[pos_ + i]);
            origin_.push_back(pos_ + i);
        }
        pos_ += n;
    }
    size_t codePointLength(size_t at) const {
        size_t i = at;
        decodeCodePoint(in_, i);
        return i - at;
    }
    bool at(size_t i, char c) const { return i < in_.size() && in_[i] == c; }
    Flags& flags() { return stack_.back(); }

    // Each branch has to advance pos_, or run() would never end. What is not rewritten is copied
    // by whole characters for PCRE2 to interpret or reject.
    void step() {
        const char c = in_[pos_];
        if (c == '\\') {
            escapeOutsideClass();
        } else if (c == '[') {
            characterClass();
        } else if (c == '(') {
            openGroup();
        } else if (c == ')') {
            // The bottom entry stays even for an unmatched ")", since flags() needs something to
            // read; the parenthesis itself is still copied and PCRE2 reports it.
            if (stack_.size() > 1) stack_.pop_back();
            copy(1);
        } else if (c == '.') {
            // The plain "." relies on the "s" option having been passed on to PCRE2 by
            // openGroup(). With unixLines on, "$" and "^" are likewise copied as they stand and
            // follow the "m" passed on.
            emit(flags().dotAll ? "." : flags().unixLines ? kUnixDotClass : kDotClass, pos_);
            ++pos_;
        } else if (c == '$' && !flags().unixLines) {
            emit(flags().multiLine ? kEndOfLine : kEndOfInput, pos_);
            ++pos_;
        } else if (c == '^' && flags().multiLine && !flags().unixLines) {
            emit(kStartOfLine, pos_);
            ++pos_;
        } else if (c == '#' && flags().extended) {
            // A comment runs to the end of the line; nothing in it is syntax.
            size_t n = 0;
            while (pos_ + n < in_.size() && in_[pos_ + n] != '\n')
                ++n;
            // The line feed is left for the next step, which copies it as an ordinary character.
            // Copying the comment whole keeps a "(" or "[" inside it from disturbing stack_ or
            // opening a class.
            copy(n);
        } else if (flags().caseless && static_cast<unsigned char>(c) >= 0x80) {
            // The platform folds ASCII letters only; PCRE2 in UTF mode would
            // fold this letter too.
            emit("(?-i:", pos_);
            // The wrapper is a single atom, so a quantifier that follows still applies to the
            // letter: under (?i), "é+" becomes "(?-i:é)+".
            copy(codePointLength(pos_));
            emit(")", pos_);
        } else {
            copy(codePointLength(pos_));
        }
    }

    // \Q...\E: copied whole, PCRE2 reads it as we do.
    void quoted() {
        // Without a closing \E the quotation runs to the end of the pattern.
        const size_t close = in_.find("\\E", pos_ + 2);
        copy(close == std::string_view::npos ? in_.size() - pos_ : close + 2 - pos_);
    }

    // \uXXXX (and a surrogate pair of two) as \x{...}, which PCRE2 reads.
    bool unicodeEscape() {
        // Reads exactly four hex digits at i, and fails if fewer remain or one is not a hex digit.
        // When the first group fails, unicodeEscape() returns false with nothing consumed, and the
        // caller copies the escape unchanged.
        auto hex4 = [&](size_t i, uint32_t& v) {
            if (i + 4 > in_.size()) return false;
            v = 0;
            for (size_t k = i; k < i + 4; ++k) {
                const char h = in_[k];
                const int d = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
                if (d < 0) return false;
                v = v * 16 + static_cast<uint32_t>(d);
            }
            return true;
        };
        uint32_t v = 0;
        if (!hex4(pos_ + 2, v)) return false;
        size_t used = 6;
        uint32_t low = 0;
        if (v >= 0xD800 && v < 0xDC00 && at(pos_ + 6, '\\') && at(pos_ + 7, 'u') && hex4(pos_ + 8, low) &&
            low >= 0xDC00 && low < 0xE000) {
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
            used = 12;
        }
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string text = "\\x{";
        bool started = false;
        // Six hex digits from the top down cover values up to 10FFFF. Leading zeros are dropped,
        // but the last digit is written regardless, so 0 gives \x{0} and 0x0041 gives \x{41}.
        for (int shift = 20; shift >= 0; shift -= 4) {
            const uint32_t d = (v >> shift) & 0xF;
            if (d != 0 || started || shift == 0) {
                text.push_back(kDigits[d]);
                started = true;
            }
        }
        text.push_back('}');
        emit(text, pos_);
        pos_ += used;
        return true;
    }

    // Consumes the backslash together with what it escapes, so that an escaped "(", "[" or "$"
    // never reaches step() as syntax.
    void escapeOutsideClass() {
        if (pos_ + 1 >= in_.size()) {
            copy(1); // a trailing backslash: PCRE2 reports it
            return;
        }
        const char e = in_[pos_ + 1];
        if (e == 'Q') {
            quoted();
        } else if (e == 's') {
            emit(kBlankClass, pos_);
            pos_ += 2;
        } else if (e == 'S') {
            emit(kNonBlankClass, pos_);
            pos_ += 2;
        } else if (e == 'Z') {
            emit(flags().unixLines ? std::string_view(R"((?=\n?\z))") : kEndOfInput, pos_);
            pos_ += 2;
        } else if (e == 'u' && unicodeEscape()) {
            // written as \x{...}
        } else if (e == 'c') {
            // \c takes the character after it as its operand, so that one is copied here too;
            // otherwise "\c(" would seem to open a group.
            copy(2);
            if (pos_ < in_.size()) copy(codePointLength(pos_));
        } else {
            copy(1);
            copy(codePointLength(pos_));
        }
    }

    // Runs up to the closing "]", or to the end of the pattern if there is none. Characters such
    // as ".", "$", "(" and "#" are plain members here and must not go through step().
    void characterClass() {
        copy(1); // [
        if (at(pos_, '^')) copy(1);
        if (at(pos_, ']')) copy(1); // a leading ] is a member
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == ']') {
                copy(1);
                return;
            }
            if (c == '[' && at(pos_ + 1, ':')) {
                // A POSIX name is copied in one piece so that the "]" of its ":]" does not end the
                // class, as in [[:alpha:]_].
                const size_t close = in_.find(":]", pos_ + 2);
                if (close != std::string_view::npos) {
                    copy(close + 2 - pos_);
                    continue;
                }
            }
            if (c != '\\' || pos_ + 1 >= in_.size()) {
                copy(codePointLength(pos_));
                continue;
            }
            const char e = in_[pos_ + 1];
            if (e == 'Q') {
                quoted();
            } else if (e == 's' || e == 'S') {
                emit(e == 's' ? kBlankMembers : kNonBlankMembers, pos_);
                pos_ += 2;
                // A "-" after a set is a member, not a range over its last
                // character.
                if (at(pos_, '-') && !at(pos_ + 1, ']')) {
                    // [\s-z] becomes [\x09-\x0D\x20\-z]. Unescaped, the hyphen would make a range
                    // from \x20 to z.
                    emit("\\-", pos_);
                    ++pos_;
                }
            } else if (e == 'u' && unicodeEscape()) {
                // written as \x{...}
            } else if (e == 'c') {
                copy(2);
                if (pos_ < in_.size()) copy(codePointLength(pos_));
            } else {
                copy(1);
                copy(codePointLength(pos_));
            }
        }
    }

    // Keeps stack_ in step with the parentheses: each form whose ")" is left for step() to see
    // pushes an entry, and the forms consumed here up to their ")" push none.
    void openGroup() {
        if (!at(pos_ + 1, '?')) {
            // The group starts with a copy of the current options, so an option set inside it ends
            // with its ")".
            stack_.push_back(flags());
            copy(1);
            return;
        }
        if (at(pos_ + 2, '#')) {
            // The comment ends at the first ")", which is copied here, so nothing is pushed for
            // it.
            const size_t close = in_.find(')', pos_);
            copy(close == std::string_view::npos ? in_.size() - pos_ : close + 1 - pos_);
            return;
        }
        // An option setting: (?flags) or (?flags:...).
        size_t i = pos_ + 2;
        while (i < in_.size() &&
               (std::isalpha(static_cast<unsigned char>(in_[i])) || in_[i] == '-' || in_[i] == '^'))
            ++i;
        if (i == pos_ + 2 || !(at(i, ')') || at(i, ':'))) {
            // Not an option setting but a lookaround, a named group or the like. Only "(?" is
            // copied; the rest passes through step() as ordinary text, and the group still needs
            // its own entry for the ")" to pop.
            stack_.push_back(flags());
            copy(2);
            return;
        }
        // `changed` is the state this class tracks and `kept` is the text PCRE2 will see. They
        // differ where a letter is dropped: "(?id-m:" turns caseless and unixLines on and
        // multiLine off, but is written as "(?i-m:".
        Flags changed = flags();
        std::string kept = "(?";
        bool on = true;
        for (size_t k = pos_ + 2; k < i; ++k) {
            const char f = in_[k];
            switch (f) {
            case '-':
                on = false;
                kept.push_back(f);
                continue;
            case '^':
                // "^" drops back to the defaults in both places, and letters after it are applied
                // on top.
                changed = Flags{};
                kept.push_back(f);
                continue;
            case 's':
                changed.dotAll = on;
                break;
            case 'm':
                changed.multiLine = on;
                break;
            case 'x':
                changed.extended = on;
                break;
            case 'i':
                changed.caseless = on;
                break;
            case 'd':
                changed.unixLines = on;
                continue; // ours alone
            case 'u':
                continue; // PCRE2 folds every case already
            case 'U':
                throw InvalidArgument("Unsupported flag U (Unicode character classes) at index " +
                                      std::to_string(k) + " in the regular expression \"" + std::string(in_) +
                                      "\"");
            default:
                // A letter not tracked here goes through unchanged, and PCRE2 decides whether it
                // is valid.
                break;
            }
            kept.push_back(f);
        }
        const bool scoped = at(i, ':');
        // With ":" a new group opens, and its ")" will pop the entry. With ")" the current entry
        // is changed in place, so the options last until the enclosing group closes.
        if (scoped) {
            stack_.push_back(changed);
            kept.push_back(':');
        } else {
            flags() = changed;
            kept.push_back(')');
        }
        // Dropped letters can leave an empty setting: "(?d)" shrinks to "(?)" and disappears,
        // while "(?-d:" must remain a group and becomes "(?:", since its ")" is still to come.
        if (kept == "(?)" || kept == "(?-)") kept.clear();
        if (kept == "(?:" || kept == "(?-:") kept = "(?:";
        emit(kept, pos_);
        pos_ = i + 1;
    }

    // A view only: the pattern must outlive the translator, including any later originOf().
    std::string_view in_;
    size_t pos_ = 0;
    std::string out_;
    std::vector<size_t> origin_;
    std::vector<Flags> stack_;
};

std::string pcre2Message(int code) {
    PCRE2_UCHAR buffer[256];
    // The size counts code units, which at width 8 are bytes. A negative result means an unknown
    // code or a message that does not fit.
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0) return "PCRE2 error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

// The first malformed byte of a text, or npos.
size_t firstMalformed(std::string_view text) {
    // The whole-text check settles the usual case; the slower walk by characters is there to find
    // the offset to report.
    if (isValidUtf8(text)) return std::string_view::npos;
    size_t i = 0;
    while (i < text.size()) {
        const size_t at = i;
        bool malformed = false;
        decodeCodePoint(text, i, &malformed);
        if (malformed) return at;
    }
    return std::string_view::npos;
}

void requireUtf8(std::string_view text) {
    const size_t bad = firstMalformed(text);
    if (bad != std::string_view::npos) {
        throw InvalidArgument("text is not valid UTF-8 at byte offset " + std::to_string(bad));
    }
}

// Per-thread match state: a match data block large enough for every pattern
// seen so far and a JIT stack that grows on demand, so matching allocates
// nothing once warm and threads never share a block.
class ThreadMatchState {
public:
    // Failing to get the context or the JIT stack is tolerated, because PCRE2 accepts a null
    // context and then uses its defaults. The stack starts at 32 KiB and may grow to 16 MiB.
    ThreadMatchState() {
        context_ = pcre2_match_context_create(nullptr);
        jitStack_ = pcre2_jit_stack_create(32 * 1024, 16 * 1024 * 1024, nullptr);
        if (context_ != nullptr && jitStack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jitStack_);
    }
    ~ThreadMatchState() {
        if (data_ != nullptr) pcre2_match_data_free(data_);
        if (jitStack_ != nullptr) pcre2_jit_stack_free(jitStack_);
        if (context_ != nullptr) pcre2_match_context_free(context_);
    }
    ThreadMatchState(const ThreadMatchState&) = delete;
    ThreadMatchState& operator=(const ThreadMatchState&) = delete;

    // Returns a block with room for at least `pairs` offset pairs, and never fewer than 16. A
    // larger request replaces the block, so the pointer must not be held across calls. After a
    // failed allocation data_ is null, and the next call tries again.
    pcre2_match_data* data(uint32_t pairs) {
        if (data_ == nullptr || pairs_ < pairs) {
            if (data_ != nullptr) pcre2_match_data_free(data_);
            pairs_ = std::max<uint32_t>(pairs, 16);
            data_ = pcre2_match_data_create(pairs_, nullptr);
            if (data_ == nullptr) throw std::bad_alloc();
        }
        return data_;
    }
    pcre2_match_context* context() const { return context_; }

private:
    pcre2_match_data* data_ = nullptr;
    uint32_t pairs_ = 0;
    pcre2_match_context* context_ = nullptr;
    pcre2_jit_stack* jitStack_ = nullptr;
};

// Created at a thread's first match and freed when that thread ends.
ThreadMatchState& threadState() {
    thread_local ThreadMatchState state;
    return state;
}

struct CodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

} // namespace

// ---------------------------------------------------------------------------
// Regex

// Two compiled forms: one for searches, one anchored at both ends for whole
// matches (JIT code cannot take the end anchor as a match-time option).
struct Regex::Code {
    CodePtr search;
    CodePtr whole;
};

std::shared_ptr<const Regex> Regex::compile(std::string_view pattern) {
    // Looked up by the pattern's view, so a cached pattern costs no copy;
    // compiling happens outside the lock.
    struct ViewHash {
        using is_transparent = void;
        // The transparent hash, together with std::equal_to<>, lets find() take a string_view
        // without building a std::string key.
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
    };
    struct Cache {
        std::shared_mutex lock;
        std::unordered_map<std::string, std::shared_ptr<const Regex>, ViewHash, std::equal_to<>> byPattern;
    };
    static Cache cache;
    {
        // Hits take only the shared lock, so threads using cached patterns do not hold each other
        // up.
        std::shared_lock<std::shared_mutex> reading(cache.lock);
        auto found = cache.byPattern.find(pattern);
        if (found != cache.byPattern.end()) return found->second;
    }
    // A bad pattern throws here, before anything is stored, so failures are not cached and the
    // next call compiles again. Private can be named only inside Regex, which keeps the public
    // constructor that make_shared needs from being called elsewhere.
    auto compiled = std::make_shared<const Regex>(Private{}, std::string(pattern));
    std::unique_lock<std::shared_mutex> writing(cache.lock);
    // Another thread may have got there first: keep one object per pattern.
    return cache.byPattern.try_emplace(std::string(pattern), std::move(compiled)).first->second;
}

Regex::Regex(Private, std::string pattern) : pattern_(std::move(pattern)), code_(std::make_unique<Code>()) {
    // Comes before the translation, which walks the pattern by code points and counts on
    // well-formed text.
    const size_t bad = firstMalformed(pattern_);
    if (bad != std::string_view::npos) {
        throw InvalidArgument("regular expression is not valid UTF-8 at byte offset " + std::to_string(bad));
    }
    Translator translator(pattern_);
    const std::string translated = translator.run();
    // PCRE2 reports offsets in the translated text, so they are mapped back for the message. The
    // pattern "\s(" is 3 bytes long but translates to 16, so an error at offset 16 is shown as
    // index 3.
    auto build = [&](uint32_t options) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                         PCRE2_UTF | options, &error, &offset, nullptr);
        if (code == nullptr) {
            throw InvalidArgument(pcre2Message(error) + " near index " +
                                  std::to_string(translator.originOf(offset)) +
                                  " in the regular expression \"" + pattern_ + "\"");
        }
        CodePtr owned(code);
        // Without JIT support the interpreter runs instead: same results.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        return owned;
    };
    code_->search = build(0);
    code_->whole = build(PCRE2_ANCHORED | PCRE2_ENDANCHORED);
    uint32_t captures = 0;
    // Both forms come from the same text and have the same groups, so asking one is enough. The
    // count excludes group 0, which run() adds back.
    pcre2_pattern_info(code_->search.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
    groupCount_ = static_cast<int>(captures);
}

Regex::~Regex() = default;

// The one place that calls pcre2_match. `m` is written only on success; after false or an
// exception it still holds whatever it held before.
bool Regex::run(bool whole, std::string_view subject, size_t start, uint32_t options, Match& m) const {
    ThreadMatchState& state = threadState();
    const uint32_t pairs = static_cast<uint32_t>(groupCount_) + 1;
    pcre2_match_data* data = state.data(pairs);
    const pcre2_code* code = whole ? code_->whole.get() : code_->search.get();
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                               options, data, state.context());
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) {
        // PCRE2's error codes are negative and count downwards, so ERR1 is the upper end of this
        // range and ERR21 the lower.
        if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) {
            throw InvalidArgument("text is not valid UTF-8 at byte offset " +
                                  std::to_string(pcre2_get_startchar(data)) + ": " + pcre2Message(rc));
        }
        if (rc == PCRE2_ERROR_BADUTFOFFSET) {
            throw InvalidArgument("offset " + std::to_string(start) + " is inside a UTF-8 character");
        }
        // Other failures, such as an exhausted match limit or JIT stack, are raised so that they
        // cannot pass for "no match".
        throw Failure("matching \"" + pattern_ + "\" failed: " + pcre2Message(rc));
    }
    // These offsets belong to the thread's shared block and are overwritten by its next match,
    // which is why they are copied into `m`.
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    m.reset(static_cast<int>(pairs));
    for (uint32_t g = 0; g < pairs; ++g) {
        // Groups beyond the count PCRE2 returns did not take part.
        if (static_cast<int>(g) < rc && ovector[2 * g] != PCRE2_UNSET) {
            // rc is one more than the highest group that took part. For (a)|(b) on "a" it is 2, so
            // group 2 keeps the npos from reset(); on "b" it is 3, and group 1 is skipped because
            // it is PCRE2_UNSET.
            m.set(static_cast<int>(g), ovector[2 * g], ovector[2 * g + 1]);
        }
    }
    return true;
}

bool Regex::matches(std::string_view text) const {
    Match m;
    return matches(text, m);
}

bool Regex::matches(std::string_view text, Match& m) const {
    return run(true, text, 0, 0, m);
}

bool Regex::find(std::string_view text, size_t start, Match& m) const {
    return find(text, start, text.size(), m);
}

bool Regex::find(std::string_view text, size_t start, size_t end, Match& m) const {
    if (end > text.size() || start > end) {
        throw IndexError("search range [" + std::to_string(start) + ", " + std::to_string(end) +
                         ") outside the text of length " + std::to_string(text.size()));
    }
    // Cutting off only the tail keeps the offsets in `m` valid for the full text. An empty range,
    // start == end, is allowed and can still give an empty match.
    return run(false, text.substr(0, end), start, 0, m);
}

bool Regex::findInChecked(std::string_view text, size_t start, size_t end, Match& m) const {
    if (end > text.size() || start > end) {
        throw IndexError("search range [" + std::to_string(start) + ", " + std::to_string(end) +
                         ") outside the text of length " + std::to_string(text.size()));
    }
    // With the check off, PCRE2's behaviour is undefined for malformed input, so `start` and `end`
    // must also fall on character boundaries.
    return run(false, text.substr(0, end), start, PCRE2_NO_UTF_CHECK, m);
}

bool Regex::findNext(std::string_view text, size_t from, bool lastWasEmpty, Match& m) const {
    if (lastWasEmpty) {
        // An empty match at the end of the text has nowhere to move on to, and this ends the
        // callers' loops.
        if (from >= text.size()) return false;
        size_t next = from;
        // Steps over a whole character, since a search must not start inside one when the UTF
        // check is off.
        decodeCodePoint(text, next);
        from = next;
    }
    return run(false, text, from, PCRE2_NO_UTF_CHECK, m);
}

std::vector<std::string> Regex::split(std::string_view text, int limit) const {
    requireUtf8(text);
    std::vector<std::string> pieces;
    const bool limited = limit > 0;
    size_t index = 0;
    size_t from = 0;
    bool lastWasEmpty = false;
    Match m;
    while (findNext(text, from, lastWasEmpty, m)) {
        // Updated before the `continue` below, so a skipped leading match still moves the search
        // forward.
        from = m.end();
        lastWasEmpty = m.start() == m.end();
        // Leaves room for the remainder: "a,b,c" cut at "," with limit 2 takes "a", stops at the
        // second comma and ends as "a" and "b,c". With limit 1 the first match already stops the
        // loop.
        if (!limited || pieces.size() < static_cast<size_t>(limit - 1)) {
            if (index == 0 && m.start() == 0 && m.end() == 0) continue; // no leading empty piece
            pieces.emplace_back(text.substr(index, m.start() - index));
            index = m.end();
        } else {
            break;
        }
    }
    // index is still 0 when nothing was cut: no match, limit 1, or just an empty match at the
    // start. The text is returned whole even if it is empty, so "" gives one empty piece.
    if (index == 0) return {std::string(text)};
    pieces.emplace_back(text.substr(index));
    if (limit == 0) {
        // This can empty the result: ",," cut at "," gives three empty pieces, and all of them are
        // dropped.
        while (!pieces.empty() && pieces.back().empty())
            pieces.pop_back();
    }
    return pieces;
}

void Regex::appendReplacement(std::string& out, std::string_view text, std::string_view replacement,
                              const Match& m) const {
    // Builds the exception and returns it; the caller does the throwing.
    auto bad = [&](const std::string& what) {
        return InvalidArgument(what + " in the replacement \"" + std::string(replacement) + "\"");
    };
    size_t i = 0;
    while (i < replacement.size()) {
        const char c = replacement[i];
        if (c == '\\') {
            if (++i >= replacement.size()) throw bad("character to be escaped is missing");
            const size_t from = i;
            decodeCodePoint(replacement, i);
            out.append(replacement.substr(from, i - from));
            continue;
        }
        if (c != '$') {
            // Going byte by byte is fine for UTF-8, because the bytes of a multi-byte character
            // are never equal to "$" or a backslash.
            out.push_back(c);
            ++i;
            continue;
        }
        if (++i >= replacement.size()) throw bad("Illegal group reference: group index is missing");
        int group = 0;
        if (replacement[i] == '{') {
            const size_t close = replacement.find('}', i + 1);
            if (close == std::string_view::npos) throw bad("named capturing group is missing trailing '}'");
            // The lookup wants a zero-terminated name, hence the copy.
            const std::string name(replacement.substr(i + 1, close - i - 1));
            if (name.empty()) throw bad("named capturing group has 0 length name");
            group = pcre2_substring_number_from_name(code_->search.get(),
                                                     reinterpret_cast<PCRE2_SPTR>(name.c_str()));
            if (group < 0) throw bad("No group with name {" + name + "}");
            i = close + 1;
        } else {
            const char d = replacement[i];
            if (d < '0' || d > '9') throw bad("Illegal group reference");
            group = d - '0';
            ++i;
            // The longest run of digits that still names a group.
            while (i < replacement.size() && replacement[i] >= '0' && replacement[i] <= '9') {
                // With 3 groups "$12" means group 1 followed by a literal "2"; with 12 groups it
                // means group 12. Stopping at groupCount_ also keeps a long run of digits from
                // overflowing.
                const int longer = group * 10 + (replacement[i] - '0');
                if (longer > groupCount_) break;
                group = longer;
                ++i;
            }
            // Only the first digit can fail here, as longer numbers were accepted only within the
            // count.
            if (group > groupCount_) {
                throw IndexError("No group " + std::to_string(group) + " in the replacement \"" +
                                 std::string(replacement) + "\"");
            }
        }
        if (m.matched(group)) out.append(m.group(text, group));
    }
}

// `copied` marks the end of the text already written out and `from` the place to search next.
// Replacing x* in "axb" by "-" gives "-a--b-": matches at 0, at 1 to 2, and empty ones at 2 and 3.
std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
    requireUtf8(text);
    std::string out;
    size_t copied = 0;
    size_t from = 0;
    bool lastWasEmpty = false;
    Match m;
    while (findNext(text, from, lastWasEmpty, m)) {
        out.append(text.substr(copied, m.start() - copied));
        // The replacement is parsed again for each match, so an error in it is raised only if
        // something matches.
        appendReplacement(out, text, replacement, m);
        copied = m.end();
        from = m.end();
        lastWasEmpty = m.start() == m.end();
    }
    out.append(text.substr(copied));
    return out;
}

bool regexMatches(std::string_view pattern, std::string_view text) {
    // The temporary shared_ptr keeps the Regex alive until the match is done.
    return Regex::compile(pattern)->matches(text);
}

} // namespace jsem
