// gzip streams, checked against the system's gzip program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "jsem/BufferedStream.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Gzip.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"

// POSIX leaves it to the program to declare this; run() hands it to the child, which so inherits
// the test's environment.
extern char** environ;

namespace {

using testsupport::fromHex;
using testsupport::toHex;

// posix_spawn does no PATH search, so this has to be a full path.
const char* const kGzip = "/bin/gzip";

// Runs a program with its standard input and output on the given files and
// returns its exit status.
int run(const std::vector<std::string>& args, const std::string& input, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions take effect in the child before the program starts, so the test's own standard
    // input and output stay as they are. O_TRUNC lets one output file serve several runs without
    // keeping bytes of an earlier one.
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pointers refer to the strings in args, which live until the child has been spawned. The
    // cast is there because the argument array is of non-const char*, though posix_spawn does not
    // change the strings.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly, and after an error there is no child to wait
    // for.
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status. It gives -1, which no real status (0 to 255)
    // can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compresses data into memory in one write. Level -1 is zlib's default; 0 stores, 1 is fastest and
// 9 smallest. The bytes are taken after close(), which writes what the compressor still holds and
// the trailer.
std::string gzipped(const std::string& data, int level = -1) {
    jsem::MemoryOutputStream mem;
    {
        jsem::GzipOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(mem), level);
        out.write(data);
        out.close();
    }
    return mem.bytes();
}

// Reads a whole gzip stream through our reader.
std::string gunzipped(const std::string& bytes, size_t readSize = 65536) {
    jsem::GzipInputStream in(
        std::make_unique<jsem::BufferedInputStream>(std::make_unique<jsem::MemoryInputStream>(bytes)));
    std::string out;
    std::vector<char> piece(readSize);
    for (;;) {
        // A read may return fewer bytes than asked for, so just k bytes are kept; 0 means the end
        // of the stream. Damage and truncation come out as exceptions from here or from the
        // constructor above.
        size_t k = in.read(piece.data(), piece.size());
        if (k == 0) break;
        out.append(piece.data(), k);
    }
    return out;
}

using testsupport::randomBytes;

// The text depends on n alone, so a test can call this again to get its expected value. The rows
// run 0, 919, 838 and so on (2 * 7919 % 1000 = 838), and repeat after 1000 rows, which makes the
// text compress well.
std::string sampleText(size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i)
        s += "row " + std::to_string(i * 7919 % 1000) + ", value\n";
    // The loop adds whole rows until there are at least n bytes; this cuts the last one to the
    // exact length.
    s.resize(n);
    return s;
}

struct Sample {
    const char* name;
    std::string data;
};

// The inputs that the round trip and system gzip tests share. The random one is larger than 4 MiB,
// so it also crosses the point where the writer starts a new member.
std::vector<Sample> samples() {
    return {
        {"empty", ""},
        {"one byte", "x"},
        {"text", sampleText(100000)},
        {"random 5 MB", randomBytes(5 * 1024 * 1024, 7)},
    };
}

// ---------------------------------------------------------------------------

TEST(StreamGzip, RoundTripsWhateverTheWriteAndReadSizes) {
    for (const auto& s : samples()) {
        SCOPED_TRACE(s.name);
        jsem::MemoryOutputStream mem;
        {
            jsem::GzipOutputStream out(std::make_unique<jsem::BufferedOutputStream>(
                std::make_unique<jsem::BorrowedOutputStream>(mem)));
            // The fixed seed makes each run cut the data into the same pieces.
            std::mt19937 gen(1);
            for (size_t pos = 0; pos < s.data.size();) {
                // About half of the pieces are 0 to 9 bytes and the rest up to 99999, so empty
                // writes occur too. The minimum keeps the last piece within the data.
                size_t k = std::min<size_t>(s.data.size() - pos, gen() % 2 ? gen() % 100000 : gen() % 10);
                out.write(s.data.data() + pos, k);
                pos += k;
            }
            out.close();
        }
        for (size_t readSize : {1u, 511u, 65536u, 1u << 20}) {
            // Reading the 5 MB sample a byte at a time would take over five million calls.
            if (readSize == 1 && s.data.size() > 200000) continue;
            std::string back = gunzipped(mem.bytes(), readSize);
            ASSERT_EQ(back.size(), s.data.size()) << "read size " << readSize;
            // Comparing inside ASSERT_TRUE keeps a mismatch from printing megabytes of data, as
            // ASSERT_EQ on the strings would.
            ASSERT_TRUE(back == s.data) << "read size " << readSize;
        }
    }
}

