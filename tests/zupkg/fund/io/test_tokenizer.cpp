// The string tokenizer: tokens under both sets, the end of the text, push-back,
// numbers, lines, sources, and the count-and-values text of number arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/NumberText.hpp"
#include "jsem/Random48.hpp"
#include "jsem/Reader.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"

using namespace zupkg::fund::io;
using zupkg::fund::debug::ZuDebug;
using Text = std::optional<std::string>;

namespace {
// Reads past the end are reported through the failure convention; most tests
// drop the reports, and put the mode back afterwards.
class TokenizerTest : public ::testing::Test {
protected:
    // Selecting a mode hands back the one it replaces, so the earlier mode is stored before the
    // test body starts. gtest runs TearDown even after a fatal assertion in the body, so a test
    // that selects another mode itself need not put it back.
    void SetUp() override { savedMode_ = ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION); }
    void TearDown() override { ZuDebug::selectExceptionTreater(savedMode_); }

private:
    int32_t savedMode_ = 0;
};

// The angle brackets make blanks and line ends at the edges of a token visible, and they keep an
// empty token, "<>", apart from an absent one, "none".
std::string show(const Text& t) {
    return t ? "<" + *t + ">" : "none";
}

// Every word until the first none, then that none.
std::string words(ZuStringTokenizerImpl& tok) {
    // The cap of 100 reads stops a tokenizer that never answers none. The text then lacks its
    // closing "none", so the comparison in the caller fails instead of the test hanging.
    std::string out;
    for (int i = 0; i < 100; ++i) {
        Text w = tok.nextWord();
        out += show(w);
        if (!w) break;
    }
    return out;
}

// The dotted name of the failure the action raises, or "value:" and its result.
std::string outcome(const std::function<std::string()>& action) {
    // Only jsem::Failure is turned into text; another kind of exception passes through and gtest
    // reports it. The "value:" prefix keeps a returned text from being mistaken for a failure's
    // type name.
    try {
        return "value:" + action();
    } catch (const jsem::Failure& e) {
        return e.typeName();
    }
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping hits count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST_F(TokenizerTest, TokensUnderBothSets) {
    // Columns are the text, the separator set, the set of separators that are also returned as
    // tokens, and the tokens expected. For "1,,2" with "," in both sets, "1" stops at the first
    // comma, each comma is then a token of its own, and "2" follows. With the second set empty or
    // absent the two commas vanish together, and no empty token appears between them.
    struct Case {
        std::string text;
        Text delimits;
        Text toBeToken;
        std::string expected;
    } cases[] = {
        {" a  b\nc", " \t\n", "", "<a><b><c>none"},
        {"1,,2", ", ", ",", "<1><,><,><2>none"},
        {"1,,2", ", ", "", "<1><2>none"},
        {"1,,2", ", ", std::nullopt, "<1><2>none"},
        {"ab cd ", "", "", "<ab cd >none"},
        {"ab cd", std::nullopt, std::nullopt, "<ab cd>none"},
        // A to-be-token character that is no delimiter is an ordinary one.
        {"a,b c", " ", ",", "<a,b><c>none"},
        // Only the separator set cuts lines: a carriage return stays in the token.
        {"a\r\nb", " \t\n", "", "<a\r><b>none"},
        {"é ü\tœ𝄞", " \t\n", "", "<é><ü><œ𝄞>none"},
        {"あ・い・・う", "・", "", "<あ><い><う>none"},
        {"あ・い", "・", "・", "<あ><・><い>none"},
        {"", " ", "", "none"},
        {"   ", " ", "", "none"},
    };
    for (const auto& c : cases) {
        // A new tokenizer for each row keeps the read position and the sets of one case out of the
        // next.
        ZuStringTokenizerImpl tok(c.text, c.delimits, c.toBeToken);
        EXPECT_EQ(words(tok), c.expected) << c.text;
    }
}

TEST_F(TokenizerTest, NulEndsEveryRead) {
    // The explicit length of 5 keeps the NUL and the two letters after it. Built from the bare
    // literal, the view would end at the NUL and hold just "ab".
    ZuStringTokenizerImpl tok(std::string_view("ab\0cd", 5));
    EXPECT_EQ(show(tok.nextWord()), "<ab>");
    // The reads do not move past the NUL, so hasMoreTokens stays true while nextWord keeps
    // answering none. A loop that tests hasMoreTokens alone would not end on such a text, which is
    // why this one has a fixed count.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(show(tok.nextWord()), "none");
        EXPECT_TRUE(tok.hasMoreTokens());
    }
    // The NUL at index 2 is a real character of the text. An index outside the text also gives
    // u'\0', as the next test shows for -1, so the value alone does not tell the two apart.
    EXPECT_EQ(tok.charAt(2), u'\0');
    EXPECT_EQ(tok.charAt(3), u'c');
}

