// Byte streams: buffers, files, standard handles and the big-endian data streams.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jsem/BufferedStream.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/PrintStream.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"

namespace {

using testsupport::fromHex;
using testsupport::ShortReadInputStream;
using testsupport::toHex;

// Records what reaches it; can be told to refuse writes.
struct SinkLog {
    // The log lives outside the stream, so a test can still read it after the stream has been
    // destroyed.
    std::string bytes;
    int writes = 0;
    int flushes = 0;
    bool closed = false;
};

// Stands at the bottom of a stream chain and shows how many calls the layers above really pass
// down, and with which bytes.
class LoggingOutputStream : public jsem::OutputStream {
public:
    explicit LoggingOutputStream(SinkLog& log, bool failing = false) : log_(log), failing_(failing) {}
    // Closing has to start in this destructor: once the base destructor runs, virtual calls no
    // longer reach this class's close().
    ~LoggingOutputStream() override { closeQuietly(); }
    using OutputStream::write;
    void write(const void* buf, size_t n) override {
        // Thrown before the counters change, so a refused write leaves no trace in the log.
        if (failing_) throw jsem::IOError("refused");
        ++log_.writes;
        log_.bytes.append(static_cast<const char*>(buf), n);
    }
    void flush() override {
        if (failing_) throw jsem::IOError("refused");
        ++log_.flushes;
    }
    // Unlike write and flush, close succeeds even in failing mode. That lets a test see that the
    // inner stream was closed although the flush before it failed.
    void close() override {
        if (closed()) return;
        markClosed();
        log_.closed = true;
    }

private:
    // Held by reference, so the log must outlive the stream, including its destructor.
    SinkLog& log_;
    bool failing_;
};

using testsupport::randomBytes;

jsem::DataInputStream dataIn(const std::string& bytes) {
    return jsem::DataInputStream(std::make_unique<jsem::MemoryInputStream>(bytes));
}

// ---------------------------------------------------------------------------
// Data streams against the oracle table

double parseReal(const std::string& text) {
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // A failed parse is recorded but does not stop the caller, which goes on with the value 0.
    EXPECT_EQ(r.ec, std::errc()) << text;
    return v;
}

// A row holds the call, its argument and the expected bytes in hex. The branch for the call writes
// the value and stores a matching read in check, which runs later on the bytes just written.
TEST(StreamDataOracle, EveryRowWritesTheExpectedBytesAndReadsBack) {
    auto rows = testsupport::readTsv("oracles/datastream.tsv");
    ASSERT_GE(rows.size(), 10u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const std::string& call = row[0];
        const std::string& arg = row[1];
        SCOPED_TRACE(call + " " + arg);
        auto sink = std::make_unique<jsem::MemoryOutputStream>();
        // The data stream takes ownership of the sink, so this plain pointer is valid only while
        // out lives.
        auto* mem = sink.get();
        jsem::DataOutputStream out(std::move(sink));
        // The lambdas capture their value by copy because they run after the branch that declared
        // it has ended.
        std::function<void(jsem::DataInputStream&)> check;
        if (call == "writeInt") {
            int32_t v = static_cast<int32_t>(std::stol(arg));
            out.writeInt(v);
            check = [v](jsem::DataInputStream& in) { EXPECT_EQ(in.readInt(), v); };
        } else if (call == "writeShort") {
            int v = std::stoi(arg);
            out.writeShort(v);
            check = [v](jsem::DataInputStream& in) { EXPECT_EQ(in.readShort(), v); };
        } else if (call == "writeLong") {
            int64_t v = std::stoll(arg);
            out.writeLong(v);
            check = [v](jsem::DataInputStream& in) { EXPECT_EQ(in.readLong(), v); };
        } else if (call == "writeFloat") {
            float v = static_cast<float>(parseReal(arg));
            out.writeFloat(v);
            check = [v](jsem::DataInputStream& in) { EXPECT_EQ(in.readFloat(), v); };
        } else if (call == "writeDouble") {
            double v = parseReal(arg);
            out.writeDouble(v);
            check = [v](jsem::DataInputStream& in) { EXPECT_EQ(in.readDouble(), v); };
        } else if (call == "writeChar") {
            int v = std::stoi(arg);
            out.writeChar(v);
            check = [v](jsem::DataInputStream& in) { EXPECT_EQ(in.readChar(), v); };
        } else if (call == "writeUTF") {
            // Only the part before the first blank is the text in hex. With no blank, find returns
            // npos and substr takes the whole argument.
            std::string text = fromHex(arg.substr(0, arg.find(' ')));
            out.writeUTF(text);
            // Compared as hex so that a mismatch involving NUL or other unprintable bytes can be
            // read in the failure output.
            check = [text](jsem::DataInputStream& in) { EXPECT_EQ(toHex(in.readUTF()), toHex(text)); };
        } else {
            // FAIL leaves the test here, so the empty check function is never called.
            FAIL() << "unknown call " << call;
        }
        out.flush();
        EXPECT_EQ(toHex(mem->bytes()), row[2]);
        auto in = dataIn(mem->bytes());
        check(in);
        // The end right after the value shows that the reader consumed exactly as many bytes as
        // the writer produced.
        EXPECT_EQ(in.read(), -1) << "bytes left over";
    }
}

// ---------------------------------------------------------------------------
// Round trips and the bytes of edge values

TEST(StreamDataRoundTrip, IntegersKeepEveryValueAndAreBigEndian) {
    // The values sit on the limits of the 8, 16, 32 and 64-bit types. The narrower writes keep the
    // low bits: 0x0102030405060708 is written as byte 08, short 0708 and int 05060708.
    const int64_t longs[] = {0,      1,     -1,        127,       -128,      255,       32767,
                             -32768, 65535, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, 0x0102030405060708LL};
    for (int64_t v : longs) {
        SCOPED_TRACE(v);
        jsem::MemoryOutputStream* mem;
        auto sink = std::make_unique<jsem::MemoryOutputStream>();
        mem = sink.get();
        jsem::DataOutputStream out(std::move(sink));
        out.writeBoolean(v != 0);
        out.writeByte(static_cast<int>(v));
        out.writeShort(static_cast<int>(v));
        out.writeChar(static_cast<int>(v));
        out.writeInt(static_cast<int32_t>(v));
        out.writeLong(v);
        // One term for each write above, in order, 18 bytes in total.
        EXPECT_EQ(out.size(), 1u + 1 + 2 + 2 + 4 + 8);
        // The bytes are read with no flush before, so the test also relies on the data stream
        // passing its values on at once.
        auto in = dataIn(mem->bytes());
        EXPECT_EQ(in.readBoolean(), v != 0);
        EXPECT_EQ(in.readByte(), static_cast<int8_t>(v));
        // The same low 16 bits are written twice and read once as signed and once as unsigned:
        // 65535 comes back as -1 here and as 65535 from readChar.
        EXPECT_EQ(in.readShort(), static_cast<int16_t>(v));
        EXPECT_EQ(in.readChar(), static_cast<uint16_t>(v));
        EXPECT_EQ(in.readInt(), static_cast<int32_t>(v));
        EXPECT_EQ(in.readLong(), v);
        auto again = dataIn(mem->bytes());
        // Skips the boolean, then reads the signed byte and short again without sign. For -1 they
        // give 255 and 65535.
        again.skipBytes(1);
        EXPECT_EQ(again.readUnsignedByte(), static_cast<int>(v & 0xFF));
        EXPECT_EQ(again.readUnsignedShort(), static_cast<int>(v & 0xFFFF));
    }
    jsem::MemoryOutputStream mem;
    // The data stream owns just the borrowing wrapper, so mem stays with the test and can be
    // inspected at any time.
    jsem::DataOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(mem));
    out.writeLong(0x0102030405060708LL);
    // This is the bitwise complement of 0x01020304, so the top bit of every byte is set and a sign
    // extension slip in the byte shifts would show.
    out.writeInt(-16909061); // FEFDFCFB
    out.flush();
    EXPECT_EQ(toHex(mem.bytes()), "0102030405060708fefdfcfb");
}