TEST(StreamGzip, OurOutputIsReadBySystemGzip) {
    testsupport::TempDir dir;
    for (const auto& s : samples()) {
        for (int level : {-1, 0, 1, 9}) {
            SCOPED_TRACE(std::string(s.name) + " level " + std::to_string(level));
            const std::string gz = dir.file("ours.gz"), out = dir.file("plain");
            {
                jsem::GzipOutputStream z(
                    std::make_unique<jsem::BufferedOutputStream>(jsem::FileOutputStream::create(gz)), level);
                z.write(s.data);
                // gzip opens the file by its path, so everything buffered has to be in it before
                // run() starts.
                z.close();
            }
            // Exit status 0 means that gzip also found the CRC and the length in the trailer to be
            // right.
            ASSERT_EQ(run({kGzip, "-dc"}, gz, out), 0);
            std::string back = testsupport::readAll(out);
            ASSERT_EQ(back.size(), s.data.size());
            ASSERT_TRUE(back == s.data);
        }
    }
}

TEST(StreamGzip, SystemGzipOutputIsReadByUs) {
    testsupport::TempDir dir;
    for (const auto& s : samples()) {
        // Given a file, gzip puts its name into the header; -n leaves it out.
        for (auto flags :
             {std::vector<std::string>{"-c", "-n"}, {"-c", "-9", "FILE"}, {"-c", "-1", "-N", "FILE"}}) {
            SCOPED_TRACE(std::string(s.name) + " " + flags[1]);
            const std::string plain = dir.file("plain"), gz = dir.file("theirs.gz");
            testsupport::writeAll(plain, s.data);
            std::vector<std::string> args{kGzip};
            // "FILE" stands for the path of the plain file. Without it gzip compresses its
            // standard input, which run() opens on the same file, so the data is the same either
            // way.
            for (const auto& f : flags)
                args.push_back(f == "FILE" ? plain : f);
            ASSERT_EQ(run(args, plain, gz), 0);
            if (flags.back() == "FILE") {
                // Byte 3 of the header holds the flags, and 0x08 says that a file name follows.
                // Without this check the test could pass with no name for the reader to skip.
                ASSERT_EQ(testsupport::readAll(gz)[3] & 0x08, 0x08) << "no name stored";
            }
            std::string back = gunzipped(testsupport::readAll(gz));
            ASSERT_EQ(back.size(), s.data.size());
            ASSERT_TRUE(back == s.data);
        }
    }
}

TEST(StreamGzip, ConcatenatedMembersReadAsOneStream) {
    testsupport::TempDir dir;
    // The empty member sits in the middle because it inflates to nothing, and the reader must not
    // take that for the end of the stream.
    const std::string joined = gzipped("abc") + gzipped("") + gzipped(sampleText(70000)) + gzipped("xyz");
    const std::string expected = "abc" + sampleText(70000) + "xyz";
    EXPECT_TRUE(gunzipped(joined) == expected);
    // The system's gzip reads the same bytes the same way.
    testsupport::writeAll(dir.file("joined.gz"), joined);
    ASSERT_EQ(run({kGzip, "-dc"}, dir.file("joined.gz"), dir.file("out")), 0);
    EXPECT_TRUE(testsupport::readAll(dir.file("out")) == expected);
    // Members split at every byte still join.
    jsem::GzipInputStream in(std::make_unique<jsem::MemoryInputStream>(gzipped("12") + gzipped("34")));
    std::string got;
    // The read without arguments returns one byte as 0 to 255, or a negative value at the end, so
    // b has to be an int.
    for (int b; (b = in.read()) >= 0;)
        got.push_back(static_cast<char>(b));
    EXPECT_EQ(got, "1234");
}

