// The simple frame: menus from menu specs, the File and Help actions, file
// dialogs, printing, help windows and dropped files.
#include <QApplication>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/fund/sframe/WindowTestSupport.hpp"
#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

using namespace zupkg::fund::sframe;
using windowtest::itemOf;
using windowtest::menusOf;
using zupkg::fund::debug::ZuDebug;
using zupkg::fund::debug::ZuTextAreaFrame;

namespace {
// A tool window that records what reaches its hooks.
class ProbeFrame : public ZuSimpleFrame {
public:
    // The menus are built by makeFrame after construction, so a frame made with newFrame alone
    // would lack them.
    static ProbeFrame* make(const MenuSpec& menuSpec, const std::string& title = "probe") {
        ProbeFrame* frame = newFrame<ProbeFrame>(title);
        frame->makeFrame(menuSpec);
        return frame;
    }
    explicit ProbeFrame(const std::string& title) : ZuSimpleFrame(title) {}

    // The bar keeps the two arguments apart in the record, so a trailing slash on the directory
    // stays visible.
    void openFile(const std::string& directory, const std::string& name) override {
        opened.push_back(directory + "|" + name);
    }
    void saveFile(const std::string& directory, const std::string& name) override {
        saved.push_back(directory + "|" + name);
    }
    // Counts the call, then lets the base class really close the frame.
    void closeFrame() override {
        ++closes;
        ZuSimpleFrame::closeFrame();
    }
    // Opens the base class's help window pointer to the tests; null when there is no help window.
    ZuTextAreaFrame* help() const { return helpFrame; }

    std::vector<std::string> opened;
    std::vector<std::string> saved;
    int closes = 0;
};

class SimpleFrame : public windowtest::WindowTest {};

struct MenuSpecCase {
    const char* menuSpec;
    std::vector<std::string> menus;
};

// A capital letter opens a menu and the characters after it choose items, so "fc" and "h" give
// nothing. The W part of "Fosp-cWsrafH" adds no menu to this kind of frame, and it does not
// disturb the H after it.
const MenuSpecCase kSpecCases[] = {
    {"Fc", {"file: close Ctrl+C"}},
    {"FcH", {"file: close Ctrl+C", "help: help Ctrl+Help"}},
    {"Fosp-cWsrafH",
     {"file: open Ctrl+O, save Ctrl+S, print Ctrl+P, -, close Ctrl+C", "help: help Ctrl+Help"}},
    {"Fs-cH", {"file: save Ctrl+S, -, close Ctrl+C", "help: help Ctrl+Help"}},
    // The items keep the table's order whatever the menu spec's order.
    {"Fqo", {"file: open Ctrl+O, quit Ctrl+Del"}},
    // The last F followed by File characters wins.
    {"FcxFs", {"file: save Ctrl+S"}},
    {"FH", {"help: help Ctrl+Help"}},
    {"fc", {}},
    {"h", {}},
    {"", {}},
};
} // namespace

TEST_F(SimpleFrame, MenuSpecsBuildTheirMenusInOrder) {
    for (const auto& c : kSpecCases) {
        ProbeFrame* frame = ProbeFrame::make(c.menuSpec);
        EXPECT_EQ(menusOf(frame), c.menus) << "menu spec " << c.menuSpec;
        // Disposes of each frame before the next case, so that they do not pile up until TearDown.
        frame->dispose();
    }
}

TEST_F(SimpleFrame, NullSpecShowsAFrameWithAnEmptyMenuBar) {
    // A missing spec, unlike the empty string in the table, is passed as nullopt; the frame must
    // still be shown and enabled.
    ProbeFrame* frame = ProbeFrame::make(std::nullopt, "plain");
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_TRUE(frame->menuBar()->actions().isEmpty());
    EXPECT_EQ(frame->windowTitle(), "plain");
}

