// The viewer's entry point and its help: each opening case in a child
// process of its own (fresh window numbers), bad command lines failing
// before any window.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/LMThreadForVideoPixels.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/VideoStub.hpp"
#include "zupkg/tk/lumo/ZuMain.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::uimg::ZuUniversalImage;
using zupkg::tk::lumo::HelpLMF;
using zupkg::tk::lumo::ZuMain;

// Every open window as "title size range panel;" on standard error.
void describeWindows() {
    std::string text;
    for (int32_t i = 0; i < ZuLumoFrame::lumoFrames()->size(); ++i) {
        const ZuLumoFrame* w = ZuLumoFrame::lumoFrameAt(i);
        if (w == nullptr) continue;
        const QSize s = w->getBodySize();
        text += w->windowTitle().toStdString() + " " + std::to_string(s.width()) + "x" +
                std::to_string(s.height()) + " (" + std::to_string((*w->valueRange)[0]) + "," +
                std::to_string((*w->valueRange)[1]) + ") " + (w->valueShown() ? "panel" : "bare") + " " +
                std::to_string(w->getValue(0, 0, 0)) + ";";
    }
    std::fprintf(stderr, "windows: %s\n", text.c_str());
}

class LumoMain : public LumoTest {
protected:
    testsupport::TempDir dir;
    void SetUp() override {
        // Two small MI images: a.mi holds 0..11, ct.mi holds 5 and 900.
        ZuUniversalImage(*volume(4, 3, 1, Depth::BP16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}))
            .writeVoxels(zupkg::fund::voxels::Path(dir.file("a.mi")));
        ZuUniversalImage(*volume(2, 1, 1, Depth::BP16, {5, 900}))
            .writeVoxels(zupkg::fund::voxels::Path(dir.file("ct.mi")));
        // An 8-bit ramp 0..255 from netpbm.
        const auto ramp =
            testsupport::runCommand({"sh", "-c", "pgmramp -lr 256 2 > " + dir.file("ramp.pgm")});
        ASSERT_EQ(ramp.status, 0) << ramp.err;
    }
    std::string f(const std::string& name) const { return dir.file(name); }
};

TEST_F(LumoMain, OpeningCases) {
    windowtest::useFreshChildren();
    struct Case {
        std::vector<std::string> args;
        std::string want; // a regular expression over standard error
    };
    const Case cases[] = {
        {{}, "windows: LM0: Lumo 100x100 \\(0,0\\) bare 0;"},
        {{"-ws", "300", "200", f("a.mi"), f("ct.mi")},
         "windows: LM0: [^ ]*a.mi 300x200 \\(0,11\\) panel 0;LM1: [^ ]*ct.mi 300x200 \\(5,900\\) panel 5;"},
        {{"-r", "0", "100", f("ct.mi")}, "windows: LM0: [^ ]*ct.mi 100x50 \\(0,100\\) panel 5;"},
        {{"-suffix", "mi", f("ct")}, "windows: LM0: [^ ]*/ct 100x50 \\(5,900\\) panel 5;"},
        // The ramp read unsigned, then signed as stored; a short side of 2
        // becomes 50 and the long side follows it, past the screen.
        {{"-u", f("ramp.pgm")}, "windows: LM0: [^ ]*ramp.pgm 6400x50 \\(0,255\\) panel 0;"},
        {{"-signedType", "-1", f("ramp.pgm")}, "windows: LM0: [^ ]*ramp.pgm 6400x50 \\(-128,127\\) panel 0;"},
        {{"-wp", "20", "30", f("a.mi")}, "windows: LM0: [^ ]*a.mi 67x50 \\(0,11\\) panel 0;"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                ZuMain::main(c.args, nullptr);
                describeWindows();
                std::exit(0);
            },
            testing::ExitedWithCode(0), c.want)
            << testing::PrintToString(c.args);
    }
}

