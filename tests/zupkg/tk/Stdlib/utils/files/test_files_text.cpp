// Whole texts with the standard-stream convention, the named-raw forwards
// and the DICOM directory check.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Utf16.hpp"
#include "support/DebugSupport.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/io/ZuIOException.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

using zupkg::tk::Stdlib::ZuLib;

namespace {

// 250 characters, Japanese ones among them: blocks count UTF-16 units, not bytes.
std::string text250() {
    // Fifty pieces of five characters, ASCII and Japanese by turns, make 250 UTF-16 units. In
    // UTF-8 they take 25 * 5 + 25 * 15 = 500 bytes, so a reader that counted bytes would cut at
    // other places.
    std::string s;
    const char* pieces[] = {"abcde", "あいうえお"};
    for (int i = 0; i < 50; ++i)
        s += pieces[i % 2];
    return s;
}

// Turns the unit count into a byte offset first, so the cut never lands at a byte count taken for
// a unit count: 100 units of text250() are 200 bytes.
std::string firstUnits(const std::string& s, size_t units) {
    return s.substr(0, jsem::byteOffsetOfUnit(s, units));
}

} // namespace

TEST(ZuLibFiles, ReadFileTakesAtMostBlocksOf100Characters) {
    testsupport::TempDir dir;
    const std::string path = dir.file("t.txt");
    const std::string text = text250();
    ASSERT_EQ(jsem::utf16Length(text), 250u);
    testsupport::writeAll(path, text);
    // No blocks, or a negative number of them, give an empty text. Three blocks would allow 300
    // units, but the text ends at 250, so the count is only an upper bound.
    struct Case {
        int32_t blocks;
        size_t units;
    } cases[] = {{0, 0}, {-1, 0}, {1, 100}, {2, 200}, {3, 250}, {100, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        const std::string got = ZuLib::readFile(path, c.blocks);
        EXPECT_EQ(got, firstUnits(text, c.units));
        EXPECT_EQ(jsem::utf16Length(got), c.units);
    }
    // Without a block count there is no bound, for a path as for a stream.
    EXPECT_EQ(ZuLib::readFile(path), text);
    EXPECT_EQ(ZuLib::readFile(std::make_unique<jsem::MemoryInputStream>(text)), text);
}

TEST(ZuLibFiles, ReadFileOfAStreamOfShortReadsClosesIt) {
    // One byte a read: every character of several bytes arrives in pieces.
    const std::string text = text250() + "\u00e9\U0001F600z";
    // The log is declared outside the stream because readFile takes ownership of the stream; the
    // closed flag must still be readable after the stream is gone.
    testsupport::ReadLog log;
    EXPECT_EQ(ZuLib::readFile(std::make_unique<testsupport::ShortReadInputStream>(text, 1, &log)), text);
    EXPECT_TRUE(log.closed);
    // Bytes that are no UTF-8 come back as U+FFFD.
    EXPECT_EQ(ZuLib::readFile(std::make_unique<jsem::MemoryInputStream>(std::string("a\xff"
                                                                                    "b"))),
              "a\uFFFD"
              "b");
}

TEST(ZuLibFiles, ReadFileOfAMissingFileFails) {
    testsupport::TempDir dir;
    // The failure has to come out of readFile as an exception; an empty text would be mistaken for
    // an empty file.
    EXPECT_EQ(testsupport::outcome([&] { ZuLib::readFile(dir.file("missing.txt")); }), "jsem.FileNotFound");
}

TEST(ZuLibFiles, ReadFileOfDashReadsWhatIsPipedIn) {
    // A child reads its standard input from a pipe that this process fills.
    const std::string text = text250() + "\nsecond line\n";
    testsupport::TempDir dir;
    const std::string result = dir.file("got.txt");
    int fds[2];
    // The pipe must exist before the fork so that both processes hold its ends.
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child drops its copy of the write end; if it kept it, its own read would never see the
    // end of the input. The read end then takes the place of descriptor 0, which is what "-"
    // reads.
    if (pid == 0) {
        ::close(fds[1]);
        ::dup2(fds[0], 0);
        ::close(fds[0]);
        // The child leaves through _exit with this status, so it never runs on into the rest of
        // the test or into the parent's cleanup, such as removing the temporary folder. 99 stands
        // for any exception.
        int status = 0;
        try {
            // The stream is a temporary, so it is flushed and closed at the end of this statement.
            // That matters because _exit flushes nothing.
            std::ofstream(result, std::ios::binary) << ZuLib::readFile("-");
        } catch (...) {
            status = 99;
        }
        ::_exit(status);
    }
    ::close(fds[0]);
    // The 513 bytes fit into the pipe's buffer, so one write takes them all even if the child has
    // not started to read. Closing the write end afterwards gives the child its end of input.
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    int status = 0;
    // Waiting for the child comes before reading its result file, which is complete only once the
    // child has ended.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::readAll(result), text);
}

TEST(ZuLibFiles, PrintFileWritesTheWholeText) {
    testsupport::TempDir dir;
    const std::string path = dir.file("out.txt");
    // The old text is longer than the new one, so a write that did not cut the file would leave a
    // visible tail.
    testsupport::writeAll(path, "an old and longer text");
    ZuLib::printFile(path, "新しい\ntext");
    EXPECT_EQ(testsupport::readAll(path), "新しい\ntext");
    // An absent text is written as the word null, not as an empty file, and again replaces what
    // was there.
    ZuLib::printFile(zupkg::fund::voxels::Path(path), std::nullopt);
    EXPECT_EQ(testsupport::readAll(path), "null");
}

TEST(ZuLibFiles, PrintFileToTheStandardOutputLeavesItOpen) {
    testsupport::TempDir dir;
    const std::string out = dir.file("stdout.txt");
    // An empty path, "-" and a null pointer each mean standard output. Three calls in a row show
    // that none of them closes the descriptor: otherwise the later texts would be lost.
    const int status = testsupport::inChildWithFd(1, out, [] {
        ZuLib::printFile(zupkg::fund::voxels::Path(), std::optional<std::string>("abc"));
        ZuLib::printFile("-", "def");
        ZuLib::printFile(static_cast<const char*>(nullptr), "ghi");
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::readAll(out), "abcdefghi");
}

TEST(ZuLibFiles, PrintFileRaisesWriteFailuresAndKeepsTheOldFile) {
    // /dev/full accepts the open and fails the write for lack of space, so this reaches the error
    // that comes only when the data goes out.
    EXPECT_EQ(testsupport::outcome([] { ZuLib::printFile("/dev/full", std::string(10000, 'x')); }),
              "jsem.IOError");
    testsupport::TempDir dir;
    const std::string path = dir.file("kept.txt");
    testsupport::writeAll(path, "old");
    // The limit lets at most 1000 of the 100000 bytes into a file, so the write breaks off
    // halfway. It is set in a child so that it does not bind the other tests.
    const int status = testsupport::inChildWithFileSizeLimit(1000, [&] {
        try {
            ZuLib::printFile(path, std::string(100000, 'y'));
        } catch (const jsem::IOError&) {
            return 7;
        }
        // Returning 0 would mean that the failed write went unnoticed; only the jsem::IOError
        // above gives 7.
        return 0;
    });
    EXPECT_EQ(status, 7);
    // The old text must survive the broken write, so the target may not be cut or replaced before
    // the new text is wholly written.
    EXPECT_EQ(testsupport::readAll(path), "old");
    // A missing parent folder is reported as a file not found, not as a plain write error.
    EXPECT_EQ(testsupport::outcome([&] { ZuLib::printFile(dir.file("no/such/folder.txt"), "x"); }),
              "jsem.FileNotFound");
}

TEST(ZuLibFiles, RawFilesGoThroughTheNamedRawFormat) {
    testsupport::TempDir dir;
    zupkg::fund::mi::ZuMappedImage image(3, 2, 1, zupkg::fund::voxels::ZuConstVoxels::Depth::BP16);
    // i % 3 is x and i / 3 is y, so the six voxels run from -2500 to 2500 in steps of 1000. Both
    // signs and both bytes of a sample are in use, which shows a wrong byte order.
    for (int32_t i = 0; i < 6; ++i)
        image.setValue(i % 3, i / 3, 0, i * 1000 - 2500);
    const std::string prefix = dir.file("r");
    ZuLib::writeRaw(image, prefix, false, std::endian::big, 4);
    std::string name;
    // writeRaw gets only a prefix and completes the file name itself. The folder holds nothing
    // else, so the one entry found is the written file.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        name = e.path().string();
    ASSERT_FALSE(name.empty());
    // Four bytes of header, then 3 * 2 * 1 voxels of two bytes each.
    EXPECT_EQ(std::filesystem::file_size(name), 4u + 12u);
    // The caller passes nothing but the name, so readRaw has to find the size, the depth, the byte
    // order and the header length without further arguments.
    const auto back = ZuLib::readRaw(name);
    ASSERT_EQ(back->xsize(), 3);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(back->getValue(i % 3, i / 3, 0), i * 1000 - 2500);
}

TEST(ZuLibFiles, ReadDicomChecksTheDirectoryAndReadsNothing) {
    testsupport::TempDir dir;
    testsupport::QuietDebug debug;
    const std::string folder = dir.path().string();
    // Even a good folder gives a null pointer; the visible effect is the debug line with both
    // arguments, so callers must not use the result as an image.
    EXPECT_EQ(ZuLib::readDicom(folder, "second"), nullptr);
    EXPECT_EQ(debug.text(), folder + " second\n");

    const std::string file = dir.file("plain.dcm");
    testsupport::writeAll(file, "DICM");
    // An existing plain file and a path that does not exist fail in the same way; the content
    // "DICM" makes no difference.
    for (const std::string& bad : {file, dir.file("missing")}) {
        EXPECT_EQ(testsupport::messageOf([&] { ZuLib::readDicom(bad, "x"); }),
                  bad + "がディレクトリではありません");
        EXPECT_EQ(testsupport::outcome([&] { ZuLib::readDicom(bad, "x"); }), "zupkg.fund.io.ZuIOException");
    }
}
