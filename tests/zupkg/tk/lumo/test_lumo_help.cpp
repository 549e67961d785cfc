// The viewer's help, section by section, and the help texts of its tool
// windows in the layout they share.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/zupinfo/ZuPkgInfo.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace {

namespace lumo = zupkg::tk::lumo;
using lumo::HelpLMF;
using lumo::ZuLumoFrame;

// The lines of the section whose heading starts with head: from the line
// after the heading to the next line of the base mark.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& head) {
    // The result is empty both for a section without lines and for a heading that is not found, so
    // a caller expecting an empty section has to check the heading separately.
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : lines) {
        // rfind with position 0 looks only at the start of the line, which makes it a "starts
        // with" test. A mark further along the line does not end the section.
        if (l.rfind("●", 0) == 0) {
            if (in) break;
            in = l.rfind("●" + head, 0) == 0;
            // The heading itself is left out of the result.
            continue;
        }
        if (in) out.push_back(l);
    }
    return out;
}

// Whether the wanted lines occur in the lines in that order (others between).
testing::AssertionResult inOrder(const std::vector<std::string>& lines,
                                 const std::vector<std::string>& want) {
    // The position only moves forward through the lines, so a wanted line that occurs only before
    // an earlier match counts as missing.
    size_t at = 0;
    for (const std::string& w : want) {
        while (at < lines.size() && lines[at] != w)
            ++at;
        if (at == lines.size()) return testing::AssertionFailure() << "missing or out of order: " << w;
        // Stepping past the match means that a line wanted twice must also occur twice.
        ++at;
    }
    return testing::AssertionSuccess();
}

TEST(LumoHelp, TheThirteenSectionsInOrder) {
    // Edit mode is shared by the whole process and changes the text, so it is set here and not
    // taken as an earlier test left it.
    ZuLumoFrame::setEditMode(false);
    const std::vector<std::string> lines = testsupport::linesOf(HelpLMF::message(0, ""));
    // All lines with the base mark are collected and compared as a whole, so an additional section
    // fails as well as a missing or moved one.
    std::vector<std::string> headings;
    for (const std::string& l : lines)
        if (l.rfind("●", 0) == 0) headings.push_back(l);
    const std::vector<std::string> want = {
        "● 名前",
        "● 形式",
        "● 機能説明",
        "● コンポーネントの説明",
        "● mark 表示",
        "● sequential bmp によるボリュームレンダリング",
        "● キャプチャライブラリの設定 (動画ファイルとカメラ)",
        "● カメラ起動",
        "● エディットモード",
        "● 画像形式",
        "● 既知の不具合など",
        "● item order = ● ◎ ○ ※ ＊ ＋ ー ・ ",
        "● Version",
    };
    EXPECT_EQ(headings, want);
    // The sub-sections one level down.
    EXPECT_TRUE(
        inOrder(section(lines, " キャプチャ"), {"◎ OpenCV (Windows)", "◎ WebCam ライブラリ (Windows)"}));
    const auto formats = section(lines, " 画像形式");
    EXPECT_TRUE(inOrder(formats, {"◎ mi 画像形式", "◎ named raw 画像形式", "◎ その他の画像形式"}));
    // Off edit mode its section is empty; on, it holds the edit-mode text.
    EXPECT_TRUE(section(lines, " エディットモード").empty());
    // Both texts are taken while the mode is on, and it is switched off again before the checks so
    // that later tests start without it.
    ZuLumoFrame::setEditMode(true);
    const auto editing = testsupport::linesOf(HelpLMF::message(0, ""));
    const auto editText = testsupport::linesOf(ZuLumoFrame::toEditModeString());
    ZuLumoFrame::setEditMode(false);
    // Without this check, two empty lists would compare equal and the next line would prove
    // nothing.
    EXPECT_FALSE(editText.empty());
    EXPECT_EQ(section(editing, " エディットモード"), editText);
}

