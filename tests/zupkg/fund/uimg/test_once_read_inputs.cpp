// Inputs that can be read only once (a FIFO, the standard input, a device)
// through the universal image: read once, within the memory budget, every
// reader trying that one copy; an endless input ends at the budget with a
// failure naming it. Each case runs in a child with bounded memory, and an
// alarm ends a child that would hang on a second open of a FIFO.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "support/BoundedChild.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"

namespace {

using zupkg::fund::uimg::ZuUniversalImage;

// A 3 x 2 8-bit PGM holding 0 .. 5: the MI and codec readers refuse it
// before the PNM reader takes it.
const std::string kPgm = std::string("P5\n3 2\n255\n") + std::string("\0\1\2\3\4\5", 6);

// "ok X x Y: v0 v1 ..." of what the universal image read from path.
std::string readBack(const std::string& path) {
    ZuUniversalImage image;
    image.readVoxels(zupkg::fund::voxels::Path(path));
    std::string text = "ok " + std::to_string(image.xsize()) + " x " + std::to_string(image.ysize()) + ":";
    for (int32_t y = 0; y < image.ysize(); ++y)
        for (int32_t x = 0; x < image.xsize(); ++x)
            text += " " + std::to_string(image.getValue(x, y, 0));
    return text;
}

// Reads the FIFO at path while a writer gives it bytes once and closes it.
std::string readFifo(const std::string& path, const std::string& bytes) {
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t k = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (k <= 0) break;
            done += static_cast<size_t>(k);
        }
        ::close(fd);
    });
    std::string got;
    try {
        got = readBack(path);
    } catch (...) {
        writer.join();
        throw;
    }
    writer.join();
    return got;
}

// The standard input taken from the file at path.
std::string readStandardInputFrom(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::dup2(fd, 0) < 0) return "no standard input";
    return readBack("-");
}

TEST(OnceReadInputs, AreReadOnceWithinTheBudget) {
    const testsupport::TempDir dir;
    const std::string fifo = dir.file("p.mi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string pgm = dir.file("a.pgm");
    testsupport::writeAll(pgm, kPgm);
    const std::string notFound = "jsem.IOError: " + ZuUniversalImage::NOT_FOUND_MESSAGE;
    const std::string unknownLength = ": not enough memory to read it (an input of unknown length needs ";
    struct Case {
        const char* name;
        std::function<std::string()> read;
        std::string expected; // the start of the outcome
    };
    const Case cases[] = {
        {"a FIFO of bytes no reader takes", [&] { return readFifo(fifo, "this is no image\n"); }, notFound},
        {"a FIFO holding a PGM", [&] { return readFifo(fifo, kPgm); }, "ok 3 x 2: 0 1 2 3 4 5"},
        {"a device of endless zeros", [] { return readBack("/dev/zero"); },
         "jsem.OutOfMemoryError: /dev/zero" + unknownLength},
        {"endless zeros on the standard input", [] { return readStandardInputFrom("/dev/zero"); },
         "jsem.OutOfMemoryError: standard input" + unknownLength},
        {"a PGM on the standard input", [&] { return readStandardInputFrom(pgm); }, "ok 3 x 2: 0 1 2 3 4 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long residentMiB = 0;
        const std::string got = testsupport::inBoundedChild(
            [&] {
                ::alarm(30);
                const testsupport::BudgetOf budget(int64_t{16} << 20);
                return c.read();
            },
            uint64_t{1} << 30, &residentMiB);
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << got;
        if (got.starts_with("jsem.OutOfMemoryError")) {
            EXPECT_NE(got.find("more than the memory budget of 16777216 bytes"), std::string::npos) << got;
        }
        EXPECT_LT(residentMiB, 200);
    }
}

} // namespace