TEST(StreamGzip, BytesAfterTheLastMemberThatAreNoMemberEndTheStream) {
    EXPECT_EQ(gunzipped(gzipped("abc") + "trailing bytes"), "abc");
    // 0x1f is the first of the two magic bytes. Alone it does not start a member, so it counts as
    // trailing data; with the second one, as below, the reader is committed to a member.
    EXPECT_EQ(gunzipped(gzipped("abc") + std::string(1, '\x1f')), "abc");
    // The start of another member that is cut short is a truncated stream.
    EXPECT_THROW(gunzipped(gzipped("abc") + fromHex("1f8b08")), jsem::EndOfFile);
    // Twenty bytes reach past the second member's 10-byte header, while the case above stops
    // inside a header.
    EXPECT_THROW(gunzipped(gzipped("abc") + gzipped("defg").substr(0, 20)), jsem::EndOfFile);
}

TEST(StreamGzip, TheHeaderIsWrittenAtOnceAndAnUnwrittenStreamIsAnEmptyGzipFile) {
    testsupport::TempDir dir;
    jsem::MemoryOutputStream mem;
    {
        jsem::GzipOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(mem));
        // Nothing has been written yet, so these 10 bytes come from the constructor.
        ASSERT_EQ(mem.bytes().size(), 10u);
        // The magic 1f8b, method 08 for deflate, and no flags, so no optional fields follow.
        EXPECT_EQ(toHex(mem.bytes().substr(0, 4)), "1f8b0800");
        // Closing without a write still adds an empty deflate body and the trailer; the header
        // alone would be a truncated file.
        out.close();
    }
    testsupport::writeAll(dir.file("empty.gz"), mem.bytes());
    ASSERT_EQ(run({kGzip, "-dc"}, dir.file("empty.gz"), dir.file("out")), 0);
    EXPECT_EQ(testsupport::readAll(dir.file("out")), "");
    EXPECT_EQ(gunzipped(mem.bytes()), "");
}

TEST(StreamGzip, FinishEndsTheMemberButLeavesTheInnerStreamOpen) {
    SCOPED_TRACE("finish");
    jsem::MemoryOutputStream mem;
    auto target = std::make_unique<jsem::BorrowedOutputStream>(mem);
    // Ownership moves into out on the next line. This pointer stays usable as long as out keeps
    // the stream, which the checks after finish() and close() rely on.
    auto* inner = target.get();
    jsem::GzipOutputStream out(std::move(target));
    out.write(sampleText(1000));
    out.flush();
    // flush() leaves data in the compressor, so finish() must still add the rest of the body and
    // the trailer.
    const size_t beforeFinish = mem.bytes().size();
    out.finish();
    EXPECT_GT(mem.bytes().size(), beforeFinish) << "flush held back nothing";
    EXPECT_FALSE(inner->closed());
    EXPECT_THROW(out.write("more"), jsem::IOError);
    // Written past the compressor, these bytes land directly behind the finished member.
    inner->write("after");
    EXPECT_EQ(mem.bytes().substr(mem.bytes().size() - 5), "after");
    out.close();
    EXPECT_TRUE(inner->closed());
    // Dropping the 5 bytes of "after" leaves the member alone, and it must be complete although
    // finish() and not close() ended it.
    EXPECT_EQ(gunzipped(mem.bytes().substr(0, mem.bytes().size() - 5)), sampleText(1000));
}

TEST(StreamGzip, FlushDoesNotForceOutACompleteStream) {
    jsem::MemoryOutputStream mem;
    jsem::GzipOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(mem));
    out.write("a short text that the compressor keeps");
    out.flush();
    // flush() passes on what the compressor has already put out, but does not make it end a block
    // early, which would cost compression.
    EXPECT_EQ(mem.bytes().size(), 10u) << "only the header";
}

// ---------------------------------------------------------------------------
// Damaged input

