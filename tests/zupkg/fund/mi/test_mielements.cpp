// The extra elements of MI images: their byte layouts, reading back, the
// short reads of array elements and the table element's digits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/mi/ZuMIElement.hpp"

using namespace zupkg::fund::mi;
using testsupport::fromHex;
using testsupport::toHex;

namespace {

// The result starts with the length field. The key is not part of it, because writeElement leaves
// the key to its caller.
std::string written(const ZuMIElement& e) {
    return testsupport::dataBytes([&](jsem::DataOutputStream& out) { e.writeElement(out); });
}

// The data stream owns the memory stream below it, so the caller has one object to keep alive.
std::unique_ptr<jsem::DataInputStream> input(const std::string& bytes) {
    return std::make_unique<jsem::DataInputStream>(std::make_unique<jsem::MemoryInputStream>(bytes));
}

// An empty string gives an array that is present and has no bytes. That differs from a null array,
// which an element cannot write.
ZuBytes bytesOf(const std::string& s) {
    return std::make_shared<std::vector<int8_t>>(s.begin(), s.end());
}

} // namespace

TEST(MIElements, LayoutsAsWritten) {
    struct Case {
        const char* name;
        std::shared_ptr<ZuMIElement> element;
        const char* hex;
    };
    // This is a NaN with extra bits set in its low part. The writer puts out the one standard NaN,
    // 7ff8000000000000, so these bits do not reach the stream, while 1.0 is stored bit for bit.
    const double nanWithPayload = std::bit_cast<double>(uint64_t(0x7ff0000000000123));
    const Case cases[] = {
        {"empty bytes", std::make_shared<ZuMIByteArray>(int16_t(3), bytesOf("")), "00000000"},
        {"bytes", std::make_shared<ZuMIByteArray>(int16_t(3), bytesOf("ok")), "000000026f6b"},
        // Four bytes per value in the length field, two on the stream.
        {"shorts",
         std::make_shared<ZuMIShortArray>(
             int16_t(2000), std::make_shared<std::vector<int16_t>>(std::vector<int16_t>{1, -1, 300})),
         "0000000c0001ffff012c"},
        {"ints",
         std::make_shared<ZuMIIntArray>(5000,
                                        std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{1, -2})),
         "0000000800000001fffffffe"},
        {"doubles with a NaN payload",
         std::make_shared<ZuMIDoubleArray>(
             int16_t(2001), std::make_shared<std::vector<double>>(std::vector<double>{1.0, nanWithPayload})),
         "000000103ff00000000000007ff8000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toHex(written(*c.element)), c.hex) << c.name;
}

TEST(MIElements, ReadBackAndKeys) {
    ZuMIShortArray shorts(2000, std::make_shared<std::vector<int16_t>>(std::vector<int16_t>{1, -1, 300}));
    ZuMIShortArray again(2000, nullptr);
    // The length field says 12 for these three shorts. The reader has to divide by four as the
    // writer multiplied by four: dividing by two would ask for six values and run past the six
    // bytes of data.
    again.readElement(*input(written(shorts)));
    EXPECT_EQ(*again.getShorts(), (std::vector<int16_t>{1, -1, 300}));

    ZuMIByteArray empty(int16_t(3));
    // An element made from its key alone holds no array. Reading a length of zero gives it one,
    // which is present and empty.
    empty.readElement(*input(fromHex("00000000")));
    ASSERT_TRUE(empty.getBytes());
    EXPECT_TRUE(empty.getBytes()->empty());

    // Integer keys keep their low 16 bits.
    EXPECT_EQ(ZuMIIntArray(0x12345, nullptr).key(), 0x2345);
    // 70000 is 65536 + 4464, so the key that remains is 4464.
    EXPECT_EQ(ZuMIByteArray(70000, nullptr).key(), static_cast<int16_t>(70000));

    // Arrays are held, not copied.
    auto values = std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{7});
    ZuMIIntArray ints(5000, values);
    EXPECT_EQ(ints.getInts().get(), values.get());

    // The text form is the class name, the key and the content, joined by slashes. For bytes the
    // content is shown as characters.
    EXPECT_EQ(ZuMIByteArray(int16_t(3), bytesOf("ok")).toString(), "zupkg.fund.mi.ZuMIByteArray/3/ok");
}

TEST(MIElements, ArraysReadWholeValuesAndLeaveTheRest) {
    // A length of 10 gives two 32-bit values; the two bytes after them stay unread.
    auto in = input(fromHex("0000000a"
                            "00000001"
                            "00000002"
                            "abcd"
                            "ef"));
    ZuMIIntArray ints(5000, nullptr);
    ints.readElement(*in);
    EXPECT_EQ(*ints.getInts(), (std::vector<int32_t>{1, 2}));
    // The next byte is ab, the first of the two that did not fill a value. The reader does not
    // skip to the end that the length field announced.
    EXPECT_EQ(in->readUnsignedByte(), 0xab);

    // The length 0x11 is 17, and 17 / 8 gives two doubles of 16 bytes. The seventeenth byte, 01,
    // is left for the next read.
    auto in2 = input(fromHex("00000011") + std::string(16, '\0') + "\x01");
    ZuMIDoubleArray doubles(int16_t(2001), nullptr);
    doubles.readElement(*in2);
    EXPECT_EQ(doubles.getDoubles()->size(), 2u);
    EXPECT_EQ(in2->readUnsignedByte(), 1);
}

