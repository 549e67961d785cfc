// The console gauge byte for byte on both of its streams, the teaching
// application's help texts, and the native difference routine loaded by
// name (a test library of ours, and none at all).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Random48.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/voxels/ZuLinerMemoryVoxelBuffer.hpp"
#include "zupkg/fund/zupinfo/HelpSG.hpp"
#include "zupkg/tk/Stdlib/ZuNLib.hpp"
#include "zupkg/tk/Stdlib/ZuProgresser.hpp"
#include "zupkg/tk/Stdlib/ZuZEBOAppHelp.hpp"

namespace {

using zupkg::tk::Stdlib::ZuNLib;
using zupkg::tk::Stdlib::ZuProgresser;

// The head of the gauge: a scale line, then the start of the line on which the stars appear. The
// scale contains '|' itself, which matters when the record below is split.
const std::string kScale = "\t|" + std::string(29, '.') + "100%\n\t|";

// Which stream the gauge is given: a text buffer of the test, a null pointer, or the process's
// standard error.
enum class Stream { Own, Null, StandardError };

// One run of the gauge and all it should print. The stars go to standard error whichever stream is
// given; the title, the scale and the closing line end go to the given stream.
struct GaugeCase {
    const char* name;
    int32_t maxCount;
    Stream stream;
    int32_t counts;
    std::string psText;     // what the given stream receives
    std::string stderrText; // what standard error receives
    std::string starCounts; // the counts that printed a star
};

// Each number is followed by a space, the last one too, as in the record the child writes.
// oddUpTo(59) lists 30 numbers, one for each star.
std::string oddUpTo(int n) {
    std::string s;
    for (int i = 1; i <= n; i += 2)
        s += std::to_string(i) + " ";
    return s;
}

std::string allUpTo(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += std::to_string(i) + " ";
    return s;
}

TEST(ZuProgresser, OutputByteForByte) {
    // A full bar has 30 stars. With a maximum of 60 every second count prints one, from count 1 to
    // count 59; with 10 or 5 each count prints one, so the bar fills only at count 30. Counts
    // beyond the full bar print nothing more.
    const std::string stars(30, '*');
    const GaugeCase cases[] = {
        {"sixty", 60, Stream::Own, 80, "T : finish = 60\n" + kScale + "\n", stars, oddUpTo(59)},
        {"ten", 10, Stream::Own, 40, "T : finish = 10\n" + kScale + "\n", stars, allUpTo(30)},
        {"zero", 0, Stream::Own, 5, "", "", ""},
        {"negative", -3, Stream::Own, 5, "", "", ""},
        {"null stream", 60, Stream::Null, 70, "", stars, oddUpTo(59)},
        {"standard error", 5, Stream::StandardError, 40, "", "T : finish = 5\n" + kScale + stars + "\n",
         allUpTo(30)},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const std::string errFile = dir.file("stderr"), psFile = dir.file("ps");
        // Runs in a child whose descriptor 2 is the file, so the test's own messages on standard
        // error do not mix with the gauge's.
        const int status = testsupport::inChildWithFd(2, errFile, [&] {
            // Made in every case, even when the gauge gets another stream, so that the record
            // always has a first part; it then stays empty.
            auto own = std::make_shared<jsem::StringPrintStream>();
            std::shared_ptr<jsem::PrintStream> stream = c.stream == Stream::Own ? own
                                                        : c.stream == Stream::StandardError
                                                            ? jsem::PrintStream::standardError()
                                                            : nullptr;
            ZuProgresser gauge(c.maxCount, "T", stream);
            std::ostringstream starred;
            // A second descriptor for reading, so that looking at the output does not move the
            // write position of descriptor 2.
            const int reader = ::open(errFile.c_str(), O_RDONLY);
            for (int i = 1; i <= c.counts; ++i) {
                // The write position before and after a count tells whether that count printed.
                // This works only because the output reaches the descriptor at once and is not
                // held in a buffer.
                const auto before = ::lseek(2, 0, SEEK_CUR);
                gauge.count();
                const auto after = ::lseek(2, 0, SEEK_CUR);
                // A star is the first byte this count wrote (a line end may follow it).
                char first = 0;
                if (after > before && ::pread(reader, &first, 1, before) == 1 && first == '*')
                    starred << i << ' ';
            }
            // The record has three parts separated by '|': the text of the own stream, the counts
            // that printed a star, and the name of the stream the gauge holds in the end.
            std::ofstream(psFile) << own->text() << '|' << starred.str() << '|'
                                  << (gauge.ps == jsem::PrintStream::standardError() ? "stderr" : "other");
            return 0;
        });
        ASSERT_EQ(status, 0) << c.name;
        const std::string record = testsupport::readAll(psFile);
        // The search starts behind the expected text because the scale has bars of its own; from
        // the start it would stop inside the first part.
        const auto bar1 = record.find('|', c.psText.size());
        ASSERT_NE(bar1, std::string::npos) << c.name;
        EXPECT_EQ(record.substr(0, c.psText.size()), c.psText) << c.name;
        const auto bar2 = record.find('|', bar1 + 1);
        EXPECT_EQ(record.substr(bar1 + 1, bar2 - bar1 - 1), c.starCounts) << c.name;
        EXPECT_EQ(testsupport::readAll(errFile), c.stderrText) << c.name;
        // With nothing to count, ps stays standard error whatever was given.
        if (c.maxCount <= 0) {
            EXPECT_EQ(record.substr(bar2 + 1), "stderr") << c.name;
        }
    }
}

TEST(ZuZEBOAppHelp, TextsByteForByte) {
    using namespace zupkg::tk::Stdlib;
    // Compared byte for byte, so a change to the help text has to be made here as well, down to
    // its spelling and its spaces.
    const std::string foot =
        "＊　ウインドウの操作（複数のウインドウを開いている場合）\n\n"
        "- window -> resize\n   "
        "カンレトウインドウ以降のウインドウの大きさを，カレントウインドウに合わせる．\n\n"
        "- window -> aling\n   カンレトウインドウ以降のウインドウを揃えて配置する．\n\n"
        "- window -> toFront\n   全てのウインドウを前面に移動する．\n\n";
    EXPECT_EQ(HelpZEBOAPP_FOOT::msg(), foot);
    EXPECT_EQ(HelpZEBOAPP_FOOT::ls(), "\n");
    EXPECT_EQ(HelpZEBOAPP_HEAD::ls(), "\n");
    const std::string& head = HelpZEBOAPP_HEAD::msg();
    ASSERT_FALSE(head.empty());
    // The first line end is also the last character, so there is exactly one.
    EXPECT_EQ(head.find('\n'), head.size() - 1); // one line
    // The mark is the same for each of these levels, including one as high as 7.
    for (int32_t level : {0, 1, 2, 7})
        EXPECT_EQ(ZuZEBOAppHelp::itemMark(level), "＊");
    EXPECT_EQ(ZuZEBOAppHelp::toHelpString(1), head);
    // Level 1 gives the head alone. Levels 0 and 2 give the foot, a line end and the HelpSG text,
    // without the head.
    const std::string rest = foot + "\n" + zupkg::fund::zupinfo::HelpSG::msg();
    EXPECT_EQ(ZuZEBOAppHelp::toHelpString(0), rest);
    EXPECT_EQ(ZuZEBOAppHelp::toHelpString(2), rest);
}

TEST(ZuNLib, ArrayFormEqualsNumpy) {
    // The fixed seed gives the same samples in each run, so a failure can be repeated.
    jsem::Random48 random(31);
    // The second array is three longer. The sum runs over the length of the first one, so the
    // surplus is left out; with the arguments swapped the second would end too early, which must
    // raise an IndexError.
    std::vector<int16_t> a(5000), b(5003);
    for (auto& v : a)
        v = static_cast<int16_t>(random.nextInt(65536) - 32768);
    for (auto& v : b)
        v = static_cast<int16_t>(random.nextInt(65536) - 32768);
    testsupport::TempDir dir;
    // The samples are written as they lie in memory and numpy reads them as little-endian, so the
    // test expects a little-endian machine. The temporary stream closes the file at the end of the
    // statement, before Python opens it.
    std::ofstream(dir.file("a.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(a.data()), 2 * a.size());
    std::ofstream(dir.file("b.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), 2 * b.size());
    // The samples are widened to 64 bits first: one difference can reach 65535, whose square,
    // 4294836225, already exceeds 32 bits.
    const auto run =
        testsupport::runPython("import numpy as np, sys\n"
                               "a = np.fromfile(sys.argv[1] + '/a.bin', '<i2').astype(np.int64)\n"
                               "b = np.fromfile(sys.argv[1] + '/b.bin', '<i2').astype(np.int64)\n"
                               "print(((a - b[:len(a)]) ** 2).sum())\n",
                               {dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ZuNLib::ssd(a, b), std::stoll(run.out));
    EXPECT_THROW(ZuNLib::ssd(b, a), jsem::IndexError);
}

TEST(ZuNLib, VoxelBufferFormRefusesInsteadOfCallingAnyTwoEqual) {
    zupkg::fund::voxels::ZuLinerMemoryVoxelBuffer16 a(2, 2, 1), b(2, 2, 1);
    // Makes the buffers differ, so a result of 0 would be wrong; the call has to throw instead of
    // returning any number.
    b.setValue(1, 1, 0, 500);
    EXPECT_THROW(ZuNLib::ssd(a, b), jsem::UnsupportedOperation);
}

// Run by the next test in a child without the test library on its path.
TEST(ZuNLibMissing, BothFormsRaiseTheLinkFailure) {
    // In an ordinary run the variable is not set and the test passes without checking anything,
    // since there the library can be loaded.
    if (!std::getenv("ZU_NLIB_EXPECT_MISSING")) return; // only in that child
    zupkg::fund::voxels::ZuLinerMemoryVoxelBuffer16 a(1, 1, 1), b(1, 1, 1);
    // The second round shows that the failure is raised again on later calls, not only on the
    // first attempt to load the library.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(ZuNLib::ssd(std::vector<int16_t>{1}, std::vector<int16_t>{2}), jsem::LinkError);
        EXPECT_THROW(ZuNLib::ssd(a, b), jsem::LinkError);
    }
}

TEST(ZuNLib, WithoutTheLibraryBothFormsRaiseTheLinkFailure) {
    // The running test program itself, found through Linux's /proc, so the child runs the same
    // build.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // A new process is needed because a library that this one has loaded would stay available. The
    // child loses LD_LIBRARY_PATH, runs only the ZuNLibMissing test, and has the variable that
    // turns its checks on.
    const auto run = testsupport::runCommand(
        {"env", "-u", "LD_LIBRARY_PATH", self, "--gtest_filter=ZuNLibMissing.*", "--gtest_brief=0"}, {},
        {"ZU_NLIB_EXPECT_MISSING=1"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The exit status alone is not enough: a filter that matches no test could end with status 0
    // too.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

} // namespace
