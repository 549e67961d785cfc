// Character readers and print streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "jsem/BufferedStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Reader.hpp"
#include "jsem/Utf16.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"

namespace {

using testsupport::fromHex;
using testsupport::ShortReadInputStream;
using testsupport::toHex;

// Feeds the bytes through a stream that hands over at most `step` of them per read, so a small
// step cuts characters apart between reads. The result is UTF-8 whatever `charset` the input is
// in.
std::string decodeAll(const std::string& bytes, size_t step, const char* charset = "UTF-8",
                      jsem::Malformed mode = jsem::Malformed::Replace) {
    jsem::InputStreamReader reader(std::make_unique<ShortReadInputStream>(bytes, step), charset, mode);
    return jsem::readAllText(reader);
}

// A text with characters of every UTF-8 length.
std::string mixedText(size_t n) {
    const char* pieces[] = {"a", "\xc3\xa9", "\xe3\x81\x82", "\xf0\x9f\x98\x80", "\n", "Z"};
    std::string s;
    // The length is tested before a whole piece is added, so the text can pass n by up to three
    // bytes but never ends inside a character.
    for (size_t i = 0; s.size() < n; ++i)
        s += pieces[(i * 7 + i / 5) % 6];
    return s;
}

// ---------------------------------------------------------------------------

TEST(StreamReaderUtf8, CharactersSplitAcrossReadsDecodeWhole) {
    const std::string text = mixedText(30000);
    // Steps of 1 to 3 always split the four-byte character over several reads, while 100000 is
    // more than the whole text.
    for (size_t step : {1u, 2u, 3u, 5u, 8191u, 8192u, 100000u}) {
        SCOPED_TRACE(step);
        std::string got = decodeAll(text, step);
        ASSERT_EQ(got.size(), text.size());
        // Comparing inside ASSERT_TRUE keeps a mismatch from printing both 30000-byte strings.
        ASSERT_TRUE(got == text);
    }
    // A character on either side of each multiple of the reader's chunk.
    for (size_t pad : {8189u, 8190u, 8191u, 8192u, 16382u, 16383u}) {
        SCOPED_TRACE(pad);
        // The step of 1 << 20 exceeds the text, so only the reader's own chunking cuts it. With
        // pad 8189 the four-byte character takes bytes 8189 to 8192, three before the 8192
        // boundary and one after; with pad 8192 it starts right on the boundary.
        const std::string t = std::string(pad, 'x') + "\xf0\x9f\x98\x80\xe3\x81\x82" + std::string(10, 'y');
        ASSERT_TRUE(decodeAll(t, 1 << 20) == t);
    }
}

TEST(StreamReaderUtf8, MalformedBytesBecomeReplacementCharactersOrFailWhenStrict) {
    struct Case {
        const char* bytes;
        const char* text;  // hex of the replacing decode
        size_t strictByte; // where the strict decode stops
    };
    // A cut-short but so far valid prefix gives one U+FFFD, and a byte that cannot belong to a
    // sequence gives one of its own. So e3 81 before 41 becomes a single efbfbd and the 41
    // survives, while in ed a0 80 the a0 may not follow ed, which leaves three separate bad bytes.
    const Case cases[] = {
        {"61ff62", "61efbfbd62", 1},
        {"c0af", "efbfbdefbfbd", 0},                 // an over-long slash
        {"e38141", "efbfbd41", 0},                   // a three-byte character cut short
        {"eda080", "efbfbdefbfbdefbfbd", 0},         // an encoded surrogate
        {"41e381", "41efbfbd", 1},                   // cut short by the end of the input
        {"f4908080", "efbfbdefbfbdefbfbdefbfbd", 0}, // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        for (size_t step : {1u, 1000u}) {
            EXPECT_EQ(toHex(decodeAll(fromHex(c.bytes), step)), c.text) << "step " << step;
            try {
                decodeAll(fromHex(c.bytes), step, "UTF-8", jsem::Malformed::Strict);
                ADD_FAILURE() << "strict decode passed";
            } catch (const jsem::IOError& e) {
                // The offset counts from the start of the input to where the bad sequence begins,
                // not to where it is found out: e3 81 41 reports 0 although the third byte reveals
                // it. It must not depend on the step.
                EXPECT_EQ(e.message().value_or(""),
                          "Malformed UTF-8 input at byte " + std::to_string(c.strictByte));
            }
        }
    }
    // Strict mode must not take a character that is merely still arriving, one byte per read, for
    // a malformed one.
    EXPECT_EQ(decodeAll(mixedText(100), 1, "UTF-8", jsem::Malformed::Strict), mixedText(100));
}