template <class F> std::string failureOf(F f) {
    // Turns the outcome of f into text that tests can compare. EndOfFile is caught first so that
    // truncation keeps its own prefix even where a handler for IOError would also match. An
    // exception of another type passes through and fails the test.
    try {
        f();
    } catch (const jsem::EndOfFile& e) {
        return "EndOfFile: " + e.message().value_or("");
    } catch (const jsem::IOError& e) {
        return "IOError: " + e.message().value_or("");
    }
    return "none";
}

TEST(StreamGzip, BadHeadersFailWhenTheStreamIsMade) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* failure;
    };
    // In the last two cases the flags announce a field that the input does not finish: a name "ab"
    // without its closing zero byte, and an extra field of length 0500, which is 5 in
    // little-endian order, with 3 bytes present.
    const Case cases[] = {
        {"empty", "", "EndOfFile"},
        {"one byte", "x", "EndOfFile"},
        {"the magic alone", fromHex("1f8b"), "EndOfFile"},
        {"plain text", "hello, world", "IOError: Not in GZIP format"},
        {"zlib data", fromHex("789c4b4c4a0600024d0127"), "IOError: Not in GZIP format"},
        {"wrong method", fromHex("1f8b07000000000000ff"), "IOError: Unsupported compression method"},
        {"cut in the name", fromHex("1f8b08080000000000ff6162"), "EndOfFile"},
        {"cut in the extra field", fromHex("1f8b08040000000000ff0500616263"), "EndOfFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is read here, so the failure must come from the constructor, which parses the
        // first header.
        std::string got =
            failureOf([&] { jsem::GzipInputStream in(std::make_unique<jsem::MemoryInputStream>(c.bytes)); });
        // Only the start is compared: a plain "EndOfFile" accepts whatever message follows, while
        // the longer entries also fix the message.
        EXPECT_EQ(got.substr(0, std::strlen(c.failure)), c.failure) << got;
    }
}

// A header with every optional field, around the body and trailer of a member.
std::string withHeader(const std::string& member, bool goodHeaderCrc) {
    // The flags 1e are 02 (header CRC), 04 (extra field), 08 (name) and 10 (comment). The last two
    // bytes of the fixed part are given with a length because the first of them is zero and would
    // end a plain literal.
    std::string h = fromHex("1f8b081e00000000") + std::string("\x00\xff", 2);
    // A two-byte little-endian length, here 4, precedes the extra field. The format fixes the
    // order of the fields: extra, name, comment, CRC.
    h += fromHex("0400") + "ABCD";        // extra field
    h += std::string("name.txt") + '\0';  // file name
    h += std::string("a comment") + '\0'; // comment
    // The check covers all header bytes before it, so it is computed once the other fields are in
    // place. Its low 16 bits are stored, low byte first.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(h.data()), static_cast<uInt>(h.size()));
    // Flipping one bit makes the stored check wrong and leaves the rest of the header valid.
    unsigned v = static_cast<unsigned>(crc & 0xFFFF) ^ (goodHeaderCrc ? 0 : 1);
    h.push_back(static_cast<char>(v & 0xFF));
    h.push_back(static_cast<char>(v >> 8));
    // The member's own header has no optional fields and is 10 bytes long. Body and trailer can be
    // reused as they are, since the trailer checks just the uncompressed data.
    return h + member.substr(10);
}

TEST(StreamGzip, OptionalHeaderFieldsAreSkippedAndTheirCheckHonoured) {
    const std::string member = gzipped(sampleText(5000));
    EXPECT_EQ(gunzipped(withHeader(member, true)), sampleText(5000));
    EXPECT_EQ(failureOf([&] { gunzipped(withHeader(member, false)); }), "IOError: Corrupt GZIP header");
    // The system's gzip agrees that the header is sound.
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("h.gz"), withHeader(member, true));
    ASSERT_EQ(run({kGzip, "-dc"}, dir.file("h.gz"), dir.file("out")), 0);
    EXPECT_EQ(testsupport::readAll(dir.file("out")), sampleText(5000));
}