TEST_F(TokenizerTest, ReadsThatReachTheEndReportOnce) {
    // The fixture has silenced the reports; this mode sends them to stderr, where they can be
    // captured and counted.
    ZuDebug::selectExceptionTreater(ZuDebug::ET_PRINTING_STACK_TRACE);
    ZuStringTokenizerImpl tok("a b");

    // GetCapturedStderr ends the capture it reads, so each group of reads needs a new
    // CaptureStderr. That also ties the reports to the reads that caused them.
    testing::internal::CaptureStderr();
    EXPECT_EQ(show(tok.nextWord()), "<a>"); // stops on the blank
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    // The text has three characters, so index 3 is the first one past the end. Reading "b" runs
    // into it once and the empty read after it runs into it again, which makes the two reports
    // counted below.
    EXPECT_EQ(show(tok.nextWord()), "<b>"); // reaches the end
    EXPECT_EQ(show(tok.nextWord()), "none");
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(reports, "jsem.IndexError: Index 3 out of bounds for length 3\n"), 2u) << reports;

    testing::internal::CaptureStderr();
    EXPECT_EQ(tok.charAt(-1), u'\0');
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), "jsem.IndexError: Index -1 out of bounds"),
              1u);

    // Mode 2 raises the report's failure wrapped, out of the read.
    ZuDebug::selectExceptionTreater(ZuDebug::ET_WRAPPING);
    // The position is already at the end, so this read meets index 3 at once and its report leaves
    // as an exception. TearDown then selects the saved mode again.
    EXPECT_THROW(tok.nextWord(), zupkg::fund::debug::ZuExceptionWrapper);
}

TEST_F(TokenizerTest, PushBackReturnsOneStep) {
    ZuStringTokenizerImpl tok("one two");
    EXPECT_EQ(show(tok.nextWord()), "<one>");
    tok.pushBack();
    EXPECT_EQ(show(tok.nextWord()), "<one>");
    EXPECT_EQ(show(tok.nextWord()), "<two>");
    tok.pushBack();
    // Both steps lead to the start of the last read, so "two" comes back once and "one" does not
    // return.
    tok.pushBack(); // a second step changes nothing further
    EXPECT_EQ(show(tok.nextWord()), "<two>");
    EXPECT_EQ(show(tok.nextWord()), "none");
    tok.pushBack(); // back to where the empty read started
    EXPECT_EQ(show(tok.nextWord()), "none");
    // The empty read began at index 7, the length of the text, so stepping back to it leaves no
    // characters to read.
    EXPECT_FALSE(tok.hasMoreTokens());
}

