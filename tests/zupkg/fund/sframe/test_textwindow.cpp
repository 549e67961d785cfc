// The text window: its menus, size requests, appends from any thread, the
// clipboard items and their keys, dropped files and closing.
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/fund/sframe/WindowTestSupport.hpp"

using namespace zupkg::fund::sframe;
using windowtest::itemOf;
using windowtest::menusOf;
using zupkg::fund::debug::ZuTextAreaFrame;

namespace {
// A text window that counts its closes and records dropped files.
class ProbeText : public ZuTextAreaFrame {
public:
    // A frame from newFrame alone has no text area and is not visible, so makeFrame must follow
    // before a test uses the text.
    static ProbeText* make(const std::string& text) {
        ProbeText* frame = newFrame<ProbeText>("probe");
        frame->makeFrame(text, -1, -1, "Fc");
        return frame;
    }
    explicit ProbeText(const std::string& title) : ZuTextAreaFrame(title) {}
    // The count goes up before the base class closes the window. A test can still read it after
    // close() because the object itself is deleted later, by the event loop.
    void closeFrame() override {
        ++closes;
        ZuTextAreaFrame::closeFrame();
    }
    // Records the call without passing it to the base class. The bar shows where the path was
    // split: "/data/a.mi" is kept as "/data|a.mi".
    void openFile(const std::string& directory, const std::string& name) override {
        opened.push_back(directory + "|" + name);
    }
    int closes = 0;
    std::vector<std::string> opened;
};

// Searches all descendants and returns null if there is no text area. Callers use the result
// unchecked, so pass only frames made by create or makeFrame.
QPlainTextEdit* areaOf(ZuTextAreaFrame* frame) {
    return frame->findChild<QPlainTextEdit*>();
}

class TextWindow : public windowtest::WindowTest {};
} // namespace

TEST_F(TextWindow, ShowsTheTextWithItsMenusAndTheClipboardMenu) {
    ZuTextAreaFrame* frame = ZuTextAreaFrame::create("memo", "abc", "Fc");
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), "memo");
    EXPECT_EQ(frame->getText(), "abc");
    // close gives its C to copy.
    EXPECT_EQ(menusOf(frame), (std::vector<std::string>{
                                  "file: close", "clipboard: selectAll Ctrl+A, copy Ctrl+C, paste Ctrl+V"}));
    // The F, its letters and the H become the file menu with open, save, a separator and close,
    // and then the help menu. The clipboard menu comes between them although the string does not
    // ask for it.
    EXPECT_EQ(menusOf(ZuTextAreaFrame::create("t", "", "Fos-cH")),
              (std::vector<std::string>{"file: open Ctrl+O, save Ctrl+S, -, close",
                                        "clipboard: selectAll Ctrl+A, copy Ctrl+C, paste Ctrl+V",
                                        "help: help Ctrl+Help"}));
    EXPECT_EQ(menusOf(ZuTextAreaFrame::create("t", "", std::nullopt)),
              (std::vector<std::string>{"clipboard: selectAll Ctrl+A, copy Ctrl+C, paste Ctrl+V"}));
}