TEST(MIElements, FailuresOfLengthsAndMissingData) {
    // Each: a reader and the bytes it is given.
    struct Case {
        const char* name;
        std::string bytes;
        // Chooses the expected failure: NegativeSize for a length below zero, EndOfFile for data
        // that ends too early.
        bool negative;
    };
    const Case cases[] = {
        {"no length", "", false},
        {"half a length", fromHex("0000"), false},
        {"data cut short", fromHex("00000010616263"), false},
        {"huge length, little data", fromHex("7fffffff6162"), false},
        {"negative length", fromHex("ffffffff"), true},
    };
    // The readers are made anew for each case, so what one failed read leaves in an element cannot
    // affect the next. The huge length must also end as EndOfFile, so a reader may not fail on
    // memory for two gigabytes when two bytes are there.
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<ZuMIElement>> readers = {
            std::make_shared<ZuMIByteArray>(int16_t(3)),
            std::make_shared<ZuMIShortArray>(int16_t(2000), nullptr),
            std::make_shared<ZuMIIntArray>(int16_t(2000), nullptr),
            std::make_shared<ZuMIDoubleArray>(int16_t(2000), nullptr),
            std::make_shared<ZuMICsv>(int16_t(4931)),
        };
        for (auto& r : readers) {
            auto in = input(c.bytes);
            if (c.negative) {
                EXPECT_THROW(r->readElement(*in), jsem::NegativeSize) << c.name << " " << r->className();
            } else {
                EXPECT_THROW(r->readElement(*in), jsem::EndOfFile) << c.name << " " << r->className();
            }
        }
    }
    // Elements without data cannot be written or grown.
    EXPECT_THROW(written(ZuMIByteArray(int16_t(3))), jsem::NullReference);
    // Growing needs an array to start from. An element without one raises NullReference instead of
    // beginning with an empty array.
    EXPECT_THROW(ZuMIByteArray(int16_t(3)).addBytes({1}), jsem::NullReference);
    EXPECT_THROW(written(ZuMIIntArray(5000, nullptr)), jsem::NullReference);
    EXPECT_THROW(written(ZuMICsv(4931)), jsem::NullReference);
}

TEST(MIElements, ByteArrayGrowsAndReplaysAsAStream) {
    ZuMIByteArray e(int16_t(3), bytesOf("ab"));
    // Holding the old array across addBytes shows that growth makes a new one. Others who share
    // the old array keep seeing its two bytes.
    ZuBytes before = e.getBytes();
    e.addBytes({'c'});
    EXPECT_EQ(std::string(e.getBytes()->begin(), e.getBytes()->end()), "abc");
    EXPECT_EQ(before->size(), 2u) << "the held array is replaced, not changed";

    // A byte array kept for a key hands its element to a typed reader.
    ZuMIByteArray kept(int16_t(5000), bytesOf(fromHex("0000002a")));
    ZuMIIntArray typed(5000, nullptr);
    // The replayed stream begins with the length field, 00000004, followed by the held bytes, just
    // as writeElement puts them out. The typed reader therefore works as if it stood in the file,
    // and 2a is 42.
    typed.readElement(*kept.toDataInputStream());
    EXPECT_EQ(*typed.getInts(), (std::vector<int32_t>{42}));
}

TEST(MIElements, TableKeepsEveryDigitAndItsComment) {
    auto table = std::make_shared<zupkg::fund::csv2::ZuCsvImpl>();
    table->addCmt("# header\n");
    // The first index is the column and the second the row: (1, 0) is "name", the second cell of
    // the first line.
    table->setDouble(0, 0, 2.718281);
    table->setString(1, 0, "name");
    table->setInt(0, 1, -7);
    // The sum is not exactly 0.3, and it takes 17 digits to tell the two apart. A table that
    // rounded its numbers would fail the exact comparison after the read.
    table->setDouble(1, 1, 0.1 + 0.2);
    ZuMICsv element(4931, table);
    std::string bytes = written(element);
    EXPECT_EQ(bytes.substr(4), "# header\n2.718281,name\n-7,0.30000000000000004\n");
    // The length counts the comment too: 9 bytes of header, 14 of first row and 23 of second row
    // make 46, which is 2e.
    EXPECT_EQ(toHex(bytes.substr(0, 4)), "0000002e");

    ZuMICsv back(int16_t(4931));
    back.readElement(*input(bytes));
    ASSERT_TRUE(back.getCsv());
    // The read builds a table of its own, so the values below come from the bytes and not from the
    // table that was written.
    EXPECT_NE(back.getCsv().get(), table.get());
    EXPECT_EQ(back.getCsv()->getDouble(0, 0), 2.718281);
    EXPECT_EQ(back.getCsv()->getString(1, 0), "name");
    EXPECT_EQ(back.getCsv()->getInt(0, 1), -7);
    EXPECT_EQ(back.getCsv()->getDouble(1, 1), 0.1 + 0.2);
    // commentText is asked for on ZuCsvImpl, so the table has to be cast first. The assertion
    // stops the test before a null pointer would be used.
    auto* impl = dynamic_cast<zupkg::fund::csv2::ZuCsvImpl*>(back.getCsv().get());
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(impl->commentText(), "# header\n");
    EXPECT_EQ(element.toString(), "zupkg.fund.mi.ZuMICsv/4931/" + bytes.substr(4));
}