TEST(LumoHelp, EveryComponentMarksCaptureAndVersion) {
    const std::vector<std::string> lines = testsupport::linesOf(HelpLMF::message(0, ""));
    // One entry per menu item and control, in the order of the list.
    const auto components = section(lines, " コンポーネントの説明");
    // The order matters here, because the search below does not go back: a name moved up or down
    // the help is reported as missing.
    const char* names[] = {"open",
                           "screen shot",
                           "camera",
                           "clipboard",
                           "save",
                           "named raw",
                           "sequential bmp",
                           "animation gif",
                           "info",
                           "print",
                           "contrl panel",
                           "sync{On,Off} / syncAll",
                           "resize",
                           "align",
                           "image name",
                           "to front",
                           "setup",
                           "pixel value",
                           "pseudo",
                           "set min/max",
                           "crop/uncrop",
                           "set cursor",
                           "describe pixel",
                           "inverse",
                           "extract",
                           "threshold",
                           "signed {byte, short, int} -> signed short",
                           "signed {byte, short, int} -> signed int",
                           "unsigned {byte, short, int} -> signed short",
                           "unsigned {byte, short, int} -> signed int",
                           "double -> int",
                           "double -> short",
                           "RGB 32bit -> Y (in YIQ) 16bit",
                           "overlay mask",
                           "mark",
                           "help",
                           "z = ?  <|>",
                           "gray, red, green, blue <|> <|>",
                           "crop roi <|>",
                           "uncrop",
                           "ctrl+{UP_ALLOW, DOWN_ALLOW}",
                           "shift+{>, <}"};
    size_t at = 0;
    for (const char* name : names) {
        // The three spaces and the " : " are part of the match, so "open" is found only as an
        // entry of its own and not as a word inside another description.
        const std::string head = std::string("   ") + name + " : ";
        while (at < components.size() && components[at].rfind(head, 0) != 0)
            ++at;
        // This has to stop the test, since the next line reads components[at], which would be past
        // the end.
        ASSERT_LT(at, components.size()) << name << " is missing or out of order";
        // An entry longer than its head has at least one character of text after the colon.
        EXPECT_GT(components[at].size(), head.size()) << name << " says nothing";
        ++at;
    }
    // The section is known to have lines at this point, as every name above was found in it;
    // back() and the index 0 below rely on that.
    EXPECT_EQ(components.back(), "-----");
    // The open entry must be the very first line of the section, which the search above would not
    // have required.
    const std::string open = components[0];
    for (const char* said : {"mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, mpg, mp4, wmv, flv, ...", "csv",
                             "fcsv", "zuvideo_pixels_device_"})
        EXPECT_NE(open.find(said), std::string::npos) << said;
    // The loop above has already shown that a pixel value entry exists, so this one does check at
    // least one line.
    for (const std::string& l : components) {
        if (l.rfind("   pixel value : ", 0) != 0) continue;
        for (const char* form : {"rXXX, gXXX, bXXX", "XXX", "fXXX"}) {
            EXPECT_NE(l.find(form), std::string::npos) << form;
        }
    }

    // Marks: matching, the right click, the example table and the fields.
    const auto marks = section(lines, " mark 表示");
    // Both words must be on the same line; found on two separate lines they would not count.
    bool rightClick = false;
    for (const std::string& l : marks)
        rightClick = rightClick || (l.find("右クリック") != std::string::npos &&
                                    l.find("特徴ベクトル") != std::string::npos);
    EXPECT_TRUE(rightClick);
    std::vector<std::string> table = {">>> ここから <<<", "id,x,y,z,mark_color,mark_type,mark_size",
                                      "ct.mi,50,50,0,0x0000ff,cross,5", "ct.mi,100,100,1,0xff0000,circle,5",
                                      ">>> ここまで <<<"};
    // The field descriptions are appended to the table, so they must come after its closing line
    // and in the order in which the frame gives them.
    for (const std::string& field : testsupport::linesOf(ZuLumoFrame::toFCSVMARKString()))
        table.push_back(field);
    EXPECT_TRUE(inOrder(marks, table));

    // The capture how-tos: a batch file for each library and the variable's two values.
    const auto capture = section(lines, " キャプチャ");
    // The lines are joined so that each word can be looked for anywhere in the section, in
    // whatever order.
    std::string text;
    for (const std::string& l : capture)
        text += l + "\n";
    for (const char* said : {"lumo_opencv.bat", "lumo_webcam.bat", "set PATH=", "ZUVIDEO_PIXELS", "OPENCV",
                             "WEBCAM", "set ZUVIDEO_PIXELS=WEBCAM", "Linux"})
        EXPECT_NE(text.find(said), std::string::npos) << said;

    // The version: the window source's revision, then the toolkit's signature.
    std::vector<std::string> version = {std::string("   ") + ZuLumoFrame::rcsId};
    // The section is compared exactly, so nothing may stand between the revision and the signature
    // or after it.
    for (const std::string& l : testsupport::linesOf(zupkg::fund::zupinfo::ZuPkgInfo::signature()))
        version.push_back(l);
    EXPECT_EQ(section(lines, " Version"), version);
}

// A tool's help class seen through its two message forms and its marks.
struct ToolHelp {
    // The name appears in the failure messages, as one loop checks all the classes.
    const char* name;
    // Without arguments, the text is built with the level and indent of the last call that gave
    // them.
    std::function<std::string()> message;
    std::function<std::string(int32_t, const std::string&)> messageAt;
    // The level is a function and not a number because it changes with each call of messageAt.
    std::function<int32_t()> level;
    std::function<std::string(int32_t)> it;
    std::vector<std::string> lines; // the whole text, or the lines it holds in order
    bool whole;
};