// Texts stored with ISO-2022-JP runs come out as UTF-8 for people; the rest
// of the text, and a run that is no ISO-2022-JP, stay as they are.
TEST(Iso2022JpRuns, DecodeToUtf8AndLeaveTheRest) {
    // ESC $ B opens a run of two-byte characters, and ESC ( B or ESC ( J closes it. The escapes
    // vanish from the result: the bytes 24 22 inside a run become あ, and 24 24 become い.
    const struct {
        std::string stored, shown;
    } cases[] = {
        {"Appropriate image classes are not found. (\x1b$BE,@Z$J2hA|%/%i%9$,8+IU$+$j$^$;$s!%\x1b(B)",
         "Appropriate image classes are not found. (適切な画像クラスが見付かりません．)"},
        {"plain text", "plain text"},
        {"", ""},
        {"a\x1b$B$\"\x1b(Bb\x1b$B$$\x1b(Jc", "aあbいc"},
        // Not closed: to the end of the text.
        {"x\x1b$B$\"", "xあ"},
        {"UTF-8 already: 画像", "UTF-8 already: 画像"},
        // Bytes that are no ISO-2022-JP (8-bit ones) stay.
        {"bad \x1b$B\xa4\xa2\x1b(B end", "bad \x1b$B\xa4\xa2\x1b(B end"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsem::decodeIso2022JpRuns(c.stored), c.shown) << toHex(c.stored);
}

TEST(StreamReaderCharset, OtherCharactersSetsDecodeThroughIconv) {
    struct Case {
        const char* charset;
        const char* bytes;
        const char* text;
    };
    // Names match in either case, and "utf8" works without its hyphen. In UTF-16BE the surrogate
    // pair d83d de00 joins into one four-byte character. For plain "UTF-16" the leading feff sets
    // the byte order and is left out of the text.
    const Case cases[] = {
        {"ISO-8859-1", "41e9ff", "41c3a9c3bf"}, {"iso-8859-1", "a3", "c2a3"},
        {"US-ASCII", "414243", "414243"},       {"UTF-16BE", "30420041d83dde00", "e3818241f09f9880"},
        {"UTF-16LE", "4230", "e38182"},         {"UTF-16", "feff3042", "e38182"},
        {"EUC-JP", "a4a2", "e38182"},           {"Shift_JIS", "82a0", "e38182"},
        {"utf8", "e38182", "e38182"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        // One byte per read splits the two-byte units and characters, so the converter's leftover
        // input has to be carried over to the next read.
        for (size_t step : {1u, 4096u}) {
            EXPECT_EQ(toHex(decodeAll(fromHex(c.bytes), step, c.charset)), c.text) << "step " << step;
        }
    }
    // Undecodable bytes of another character set: replaced, or refused.
    EXPECT_EQ(toHex(decodeAll(fromHex("41ff42"), 1, "US-ASCII")), "41efbfbd42");
    EXPECT_THROW(decodeAll(fromHex("41ff42"), 1, "US-ASCII", jsem::Malformed::Strict), jsem::IOError);
    // The lone d8 is half a UTF-16 unit. The end of the input must turn it into one replacement
    // character, not drop it silently.
    EXPECT_EQ(toHex(decodeAll(fromHex("3042d8"), 1, "UTF-16BE")), "e38182efbfbd") << "an odd byte at the end";
}

TEST(StreamReaderCharset, AnUnknownNameFailsBeforeAnythingIsRead) {
    for (const char* name : {"NO-SUCH-CHARSET", "", "UTF-8//TRANSLIT", "-UTF-8", "ISO 8859-1"}) {
        SCOPED_TRACE(name);
        // Declared outside the try block because the stream holds its address and must not outlive
        // it.
        testsupport::ReadLog log;
        try {
            jsem::InputStreamReader reader(std::make_unique<ShortReadInputStream>("abc", 1, &log), name);
            ADD_FAILURE() << "accepted";
        } catch (const jsem::UnsupportedEncoding& e) {
            EXPECT_EQ(e.message().value_or("<none>"), name);
        }
        EXPECT_EQ(log.reads, 0) << "the stream was read";
    }
}

TEST(StreamReaderCount, ReadsCountUtf16UnitsAndNeverSplitACharacter) {
    // The literal is split because b, c and d are hex digits and would otherwise be taken into the
    // \x80 escape.
    jsem::InputStreamReader reader(std::make_unique<jsem::MemoryInputStream>("a\xf0\x9f\x98\x80"
                                                                             "bcd"));
    std::string out;
    // Each read appends to `out`, so the expected text grows from call to call.
    EXPECT_EQ(reader.read(out, 1), 1u);
    EXPECT_EQ(out, "a");
    EXPECT_EQ(reader.read(out, 1), 2u) << "a character beyond U+FFFF comes whole";
    EXPECT_EQ(out, "a\xf0\x9f\x98\x80");
    EXPECT_EQ(reader.read(out, 2), 2u);
    EXPECT_EQ(out, "a\xf0\x9f\x98\x80"
                   "bc");
    // A request for no units also returns 0, yet it is not the end: the next call still delivers
    // the "d".
    EXPECT_EQ(reader.read(out, 0), 0u);
    EXPECT_EQ(reader.read(out, 100), 1u);
    EXPECT_EQ(reader.read(out, 100), 0u);
    EXPECT_EQ(reader.read(out, 100), 0u);

    // Pieces of 1000 units make up the whole text.
    const std::string text = mixedText(50000);
    jsem::InputStreamReader big(std::make_unique<jsem::MemoryInputStream>(text));
    std::string all;
    for (;;) {
        std::string piece;
        size_t units = big.read(piece, 1000);
        if (units == 0) break;
        // A two-unit character that would make 1001 has to wait for the next call. Going over the
        // request, as in the read of 1 above, is for a request too small to hold the character at
        // all.
        EXPECT_LE(units, 1000u);
        // The count is in UTF-16 units while the piece holds UTF-8: a character beyond U+FFFF
        // counts 2 but takes 4 bytes.
        EXPECT_EQ(units, jsem::utf16Length(piece));
        all += piece;
    }
    EXPECT_TRUE(all == text);
}

TEST(StreamReaderClose, ClosingTheReaderClosesItsStream) {
    auto stream =
        std::make_unique<jsem::BufferedInputStream>(std::make_unique<jsem::MemoryInputStream>("abc"));
    // Taken before the move. It stays valid after close() because the readers keep the closed
    // stream until they are destroyed.
    auto* raw = stream.get();
    jsem::BufferedReader reader(std::make_unique<jsem::InputStreamReader>(std::move(stream)));
    reader.close();
    EXPECT_TRUE(raw->closed());
    std::string out;
    // Reading after close must raise, not return 0, which would look like the end of the text.
    EXPECT_THROW(reader.read(out, 1), jsem::IOError);
}

TEST(StreamReaderFile, AFileReadsBackAsItsText) {
    testsupport::TempDir dir;
    const std::string path = dir.file("t.txt");
    // The CR LF checks that plain reading, unlike readLine, leaves line ends as they are.
    const std::string text = mixedText(20000) + "\r\nend";
    testsupport::writeAll(path, text);
    jsem::InputStreamReader reader(jsem::FileInputStream::open(path));
    EXPECT_TRUE(jsem::readAllText(reader) == text);
}

// ---------------------------------------------------------------------------

TEST(StreamReaderLines, LinesEndAtLfCrOrCrLf) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A line end closes a line and does not open another, so "one\n" is one line and "\n\n" is two
    // empty ones. Empty text has no line at all.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"\n\n", {"", ""}},
        {"\r\n\r\n", {"", ""}},
        {"\r\r", {"", ""}},
        {"x\r", {"x"}},
        {"\xe3\x81\x82\n\xf0\x9f\x98\x80", {"\xe3\x81\x82", "\xf0\x9f\x98\x80"}},
    };
    for (const auto& c : cases) {
        // Tiny buffers put a CR and its LF into different fills.
        for (size_t size : {1u, 2u, 3u, 8192u}) {
            SCOPED_TRACE(toHex(c.text) + " buffer " + std::to_string(size));
            jsem::BufferedReader reader(
                std::make_unique<jsem::InputStreamReader>(std::make_unique<ShortReadInputStream>(c.text, 1)),
                size);
            std::vector<std::string> got;
            // An empty line is still a value, so the loop runs on past it and stops only when
            // readLine returns nothing.
            while (auto line = reader.readLine())
                got.push_back(*line);
            EXPECT_EQ(got, c.lines);
        }
    }
    // Reading on after a line skips the LF of its CR LF.
    jsem::BufferedReader reader(
        std::make_unique<jsem::InputStreamReader>(std::make_unique<ShortReadInputStream>("a\r\nb", 1)), 2);
    // With a buffer of 2 the first fill can hold just "a" and the CR. The LF then arrives after
    // the line was returned, and the next read has to drop it even though it is not a readLine.
    EXPECT_EQ(reader.readLine(), "a");
    EXPECT_EQ(jsem::readAllText(reader), "b");
}

