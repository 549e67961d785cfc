// The displayer's help texts: the whole text byte for byte, the marks and
// indents a caller chooses, and the state those choices leave behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/zupinfo/ZuPkgInfo.hpp"
#include "zupkg/tk/vistra3/HelpVSF.hpp"

namespace {

using zupkg::tk::vistra3::HelpACT;
using zupkg::tk::vistra3::HelpVSF;

using testsupport::linesOf;

// The golden file ends where the toolkit's signature begins, whose rights
// line carries the current year.
std::string expectedHelp() {
    return testsupport::readAll(testsupport::dataPath("zupkg/tk/vistra3/help_vsf.txt").string()) +
           zupkg::fund::zupinfo::ZuPkgInfo::signature() + "\n";
}

TEST(HelpVSF, TextIsByteForByteTheGoldenText) {
    EXPECT_EQ(HelpVSF::message(0, ""), expectedHelp());
}

TEST(HelpVSF, StartsWithTheNameHeadingAndKeepsTheItemLines) {
    const std::vector<std::string> lines = linesOf(HelpVSF::message(0, ""));
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "● 名前");
    bool sawA3 = false;
    for (const std::string& l : lines)
        sawA3 = sawA3 || l == "   a3) motion-parameters, resRot, resTrans";
    EXPECT_TRUE(sawA3);
}

TEST(HelpVSF, IndexAndIndentShiftEveryHeadingAndLine) {
    const std::string text = HelpVSF::message(1, "  ");
    const std::vector<std::string> lines = linesOf(text);
    EXPECT_EQ(lines[0], "  ◎ 名前");
    EXPECT_NE(text.find("  ◎ オプション\n"), std::string::npos);
    EXPECT_NE(text.find("     ○ 入力ファイル例\n"), std::string::npos);
    EXPECT_EQ(text.find("●"), text.find("● ◎ ○")) << "the only ● left is the one of the item order";
    for (const std::string& l : lines) {
        // The embedded action help carries its own tab indent.
        if (!l.empty() && l[0] == '\t') continue;
        EXPECT_EQ(l.substr(0, 2), "  ") << l;
    }
    HelpVSF::message(0, "");
}

TEST(HelpVSF, ChoicesStayForLaterCalls) {
    HelpVSF::message(1, "> ");
    EXPECT_EQ(HelpVSF::indexOfBaseItem, 1);
    EXPECT_EQ(HelpVSF::baseIndent, "> ");
    EXPECT_EQ(linesOf(HelpVSF::message())[0], "> ◎ 名前");
    // After embedding it, the action help keeps index 1 and a tab.
    EXPECT_EQ(HelpACT::indexOfBaseItem, 1);
    EXPECT_EQ(HelpACT::baseIndent, "\t");
    HelpVSF::message(0, "");
}

TEST(HelpVSF, IndexPastTheMarksFails) {
    EXPECT_THROW(HelpVSF::message(7, ""), jsem::IndexError);
    EXPECT_EQ(HelpVSF::it(0), "・");
    HelpVSF::message(0, "");
    EXPECT_EQ(HelpVSF::it(7), "・");
    EXPECT_THROW(HelpVSF::it(8), jsem::IndexError);
    EXPECT_THROW(HelpVSF::it(-1), jsem::IndexError);
}

TEST(HelpVSF, ItemOrderListsTheMarksEachWithABlank) {
    EXPECT_EQ(HelpVSF::itemOrder(), "● ◎ ○ ※ ＊ ＋ ー ・ ");
    EXPECT_EQ(HelpACT::itemOrder(), HelpVSF::itemOrder());
}

TEST(HelpACT, EveryEmbeddedLineStartsWithATab) {
    const std::string text = HelpACT::message(1, "\t");
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), 41u);
    for (const std::string& l : lines)
        EXPECT_EQ(l.substr(0, 1), "\t") << l;
    EXPECT_EQ(lines.back(), "\tとなる．");
    // The command letters skip j.
    EXPECT_NE(text.find("\t   i) 「RVZ, 視点の回転角度」  [rad]\n\t   k) 「TVX"), std::string::npos);
    const std::string embedded = HelpVSF::message(0, "");
    EXPECT_NE(embedded.find("   ----------\n   \n" + text + "   ----------\n   \n"), std::string::npos);
}

} // namespace