// Zeros, infinities, subnormals and largest finite values must keep their exact bits, while any
// NaN is replaced on writing by the one quiet NaN pattern. Single and array writes have to agree
// on both points.
TEST(StreamDataRoundTrip, RealsKeepTheirBitsAndNaNIsWrittenCanonically) {
    struct Case {
        uint32_t floatBits;
        const char* floatHex;
        uint64_t doubleBits;
        const char* doubleHex;
    };
    const Case cases[] = {
        {0x00000000u, "00000000", 0x0000000000000000ull, "0000000000000000"},
        {0x80000000u, "80000000", 0x8000000000000000ull, "8000000000000000"}, // -0.0 stays negative
        {0x7F800000u, "7f800000", 0x7FF0000000000000ull, "7ff0000000000000"},
        {0xFF800000u, "ff800000", 0xFFF0000000000000ull, "fff0000000000000"},
        {0x00000001u, "00000001", 0x0000000000000001ull, "0000000000000001"}, // smallest subnormal
        {0x7F7FFFFFu, "7f7fffff", 0x7FEFFFFFFFFFFFFFull, "7fefffffffffffff"},
        {0x7FC00000u, "7fc00000", 0x7FF8000000000000ull, "7ff8000000000000"},
        {0x7FA00001u, "7fc00000", 0x7FF0000000000001ull, "7ff8000000000000"}, // signalling NaN
        {0xFFC00000u, "7fc00000", 0xFFF8000000000000ull, "7ff8000000000000"}, // negative NaN
        {0x7FFFFFFFu, "7fc00000", 0x7FFFFFFFFFFFFFFFull, "7ff8000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.floatHex);
        // Built from bits because a literal cannot name a particular NaN payload.
        float f = std::bit_cast<float>(c.floatBits);
        double d = std::bit_cast<double>(c.doubleBits);
        jsem::MemoryOutputStream single;
        {
            jsem::DataOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(single));
            out.writeFloat(f);
            // The block ends here so that the data stream is destroyed, and has handed over its
            // bytes, before they are compared.
            out.writeDouble(d);
        }
        EXPECT_EQ(toHex(single.bytes()), std::string(c.floatHex) + c.doubleHex);
        jsem::MemoryOutputStream bulk;
        {
            jsem::DataOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(bulk));
            out.writeFloats(&f, 1);
            out.writeDoubles(&d, 1);
        }
        // Comparing with the single writes, already checked against the table, holds the array
        // writers to the same NaN rule.
        EXPECT_EQ(bulk.bytes(), single.bytes());
        // Reading keeps whatever bits are stored.
        auto in = dataIn(single.bytes());
        // The comparison is with the bits that were stored, not the original ones: 7fa00001 went
        // out as 7fc00000 and must come back as that. Bits are used since NaN never equals itself
        // and -0.0 equals 0.0.
        EXPECT_EQ(std::bit_cast<uint32_t>(in.readFloat()), std::stoul(c.floatHex, nullptr, 16));
        EXPECT_EQ(std::bit_cast<uint64_t>(in.readDouble()), std::stoull(c.doubleHex, nullptr, 16));
    }
}

