// The one-line scanner: the wide blank set of the token test, the search
// windows, groups and lines, and the proof that the hand-written cell
// scanners give exactly what a search of their patterns gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/LineScanner.hpp"
#include "jsem/Regex.hpp"

namespace {

using jsem::LineScanner;
using jsem::Regex;

const char* const kCommaPattern = R"(\s*("[^"]*"|([^\s,]+\s+)+[^\s,]+|[^\s,]*)\s*(,|))";
const char* const kBlankPattern = R"(("[^"]*"|\S+))";

TEST(LineScanner, WhitespaceIsTheWideSet) {
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x1680, 0x2000, 0x2006,
                       0x2008, 0x200A, 0x2028, 0x2029, 0x205F, 0x3000}) {
        EXPECT_TRUE(jsem::isPlatformWhitespace(c)) << std::hex << static_cast<uint32_t>(c);
    }
    for (char32_t c :
         {0x00, 0x08, 0x0E, 0x1B, 0x21, 0x85, 0xA0, 0x180E, 0x2007, 0x200B, 0x202F, 0xFEFF, 0x10FFFF}) {
        EXPECT_FALSE(jsem::isPlatformWhitespace(c)) << std::hex << static_cast<uint32_t>(c);
    }
}

TEST(LineScanner, TokenRemainsWhileANonBlankRemains) {
    struct Case {
        const char* text;
        bool remains;
    };
    for (const Case& c : {Case{"", false}, Case{" \t\n\x0B\f\r\x1C\x1F", false},
                          Case{"\u3000\u2028\u2029", false}, Case{"\u00a0", true}, Case{"\u0085", true},
                          Case{"\u202f", true}, Case{"  \u3000x", true}, Case{"\n\nx", true}}) {
        EXPECT_EQ(LineScanner(c.text).hasNextToken(), c.remains) << "\"" << c.text << "\"";
    }
}

TEST(LineScanner, FindInLineStopsAtEachLineSeparator) {
    const auto word = Regex::compile("[a-z]+");
    for (const char* separator : {"\n", "\r", "\r\n", "\u0085", "\u2028", "\u2029"}) {
        LineScanner s(std::string("ab") + separator + "cd");
        ASSERT_TRUE(s.findInLine(*word)) << separator;
        EXPECT_EQ(s.group(0), "ab");
        // The window from here to the separator is empty: nothing is found
        // and the position stays, although a token remains.
        EXPECT_FALSE(s.findInLine(*word));
        EXPECT_EQ(s.position(), 2u);
        EXPECT_TRUE(s.hasNextToken());
        // The rest of the input is one window.
        ASSERT_TRUE(s.findInRest(*word));
        EXPECT_EQ(s.group(0), "cd");
    }
    // The window ends before the separator: a match may not run into it.
    LineScanner s("ab x\ny");
    EXPECT_FALSE(s.findInLine(*Regex::compile("x\\s")));
    EXPECT_TRUE(s.findInLine(*Regex::compile("b")));
    EXPECT_EQ(s.position(), 2u);
}

TEST(LineScanner, GroupsOfTheLastMatch) {
    LineScanner s("key=value");
    EXPECT_FALSE(s.hasGroup(0));
    EXPECT_THROW(s.group(0), jsem::NoSuchElement);
    ASSERT_TRUE(s.findInRest(*Regex::compile("(\\w+)=(x)?(\\w+)")));
    EXPECT_EQ(s.group(1), "key");
    EXPECT_FALSE(s.hasGroup(2));
    EXPECT_EQ(s.group(2), "");
    EXPECT_EQ(s.group(3), "value");
    EXPECT_THROW(s.group(4), jsem::IndexError);
    // A failed search forgets the last match.
    EXPECT_FALSE(s.findInRest(*Regex::compile("\\w")));
    EXPECT_FALSE(s.hasGroup(0));
    EXPECT_THROW(s.group(1), jsem::NoSuchElement);
}

TEST(LineScanner, NextLineTakesTheRestOfTheLine) {
    LineScanner s("a,b\r\nc\u2028\rd");
    ASSERT_TRUE(s.findInLine(*Regex::compile("a,")));
    EXPECT_EQ(s.nextLine(), "b");
    EXPECT_EQ(s.group(1), "\r\n");
    EXPECT_EQ(s.nextLine(), "c");
    EXPECT_EQ(s.nextLine(), "");
    EXPECT_EQ(s.nextLine(), "d");
    EXPECT_FALSE(s.hasGroup(1));
    EXPECT_THROW(s.nextLine(), jsem::NoSuchElement);
}

TEST(LineScanner, MalformedTextIsRefused) {
    try {
        LineScanner s("ab\xE2\x80");
        FAIL() << "accepted malformed text";
    } catch (const jsem::InvalidArgument& e) {
        EXPECT_NE(std::string(e.what()).find("offset 2"), std::string::npos) << e.what();
    }
}

// The cells a table reader cuts from one line: search while a token remains.
std::vector<std::string> cells(const std::string& line, bool comma) {
    LineScanner s(line);
    std::vector<std::string> out;
    std::string_view cell;
    // Every cell takes at least one character, so a longer loop is a fault.
    for (size_t guard = 0; s.hasNextToken(); ++guard) {
        if (guard > line.size()) {
            ADD_FAILURE() << "no progress on \"" << line << "\"";
            break;
        }
        if (comma ? s.findCommaCell(cell) : s.findBlankCell(cell)) out.emplace_back(cell);
    }
    return out;
}

