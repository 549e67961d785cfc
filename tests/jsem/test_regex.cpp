// The regex layer: the platform's meaning of ".", \s, the line anchors and
// "(?i)" on top of PCRE2, whole-match against search, groups, split and
// replaceAll with the platform's rules, failures, the cache and threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"

namespace {

using jsem::Match;
using jsem::Regex;

// One whole-match check. The text is a plain C string, so a row cannot hold a zero byte.
struct WholeCase {
    const char* pattern;
    const char* text;
    bool matches;
};

// Each row checks one character against one construct; the non-ASCII blanks
// and line ends are where PCRE2's defaults differ from the platform.
const WholeCase kWholeCases[] = {
    // "." stops at exactly five line ends.
    {".", "\n", false},
    {".", "\r", false},
    {".", "\u0085", false},
    {".", "\u2028", false},
    {".", "\u2029", false},
    {".", "\x0B", true},
    {".", "\f", true},
    {".", "\x1C", true},
    {".", "\u00e9", true},
    {".", "\u3000", true},
    {".", "\U0001F600", true},
    {"a.c", "a\r\nc", false},
    // DOTALL in its inline forms, and where it ends.
    {"(?s).", "\n", true},
    {"(?s).", "\u2028", true},
    {"(?s:.)", "\r", true},
    {"(?s:a).", "a\n", false},
    {"(a(?s).).", "a\nb", true},
    {"(a(?s).).", "a\n\n", false},
    {"(?s)(?-s).", "\n", false},
    {"(?is)A.", "a\n", true},
    {"(?d).", "\r", true},
    {"(?d).", "\n", false},
    // A dot that is not the wildcard.
    {"[.]", "a", false},
    {"\\.", "a", false},
    {"\\Q.\\E", "a", false},
    {"\\Q.\\E", ".", true},
    {"\\c.", "n", true},
    {"(?#.)a", "a", true},
    // \s is the six ASCII blanks, in and out of classes.
    {"\\s", " ", true},
    {"\\s", "\t", true},
    {"\\s", "\n", true},
    {"\\s", "\x0B", true},
    {"\\s", "\f", true},
    {"\\s", "\r", true},
    {"\\s", "\u0085", false},
    {"\\s", "\u00a0", false},
    {"\\s", "\u3000", false},
    {"\\s", "\u2028", false},
    {"\\s", "\x1C", false},
    {"\\S", "\u3000", true},
    {"\\S", "\u00a0", true},
    {"\\S", "\x0B", false},
    {"[\\s,]", "\x0B", true},
    {"[\\s,]", "\u3000", false},
    {"[^\\s,]", "\u3000", true},
    {"[^\\s,]", "\x0B", false},
    {"[\\S]", "\u3000", true},
    {"[\\S]", " ", false},
    {"[^\\S]", "\x0B", true},
    {"[^\\S]", "\u00a0", false},
    {"[\\s-z]", "-", true},
    {"[\\s-z]", "a", false},
    {"[].]", "a", false},
    {"[].]", ".", true},
    {"[[:alpha:].]", ".", true},
    // \w and \d stay ASCII.
    {"\\w", "_", true},
    {"\\w", "\u00e9", false},
    {"\\d", "\u0663", false},
    {"\\d", "7", true},
    // Case folding.
    {"(?i)abc", "AbC", true},
    {"(?i)[a-c]+", "CAB", true},
    {"abc", "ABC", false},
    {"(?i)\u00e9", "\u00c9", false},
    {"(?i)x\u00e9+", "X\u00e9\u00e9", true},
    {"(?i)\u00e9(?-i)a", "\u00e9A", false},
    // \u escapes, a surrogate pair included.
    {"\\u00e9", "\u00e9", true},
    {"[\\u0041-\\u0043]", "B", true},
    {"\\uD83D\\uDE00", "\U0001F600", true},
    // A whole match tries the other alternatives.
    {"a|ab", "ab", true},
    {"(?m)\\s*#.*", "  # comment", true},
    {"(?m)\\s*#.*", "x # comment", false},
    {"(?i).*\\.gz", "FILE.GZ", true},
};

TEST(Regex, WholeMatchFollowsThePlatformSyntax) {
    for (const auto& c : kWholeCases) {
        // The compiled pattern and the one-call helper are two ways to the same answer, so each
        // row goes through both.
        EXPECT_EQ(Regex::compile(c.pattern)->matches(c.text), c.matches)
            << "pattern \"" << c.pattern << "\" on \"" << c.text << "\"";
        EXPECT_EQ(jsem::regexMatches(c.pattern, c.text), c.matches) << c.pattern;
    }
}

struct FindCase {
    const char* pattern;
    const char* text;
    size_t from;
    long start; // -1: no match
};

// "$", "\Z" and the multi-line anchors see all the platform's line ends, and
// never split a CR LF pair.
const FindCase kFindCases[] = {
    {"a$", "a\n", 0, 0},          {"a$", "a\r", 0, 0},          {"a$", "a\r\n", 0, 0},
    {"a$", "a\u0085", 0, 0},      {"a$", "a\u2029", 0, 0},      {"a$", "a\nb", 0, -1},
    {"a$", "a\n\n", 0, -1},       {"a\\Z", "a\u2028", 0, 0},    {"\\r$", "a\r\n", 0, -1},
    {"\\r\\Z", "a\r\n", 0, -1},   {"(?m)a$", "a\u2028b", 0, 0}, {"(?m)a$", "ab", 0, -1},
    {"(?m)\\r$", "\r\nb", 0, -1}, {"(?m)^b", "a\u2028b", 0, 4}, {"(?m)^b", "a\r\nb", 0, 3},
    {"(?m)^b", "a\rb", 0, 2},     {"(?m)^\\n", "a\r\n", 0, -1}, {"(?m)^", "a\n", 1, -1},
    {"(?m)^", "a\nb", 1, 2},      {"^a", "aa", 1, -1},          {"(?<=a)b", "ab", 1, 1},
    {"b", "abcb", 2, 3},          {"x*", "abc", 3, 3},
};

TEST(Regex, SearchAnchorsAndStart) {
    for (const auto& c : kFindCases) {
        Match m;
        // The start only says where the search begins; the text before it still counts. So "^a"
        // finds nothing in "aa" from 1, while "(?<=a)b" matches in "ab" from 1 because it can look
        // back at the "a".
        const bool found = Regex::compile(c.pattern)->find(c.text, c.from, m);
        // start() is unsigned, so it is converted before being compared with the -1 that marks a
        // row without a match.
        EXPECT_EQ(found ? static_cast<long>(m.start()) : -1L, c.start)
            << "pattern \"" << c.pattern << "\" from " << c.from;
    }
}

TEST(Regex, GroupsOfAMatch) {
    // On "xxbd" the second alternative matches at 2. Group 1 belongs to the other alternative and
    // the optional group 3 finds no "c", so both stay unset in a successful match.
    const auto re = Regex::compile("(a)|(b)(c)?");
    // The whole match, group 0, is not counted here, though groupSlots() below does include it.
    EXPECT_EQ(re->groupCount(), 3);
    const std::string text = "xxbd";
    Match m;
    ASSERT_TRUE(re->find(text, 0, m));
    EXPECT_EQ(m.start(), 2u);
    EXPECT_EQ(m.end(), 3u);
    EXPECT_FALSE(m.matched(1));
    EXPECT_EQ(m.start(1), Match::npos);
    // An unset group reads as empty text, just like a group that matched nothing; matched() is
    // what tells them apart.
    EXPECT_EQ(m.group(text, 1), "");
    EXPECT_TRUE(m.matched(2));
    EXPECT_EQ(m.group(text, 2), "b");
    EXPECT_FALSE(m.matched(3));
    // Group 3 exists but is unset, which is an ordinary answer; group 4 does not exist in the
    // pattern, which is an error.
    EXPECT_THROW(m.matched(4), jsem::IndexError);
    EXPECT_THROW(m.group(text, -1), jsem::IndexError);

    // More groups than a match holds inline.
    std::string many;
    std::string subject;
    // Builds "(a)(b)...(x)" and the subject "ab...x", so group n must hold the nth letter.
    for (int i = 0; i < 24; ++i) {
        many += "(" + std::string(1, static_cast<char>('a' + i)) + ")";
        subject += static_cast<char>('a' + i);
    }
    Match big;
    ASSERT_TRUE(Regex::compile(many)->matches(subject, big));
    // 24 groups plus the whole match.
    EXPECT_EQ(big.groupSlots(), 25);
    EXPECT_EQ(big.group(subject, 24), "x");
}

TEST(Regex, SearchWithinARange) {
    const auto re = Regex::compile("b+$");
    const std::string text = "abbbc";
    Match m;
    // The text beyond the end of the range does not exist for the search.
    ASSERT_TRUE(re->find(text, 0, 3, m));
    EXPECT_EQ(m.start(), 1u);
    EXPECT_EQ(m.end(), 3u);
    // The same search over the whole text fails, because "$" now needs the end after "c" and the
    // run of "b" stops before it.
    EXPECT_FALSE(re->find(text, 0, m));
    // The end of the range is exclusive: "c" sits at 4, so a range ending at 4 misses it and the
    // range from 4 to 5 finds it.
    EXPECT_FALSE(Regex::compile("c")->find(text, 0, 4, m));
    EXPECT_TRUE(Regex::compile("c")->find(text, 4, 5, m));
    // The text has 5 bytes. A start equal to the length is allowed, as the "x*" row above shows;
    // one beyond it is not.
    EXPECT_THROW(re->find(text, 6, m), jsem::IndexError);
    // A range whose start lies after its end is an error, not an empty search.
    EXPECT_THROW(re->find(text, 3, 2, m), jsem::IndexError);
    EXPECT_THROW(re->find(text, 0, 9, m), jsem::IndexError);
}

struct SplitCase {
    const char* pattern;
    const char* text;
    // A positive limit caps the number of pieces, and the last one keeps the rest unsplit. Zero
    // sets no cap and drops empty pieces at the end; a negative limit sets no cap and keeps them.
    int limit;
    std::vector<std::string> pieces;
};

// With limit 0, ",,," gives no pieces because all are empty, but "" gives one, since without a
// match the text itself is returned. For "\\d*" on "a1b22c", the match "1" ends piece "a", the
// empty match right after it gives "", and "22" then ends "b" in the same way.
const SplitCase kSplitCases[] = {
    // The platform's documented examples.
    {":", "boo:and:foo", 2, {"boo", "and:foo"}},
    {":", "boo:and:foo", 5, {"boo", "and", "foo"}},
    {":", "boo:and:foo", -2, {"boo", "and", "foo"}},
    {"o", "boo:and:foo", 5, {"b", "", ":and:f", "", ""}},
    {"o", "boo:and:foo", -2, {"b", "", ":and:f", "", ""}},
    {"o", "boo:and:foo", 0, {"b", "", ":and:f"}},
    // Trailing empties, limits, leading pieces.
    {",", "a,b,,c,,", 0, {"a", "b", "", "c"}},
    {",", "a,b,,c,,", -1, {"a", "b", "", "c", "", ""}},
    {",", "a,b,,c,,", 1, {"a,b,,c,,"}},
    {",", ",a", 0, {"", "a"}},
    {",", ",,,", 0, {}},
    {",", "", 0, {""}},
    {",", "abc", 0, {"abc"}},
    {" ", " a b ", 0, {"", "a", "b"}},
    {"\\s+", "a\u3000b c", 0, {"a\u3000b", "c"}},
    // Zero-width matches: none at the start, and one character on after each.
    {"", "abc", 0, {"a", "b", "c"}},
    {"", "\u00e9\U0001F600", 0, {"\u00e9", "\U0001F600"}},
    {"\\d*", "a1b22c", 0, {"a", "", "b", "", "c"}},
    {"(?=b)", "abab", 0, {"a", "ba", "b"}},
};

TEST(Regex, SplitFollowsThePlatformRule) {
    for (const auto& c : kSplitCases) {
        EXPECT_EQ(Regex::compile(c.pattern)->split(c.text, c.limit), c.pieces)
            << "pattern \"" << c.pattern << "\" on \"" << c.text << "\" limit " << c.limit;
    }
}

struct ReplaceCase {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* result;
};

// A second digit joins a group number only if such a group exists: with one group "$10" is group 1
// and then "0", with ten it is group 10. In "baaac", "a*" matches emptily at 0, takes "aaa", then
// matches emptily before "c" and at the end, giving "-b--c-".
const ReplaceCase kReplaceCases[] = {
    {"x*", "abc", "-", "-a-b-c-"},
    {"a*", "aaa", "-", "--"},
    {"a*", "baaac", "-", "-b--c-"},
    {"(\\w+)@(\\w+)", "me@host you@there", "$2 at $1", "host at me there at you"},
    {"(a)", "a", "$10", "a0"},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "$10$1", "ja"},
    {"(a)|(b)", "ab", "[$2]", "[][b]"},
    {"(?<word>o+)", "foo", "<${word}>", "f<oo>"},
    {"o", "foo", "\\$\\\\", "f$\\$\\"},
    {"\\.", "a.b", "\u00e9", "a\u00e9b"},
    {"z", "abc", "$9", "abc"},
};