// ---------------------------------------------------------------------------
// Print streams

TEST(StreamPrint, PrintsTextAndLineEnds) {
    jsem::StringPrintStream out;
    out.print("a");
    out.println("b");
    out.println();
    out.write('c');
    out.print(std::string_view("\0d", 2));
    // Seven bytes: a, b, two line ends, c, NUL and d. The explicit lengths keep the NUL from
    // ending either string.
    EXPECT_EQ(out.text(), std::string("ab\n\nc\0d", 7));
    EXPECT_FALSE(out.checkError());
}

TEST(StreamPrint, FailuresAreLatchedNotRaised) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Writes to /dev/full fail for lack of space. The buffer in between holds the short line back,
    // so the failure appears only at a flush.
    jsem::PrintStream out(
        std::make_unique<jsem::BufferedOutputStream>(jsem::FileOutputStream::create("/dev/full")));
    EXPECT_NO_THROW(out.println("lost"));
    EXPECT_TRUE(out.checkError()) << "checkError flushes and sees the failure";
    EXPECT_TRUE(out.checkError()) << "the failure stays";

    jsem::StringPrintStream closed;
    closed.close();
    EXPECT_NO_THROW(closed.print("x"));
    EXPECT_TRUE(closed.checkError());
}

TEST(StreamPrint, AutoFlushPassesEachPrintOn) {
    for (bool autoFlush : {false, true}) {
        SCOPED_TRACE(autoFlush);
        jsem::MemoryOutputStream mem;
        jsem::PrintStream out(
            std::make_unique<jsem::BufferedOutputStream>(std::make_unique<jsem::BorrowedOutputStream>(mem)),
            autoFlush);
        out.print("x");
        // Without auto-flush the "x" waits in the buffer until flush(); with it, even a print that
        // has no line end goes straight through.
        EXPECT_EQ(mem.bytes(), autoFlush ? "x" : "");
        out.flush();
        EXPECT_EQ(mem.bytes(), "x");
    }
}

