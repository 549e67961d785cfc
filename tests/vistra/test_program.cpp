// The program run as a user runs it: a child process on the X display, its
// windows seen from outside, its standard error read back, its exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProgram.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/zupinfo/ZuPkgInfo.hpp"

namespace {

using namespace std::chrono_literals;

// One run of the program with its output going to files.
class Program : public testsupport::ChildProgram {
public:
    // A run gets a display unless the test says otherwise; the help test is the one that passes
    // false.
    explicit Program(const std::vector<std::string>& args, bool display = true)
        : ChildProgram(VISTRA_EXECUTABLE, args, display) {}
};

using testsupport::joined;

// Googletest makes a new fixture for each test, so every test has its own directory and can reuse
// names such as a.csv. The scene method returns the full path, ready to be passed as an argument.
class ProgramTest : public ::testing::Test {
protected:
    std::string scene(const std::string& name, const std::string& text) {
        const std::string path = dir.file(name);
        testsupport::writeAll(path, text);
        return path;
    }
    testsupport::TempDir dir;
};

// Evaluated during static initialization, before main starts the tests, so an exception thrown
// here would end the whole test binary. The help test compares for equality, so the two line feeds
// at the end count.
const std::string kHelp = [] {
    return testsupport::readAll(testsupport::dataPath("zupkg/tk/vistra3/help_vsf.txt").string()) +
           zupkg::fund::zupinfo::ZuPkgInfo::signature() + "\n" + "\n";
}();

TEST_F(ProgramTest, HelpOptionsPrintTheHelpAndEndAtOnce) {
    const std::string a = scene("a.csv", "window-parameters, A, 100, 100\n");
    // Help opens no window, so it needs no display either.
    for (const bool display : {true, false}) {
        // The option stands alone, behind a scene file, and ahead of a file and other options, so
        // its place must not matter. Nothing closes a window in this test, so a run that opened
        // the file and waited would miss the time limit.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-h"}, {"-help"}, {a, "-h"}, {"-help", a, "-size", "1", "2"}}) {
            Program p(args, display);
            EXPECT_EQ(p.wait(20s), 0) << joined(args) << (display ? "" : " without a display");
            // Equality, not a search: a single extra line on standard error, such as a warning,
            // fails the test.
            EXPECT_EQ(p.err(), kHelp) << joined(args) << (display ? "" : " without a display");
        }
    }
}

TEST_F(ProgramTest, SampleNumbers) {
    {
        // A refused sample number is reported on standard error, yet the exit status stays 0, so
        // the text is what tells this run from a successful one.
        Program p({"-sample", "2"});
        EXPECT_EQ(p.wait(20s), 0);
        EXPECT_EQ(p.err(), "サンプルプログラム番号は１を指定してください．\n");
    }
    {
        Program p({"-sample"});
        EXPECT_EQ(p.wait(20s), 0);
        const std::string err = p.err();
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for a prefix.
        EXPECT_EQ(err.rfind("* CommandName : vistra\n", 0), 0u) << err;
        EXPECT_NE(err.find("\t-sample[1] is specified\n\t\tサンプルプログラムを実行する\n"),
                  std::string::npos)
            << err;
        // "DEBUG EXIT" and its line feed are 11 characters, so this compares the end of the
        // output.
        EXPECT_EQ(err.substr(err.size() - 11), "DEBUG EXIT\n") << err;
    }
    {
        Program p({"-sample", "x"});
        EXPECT_EQ(p.wait(20s), 0);
        // The failure's name is looked for because the exit status is 0 here as well.
        EXPECT_NE(p.err().find("jsem.NumberFormatError"), std::string::npos) << p.err();
        EXPECT_TRUE(p.windows().empty());
    }
}

TEST_F(ProgramTest, SampleOneShowsTheSampleSceneAndIgnoresFiles) {
    const std::string a = scene("a.csv", "window-parameters, A, 100, 100\n");
    Program p({"-sample", "1", a});
    // The scene file would open a window titled A; the expected list has just the sample's own.
    EXPECT_TRUE(p.showsWindows({"Vistra"})) << joined(p.windows()) << p.err();
    EXPECT_TRUE(p.close("Vistra"));
    EXPECT_EQ(p.wait(20s), 0);
}