TEST_F(TokenizerTest, NumbersAndTruthValues) {
    using Read = std::function<std::string(ZuStringTokenizerImpl&)>;
    const Read asInt = [](auto& t) { return std::to_string(t.nextInt()); };
    const Read asLong = [](auto& t) { return std::to_string(t.nextLong()); };
    // numberText gives the short form the table expects, such as "0.001" and "2.0"; std::to_string
    // would give "0.001000" and "2.000000".
    const Read asReal = [](auto& t) { return jsem::numberText(t.nextDouble()); };
    const Read asTruth = [](auto& t) { return std::string(t.nextBoolean() ? "true" : "false"); };
    // Each integer reader is tried at its upper limit or one past it: 2147483648 is one too many
    // for 32 bits, 9223372036854775808 for 64. A leading zero does not mean octal, so "012" is 12.
    // An empty text fails by reader: the integer readers raise NumberFormatError, the real and
    // truth readers NullReference. A word such as "yes" or "True" is no failure but false.
    struct Case {
        const char* text;
        Read read;
        std::string expected;
    } cases[] = {
        {"+12", asInt, "value:12"},
        {" -2147483648 ", asInt, "value:-2147483648"},
        {"2147483648", asInt, "jsem.NumberFormatError"},
        {"0x10", asInt, "jsem.NumberFormatError"},
        {"012", asInt, "value:12"},
        {"12.0", asInt, "jsem.NumberFormatError"},
        {"", asInt, "jsem.NumberFormatError"},
        {"9223372036854775807", asLong, "value:9223372036854775807"},
        {"9223372036854775808", asLong, "jsem.NumberFormatError"},
        {"", asLong, "jsem.NumberFormatError"},
        {"1e-3", asReal, "value:0.001"},
        {"2f", asReal, "value:2.0"},
        {"-Infinity", asReal, "value:-Infinity"},
        {"NaN", asReal, "value:NaN"},
        {"inf", asReal, "jsem.NumberFormatError"},
        {"1.5\r", asReal, "value:1.5"},
        {"abc", asReal, "jsem.NumberFormatError"},
        {"", asReal, "jsem.NullReference"},
        {"true", asTruth, "value:true"},
        {"TRUE", asTruth, "value:true"},
        {"True", asTruth, "value:false"},
        {"yes", asTruth, "value:false"},
        {"", asTruth, "jsem.NullReference"},
    };
    for (const auto& c : cases) {
        // The default sets apply here, so the blanks around -2147483648 are separators and never
        // reach the number reader. A carriage return is no separator, so the real reader gets
        // "1.5\r" whole and has to accept it.
        ZuStringTokenizerImpl tok(c.text);
        EXPECT_EQ(outcome([&] { return c.read(tok); }), c.expected) << c.text;
    }

    // The failure names the word it could not read.
    ZuStringTokenizerImpl tok("0x10");
    // EXPECT_THROW would check the type alone; catching by hand lets the message be compared.
    // ADD_FAILURE covers the case where nothing is raised.
    try {
        tok.nextInt();
        ADD_FAILURE() << "no failure";
    } catch (const jsem::NumberFormatError& e) {
        EXPECT_EQ(e.message().value_or(""), "For input string: \"0x10\"");
    }
}

