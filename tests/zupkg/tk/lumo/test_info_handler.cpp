// The info window: the header text, the comment found through views, a BMP
// without one, adding comments, and a malformed comment element.
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/TestSupport.hpp"
#include "zupkg/fund/bmp/ZuBmp.hpp"
#include "zupkg/fund/mi/ZuInvalidMIKeyException.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/tk/lumo/InfoHandler.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::mi::ZuMappedImage;
using zupkg::tk::lumo::InfoHandler;

// The tests build a frame over a small image, call openInfoHandler and read the text back from the
// widgets of the window it opens. The frame reaches that window through infoh, which is null again
// once the window is closed and stays null when opening fails. Added comments collect in the
// frame's own comments string, so they outlast the window.
class InfoHandlerTest : public LumoTest {};

// infoh may be read only after openInfoHandler has returned, since opening is what sets it.
std::string headerOf(ZuLumoFrame* w) {
    w->openInfoHandler();
    return w->infoh->headTA->toPlainText().toStdString();
}

TEST_F(InfoHandlerTest, HeaderTable) {
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        std::string name, want;
    };
    // The first name line holds the absolute path and the second the name as given. An empty name
    // stays empty in both and does not turn into the working directory.
    const Case cases[] = {
        // Resolved against the working directory, "..", not cleaned.
        {"a/../b.mi",
         "name  = " + cwd + "/a/../b.mi\nname  = a/../b.mi\nxsize = 3\nysize = 2\nzsize = 4\ndepth = BP16"},
        {"/abs/c.mi", "name  = /abs/c.mi\nname  = /abs/c.mi\nxsize = 3\nysize = 2\nzsize = 4\ndepth = BP16"},
        {"", "name  = \nname  = \nxsize = 3\nysize = 2\nzsize = 4\ndepth = BP16"},
    };
    for (const Case& c : cases) {
        ZuLumoFrame* w = window(3, 2, 4, Depth::BP16, {1});
        // The name is replaced after the frame exists but before the window opens, so the header
        // has to come from the frame's state at opening.
        w->imageName = c.name;
        EXPECT_EQ(headerOf(w), c.want) << c.name;
        EXPECT_EQ(w->infoh->title(), "LM" + std::to_string(w->indexLM()) + ": information");
    }
}

TEST_F(InfoHandlerTest, CommentThroughAnUnsignedView) {
    auto m = std::make_shared<ZuMappedImage>(3, 2, 1, Depth::BP8);
    m->addCmt("made by a test\nline two\n");
    // The comment is stored on the wrapped image m, while the frame is given only the view, so the
    // lookup has to go through the view.
    auto view = std::make_shared<zupkg::fund::voxels::ZuUnsignedVoxels>(m);
    ZuLumoFrame* w = ZuLumoFrame::create(view, std::string("u"));
    w->openInfoHandler();
    EXPECT_EQ(w->infoh->commentTA->toPlainText().toStdString(), "made by a test\nline two\n");
    ZuLumoFrame* plain = window(2, 2, 1, Depth::BP8, {1});
    plain->openInfoHandler();
    EXPECT_EQ(plain->infoh->commentTA->toPlainText().toStdString(), "");
}

TEST_F(InfoHandlerTest, BmpHasNoComment) {
    testsupport::TempDir dir;
    const std::string path = dir.file("p.bmp");
    testsupport::runPython("from PIL import Image\nImage.new('L', (4, 3), 7).save(r'" + path + "')\n");
    auto bmp = std::make_shared<zupkg::fund::bmp::ZuBmp>();
    bmp->readVoxels(path);
    ZuLumoFrame* w = ZuLumoFrame::create(bmp, std::string("p.bmp"));
    w->imageName = path;
    w->openInfoHandler();
    EXPECT_EQ(w->infoh->commentTA->toPlainText().toStdString(), "");
    // Width and height differ, so a swap of the two would show.
    EXPECT_NE(w->infoh->headTA->toPlainText().toStdString().find("xsize = 4\nysize = 3\nzsize = 1"),
              std::string::npos);
}

TEST_F(InfoHandlerTest, AddCommentAppendsEachPress) {
    ZuLumoFrame* w = window(2, 2, 1, Depth::BP16, {1});
    *w->comments = "old;";
    w->openInfoHandler();
    InfoHandler* info = w->infoh;
    info->commentTA->setPlainText("note");
    info->addCmtBtn->click();
    // The first press leaves the text in place, so the second appends it again with no separator:
    // "old;" + "note" + "note".
    info->addCmtBtn->click();
    EXPECT_EQ(*w->comments, "old;notenote");
    EXPECT_EQ(info->commentTA->toPlainText().toStdString(), "note");
    // Opening again keeps the window and its texts.
    w->openInfoHandler();
    EXPECT_EQ(w->infoh, info);
    info->closeFrame();
    EXPECT_EQ(w->infoh, nullptr);
    EXPECT_EQ(*w->comments, "old;notenote");
}

// An image whose comment element cannot be read.
class BadCommentImage : public ZuMappedImage {
public:
    BadCommentImage() : ZuMappedImage(3, 2, 1, Depth::BP8) {}
    std::optional<std::string> getCmt() const override {
        throw zupkg::fund::mi::ZuInvalidMIKeyException("bad comment key");
    }
};

TEST_F(InfoHandlerTest, MalformedCommentOpensNoWindow) {
    auto m = std::make_shared<BadCommentImage>();
    ZuLumoFrame* w = ZuLumoFrame::create(m, std::string("bad"));
    // Counted after the frame is created, so its own widgets are already included.
    const auto before = QApplication::topLevelWidgets().size();
    EXPECT_ANY_THROW(w->openInfoHandler());
    EXPECT_EQ(w->infoh, nullptr);
    QCoreApplication::processEvents();
    for (QWidget* t : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<InfoHandler*>(t), nullptr);
    // The count may fall while events run, but it must not grow.
    EXPECT_LE(QApplication::topLevelWidgets().size(), before);
}

} // namespace
