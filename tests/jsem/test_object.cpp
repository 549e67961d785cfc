// Boxed values, failures, serialisation, temporary files and the date text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <regex>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Object.hpp"
#include "jsem/Process.hpp"
#include "jsem/RandomAccessFile.hpp"
#include "jsem/Serial.hpp"
#include "support/TestSupport.hpp"

using namespace jsem;

// Rows are compared one way only, a against b. An unequal row says nothing about hash codes,
// because two different values may share one.
TEST(BoxedValues, EqualityIsKindAndValueWithRealsByBits) {
    struct Case {
        ObjectRef a, b;
        bool equal;
    } cases[] = {
        {box(int8_t{5}), box(int8_t{5}), true},
        {box(int8_t{5}), box(int16_t{5}), false}, // kinds differ
        {box(int32_t{70000}), box(int32_t{70000}), true},
        {box(int64_t{5}), box(int32_t{5}), false},
        {box(std::nan("")), box(-std::nan("")), true}, // every NaN is the same value
        {box(0.0), box(-0.0), false},
        {box(1.5f), box(1.5), false},
        {box(1.5f), box(1.5f), true},
        {box(std::string("ab")), box(std::string("ab")), true},
        {box(true), box(true), true},
        {box(true), box(std::string("true")), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a->equals(*c.b), c.equal) << c.a->toString() << " vs " << c.b->toString();
        // Equal values have to hash alike, or a hash table would look for the second one in the
        // wrong bucket.
        if (c.equal) {
            EXPECT_EQ(c.a->hashCode(), c.b->hashCode());
        }
    }
}

// The numbers are fixed results, so a change of hash algorithm fails here even if equality still
// holds.
TEST(BoxedValues, PlatformHashCodesAndTexts) {
    EXPECT_EQ(box(true)->hashCode(), 1231);
    EXPECT_EQ(box(false)->hashCode(), 1237);
    // The high and low halves are folded together: 1 << 32 has 1 above and 0 below, which gives 1.
    // Plain truncation to 32 bits would give 0.
    EXPECT_EQ(box(int64_t{1} << 32)->hashCode(), 1);
    // Base 31 over the characters: 97 * 961 + 98 * 31 + 99 = 96354.
    EXPECT_EQ(box(std::string("abc"))->hashCode(), 96354);
    // U+1F600 is two UTF-16 units; the hash runs over the units.
    EXPECT_EQ(box(std::string("\xF0\x9F\x98\x80"))->hashCode(), 0xD83D * 31 + 0xDE00);
    // The bits of 1.0 are 0x3FF0000000000000; the low half is zero, so folding leaves 0x3FF00000,
    // which is 1072693248.
    EXPECT_EQ(box(1.0)->hashCode(), 1072693248);
    EXPECT_EQ(box(int16_t{-300})->toString(), "-300");
    EXPECT_EQ(box(2.5)->toString(), "2.5");
    // The text must be worked out at float precision: widened to double, 1.1f is about
    // 1.10000002384, and those extra digits would show.
    EXPECT_EQ(box(1.1f)->toString(), "1.1");
    EXPECT_EQ(box(int8_t{1})->className(), "jsem.Byte");
}

// Access does not convert: an Integer asked for as a Double raises even though 7 fits. An empty
// reference raises its own kind of failure, so callers can tell the two apart.
TEST(BoxedValues, TypedAccessRaisesOnNoneAndOtherKinds) {
    ObjectRef v = box(int32_t{7});
    EXPECT_EQ(as<Integer>(v).value(), 7);
    EXPECT_THROW(as<Double>(v), TypeMismatch);
    EXPECT_THROW(as<Integer>(nullptr), NullReference);
}

// This is a total order, unlike the built-in < on doubles: negative zero comes before zero and NaN
// comes after infinity. That agrees with equality, which also keeps the zeros apart.
TEST(BoxedValues, OrderingFollowsThePlatform) {
    EXPECT_LT(box(-0.0)->compareTo(*box(0.0)), 0);
    EXPECT_GT(box(std::nan(""))->compareTo(*box(std::numeric_limits<double>::infinity())), 0);
    // UTF-16 order: U+FF61 sorts above U+1F600 (a surrogate pair starts with 0xD83D).
    EXPECT_GT(box(std::string("\xEF\xBD\xA1"))->compareTo(*box(std::string("\xF0\x9F\x98\x80"))), 0);
    // Both sides stand for one, yet values of different kinds have no order and are not converted
    // to a common type.
    EXPECT_THROW(box(int32_t{1})->compareTo(*box(1.0)), TypeMismatch);
}

