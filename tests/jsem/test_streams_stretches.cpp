// Reads handed over stretch by stretch, and the pieces that run side by
// side: every stream gives the bytes readFully gives, each stretch once, at
// its place, and leaves its position just past them; a regular file large
// enough is read in pieces that may run on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "jsem/BufferedStream.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Parallel.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"

namespace {

// What the work saw: each stretch's offset from the start and length, and
// the threads it ran on.
struct Seen {
    std::mutex mutex;
    std::vector<std::pair<size_t, size_t>> stretches;
    std::set<std::thread::id> threads;
};

// Reads n bytes from in in stretches, checking that each one has arrived
// when the work sees it.
std::string readInStretches(jsem::InputStream& in, size_t n, size_t stretch, const std::string& expected,
                            size_t from, Seen& seen) {
    std::string got(n, '\0');
    auto* start = reinterpret_cast<unsigned char*>(got.data());
    in.readFullyInStretches(got.data(), n, stretch, [&](unsigned char* at, size_t k) {
        const size_t offset = static_cast<size_t>(at - start);
        const bool arrived = std::memcmp(at, expected.data() + from + offset, k) == 0;
        std::lock_guard lock(seen.mutex);
        seen.stretches.emplace_back(offset, arrived ? k : 0);
        seen.threads.insert(std::this_thread::get_id());
    });
    return got;
}

// "" when the stretches are those of n bytes cut every `stretch` bytes, each
// seen once and whole.
std::string cutRight(Seen& seen, size_t n, size_t stretch) {
    std::sort(seen.stretches.begin(), seen.stretches.end());
    size_t at = 0;
    for (const auto& [offset, k] : seen.stretches) {
        if (offset != at) return "a stretch at " + std::to_string(offset) + ", not " + std::to_string(at);
        if (k != std::min(stretch, n - at))
            return "the stretch at " + std::to_string(offset) + " was seen with " + std::to_string(k) +
                   " bytes arrived";
        at += k;
    }
    return at == n ? "" : "the stretches end at " + std::to_string(at);
}

// The failure's type name, or the text of a foreign exception.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const jsem::Failure& f) {
        return f.typeName();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "none";
}

} // namespace

