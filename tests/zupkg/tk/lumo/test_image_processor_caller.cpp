// The script window: its menus, apply with the output in the text area,
// push and pop through the spinner, the setter guard after a failing row,
// the clipboard commands, and closing and reopening.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/Stdlib/ZuAppendableTextArea.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"
#include "zupkg/tk/lumo/ImageProcessorCaller.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::mi::ZuMappedImage;
using zupkg::tk::lumo::ImageProcessor;
using zupkg::tk::lumo::ImageProcessorCaller;

// Fixture for the script window. The tests pass the window's own buttons and menu items to
// actionPerformed and read the results straight after, so a command has to be finished when that
// call returns. The stack is reached through static calls on ImageProcessor and belongs to no
// window, so it is emptied before and after each test; otherwise a slot filled by one test could
// satisfy another.
class ImageProcessorCallerTest : public LumoTest {
protected:
    void SetUp() override { ImageProcessor::cleanStack(); }
    void TearDown() override {
        ImageProcessor::cleanStack();
        LumoTest::TearDown();
    }
    // The ASSERT macros need a void function, so a wrong window type is reported with EXPECT and
    // null is returned.
    static ImageProcessorCaller* open(ZuLumoFrame* w) {
        auto* c = dynamic_cast<ImageProcessorCaller*>(w->showImageProcessor());
        EXPECT_NE(c, nullptr);
        return c;
    }
    static std::string textOf(ImageProcessorCaller* c) {
        return c->operationsTA->toPlainText().toStdString();
    }
    static void setText(ImageProcessorCaller* c, const std::string& t) {
        c->operationsTA->setPlainText(QString::fromStdString(t));
    }
    // The search resumes one character after each hit, so overlapping matches count: three line
    // breaks in a row hold "\n\n" twice.
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(ImageProcessorCallerTest, TitleMenusAndLayout) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    auto* c = open(w);
    EXPECT_EQ(c->windowTitle().toStdString(), "LM" + std::to_string(w->indexLM()) + ": image process");
    const auto menus = windowtest::menusOf(c);
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0], "file: close") << "C belongs to copy here";
    // The whole menu is compared as one string, so a change to the order, a shortcut or the #
    // marks fails here.
    EXPECT_EQ(menus[1], "apply: selectAll, copy Ctrl+C, paste Ctrl+V, apply Ctrl+A, push to stack# Ctrl+U, "
                        "pop from stack# Ctrl+O");
    EXPECT_EQ(c->applyBtn->text().toStdString(), "apply");
    EXPECT_EQ(c->pushBtn->text().toStdString(), "push to");
    EXPECT_EQ(c->popBtn->text().toStdString(), "pop from");
    EXPECT_EQ(c->stackSpn->minimum(), 0);
    EXPECT_EQ(c->stackSpn->maximum(), 1024);
    EXPECT_EQ(c->stackSpn->value(), 0);
    // A QSpinBox clamps values outside its range: 2000 becomes 1024, and -3 below becomes 0.
    c->stackSpn->setValue(2000);
    EXPECT_EQ(c->stackSpn->value(), 1024);
    c->stackSpn->setValue(-3);
    EXPECT_EQ(c->stackSpn->value(), 0);
    EXPECT_EQ(open(w), c) << "a second demand brings the same window";
}

TEST_F(ImageProcessorCallerTest, TheViewersMenuItemOpensIt) {
    // Edit mode is static, so the old value is saved and put back as soon as the window is built,
    // before an assertion can leave the test early.
    const bool editMode = ZuLumoFrame::isEditMode();
    ZuLumoFrame::setEditMode(true);
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {1});
    ZuLumoFrame::setEditMode(editMode);
    ASSERT_NE(w->imageProcessMI, nullptr);
    w->actionPerformed(w->imageProcessMI);
    ASSERT_TRUE(w->imagep);
    auto* c = dynamic_cast<ImageProcessorCaller*>(w->imagep.data());
    ASSERT_NE(c, nullptr);
    w->actionPerformed(w->imageProcessMI);
    EXPECT_EQ(w->imagep.data(), c) << "the second demand brings the same window";
}