TEST(Failures, TextFormsAndCauses) {
    FileNotFound plain;
    EXPECT_EQ(plain.toString(), "jsem.FileNotFound");
    // The message is optional, so a failure without one differs from a failure with an empty text;
    // the text form is then the type name alone, with no colon.
    EXPECT_FALSE(plain.message().has_value());
    IOError withMessage("disk full");
    EXPECT_EQ(std::string(withMessage.what()), "jsem.IOError: disk full");
    // Given only a cause, the new failure takes the cause's whole text form as its message, which
    // is why two type names appear in the line below.
    InvalidArgument caused(causeOf(withMessage));
    EXPECT_EQ(caused.toString(), "jsem.InvalidArgument: jsem.IOError: disk full");
    ASSERT_TRUE(caused.cause());
    EXPECT_EQ(caused.cause()->typeName(), std::string("jsem.IOError"));

    // A caught failure kept by its base type re-raises as its own kind.
    std::shared_ptr<const Failure> kept = withMessage.clone();
    // A plain throw of *kept would copy only the Failure part and lose the kind; raise() has to
    // throw the object's own type for this check to pass.
    EXPECT_THROW(kept->raise(), IOError);
    // The kinds keep their family.
    EXPECT_THROW(throw EndOfFile(), IOError);
    EXPECT_THROW(throw NumberFormatError("x"), InvalidArgument);
}

TEST(Failures, StackTraceTextListsFramesAndCauses) {
    IOError inner("inner");
    Failure outer(std::string("outer"), causeOf(inner));
    std::string text = outer.stackTraceText();
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test: the failure's own text must be the first line of the trace.
    EXPECT_EQ(text.rfind("jsem.Failure: outer\n", 0), 0u);
    EXPECT_NE(text.find("\tat "), std::string::npos);
    EXPECT_NE(text.find("Caused by: jsem.IOError: inner\n"), std::string::npos);
}

namespace tracetest {
// Set while failureMadeHere() runs, so it holds a useful value only after that call.
int madeLine = 0;
// Inlining could remove this function's own frame from the trace, and the test below looks for
// that frame by name.
[[gnu::noinline]] IOError failureMadeHere() {
    // The + 1 names the construction on the next line. Keep the two adjacent: a line put between
    // them would make the expected source position wrong.
    madeLine = __LINE__ + 1;
    IOError made("made here");
    return made;
}
} // namespace tracetest

// A frame reads as the function's own name, and its source line where the
// program has debug information.
TEST(Failures, StackFramesNameTheirFunctionsAndLines) {
    const std::string text = tracetest::failureMadeHere().stackTraceText();
    const std::vector<std::string> lines = testsupport::linesOf(text);
    const auto frame = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("\tat tracetest::failureMadeHere()", 0) == 0;
    });
    ASSERT_NE(frame, lines.end()) << text;
    // The function name is checked in every build, the source position only where this macro is
    // non-zero.
    if (ZU_TEST_DEBUG_INFO) {
        // Comparing just the end of the frame leaves the folder the sources were built in open.
        EXPECT_TRUE(
            frame->ends_with("/tests/jsem/test_object.cpp:" + std::to_string(tracetest::madeLine) + ")"))
            << *frame;
    }
    // TEST builds a class name from the suite and test names and runs its TestBody(), so renaming
    // this test means changing the text searched for here.
    const auto test = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Failures_StackFramesNameTheirFunctionsAndLines_Test::TestBody()") !=
               std::string::npos;
    });
    EXPECT_NE(test, lines.end()) << text;
}

// A standard exception becomes a Failure: bad_alloc has a kind of its own, while length_error
// arrives as an InternalError that keeps the what() text as its message.
TEST(Failures, OtherExceptionsGetPlatformNames) {
    EXPECT_EQ(std::string(asFailure(std::bad_alloc())->typeName()), "jsem.OutOfMemoryError");
    EXPECT_EQ(asFailure(std::length_error("too long"))->toString(), "jsem.InternalError: too long");
}

namespace {
// Writes one value as a complete stream. The raw pointer is taken before ownership moves into out
// and stays good only while out lives, so the bytes are handed back as a string of their own.
std::string serialise(const ObjectRef& v) {
    MemoryOutputStream* mem;
    auto owned = std::make_unique<MemoryOutputStream>();
    mem = owned.get();
    DataOutputStream out(std::move(owned));
    SerialWriter w(out);
    w.begin();
    w.writeValue(v);
    // Anything out still holds has to reach the memory stream before its bytes are read.
    out.flush();
    return mem->bytes();
}

// The counterpart of serialise(): begin() has to consume the opening of the stream before a value
// can be read. Failures pass straight to the caller, which the tests on damaged streams rely on.
ObjectRef deserialise(const std::string& bytes) {
    DataInputStream in(std::make_unique<MemoryInputStream>(bytes));
    SerialReader r(in);
    r.begin();
    return r.readValue();
}
} // namespace