TEST_F(ProgramTest, NoArgumentShowsTheDefaultScene) {
    Program p({});
    EXPECT_TRUE(p.showsWindows({"Vistra(Default)"})) << joined(p.windows()) << p.err();
    EXPECT_TRUE(p.close("Vistra(Default)"));
    EXPECT_EQ(p.wait(20s), 0);
    // Failures are printed with a qualified name, such as the jsem.NumberFormatError in
    // SampleNumbers. Looking for the two prefixes catches one that was reported without changing
    // the exit status.
    EXPECT_EQ(p.err().find("jsem."), std::string::npos) << p.err();
    EXPECT_EQ(p.err().find("zupkg."), std::string::npos) << p.err();
}

// A window without a title has none on the display either: Qt would show
// the program's name there.
TEST_F(ProgramTest, DefaultWindowHasAnEmptyTitle) {
    // The scene has no window-parameters row, so nothing in it gives the window a title.
    const std::string a = scene("a.csv", "sphere, 0, 0, 0, 0.5, cn, white\n");
    Program p({a});
    // ASSERT, because the steps that follow need the window.
    ASSERT_TRUE(p.showsWindows({""})) << joined(p.windows()) << p.err();
    // wmNames gives one entry per window, empty when the property is missing, so this asks for
    // exactly one window without a name of either kind.
    EXPECT_EQ(x11windows::wmNames(p.pid()), std::vector<std::string>{""});
    EXPECT_TRUE(p.close(""));
    EXPECT_EQ(p.wait(20s), 0);
}

TEST_F(ProgramTest, SceneOfEveryRowKindOpensWithoutAFailure) {
    Program p({testsupport::dataPath("vistra/every_row.csv").string()});
    EXPECT_TRUE(p.showsWindows({"Every Row"})) << joined(p.windows()) << p.err();
    EXPECT_TRUE(p.close("Every Row"));
    EXPECT_EQ(p.wait(20s), 0);
    // The exit status alone would not show a row that failed, so the output is searched for both
    // failure prefixes.
    EXPECT_EQ(p.err().find("jsem."), std::string::npos) << p.err();
    EXPECT_EQ(p.err().find("zupkg."), std::string::npos) << p.err();
}

TEST_F(ProgramTest, BadSizeShowsTheErrorWindowAndReadsNoFile) {
    const std::string a = scene("a.csv", "window-parameters, A, 100, 100\n");
    Program p({"-size", "x", "480", a});
    // No window A is expected although the file is valid: the bad size is met before the file is
    // read.
    EXPECT_TRUE(p.showsWindows({"VS"})) << joined(p.windows()) << p.err();
    EXPECT_NE(p.err().find("For input string: \"x\""), std::string::npos) << p.err();
    // The error window alone keeps the program alive.
    EXPECT_TRUE(p.close("VS"));
    EXPECT_EQ(p.wait(20s), 0);
}