TEST_F(ImageProcessorCallerTest, ApplyAppendsOutputThatRunsAgainAsComments) {
    std::vector<double> values;
    for (int32_t i = 0; i < 64; ++i)
        values.push_back((i * 37) % 256);
    // With and without the line break after the last row: the output starts
    // on a line of its own either way, so the row still runs the next time.
    for (const std::string script : {"bin,ohtsu\n", "bin,ohtsu"}) {
        ZuLumoFrame* w = window(8, 8, 1, Depth::BP8, values);
        auto* c = open(w);
        setText(c, script);
        c->actionPerformed(c->applyBtn);
        const std::string once = textOf(c);
        EXPECT_EQ(count(once, "# Ohtsu threshold = "), 1u) << once;
        // rfind with position 0 can only match at the start, so this is a prefix test. It expects
        // exactly one line break between row and output, whether or not the script ended with one.
        EXPECT_EQ(once.rfind("bin,ohtsu\n# Ohtsu threshold = ", 0), 0u) << once;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_TRUE(w->getValue(x, y, 0) == 0 || w->getValue(x, y, 0) == 1) << "written to memory";
        // The text now holds the row and its first output. The row runs again and adds a second
        // threshold line, this time through the menu item instead of the button.
        c->actionPerformed(c->applyMI);
        const std::string twice = textOf(c);
        EXPECT_EQ(count(twice, "# Ohtsu threshold = "), 2u)
            << "the first output line was a comment: " << twice;
        EXPECT_EQ(count(twice, "\n\n"), 0u) << "no empty line between the runs: " << twice;
    }

    ZuLumoFrame* w = window(8, 8, 1, Depth::BP8, values);
    auto* c = open(w);

    // The help output holds lines that are no rows: running it fails there.
    setText(c, "help\n");
    c->actionPerformed(c->applyBtn);
    EXPECT_EQ(count(textOf(c), "ImageProcessor\n"), 1u);
    c->actionPerformed(c->applyBtn);
    EXPECT_EQ(count(textOf(c), "ImageProcessor\n"), 2u) << "the second run stops at the help's first line";
}

TEST_F(ImageProcessorCallerTest, PushAndPopThroughTheSpinner) {
    ZuLumoFrame* w = window(6, 5, 1, Depth::BP16, {7});
    auto* c = open(w);
    c->stackSpn->setValue(3);
    c->actionPerformed(c->pushBtn);
    // pop leaves the slot filled, which is why it can be called again below. The assertion guards
    // the dereferences that follow.
    ASSERT_TRUE(ImageProcessor::pop(3));
    EXPECT_EQ(ImageProcessor::pop(3)->xsize(), 6);
    EXPECT_EQ(ImageProcessor::pop(3)->getValue(2, 2, 0), 7);
    // Size and depth both differ from the 6 x 5 x 1 BP16 window, so the pop must replace the
    // geometry and the type as well as the values.
    auto three = std::make_shared<ZuMappedImage>(*volume(9, 7, 3, Depth::BP32, {1, 2, 3, 4, 5}));
    ImageProcessor::store(4, three);
    c->stackSpn->setValue(4);
    c->actionPerformed(c->popMI);
    EXPECT_EQ(w->xsize(), 9);
    EXPECT_EQ(w->ysize(), 7);
    EXPECT_EQ(w->zsize(), 3);
    EXPECT_EQ(w->depth(), Depth::BP32);
    EXPECT_EQ(w->getValue(1, 0, 2), three->getValue(1, 0, 2));
    // A copy: the slot does not follow the window.
    w->getVoxelArea()->setMemoryValue(1, 0, 2, 99);
    EXPECT_NE(three->getValue(1, 0, 2), 99);
    // An empty slot fails the command and leaves the window.
    c->stackSpn->setValue(5);
    c->actionPerformed(c->popBtn);
    EXPECT_EQ(w->xsize(), 9);
}