TEST(StreamStretches, EveryStreamGivesItsBytesOnceAStretchAndMovesPastThem) {
    testsupport::TempDir dir;
    // 20 MiB and a bit: a file read on several threads, cut at an odd stretch.
    const std::string bytes = testsupport::randomBytes((size_t{20} << 20) + 12345, 7);
    const std::string path = dir.file("bytes");
    testsupport::writeAll(path, bytes);
    const size_t head = 1001, stretch = 262147;
    const size_t n = bytes.size() - head - 99;

    // Streams lent to others, outliving them.
    std::vector<std::unique_ptr<jsem::InputStream>> kept;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<jsem::InputStream>()> open;
        bool severalThreads;
    };
    const Case cases[] = {
        {"file", [&] { return jsem::FileInputStream::open(path); }, true},
        {"buffered file (a part of the first stretch buffered)",
         [&] {
             return std::make_unique<jsem::BufferedInputStream>(jsem::FileInputStream::open(path), 1 << 20);
         },
         true},
        {"data over a borrowed buffered file",
         [&]() -> std::unique_ptr<jsem::InputStream> {
             kept.push_back(
                 std::make_unique<jsem::BufferedInputStream>(jsem::FileInputStream::open(path), 4096));
             return std::make_unique<jsem::DataInputStream>(
                 std::make_unique<jsem::BorrowedInputStream>(*kept.back()));
         },
         true},
        {"memory", [&] { return std::make_unique<jsem::MemoryInputStream>(bytes); }, false},
        {"short reads", [&] { return std::make_unique<testsupport::ShortReadInputStream>(bytes, 65521); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<jsem::InputStream> in = c.open();
        std::string first(head, '\0');
        in->readFully(first.data(), head);
        Seen seen;
        const std::string got = readInStretches(*in, n, stretch, bytes, head, seen);
        EXPECT_TRUE(got == bytes.substr(head, n));
        EXPECT_EQ(cutRight(seen, n, stretch), "");
        // How many threads take part is the scheduler's business; a stream
        // that reads in turn uses the caller's alone.
        if (c.severalThreads)
            EXPECT_LE(seen.threads.size(), 8u);
        else
            EXPECT_EQ(seen.threads, std::set<std::thread::id>{std::this_thread::get_id()});
        // The position is just past the stretches.
        std::string rest(99, '\0');
        in->readFully(rest.data(), rest.size());
        EXPECT_EQ(rest, bytes.substr(bytes.size() - 99));
        EXPECT_EQ(in->read(), -1);
    }
}

TEST(StreamStretches, APipeAndShortRequestsAreReadInTurn) {
    testsupport::TempDir dir;
    const std::string bytes = testsupport::randomBytes(size_t{9} << 20, 3);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        jsem::FdOutputStream out(fds[1]);
        out.write(bytes.data(), bytes.size());
        out.close();
    });
    jsem::FdInputStream pipe(fds[0]);
    Seen seen;
    const std::string got = readInStretches(pipe, bytes.size(), 1 << 18, bytes, 0, seen);
    writer.join();
    EXPECT_TRUE(got == bytes);
    EXPECT_EQ(cutRight(seen, bytes.size(), 1 << 18), "");
    EXPECT_EQ(seen.threads, std::set<std::thread::id>{std::this_thread::get_id()});

    // A small request on a file stays on the caller's thread too.
    testsupport::writeAll(dir.file("small"), bytes.substr(0, 100000));
    auto small = jsem::FileInputStream::open(dir.file("small"));
    Seen few;
    readInStretches(*small, 100000, 4096, bytes, 0, few);
    EXPECT_EQ(cutRight(few, 100000, 4096), "");
    EXPECT_EQ(few.threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(StreamStretches, AShortSourceAndAFailingStretchFailTheRead) {
    testsupport::TempDir dir;
    const std::string bytes = testsupport::randomBytes(size_t{12} << 20, 5);
    testsupport::writeAll(dir.file("bytes"), bytes);
    std::string into(bytes.size() + 1, '\0');
    auto none = [](unsigned char*, size_t) {};
    // One byte more than the file holds, and more than the memory holds.
    auto file = jsem::FileInputStream::open(dir.file("bytes"));
    EXPECT_EQ(failureOf([&] { file->readFullyInStretches(into.data(), into.size(), 1 << 18, none); }),
              "jsem.EndOfFile");
    jsem::MemoryInputStream memory(bytes);
    EXPECT_EQ(failureOf([&] { memory.readFullyInStretches(into.data(), into.size(), 1 << 18, none); }),
              "jsem.EndOfFile");
    // The work's own failure reaches the caller, from whichever thread.
    auto again = jsem::FileInputStream::open(dir.file("bytes"));
    EXPECT_EQ(failureOf([&] {
                  again->readFullyInStretches(into.data(), bytes.size(), 1 << 18,
                                              [](unsigned char*, size_t k) {
                                                  if (k > 0) throw std::runtime_error("refused");
                                              });
              }),
              "refused");
    EXPECT_EQ(failureOf([&] { memory.readFullyInStretches(into.data(), 1, 0, none); }),
              "jsem.InvalidArgument");
}

TEST(Parallel, EveryPieceRunsOnceAndTheFirstFailureByIndexIsRaised) {
    for (size_t count : {0, 1, 2, 7, 100}) {
        std::vector<std::atomic<int>> runs(count);
        jsem::runPieces(count, [&](size_t i) { ++runs[i]; });
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << count << " pieces, piece " << i;
    }
    // Every piece ends before the failure is raised; the lowest index wins.
    std::atomic<int> ended{0};
    EXPECT_EQ(failureOf([&] {
                  jsem::runPieces(9, [&](size_t i) {
                      ++ended;
                      if (i == 3 || i == 6) throw std::runtime_error("piece " + std::to_string(i));
                  });
              }),
              "piece 3");
    EXPECT_EQ(ended.load(), 9);
    // Pieces that run pieces of their own, more than there are processors,
    // never wait on one another.
    std::atomic<int> inner{0};
    jsem::runPieces(3 * static_cast<size_t>(jsem::availableProcessors()),
                    [&](size_t) { jsem::runPieces(5, [&](size_t) { ++inner; }); });
    EXPECT_EQ(inner.load(), 15 * jsem::availableProcessors());
}