TEST(StreamPrint, LinesFromSeveralThreadsStayWhole) {
    jsem::StringPrintStream out;
    const std::string line(200, '#');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                out.println(line);
        });
    for (auto& th : threads)
        th.join();
    const std::string text = out.text();
    // 4 threads times 500 lines of 201 bytes make 402000 bytes. The size shows that nothing was
    // lost, but not that lines stayed apart, hence the walk below.
    ASSERT_EQ(text.size(), 4u * 500 * (line.size() + 1));
    // If a line and its line end were written separately, two threads could give 400 marks in a
    // row, and the byte at offset 200 would not be a line end.
    for (size_t pos = 0; pos < text.size(); pos += line.size() + 1) {
        ASSERT_EQ(text.compare(pos, line.size(), line), 0);
        ASSERT_EQ(text[pos + line.size()], '\n');
    }
}

TEST(StreamPrint, TheProcessWideStreamsAreSharedAndLeaveTheirHandlesOpen) {
    auto err = jsem::PrintStream::standardError();
    EXPECT_EQ(err, jsem::PrintStream::standardError());
    EXPECT_NE(err, jsem::PrintStream::standardOutput());
    // Empty text uses the shared stream without adding anything to the test's own error output.
    err->print("");
    EXPECT_FALSE(err->checkError());
}

} // namespace
