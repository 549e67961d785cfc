// The failure-treating convention, the debug print stream and the progress bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "jsem/PrintStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"

using namespace zupkg::fund::debug;

namespace {
// Routes the debug print stream into memory for one test.
class DebugCapture {
public:
    // The old printer must be fetched before the new one is set, or the destructor would restore
    // the capture itself.
    DebugCapture() : stream_(std::make_shared<jsem::StringPrintStream>()) {
        previous_ = ZuDebug::getPrinter();
        ZuDebug::setPrinter(stream_);
    }
    // Restoring runs even when an assertion leaves the test early, so later tests do not print
    // into a dead capture.
    ~DebugCapture() { ZuDebug::setPrinter(previous_); }
    std::string text() const { return stream_->text(); }

private:
    std::shared_ptr<jsem::StringPrintStream> stream_;
    ZuDebug::Printer previous_;
};

// Without a line break find gives npos, and the whole text is returned.
std::string firstLine(const std::string& s) {
    return s.substr(0, s.find('\n'));
}
std::string lastLine(const std::string& s) {
    std::string t = s.substr(0, s.size() - 1); // drop the final line break
    // For a single line rfind gives npos, and adding 1 wraps it to 0, so the whole line comes
    // back.
    return t.substr(t.rfind('\n') + 1);
}
} // namespace

TEST(ZuException, TextFormsFollowTheDottedNames) {
    ZuException none;
    EXPECT_EQ(none.toString(), "zupkg.fund.debug.ZuException");
    ZuException msg("bad");
    EXPECT_EQ(msg.toString(), "zupkg.fund.debug.ZuException: bad");
    // Built from a cause alone, the failure takes the cause's full text as its message, type name
    // included.
    ZuException caused(jsem::causeOf(jsem::IOError("x")));
    EXPECT_EQ(caused.toString(), "zupkg.fund.debug.ZuException: jsem.IOError: x");
    ZuExceptionWrapper wrap(msg);
    EXPECT_EQ(wrap.toString(), "zupkg.fund.debug.ZuExceptionWrapper: zupkg.fund.debug.ZuException: bad");
    // A null cause is allowed and leaves the wrapper without a message.
    ZuExceptionWrapper empty(std::shared_ptr<const jsem::Failure>{});
    EXPECT_EQ(empty.toString(), "zupkg.fund.debug.ZuExceptionWrapper");
}

TEST(ZuException, WrapperIsNotADeclaredFailure) {
    bool passedThrough = false;
    try {
        try {
            throw ZuExceptionWrapper(ZuException("inner"));
        } catch (const ZuException&) {
            FAIL() << "the wrapper must not be caught as ZuException";
        }
    } catch (const jsem::Failure& f) {
        // The outer handler accepts every toolkit failure, so the name is compared to be sure that
        // it was the wrapper that got through.
        passedThrough = std::string(f.typeName()) == "zupkg.fund.debug.ZuExceptionWrapper";
    }
    EXPECT_TRUE(passedThrough);
}

TEST(TreatException, TheModes) {
    // The numbers 5 and -1 belong to no mode and behave like mode 0: nothing is printed or thrown,
    // even with a message.
    ZuException e("boom");
    struct Case {
        int mode;
        std::string message;
        bool prints;
    } cases[] = {
        {ZuDebug::ET_NO_OPERATION, "", false},
        {ZuDebug::ET_PRINTING_STACK_TRACE, "", true},
        {ZuDebug::ET_PRINTING_STACK_TRACE, "while reading", true},
        {5, "", false},
        {-1, "ignored", false},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        if (c.message.empty())
            ZuDebug::treatException(e, c.mode);
        else
            ZuDebug::treatException(e, c.message, c.mode);
        // Ends the capture begun in this round, so it has to run before the early continue.
        std::string err = testing::internal::GetCapturedStderr();
        if (!c.prints) {
            EXPECT_EQ(err, "") << "mode " << c.mode;
            continue;
        }
        EXPECT_EQ(firstLine(err), "zupkg.fund.debug.ZuException: boom");
        EXPECT_NE(err.find("\n\tat "), std::string::npos);
        // The report, then the caller's message line (empty without one).
        EXPECT_EQ(err.substr(err.size() - c.message.size() - 1), c.message + "\n");
        // The character before the message line must end the report's last line. With no message
        // the text therefore ends in two line feeds.
        EXPECT_EQ(err[err.size() - c.message.size() - 2], '\n');
    }
}