TEST(StreamGzip, ATruncatedStreamNeverReadsAsComplete) {
    for (const auto& data : {std::string("hello, hello, hello"), sampleText(200000), randomBytes(70000, 3)}) {
        const std::string whole = gzipped(data);
        std::vector<size_t> cuts;
        // A short stream is cut at each possible length; a long one at places near the borders of
        // its parts.
        if (whole.size() < 100) {
            for (size_t i = 0; i < whole.size(); ++i)
                cuts.push_back(i);
        } else {
            // Cuts at 9, 10 and 11 lie around the end of the header. size - 9 loses the last body
            // byte, size - 8 keeps the body without a trailer, and size - 4 keeps the CRC without
            // the length.
            cuts = {0,
                    1,
                    5,
                    9,
                    10,
                    11,
                    whole.size() / 3,
                    whole.size() / 2,
                    whole.size() - 9,
                    whole.size() - 8,
                    whole.size() - 5,
                    whole.size() - 4,
                    whole.size() - 1};
        }
        for (size_t cut : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
            std::string got = failureOf([&] { gunzipped(whole.substr(0, cut)); });
            EXPECT_EQ(got.substr(0, 9), "EndOfFile") << got;
            // A shorter cut fails in the constructor while it reads the header, where the message
            // is left open. From 10 bytes on the header is whole and inflating or the trailer runs
            // dry.
            if (cut >= 10) {
                EXPECT_EQ(got, "EndOfFile: Unexpected end of ZLIB input stream");
            }
        }
    }
}

TEST(StreamGzip, DamagedDataOrTrailerFailsWhenRead) {
    const std::string data = sampleText(3000);
    const std::string whole = gzipped(data);
    const size_t n = whole.size();
    // A stored block: its length check is easy to break.
    const std::string stored = gzipped("stored data", 0);
    struct Case {
        const char* name;
        std::string bytes;
        const char* failure;
    };
    // Takes the string by value, so the original stays intact for the other cases.
    auto flip = [](std::string s, size_t at) {
        s[at] = static_cast<char>(s[at] ^ 0x01);
        return s;
    };
    // The trailer is the CRC at n - 8 to n - 5 and the length at n - 4 to n - 1. In the stored
    // stream byte 10 starts the block, bytes 11 and 12 hold its length and 13 and 14 the
    // complement of it, so changing byte 13 makes the two disagree.
    const Case cases[] = {
        {"first CRC byte", flip(whole, n - 8), "IOError: Corrupt GZIP trailer"},
        {"last CRC byte", flip(whole, n - 5), "IOError: Corrupt GZIP trailer"},
        {"length", flip(whole, n - 4), "IOError: Corrupt GZIP trailer"},
        {"high length byte", flip(whole, n - 1), "IOError: Corrupt GZIP trailer"},
        {"stored block length", flip(stored, 13), "IOError: invalid stored block lengths"},
        {"block type",
         [&] {
             std::string s = whole;
             // Bit 0 of the first body byte marks the last block, and bits 1 and 2 are its type;
             // setting both gives 3.
             s[10] = static_cast<char>(s[10] | 0x06); // type 3 is reserved
             return s;
         }(),
         "IOError: invalid block type"},
        {"second member's CRC", gzipped("ok") + flip(gzipped("bad"), gzipped("bad").size() - 6),
         "IOError: Corrupt GZIP trailer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { gunzipped(c.bytes); }), c.failure);
    }
    // Body damage: whatever the reader says, it must not hand back the text
    // as if it were whole.
    for (size_t at = 10; at < n - 8; at += 7) {
        SCOPED_TRACE("body byte " + std::to_string(at));
        std::string damaged = whole;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        std::string back;
        std::string got = failureOf([&] { back = gunzipped(damaged); });
        // Some changes have no effect on the output, such as one in unused padding bits, so
        // success is allowed when the text is still exact.
        if (got == "none") {
            EXPECT_TRUE(back == data) << "damage went unnoticed";
        }
    }
}

// ---------------------------------------------------------------------------
// The chains built on files

TEST(StreamGzip, DataStreamsThroughGzipFilesCarryUncompressedValues) {
    testsupport::TempDir dir;
    const std::string path = dir.file("values.gz");
    std::vector<int32_t> ints(100000);
    // The cast keeps the low 32 bits, which spreads the values over the whole range, negative ones
    // included: i = 1 gives -1640531535.
    for (size_t i = 0; i < ints.size(); ++i)
        ints[i] = static_cast<int32_t>(i * 2654435761u);
    {
        // Values pass from the data stream through the compressor and the buffer to the file; the
        // reader below stacks the matching layers in the same order.
        jsem::DataOutputStream out(std::make_unique<jsem::GzipOutputStream>(
            std::make_unique<jsem::BufferedOutputStream>(jsem::FileOutputStream::create(path))));
        out.writeUTF("header");
        out.writeInts(ints.data(), ints.size());
        out.writeDouble(-0.1);
        out.close();
    }
    {
        jsem::DataInputStream in(std::make_unique<jsem::GzipInputStream>(
            std::make_unique<jsem::BufferedInputStream>(jsem::FileInputStream::open(path))));
        EXPECT_EQ(in.readUTF(), "header");
        std::vector<int32_t> back(ints.size());
        in.readInts(back.data(), back.size());
        EXPECT_TRUE(back == ints);
        EXPECT_EQ(in.readDouble(), -0.1);
        // All values have been read, so the end of the gzip stream must show as EndOfFile in the
        // data stream.
        EXPECT_THROW(in.readByte(), jsem::EndOfFile);
    }
    // gzip -dc gives the bytes the data stream wrote.
    ASSERT_EQ(run({kGzip, "-dc"}, path, dir.file("raw")), 0);
    const std::string raw = testsupport::readAll(dir.file("raw"));
    // writeUTF gives a 2-byte length and 6 letters, each int takes 4 bytes and the double 8:
    // 400016 bytes in all.
    ASSERT_EQ(raw.size(), 8u + 4 * ints.size() + 8);
    EXPECT_EQ(toHex(raw.substr(0, 8)), "0006686561646572");
    // The IEEE 754 bits of -0.1, high byte first.
    EXPECT_EQ(toHex(raw.substr(raw.size() - 8)), "bfb999999999999a");
}

TEST(StreamGzip, AFailedCloseOfAGzipFileIsReported) {
    // Writes to /dev/full fail as if the disk were full, though opening it works.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    jsem::GzipOutputStream out(
        std::make_unique<jsem::BufferedOutputStream>(jsem::FileOutputStream::create("/dev/full")));
    out.write(sampleText(1000));
    // The short text can wait in the compressor and the buffer until now, so close() is where the
    // failed write has to surface.
    EXPECT_THROW(out.close(), jsem::IOError);
}

} // namespace

