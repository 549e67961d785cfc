// The Base64 byte-matrix record of the byte and bit kinds.
#include <gtest/gtest.h>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix1Impl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixBImpl.hpp"

using namespace zupkg::fund::mmatrix;
using testsupport::fromHex;
using testsupport::toHex;

namespace {
// The result is two 4-byte sizes, a 2-byte text length and the text, which is why the tests split
// it at byte 10.
std::string recordOf(const ZuMMatrixBImpl& m) {
    return testsupport::dataBytes([&](jsem::DataOutputStream& out) { m.writeBase64(out); });
}

void readRecord(ZuMMatrixBImpl& m, const std::string& bytes) {
    jsem::DataInputStream in(std::make_unique<jsem::MemoryInputStream>(bytes));
    m.readBase64(in);
}

// A record of the given sizes and text.
std::string record(const std::string& sizesHex, const std::string& text) {
    // sizesHex is eight bytes, rows then columns. The length goes high byte first and counts
    // blanks and line ends too; with only two bytes for it, text must stay below 65536 characters.
    std::string out = fromHex(sizesHex);
    out += static_cast<char>(text.size() >> 8);
    out += static_cast<char>(text.size() & 0xFF);
    return out + text;
}
} // namespace

TEST(Base64Record, SizesLengthAndLinesOfText) {
    const ZuMMatrixBImpl m(2, 3, {0, 1, 2, 3, 4, 5});
    const std::string bytes = recordOf(m);
    // The length is 9: six bytes make eight Base64 characters, and the line end counts as well.
    EXPECT_EQ(toHex(bytes.substr(0, 10)), "00000002000000030009");
    EXPECT_EQ(bytes.substr(10), "AAECAwQF\n");

    // 57 bytes make each line of 76 characters, every line ending in the separator.
    ZuMMatrixBImpl wide(2, 40);
    // 80 bytes of 0xFF. The first 57 fill one line; of the other 23, 21 make 28 slashes and the
    // last two make "//8=", hence 30 slashes before the 8.
    wide.fillValue(-1);
    const std::string text = recordOf(wide).substr(10);
    EXPECT_EQ(text, std::string(76, '/') + "\n" + std::string(30, '/') + "8=\n");
}

TEST(Base64Record, RoundTripsAndDropsBlanksInTheText) {
    ZuMMatrixBImpl m(3, 2, {-128, 127, 0, 1, -1, 64});
    ZuMMatrixBImpl back;
    readRecord(back, recordOf(m));
    EXPECT_EQ(back.toLineString(), m.toLineString());

    // Blanks, tabs and line ends inside the text are dropped; bytes beyond rows x columns ignored.
    ZuMMatrixBImpl spaced;
    // Without the blanks the text is AAECAwQF, the bytes 0 to 5, of which a 1 x 2 matrix takes the
    // first two.
    readRecord(spaced, record("0000000100000002", " AA\tEC\r\nAw QF\n"));
    EXPECT_EQ(spaced.toLineString(), "1 2 0.0000 1.0000");
}

TEST(Base64Record, ATextTooLongForTheRecordWritesNothing) {
    // 60000 bytes make 80000 characters even before line ends, more than the 65535 a two-byte
    // length can state.
    ZuMMatrixBImpl m(1, 60000);
    auto bytes = std::make_unique<jsem::MemoryOutputStream>();
    // Taken before the stream assumes ownership of the buffer, and valid only as long as out
    // lives.
    jsem::MemoryOutputStream* raw = bytes.get();
    jsem::DataOutputStream out(std::move(bytes));
    EXPECT_THROW(m.writeBase64(out), jsem::IOError);
    // Flushed first, so that an empty buffer proves that not even the sizes were written.
    out.flush();
    EXPECT_EQ(raw->bytes(), "");
    // The largest that fits: 851 full lines and one of 3 bytes, 65532 characters.
    EXPECT_EQ(recordOf(ZuMMatrixBImpl(1, 48510)).size(), 10u + 65532);
    // One byte more needs another group of four characters: 65536, just past the limit.
    ZuMMatrixBImpl over(1, 48511);
    EXPECT_THROW(recordOf(over), jsem::IOError);
}

TEST(Base64Record, BadRecordsLeaveTheMatrixAsItWas) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string good = record("0000000200000003", "AAECAwQF\n");
    // The cuts fall before the sizes, inside the two-byte length, and after 4 of the 9 text
    // characters.
    const Case endOfFile[] = {
        {"no bytes", ""},
        {"no length", good.substr(0, 9)},
        {"a short text", good.substr(0, 14)},
    };
    const Case badText[] = {
        {"a character outside the alphabet", record("0000000100000001", "AA*A\n")},
        {"a length that is no multiple of 4", record("0000000100000001", "AAA\n")},
    };
    // The text decodes to 6 bytes, while 2 x 4 needs 8.
    const Case badSizes[] = {
        {"fewer bytes than rows x columns", record("0000000200000004", "AAECAwQF\n")},
        {"negative rows", record("ffffffff00000002", "AAEC\n")},
    };
    // EXPECT_THROW needs its exception type at compile time, so each group passes its own lambda.
    // The matrix starts with 7 and 8 to make any change by a failed read visible.
    auto check = [](const Case& c, auto expectThrow) {
        ZuMMatrixBImpl m(1, 2, {7, 8});
        expectThrow(m, c.bytes);
        EXPECT_EQ(m.toLineString(), "1 2 7.0000 8.0000") << c.what;
    };
    for (const Case& c : endOfFile)
        check(c, [&](ZuMMatrixBImpl& m, const std::string& b) {
            EXPECT_THROW(readRecord(m, b), jsem::EndOfFile) << c.what;
        });
    for (const Case& c : badText)
        check(c, [&](ZuMMatrixBImpl& m, const std::string& b) {
            EXPECT_THROW(readRecord(m, b), jsem::InvalidArgument) << c.what;
        });
    for (const Case& c : badSizes)
        check(c, [&](ZuMMatrixBImpl& m, const std::string& b) {
            EXPECT_THROW(readRecord(m, b), ZuMMatrixException) << c.what;
        });
}

TEST(Base64Record, ABitMatrixRecordsItsByteColumns) {
    ZuMMatrix1Impl m(2, 16);
    // Bit 15 is the top bit of the row's second byte, and bit 0 the lowest of the first, so the
    // four bytes are 00 80 01 00.
    m.setValue(0, 15, 1);
    m.setValue(1, 0, 1);
    const std::string bytes = recordOf(m);
    EXPECT_EQ(toHex(bytes.substr(0, 8)), "0000000200000002");
    EXPECT_EQ(bytes.substr(10), "AIABAA==\n");
    // Read back into a bit matrix, 2 columns make 1 byte per row: too small for the record.
    ZuMMatrix1Impl back(1, 8);
    back.setValue(0, 3, 1);
    EXPECT_THROW(readRecord(back, bytes), ZuMMatrixException);
    EXPECT_EQ(back.isize(), 1);
    // Bit 3 reads as its weight, 8, and is still set after the refused read.
    EXPECT_EQ(back.getValue(0, 3), 8);
    // A byte matrix takes it whole.
    ZuMMatrixBImpl bytesBack;
    readRecord(bytesBack, bytes);
    // The byte 0x80 is signed here and reads -128.
    EXPECT_EQ(bytesBack.toLineString(), "2 2 0.0000 -128.00 1.0000 0.0000");
}
