// Stored tables: every cell kind survives the round trip, the file is a
// gzip member outside tools accept, and forged or broken files are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "jsem/Failure.hpp"
#include "support/BoundedChild.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"

using namespace zupkg::fund::csv2;
using testsupport::kindOf;
using testsupport::outcome;
using testsupport::TempDir;

namespace {

// The bit pattern of a real cell, so NaN and -0.0 are compared exactly.
uint64_t bitsOf(const jsem::ObjectRef& v) {
    double d = jsem::as<jsem::Double>(v).value();
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Bytes from hexadecimal text, gzipped by Python's gzip module.
void writeGzipped(const std::string& path, const std::string& hex) {
    auto r = testsupport::runPython(
        "import gzip, sys\nopen(sys.argv[2], 'wb').write(gzip.compress(bytes.fromhex(sys.argv[1])))\n",
        {hex, path});
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string hexOf(const std::string& text) {
    return testsupport::toHex(text);
}

// The serial form of a table up to its row count: stream header, version,
// the object tag and type name, the width and no comment.
std::string tableHead() {
    const std::string name = "zupkg.fund.csv2.ZuCsvImpl";
    std::string len = {static_cast<char>(name.size() >> 8), static_cast<char>(name.size() & 0xff)};
    return "aced0005"
           "01"
           "0a" +
           hexOf(len) + hexOf(name) +
           "00000003"
           "00";
}

} // namespace

TEST(CsvStorage, EveryCellKindComesBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ZuCsvImpl t;
    t.setBoolean(0, 0, true);
    t.setBoolean(1, 0, false);
    t.set(2, 0, jsem::box(int8_t{-128}));
    t.set(3, 0, jsem::box(int8_t{127}));
    t.set(4, 0, jsem::box(int16_t{-32768}));
    t.set(5, 0, jsem::box(int16_t{32767}));
    t.setInt(0, 1, std::numeric_limits<int32_t>::min());
    t.setInt(1, 1, std::numeric_limits<int32_t>::max());
    t.set(2, 1, jsem::box(std::numeric_limits<int64_t>::min()));
    t.set(3, 1, jsem::box(std::numeric_limits<int64_t>::max()));
    t.setFloat(4, 1, 1.5f);
    t.setFloat(5, 1, std::numeric_limits<float>::denorm_min());
    t.setDouble(0, 2, nan);
    t.setDouble(1, 2, -0.0);
    t.setDouble(2, 2, inf);
    t.setDouble(3, 2, -inf);
    t.setDouble(4, 2, 0.1);
    t.setString(0, 3, std::string("a, \"b\", c"));
    t.setString(1, 3, std::string("三角形 é ü 😀"));
    t.setString(2, 3, std::string(""));
    t.setString(4, 5, std::string("after an absent row"));
    t.addCmt(std::string("# first\n# 二行目\n"));

    TempDir dir;
    const std::string file = dir.file("t.ser");
    t.writeObject(file);
    auto r = testsupport::runCommand({"gzip", "-t", file});
    EXPECT_EQ(r.status, 0) << r.err;

    auto back = ZuCsvImpl::readObject(file);
    auto& b = dynamic_cast<ZuCsvImpl&>(*back);
    EXPECT_EQ(b.xsize(), t.xsize());
    ASSERT_EQ(b.ysize(), t.ysize());
    EXPECT_EQ(b.commentText(), "# first\n# 二行目\n");
    for (int32_t y = 0; y < t.ysize(); ++y) {
        if (y == 4) {
            EXPECT_EQ(outcome([&] { b.xsize(4); }), outcome([&] { t.xsize(4); }));
            continue;
        }
        ASSERT_EQ(b.xsize(y), t.xsize(y)) << y;
        for (int32_t x = 0; x < t.xsize(y); ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(kindOf(b.get(x, y)), kindOf(t.get(x, y)));
        }
    }
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(bitsOf(b.get(x, 2)), bitsOf(t.get(x, 2))) << x;
    EXPECT_EQ(b.toString(), t.toString());
}

TEST(CsvStorage, BrokenAndForgedFilesAreRefused) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string hex; // the bytes inside the gzip member
        const char* failure;
    };
    const Case cases[] = {
        // A row count of 2^31 - 1 with no rows behind it.
        {"forged row count", tableHead() + "7fffffff", "jsem.EndOfFile"},
        // One row claiming 2^31 - 1 cells, then one cell.
        {"forged cell count",
         tableHead() + "00000001"
                       "7fffffff"
                       "0400000001",
         "jsem.EndOfFile"},
        // A text claiming 2^31 - 1 bytes.
        {"forged text length",
         tableHead() + "00000001"
                       "00000001"
                       "087fffffff"
                       "41",
         "jsem.EndOfFile"},
        {"a count above the limit", tableHead() + "80000000", "jsem.CorruptStream"},
        {"wrong stream header",
         "aced0004"
         "01"
         "00",
         "jsem.CorruptStream"},
        {"unknown type",
         "aced0005"
         "01"
         "0a"
         "0005" +
             hexOf("a.b.C"),
         "jsem.ClassNotFound"},
        {"unknown tag",
         "aced0005"
         "01"
         "63",
         "jsem.CorruptStream"},
        {"truncated", tableHead().substr(0, 30), "jsem.EndOfFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("forged.ser");
        writeGzipped(file, c.hex);
        // In a child of bounded memory: a count is never taken at its word.
        long resident = 0;
        const std::string got = testsupport::inBoundedChild(
            [&] {
                ZuCsvImpl::readObject(file);
                return std::string("ok");
            },
            uint64_t{2} << 30, &resident);
        EXPECT_EQ(got.substr(0, got.find(':')), c.failure) << got;
        EXPECT_LT(resident, 400);
    }
    // Not gzip at all, and a gzip member cut short.
    testsupport::writeAll(dir.file("plain.ser"), "row,1\n");
    EXPECT_EQ(outcome([&] { ZuCsvImpl::readObject(dir.file("plain.ser")); }), "jsem.IOError");
    ZuCsvImpl t;
    t.setString(0, 0, std::string(5000, 'x'));
    t.writeObject(dir.file("whole.ser"));
    std::string bytes = testsupport::readAll(dir.file("whole.ser"));
    testsupport::writeAll(dir.file("cut.ser"), bytes.substr(0, bytes.size() - 9));
    // The object itself is whole there; only the member's end is missing.
    EXPECT_EQ(outcome([&] { ZuCsvImpl::readObject(dir.file("cut.ser")); }), "jsem.EndOfFile");
    bytes[bytes.size() - 6] ^= 0x20; // the length in the trailer
    testsupport::writeAll(dir.file("bad.ser"), bytes);
    EXPECT_EQ(outcome([&] { ZuCsvImpl::readObject(dir.file("bad.ser")); }), "jsem.IOError");
    EXPECT_EQ(outcome([&] { ZuCsvImpl::readObject(dir.file("missing.ser")); }), "jsem.FileNotFound");
}
