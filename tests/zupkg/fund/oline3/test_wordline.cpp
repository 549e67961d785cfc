// The word line: its text form, the shared delimiter, reading the form back
// through a tokenizer, and the word searches.
#include <gtest/gtest.h>

#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"
#include "zupkg/fund/oline3/ZuWordLine.hpp"

using namespace zupkg::fund::oline3;
using zupkg::fund::debug::ZuDebug;
using zupkg::fund::io::ZuStringTokenizerImpl;
using Word = std::optional<std::string>;

namespace {
// Drops the reports of reads that reach the end of a text, and leaves the
// shared delimiter as it found it.
class WordLineTest : public ::testing::Test {
protected:
    void SetUp() override { savedMode_ = ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION); }
    void TearDown() override {
        ZuWordLine::setDelimit(u' ');
        ZuDebug::selectExceptionTreater(savedMode_);
    }

private:
    int32_t savedMode_ = 0;
};
} // namespace

TEST_F(WordLineTest, TextForm) {
    EXPECT_EQ(ZuWordLine().toString(), "0 ");
    ZuWordLine abc({"a", "b", "c"});
    EXPECT_EQ(abc.toString(), "3 a b c");
    abc.set(4, "e");
    EXPECT_EQ(abc.toString(), "5 a b c null e");

    EXPECT_EQ(ZuWordLine::setDelimit(u','), u' ');
    EXPECT_EQ(ZuWordLine({"a", "b"}).toString(), "2,a,b");
    EXPECT_EQ(ZuWordLine::setDelimit(u'・'), u',');
    EXPECT_EQ(ZuWordLine({"語", std::nullopt}).toString(), "2・語・null");
}

TEST_F(WordLineTest, ParsesItsTextFormBack) {
    struct Case {
        char16_t delimit;
        std::vector<Word> words;
    } cases[] = {
        {u' ', {"a", "b", "c"}},
        {u',', {"x", "y-z", "日本"}},
        {u' ', {}},
        {u';', {"only"}},
    };
    for (const auto& c : cases) {
        ZuWordLine::setDelimit(c.delimit);
        const std::string text = ZuWordLine(c.words).toString();
        ZuStringTokenizerImpl tok(text + "\nrest");
        ZuWordLine back;
        back.parse(tok);
        EXPECT_EQ(back.toString(), text);
        // The tokenizer keeps its own sets and goes on after the line.
        EXPECT_EQ(tok.getDelimits(0), Word(" \t\n"));
        EXPECT_EQ(tok.nextWord(), Word("rest")) << text;
    }

    // An empty slot comes back as the text null.
    ZuStringTokenizerImpl gap(ZuWordLine({"a", std::nullopt}).toString());
    ZuWordLine back;
    back.parse(gap);
    EXPECT_EQ(back.wordAt(1), Word("null"));
}

TEST_F(WordLineTest, ParseOverwritesTheFrontAndKeepsTheRest) {
    ZuWordLine line({"p", "q", "r", "s"});
    ZuStringTokenizerImpl tok("2 a b");
    line.parse(tok);
    EXPECT_EQ(line.toString(), "4 a b r s");

    // A count that runs past the text stores none in the missing places.
    ZuStringTokenizerImpl shortText("3 a");
    ZuWordLine partial;
    partial.parse(shortText);
    EXPECT_EQ(partial.toString(), "3 a null null");
}

TEST_F(WordLineTest, CountMustBeAnInteger) {
    for (const char* text : {"x a", "1.0 a", "", "0x2 a b"}) {
        ZuStringTokenizerImpl tok(text);
        ZuWordLine line;
        EXPECT_THROW(line.parse(tok), jsem::NumberFormatError) << text;
    }
}

TEST_F(WordLineTest, Searches) {
    ZuWordLine line({"a", "b", std::nullopt, "b"});
    EXPECT_EQ(line.size(), 4);
    EXPECT_EQ(line.indexOf("b"), 1);
    EXPECT_EQ(line.indexOf("B"), ZuWordLine::UNDEF_INDEX);
    EXPECT_EQ(line.indexOf("null"), -1);
    EXPECT_TRUE(line.includes("a"));
    EXPECT_FALSE(line.includes(std::nullopt));

    EXPECT_FALSE(line.addUnique("a"));
    EXPECT_TRUE(line.addUniquely("c"));
    EXPECT_EQ(line.size(), 5);
    EXPECT_EQ(line.set(0, "z"), Word("a"));
    EXPECT_EQ(line.set(9, "far"), std::nullopt);
    EXPECT_EQ(line.size(), 10);
    EXPECT_EQ(line.wordAt(2), std::nullopt);
    EXPECT_EQ(line.wordAt(100), std::nullopt);
}