// ---------------------------------------------------------------------------
// The modified UTF-8 string form

TEST(StreamDataUtf, ReadsTheModifiedFormIntoUtf8) {
    // The two-byte prefix counts encoded bytes, not characters. In 0006eda0bdedb880 the six bytes
    // are the units D83D and DE00, which join to U+1F600 and leave as the four bytes f09f9880. A
    // surrogate without its partner becomes U+FFFD, efbfbd.
    struct Case {
        const char* stored; // length prefix and bytes, hex
        const char* text;   // expected UTF-8, hex
    };
    const Case cases[] = {
        {"0000", ""},
        {"0002c080", "00"},                                   // NUL as two bytes
        {"0005c08061c080", "006100"},                         // NULs around a letter
        {"0006eda0bdedb880", "f09f9880"},                     // surrogate pair -> one 4-byte character
        {"000cedafbfedbfbfeda080edb080", "f48fbfbff0908080"}, // U+10FFFF, U+10000
        {"0003eda0bd", "efbfbd"},                             // a lone high surrogate
        {"0003edb880", "efbfbd"},                             // a lone low surrogate
        {"0004eda0bd41", "efbfbd41"},                         // a high surrogate before a letter
        {"0002c181", "41"},                                   // an over-long form, still a character
        {"0003e38182", "e38182"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto in = dataIn(fromHex(c.stored));
        EXPECT_EQ(toHex(in.readUTF()), c.text);
        // The reader must stop exactly where the length prefix says.
        EXPECT_EQ(in.read(), -1);
    }
}

// A byte that cannot start a character is reported at its own index, so 41 80 names byte 1. In the
// cases with a bad following byte the number is 2, whether the second or the third byte of the
// group is wrong. The four-byte lead f0 counts as a bad start, since this form writes such
// characters as two surrogates.
TEST(StreamDataUtf, MalformedBytesNameTheirPosition) {
    struct Case {
        const char* stored;
        const char* message;
    };
    const Case cases[] = {
        {"000180", "malformed input around byte 0"},
        {"00024180", "malformed input around byte 1"},
        {"0002c341", "malformed input around byte 2"},
        {"0003e38141", "malformed input around byte 2"},
        {"0003e34181", "malformed input around byte 2"},
        {"0004f09f9880", "malformed input around byte 0"},
        {"0001c3", "malformed input: partial character at end"},
        {"0002e381", "malformed input: partial character at end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto in = dataIn(fromHex(c.stored));
        try {
            in.readUTF();
            ADD_FAILURE() << "no failure";
        } catch (const jsem::EndOfFile&) {
            ADD_FAILURE() << "reported as end of file";
        } catch (const jsem::IOError& e) {
            EXPECT_EQ(e.message().value_or(""), c.message);
        }
    }
}

// The limit is 65535, the largest length the 16-bit prefix can hold, and it applies to the encoded
// size. The cases lie on both sides of it for characters of one, two, three and six encoded bytes.
TEST(StreamDataUtf, TooLongTextIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string text;
        // Encoded size without the two-byte prefix.
        size_t encoded;
    };
    const Case cases[] = {
        {std::string(65535, 'a'), 65535},
        {std::string(65536, 'a'), 65536},
        {std::string(32767, '\0') + "a", 65535}, // NUL takes two bytes
        {std::string(32768, '\0'), 65536},
        {[] {
             std::string s;
             // 21845 characters of three bytes give exactly 65535, the longest text still
             // accepted.
             for (int i = 0; i < 21845; ++i)
                 s += "\xe3\x81\x82";
             return s;
         }(),
         65535},
        {[] {
             std::string s;
             // The text itself has 10923 * 4 = 43692 bytes and looks short enough, but as
             // surrogate pairs it needs 10923 * 6 = 65538. A check on the plain text size would
             // miss it.
             for (int i = 0; i < 10923; ++i)
                 s += "\xf0\x9f\x98\x80"; // six bytes each
             return s;
         }(),
         65538},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        jsem::MemoryOutputStream mem;
        jsem::DataOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(mem));
        if (c.encoded <= 65535) {
            out.writeUTF(c.text);
            out.flush();
            EXPECT_EQ(mem.bytes().size(), c.encoded + 2);
            auto in = dataIn(mem.bytes());
            EXPECT_EQ(in.readUTF(), c.text);
        } else {
            try {
                out.writeUTF(c.text);
                ADD_FAILURE() << "no failure";
            } catch (const jsem::IOError& e) {
                EXPECT_EQ(e.message().value_or(""),
                          "encoded string too long: " + std::to_string(c.encoded) + " bytes");
            }
            // The flush brings out anything held back, so a length prefix written before the check
            // would be seen here.
            out.flush();
            EXPECT_EQ(mem.bytes().size(), 0u);
        }
    }
}

// ---------------------------------------------------------------------------
// Short reads