TEST(TreatException, WrappingKeepsTheFailureAsCause) {
    jsem::IOError io("disk");
    try {
        ZuDebug::treatException(io, ZuDebug::ET_WRAPPING);
        FAIL() << "mode 2 must raise";
    } catch (const ZuExceptionWrapper& w) {
        EXPECT_EQ(w.toString(), "zupkg.fund.debug.ZuExceptionWrapper: jsem.IOError: disk");
        ASSERT_TRUE(w.cause());
        // raise throws the cause with its own type, so a caller can still catch the original
        // IOError behind the wrapper.
        EXPECT_THROW(w.cause()->raise(), jsem::IOError);
    }
}

TEST(TreatException, DefaultModeReportsAndCarriesOn) {
    // The mode is shared by the whole process, so the test first makes sure that no earlier one
    // left it changed.
    ASSERT_EQ(ZuDebug::exceptionTreater(), ZuDebug::ET_PRINTING_STACK_TRACE);
    testing::internal::CaptureStderr();
    ZuDebug::treatException(std::length_error("too long"));
    std::string err = testing::internal::GetCapturedStderr();
    // A standard exception is no toolkit failure and is reported under the name jsem.InternalError
    // with its what() text.
    EXPECT_EQ(firstLine(err), "jsem.InternalError: too long");
    EXPECT_EQ(err.substr(err.size() - 2), "\n\n");
}

TEST(TreatException, ModeThreeWithoutWindowGoesToDebugStream) {
    DebugCapture capture;
    testing::internal::CaptureStderr();
    ZuDebug::treatException(ZuException("shown"), "note", ZuDebug::ET_DISPLAYING_STACK_TRACE);
    // With neither window nor hook the report goes to the debug stream, and standard error has to
    // stay empty.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(firstLine(capture.text()), "zupkg.fund.debug.ZuException: shown");
    EXPECT_EQ(lastLine(capture.text()), "note");

    std::string seen;
    // A hook takes the place of the stream and gets the failure and the caller's line separately.
    ZuDebug::setDisplayHook([&](const jsem::Failure& f, const std::string& line) {
        seen = f.message().value_or("") + "|" + line;
    });
    ZuDebug::treatException(ZuException("shown"), "note", ZuDebug::ET_DISPLAYING_STACK_TRACE);
    // The hook refers to the local string above, so it must be removed before the test returns.
    ZuDebug::setDisplayHook(nullptr);
    EXPECT_EQ(seen, "shown|note");
}

// A report for no caller goes to standard error whole, in one shape: the
// report, then exactly one line end.
TEST(PrintReport, TheReportThenOneLineEnd) {
    testsupport::TempDir dir;
    const zupkg::fund::debug::ZuException withMessage("boom");
    // One failure of the toolkit and one of the standard library, since both must end in the same
    // shape.
    const std::bad_alloc outOfMemory;
    for (const std::exception* failure :
         std::initializer_list<const std::exception*>{&withMessage, &outOfMemory}) {
        const std::string path = dir.file("err");
        const std::string report = ZuDebug::reportOf(*failure);
        // The child has its descriptor 2 sent to the file, so the bytes checked are those that
        // really reach standard error.
        EXPECT_EQ(testsupport::inChildWithFd(2, path,
                                             [&] {
                                                 ZuDebug::printReport(*failure);
                                                 return 0;
                                             }),
                  0);
        const std::string written = testsupport::readAll(path);
        // The frames of a failure that is no toolkit failure are those of its report.
        EXPECT_EQ(written.substr(0, written.find('\n')), report.substr(0, report.find('\n')));
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), '\n');
        // Two line feeds at the end would be an empty line. The min keeps the start of the
        // substring in range for a text of one byte.
        EXPECT_NE(written.substr(written.size() - std::min<size_t>(2, written.size())), "\n\n") << written;
    }
}