struct CellCase {
    bool comma;
    const char* line;
    std::vector<std::string> cells;
};

const CellCase kCellCases[] = {
    {true, "a b , c", {"a b", "c"}},
    {true, "\"x, y\", z", {"\"x, y\"", "z"}},
    {true, "\"a\" b,c", {"\"a\"", "b", "c"}},
    {true, "a,,b", {"a", "", "b"}},
    {true, ",a", {"", "a"}},
    {true, "a,b,", {"a", "b"}},
    {true, "a,b,,", {"a", "b", ""}},
    {true, ",,", {"", ""}},
    {true, "a, b  ", {"a", "b"}},
    {true, "   ", {}},
    {true, "", {}},
    {true, "\"1, 2\", 3", {"\"1, 2\"", "3"}},
    {true, "1, 2.5, x, , true", {"1", "2.5", "x", "", "true"}},
    {true, "\"open, x", {"\"open", "x"}},
    {true, "a\u3000b,\u00a0", {"a\u3000b", "\u00a0"}},
    {true, "a,\u3000", {"a"}},
    {true, "a\u0085b,c", {"a\u0085b", "c"}},
    {false, "1,2 \"p q\" 3", {"1,2", "\"p q\"", "3"}},
    {false, "a  b\t c", {"a", "b", "c"}},
    {false, "\"a b\"c", {"\"a b\"", "c"}},
    {false, "x\"a b\"", {"x\"a", "b\""}},
    {false, "\"open", {"\"open"}},
    {false, " \u3000 ", {}},
    {false, "a\u2028b", {"a\u2028b"}},
};

TEST(LineScanner, CellsOfDocumentedLines) {
    for (const auto& c : kCellCases) {
        EXPECT_EQ(cells(c.line, c.comma), c.cells)
            << (c.comma ? "comma" : "blank") << " line \"" << c.line << "\"";
    }
}

// One step of both scanners must agree on everything a caller can see.
void expectSameStep(LineScanner& hand, LineScanner& byRegex, bool found, bool foundByRegex,
                    std::string_view cell, int groups, const std::string& line, int step) {
    ASSERT_EQ(found, foundByRegex) << "line \"" << line << "\" step " << step;
    ASSERT_EQ(hand.position(), byRegex.position()) << "line \"" << line << "\" step " << step;
    if (!found) return;
    ASSERT_EQ(cell, byRegex.group(1)) << "line \"" << line << "\" step " << step;
    for (int g = 0; g <= groups; ++g) {
        ASSERT_EQ(hand.hasGroup(g), byRegex.hasGroup(g)) << "line \"" << line << "\" group " << g;
        ASSERT_EQ(hand.group(g), byRegex.group(g)) << "line \"" << line << "\" group " << g;
    }
}

// Scans one line to its end with both scanners, then tries once more where
// the loop stopped (a rest of blanks only, or the end).
void compareLine(const std::string& line, bool comma, const Regex& pattern) {
    LineScanner hand(line);
    LineScanner byRegex(line);
    std::string_view cell;
    for (int step = 0;; ++step) {
        ASSERT_EQ(hand.hasNextToken(), byRegex.hasNextToken());
        const bool last = !hand.hasNextToken();
        const bool found = comma ? hand.findCommaCell(cell) : hand.findBlankCell(cell);
        const bool foundByRegex = byRegex.findInRest(pattern);
        expectSameStep(hand, byRegex, found, foundByRegex, cell, pattern.groupCount(), line, step);
        if (last) break;
        ASSERT_LT(step, 100) << "no progress on \"" << line << "\"";
    }
}

TEST(LineScanner, CellScannersEqualTheirPatterns) {
    const auto commaRe = Regex::compile(kCommaPattern);
    const auto blankRe = Regex::compile(kBlankPattern);
    const std::vector<std::string> alphabet = {"a",  "b", "1",      ",",      " ",      "\t",     "\"",
                                               "\"", ",", "\u3000", "\u00a0", "\x0B",   "\u0085", "\n",
                                               "\r", " ", "\u2028", "\f",     "\u202f", "\x1C"};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < 300000; ++i) {
        std::string line;
        for (int k = length(random); k > 0; --k)
            line += alphabet[pick(random)];
        compareLine(line, true, *commaRe);
        compareLine(line, false, *blankRe);
        if (HasFatalFailure()) return;
    }
}

TEST(LineScanner, CellScannersEqualTheirPatternsOnLongLines) {
    // Long words and long blank runs, where a backtracking search would
    // differ first if the greedy reading were wrong.
    const auto commaRe = Regex::compile(kCommaPattern);
    const auto blankRe = Regex::compile(kBlankPattern);
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"abc",   "x",      "   ", "\t\t", ",",  ", ",    "\"",
                                             "\"q\"", "\u3000", "1.5", ",,",   "\n", "\u0085"};
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    for (int i = 0; i < 2000; ++i) {
        std::string line;
        for (int k = 0; k < 60; ++k)
            line += pieces[pick(random)];
        compareLine(line, true, *commaRe);
        compareLine(line, false, *blankRe);
        if (HasFatalFailure()) return;
    }
}

} // namespace