// A size the display cannot hold ends in the error window, never in a crash,
// and the file's window is not made.
TEST_F(ProgramTest, WindowSizeTheDisplayCannotHoldShowsTheErrorWindow) {
    // Columns count from 1 and include the row's keyword, so the width is column 3 and the height
    // column 4. In the first case both are too large and the width is the one reported.
    const struct {
        const char* size;
        const char* message;
    } cases[] = {
        {"100000, 100000", "row 1, column 3: the window cannot be made: a width of 100000 pixels is above"},
        {"300, 0", "row 1, column 4: the window cannot be made: a height of 0 pixels is below 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Both cases write the same file name, so each round replaces the scene of the one before.
        // The message must start with this path.
        const std::string big = scene("big.csv", std::string("window-parameters, Big, ") + c.size + "\n");
        Program p({big});
        EXPECT_TRUE(p.showsWindows({"VS"})) << joined(p.windows()) << p.err();
        EXPECT_NE(p.err().find(big + ": " + c.message), std::string::npos) << p.err();
        EXPECT_TRUE(p.close("VS"));
        EXPECT_EQ(p.wait(20s), 0);
    }
}

TEST_F(ProgramTest, FailingSceneShowsTheErrorAndStopsReading) {
    const std::string good = scene("good.csv", "window-parameters, Good, 100, 100\nsphere,0,0,0,1,cn,red\n");
    // The window row is valid and the fault is in the sphere row after it, so the window Bad
    // exists by the time the colour is refused.
    const std::string bad = scene("bad.csv", "window-parameters, Bad, 100, 100\nsphere,0,0,0,1,cn,purple\n");
    const std::string empty = scene("empty.csv", "# nothing here\n");
    const std::string after = scene("after.csv", "window-parameters, After, 100, 100\n");
    {
        Program p({good, bad, after});
        // Good was read before the failure and stays open; the third file, After, is never
        // reached.
        EXPECT_TRUE(p.showsWindows({"Good", "Bad", "VS"})) << joined(p.windows()) << p.err();
        EXPECT_NE(p.err().find(">>> Unknown Color Name : purple <<<"), std::string::npos) << p.err();
        EXPECT_TRUE(p.close("Good"));
        EXPECT_TRUE(p.showsWindows({"Bad", "VS"})) << joined(p.windows());
        // Closing the last scene window ends the program, the error window too.
        EXPECT_TRUE(p.close("Bad"));
        // The error window has not been closed here, unlike in the block below, where no scene
        // window exists and closing it is what ends the program.
        EXPECT_EQ(p.wait(20s), 0);
    }
    {
        // A file with nothing but a comment yields no window, which counts as a failure, so the
        // file behind it is not read either.
        Program p({empty, after});
        EXPECT_TRUE(p.showsWindows({"VS"})) << joined(p.windows()) << p.err();
        EXPECT_NE(p.err().find("シーンファイルにウインドウがありません: " + empty), std::string::npos)
            << p.err();
        EXPECT_TRUE(p.close("VS"));
        EXPECT_EQ(p.wait(20s), 0);
    }
}

TEST_F(ProgramTest, TwoFilesOpenTwoWindowsAndTheLastCloseEnds) {
    const std::string one = scene("one.csv", "window-parameters, One, 120, 100\nsphere,0,0,0,1,cn,red\n");
    const std::string two = scene("two.csv", "window-parameters, Two, 100, 120, no\nc-cube,0,0,0,1\n");
    // The options with their values stand before the files and must not be taken for file names.
    Program p({"-size", "640", "480", "-sync", "off", one, two});
    ASSERT_TRUE(p.showsWindows({"One", "Two"})) << joined(p.windows()) << p.err();
    EXPECT_TRUE(p.close("One"));
    EXPECT_TRUE(p.showsWindows({"Two"})) << joined(p.windows());
    // A wait of zero only asks for the state; -1 means that the program is still running.
    EXPECT_EQ(p.wait(0ms), -1) << "one window is still open";
    EXPECT_TRUE(p.close("Two"));
    EXPECT_EQ(p.wait(20s), 0);
}

TEST_F(ProgramTest, QuitEndsWhileOtherWindowsAreOpen) {
    const std::string one = scene("one.csv", "window-parameters, One, 120, 100\n");
    const std::string two = scene("two.csv", "window-parameters, Two, 120, 100\n");
    Program p({one, two});
    ASSERT_TRUE(p.showsWindows({"One", "Two"})) << joined(p.windows()) << p.err();
    // A key that reaches the window before it is ready is sent again until
    // the program has ended.
    int status = -1;
    // Up to five tries of 3 seconds each. A status other than -1 ends the loop, so no key is sent
    // to a program that has ended.
    for (int attempt = 0; attempt < 5 && status == -1; ++attempt) {
        if (!p.ctrl("One", "Delete")) break; // the window is gone: the program is ending
        status = p.wait(3s);
    }
    // Reached with -1 when the window has gone but the process has not ended yet, or after five
    // tries without an end; both get a last 20 seconds.
    if (status == -1) status = p.wait(20s);
    EXPECT_EQ(status, 0) << joined(p.windows());
    // Two was never closed by the test, so its absence shows that the key ended the whole program
    // and not just the window One.
    EXPECT_TRUE(p.windows().empty());
}

} // namespace