TEST(Serial, RoundTripsEveryValueKind) {
    // The text has a zero byte inside, so it is boxed with its size, less the terminator; built
    // from the bare pointer it would end at "with ".
    static const char kMixed[] = "日本語 \xF0\x9F\x98\x80 with \0 inside";
    std::vector<ObjectRef> values = {nullptr,
                                     box(true),
                                     box(int8_t{-128}),
                                     box(int16_t{-32768}),
                                     box(int32_t{std::numeric_limits<int32_t>::min()}),
                                     box(int64_t{std::numeric_limits<int64_t>::max()}),
                                     box(-0.0f),
                                     box(std::nan("")),
                                     box(1e-300),
                                     box(std::string("")),
                                     box(std::string(kMixed, sizeof kMixed - 1))};
    for (const auto& v : values) {
        ObjectRef back = deserialise(serialise(v));
        EXPECT_TRUE(sameValue(v, back)) << textOf(v);
        // The first value in the list is null, which has no class to compare but must still
        // survive the trip.
        if (v) {
            EXPECT_EQ(v->className(), back->className());
        }
    }
}

TEST(Serial, HostileOrTruncatedStreamsFailCleanly) {
    std::string good = serialise(box(std::string("hello")));
    // Tries each proper prefix, from no bytes at all to one byte short. EndOfFile passes too,
    // since it belongs to the IOError family.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_THROW(deserialise(good.substr(0, cut)), IOError) << "cut at " << cut;
    }
    // A text that claims four gigabytes but holds nothing.
    std::string huge = std::string("\x01\x08\x7f\xff\xff\xff", 6);
    // The kind matters: std::bad_alloc, from trying to hold the claimed length, would fail this
    // check.
    EXPECT_THROW(deserialise(huge), EndOfFile);
    EXPECT_THROW(deserialise(std::string("\x01\x63", 2)), CorruptStream);         // unknown tag
    EXPECT_THROW(deserialise(std::string("\x02\x00", 2)), CorruptStream);         // unknown version
    EXPECT_THROW(deserialise(std::string("\x01\x09\0\0\0\0", 6)), CorruptStream); // reference to nothing
    // Version 01, tag 0a and a two-byte name length of 9, the size of "evil.Type". The explicit 4
    // keeps the zero byte, and the name is a separate literal because its "e" would otherwise be
    // read as part of the \x09 escape.
    std::string unknownType = std::string("\x01\x0a\x00\x09", 4) + "evil.Type";
    EXPECT_THROW(deserialise(unknownType), ClassNotFound);
    // The length of 1 is honest and its one byte is present, so the failure comes from ff, which
    // never occurs in UTF-8, and not from a stream that ends early.
    std::string badUtf8 = std::string("\x01\x08\0\0\0\x01\xff", 7);
    EXPECT_THROW(deserialise(badUtf8), CorruptStream);
}

TEST(Serial, ValuesBoxedForTheWriteAndFreedStayDistinct) {
    // Each value lives only for its own write, so the next one may be made at
    // the same address; none may be written as a reference to an earlier one.
    auto owned = std::make_unique<MemoryOutputStream>();
    MemoryOutputStream* mem = owned.get();
    DataOutputStream out(std::move(owned));
    SerialWriter w(out);
    w.begin();
    const int kCount = 200;
    for (int i = 0; i < kCount; ++i)
        w.writeValue(box(0.5 + i));
    // A value held elsewhere (here twice) and written twice is still written once.
    ObjectRef shared = box(std::string("shared"));
    // Not read again; it is there to give the text a second owner during both writes.
    const ObjectRef alsoHeld = shared;
    w.writeValue(shared);
    w.writeValue(shared);
    out.flush();

    DataInputStream in(std::make_unique<MemoryInputStream>(mem->bytes()));
    SerialReader r(in);
    r.begin();
    for (int i = 0; i < kCount; ++i) {
        ObjectRef back = r.readValue();
        ASSERT_TRUE(back);
        EXPECT_EQ(as<Double>(back).value(), 0.5 + i) << "value " << i;
    }
    ObjectRef first = r.readValue();
    ObjectRef second = r.readValue();
    EXPECT_EQ(as<String>(first).value(), "shared");
    // Compares the references, not the texts: two separate strings that both say "shared" would
    // fail here.
    EXPECT_EQ(first, second);
}