TEST_F(TextWindow, SizeRequestsInColumnsAndRows) {
    // The hint of a window created without columns and rows, the baseline for requests that must
    // have no effect.
    const QSize standard = areaOf(ZuTextAreaFrame::create("t", "", "Fc"))->sizeHint();
    struct SizeCase {
        int columns, rows;
        bool requested;
    };
    for (const SizeCase& c :
         {SizeCase{0, 25, false}, SizeCase{80, -1, false}, SizeCase{80, 25, true}, SizeCase{10, 3, true}}) {
        QPlainTextEdit* area = areaOf(ZuTextAreaFrame::create("t", "", c.columns, c.rows, "Fc"));
        const QSize hint = area->sizeHint();
        // One unusable value drops the whole request: with 0 columns the 25 rows are ignored too,
        // and with -1 rows so are the 80 columns.
        if (!c.requested) {
            EXPECT_EQ(hint, standard) << c.columns << " x " << c.rows;
            continue;
        }
        // Rows are measured in line spacings and columns in widths of "m", both in the area's own
        // font, so the bounds hold for whatever font the display gives.
        const QFontMetrics metrics(area->font());
        const int lines = c.rows * metrics.lineSpacing();
        const int chars = c.columns * metrics.horizontalAdvance(QLatin1Char('m'));
        // The request plus margins and the scroll bars, which are always there.
        EXPECT_GE(hint.height(), lines + area->horizontalScrollBar()->sizeHint().height());
        // The margins must stay below one line, and below two "m" widths across. For 10 x 3 the
        // height without its scroll bar is thus at least 3 lines and under 4, and the width at
        // least 10 and under 12 characters.
        EXPECT_LT(hint.height(),
                  lines + metrics.lineSpacing() + area->horizontalScrollBar()->sizeHint().height());
        EXPECT_GE(hint.width(), chars + area->verticalScrollBar()->sizeHint().width());
        EXPECT_LT(hint.width(), chars + 2 * metrics.horizontalAdvance(QLatin1Char('m')) +
                                    area->verticalScrollBar()->sizeHint().width());
        EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
}

TEST_F(TextWindow, AppendsGoToTheEndWhateverTheCaret) {
    ZuTextAreaFrame* frame = ZuTextAreaFrame::create("t", "start:", "Fc");
    // With the caret at the start, an append that inserted at the caret would put its text before
    // "start:".
    areaOf(frame)->moveCursor(QTextCursor::Start);
    frame->append(u'x').append("yz");
    EXPECT_EQ(frame->getText(), "start:xyz");
    // The end index is exclusive, so 1 to 3 of "abcd" adds "bc". The empty optional and the null
    // pointer after it each add the word "null".
    frame->append("abcd", 1, 3);
    frame->append(std::optional<std::string>());
    frame->append(static_cast<const char*>(nullptr));
    frame->append(std::string("|\u00e9"));
    EXPECT_EQ(frame->getText(), "start:xyzbcnullnull|\u00e9");
    // Indices count UTF-16 units: the emoji is two of them.
    frame->setText("");
    frame->append("a\u00e9\U0001F600b", 2, 4);
    EXPECT_EQ(frame->getText(), "\U0001F600");
}

TEST_F(TextWindow, BadAppendRangesAppendNothing) {
    ZuTextAreaFrame* frame = ZuTextAreaFrame::create("t", "keep", "Fc");
    // A negative start, a start after the end, and an end past the four characters.
    for (auto [start, end] : {std::pair{-1, 2}, std::pair{3, 2}, std::pair{0, 5}}) {
        EXPECT_THROW(frame->append("abcd", start, end), jsem::IndexError) << start << ", " << end;
    }
    // Unlike the append without a range, which writes "null", a range of a missing text throws,
    // even the empty range 0 to 0.
    EXPECT_THROW(frame->append(std::optional<std::string>(), 0, 0), jsem::NullReference);
    EXPECT_EQ(frame->getText(), "keep");
}

TEST_F(TextWindow, TextOperationsNeedTheTextArea) {
    // newFrame without makeFrame leaves the window hidden and without a text area, so both calls
    // below throw instead of creating one.
    ZuTextAreaFrame* bare = ZuSimpleFrame::newFrame<ZuTextAreaFrame>("bare");
    EXPECT_FALSE(bare->isVisible());
    EXPECT_THROW(bare->append("x"), jsem::NullReference);
    EXPECT_THROW(bare->getText(), jsem::NullReference);
}

TEST_F(TextWindow, AppendsFromAnotherThreadArriveInOrder) {
    ZuTextAreaFrame* frame = ZuTextAreaFrame::create("t", "", "Fc");
    std::atomic<bool> done = false;
    std::string seen;
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i)
            frame->append(std::to_string(i) + ",");
        // Read on the writer's thread straight after the last append, so it must already contain
        // all 50 pieces.
        seen = frame->getText();
        done = true;
    });
    // qWaitFor keeps handling events on the GUI thread while the writer runs, which a bare join
    // would not do. The join after it also makes it correct to read the plain string seen here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    writer.join();
    std::string expected;
    for (int i = 0; i < 50; ++i)
        expected += std::to_string(i) + ",";
    EXPECT_EQ(seen, expected);
}