// The help classes have no common base here; their static members are wrapped in functions so that
// one loop can treat them alike. Each function looks at H when it is called, so level() sees what
// messageAt has just set.
template <class H> ToolHelp help(const char* name, std::vector<std::string> lines, bool whole) {
    return {name,
            [] { return H::message(); },
            [](int32_t i, const std::string& indent) { return H::message(i, indent); },
            [] { return H::indexOfBaseItem; },
            [](int32_t i) { return H::it(i); },
            std::move(lines),
            whole};
}

TEST(LumoHelp, ToolHelpClassesShareTheLayout) {
    // The first two texts are given in full and must match line by line. For the others, a few
    // lines must occur in order.
    const std::vector<ToolHelp> helps = {
        help<lumo::HelpVE>("HelpVE",
                           {"Value editor", "", "指定半径内を指定された画素値で上書きする．", "  ",
                            "使用方法",
                            "1) radius に半径をセットする．１を与えると１画素だけ上書きすることができる．",
                            "2) 画素値を int 型 もしくは double 型 もしくは band 型( 1 byte x 4 個 "
                            ")でセットし,対応する「set」ボタンを押下する．",
                            "3) 画素をクリックし，画素値を上書きする．", "  ", "-----",
                            "a) push で現在の画像をバッファに保存し，pop で復帰することができる．", "  "},
                           true),
        help<lumo::HelpTH>("HelpTH",
                           {"画像を２値化する．th ボタンを押下して", "１）２値化しない，",
                            "２）th 以上を１，それ以外を０にする，", "３）th 以下を１、それ以外を０にする，",
                            "を選択する．", ""},
                           true),
        help<lumo::HelpVET>("HelpVET", {"ValueExtractor", "例", "2,3,-5,10>12"}, false),
        help<lumo::HelpPD>(
            "HelpPD", {"PixelDescriptor", "CSV形式ファイルの例）", ">>> ここから <<<", ">>> ここまで <<<"},
            false),
        help<lumo::HelpOM>("HelpOM", {"MaskOverlayer", "-----"}, false),
        help<lumo::HelpMP>("HelpMP", {"Mask producer", "マスク画像を作成する．", "-----"}, false),
    };
    // The order of calls matters: the plain text at level 0 comes first, then the deeper one,
    // whose settings the checks after it read back.
    for (const ToolHelp& h : helps) {
        const std::vector<std::string> plain = testsupport::linesOf(h.messageAt(0, ""));
        if (h.whole)
            EXPECT_EQ(plain, h.lines) << h.name;
        else
            EXPECT_TRUE(inOrder(plain, h.lines)) << h.name;
        // inOrder would accept other lines before the first wanted one, so the first line is
        // checked on its own.
        EXPECT_EQ(plain.front(), h.lines.front()) << h.name;
        // Every line behind the indent, ending with the separator; the
        // settings stay for later texts of this class only.
        const std::string deeper = h.messageAt(2, "\t");
        EXPECT_EQ(deeper.back(), '\n') << h.name;
        // Lines that are otherwise empty must carry the tab too.
        for (const std::string& l : testsupport::linesOf(deeper))
            EXPECT_EQ(l.rfind('\t', 0), 0u) << h.name << ": " << l;
        // This must follow the call with level 2 and a tab, because it repeats exactly those
        // settings.
        EXPECT_EQ(h.message(), deeper) << h.name;
        EXPECT_EQ(h.level(), 2) << h.name;
        // it counts from the current level: 2 + 0 picks the third mark of "● ◎ ○ ※ ＊ ＋ ー ・".
        EXPECT_EQ(h.it(0), "○") << h.name;
        // There are eight marks, numbered 0 to 7, so 2 + 6 = 8 is the first index past the end.
        EXPECT_THROW(h.it(6), jsem::IndexError) << h.name;
        // The viewer's own help keeps a separate level, which must still be 0. That also relies on
        // earlier tests in the process having left it at 0.
        EXPECT_EQ(HelpLMF::indexOfBaseItem, 0) << h.name;
        // The text is not used; the call puts this class back to level 0 and no indent, since the
        // settings outlive the test.
        h.messageAt(0, "");
    }
    // The last mark is followed by a space like the others, and the comparison includes it.
    EXPECT_EQ(lumo::HelpVE::itemOrder(), "● ◎ ○ ※ ＊ ＋ ー ・ ");
}

} // namespace