TEST(StreamDataEnd, EveryReaderFailsWithEndOfFileOnShortData) {
    // The array readers ask for three values, so their data can end between two values as well as
    // inside one.
    struct Case {
        const char* name;
        size_t needs; // bytes the call consumes
        std::function<void(jsem::DataInputStream&)> call;
    };
    const Case cases[] = {
        {"readBoolean", 1, [](auto& in) { in.readBoolean(); }},
        {"readByte", 1, [](auto& in) { in.readByte(); }},
        {"readUnsignedByte", 1, [](auto& in) { in.readUnsignedByte(); }},
        {"readShort", 2, [](auto& in) { in.readShort(); }},
        {"readUnsignedShort", 2, [](auto& in) { in.readUnsignedShort(); }},
        {"readChar", 2, [](auto& in) { in.readChar(); }},
        {"readInt", 4, [](auto& in) { in.readInt(); }},
        {"readLong", 8, [](auto& in) { in.readLong(); }},
        {"readFloat", 4, [](auto& in) { in.readFloat(); }},
        {"readDouble", 8, [](auto& in) { in.readDouble(); }},
        {"readFully", 5,
         [](auto& in) {
             char b[5];
             in.readFully(b, 5);
         }},
        {"readShorts", 6,
         [](auto& in) {
             int16_t v[3];
             in.readShorts(v, 3);
         }},
        {"readUnsignedShorts", 6,
         [](auto& in) {
             uint16_t v[3];
             in.readUnsignedShorts(v, 3);
         }},
        {"readInts", 12,
         [](auto& in) {
             int32_t v[3];
             in.readInts(v, 3);
         }},
        {"readLongs", 24,
         [](auto& in) {
             int64_t v[3];
             in.readLongs(v, 3);
         }},
        {"readFloats", 12,
         [](auto& in) {
             float v[3];
             in.readFloats(v, 3);
         }},
        {"readDoubles", 24,
         [](auto& in) {
             double v[3];
             in.readDoubles(v, 3);
         }},
    };
    for (const auto& c : cases) {
        // Tries each length below the need: readInt runs with 0, 1, 2 and 3 bytes.
        for (size_t have = 0; have < c.needs; ++have) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(have) + " bytes");
            // Trickled one byte at a time: a short read of the source is no end.
            jsem::DataInputStream in(std::make_unique<ShortReadInputStream>(std::string(have, '\x01'), 1));
            EXPECT_THROW(c.call(in), jsem::EndOfFile);
        }
        // With exactly the needed bytes the call must succeed, which also proves that the number
        // in the table is not too high.
        jsem::DataInputStream in(std::make_unique<ShortReadInputStream>(std::string(c.needs, '\x01'), 1));
        EXPECT_NO_THROW(c.call(in)) << c.name;
    }
    // The string form: a short length, then short content.
    for (const char* stored : {"", "00", "0003", "00036162"}) {
        SCOPED_TRACE(stored);
        auto in = dataIn(fromHex(stored));
        EXPECT_THROW(in.readUTF(), jsem::EndOfFile);
    }
}

TEST(StreamDataEnd, SkipBytesStopsAtTheEndWithoutFailing) {
    auto in = dataIn("abcdef");
    // Of the six bytes, two are skipped and one is read, so the request for ten finds three. At
    // the end, or for a negative count, the result is 0.
    EXPECT_EQ(in.skipBytes(2), 2);
    EXPECT_EQ(in.readByte(), 'c');
    EXPECT_EQ(in.skipBytes(10), 3);
    EXPECT_EQ(in.skipBytes(10), 0);
    EXPECT_EQ(in.skipBytes(-1), 0);
}

// ---------------------------------------------------------------------------
// The array helpers give the bytes of the value-by-value path

template <class T, class Gen, class WriteOne, class WriteMany, class ReadOne, class ReadMany>
void checkBulk(const char* kind, Gen gen, WriteOne writeOne, WriteMany writeMany, ReadOne readOne,
               ReadMany readMany) {
    // The values are written once singly and once as an array, and the two byte strings must
    // match. Those bytes are then read back both ways, so a reader is compared with its
    // counterpart and not with the original values, which may hold NaNs that writing replaced.
    SCOPED_TRACE(kind);
    // More values than one pass of the writer's scratch buffer holds.
    const size_t n = 70001;
    std::vector<T> values(n);
    // The fixed seed gives the same values in every run.
    std::mt19937_64 rng(42);
    for (auto& v : values)
        v = gen(rng);

    jsem::MemoryOutputStream one, many;
    {
        jsem::DataOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(one));
        for (T v : values)
            writeOne(out, v);
    }
    {
        jsem::DataOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(many));
        writeMany(out, values.data(), n);
        EXPECT_EQ(out.size(), n * sizeof(T));
    }
    ASSERT_EQ(one.bytes().size(), n * sizeof(T));
    // A plain truth check, because ASSERT_EQ would print both strings, which are hundreds of
    // kilobytes long.
    ASSERT_TRUE(one.bytes() == many.bytes()) << "bulk bytes differ";

    std::vector<T> bulk(n);
    // 4093 is not a multiple of 2, 4 or 8, so the source keeps stopping in the middle of a value
    // and the array reader has to join the parts.
    jsem::DataInputStream inMany(std::make_unique<ShortReadInputStream>(one.bytes(), 4093));
    readMany(inMany, bulk.data(), n);
    auto inOne = dataIn(one.bytes());
    for (size_t i = 0; i < n; ++i) {
        T a = readOne(inOne);
        // Compared by memory because a NaN is not equal to itself.
        ASSERT_EQ(std::memcmp(&a, &bulk[i], sizeof(T)), 0) << "value " << i;
    }
}