// A person reads the message and each cause's, one a line, without type
// names or call frames; Japanese stored in ISO-2022-JP comes out as UTF-8,
// on standard error as well.
TEST(ReadableReport, MessagesOfTheFailureAndItsCauses) {
    const jsem::IOError cause("/data/a.png: PNG: invalid signature");
    // The escape sequences switch to two-byte Japanese characters and back to ASCII, so the four
    // bytes between them are two characters and the last bracket is plain text.
    const jsem::IOError failure("Not found. (\x1b$BE,@Z\x1b(B)", cause.clone());
    EXPECT_EQ(ZuDebug::readableReport(failure),
              "Not found. (適切)\n  cause: /data/a.png: PNG: invalid signature\n");
    // Without a message the type name stands in, so the line is not empty.
    EXPECT_EQ(ZuDebug::readableReport(jsem::IOError()), "jsem.IOError\n");
    testsupport::TempDir dir;
    const std::string path = dir.file("err");
    EXPECT_EQ(testsupport::inChildWithFd(2, path,
                                         [&] {
                                             ZuDebug::treatException(failure,
                                                                     ZuDebug::ET_PRINTING_STACK_TRACE);
                                             return 0;
                                         }),
              0);
    const std::string written = testsupport::readAll(path);
    // The stack trace form keeps the type name, unlike the readable one, but converts the message
    // in the same way.
    EXPECT_EQ(written.rfind("jsem.IOError: Not found. (適切)\n", 0), 0u) << written;
    EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
}

