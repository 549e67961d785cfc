// Files written beside their place: the old file survives every failed
// write, a good write replaces it whole, and what is no regular file is
// written in place.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jsem/BufferedStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Process.hpp"
#include "jsem/ReplacingFile.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::readAll;
using testsupport::TempDir;
using testsupport::writeAll;

// No test writes this text as new content, so reading it back shows that the old file is still in
// place.
const std::string kOld = "the old file\n";

// Counts names of every kind directly in the folder, without descending. A leftover is noticed
// whatever it is called, so the tests need not know how temporary files are named.
size_t entries(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// About 109 kB of text, far above the 1000-byte limit the tests below set on file size.
std::string bigText() {
    std::string s;
    for (int i = 0; i < 20000; ++i)
        s += std::to_string(i) + "\n";
    return s;
}

// Each way a write can end without completing, starting from a folder that
// holds only the old file.
TEST(ReplacingFile, AnUnfinishedWriteLeavesTheOldFile) {
    struct Case {
        const char* name;
        // Gets the path of an existing file holding kOld and must leave it unchanged, however the
        // write ends.
        std::function<void(const std::string&)> write;
    };
    const Case cases[] = {
        {"a failure unwinds through a buffer above",
         [](const std::string& path) {
             try {
                 // The 16-byte buffer is shorter than the text, so part of the new content has
                 // gone below before the throw. The destructors then run during unwinding and must
                 // not put the partial file in place, although a stream dropped on the normal path
                 // does land its bytes.
                 jsem::BufferedOutputStream out(jsem::ReplacingFileOutputStream::create(path), 16);
                 out.write(std::string_view("the start of a new file, longer than the buffer"));
                 throw std::runtime_error("the writer stops");
             } catch (const std::runtime_error&) {
             }
         }},
        {"the stream is abandoned",
         [](const std::string& path) {
             auto out = jsem::ReplacingFileOutputStream::create(path);
             out->write(std::string_view("new"));
             // The returned type does not offer abandon(), hence the cast; being a cast to a
             // reference, it throws if create() chose another kind of stream.
             dynamic_cast<jsem::ReplacingFileOutputStream&>(*out).abandon();
             // A close after abandoning must not bring the new file back.
             out->close();
         }},
        {"a write fails for want of room, the failure is swallowed, then close",
         [](const std::string& path) {
             // Runs in a child so that the size limit does not stay on the test process. The
             // child's result says what went wrong: 1 if the write went through, 2 if the close
             // raised nothing, 3 if its message does not name the path.
             const int status = testsupport::inChildWithFileSizeLimit(1000, [&] {
                 auto out = jsem::ReplacingFileOutputStream::create(path);
                 try {
                     out->write(bigText());
                     return 1;
                 } catch (const jsem::IOError&) {
                 }
                 // Closing must not pass the lost bytes off as the file.
                 try {
                     out->close();
                 } catch (const jsem::IOError& e) {
                     return e.message().value_or("").find(path) != std::string::npos ? 0 : 3;
                 }
                 return 2;
             });
             EXPECT_EQ(status, 0);
         }},
        {"the folder takes no new file, the file is writable and the disk is full",
         [](const std::string& path) {
             const fs::path folder = fs::path(path).parent_path();
             testsupport::ClosedFolder closed(folder);
             ASSERT_TRUE(closed.ok());
             // Makes sure the file itself could be written, so that the refusal can only be due to
             // the folder. A failed ASSERT leaves just this lambda; the checks in the loop still
             // run.
             ASSERT_EQ(::access(path.c_str(), W_OK), 0);
             const int status = testsupport::inChildWithFileSizeLimit(1000, [&] {
                 try {
                     // The handler for FileNotFound stands before the one for IOError, so a
                     // failure that comes only from writing gives 2 and a refusal on opening with
                     // the wrong text gives 3.
                     jsem::BufferedOutputStream out(jsem::ReplacingFileOutputStream::create(path), 16);
                     out.write(bigText());
                     out.close();
                     return 1;
                 } catch (const jsem::FileNotFound& e) {
                     // Refused before a byte is written, naming the folder.
                     const std::string named =
                         path + " (its folder " + folder.string() + " takes no new file: ";
                     // Only the beginning is compared; the system's reason after the colon may
                     // vary.
                     return e.message().value_or("").rfind(named, 0) == 0 ? 0 : 3;
                 } catch (const jsem::IOError&) {
                     return 2;
                 }
             });
             EXPECT_EQ(status, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so a leftover from one cannot be counted against the
        // next.
        TempDir dir;
        const std::string path = dir.file("data.txt");
        writeAll(path, kOld);
        c.write(path);
        EXPECT_EQ(readAll(path), kOld);
        EXPECT_EQ(entries(dir.path()), 1u) << "a temporary file was left behind";
    }
}

TEST(ReplacingFile, EndingTheProcessMidWriteLeavesTheOldFileAndNothingBeside) {
    // The fast style forks from this very point, so the child works in the same folder the parent
    // checks afterwards. The thread-safe style would run the test again from its start in the
    // child, with a new folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string path = dir.file("data.txt");
    writeAll(path, kOld);
    EXPECT_EXIT(
        {
            // A file written whole before stays; the one in the middle goes.
            jsem::ReplacingFileOutputStream::create(dir.file("done.txt"))->write(std::string_view("done"));
            auto out = jsem::ReplacingFileOutputStream::create(path);
            out->write(std::string_view("half"));
            jsem::exitProcess(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readAll(path), kOld);
    EXPECT_EQ(readAll(dir.file("done.txt")), "done");
    // The two finished files and nothing else: the stream for data.txt was still open when the
    // process ended, so its file must have been removed on the way out.
    EXPECT_EQ(entries(dir.path()), 2u);
}

// A process ended by a signal in the middle of a write: the new file goes,
// the old one stays, and the process ends as the signal would have ended it.
TEST(ReplacingFile, ASignalMidWriteLeavesTheOldFileAndEndsTheProcess) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const std::string path = dir.file("data.txt");
        writeAll(path, kOld);
        // The child reports through ready that its writing is under way; hold keeps it blocked
        // until the signal arrives.
        int ready[2], hold[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(hold), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            jsem::BufferedOutputStream out(jsem::ReplacingFileOutputStream::create(path), 1 << 16);
            // Four blocks of 1 MiB through a 64 KiB buffer, so data has certainly passed the
            // buffer before the child reports.
            const std::string block(1 << 20, 'n');
            for (int i = 0; i < 4; ++i)
                out.write(std::string_view(block));
            (void)!::write(ready[1], "w", 1);
            // Still writing as far as the stream knows: wait for the signal.
            char c;
            (void)!::read(hold[0], &c, 1);
            ::_exit(5);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        char c = 0;
        // The parent has closed its own write end, so if the child dies early this returns 0 and
        // the test fails where it would otherwise hang.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(entries(dir.path()), 2u) << "the new file is not beside the old one while written";
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(ready[0]);
        ::close(hold[1]);
        // The child must be seen to die of the signal itself. A handler that cleaned up and then
        // called exit would leave an ordinary exit status, and a shell or supervisor could not
        // tell what happened.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(readAll(path), kOld);
        EXPECT_EQ(entries(dir.path()), 1u) << "a temporary file was left behind";
    }
}

// A real full disk: a small file system of its own, mounted where only the
// child that writes sees it.
TEST(ReplacingFile, AFullDiskLeavesTheOldFileAndNothingBeside) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    TempDir dir;
    const std::string mountPoint = dir.file("small");
    fs::create_directory(mountPoint);
    const std::string path = mountPoint + "/data.txt";
    const std::string old(552, 'o');
    // A child with a file size limit far above the file system's own size.
    const int status = testsupport::inChildWithFileSizeLimit(uint64_t{1} << 40, [&] {
        // The child gets its own mount table, and marking everything private keeps its mount from
        // spreading back to the parent's.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            return 10;
        // The old file is written after mounting; written earlier, it would lie hidden beneath the
        // new file system.
        writeAll(path, old);
        try {
            jsem::BufferedOutputStream out(jsem::ReplacingFileOutputStream::create(path), 1 << 16);
            // 2 MiB cannot fit into 64 KiB, so a write or the close has to fail.
            out.write(std::string_view(std::string(2 << 20, 'n')));
            out.close();
            return 1;
        } catch (const jsem::IOError&) {
        }
        // Checked in the child, as the parent cannot see this mount. The stream has been destroyed
        // by now, so its clean-up is part of what is checked.
        if (readAll(path) != old) return 2;
        return entries(mountPoint) == 1u ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << "10: no mount; 1: no failure; 2: the old file changed; 3: a file left beside it";
}

TEST(ReplacingFile, AGoodWriteReplacesTheFileOnlyWhenClosed) {
    TempDir dir;
    const std::string path = dir.file("data.txt");
    writeAll(path, kOld);
    // Gives the old file a definite mode, to show that the replacement takes it over.
    fs::permissions(path, fs::perms(0640));
    auto out = jsem::ReplacingFileOutputStream::create(path);
    out->write(std::string_view("new bytes"));
    EXPECT_EQ(readAll(path), kOld) << "the old file is there while the new one is written";
    // This is the step that puts the new file in place; up to here a reader of the path gets the
    // old bytes whole.
    out->close();
    EXPECT_EQ(readAll(path), "new bytes");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    EXPECT_EQ(entries(dir.path()), 1u);
    // A stream dropped without close on the normal path still lands its bytes.
    jsem::ReplacingFileOutputStream::create(path)->write(std::string_view("again"));
    EXPECT_EQ(readAll(path), "again");
}

TEST(ReplacingFile, AFileWeMayNotWriteIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.file("protected.txt");
    writeAll(path, kOld);
    fs::permissions(path, fs::perms(0444));
    // The folder lets anyone make files, so only the file's own mode protects it.
    fs::permissions(dir.path(), fs::perms::all);
    // Giving up root cannot be undone in the process, so it happens in a child. It leaves through
    // _exit, which runs no destructors, so the folder stays for the parent to check. Status 2
    // means the write was accepted, 3 a different message, 4 that the user could not be changed.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root every file is writable: look at it as nobody.
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(4);
        try {
            jsem::ReplacingFileOutputStream::create(path)->write(std::string_view("replaced"));
        } catch (const jsem::FileNotFound& e) {
            ::_exit(e.message().value_or("") == path + " (Permission denied)" ? 0 : 3);
        }
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readAll(path), kOld);
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplacingFile, ANewFileGetsTheModeTheUmaskAllows) {
    TempDir dir;
    // A new file starts from 0666, and 0666 without the bits of 027 is 0640. The mask belongs to
    // the whole process, so the old one is put back before anything is checked.
    const mode_t kept = ::umask(027);
    jsem::ReplacingFileOutputStream::create(dir.file("new.txt"))->close();
    ::umask(kept);
    EXPECT_EQ(fs::status(dir.file("new.txt")).permissions(), fs::perms(0640));
}

TEST(ReplacingFile, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    writeAll(dir.file("real/data.txt"), kOld);
    // The targets are relative and count from the folder holding the link, not from the current
    // directory.
    fs::create_symlink("real/data.txt", dir.path() / "link.txt");
    // A dangling link makes its target.
    fs::create_symlink("real/made.txt", dir.path() / "dangling.txt");
    for (const char* name : {"link.txt", "dangling.txt"}) {
        SCOPED_TRACE(name);
        auto out = jsem::ReplacingFileOutputStream::create(dir.file(name));
        out->write(std::string_view("through the link"));
        out->close();
        // symlink_status looks at the link itself; status would follow it and could not tell
        // whether the link had been replaced by a file.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / name)));
        EXPECT_EQ(readAll(dir.file(name)), "through the link");
    }
    // data.txt and the newly made made.txt, with no temporary file left in the targets' folder.
    EXPECT_EQ(entries(dir.path() / "real"), 2u);
}

TEST(ReplacingFile, WhatIsNoRegularFileIsWrittenInPlace) {
    auto null = jsem::ReplacingFileOutputStream::create("/dev/null");
    // A null result shows that create() returned another kind of stream; replacing a device by
    // renaming a file over it would destroy the device node.
    EXPECT_EQ(dynamic_cast<jsem::ReplacingFileOutputStream*>(null.get()), nullptr);
    null->write(std::string_view("gone"));
    null->close();
    // A device's own failure is the write's.
    auto full = jsem::ReplacingFileOutputStream::create("/dev/full");
    // /dev/full refuses every write for lack of space. The failure has to surface from write()
    // itself and not wait for the close.
    EXPECT_THROW(full->write(std::string_view("no room")), jsem::IOError);
}

TEST(ReplacingFile, OpeningFailuresNameThePathAndMakeNothing) {
    TempDir dir;
    struct Case {
        std::string path;
        std::string expected;
    };
    // The last path holds a zero byte, so its length is given explicitly; its message leaves the
    // path out, while the other two begin with it.
    const Case cases[] = {
        {dir.file("missing/out.txt"), dir.file("missing/out.txt") + " (No such file or directory)"},
        {dir.path().string(), dir.path().string() + " (Is a directory)"},
        {std::string("a\0b", 3), "Invalid file path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        try {
            jsem::ReplacingFileOutputStream::create(c.path);
            ADD_FAILURE() << "no failure";
        } catch (const jsem::FileNotFound& e) {
            EXPECT_EQ(e.message().value_or(""), c.expected);
        }
    }
    // Neither the missing folder nor a temporary file may have been created by the failed
    // attempts.
    EXPECT_EQ(entries(dir.path()), 0u);
}

} // namespace