TEST(StreamDataBulk, ArraysMatchSingleValues) {
    checkBulk<int16_t>(
        "shorts", [](auto& r) { return static_cast<int16_t>(r()); },
        [](auto& o, int16_t v) { o.writeShort(v); }, [](auto& o, auto* p, size_t n) { o.writeShorts(p, n); },
        [](auto& i) { return i.readShort(); }, [](auto& i, auto* p, size_t n) { i.readShorts(p, n); });
    // writeShort serves as the single writer here too, since signed and unsigned shorts have the
    // same 16 bits. The readers differ in how they extend them.
    checkBulk<uint16_t>(
        "unsigned shorts", [](auto& r) { return static_cast<uint16_t>(r()); },
        [](auto& o, uint16_t v) { o.writeShort(v); },
        [](auto& o, auto* p, size_t n) { o.writeUnsignedShorts(p, n); },
        [](auto& i) { return static_cast<uint16_t>(i.readUnsignedShort()); },
        [](auto& i, auto* p, size_t n) { i.readUnsignedShorts(p, n); });
    checkBulk<int32_t>(
        "ints", [](auto& r) { return static_cast<int32_t>(r()); }, [](auto& o, int32_t v) { o.writeInt(v); },
        [](auto& o, auto* p, size_t n) { o.writeInts(p, n); }, [](auto& i) { return i.readInt(); },
        [](auto& i, auto* p, size_t n) { i.readInts(p, n); });
    checkBulk<int64_t>(
        "longs", [](auto& r) { return static_cast<int64_t>(r()); },
        [](auto& o, int64_t v) { o.writeLong(v); }, [](auto& o, auto* p, size_t n) { o.writeLongs(p, n); },
        [](auto& i) { return i.readLong(); }, [](auto& i, auto* p, size_t n) { i.readLongs(p, n); });
    // Random bit patterns include many NaNs with payloads.
    checkBulk<float>(
        "floats",
        [](auto& r) { return std::bit_cast<float>(static_cast<uint32_t>(r() | 0x7F800000u * (r() & 1))); },
        [](auto& o, float v) { o.writeFloat(v); }, [](auto& o, auto* p, size_t n) { o.writeFloats(p, n); },
        [](auto& i) { return i.readFloat(); }, [](auto& i, auto* p, size_t n) { i.readFloats(p, n); });
    // Setting all eleven exponent bits in about half of the values makes nearly all of those NaN.
    // Purely random bits would do so about once in 2048.
    checkBulk<double>(
        "doubles", [](auto& r) { return std::bit_cast<double>(r() | (r() & 1 ? 0x7FF0000000000000ull : 0)); },
        [](auto& o, double v) { o.writeDouble(v); }, [](auto& o, auto* p, size_t n) { o.writeDoubles(p, n); },
        [](auto& i) { return i.readDouble(); }, [](auto& i, auto* p, size_t n) { i.readDoubles(p, n); });
}

// writeBytes keeps the low byte of each unit, so U+3042 leaves as 42 alone. writeChars writes both
// bytes, and U+1F600 becomes the two units d83d and de00.
TEST(StreamDataText, WriteBytesAndCharsUseUtf16Units) {
    jsem::MemoryOutputStream mem;
    {
        jsem::DataOutputStream out(std::make_unique<jsem::BorrowedOutputStream>(mem));
        out.writeBytes("A\xc3\xa9\xe3\x81\x82"); // A, e-acute, hiragana a
        out.writeChars("A\xf0\x9f\x98\x80");     // A, then a surrogate pair
    }
    EXPECT_EQ(toHex(mem.bytes()), "41e942"
                                  "0041d83dde00");
}

// ---------------------------------------------------------------------------
// Buffers

TEST(StreamBuffer, InputGivesTheSourceBytesWhateverTheReadSizes) {
    const std::string source = randomBytes(100000, 1);
    // Source steps just below, at and above the largest buffer size are combined with buffers down
    // to a single byte, so refills end at many different places.
    for (size_t step : {1u, 7u, 8191u, 8192u, 65536u}) {
        for (size_t bufferSize : {1u, 16u, 8192u}) {
            SCOPED_TRACE("step " + std::to_string(step) + " buffer " + std::to_string(bufferSize));
            jsem::BufferedInputStream in(std::make_unique<ShortReadInputStream>(source, step), bufferSize);
            std::mt19937 gen(step + bufferSize);
            std::string got;
            std::vector<char> piece(20000);
            for (;;) {
                // About a third of the requests range up to 19999 bytes and can exceed the buffer;
                // the others are at most 40 and are mostly served from it.
                size_t want = gen() % 3 == 0 ? 1 + gen() % 19999 : 1 + gen() % 40;
                size_t k = in.read(piece.data(), want);
                // For a request above zero, 0 means the end. A result smaller than the request is
                // allowed and does not stop the loop.
                if (k == 0) break;
                ASSERT_LE(k, want);
                got.append(piece.data(), k);
                // Mixing in single-byte reads shows that both kinds of read share one position.
                if (gen() % 10 == 0) {
                    int b = in.read();
                    if (b < 0) break;
                    got.push_back(static_cast<char>(b));
                }
            }
            ASSERT_EQ(got.size(), source.size());
            ASSERT_TRUE(got == source);
            EXPECT_EQ(in.read(), -1);
        }
    }
}