// While a capture lives on a thread, the failures treated there are kept in
// it (the first one), not reported; other threads and mode 0 are untouched.
TEST(TreatException, ACaptureKeepsWhatItsThreadTreats) {
    testing::internal::CaptureStderr();
    std::shared_ptr<const jsem::Failure> kept;
    {
        ZuDebug::Capture capture;
        EXPECT_FALSE(capture.first());
        ZuDebug::treatException(jsem::IOError("first"));
        // Mode 2 would normally throw here. Under a capture it returns, and as the first failure
        // is already held, this one does not replace it.
        ZuDebug::treatException(jsem::IOError("second"), ZuDebug::ET_WRAPPING);
        ZuDebug::treatException(jsem::IOError("dropped"), ZuDebug::ET_NO_OPERATION);
        {
            // Captures nest: the innermost takes the failure, and the outer one still has its own
            // afterwards.
            ZuDebug::Capture inner;
            ZuDebug::treatException(jsem::IOError("inner"));
            ASSERT_TRUE(inner.first());
            EXPECT_EQ(inner.first()->message().value_or(""), "inner");
        }
        // The pointer shares ownership, so the failure outlives the capture that is destroyed at
        // the end of this block.
        kept = capture.first();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->message().value_or(""), "first");
    testing::internal::CaptureStderr();
    // With the capture gone, the default mode prints again.
    ZuDebug::treatException(jsem::IOError("after"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("jsem.IOError: after"), std::string::npos);
}

TEST(TreatException, SelectingTheModeReturnsThePrevious) {
    // 7 is no defined mode but is stored all the same. The next call sets 1 again and hands back
    // the 7, which leaves the default for the tests that depend on it.
    int previous = ZuDebug::selectExceptionTreater(7);
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(ZuDebug::exceptionTreatingMethod(1), 7);
    EXPECT_EQ(ZuDebug::exceptionTreater(), 1);
}

TEST(DebugPrint, PrintlnVariantsAndSilence) {
    {
        DebugCapture capture;
        ZuDebug::println("a");
        // The cast selects the text overload. A null text and a failure without a message both
        // print the word null, and printf adds no line end.
        ZuDebug::println(static_cast<const char*>(nullptr));
        ZuDebug::println(ZuException());
        ZuDebug::println(ZuException("msg"));
        ZuDebug::printf("%d-%s|", 5, "x");
        EXPECT_EQ(capture.text(), "a\nnull\nnull\nmsg\n5-x|");
    }
    auto previous = ZuDebug::getPrinter();
    // Without a printer the calls do nothing and return null in place of the stream.
    ZuDebug::setPrinter(nullptr);
    EXPECT_EQ(ZuDebug::print("nothing"), nullptr);
    EXPECT_EQ(ZuDebug::printf("%d", 1), nullptr);
    ZuDebug::setPrinter(previous);
}

TEST(DebugExit, ExitPrintsAndEnds) {
    EXPECT_EXIT(ZuDebug::exit(), testing::ExitedWithCode(0), "DEBUG EXIT");
    EXPECT_EXIT(ZuDebug::exit(4), testing::ExitedWithCode(4), "DEBUG EXIT");
    // The statement runs in a child process, so the removed printer does not affect the other
    // tests. The pattern ^$ demands that nothing at all reached standard error.
    EXPECT_EXIT(
        {
            ZuDebug::setPrinter(nullptr);
            ZuDebug::exit();
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(DebugBeep, CountsBelowOneDoNothing) {
    testing::internal::CaptureStderr();
    ZuDebug::beep(0, 1000);
    ZuDebug::beep(-3, 1000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    ZuDebug::beep(3, 10);
    // Three beeps have two gaps of 10 ms between them, so 20 ms is the least time that can be
    // expected; no wait after the last is assumed.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\a\a\a");
}

TEST(ProgressBar, HeadAndStars) {
    DebugCapture capture;
    {
        ZuProgressBar bar(10, std::string("Title"));
        std::vector<size_t> starsPerCall;
        // Taken after the constructor has printed the head, so that only stars are counted below.
        size_t before = capture.text().size();
        for (int i = 0; i < 10; ++i) {
            bar.inc();
            starsPerCall.push_back(capture.text().size() - before);
            before = capture.text().size();
        }
        // The bar covers steps 0 to 30, which is 31 stars for 10 counts. Each count is worth 3,
        // and the first also draws step 0, giving 4.
        EXPECT_EQ(starsPerCall, (std::vector<size_t>{4, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
        bar.finish();
    } // destroying a finished bar adds nothing
    // The head has one dot less than the length of 30, and the stars one more than it.
    std::string expected = "Title\n\t|" + std::string(29, '.') + "100%\n\t|" + std::string(31, '*') + "\n";
    EXPECT_EQ(capture.text(), expected);
}

TEST(ProgressBar, CountsAndOddLengths) {
    struct Case {
        int finish, length;
        // A call without a count moves on by one, while inc(n) goes to position n. With finish 2
        // and length 4 each count is worth 2 steps, so four counts reach step 8 and draw 9 stars.
        std::vector<int> incs; // -1 means inc()
        std::string stars;
    } cases[] = {
        {4, 4, {2}, "***"}, // inc(count) marks up to v = 2
        {4, 4, {-1, -1, -1, -1}, "*****"},
        {1, 1, {-1}, "**"},                      // length 1: no dots, steps 0 and 1
        {0, 30, {-1, -1}, std::string(31, '*')}, // nothing to count: complete at once
        {-5, 3, {-1}, "****"},
        {2, 4, {-1, -1, -1, -1}, "*********"}, // counting past the end goes on
    };
    for (const auto& c : cases) {
        DebugCapture capture;
        {
            // finish is not called here, so the inner scope matters: it is the destructor that
            // writes the closing line end before the text is compared.
            ZuProgressBar bar(c.finish, std::nullopt, c.length);
            for (int n : c.incs) {
                if (n < 0)
                    bar.inc();
                else
                    bar.inc(n);
            }
        }
        std::string dots = c.length > 1 ? std::string(c.length - 1, '.') : "";
        EXPECT_EQ(capture.text(), "\t|" + dots + "100%\n\t|" + c.stars + "\n")
            << "finish " << c.finish << " length " << c.length;
    }
}

TEST(ProgressBar, IncCountLeavesCurrCount) {
    DebugCapture capture;
    ZuProgressBar bar(10, std::nullopt);
    bar.inc(5);
    // inc(5) draws up to 5 x 30 / 10 = 15 without storing the count, so currCount stays 0 while
    // the next step to draw becomes 16.
    EXPECT_EQ(bar.currCount, 0);
    EXPECT_EQ(bar.nextPassingPoint, 16);
}