TEST_F(LumoMain, HelpAndEditMode) {
    windowtest::useFreshChildren();
    for (const char* option : {"-v", "-h", "-help", "-version"}) {
        EXPECT_EXIT(
            {
                ZuMain::main({option, f("a.mi")}, nullptr);
                std::fprintf(stderr, "returned\n");
                std::exit(3);
            },
            testing::ExitedWithCode(0), "● 名前(.|\n)*Version")
            << option;
    }
    // Present with an empty value, the variable switches edit mode on.
    EXPECT_EXIT(
        {
            ::setenv("ZULUMO_EDIT_ON", "", 1);
            ZuMain::main({}, nullptr);
            std::fprintf(stderr, "edit %d\n", ZuLumoFrame::isEditMode());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "edit 1");
    EXPECT_EXIT(
        {
            ::unsetenv("ZULUMO_EDIT_ON");
            ZuMain::main({}, nullptr, {{"ZULUMO_EDIT_ON", "x"}});
            std::fprintf(stderr, "edit %d\n", ZuLumoFrame::isEditMode());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "edit 1");
    EXPECT_EXIT(
        {
            ::unsetenv("ZULUMO_EDIT_ON");
            ZuMain::main({}, nullptr);
            std::fprintf(stderr, "edit %d\n", ZuLumoFrame::isEditMode());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "edit 0");
}

TEST_F(LumoMain, BadCommandLinesFailBeforeAnyWindow) {
    const int32_t before = ZuLumoFrame::lumoFrames()->size();
    const std::vector<std::vector<std::string>> numberFailures = {
        {"-h", "-r", "a", "b"}, // before the help
        {"-r", "5"},
        {"-ws", "1", "x", f("a.mi")},
        {"-wp", "1.5", "2", f("a.mi")},
        {"-signedType", "+x", f("a.mi")},
        {"-signedType"},
    };
    for (const auto& args : numberFailures)
        EXPECT_THROW(ZuMain::main(args, nullptr), jsem::NumberFormatError) << testing::PrintToString(args);
    EXPECT_THROW(ZuMain::main({f("a.mi"), "-suffix"}, nullptr), jsem::IndexError);
    EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), before);
}

TEST_F(LumoMain, AnUnreadableImageKeepsEarlierWindowsAndAStubCameraOpensNothing) {
    const int32_t before = ZuLumoFrame::lumoFrames()->size();
    try {
        ZuMain::main({f("a.mi"), f("nothing.dat"), f("ct.mi")}, nullptr);
        ADD_FAILURE() << "an unreadable image was accepted";
    } catch (const jsem::IOError& e) {
        EXPECT_EQ(e.message().value_or(""), ZuUniversalImage::NOT_FOUND_MESSAGE);
    }
    EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), before + 1);
    // An undeclared option is an image name.
    EXPECT_THROW(ZuMain::main({"-x"}, nullptr), jsem::IOError);
    // A camera before an image: the camera plays (a stub of three frames
    // here) and the image is never opened. The whole argument must be the
    // camera's name: with ".txt" it would be a file for the image readers.
    auto stub = std::make_shared<VideoStub>(3);
    zupkg::tk::lumo::LMThreadForVideoPixels::setSourceFactory([stub](const std::string&) { return stub; });
    std::atomic<bool> done{false};
    std::string failure;
    std::thread startup([&] {
        try {
            ZuMain::main({"zuvideo_pixels_device_1", f("a.mi")}, nullptr);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    startup.join();
    zupkg::tk::lumo::LMThreadForVideoPixels::setSourceFactory({});
    EXPECT_EQ(failure, "");
    EXPECT_EQ(stub->stops, 1);
    EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), before + 2);
    EXPECT_EQ(ZuLumoFrame::lumoFrameAt(before + 1)->windowTitle().toStdString(),
              "LM" + std::to_string(before + 1) + ": zuvideo_pixels_device_1");
    // A camera number too large for an int.
    EXPECT_THROW(ZuMain::main({"zuvideo_pixels_device_123456789012"}, nullptr), jsem::NumberFormatError);
    EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), before + 2);
}

TEST(LumoHelp, HeadingsIndentAndItemLevels) {
    const std::string text = HelpLMF::message(0, "");
    size_t at = 0;
    for (const char* heading :
         {"● 名前", "● 形式", "● 機能説明", "● コンポーネントの説明", "● mark 表示", "● カメラ起動",
          "● エディットモード", "● 画像形式", "◎ mi 画像形式", "◎ named raw 画像形式", "◎ その他の画像形式",
          "● 既知の不具合など", " item order = ● ◎ ○ ※ ＊ ＋ ー ・ ", " Version"}) {
        const size_t found = text.find(heading, at);
        ASSERT_NE(found, std::string::npos) << heading;
        at = found;
    }
    EXPECT_NE(text.find(ZuLumoFrame::toFCSVMARKString()), std::string::npos);
    // Every line behind the indent; the marks one level deeper.
    const std::string deeper = HelpLMF::message(1, "  ");
    EXPECT_EQ(HelpLMF::indexOfBaseItem, 1);
    EXPECT_EQ(deeper.rfind("  ◎ 名前", 0), 0u);
    size_t start = 0;
    while (start < deeper.size()) {
        const size_t end = deeper.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(deeper.compare(start, 2, "  "), 0) << deeper.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_NE(deeper.find("  ○ mi 画像形式"), std::string::npos);
    EXPECT_EQ(HelpLMF::it(0), "◎");
    EXPECT_THROW(HelpLMF::it(7), jsem::IndexError);
    HelpLMF::message(0, "");
}

} // namespace