TEST(Regex, ReplaceAllWithGroupReferences) {
    for (const auto& c : kReplaceCases) {
        EXPECT_EQ(Regex::compile(c.pattern)->replaceAll(c.text, c.replacement), c.result)
            << "pattern \"" << c.pattern << "\" replacement \"" << c.replacement << "\"";
    }
}

TEST(Regex, BadReplacementsNameTheProblem) {
    // The pattern has to match the text, or the replacement may go unread: the "z" row above
    // passes with "$9" although its pattern has no groups.
    const auto re = Regex::compile("(a)");
    // The refused forms are, in order: a "$" with nothing after it, a "$" before a letter, a
    // backslash at the end, a name the pattern does not define, and a brace left open.
    EXPECT_THROW(re->replaceAll("a", "$"), jsem::InvalidArgument);
    EXPECT_THROW(re->replaceAll("a", "$x"), jsem::InvalidArgument);
    EXPECT_THROW(re->replaceAll("a", "x\\"), jsem::InvalidArgument);
    EXPECT_THROW(re->replaceAll("a", "${none}"), jsem::InvalidArgument);
    EXPECT_THROW(re->replaceAll("a", "${a"), jsem::InvalidArgument);
    try {
        // A number without a group raises IndexError, unlike the malformed replacements above.
        // Only a second digit can fall back to being plain text; the first must name a group.
        re->replaceAll("a", "$2");
        FAIL() << "accepted a reference to a missing group";
    } catch (const jsem::IndexError& e) {
        EXPECT_NE(std::string(e.what()).find("No group 2"), std::string::npos) << e.what();
    }
}

