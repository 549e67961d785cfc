// Path streams, gzip by name, file helpers, whole texts and serialised objects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "gui/Application.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Process.hpp"
#include "jsem/Reader.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"

using namespace zupkg::fund::io;
using testsupport::readAll;
using testsupport::TempDir;
using testsupport::writeAll;

namespace {
// Collects the stream's bytes until read returns 0, which stands for the end here. Appending by
// count keeps zero bytes, so binary content can be compared too.
std::string drain(jsem::InputStream& in) {
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = in.read(buf, sizeof buf)) > 0)
        out.append(buf, n);
    return out;
}

// Runs the system's gzip on a file, for an independent reading of our output.
std::string systemGunzip(const std::string& path) {
    // The single quotes keep blanks in the path together for the shell, so the path itself must
    // hold no single quote. With -dc the compressed file stays where it is.
    std::string cmd = "gzip -dc '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // gzip exits with a nonzero status on a bad checksum or a cut-off file, so this check also
    // vouches for the trailer, which the returned bytes alone would not show.
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
}

// Replaces the file by one named path + ".gz", so callers must open that name afterwards. A failed
// ASSERT leaves only this helper, not the calling test.
void systemGzip(const std::string& path) {
    std::string cmd = "gzip -nf '" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// Runs fn in a child whose standard input is `input`; returns what it wrote
// to standard output. Standard streams closed by fn stay the child's affair.
std::string inChild(const std::string& input, const std::function<void()>& fn) {
    // Made before the fork so that both processes know the same paths; only the parent gets to its
    // destructor, as the child leaves through _Exit.
    TempDir dir;
    std::string in = dir.file("in"), out = dir.file("out");
    writeAll(in, input);
    pid_t pid = fork();
    if (pid == 0) {
        int i = ::open(in.c_str(), O_RDONLY);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(i, 0);
        ::dup2(o, 1);
        // An exception that got out of here would unwind into the test runner inside the child,
        // which would then go on with the tests a second time. Status 9 reports it to the parent
        // instead.
        try {
            fn();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            std::_Exit(9);
        }
        // _Exit skips destructors, exit handlers and the flushing of stdio buffers inherited from
        // the parent. Whatever fn writes must therefore be flushed or closed by fn itself.
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first; a child
    // killed by a signal fails here as well. The output is read after the wait, when it is
    // complete.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed";
    return readAll(out);
}
} // namespace

TEST(PathStreams, GzipIsDecidedByTheExactSuffix) {
    TempDir dir;
    // As 251 is prime, i * 7 % 251 runs through all values 0 to 250 before it repeats, zero bytes
    // and bytes above 127 included. At 100000 bytes the payload also needs many rounds of the
    // 4096-byte buffer in drain.
    std::string payload(100000, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 % 251);
    std::string gz = dir.file("scan.gz");
    {
        auto out = ZuIOMacro::newOutputStreamForPath(gz);
        out->write(payload);
        // The close has to come before the file is read, because the gzip trailer can be written
        // only once the end of the data is known.
        out->close();
    }
    EXPECT_EQ(systemGunzip(gz), payload);
    {
        auto in = ZuIOMacro::newInputStreamForPath(gz);
        EXPECT_EQ(drain(*in), payload);
    }
    // The same bytes under names that fail the test are read raw.
    std::string raw = readAll(gz);
    for (const char* name : {"scan.GZ", "scan.Gz", "scan.gz.bak"}) {
        writeAll(dir.file(name), raw);
        auto in = ZuIOMacro::newInputStreamForPath(dir.file(name));
        EXPECT_EQ(drain(*in), raw) << name;
    }
    // A name that is nothing but the suffix counts as gzip, while "-" and an absent path do not.
    EXPECT_TRUE(ZuIOMacro::isGzipPath(std::string(".gz")));
    EXPECT_FALSE(ZuIOMacro::isGzipPath(std::string("-")));
    EXPECT_FALSE(ZuIOMacro::isGzipPath(std::nullopt));
}

TEST(PathStreams, SystemGzipFilesAreRead) {
    TempDir dir;
    std::string plain = dir.file("t.csv");
    writeAll(plain, "1,2,3\n4,5,6\n");
    systemGzip(plain);
    auto in = ZuIOMacro::newInputStreamForPath(plain + ".gz");
    EXPECT_EQ(drain(*in), "1,2,3\n4,5,6\n");
}

TEST(PathStreams, EmptyGzipOutputIsAValidMember) {
    TempDir dir;
    std::string gz = dir.file("empty.gz");
    // Closing without a write must still produce a header and a trailer. A file of zero bytes
    // would not do: opening one under a .gz name throws EndOfFile, as DamagedGzipFails checks.
    ZuIOMacro::newOutputStreamForPath(gz)->close();
    EXPECT_EQ(systemGunzip(gz), "");
    auto in = ZuIOMacro::newInputStreamForPath(gz);
    EXPECT_EQ(drain(*in), "");
}

TEST(PathStreams, DamagedGzipFails) {
    TempDir dir;
    std::string gz = dir.file("d.gz");
    {
        auto out = ZuIOMacro::newDOStreamForPath(gz);
        // The unsigned factor makes the product wrap modulo 2^32 instead of overflowing: i = 2
        // gives 5308871522 - 4294967296 = 1013904226. Such scattered values compress badly, which
        // leaves plenty of compressed data around the middle of the file.
        for (int i = 0; i < 5000; ++i)
            out->writeInt(i * 2654435761u);
        out->close();
    }
    std::string whole = readAll(gz);
    // Cut inside the header, the compressed data and the trailer.
    for (size_t cut : {size_t{4}, whole.size() / 2, whole.size() - 3}) {
        writeAll(gz, whole.substr(0, cut));
        // Opening and draining both belong in the block, since a broken header can fail at the
        // open while later damage shows only when the data is read.
        EXPECT_THROW(
            {
                auto in = ZuIOMacro::newInputStreamForPath(gz);
                drain(*in);
            },
            jsem::IOError)
            << "cut at " << cut;
    }
    std::string badCrc = whole;
    // The last 8 bytes are the checksum and then the length, four bytes each, so size - 6 is the
    // third checksum byte. XOR with a nonzero value is bound to change it, and the data and length
    // stay right.
    badCrc[badCrc.size() - 6] ^= 0x55;
    writeAll(gz, badCrc);
    EXPECT_THROW(
        {
            auto in = ZuIOMacro::newInputStreamForPath(gz);
            drain(*in);
        },
        jsem::IOError);

    writeAll(gz, "plain text");
    try {
        // The header is checked while the stream is being opened, so no read is needed to get the
        // failure.
        ZuIOMacro::newInputStreamForPath(gz);
        FAIL();
    } catch (const jsem::IOError& e) {
        EXPECT_EQ(e.message().value_or(""), "Not in GZIP format");
    }
    writeAll(gz, "");
    // With no bytes at all the failure is EndOfFile, a different type from the plain format error
    // above.
    EXPECT_THROW(ZuIOMacro::newInputStreamForPath(gz), jsem::EndOfFile);
}

TEST(PathStreams, DataStreamsAreBigEndian) {
    TempDir dir;
    std::string f = dir.file("d.bin");
    {
        auto out = ZuIOMacro::newDOStreamForPath(f);
        out->writeInt(-2);
        out->writeShort(-2);
        out->writeDouble(-0.1);
        out->close();
    }
    // Four bytes fffffffe for the int, two bytes fffe for the short and eight bytes
    // bfb999999999999a for the double: 14 bytes with nothing between them.
    EXPECT_EQ(testsupport::toHex(readAll(f)), "fffffffefffebfb999999999999a");
    auto in = ZuIOMacro::newDIStreamForPath(f);
    EXPECT_EQ(in->readInt(), -2);
    EXPECT_EQ(in->readShort(), -2);
    // Exact comparison is right here, as the double's bits are stored and restored without any
    // rounding.
    EXPECT_EQ(in->readDouble(), -0.1);
    EXPECT_THROW(in->readByte(), jsem::EndOfFile);
}

TEST(PathStreams, OpeningFailures) {
    TempDir dir;
    try {
        ZuIOMacro::newOutputStreamForPath(dir.file("missing/dir/out.txt"));
        FAIL();
    } catch (const jsem::FileNotFound& e) {
        EXPECT_NE(e.message()->find("missing/dir/out.txt"), std::string::npos);
    }
    // The failed open must not have created the parent folders on its way.
    EXPECT_FALSE(ZuIOMacro::exists(dir.file("missing")));
    try {
        // The explicit length 3 keeps the zero byte in the name; built from the literal alone, the
        // string would end after "a".
        ZuIOMacro::newInputStreamForPath(std::string("a\0b", 3));
        FAIL();
    } catch (const jsem::FileNotFound& e) {
        EXPECT_EQ(e.message().value_or(""), "Invalid file path");
    }
    // A folder exists but cannot be read as a stream, and it is reported with the same type as a
    // missing file.
    EXPECT_THROW(ZuIOMacro::newInputStreamForPath(dir.path().string()), jsem::FileNotFound);
    EXPECT_THROW(ZuIOMacro::openFileReader(dir.file("nothing")), jsem::FileNotFound);
}

TEST(PathStreams, WritingReplacesTheOldContent) {
    TempDir dir;
    std::string f = dir.file("old.txt");
    writeAll(f, "old content");
    // Opening alone has to truncate, as nothing is written before the close. The second half
    // checks the same for openFileOutputStream.
    ZuIOMacro::newOutputStreamForPath(f)->close();
    EXPECT_EQ(readAll(f), "");
    writeAll(f, "old content");
    ZuIOMacro::openFileOutputStream(f)->close();
    EXPECT_EQ(readAll(f), "");
}

TEST(PathStreams, DashAndNoPathAreTheStandardStreams) {
    std::string gzipped;
    {
        TempDir dir;
        std::string gz = dir.file("x.gz");
        auto out = ZuIOMacro::newOutputStreamForPath(gz);
        out->write(std::string_view("zipped"));
        out->close();
        // Only the bytes outlive this block; the folder goes with it, and each child gets them
        // through its standard input.
        gzipped = readAll(gz);
    }
    for (Path path : {Path("-"), Path()}) {
        // Standard input is read without any gzip test, even when it is gzip.
        std::string echoed = inChild(gzipped, [&] {
            auto in = ZuIOMacro::newDIStreamForPath(path);
            std::string got = drain(*in);
            auto out = ZuIOMacro::newOutputStreamForPath(path);
            out->write(got);
            out->close();
        });
        EXPECT_EQ(echoed, gzipped);
    }
    // Closing a chain on "-" closes the process's standard output.
    std::string afterClose = inChild("", [] {
        auto out = ZuIOMacro::newOutputStreamForPath(std::string("-"));
        out->write(std::string_view("once"));
        out->close();
        // The block spans opening, writing and closing because the failure may surface at any of
        // the three, for instance only when a buffer is flushed.
        try {
            auto again = ZuIOMacro::newOutputStreamForPath(std::string("-"));
            again->write(std::string_view("twice"));
            again->close();
        } catch (const jsem::IOError&) {
            return;
        }
        // Status 7 makes the exit check in inChild fail, whereas the return in the handler leads
        // to status 0.
        std::_Exit(7); // the second write must fail
    });
    EXPECT_EQ(afterClose, "once");
}

TEST(FileHelpers, ExtractParentPath) {
    // The parent is what stands before the last slash: "dir/sub/" gives "dir/sub". No slash gives
    // no parent, and neither does a slash at the very start, so "/b.csv" yields nullopt rather
    // than "/".
    struct Case {
        const char* path;
        std::optional<std::string> parent;
    } cases[] = {
        {"/home/u/scene.csv", "/home/u"},
        {"scenes/a/b.csv", "scenes/a"},
        {"dir/sub/", "dir/sub"},
        {"b.csv", std::nullopt},
        {"/b.csv", std::nullopt},
        // Folders with blanks in their names stay whole.
        {"my scenes/b.csv", "my scenes"},
        {"a/b c/d.csv", "a/b c"},
        {"/data/My Scenes/x y.csv", "/data/My Scenes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZuIOMacro::extractParentPath(c.path), c.parent) << c.path;
}

TEST(FileHelpers, ExistsAndMkDir) {
    TempDir dir;
    std::string file = dir.file("f.txt");
    writeAll(file, "keep");
    EXPECT_TRUE(ZuIOMacro::exists(file));
    EXPECT_TRUE(ZuIOMacro::exists(dir.path().string()));
    EXPECT_FALSE(ZuIOMacro::exists(std::string("f\0.txt", 6)));
    // The result tells whether this call created the folder, so anything already at the path gives
    // false, a plain file included, and its content is left alone.
    EXPECT_FALSE(ZuIOMacro::mkDirIfNotExist(file));
    EXPECT_EQ(readAll(file), "keep");
    // Only the last level is created. With "no" absent the call gives false, and the next check
    // makes sure "no" did not appear.
    EXPECT_FALSE(ZuIOMacro::mkDirIfNotExist(dir.file("no/parent")));
    EXPECT_FALSE(ZuIOMacro::exists(dir.file("no")));
    EXPECT_TRUE(ZuIOMacro::mkDirIfNotExist(dir.file("new")));
    EXPECT_FALSE(ZuIOMacro::mkDirIfNotExist(dir.file("new")));
    EXPECT_FALSE(ZuIOMacro::mkDirIfNotExist(std::string("x\0y", 3)));
}

TEST(FileHelpers, TemporaryFiles) {
    auto a = ZuIOMacro::makeTempRandomAccessFile();
    auto b = ZuIOMacro::makeTempRandomAccessFile();
    EXPECT_NE(a->path(), b->path());
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
    EXPECT_EQ(a->path().rfind(jsem::tempDirectory() + "/TMP", 0), 0u);
    EXPECT_EQ(a->path().substr(a->path().size() - 4), ".tmp");
    a->writeLong(42);
    // writeLong moves the position on by 8 bytes; without the seek the read would start behind the
    // value.
    a->seek(0);
    EXPECT_EQ(a->readLong(), 42);
    struct stat st;
    ASSERT_EQ(::stat(a->path().c_str(), &st), 0);
    // The mask drops the file type bits, leaving read and write for the owner and nothing for
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto c = ZuIOMacro::makeTempRandomAccessFile("abc", std::nullopt, "r");
    EXPECT_EQ(c->path().substr(c->path().size() - 4), ".tmp");
    try {
        // Three characters are the shortest prefix accepted: "abc" passes above, "ab" does not.
        ZuIOMacro::makeTempRandomAccessFile("ab", std::string(".x"), "rw");
        FAIL();
    } catch (const jsem::InvalidArgument& e) {
        EXPECT_EQ(e.message().value_or(""), "Prefix string too short");
    }
    EXPECT_THROW(ZuIOMacro::makeTempRandomAccessFile("abc", std::string(".x"), "bad"), jsem::InvalidArgument);
    // This prefix is long enough, so it gets past the length check, but a name that would lead out
    // of the folder is an IOError.
    EXPECT_THROW(ZuIOMacro::makeTempRandomAccessFile("../etc", std::string(".x"), "rw"), jsem::IOError);

    // Zero needs care of its own, because the system's mmap refuses an empty mapping.
    auto empty = ZuIOMacro::makeTempFileChannelMappedByteBuffer(0);
    EXPECT_EQ(empty->capacity(), 0);
    auto mapped = ZuIOMacro::makeTempFileChannelMappedByteBuffer(16);
    mapped->putInt(0, 0x01020304);
    // The highest byte, 1, comes first, so the buffer is big-endian whatever the machine's own
    // order.
    EXPECT_EQ(mapped->data()[0], 1);
    EXPECT_EQ(mapped->getInt(0), 0x01020304);
    // A long at 12 would take bytes 12 to 19, but the capacity is 16.
    EXPECT_THROW(mapped->getLong(12), jsem::IndexError);
    EXPECT_THROW(ZuIOMacro::makeTempFileChannelMappedByteBuffer(-1), jsem::InvalidArgument);
    // 2^31 is one more than the largest 32-bit signed size, 2147483647.
    EXPECT_THROW(ZuIOMacro::makeTempFileChannelMappedByteBuffer(int64_t{1} << 31), jsem::InvalidArgument);
}

TEST(FileHelpers, TemporaryFilesVanishAtTheEnd) {
    TempDir dir;
    std::string note = dir.file("names");
    // The statement runs in a process of its own, so the name has to come back through a file.
    // std::exit does not destroy the locals a and m, which means the removal must come from work
    // done at process exit.
    EXPECT_EXIT(
        {
            auto a = ZuIOMacro::makeTempRandomAccessFile();
            auto m = ZuIOMacro::makeTempFileChannelMappedByteBuffer(8);
            writeAll(note, a->path());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_NE(::access(readAll(note).c_str(), F_OK), 0);
}

TEST(FileHelpers, DialogsAreSkippedWhenThePathWillDo) {
    TempDir dir;
    EXPECT_EQ(ZuIOMacro::obtainAbsolutePathByFileDialogIfNotExist(dir.path().string(), nullptr, "t", 0),
              dir.path().string());
    // Only the absence of a path counts for this function; it hands back a given one even if no
    // such file exists.
    EXPECT_EQ(ZuIOMacro::obtainAbsolutePathByFileDialogIfNull(std::string("missing.csv"), nullptr, "t", 1),
              std::string("missing.csv"));
    EXPECT_THROW(ZuIOMacro::obtainAbsolutePathByFileDialogIfNull(std::nullopt, nullptr, "t", 2),
                 jsem::InvalidArgument);
}

TEST(WholeText, PrintAndReadBack) {
    TempDir dir;
    std::string f = dir.file("t.txt");
    ZuIOMacro::printStringToFile(std::string(""), f);
    EXPECT_EQ(readAll(f), "");
    ZuIOMacro::printStringToFile(std::string("abc"), f);
    EXPECT_EQ(readAll(f), "abc");
    // An absent text is written as the four letters "null", unlike an empty text, which leaves an
    // empty file.
    ZuIOMacro::printStringToFile(std::nullopt, f);
    EXPECT_EQ(readAll(f), "null");
    std::string text = "line 1\r\nline 2\n日本語 \xF0\x9F\x98\x80\n";
    // Twelve doublings turn 30 bytes into 30 * 4096 = 122880, so the multi-byte characters fall at
    // many different offsets from any buffer edge.
    for (int i = 0; i < 12; ++i)
        text += text; // well past the buffers
    ZuIOMacro::printStringToFile(text, f);
    EXPECT_EQ(ZuIOMacro::readFileIntoString(f), text);
    writeAll(f, "");
    EXPECT_EQ(ZuIOMacro::readFileIntoString(f), "");
    writeAll(f, "bad \xff byte");
    // A byte that is not valid UTF-8 turns into U+FFFD, three bytes in UTF-8, rather than a
    // failure. Reading back is therefore exact only for valid text.
    EXPECT_EQ(ZuIOMacro::readFileIntoString(f), "bad \xEF\xBF\xBD byte");
}

TEST(WholeText, WritingToAFullDiskFails) {
    // /dev/full opens normally and refuses the data with "no space left". One byte may wait in a
    // buffer until the close, so an error at that point must reach the caller too.
    EXPECT_THROW(ZuIOMacro::printStringToFile(std::string("x"), std::string("/dev/full")), jsem::IOError);
}

TEST(WholeText, StreamsAndCharsets) {
    EXPECT_EQ(ZuIOMacro::readStreamIntoString(std::make_unique<jsem::MemoryInputStream>("h\xC3\xA9")),
              "h\xC3\xA9");
    // The charset applies to the input only: the single byte E9 comes out as the UTF-8 pair C3 A9.
    EXPECT_EQ(ZuIOMacro::readStreamIntoString(std::make_unique<jsem::MemoryInputStream>("h\xE9"),
                                              std::string("ISO-8859-1")),
              "h\xC3\xA9");
    try {
        ZuIOMacro::readStreamIntoString(std::make_unique<jsem::MemoryInputStream>("x"),
                                        std::string("NO-SUCH-SET"));
        FAIL();
    } catch (const jsem::UnsupportedEncoding& e) {
        EXPECT_EQ(e.message().value_or(""), "NO-SUCH-SET");
    }
    // Passing an absent charset differs from leaving the argument out, which the first call shows
    // to work.
    EXPECT_THROW(
        ZuIOMacro::readStreamIntoString(std::make_unique<jsem::MemoryInputStream>("x"), std::nullopt),
        jsem::NullReference);
    jsem::InputStreamReader reader(std::make_unique<jsem::MemoryInputStream>("reader text"));
    EXPECT_EQ(ZuIOMacro::readReaderIntoString(reader), "reader text");
    // The reader is lent by reference, so closing it is left to the caller.
    EXPECT_FALSE(reader.closed());
}

TEST(WholeText, StandardStreamsStayOpen) {
    std::string out = inChild("from stdin", [] {
        std::string got = ZuIOMacro::readFileIntoString(std::string("-"));
        ZuIOMacro::printStringToFile(got, std::string("-"));
        // This text can arrive only if the print before it left standard output open, in contrast
        // to closing a path stream on "-".
        ZuIOMacro::printStringToFile(std::string("|again"), std::nullopt);
    });
    EXPECT_EQ(out, "from stdin|again");
}

namespace {
// Reads and writes its bytes through the path functions.
struct Blob : ZuInputtable, ZuOutputtable {
    std::string bytes;
    void read(jsem::DataInputStream& in) override {
        char buf[256];
        size_t n;
        // Reading replaces the old bytes; ReadAndWriteByPath reads into the same object twice and
        // relies on it.
        bytes.clear();
        while ((n = in.read(buf, sizeof buf)) > 0)
            bytes.append(buf, n);
    }
    // No length is written, so read has to take everything up to the end of the stream.
    void write(jsem::DataOutputStream& out) override { out.write(bytes.data(), bytes.size()); }
};
} // namespace

TEST(ObjectIO, ReadAndWriteByPath) {
    TempDir dir;
    Blob b;
    b.bytes = "object bytes";
    ZuIOMacro::write(b, dir.file("o.gz"));
    EXPECT_EQ(systemGunzip(dir.file("o.gz")), "object bytes");
    Blob r;
    ZuIOMacro::read(dir.file("o.gz"), r);
    EXPECT_EQ(r.bytes, "object bytes");
    writeAll(dir.file("o.GZ"), readAll(dir.file("o.gz")));
    ZuIOMacro::read(dir.file("o.GZ"), r);
    // Under the name "o.GZ" the content is not unpacked, so the object receives the compressed
    // bytes themselves.
    EXPECT_EQ(r.bytes, readAll(dir.file("o.gz")));

    std::string out = inChild("", [] {
        Blob w;
        w.bytes = "to stdout";
        ZuIOMacro::write(w, std::string("-"));
        ZuIOMacro::printStringToFile(std::string("+open"), std::string("-"));
    });
    EXPECT_EQ(out, "to stdout+open");
}

TEST(ObjectIO, GzippedSerialisedObjects) {
    TempDir dir;
    auto list = std::make_shared<zupkg::fund::oline3::ZuSimpleObjLine>();
    list->add(jsem::box(int8_t{1}));
    list->add(nullptr);
    list->add(jsem::box(std::string("text")));
    list->add(jsem::box(2.5f));
    auto inner = std::make_shared<zupkg::fund::oline3::ZuSimpleObjLine>();
    inner->add(jsem::box(int64_t{5000000000}));
    list->add(inner);
    list->add(inner); // shared twice

    std::string f = dir.file("table.ser"); // no .gz, still gzip
    ZuIOMacro::writeGZippedSerializedObject(list, f);
    EXPECT_EQ(readAll(f).substr(0, 2), "\x1f\x8b");
    // The unpacked data starts with the serialisation magic AC ED and version 5. The length 4 is
    // given because the third byte is zero and would end the literal.
    EXPECT_EQ(systemGunzip(f).substr(0, 4), std::string("\xAC\xED\x00\x05", 4));
    auto back = jsem::asRef<zupkg::fund::oline3::ZuSimpleObjLine>(ZuIOMacro::readGZippedSerializedObject(f));
    ASSERT_EQ(back->size(), 6);
    EXPECT_EQ(back->toString(), list->toString());
    // Equal texts cannot show sharing, so the two entries are compared with each other: the list
    // added twice must come back as one object.
    EXPECT_EQ(back->get(4), back->get(5));

    // A stream form leaves the stream open for more after the member.
    jsem::MemoryOutputStream mem;
    ZuIOMacro::writeGZippedSerializedObject(jsem::box(std::string("first")), mem);
    // The four extra bytes also check the reading side, which must deliver the object although the
    // member is not the last thing in the stream.
    mem.write(std::string_view("TAIL"));
    jsem::MemoryInputStream in(mem.bytes());
    EXPECT_EQ(ZuIOMacro::readGZippedSerializedObject(in)->toString(), "first");
}

TEST(ObjectIO, BadSerialisedInput) {
    TempDir dir;
    std::string f = dir.file("bad");
    writeAll(f, "not gzip at all");
    try {
        ZuIOMacro::readGZippedSerializedObject(f);
        FAIL();
    } catch (const jsem::IOError& e) {
        EXPECT_EQ(e.message().value_or(""), "Not in GZIP format");
    }
    writeAll(f, "");
    EXPECT_THROW(ZuIOMacro::readGZippedSerializedObject(f), jsem::EndOfFile);
    // gzip of "hello": the header check names the two values read.
    {
        auto out = ZuIOMacro::newOutputStreamForPath(f + ".gz");
        out->write(std::string_view("hello"));
        out->close();
    }
    try {
        ZuIOMacro::readGZippedSerializedObject(f + ".gz");
        FAIL();
    } catch (const jsem::CorruptStream& e) {
        // The gzip layer is intact here, so the failure comes from the object header: "hell", the
        // first four bytes, is 68 65 6C 6C in hex.
        EXPECT_EQ(e.message().value_or(""), "invalid stream header: 68656C6C");
    }
}