TEST_F(TokenizerTest, NumberRuns) {
    ZuStringTokenizerImpl tok("1 2 3 0.5 -1e2");
    // A count of zero gives an empty array and takes nothing from the text, so the next call still
    // starts at the 1.
    EXPECT_EQ(tok.nextInts(0), std::vector<int32_t>{});
    EXPECT_EQ(tok.nextInts(3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(tok.nextDoubles(2), (std::vector<double>{0.5, -100.0}));
    // All five numbers are used up by now, so reading a word would raise another failure.
    // NegativeSize shows that the count is refused before the text is looked at.
    EXPECT_THROW(tok.nextInts(-1), jsem::NegativeSize);
    EXPECT_THROW(tok.nextDoubles(-1), jsem::NegativeSize);
    // A count beyond the text fails on the missing number.
    ZuStringTokenizerImpl shortText("1 2");
    // The first two reads succeed and the third finds no word. Setting aside room for all the
    // numbers first would take about 4 GB, so the count must not be trusted for the allocation.
    EXPECT_THROW(shortText.nextInts(1000000000), jsem::NumberFormatError);
}

TEST_F(TokenizerTest, SpecifiedWords) {
    ZuStringTokenizerImpl tok("begin end");
    EXPECT_EQ(tok.nextSpecifiedWord("begin"), "begin");
    try {
        // The mismatch is noticed after "end" has been read, so the word is used up although the
        // call fails. The push-back below is what lets the same word be asked for again.
        tok.nextSpecifiedWord("stop");
        ADD_FAILURE() << "no failure";
    } catch (const ZuInvalidTokenException& e) {
        EXPECT_EQ(e.message().value_or(""),
                  "The token \"end\" is not equals to the specified token \"stop\"");
    }
    tok.pushBack();
    EXPECT_EQ(tok.nextSpecifiedWord("end"), "end");
    // With no word left there is nothing to compare, and the failure is NullReference instead of
    // ZuInvalidTokenException.
    EXPECT_THROW(tok.nextSpecifiedWord("end"), jsem::NullReference);
}

TEST_F(TokenizerTest, Lines) {
    // A line keeps its separator, and a last line without one is still returned. A separator at
    // the very end opens no further empty line: "\n\nx\n" gives three lines, then none.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"ab\ncd", "<ab\n><cd>none"},
        {"no separator", "<no separator>none"},
        {"\n\nx\n", "<\n><\n><x\n>none"},
        {"a b\r\nc", "<a b\r\n><c>none"},
        {"", "none"},
    };
    for (const auto& c : cases) {
        ZuStringTokenizerImpl tok(c.text);
        std::string out;
        for (int i = 0; i < 10; ++i) {
            Text line = tok.nextLine();
            out += show(line);
            if (!line) break;
        }
        EXPECT_EQ(out, c.expected) << c.text;
    }

    // Lines and words mix; push-back after a line returns to its start.
    ZuStringTokenizerImpl tok("x 1\ny 2\n");
    EXPECT_EQ(show(tok.nextWord()), "<x>");
    // The word read stopped on the blank without taking it, so the rest of the line starts with
    // that blank.
    EXPECT_EQ(show(tok.nextLine()), "< 1\n>");
    EXPECT_EQ(show(tok.nextLine()), "<y 2\n>");
    tok.pushBack();
    EXPECT_EQ(show(tok.nextWord()), "<y>");
    EXPECT_EQ(tok.nextInt(), 2);
}

TEST_F(TokenizerTest, SetsAndCharacterTests) {
    ZuStringTokenizerImpl tok("x");
    // Index 0 is the separator set and index 1 the set of separators returned as tokens. An index
    // of 7 raises nothing and gives the empty text, which is also what set 1 holds here.
    EXPECT_EQ(tok.getDelimits(0), Text(" \t\n"));
    EXPECT_EQ(tok.getDelimits(1), Text(""));
    EXPECT_EQ(tok.getDelimits(7), Text(""));
    EXPECT_EQ(tok.delimitChar(), u' ');

    // setDelimits returns the set it replaces, so a caller can put it back later. Changing one set
    // leaves the other alone.
    EXPECT_EQ(tok.setDelimits(1, ","), Text(""));
    EXPECT_EQ(tok.getDelimits(0), Text(" \t\n"));
    EXPECT_EQ(tok.getDelimits(1), Text(","));
    EXPECT_EQ(tok.setDelimits(0, ";"), Text(" \t\n"));
    EXPECT_EQ(tok.delimitChar(), u';');
    // delimitChar gives the first character of set 0, so it needs a set with at least one. An
    // empty set fails with IndexError, an absent one with NullReference.
    tok.setDelimits(0, "");
    EXPECT_THROW(tok.delimitChar(), jsem::IndexError);
    tok.setDelimits(0, std::nullopt);
    EXPECT_THROW(tok.delimitChar(), jsem::NullReference);

    // Explicit sets leave the tokenizer's own alone.
    ZuStringTokenizerImpl csv("a;b c");
    // The sets given apply to that call alone. The first two reads split on the semicolon, and
    // nextWord then uses the tokenizer's own set and ends "b" at the blank.
    EXPECT_EQ(show(csv.nextToken(";", ";")), "<a>");
    EXPECT_EQ(show(csv.nextToken(";", ";")), "<;>");
    EXPECT_EQ(show(csv.nextWord()), "<b>");
    EXPECT_EQ(csv.getDelimits(0), Text(" \t\n"));

    // The first character alone decides, so "\nx" counts as a separator and "x\n" does not. An
    // absent text is simply no separator, while an empty one has no first character and fails.
    EXPECT_FALSE(tok.isLineSeparator(std::nullopt));
    EXPECT_TRUE(tok.isLineSeparator("\r"));
    EXPECT_TRUE(tok.isLineSeparator("\nx"));
    EXPECT_FALSE(tok.isLineSeparator("x\n"));
    EXPECT_THROW(tok.isLineSeparator(""), jsem::IndexError);

    EXPECT_TRUE(ZuStringTokenizerImpl::includes("a・b", u'・'));
    EXPECT_FALSE(ZuStringTokenizerImpl::includes("", u'a'));
    EXPECT_FALSE(ZuStringTokenizerImpl::includes(std::nullopt, u'a'));

    // Constructors copy the default set as it stands when they run.
    const std::string saved = ZuStringTokenizerImpl::DEFAULT_DELIMITS;
    ZuStringTokenizerImpl::DEFAULT_DELIMITS = ",";
    ZuStringTokenizerImpl changed("a,b c");
    ZuStringTokenizerImpl::DEFAULT_DELIMITS = saved;
    EXPECT_EQ(words(changed), "<a><b c>none");
}

TEST_F(TokenizerTest, TextForm) {
    ZuStringTokenizerImpl tok("x");
    // The whole text is compared, labels and their spelling included. The separator set is printed
    // raw, so its tab and line feed appear in the middle of the expected text.
    EXPECT_EQ(tok.toString(), "str-buf = x\ntoken-start-idx = 0\ndelimits =  \t\n\ndelimits-to-be-token = \n"
                              "reserved-tokne-start-idx = 0\n");
    ZuStringTokenizerImpl moved("日本 語", std::nullopt, std::nullopt);
    moved.setDelimits(0, " ");
    // The blank is character 2 and the text ends at 4. The second read starts at 2 and ends at 4,
    // giving the two positions below; counted in UTF-8 bytes they would be 6 and 10. The second
    // set was absent from the start and prints as null.
    moved.nextWord();
    moved.nextWord();
    // Positions count characters, not bytes.
    EXPECT_EQ(moved.toString(),
              "str-buf = 日本 語\ntoken-start-idx = 4\ndelimits =  \ndelimits-to-be-token = null\n"
              "reserved-tokne-start-idx = 2\n");
}

TEST_F(TokenizerTest, Sources) {
    testsupport::TempDir dir;
    const std::string path = dir.file("words.txt");
    testsupport::writeAll(path, "alpha β\n3\n");
    // The explicit path type selects the constructor that reads a file. A plain string would be
    // taken as the text to cut.
    ZuStringTokenizerImpl fromFile{std::filesystem::path(path)};
    EXPECT_EQ(words(fromFile), "<alpha><β><3>none");
    EXPECT_THROW(ZuStringTokenizerImpl{std::filesystem::path(dir.file("missing.txt"))}, jsem::FileNotFound);

    jsem::MemoryInputStream stream("p,q r");
    ZuStringTokenizerImpl fromStream(stream, ",", ",");
    // The constructor leaves the stream open, so closing it stays with the caller. The readers
    // below are treated the same way.
    EXPECT_FALSE(stream.closed());
    EXPECT_EQ(words(fromStream), "<p><,><q r>none");

    // Pieces of one character still keep characters beyond U+FFFF whole.
    for (int32_t size : {1, 2, 1024}) {
        jsem::InputStreamReader reader(std::make_unique<jsem::MemoryInputStream>("a𝄞b c"));
        ZuStringTokenizerImpl fromReader(reader, size, " ", "");
        EXPECT_EQ(words(fromReader), "<a𝄞b><c>none") << size;
        EXPECT_FALSE(reader.closed());
    }
    for (int32_t size : {0, -1}) {
        jsem::InputStreamReader reader(std::make_unique<jsem::MemoryInputStream>("a"));
        EXPECT_THROW(ZuStringTokenizerImpl(reader, size, " ", ""), jsem::InvalidArgument) << size;
    }
}

TEST_F(TokenizerTest, CountAndValuesText) {
    const std::vector<int32_t> three = {1, 2, 3};
    // The expected texts fit one pattern: the count and a blank, then a blank before each value,
    // so 3 gives "3 " followed by " 1 2 3". That explains the two blanks after the count, and why
    // -1, with no values, leaves "-1 ". A zero count or a null array gives a bare "0", and a count
    // larger than the array fails.
    struct Case {
        std::function<std::string()> write;
        std::string expected;
    } cases[] = {
        {[&] { return ZuIOMacro::toIntString(three); }, "value:3  1 2 3"},
        {[&] { return ZuIOMacro::toIntString(2, three); }, "value:2  1 2"},
        {[&] { return ZuIOMacro::toIntString(0, three); }, "value:0"},
        {[&] { return ZuIOMacro::toIntString(5, nullptr); }, "value:0"},
        {[&] { return ZuIOMacro::toIntString(std::vector<int32_t>{}); }, "value:0"},
        {[&] { return ZuIOMacro::toIntString(-1, three); }, "value:-1 "},
        {[&] { return ZuIOMacro::toIntString(4, three); }, "jsem.IndexError"},
        {[&] {
             return ZuIOMacro::toIntString(std::vector<int32_t>{5, -2});
         },
         "value:2  5 -2"},
        {[&] {
             return ZuIOMacro::toDoubleString(std::vector<double>{1.5, -2.0});
         },
         "value:2  1.5 -2.0"},
        {[&] {
             // These two values come out with an exponent, while 1.5 and -2.0 above are written
             // plainly.
             return ZuIOMacro::toDoubleString(std::vector<double>{1e-4, 1e7});
         },
         "value:2  1.0E-4 1.0E7"},
        {[&] { return ZuIOMacro::toDoubleString(3, std::vector<double>{0.5}); }, "jsem.IndexError"},
        {[&] { return ZuIOMacro::toDoubleString(1, nullptr); }, "value:0"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(outcome(cases[i].write), cases[i].expected) << i;

    // A count of 0 reads back as no array at all, not as an empty one, so an empty array does not
    // survive being written and read again.
    ZuStringTokenizerImpl zero("0");
    EXPECT_FALSE(ZuIOMacro::parseInts(zero).has_value());
    ZuStringTokenizerImpl two("2  7 8");
    EXPECT_EQ(ZuIOMacro::parseInts(two), (std::vector<int32_t>{7, 8}));
    // The count limits the read to two values. The 3 behind them must still be there for the next
    // reader.
    ZuStringTokenizerImpl reals("2  1.5 -2.0 3");
    EXPECT_EQ(ZuIOMacro::parseDoubles(reals), (std::vector<double>{1.5, -2.0}));
    EXPECT_EQ(reals.nextInt(), 3);
    ZuStringTokenizerImpl negative("-1 4");
    EXPECT_THROW(ZuIOMacro::parseInts(negative), jsem::NegativeSize);
    // A missing value fails as the tokenizer's reader of that kind does.
    ZuStringTokenizerImpl missingInt("3 1 2");
    EXPECT_THROW(ZuIOMacro::parseInts(missingInt), jsem::NumberFormatError);
    ZuStringTokenizerImpl missingReal("3 1 2");
    EXPECT_THROW(ZuIOMacro::parseDoubles(missingReal), jsem::NullReference);

    // The keyed-entry hook reads nothing.
    ZuStringTokenizerImpl untouched("k v");
    ZuIOMacro macro;
    // The hook answers null, and the next read still finds the first word, so the tokenizer's
    // position has not moved.
    EXPECT_EQ(macro.parse(untouched, nullptr, jsem::box("k"), jsem::box("v")), nullptr);
    EXPECT_EQ(show(untouched.nextWord()), "<k>");
}

TEST_F(TokenizerTest, LargeArraysReadBackExactly) {
    // A fixed seed gives the same arrays on each run, so a failure can be repeated.
    jsem::Random48 random(7);
    std::vector<double> reals(200000);
    for (auto& v : reals)
        v = (random.nextDouble() - 0.5) * std::pow(10.0, random.nextInt(40) - 20);
    std::vector<int32_t> ints(200000);
    for (auto& v : ints)
        v = random.nextInt();

    // The line feed is a separator that keeps the last real apart from the count of the integers;
    // without it the two would join into one word. Each array carries its own count, so the two
    // reads find their parts in the order written.
    ZuStringTokenizerImpl realText(ZuIOMacro::toDoubleString(reals) + "\n" + ZuIOMacro::toIntString(ints));
    // The doubles are compared exactly, without a tolerance, so the written text has to carry
    // enough digits to give back the same value.
    EXPECT_EQ(ZuIOMacro::parseDoubles(realText), reals);
    EXPECT_EQ(ZuIOMacro::parseInts(realText), ints);
}