// The refusal comes while writing, so the caller learns of it before any reader meets the stream.
TEST(Serial, ObjectsThatAreNotSerialisableAreRefused) {
    class Plain : public Object {};
    EXPECT_THROW(serialise(std::make_shared<Plain>()), InvalidArgument);
}

TEST(Process, TempFilesAreNewOwnerOnlyAndRegistered) {
    // Both calls use the same prefix and suffix, so the difference between the paths must come
    // from createTempFile itself.
    TempFile a = createTempFile("TMP", ".tmp");
    TempFile b = createTempFile("TMP", ".tmp");
    EXPECT_NE(a.path, b.path);
    struct stat st;
    ASSERT_EQ(::stat(a.path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    ::close(a.fd);
    ::close(b.fd);
    deleteRegisteredFiles();
    EXPECT_NE(::access(a.path.c_str(), F_OK), 0);
    EXPECT_NE(::access(b.path.c_str(), F_OK), 0);
}

TEST(Process, ExitDeletesRegisteredFilesAndFlushes) {
    testsupport::TempDir dir;
    // EXPECT_EXIT runs its block in a child process, whose variables the parent never sees. The
    // child therefore leaves the temporary file's path in this file, and the parent reads it back
    // afterwards.
    std::string kept = dir.file("marker");
    EXPECT_EXIT(
        {
            TempFile t = createTempFile("TMP", ".tmp");
            testsupport::writeAll(kept, t.path);
            exitProcess(3);
        },
        ::testing::ExitedWithCode(3), "");
    std::string tempPath = testsupport::readAll(kept);
    EXPECT_NE(::access(tempPath.c_str(), F_OK), 0) << tempPath;
}

TEST(Process, DateTextHasEnglishNamesWhateverTheLocale) {
    // 2026-12-21 19:39:17 UTC, read in UTC.
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the TZ value just set; the setting is process-wide.
    tzset();
    auto when = std::chrono::system_clock::from_time_t(1797881957);
    EXPECT_EQ(dateText(when), "Mon Dec 21 19:39:17 UTC 2026");
    // Called without an argument there is no fixed time to compare with, so only the shape is
    // checked; the zone may be any run of non-blanks.
    EXPECT_TRUE(std::regex_match(
        dateText(), std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\S+ \\d{4}")));
}

TEST(Process, MonitorWaitNeedsTheMonitor) {
    Monitor m;
    EXPECT_THROW(m.wait(1), IllegalMonitorState);
    m.lock();
    m.lock(); // re-entrant
    auto start = std::chrono::steady_clock::now();
    m.wait(20);
    // The bound is below the 20 ms asked for, so a wake-up that is slightly early by this clock
    // still passes.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
    // The wait has to hand the monitor back to the waiting thread. It was locked twice, so two
    // unlocks follow before it counts as free.
    EXPECT_TRUE(m.heldByCurrentThread());
    m.unlock();
    m.unlock();
    EXPECT_FALSE(m.heldByCurrentThread());
}

TEST(RandomAccess, BigEndianValuesAnywhere) {
    testsupport::TempDir dir;
    RandomAccessFile f(dir.file("ra.bin"), "rw");
    // Starts writing past the end of a new file; the eight bytes skipped must read as zeros, as
    // checked further down.
    f.seek(8);
    f.writeInt(-2);
    f.writeDouble(-0.1);
    f.writeFloat(std::nanf(""));
    // 8 skipped + 4 for the int + 8 for the double + 4 for the float = 24.
    EXPECT_EQ(f.length(), 24);
    f.seek(8);
    EXPECT_EQ(f.readInt(), -2);
    EXPECT_EQ(f.readDouble(), -0.1);
    f.close();
    std::string bytes = testsupport::readAll(dir.file("ra.bin"));
    // Most significant byte first: fffffffe is -2, bfb999999999999a is -0.1 and 7fc00000 is the
    // NaN.
    EXPECT_EQ(testsupport::toHex(bytes.substr(8)), "fffffffebfb999999999999a7fc00000");
    EXPECT_EQ(bytes.substr(0, 8), std::string(8, '\0'));
    RandomAccessFile r(dir.file("ra.bin"), "r");
    // Leaves 4 of the 24 bytes, half of what readLong() needs.
    r.seek(20);
    EXPECT_THROW(r.readLong(), EndOfFile);
    EXPECT_THROW(r.writeInt(1), IOError);
    EXPECT_THROW(RandomAccessFile(dir.file("ra.bin"), "w"), InvalidArgument);
}