TEST_F(SimpleFrame, CloseItemAndCloseControlDisposeOnce) {
    ProbeFrame* byMenu = ProbeFrame::make("Fc");
    itemOf(byMenu, "close")->trigger();
    // A count of 1 shows that closing does not run the hook a second time.
    EXPECT_EQ(byMenu->closes, 1);
    EXPECT_FALSE(byMenu->isDisplayable());
    EXPECT_FALSE(byMenu->isVisible());

    ProbeFrame* byControl = ProbeFrame::make("Fc");
    // Tells whether the frame was really deleted without touching a dead object.
    QPointer<ProbeFrame> watch(byControl);
    byControl->close();
    EXPECT_EQ(byControl->closes, 1);
    // Closing only schedules the deletion; sending the pending delete events carries it out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(SimpleFrame, QuitEndsTheProcessWithStatusZero) {
    windowtest::useFreshChildren();
    EXPECT_EXIT(
        {
            ProbeFrame* frame = ProbeFrame::make("Fq");
            itemOf(frame, "quit")->trigger();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SimpleFrame, OpenAndSaveHandTheChosenFileToTheHooks) {
    testsupport::TempDir dir;
    const std::string file = dir.file("a.csv");
    testsupport::writeAll(file, "1,2\n");
    ProbeFrame* frame = ProbeFrame::make("Fos-c", "tool");

    std::string seenTitle;
    // The answer must be set up before the trigger, because the trigger does not return until the
    // modal dialog has closed. The captures by reference are good for the same reason: the answer
    // runs while this function is still active.
    windowtest::answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // Inside the lambda a failed assertion leaves only the lambda, not the test.
        ASSERT_NE(dialog, nullptr);
        seenTitle = dialog->windowTitle().toStdString();
        windowtest::acceptFile(dialog, file);
    });
    itemOf(frame, "open")->trigger();
    EXPECT_EQ(seenTitle, "tool, file load");
    // The directory from a file dialog ends in a slash, unlike the directory of a dropped file.
    const std::string expected = dir.path().string() + "/|a.csv";
    EXPECT_EQ(frame->opened, std::vector<std::string>{expected});

    windowtest::answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seenTitle = dialog->windowTitle().toStdString();
        // No b.csv was written beforehand: saving has to accept a name that does not exist yet.
        windowtest::acceptFile(dialog, dir.file("b.csv"));
    });
    itemOf(frame, "save")->trigger();
    EXPECT_EQ(seenTitle, "tool, file save");
    EXPECT_EQ(frame->saved, std::vector<std::string>{dir.path().string() + "/|b.csv"});
}

TEST_F(SimpleFrame, CancelledFileDialogCallsNoHook) {
    ProbeFrame* frame = ProbeFrame::make("Fos");
    for (const char* item : {"open", "save"}) {
        // Set up anew for each item, since one answer serves one dialog.
        windowtest::answerModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        itemOf(frame, item)->trigger();
    }
    EXPECT_TRUE(frame->opened.empty());
    EXPECT_TRUE(frame->saved.empty());
}

TEST_F(SimpleFrame, FileDialogModesOtherThanLoadAndSaveAreRefused) {
    ProbeFrame* frame = ProbeFrame::make("Fo");
    // No answer is prepared, so the mode has to be refused before any dialog opens; an open dialog
    // would block the test.
    EXPECT_THROW(frame->obtainPath("x", 2), jsem::InvalidArgument);
    EXPECT_THROW(frame->obtainPath("x", -1), jsem::InvalidArgument);
}

TEST_F(SimpleFrame, BaseHooksWriteOneDebugLine) {
    ProbeFrame* frame = ProbeFrame::make("Fo");
    windowtest::DebugCapture capture;
    // The qualified calls bypass the overrides in ProbeFrame, which would only record the file.
    frame->ZuSimpleFrame::openFile("dir", "a.csv");
    frame->ZuSimpleFrame::saveFile("dir", "a.csv");
    EXPECT_EQ(capture.text(), "ZuSimpleFrame: dir/a.csv\nZuSimpleFrame: dir/a.csv\n");
}

TEST_F(SimpleFrame, CancelledPrintJobIsTreatedAsAFailure) {
    ProbeFrame* frame = ProbeFrame::make("Fp", "sheet");
    // In this mode a treated failure is thrown again inside a ZuExceptionWrapper, which lets the
    // test catch it.
    const int previous = ZuDebug::selectExceptionTreater(ZuDebug::ET_WRAPPING);
    windowtest::answerModal([](QWidget* modal) {
        EXPECT_NE(qobject_cast<QPrintDialog*>(modal), nullptr);
        static_cast<QDialog*>(modal)->reject();
    });
    try {
        // Called directly and not through the menu item, because Qt does not support exceptions
        // that pass through its signal delivery.
        frame->printFrame();
        ADD_FAILURE() << "no failure";
    } catch (const zupkg::fund::debug::ZuExceptionWrapper& wrapper) {
        EXPECT_EQ(wrapper.toString(),
                  "zupkg.fund.debug.ZuExceptionWrapper: jsem.Failure: Cannot get PrintJob");
    }
    // The mode applies to the whole process and would otherwise affect later tests.
    ZuDebug::selectExceptionTreater(previous);
    // A cancelled print job must leave the frame open.
    EXPECT_TRUE(frame->isDisplayable());
}