// ---------------------------------------------------------------------------
// Large outputs: members compressed in parallel

namespace {

// Sets an environment variable for the scope of a test.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so it must outlive the object; the string literals
    // used here do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because setenv may invalidate the pointer that getenv returned.
        // An empty old_ means the variable was not set, and the destructor then removes it again.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

constexpr size_t kMiB = 1024 * 1024;

std::string gzippedOn(const std::string& data, const char* threads) {
    // Stays in force until gzipped() has made, filled and closed its stream.
    ScopedEnv env("ZU_GZIP_THREADS", threads);
    return gzipped(data);
}

// Text with stretches of noise, so that members differ and some compress badly.
std::string mixedData(size_t n) {
    std::string s = sampleText(n);
    // Replaces 300000 bytes in every 1700000 with noise of the same length, so the size stays n.
    // For 4 MiB the stretches start at 0, 1700000 and 3400000; below 300001 bytes there are none.
    // The offset is the seed, so the stretches differ but repeat between runs.
    for (size_t at = 0; at + 300000 < n; at += 1700000)
        s.replace(at, 300000, randomBytes(300000, static_cast<unsigned>(at)));
    return s;
}

struct Member {
    size_t offset;    // where its header starts
    size_t plainSize; // what it inflates to
};

// Splits a gzip stream into its members with zlib, the reference inflater.
std::vector<Member> membersOf(const std::string& bytes) {
    std::vector<Member> members;
    std::vector<unsigned char> sink(1 << 16);
    size_t pos = 0;
    while (pos < bytes.size()) {
        z_stream zs{};
        // Adding 16 to the window bits makes zlib expect a gzip header and trailer and stop after
        // one member. EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + pos));
        zs.avail_in = static_cast<uInt>(bytes.size() - pos);
        int r;
        // The output is overwritten on each pass, since only its size matters. Input that ends
        // early gives Z_BUF_ERROR and not Z_OK, so the loop ends.
        do {
            zs.next_out = sink.data();
            zs.avail_out = static_cast<uInt>(sink.size());
            r = inflate(&zs, Z_NO_FLUSH);
        } while (r == Z_OK);
        EXPECT_EQ(r, Z_STREAM_END) << "member at " << pos;
        members.push_back({pos, zs.total_out});
        // total_in counts the header and trailer too, so pos lands on the next member's first
        // byte.
        pos += zs.total_in;
        inflateEnd(&zs);
        if (r != Z_STREAM_END) break;
    }
    return members;
}

} // namespace