TEST(Regex, BadPatternsAreReportedWithOffsetAndPattern) {
    struct Bad {
        const char* pattern;
        // The first two patterns fail at their end, after 3 and 4 characters; in "..[z-a]" the
        // reversed range is noticed at the "a", index 5. The leading "." and \s are the constructs
        // whose meaning differs from PCRE2's, so an offset counted after translation could come
        // out different.
        const char* offset;
    };
    // Offsets are those of the pattern as written, not of its translation.
    for (const Bad& bad : {Bad{"(ab", "index 3"}, Bad{".\\s(", "index 4"}, Bad{"..[z-a]", "index 5"}}) {
        try {
            Regex::compile(bad.pattern);
            FAIL() << "compiled " << bad.pattern;
        } catch (const jsem::InvalidArgument& e) {
            const std::string what = e.what();
            // The pattern must appear in quotes exactly as the caller wrote it.
            EXPECT_NE(what.find(std::string("\"") + bad.pattern + "\""), std::string::npos) << what;
            EXPECT_NE(what.find(bad.offset), std::string::npos) << what;
        }
    }
    // PCRE2 reads (?U) as "ungreedy", which is not what it means here.
    EXPECT_THROW(Regex::compile("(?U)a"), jsem::InvalidArgument);
    // The byte ff never occurs in UTF-8, so the pattern is refused for its encoding, not its
    // syntax.
    EXPECT_THROW(Regex::compile("\xff"), jsem::InvalidArgument);
}