// The clipboard is shared by every program on the display, so one test
// does all that uses it.
TEST_F(TextWindow, ClipboardItemsAndTheirKeys) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ZuTextAreaFrame* frame = ZuTextAreaFrame::create("t", "hello world", "Fc");
    QPlainTextEdit* area = areaOf(frame);
    // The anchor is set at from and the caret at to, so the caret stands at the end of the
    // selection. The paste checks depend on that.
    auto select = [&](int from, int to) {
        QTextCursor selection(area->document());
        selection.setPosition(from);
        selection.setPosition(to, QTextCursor::KeepAnchor);
        area->setTextCursor(selection);
    };

    // Nothing is selected yet, and copy still replaces "old" with an empty text rather than
    // leaving the clipboard alone.
    clipboard->setText("old");
    itemOf(frame, "copy")->trigger();
    EXPECT_EQ(clipboard->text(), "");

    itemOf(frame, "selectAll")->trigger();
    itemOf(frame, "copy")->trigger();
    EXPECT_EQ(clipboard->text(), "hello world");

    // Paste inserts at the caret and leaves the selected text in place.
    select(0, 5);
    // The caret is at 5, behind "hello", so X lands there. A paste that replaced the selection
    // would give "X world".
    clipboard->setText("X");
    itemOf(frame, "paste")->trigger();
    EXPECT_EQ(frame->getText(), "helloX world");

    // Without text on the clipboard, paste does nothing.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    clipboard->setImage(image);
    EXPECT_NO_THROW(itemOf(frame, "paste")->trigger());
    EXPECT_EQ(frame->getText(), "helloX world");

    // The keys reach the menu, not the text area's own copy and paste: Ctrl+C
    // copies and never closes, Ctrl+V keeps the selection. Shortcuts need the
    // window active; another program on the display may take that away
    // for a moment, so a round that lost it is run again.
    bool done = false;
    for (int round = 0; round < 3 && !done; ++round) {
        // Each round starts from the same text, since a round that lost the window may have
        // changed it.
        frame->setText("all of it");
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        area->setFocus();
        clipboard->setText("old");
        QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
        // Taken now because the clipboard is overwritten with "X" before the paste, while the
        // check waits until the round is known to count.
        const std::string copied = clipboard->text().toStdString();
        select(0, 3);
        clipboard->setText("X");
        QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
        // Checked after the last key and before any expectation, so keys that went astray cannot
        // fail the test. Once a round counts, its failures stand and no other round is run.
        if (QApplication::activeWindow() != frame) continue;
        done = true;
        EXPECT_EQ(copied, "all of it");
        // The selection 0 to 3 is "all", so X goes in at 3 and "all" stays.
        EXPECT_EQ(frame->getText(), "allX of it");
        EXPECT_TRUE(frame->isDisplayable());
        EXPECT_TRUE(frame->isVisible());
    }
    // Fails if the window was inactive at the end of all three rounds, as then nothing above was
    // checked.
    EXPECT_TRUE(done);
}

TEST_F(TextWindow, CloseControlRunsCloseFrameOnce) {
    ProbeText* frame = ProbeText::make("x");
    // QPointer turns null when the object is destroyed, so it can be asked after the deletion,
    // when frame itself must not be used.
    QPointer<ProbeText> watch(frame);
    frame->close();
    EXPECT_EQ(frame->closes, 1);
    EXPECT_FALSE(frame->isDisplayable());
    // Deferred deletions wait for the event loop, which this test does not run, so they are
    // delivered by hand. Reading frame->closes has to come before this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(TextWindow, FilesDroppedOnTheTextGoToOpenFile) {
    ProbeText* frame = ProbeText::make("text stays");
    auto files = windowtest::fileList({"/data/a.mi", "/data/b.mi"});
    // A scroll area receives its drops on the viewport, not on the outer widget. The list stays
    // owned by files, which must outlive the drop.
    EXPECT_TRUE(windowtest::dropOnto(areaOf(frame)->viewport(), files.get()));
    // One call for each file, in the order of the list, and none of the paths ends up in the text.
    EXPECT_EQ(frame->opened, (std::vector<std::string>{"/data|a.mi", "/data|b.mi"}));
    EXPECT_EQ(frame->getText(), "text stays");
}

TEST_F(TextWindow, WindowsAskedForOnAnotherThreadAreMadeOnTheGuiThread) {
    std::atomic<ZuTextAreaFrame*> made = nullptr;
    std::thread worker([&] { made = ZuTextAreaFrame::create("from a worker", "text", "Fc"); });
    // Events must be handled here while the worker waits for its window, so joining first could
    // block both threads.
    EXPECT_TRUE(QTest::qWaitFor([&] { return made.load() != nullptr; }, 10000));
    worker.join();
    ASSERT_NE(made.load(), nullptr);
    // A QObject belongs to the thread that made it, and widgets may be used only on the GUI
    // thread.
    EXPECT_EQ(made.load()->thread(), qApp->thread());
    EXPECT_TRUE(made.load()->isVisible());
    EXPECT_EQ(made.load()->getText(), "text");
}