TEST_F(ImageProcessorCallerTest, AFailingRowPutsTheRememberedSetterBack) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {5});
    auto* c = open(w);
    const auto setter = w->getVoxelArea()->getValueSetter();
    // The first row turns 5 into 10 and the unknown one stops the script. Had the last row run
    // too, the value would be 1000.
    setText(c, "calValue,2\nbogus\ncalValue,100");
    c->actionPerformed(c->applyBtn);
    EXPECT_EQ(w->getValue(1, 1, 0), 10) << "the row before the failure keeps its effect";
    EXPECT_EQ(w->getVoxelArea()->getValueSetter(), setter);
    // Overlays drawn through the area's setter now reach the display only.
    w->getVoxelArea()->setValue(1, 1, 0, 777);
    EXPECT_EQ(w->getVoxelArea()->getMemoryValue(1, 1, 0), 10);
    // 10 * 3 = 30 shows that the calculation starts from memory; starting from the drawn 777 would
    // give 2331.
    setText(c, "calValue,3");
    c->actionPerformed(c->applyBtn);
    EXPECT_EQ(w->getValue(1, 1, 0), 30);
    EXPECT_EQ(w->getVoxelArea()->getValueSetter(), setter);
}

TEST_F(ImageProcessorCallerTest, CopyTakesTheWholeTextAndPasteReplacesIt) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {5});
    auto* c = open(w);
    const std::string text = "push,1\n# note\ncalValue,2\n";
    setText(c, text);
    QTextCursor cursor = c->operationsTA->textCursor();
    cursor.setPosition(2);
    // KeepAnchor leaves the anchor at 2, so "sh," is selected. Copy must ignore this selection and
    // take the whole text.
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection takes effect only once it is set back.
    c->operationsTA->setTextCursor(cursor);
    c->actionPerformed(c->copyMI);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text);
    // Pasting the same text over itself must not double it, which an insert at the cursor or an
    // append would do.
    c->actionPerformed(c->pasteMI);
    EXPECT_EQ(textOf(c), text);
    QApplication::clipboard()->setText(QStringLiteral("crop,0,0,0,1,1,0"));
    c->actionPerformed(c->pasteMI);
    EXPECT_EQ(textOf(c), "crop,0,0,0,1,1,0");
    auto* image = new QMimeData;
    image->setData("application/octet-stream", QByteArray("\x01\x02", 2));
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(image);
    c->actionPerformed(c->pasteMI);
    EXPECT_EQ(textOf(c), "crop,0,0,0,1,1,0") << "a clipboard without text leaves the text";
    c->actionPerformed(c->selectAllMI);
    // selectedText() gives line breaks as U+2029, so a direct comparison works because this text
    // is a single line.
    EXPECT_EQ(c->operationsTA->textCursor().selectedText().toStdString(), "crop,0,0,0,1,1,0");
}

TEST_F(ImageProcessorCallerTest, ReopeningGivesAnEmptyTextAndKeepsTheStack) {
    ZuLumoFrame* w = window(4, 4, 1, Depth::BP16, {5});
    auto* c = open(w);
    setText(c, "push,2");
    c->actionPerformed(c->applyBtn);
    ASSERT_TRUE(ImageProcessor::pop(2));
    c->closeFrame();
    EXPECT_FALSE(w->imagep);
    // The old pointer is not compared with the new one, since a new window could be given the same
    // address. The empty text is the evidence of a fresh window.
    auto* again = open(w);
    EXPECT_EQ(textOf(again), "");
    // Slot 2 was filled by the closed window's script and stays until the stack is cleaned in
    // TearDown.
    EXPECT_TRUE(ImageProcessor::pop(2));
}

} // namespace