TEST(Regex, MalformedTextIsRefused) {
    const auto re = Regex::compile("b");
    // C3 opens a two-byte character that never gets its second byte. The damage lies after the
    // "b", so finding a match first must not hide it.
    const std::string bad = "ab\xC3";
    Match m;
    EXPECT_THROW(re->matches(bad), jsem::InvalidArgument);
    EXPECT_THROW(re->split(bad), jsem::InvalidArgument);
    EXPECT_THROW(re->replaceAll(bad, "x"), jsem::InvalidArgument);
    EXPECT_THROW(re->find("\u00e9b", 1, m), jsem::InvalidArgument);
}

TEST(Regex, CompiledPatternsAreSharedAndThreadSafe) {
    // Compares the returned handles, so both calls must yield the same compiled object. The second
    // pattern is a separate string, which shows that sharing goes by content and not by address.
    EXPECT_EQ(Regex::compile("(a+)b"), Regex::compile(std::string("(a+)b")));
    EXPECT_NE(Regex::compile("(a+)b"), Regex::compile("(a+)c"));
    EXPECT_EQ(Regex::compile("x.y")->pattern(), "x.y");

    // Threads compile and match at once; each sees only its own results.
    std::vector<std::thread> threads;
    // One slot per thread, never resized while they run, so the counts need no lock.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop changes t while the threads are running.
        threads.emplace_back([t, &failures] {
            // The text differs per thread: for t = 2 it is "aaab2". Group 1 must then end at 3 and
            // the last group must be "2", so a result leaking in from another thread shows up.
            const std::string text = std::string(static_cast<size_t>(t + 1), 'a') + "b" + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                // The two patterns have 2 and 3 groups, but the digit is the last group in both,
                // so groupCount() serves as its index either way.
                const auto re = Regex::compile(i % 2 == 0 ? "(a+)b(\\d)" : "(a+)(b)(\\d)");
                Match m;
                if (!re->find(text, 0, m) || m.end(1) != static_cast<size_t>(t + 1) ||
                    m.group(text, re->groupCount()) != std::to_string(t)) {
                    ++failures[t];
                }
            }
        });
    }
    // The counts may be read only once all threads have ended; before that the reads would race
    // with the increments.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