TEST(StreamGzip, OutputsAreCutIntoMembersOfFourMiBWhateverTheThreadCount) {
    const struct {
        const char* name;
        size_t size;
    } cases[] = {
        {"empty", 0},
        {"small", 1000},
        {"one byte short of a chunk", 4 * kMiB - 1},
        {"exactly one chunk", 4 * kMiB},
        {"one byte over", 4 * kMiB + 1},
        {"several chunks", 13 * kMiB + 12345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = mixedData(c.size);
        const std::string one = gzippedOn(data, "1");
        for (const char* threads : {"2", "3", "16"}) {
            SCOPED_TRACE(std::string("threads ") + threads);
            EXPECT_TRUE(gzippedOn(data, threads) == one) << "bytes differ from one thread's";
        }
        const auto members = membersOf(one);
        // Rounds up to whole chunks: 4 MiB gives 1, one byte more gives 2, and 13 MiB and a bit
        // gives 4. The maximum covers the empty input, which still makes one member.
        const size_t expected = std::max<size_t>(1, (c.size + 4 * kMiB - 1) / (4 * kMiB));
        ASSERT_EQ(members.size(), expected);
        size_t total = 0;
        for (size_t i = 0; i < members.size(); ++i) {
            SCOPED_TRACE("member " + std::to_string(i));
            // The time field is zero, so the output depends on the data alone and runs can be
            // compared byte for byte.
            EXPECT_EQ(toHex(one.substr(members[i].offset, 10)), "1f8b0800000000000000");
            // Only the last member may hold less than 4 MiB.
            if (i + 1 < members.size()) {
                EXPECT_EQ(members[i].plainSize, 4 * kMiB);
            }
            total += members[i].plainSize;
        }
        EXPECT_EQ(total, c.size);
        EXPECT_TRUE(gunzipped(one) == data);
    }
}

TEST(StreamGzip, AFileWrittenInParallelIsReadWholeByGzipPythonAndZlib) {
    testsupport::TempDir dir;
    const std::string data = mixedData(11 * kMiB + 777);
    const std::string gz = dir.file("parallel.gz"), plain = dir.file("plain");
    {
        // Declared before the stream so that the setting lasts until the stream is gone.
        ScopedEnv env("ZU_GZIP_THREADS", "8");
        jsem::GzipOutputStream z(
            std::make_unique<jsem::BufferedOutputStream>(jsem::FileOutputStream::create(gz)));
        z.write(data);
        z.close();
    }
    testsupport::writeAll(plain, data);
    EXPECT_EQ(run({kGzip, "-t"}, gz, dir.file("none")), 0);
    // decompressobj(31) reads one gzip member and leaves the rest in unused_data, so the loop
    // counts members. 11 MiB and 777 bytes make three: two of 4 MiB and a shorter one.
    const auto r = testsupport::runPython(R"(
import gzip, sys, zlib
raw = open(sys.argv[1], 'rb').read()
want = open(sys.argv[2], 'rb').read()
print('gzip', gzip.decompress(raw) == want)
out, members = b'', 0
while raw:
    d = zlib.decompressobj(31)
    out += d.decompress(raw) + d.flush()
    assert d.eof
    raw = d.unused_data
    members += 1
print('zlib', out == want, members)
)",
                                          {gz, plain});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "gzip True\nzlib True 3\n");
}