TEST_F(SimpleFrame, HelpWindowIsMadeOnceAndBroughtBack) {
    ProbeFrame* frame = ProbeFrame::make("FcH");
    frame->setHelpTitleMessage("tool help", "how to use it");
    itemOf(frame, "help")->trigger();
    ZuTextAreaFrame* help = frame->help();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "tool help");
    EXPECT_EQ(help->getText(), "how to use it");
    EXPECT_EQ(menusOf(help), (std::vector<std::string>{
                                 "file: close", "clipboard: selectAll Ctrl+A, copy Ctrl+C, paste Ctrl+V"}));

    help->showMinimized();
    // While a help window exists it is only brought back: it is restored from its minimized state
    // and keeps its title and text. The new pair is still stored, and it appears once a new window
    // has to be made.
    frame->showHelp("other", "other text");
    EXPECT_EQ(frame->help(), help);
    EXPECT_FALSE(help->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(help->windowTitle(), "tool help");
    EXPECT_EQ(help->getText(), "how to use it");

    // Once closed, the next request makes a new window with the stored pair.
    itemOf(help, "close")->trigger();
    frame->showHelp();
    ASSERT_NE(frame->help(), nullptr);
    // The old pointer is only compared here, since its window has already been closed.
    EXPECT_NE(frame->help(), help);
    EXPECT_EQ(frame->help()->getText(), "other text");
}

TEST_F(SimpleFrame, ClosingTheFrameDisposesItsHelpWindow) {
    ProbeFrame* frame = ProbeFrame::make("FcH");
    frame->showHelp("help", "text");
    QPointer<ZuTextAreaFrame> help(frame->help());
    itemOf(frame, "close")->trigger();
    // The help window is disposed but not yet deleted, as no delete events have been sent, so its
    // state can still be read.
    ASSERT_FALSE(help.isNull());
    EXPECT_FALSE(help->isDisplayable());
    EXPECT_FALSE(help->isVisible());
}

TEST_F(SimpleFrame, DroppedFilesGoToOpenFileInOrder) {
    ProbeFrame* frame = ProbeFrame::make("Fo");
    // The unique_ptr keeps ownership; the drop events only borrow the data. The paths need not
    // exist, because ProbeFrame just records them.
    auto files = windowtest::fileList({"/tmp/x/a.csv", "/tmp/y/b.csv"});
    EXPECT_TRUE(windowtest::dropOnto(frame, files.get()));
    EXPECT_EQ(frame->opened, (std::vector<std::string>{"/tmp/x|a.csv", "/tmp/y|b.csv"}));
}

TEST_F(SimpleFrame, DropOfSomethingElseFailsAndIsReported) {
    ProbeFrame* frame = ProbeFrame::make("Fo");
    QMimeData text;
    text.setText("not files");
    QMimeData remote;
    // A local file followed by a web address: the first item is handed to openFile before the
    // second one fails, hence the expected count of 1.
    remote.setUrls({QUrl::fromLocalFile("/tmp/a.csv"), QUrl("http://example.org/b.csv")});
    struct DropCase {
        QMimeData* data;
        const char* report;
        size_t opened;
    };
    for (const DropCase& c :
         {DropCase{&text, "jsem.TypeMismatch: The dropped data is not a list of files", 0},
          DropCase{&remote, "jsem.TypeMismatch: The dropped item is not a file", 1}}) {
        // The frame is shared by both cases, so the record is emptied to count only this drop.
        frame->opened.clear();
        testing::internal::CaptureStderr();
        // The drop is refused as a whole even when one of its files was already opened.
        EXPECT_FALSE(windowtest::dropOnto(frame, c.data));
        const std::string report = testing::internal::GetCapturedStderr();
        // The message is searched for within the captured text, so other output around it does no
        // harm.
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
        EXPECT_EQ(frame->opened.size(), c.opened);
    }
}

TEST_F(SimpleFrame, FramesAreMadeOnTheGuiThreadOnly) {
    std::string failure;
    std::thread other([&] {
        // The failure has to be caught inside the thread, since an exception leaving a thread
        // function ends the process.
        try {
            ProbeFrame::make("Fc");
        } catch (const jsem::UnsupportedOperation& e) {
            failure = e.toString();
        }
    });
    // Joining first makes it safe to read the string that the other thread wrote. It stays empty
    // if nothing was thrown, and the comparison then fails.
    other.join();
    EXPECT_EQ(failure, "jsem.UnsupportedOperation: Windows are made on the GUI thread; post the work there");
}