TEST(StreamBuffer, InputReadsTheSourceInBufferSizedPiecesAndLargeReadsGoStraightThrough) {
    // The step is far larger than the data, so the sizes in the log are those the buffer asked
    // for.
    auto source = std::make_unique<ShortReadInputStream>(std::string(100000, 'x'), 1 << 20);
    auto* raw = source.get();
    jsem::BufferedInputStream in(std::move(source), 8192);
    char small[10];
    in.readFully(small, 10);
    // A request for 10 bytes made the buffer fetch a full 8192.
    EXPECT_EQ(raw->log().largest, 8192u);
    std::vector<char> big(50000);
    // 8192 - 10 = 8182 bytes empty the buffer exactly. With any left, the next read could be
    // served from them and would not show the direct path.
    in.readFully(big.data(), 8182); // what is left in the buffer
    int before = raw->log().reads;
    // 100000 - 8192 = 91808 bytes remain in the source, enough to fill the request in one read.
    EXPECT_EQ(in.read(big.data(), big.size()), big.size());
    EXPECT_EQ(raw->log().reads, before + 1);
    EXPECT_EQ(raw->log().largest, big.size());
}

TEST(StreamBuffer, SkipUsesBufferedBytesFirst) {
    jsem::BufferedInputStream in(std::make_unique<jsem::MemoryInputStream>("0123456789"), 4);
    // This read loads 0123. The skip then drops 1, 2 and 3 from the buffer and 4 and 5 from the
    // source, so the next byte is 6 and three are left.
    EXPECT_EQ(in.read(), '0');
    EXPECT_EQ(in.skip(5), 5u);
    EXPECT_EQ(in.read(), '6');
    EXPECT_EQ(in.skip(100), 3u);
    EXPECT_EQ(in.read(), -1);
}

TEST(StreamBuffer, OutputHoldsBytesUntilFlushAndKeepsTheirOrder) {
    SinkLog log;
    const std::string source = randomBytes(50000, 2);
    {
        jsem::BufferedOutputStream out(std::make_unique<LoggingOutputStream>(log), 8192);
        out.write(source.data(), 100);
        EXPECT_EQ(log.bytes.size(), 0u) << "a small write went through";
        out.flush();
        EXPECT_EQ(log.bytes.size(), 100u);
        // A flush also travels on to the stream below, beyond just emptying the buffer.
        EXPECT_EQ(log.flushes, 1);
        std::mt19937 gen(3);
        size_t pos = 100;
        while (pos < source.size()) {
            // A size of 0 can come up as well and must neither add bytes nor disturb the order.
            size_t k = std::min<size_t>(source.size() - pos, gen() % 3 == 0 ? gen() % 20000 : gen() % 50);
            if (k == 1)
                out.write(static_cast<int>(static_cast<unsigned char>(source[pos])));
            else
                out.write(source.data() + pos, k);
            pos += k;
        }
        out.close();
        EXPECT_TRUE(log.closed);
    }
    // The size is checked first, as a lost or doubled piece is easier to spot from two numbers
    // than from the contents.
    ASSERT_EQ(log.bytes.size(), source.size());
    EXPECT_TRUE(log.bytes == source);
}

TEST(StreamBuffer, ALargeWriteIsOneWriteBelow) {
    SinkLog log;
    jsem::BufferedOutputStream out(std::make_unique<LoggingOutputStream>(log), 8192);
    // These ten bytes are still pending when the large write arrives and have to go down first, or
    // the order would change. The 20000 bytes then pass as one piece although the buffer holds
    // 8192.
    out.write(std::string(10, 'a'));
    out.write(std::string(20000, 'b'));
    EXPECT_EQ(log.writes, 2) << "the buffered bytes, then the large write";
    EXPECT_EQ(log.bytes, std::string(10, 'a') + std::string(20000, 'b'));
}

// ---------------------------------------------------------------------------
// Closing

TEST(StreamClose, ClosingTheOuterStreamClosesTheWholeChain) {
    SinkLog log;
    {
        jsem::DataOutputStream out(
            std::make_unique<jsem::BufferedOutputStream>(std::make_unique<LoggingOutputStream>(log)));
        // The four bytes wait in the buffered stream, so seeing them in the log after close()
        // shows that closing writes out the buffer before it closes the sink.
        out.writeInt(7);
        out.close();
        EXPECT_TRUE(log.closed);
        EXPECT_EQ(toHex(log.bytes), "00000007");
        EXPECT_THROW(out.writeInt(8), jsem::IOError);
        EXPECT_NO_THROW(out.close()) << "a second close is harmless";
    }
    testsupport::ReadLog input;
    {
        jsem::DataInputStream in(std::make_unique<jsem::BufferedInputStream>(
            std::make_unique<ShortReadInputStream>("abcd", 4, &input)));
        in.close();
        EXPECT_TRUE(input.closed);
        // The four bytes of abcd are still unread and would be enough for an int, so the failure
        // comes from the closed stream and not from missing data.
        EXPECT_THROW(in.readInt(), jsem::IOError);
    }
}