TEST(StreamGzip, TruncationInsideALaterMemberFails) {
    const std::string data = mixedData(10 * kMiB);
    const std::string whole = gzippedOn(data, "4");
    const auto members = membersOf(whole);
    ASSERT_EQ(members.size(), 3u);
    const size_t third = members[2].offset;
    // No cut falls exactly between two members, because what is left would then be a complete,
    // shorter stream. third - 3 leaves 5 of the 8 trailer bytes.
    const struct {
        const char* name;
        size_t cut;
    } cases[] = {
        {"in the second member's header", members[1].offset + 4},
        {"in the second member's body", (members[1].offset + third) / 2},
        {"in the second member's trailer", third - 3},
        {"just after the third member's header", third + 10},
        {"in the third member's body", third + (whole.size() - third) / 2},
        {"before the last byte", whole.size() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got = failureOf([&] { gunzipped(whole.substr(0, c.cut)); });
        EXPECT_EQ(got.substr(0, 9), "EndOfFile") << got;
    }
    // Shows that the failures above come from the cuts and not from the stream itself.
    EXPECT_TRUE(gunzipped(whole) == data);
}

TEST(StreamGzip, CompressesNoWorseThanZlibAtTheSameLevel) {
    const std::string data = mixedData(9 * kMiB);
    for (int level : {1, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        // Goes in as the capacity of the buffer; compress2 replaces it with the size it really
        // used.
        uLongf bound = compressBound(static_cast<uLong>(data.size()));
        std::vector<Bytef> z(bound);
        ASSERT_EQ(compress2(z.data(), &bound, reinterpret_cast<const Bytef*>(data.data()),
                            static_cast<uLong>(data.size()), level),
                  Z_OK);
        // The one percent allows for a header and trailer on each of the three members and for
        // each member starting without the text before it to refer back to.
        EXPECT_LE(static_cast<double>(gzipped(data, level).size()), 1.01 * static_cast<double>(bound));
    }
}

TEST(StreamGzip, AThreadCountSettingThatIsNoCountIsRefusedByName) {
    // Zero, a negative number, no number, a number with something behind it, and one that is too
    // large.
    for (const char* bad : {"0", "-2", "abc", "4x", "100000"}) {
        SCOPED_TRACE(bad);
        ScopedEnv env("ZU_GZIP_THREADS", bad);
        jsem::MemoryOutputStream mem;
        try {
            jsem::GzipOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(mem));
            // Reached only if the constructor threw nothing.
            ADD_FAILURE() << "accepted";
        } catch (const jsem::InvalidArgument& e) {
            EXPECT_NE(std::string(e.what()).find("ZU_GZIP_THREADS"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
        // The setting must be checked before the header goes out, so a refused stream leaves its
        // target untouched.
        EXPECT_EQ(mem.bytes().size(), 0u);
    }
}

TEST(StreamGzip, AfterDamageEveryReadFailsAgain) {
    std::string damaged = gzippedOn(mixedData(6 * kMiB), "2");
    // Changes one byte a third of the way into the compressed stream.
    damaged[damaged.size() / 3] = static_cast<char>(damaged[damaged.size() / 3] ^ 0x5A);
    jsem::GzipInputStream in(std::make_unique<jsem::MemoryInputStream>(damaged));
    std::vector<char> piece(1 << 16);
    std::string first;
    try {
        // Reads ahead of the damage may succeed, so the loop goes on until one fails.
        while (in.read(piece.data(), piece.size()) > 0) {
        }
    } catch (const jsem::IOError& e) {
        first = e.what();
    }
    ASSERT_FALSE(first.empty()) << "damage went unnoticed";
    // The failure has to stick: a later read that returned 0 would look like a normal end of the
    // stream, and a caller that had ignored the first error would take the data as whole.
    for (int i = 0; i < 3; ++i) {
        try {
            in.read(piece.data(), piece.size());
            ADD_FAILURE() << "a read after the damage succeeded";
        } catch (const jsem::IOError& e) {
            EXPECT_EQ(std::string(e.what()), first);
        }
    }
}
