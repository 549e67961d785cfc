// The "Debug Window": appends, treated failures in mode 3, a closed window
// replaced by a new one, and appends from other threads.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/fund/sframe/WindowTestSupport.hpp"

using zupkg::fund::debug::ZuDebug;
using zupkg::fund::debug::ZuException;
using zupkg::fund::debug::ZuTextAreaFrame;

namespace {
// Checks the window in which ZuDebug shows printed text and treated failures, from the first
// append to the replacement of a closed window. The tests write through ZuDebug's static calls and
// read the result back from the window ZuDebug currently reports. That window is shared by the
// whole process, so each test relies on the inherited TearDown to delete it and let the next one
// start without a window. The last test writes from a worker thread and has to run the event loop
// before the text can be expected.
class DebugWindow : public windowtest::WindowTest {};

// The window is looked up anew on each call, so the result follows a replacement. With no window
// the placeholder text makes a comparison fail readably instead of dereferencing null.
std::string debugText() {
    ZuTextAreaFrame* window = ZuDebug::debugWindow();
    return window != nullptr ? window->getText() : "(no window)";
}

using testsupport::linesOf;
} // namespace

TEST_F(DebugWindow, AppendsOpenOneWindowAndReuseIt) {
    EXPECT_EQ(ZuDebug::debugWindow(), nullptr);
    ZuDebug::printw("abc");
    ZuTextAreaFrame* window = ZuDebug::debugWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Debug Window");
    EXPECT_EQ(
        windowtest::menusOf(window),
        (std::vector<std::string>{"file: close", "clipboard: selectAll Ctrl+A, copy Ctrl+C, paste Ctrl+V"}));
    ZuDebug::printwln("def");
    // The cast selects the C string overload; a null pointer is expected to show as the word null.
    ZuDebug::printwln(static_cast<const char*>(nullptr));
    ZuDebug::printwln(std::string("ghi"));
    EXPECT_EQ(ZuDebug::debugWindow(), window);
    EXPECT_EQ(debugText(), "abcdef\nnull\nghi\n");
}

TEST_F(DebugWindow, ModeThreeShowsTheMessageAndTheMessageLine) {
    // One row per way of reporting: processWide picks the selected mode over a mode argument, and
    // an absent messageLine picks the overload without one. The shown text is the failure's
    // message and the message line, each with a line end, so a missing line leaves "boom\n\n" and
    // a missing message reads "null".
    struct ModeCase {
        ZuException failure;
        std::optional<std::string> messageLine;
        bool processWide;
        std::string shown;
    };
    const ModeCase cases[] = {
        {ZuException(), std::nullopt, false, "null\n\n"},
        {ZuException("boom"), "load failed", false, "boom\nload failed\n"},
        {ZuException("boom"), std::nullopt, true, "boom\n\n"},
        {ZuException("boom"), "load failed", true, "boom\nload failed\n"},
    };
    for (const ModeCase& c : cases) {
        windowtest::DebugCapture capture;
        testing::internal::CaptureStderr();
        if (c.processWide) {
            // The mode holds for the whole process, so the old one is kept and put back before the
            // checks.
            const int previous = ZuDebug::selectExceptionTreater(ZuDebug::ET_DISPLAYING_STACK_TRACE);
            if (c.messageLine)
                ZuDebug::treatException(c.failure, *c.messageLine);
            else
                ZuDebug::treatException(c.failure);
            ZuDebug::selectExceptionTreater(previous);
        } else if (c.messageLine) {
            ZuDebug::treatException(c.failure, *c.messageLine, ZuDebug::ET_DISPLAYING_STACK_TRACE);
        } else {
            ZuDebug::treatException(c.failure, ZuDebug::ET_DISPLAYING_STACK_TRACE);
        }
        EXPECT_EQ(debugText(), c.shown);
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Without this the next case would append to the same window and its text would include
        // this one's.
        windowtest::deleteAllWindows();
    }
}

TEST_F(DebugWindow, AClosedWindowIsReplacedByANewOne) {
    ZuDebug::printw("old text");
    // A QPointer turns null if closing leads to deletion, so it never dangles.
    QPointer<ZuTextAreaFrame> first(ZuDebug::debugWindow());
    ASSERT_FALSE(first.isNull());
    first->close();
    EXPECT_EQ(ZuDebug::debugWindow(), nullptr);
    ZuDebug::printw("new text");
    ASSERT_NE(ZuDebug::debugWindow(), nullptr);
    EXPECT_NE(ZuDebug::debugWindow(), first.data());
    EXPECT_EQ(debugText(), "new text");
}

TEST_F(DebugWindow, AFailureShowsItsTextFormAndFramesButNoCauses) {
    const ZuException failure(std::optional<std::string>("outer"), jsem::causeOf(jsem::IOError("inner")));
    ZuDebug::printwln(failure);
    const auto lines = linesOf(debugText());
    // Every frame shows, with the functions inlined into it, and no cause.
    ASSERT_GE(lines.size(), failure.frames().size() + 1);
    // The expected text is the full trace cut before its first "Caused by: " line.
    const auto trace = linesOf(failure.stackTraceText());
    const auto cause = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
        return line.rfind("Caused by: ", 0) == 0;
    });
    EXPECT_EQ(lines, std::vector<std::string>(trace.begin(), cause));
    EXPECT_EQ(lines[0], "zupkg.fund.debug.ZuException: outer");
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("\tat ", 0), 0u) << lines[i];
    }
}

TEST_F(DebugWindow, AppendsFromAnotherThreadArriveInOrder) {
    std::thread reporter([] {
        for (int i = 0; i < 20; ++i)
            ZuDebug::printwln("line " + std::to_string(i));
        ZuDebug::treatException(ZuException("late"), "from a worker", ZuDebug::ET_DISPLAYING_STACK_TRACE);
    });
    // The GUI thread handles no events while it waits here, so the worker's calls must return
    // without its help.
    reporter.join();
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += "line " + std::to_string(i) + "\n";
    expected += "late\nfrom a worker\n";
    // qWaitFor keeps handling events for up to 10 s, which lets the posted appends arrive.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ZuDebug::debugWindow() != nullptr && debugText() == expected; }, 10000))
        << debugText();
}