TEST(StreamClose, DestructorsCloseAndSwallowFailuresThatCloseReports) {
    SinkLog log;
    {
        jsem::BufferedOutputStream out(std::make_unique<LoggingOutputStream>(log));
        // Stays in the buffer until the block ends, so the destructor is what delivers it.
        out.write("pending");
    }
    EXPECT_EQ(log.bytes, "pending") << "destruction flushes";
    EXPECT_TRUE(log.closed);

    SinkLog failing;
    {
        jsem::BufferedOutputStream out(std::make_unique<LoggingOutputStream>(failing, true));
        // This succeeds because the byte is only buffered. The sink refuses it later, when close()
        // passes it on.
        out.write("x");
        EXPECT_THROW(out.close(), jsem::IOError);
        EXPECT_TRUE(failing.closed) << "the inner stream is closed even when the flush fails";
    }
    {
        // The same failure during destruction must not escape.
        jsem::BufferedOutputStream out(std::make_unique<LoggingOutputStream>(failing, true));
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // whole test program.
        out.write("x");
    }
}

TEST(StreamClose, BorrowedStreamsLeaveTheirTargetOpen) {
    SinkLog log;
    LoggingOutputStream target(log);
    {
        // close() runs down from the data stream to the borrowing wrapper and stops there. The
        // target gets the bytes and a flush but stays usable.
        jsem::DataOutputStream out(std::make_unique<jsem::BufferedOutputStream>(
            std::make_unique<jsem::BorrowedOutputStream>(target)));
        out.writeShort(0x4142);
        out.close();
    }
    EXPECT_EQ(log.bytes, "AB");
    EXPECT_GE(log.flushes, 1);
    EXPECT_FALSE(target.closed());
    target.write("C");
    EXPECT_EQ(log.bytes, "ABC");

    jsem::MemoryInputStream source("xyz");
    {
        jsem::BorrowedInputStream view(source);
        EXPECT_EQ(view.read(), 'x');
        view.close();
        // The view is closed on its own, while the position belongs to the source: x was taken
        // through the view, so the source goes on with y.
        EXPECT_THROW(view.read(), jsem::IOError);
    }
    EXPECT_EQ(source.read(), 'y');
}

// ---------------------------------------------------------------------------
// Files

TEST(StreamFile, OpeningFailuresNameThePathAndTheReason) {
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string missing = dir.file("no-such-folder") + "/x.bin";
    struct Case {
        const char* what;
        std::function<void()> open;
        std::string message;
    };
    // The lambdas capture by reference, which works because the paths are declared before the
    // table and outlive it.
    const Case cases[] = {
        {"read a missing file", [&] { jsem::FileInputStream::open(missing); },
         missing + " (No such file or directory)"},
        {"write into a missing folder", [&] { jsem::FileOutputStream::create(missing); },
         missing + " (No such file or directory)"},
        {"read a folder", [&] { jsem::FileInputStream::open(folder); }, folder + " (Is a directory)"},
        {"write a folder", [&] { jsem::FileOutputStream::create(folder); }, folder + " (Is a directory)"},
        {"read a path with NUL", [&] { jsem::FileInputStream::open(dir.file(std::string("a\0b", 3))); },
         "Invalid file path"},
        {"write a path with NUL", [&] { jsem::FileOutputStream::create(std::string("a\0b", 3)); },
         "Invalid file path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.open();
            ADD_FAILURE() << "no failure";
        } catch (const jsem::FileNotFound& e) {
            EXPECT_EQ(e.message().value_or(""), c.message);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("no-such-folder"))) << "no folder may be created";
    EXPECT_FALSE(std::filesystem::exists(dir.file("a"))) << "the part before NUL was used";
}

TEST(StreamFile, CreatingEmptiesAnExistingFileAndWritesThrough) {
    testsupport::TempDir dir;
    const std::string path = dir.file("f.bin");
    testsupport::writeAll(path, "old content");
    {
        auto out = jsem::FileOutputStream::create(path);
        EXPECT_EQ(out->path(), path);
        // Read through the path while the stream is still open and nothing has been written, so
        // the emptying must have happened in create.
        EXPECT_EQ(testsupport::readAll(path), "") << "emptied on creation";
        out->write("new");
        out->close();
    }
    EXPECT_EQ(testsupport::readAll(path), "new");
    auto in = jsem::FileInputStream::open(path);
    char b[3];
    in->readFully(b, 3);
    EXPECT_EQ(std::string(b, 3), "new");
    EXPECT_EQ(in->read(), -1);
    // The number is saved while the stream is open, for use after close().
    int fd = in->fd();
    in->close();
    // fcntl returns -1 for a descriptor that is not open. Nothing is opened in between, so the
    // number cannot have been given out again.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closing releases the descriptor";
}

TEST(StreamFile, AFailedWriteIsReportedByFlushAndClose) {
    // Writing to this Linux device fails with ENOSPC, which gives a full disk without filling one.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    {
        jsem::BufferedOutputStream out(jsem::FileOutputStream::create("/dev/full"));
        out.write("abc"); // still buffered
        try {
            out.flush();
            ADD_FAILURE() << "flush succeeded";
        } catch (const jsem::IOError& e) {
            EXPECT_NE(e.message().value_or("").find("No space left on device"), std::string::npos)
                << e.message().value_or("");
        }
        // The failed flush leaves the stream open, so more bytes are accepted, and the error has
        // to come up again in close().
        out.write("def");
        EXPECT_THROW(out.close(), jsem::IOError);
    }
    {
        auto out = jsem::FileOutputStream::create("/dev/full");
        // With no buffer in between there is nothing to delay the error until a flush.
        EXPECT_THROW(out->write("x"), jsem::IOError) << "unbuffered: the write itself fails";
    }
}

