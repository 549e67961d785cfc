/*
 * Checks a cipher that XORs data with a keystream derived from a passphrase, first as an object,
 * then behind input and output streams, and last as a command run in its own process. Converting
 * zero bytes exposes the keystream, so the helpers obtain it that way and compare it with a stored
 * table. The position in the keystream is state carried from call to call, and many checks count
 * exactly how many bytes each call has used up. The command tests work on files in temporary
 * folders and also check that a failed or interrupted run leaves the older output as it was.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Random48.hpp"
#include "jsem/Stream.hpp"
#include "scrypt/CryptFile.hpp"
#include "scrypt/SimpleCrypt.hpp"
#include "scrypt/SimpleCryptInputStream.hpp"
#include "support/TestSupport.hpp"

using namespace scrypt;

namespace {

// The keystream of a passphrase: its conversion of zeros.
std::vector<uint8_t> keystream(const std::string& passphrase, size_t n) {
    // XOR with zero leaves the other operand, so the buffer ends up holding the keystream from its
    // first byte.
    std::vector<uint8_t> zeros(n, 0);
    SimpleCrypt(passphrase).convert(zeros);
    return zeros;
}

std::vector<uint8_t> sampleKeystream() {
    // Column 2 of the first row is the expected keystream in hex, which the tests use as that of
    // SAMPLE_PASSPHRASE.
    const std::string hex = testsupport::readTsv("oracles/sha1prng.tsv").at(0).at(2);
    const std::string bytes = testsupport::fromHex(hex);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The body runs in a child whose descriptor 1 leads to a file, so its changes to variables do not
// reach the test. What comes back is the text and, if asked for, the child's status.
std::string stdoutOf(const std::function<int()>& body, int* status = nullptr) {
    testsupport::TempDir dir;
    const int s = testsupport::inChildWithFd(1, dir.file("out"), body);
    if (status != nullptr) *status = s;
    return testsupport::readAll(dir.file("out"));
}

std::string dumpLines(const std::vector<uint8_t>& bytes) {
    return stdoutOf([&] {
        SimpleCrypt::dump(bytes);
        return 0;
    });
}

// An input that yields its chunks one read at a time, then the end, and can
// be given more data after that end.
class Chunks : public jsem::InputStream {
public:
    using jsem::InputStream::read;
    // One call never joins two chunks, so callers meet short reads. Asking for 3 bytes of a
    // 20-byte chunk leaves 17 at the front for the next call. The result 0 means the end for now,
    // until chunks is filled again.
    size_t read(void* buf, size_t n) override {
        if (chunks.empty()) return 0;
        std::string& front = chunks.front();
        const size_t take = std::min(n, front.size());
        std::memcpy(buf, front.data(), take);
        front.erase(0, take);
        if (front.empty()) chunks.erase(chunks.begin());
        return take;
    }
    // The result may be smaller than n, so a caller has to go by the returned count.
    uint64_t skip(uint64_t n) override { // skips at most 3 bytes at a time
        char dropped[3];
        return read(dropped, static_cast<size_t>(std::min<uint64_t>(n, 3)));
    }
    std::vector<std::string> chunks;
};

// A cipher made without its platform services.
class Crippled : public SimpleCrypt {
public:
    // The digest name "MD5" is the one the test expects to see refused by name in the error
    // output.
    Crippled() : SimpleCrypt("x", "MD5", "SHA1PRNG", "UTF8") {}
};

} // namespace

TEST(SimpleCrypt, TheKeystreamIsTheGeneratorsAndContinuousAcrossCalls) {
    const auto expected = sampleKeystream();
    EXPECT_EQ(keystream(SimpleCrypt::SAMPLE_PASSPHRASE, 256), expected);
    // Each split adds up to 256. The calls of length 0 must draw nothing, or every later byte
    // would be shifted.
    for (const std::vector<int32_t>& split :
         std::vector<std::vector<int32_t>>{{100, 156}, {0, 1, 255}, {17, 0, 239}}) {
        SimpleCrypt cipher(SimpleCrypt::SAMPLE_PASSPHRASE);
        std::vector<uint8_t> zeros(256, 0);
        int32_t at = 0;
        for (int32_t n : split) {
            cipher.convert(zeros, at, n);
            at += n;
        }
        EXPECT_EQ(zeros, expected);
    }
    SimpleCrypt bytewise(SimpleCrypt::SAMPLE_PASSPHRASE);
    std::vector<uint8_t> zeros(256, 0);
    // Single-byte calls make sure that keystream left over from one call is kept for the next one
    // and not thrown away.
    for (int32_t i = 0; i < 256; ++i)
        bytewise.convert(zeros, i, 1);
    EXPECT_EQ(zeros, expected);

    // One character more or less gives another keystream; non-ASCII text is digested as UTF-8.
    EXPECT_NE(keystream("Blue Harbor!", 64), keystream("Blue Harbor.", 64));
    const std::string japanese = testsupport::fromHex("e38391e382b9e383afe383bce38389");
    const auto rows = testsupport::readTsv("oracles/sha1prng.tsv");
    // Column 0 holds the passphrase as hex of its bytes, so the row is found by the same text that
    // was decoded above.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [](const auto& r) { return r[0] == "e38391e382b9e383afe383bce38389"; });
    // Stops the test here if the row is absent, since the end iterator must not be dereferenced
    // below.
    ASSERT_NE(row, rows.end());
    // The temporary vector lives to the end of the full expression, long enough for the string to
    // copy its 256 bytes.
    EXPECT_EQ(
        testsupport::toHex(std::string(reinterpret_cast<const char*>(keystream(japanese, 256).data()), 256)),
        (*row)[2]);

    // A range outside the array fails after the keystream has moved on.
    SimpleCrypt c(SimpleCrypt::SAMPLE_PASSPHRASE);
    std::vector<uint8_t> four(4, 0);
    // Offset 2 plus length 5 reaches 7 in an array of 4, yet 5 keystream bytes are used up.
    EXPECT_THROW(c.convert(four, 2, 5), jsem::IndexError);
    // The result equals keystream bytes 5 to 8 only if the failed call also left the array at
    // zeros, because conversion XORs into what is there.
    c.convert(four, 0, 4);
    EXPECT_EQ(four, std::vector<uint8_t>(expected.begin() + 5, expected.begin() + 9));

    testsupport::TempDir dir;
    std::string err;
    // A child is used so that the message on descriptor 2 can be captured. The status 7 tells the
    // expected exception apart from a normal return, which gives 0.
    const int s = testsupport::inChildWithFd(2, dir.file("err"), [] {
        // Construction stands outside the try block, so it must succeed even without the services;
        // the failure is expected from convert.
        Crippled cipher;
        std::vector<uint8_t> b(3, 0);
        try {
            cipher.convert(b);
        } catch (const jsem::NullReference&) {
            return 7;
        }
        return 0;
    });
    EXPECT_EQ(s, 7);
    EXPECT_NE(testsupport::readAll(dir.file("err")).find("jsem.UnsupportedOperation: MD5"),
              std::string::npos);
}

TEST(SimpleCrypt, DumpsAndTheSelfTest) {
    EXPECT_EQ(dumpLines({}), "");
    std::vector<uint8_t> sixteen(16);
    // Multiplying by 17 repeats the hex digit: 1 gives 11 and 15 gives 255, which is ff.
    for (int i = 0; i < 16; ++i)
        sixteen[i] = static_cast<uint8_t>(i * 17);
    // The line break follows the sixteenth byte, and each byte has a space after it, the last one
    // included.
    EXPECT_EQ(dumpLines(sixteen), "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff \n");
    auto seventeen = sixteen;
    seventeen.push_back(0x0a);
    // A last line of fewer than 16 bytes gets no line break.
    EXPECT_EQ(dumpLines(seventeen), "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff \n0a ");

    int status = -1;
    const std::string out = stdoutOf([] { return SimpleCrypt::main({}); }, &status);
    EXPECT_EQ(status, 0);
    // The self test prints "Verify" lines for mismatches, so their absence means that its own
    // comparison passed.
    EXPECT_EQ(out.find("Verify"), std::string::npos);
    std::vector<uint8_t> plain(256);
    for (int i = 0; i < 256; ++i)
        plain[i] = static_cast<uint8_t>(i);
    auto enciphered = plain;
    const auto ks = sampleKeystream();
    // The expected text is computed from the stored keystream, independently of the cipher under
    // test.
    for (int i = 0; i < 256; ++i)
        enciphered[i] ^= ks[i];
    // The 256 bytes fill 16 whole lines, so each dump ends in a line break and the next heading
    // starts on a fresh line.
    EXPECT_EQ(out, "Plain text:\n" + dumpLines(plain) + "Encrypted text:\n" + dumpLines(enciphered) +
                       "Decrypted text:\n" + dumpLines(plain));

    // A table that does not match is reported byte by byte, and the status says so.
    std::array<uint8_t, 256> wrong{};
    for (int i = 0; i < 256; ++i)
        wrong[i] = enciphered[i];
    // Flipping one bit makes entry 3 the single mismatch, so the report must name index 3 and go
    // straight on to the next heading.
    wrong[3] ^= 1;
    const std::string bad = stdoutOf([&] { return SimpleCrypt::selfTest(wrong); }, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(bad.find("\n\nVerify Error in encryption:3\nEncrypted text:\n"), std::string::npos) << bad;
}

TEST(SimpleCryptStreams, ReadsSkipsAndWritesKeepTheKeystreamAligned) {
    const auto ks = sampleKeystream();
    auto source = std::make_unique<Chunks>();
    // The stream takes ownership of the source below, so this reference is valid only as long as
    // that stream lives.
    Chunks& chunks = *source;
    // The data is zeros, so whatever is read is the keystream itself: 25 bytes in two chunks of 5
    // and 20.
    chunks.chunks = {std::string(5, '\0'), std::string(20, '\0')};
    SimpleCryptInputStream in(std::move(source), SimpleCrypt::SAMPLE_PASSPHRASE);
    std::vector<uint8_t> buf(8, 0);
    // Seven bytes are asked for but the first chunk has 5, which land at buf[1] to buf[5] and use
    // keystream bytes 0 to 4.
    EXPECT_EQ(in.read(buf, 1, 7), 5);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 1, buf.begin() + 6),
              std::vector<uint8_t>(ks.begin(), ks.begin() + 5));
    // The source drops 3 of the 10 bytes, so keystream bytes 5 to 7 are passed over and the next
    // read must use byte 8. Moving by 10 would garble everything after it.
    EXPECT_EQ(in.skip(10), 3u); // a short skip moves the keystream by what was skipped
    EXPECT_EQ(in.read(), ks[8]);
    // An empty request returns 0 and not -1, and it must not use up keystream.
    EXPECT_EQ(in.read(buf, 0, 0), 0);
    uint8_t rest[32];
    // Of the 20-byte chunk, 3 were skipped and 1 was read, so 16 remain; they use keystream bytes
    // 9 to 24.
    EXPECT_EQ(in.read(rest, sizeof rest), 16u);
    EXPECT_EQ(in.read(), -1); // at the end: no keystream byte is drawn
    EXPECT_EQ(in.read(buf, 0, 8), -1);
    // Data arriving after the end continues at byte 25, which shows that the failed reads above
    // did not advance the keystream.
    chunks.chunks = {std::string(2, '\0')};
    EXPECT_EQ(in.read(), ks[25]);
    EXPECT_EQ(in.read(), ks[26]);

    auto memory = std::make_unique<jsem::MemoryOutputStream>();
    // Kept to look at the collected bytes after ownership has moved to the output stream.
    jsem::MemoryOutputStream& collected = *memory;
    SimpleCryptOutputStream out(std::move(memory), SimpleCrypt::SAMPLE_PASSPHRASE);
    const std::vector<uint8_t> zeros(10, 0);
    out.write(zeros, 2, 6);
    EXPECT_EQ(zeros, std::vector<uint8_t>(10, 0)); // the caller's bytes stay
    // The low byte of 0x100 is 0, so the stream emits the seventh keystream byte as it is.
    out.write(0x100);                              // the low 8 bits
    out.flush();
    // Six bytes from the array and one single byte make 7.
    ASSERT_EQ(collected.bytes().size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(static_cast<uint8_t>(collected.bytes()[i]), ks[i]) << i;

    // The demonstrations take their passphrase from the setting.
    setenv("SCRYPT_SAMPLE_PASSPHRASE", "another", 1);
    const std::string demo = stdoutOf([] { return SimpleCryptOutputStream::main({}); });
    // Removed at once so that the next demonstration and later tests in this process do not see
    // it.
    unsetenv("SCRYPT_SAMPLE_PASSPHRASE");
    std::vector<uint8_t> plain(256);
    for (int i = 0; i < 256; ++i)
        plain[i] = static_cast<uint8_t>(i);
    auto enciphered = keystream("another", 256);
    for (int i = 0; i < 256; ++i)
        enciphered[i] ^= static_cast<uint8_t>(i);
    EXPECT_EQ(demo, "Encrypted text:\n" + dumpLines(enciphered) + "Decrypted text:\n" + dumpLines(plain));
    const std::string demo2 = stdoutOf([] { return SimpleCryptInputStream::main({}); });
    EXPECT_EQ(demo2.substr(0, 12), "Plain text:\n");
    EXPECT_NE(demo2.find("Decrypted text:\n" + dumpLines(plain)), std::string::npos);
}

// ---- the scrypt command, run as a process ----

namespace {
const std::string kTool = SCRYPT_EXECUTABLE;

// The seed fixes the content, so a failing size can be run again with the same bytes.
std::string randomBytes(size_t n, int64_t seed) {
    jsem::Random48 r(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(r.nextInt(256));
    return s;
}
} // namespace

TEST(ScryptCommand, EncipheringTwiceRestoresTheFile) {
    testsupport::TempDir dir;
    // The sizes include the empty file and both sides of 1024, where a conversion done in blocks
    // could lose or repeat keystream at an edge.
    for (size_t size : {0u, 1u, 1023u, 1024u, 1025u, 2048u, 5000u}) {
        const std::string plain = randomBytes(size, static_cast<int64_t>(size));
        testsupport::writeAll(dir.file("in"), plain);
        ASSERT_EQ(testsupport::runCommand({kTool, dir.file("in"), dir.file("enc"), "secret"}).status, 0);
        const std::string enc = testsupport::readAll(dir.file("enc"));
        ASSERT_EQ(enc.size(), size);
        // The output is the input XOR one conversion of the whole content.
        std::vector<uint8_t> whole(plain.begin(), plain.end());
        SimpleCrypt("secret").convert(whole);
        EXPECT_EQ(enc, std::string(whole.begin(), whole.end())) << size;
        ASSERT_EQ(testsupport::runCommand({kTool, dir.file("enc"), dir.file("dec"), "secret"}).status, 0);
        EXPECT_EQ(testsupport::runCommand({"cmp", dir.file("in"), dir.file("dec")}).status, 0) << size;
        // An empty file stays empty under any passphrase, so the wrong one can be told apart only
        // when there is content.
        if (size > 0) {
            ASSERT_EQ(testsupport::runCommand({kTool, dir.file("enc"), dir.file("bad"), "secreT"}).status, 0);
            EXPECT_NE(testsupport::readAll(dir.file("bad")), plain);
        }
    }
}

TEST(ScryptCommand, BadArgumentsMissingInputsAndOneFileTwice) {
    testsupport::TempDir dir;
    // The command needs exactly three arguments; these lists have none, two and four.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {dir.file("a"), dir.file("b")}, {dir.file("a"), dir.file("b"), "p", "q"}}) {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = testsupport::runCommand(argv);
        EXPECT_EQ(r.status, 255);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and allows more text after it.
        EXPECT_EQ(r.out.rfind("This is CryptFile, revision 1.0\nUsage: scrypt infile outfile passphrase", 0),
                  0u)
            << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir.file("b")));
    }
    const auto missing = testsupport::runCommand({kTool, dir.file("none"), dir.file("out"), "p"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("jsem.FileNotFound"), std::string::npos) << missing.err;
    // The frames of the report name the functions, and the source lines where
    // the program has debug information.
    EXPECT_NE(missing.err.find("\n\tat scrypt::CryptFile::convert()"), std::string::npos) << missing.err;
    if (ZU_TEST_DEBUG_INFO) {
        EXPECT_NE(missing.err.find("/src/scrypt/CryptFile.cpp:"), std::string::npos) << missing.err;
    }
    // A missing input must be noticed without leaving an empty output behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));

    testsupport::writeAll(dir.file("keep"), "precious bytes");
    // The link reaches the same file under another name, so comparing the two path texts would not
    // catch it.
    std::filesystem::create_symlink(dir.file("keep"), dir.file("alias"));
    for (const std::string& second : {dir.file("keep"), dir.file("alias")}) {
        const auto same = testsupport::runCommand({kTool, dir.file("keep"), second, "p"});
        EXPECT_EQ(same.status, 1);
        EXPECT_NE(same.err.find("the output names the input file"), std::string::npos) << same.err;
        // Had the output been opened for writing first, the input would have been emptied before
        // it was read.
        EXPECT_EQ(testsupport::readAll(dir.file("keep")), "precious bytes");
    }
}

// An output whose folder takes no new file is refused, naming the folder:
// writing it in place could lose it.
TEST(ScryptCommand, AClosedFolderKeepsTheOldOutput) {
    testsupport::TempDir dir;
    const std::string in = dir.file("in"), out = dir.file("out");
    testsupport::writeAll(in, std::string(2 << 20, 'p'));
    testsupport::writeAll(out, std::string(552, 'o'));
    // Closed only after both files exist, because the folder accepts no new ones from here on.
    testsupport::ClosedFolder closed(dir.path());
    // If the folder could not be closed, the command might succeed and the checks below would mean
    // nothing.
    ASSERT_TRUE(closed.ok());
    const auto r = testsupport::runCommand({kTool, in, out, "p"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(out + " (its folder " + dir.path().string() + " takes no new file: "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(testsupport::readAll(out), std::string(552, 'o'));
}

// Ended by a signal in the middle of its output: the older output stays,
// nothing is left beside it, and the exit status shows the signal.
TEST(ScryptCommand, ASignalMidWriteLeavesTheOldOutputAndNothingBeside) {
    namespace fs = std::filesystem;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        testsupport::TempDir dir;
        const std::string in = dir.file("in"), out = dir.file("out");
        const std::string old(552, 'o');
        testsupport::writeAll(out, old);
        // A pipe in place of the input file lets the test decide how much the program has received
        // when the signal arrives.
        ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
        // Held open both ways: the input never ends while the test holds it.
        const int feed = ::open(in.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(feed, 0);
        std::vector<std::string> args{kTool, in, out, "p"};
        std::vector<char*> argv;
        // The pointers refer into the strings of args, which must stay unchanged until the spawn;
        // the list has to end with a null pointer.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, kTool.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        // Three buffers' worth of input, so the new output holds at least one.
        const std::string chunk(3 << 20, 'p');
        size_t sent = 0;
        int status = 0;
        bool ended = false;
        // Finds the temporary file beside the output by its name, .out. at the start and .part at
        // the end, and gives 0 while there is none.
        auto newFileSize = [&]() -> uintmax_t {
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with(".out.") && name.ends_with(".part")) return entry.file_size();
            }
            return 0;
        };
        // Bounded, so a program that stalls fails the test instead of hanging it.
        for (int round = 0; round < 100000 && !ended && (sent < chunk.size() || newFileSize() < (1u << 20));
             ++round) {
            if (sent < chunk.size()) {
                const ssize_t n = ::write(feed, chunk.data() + sent, chunk.size() - sent);
                // A full pipe makes write return -1; nothing is counted then, and the same bytes
                // are offered again in the next round.
                if (n > 0) sent += static_cast<size_t>(n);
            }
            // With WNOHANG the call returns 0 while the program still runs, and its pid once it
            // has ended and been collected.
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            ::usleep(1000);
        }
        // Checked before kill, because the pid of a collected process may already belong to
        // another one.
        ASSERT_FALSE(ended) << "the program ended before the signal: " << status;
        ASSERT_EQ(::kill(pid, signal), 0);
        // The feed is closed only after this wait, so the program cannot see an end of input and
        // finish normally.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(feed);
        // The program has to die from the signal itself; catching it and exiting with a code of
        // its own would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(testsupport::readAll(out), old);
        // The two entries are the input pipe and the old output.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2)
            << "a temporary file was left behind";
    }
}

TEST(ScryptCommand, AFullDiskLeavesTheOldOutputAndRoomReplacesIt) {
    testsupport::TempDir dir;
    const std::string in = dir.file("in"), out = dir.file("out");
    testsupport::writeAll(in, std::string(20000, 'p'));
    testsupport::writeAll(out, "the older output");
    // The limit of 4096 bytes is set in a child, so it does not hold for the test process; writing
    // 20000 bytes must run into it.
    const int status = testsupport::inChildWithFileSizeLimit(4096, [&] {
        try {
            scrypt::CryptFile(in, out, "p").convert();
        } catch (const jsem::IOError&) {
            // Here 0 stands for the expected failure, while 1 means that convert returned as if
            // all had been written.
            return 0;
        }
        return 1;
    });
    EXPECT_EQ(status, 0) << "the failed write was not reported";
    EXPECT_EQ(testsupport::readAll(out), "the older output");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    // The same conversion without the limit must replace the 16 old bytes with 20000 new ones.
    scrypt::CryptFile(in, out, "p").convert();
    EXPECT_EQ(testsupport::readAll(out).size(), 20000u);
}

TEST(ScryptCommand, ADashReadsThePassphraseWithoutEcho) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("in"), "hello, keystream");
    int master = -1;
    // The child gets a pseudo-terminal as its standard streams, and the test reads from master
    // what a user would see, echoed typing included.
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(kTool.c_str(), kTool.c_str(), dir.file("in").c_str(), dir.file("out").c_str(), "-", nullptr);
        // Reached only if execl fails; it ends the child without running the test program's exit
        // handlers a second time.
        _exit(127);
    }
    std::string seen;
    char buf[256];
    // Wait for the prompt, then type.
    while (seen.find("Passphrase: ") == std::string::npos) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
    }
    const std::string typed = "typed secret\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // Reads until the terminal's other side is closed, which Linux reports as an error on master.
    // Draining before waitpid also keeps the child from blocking on unread output.
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_EQ(seen.find("typed secret"), std::string::npos) << seen;
    std::vector<uint8_t> expected{'h', 'e', 'l', 'l', 'o', ',', ' ', 'k',
                                  'e', 'y', 's', 't', 'r', 'e', 'a', 'm'};
    // The passphrase is the line without its line break; including it would give a different
    // keystream.
    SimpleCrypt("typed secret").convert(expected);
    EXPECT_EQ(testsupport::readAll(dir.file("out")), std::string(expected.begin(), expected.end()));

    // Without a terminal, one line of standard input.
    const auto piped =
        testsupport::runCommand({kTool, dir.file("in"), dir.file("out2"), "-"}, "typed secret\nmore\n");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(testsupport::readAll(dir.file("out2")), std::string(expected.begin(), expected.end()));
}
