// What a file stream can tell of the bytes left before reading them: an
// ordinary empty file holds 0 (so a reader refuses its claimed sizes before
// it allocates), files the kernel makes up as they are read and pipes tell
// nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include "jsem/BufferedStream.hpp"
#include "jsem/FileStream.hpp"
#include "support/TestSupport.hpp"

namespace {
std::string shown(const std::optional<uint64_t>& n) {
    return n ? std::to_string(*n) : "unknown";
}
} // namespace

TEST(StreamRemaining, FilesTellTheirBytesLeftAndMadeUpFilesNone) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("empty"), "");
    testsupport::writeAll(dir.file("five"), "12345");
    struct Case {
        std::string path;
        size_t readFirst;
        const char* left;
    } cases[] = {
        {dir.file("empty"), 0, "0"}, {dir.file("five"), 0, "5"},          {dir.file("five"), 2, "3"},
        {dir.file("five"), 5, "0"},  {"/proc/self/status", 0, "unknown"}, {"/dev/zero", 0, "unknown"},
    };
    for (const Case& c : cases) {
        auto in = jsem::FileInputStream::open(c.path);
        std::string head(c.readFirst, '\0');
        if (c.readFirst > 0) in->readFully(head.data(), head.size());
        EXPECT_EQ(shown(in->remainingBytes()), c.left) << c.path << " after " << c.readFirst;
        jsem::BufferedInputStream buffered(jsem::FileInputStream::open(c.path), 4);
        if (c.readFirst > 0) buffered.readFully(head.data(), head.size());
        EXPECT_EQ(shown(buffered.remainingBytes()), c.left) << c.path << " buffered, after " << c.readFirst;
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    jsem::FdInputStream pipe(fds[0], true, "pipe");
    ::close(fds[1]);
    EXPECT_EQ(shown(pipe.remainingBytes()), "unknown");
}