// ---------------------------------------------------------------------------
// Standard handles, in a child process since closing them is for good

// Runs body in a child whose fd `target` is one end of a pipe (the parent
// keeps the other end), and returns the child's exit status. onParent works
// with the parent's end while the child runs.
int inChild(int target, const std::function<int()>& body, const std::function<void(int)>& onParent) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    // For target 0 the child reads, so it gets the read end. For an output handle it gets the
    // write end, and the parent holds the opposite one.
    int childEnd = target == 0 ? fds[0] : fds[1];
    int parentEnd = target == 0 ? fds[1] : fds[0];
    pid_t pid = fork();
    if (pid == 0) {
        ::close(parentEnd);
        // After this copy the original descriptor is closed, leaving target as the child's only
        // hold on that end. Otherwise closing target would not end the pipe.
        dup2(childEnd, target);
        ::close(childEnd);
        int status = 99;
        try {
            status = body();
        } catch (const std::exception&) {
            // A code of its own for an escaped exception, apart from the small numbers the bodies
            // return.
            status = 98;
        }
        // _exit skips static destructors, exit handlers and the flushing of stdio buffers copied
        // from the parent, so the child cannot print pending output twice or go on running the
        // remaining tests.
        _exit(status);
    }
    ::close(childEnd);
    // The parent has given up its copy of the child's end by now, as it would otherwise keep the
    // pipe open itself and never see its end. Its own end is closed before the wait, so a child
    // reading its input gets the end and can finish.
    onParent(parentEnd);
    ::close(parentEnd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status and counts as -1, which no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A failed expectation in the child would not reach the parent's results, so the child reports
// each step by its exit code: 1 for a write accepted after closing, 2 for a reused handle, 3 for
// an unreported print error.
TEST(StreamStandard, ClosingStandardOutputClosesTheHandleForGood) {
    // The child holds on until the parent has seen the end of its pipe, so
    // the end comes from close(), not from the child's exit.
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    std::string received;
    bool sawEnd = false;
    int status = inChild(
        1,
        [&] {
            ::close(hold[1]);
            // The child has dropped its own copy of the hold pipe's write end, without which its
            // read below would never see the end.
            auto out = jsem::standardOutputStream();
            out->write("hello");
            out->close();
            char c;
            // The read blocks until the parent closes its write end and then returns 0. It is
            // repeated only when a signal interrupts it.
            while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
            }
            auto again = jsem::standardOutputStream();
            try {
                again->write("x");
                return 1;
            } catch (const jsem::IOError&) {
            }
            // A file opened now must not take over the standard handle.
            auto file = jsem::FileOutputStream::create("/dev/null");
            // open() gives out the lowest free number, so a handle 1 left free would go to this
            // file and later console output would land in it.
            if (file->fd() == 1) return 2;
            auto console = jsem::PrintStream::standardOutput();
            console->print("y");
            // The print itself does not throw here; the failure is asked for through checkError.
            if (!console->checkError()) return 3;
            return 0;
        },
        [&](int fd) {
            ::close(hold[0]);
            char buf[64];
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                // The ten-second limit turns a handle that stays open into a failed expectation
                // instead of a hang.
                if (poll(&p, 1, 10000) <= 0) break; // the handle was never closed
                ssize_t k = ::read(fd, buf, sizeof buf);
                if (k <= 0) {
                    // 0 is the end of the pipe and a negative result an error, so only the first
                    // counts. The hold pipe is released after the loop, which keeps the child
                    // alive until the end has been seen.
                    sawEnd = k == 0;
                    break;
                }
                received.append(buf, static_cast<size_t>(k));
            }
            ::close(hold[1]);
        });
    EXPECT_TRUE(sawEnd) << "the pipe stayed open after close()";
    EXPECT_EQ(received, "hello");
    EXPECT_EQ(status, 0);
}

TEST(StreamStandard, StandardInputReadsTheProcessInput) {
    int status = inChild(
        0,
        [] {
            jsem::DataInputStream in(std::make_unique<jsem::BufferedInputStream>(jsem::standardInput()));
            // Takes four of the five bytes sent. The next readInt finds one byte and then the end,
            // since the parent closes the pipe after writing, and so must fail instead of waiting.
            if (in.readInt() != 0x01020304) return 1;
            try {
                in.readInt();
                return 2;
            } catch (const jsem::EndOfFile&) {
            }
            in.close();
            try {
                // A newly obtained input stream must fail as well, which shows that close()
                // reached the handle and not just the one stream object.
                jsem::standardInput()->read();
                return 3;
            } catch (const jsem::IOError&) {
            }
            return 0;
        },
        [](int fd) {
            const char data[] = {1, 2, 3, 4, 5};
            // The five bytes fit in the pipe's buffer, so this write does not wait for the child
            // to read.
            EXPECT_EQ(::write(fd, data, sizeof data), 5);
        });
    EXPECT_EQ(status, 0);
}

} // namespace
