// The binary matrix file: its exact bytes, the round trip through every
// kind, the path forms, and refusal of truncated or mis-sized files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MatrixTestSupport.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/StreamSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix1Impl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixBImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixHImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

using namespace zupkg::fund::mmatrix;
using testsupport::fileOf;
using testsupport::fromHex;
using testsupport::readFile;
using testsupport::toHex;

namespace {} // namespace

TEST(MatrixFile, IsBigEndianSizesThenRowsOfDoubles) {
    const ZuMMatrixImpl m(2, 3, {1, 2, 3, 4, 5, 6});
    const std::string bytes = fileOf(m);
    // Two 4-byte sizes and six 8-byte elements: 8 + 48 = 56.
    EXPECT_EQ(bytes.size(), 56u);
    EXPECT_EQ(toHex(bytes), "00000002"
                            "00000003"
                            "3ff0000000000000"
                            "4000000000000000"
                            "4008000000000000"
                            "4010000000000000"
                            "4014000000000000"
                            "4018000000000000");
}

TEST(MatrixFile, WritesEveryNaNAsOnePatternAndKeepsSignedZerosAndInfinities) {
    ZuMMatrixImpl m(1, 4);
    // A NaN with its sign bit set. It and the signalling pattern in column 3 both have to come out
    // as 7ff8000000000000, so equal matrices give equal files whatever NaN they hold.
    m.setValue(0, 0, -std::numeric_limits<double>::quiet_NaN());
    m.setValue(0, 1, -0.0);
    m.setValue(0, 2, -std::numeric_limits<double>::infinity());
    m.setValue(0, 3, std::bit_cast<double>(uint64_t{0x7FF0000000000001}));
    EXPECT_EQ(toHex(fileOf(m)), "00000001"
                                "00000004"
                                "7ff8000000000000"
                                "8000000000000000"
                                "fff0000000000000"
                                "7ff8000000000000");
}

TEST(MatrixFile, WidensEachKindsElements) {
    // Written from the kind's getValue: a byte matrix writes whole numbers.
    const ZuMMatrixBImpl b(1, 2, {-1.5, 200});
    // -1.5 is stored as -1 and 200 as -56, and these stored values are what gets widened to
    // doubles.
    EXPECT_EQ(toHex(fileOf(b)), "0000000100000002bff0000000000000c04c000000000000");
    // The bit kind covers its jsize() byte columns as bit columns (bits 0 and 1 here).
    ZuMMatrix1Impl bits(1, 16);
    bits.setValue(0, 1, 1);
    bits.setValue(0, 9, 1);
    // The file gets two elements: bit 0 reads 0, and bit 1 reads its weight, 2. Bit 9 lies beyond
    // the columns covered and is lost.
    EXPECT_EQ(toHex(fileOf(bits)), "00000001000000020000000000000000"
                                   "4000000000000000");
}

TEST(MatrixFile, ReadsAFixtureThroughEachKindsRule) {
    const std::string bytes =
        testsupport::readAll(testsupport::dataPath("zupkg/fund/mmatrix/m2x3.bin").string());
    struct Case {
        std::shared_ptr<ZuAbstMMatrix> m;
        const char* text;
    };
    // Each matrix starts empty and takes its size from the file. The last element prints as 12346
    // in five digits but truncates to 12345, which is 0x3039, so the byte kind keeps 0x39 = 57.
    // The byte kind also loses the sign of -0.0.
    const Case cases[] = {
        {std::make_shared<ZuMMatrixImpl>(), "2 3 1.5000 -2.0000 0.10000 0.0000 -0.0000 12346"},
        {std::make_shared<ZuMMatrixFImpl>(), "2 3 1.5000 -2.0000 0.10000 0.0000 -0.0000 12346"},
        {std::make_shared<ZuMMatrixBImpl>(), "2 3 1.0000 -2.0000 0.0000 0.0000 0.0000 57.000"},
        {std::make_shared<ZuLargeSparseMMatrixSF>(), "2 3 1.5000 -2.0000 0.10000 0.0000 -0.0000 12346"},
    };
    for (const Case& c : cases) {
        readFile(*c.m, bytes);
        EXPECT_EQ(c.m->toLineString(), c.text) << c.m->className();
    }
    ZuMMatrixImpl m;
    auto in = zupkg::fund::io::ZuIOMacro::newDIStreamForPath(
        testsupport::dataPath("zupkg/fund/mmatrix/m2x3.bin").string());
    m.read(*in);
    EXPECT_EQ(m.getValue(0, 2), static_cast<double>(0.1f));
    // The stream is at its end: the read took the sizes and elements and left nothing over.
    EXPECT_EQ(in->read(), -1);
}

TEST(MatrixFile, RoundTripsEveryKind) {
    matrixtest::QuietDebug quiet;
    for (const auto& k : matrixtest::allKinds()) {
        if (k.name == "ZuMMatrix1Impl") continue; // its column count is its byte count
        auto m = k.make(3, 4);
        matrixtest::fillSample(*m, 7);
        // NaN where the kind holds it (half codes have none).
        if (k.name.find("Half") == std::string::npos && k.name != "ZuMMatrixHImpl")
            m->setValue(2, 3, std::numeric_limits<double>::quiet_NaN());
        // Starts with another size, so the read must replace the storage and not just fill it.
        auto back = k.make(1, 1);
        readFile(*back, fileOf(*m));
        EXPECT_TRUE(matrixtest::sameElements(*m, *back)) << k.name;
    }
}

TEST(MatrixFile, ABitMatrixComesBackWithItsByteColumnsAsBits) {
    ZuMMatrix1Impl m(2, 16);
    m.fillValue(1);
    // Bit 9 is in the second byte, outside the two bit columns the file holds. Only bits 0 and 1
    // of each row come back, giving the byte 3.
    m.setValue(1, 9, 1);
    ZuMMatrix1Impl back(1, 1);
    readFile(back, fileOf(m));
    EXPECT_EQ(back.isize(), 2);
    // The file states 2 columns, which are taken as bits here and fit in one byte.
    EXPECT_EQ(back.jsize(), 1);
    EXPECT_EQ(back.getByteValue(0, 0), 3);
    EXPECT_EQ(back.getByteValue(1, 0), 3);
}

TEST(MatrixFile, GzipAndPathStreams) {
    testsupport::TempDir dir;
    const ZuMMatrixFImpl m(2, 3, {1, 2, 3, 4, 5, 6.5});
    for (const char* name : {"m.bin", "m.bin.gz"}) {
        const std::string path = dir.file(name);
        m.write(zupkg::fund::io::Path(path));
        const std::string bytes = testsupport::readAll(path);
        // The file name's ending selects compression. Only the gzip signature is compared, as
        // compressed bytes may differ between encoders; the read below checks the contents.
        if (std::string(name).ends_with(".gz")) {
            EXPECT_EQ(toHex(bytes.substr(0, 2)), "1f8b");
        } else {
            EXPECT_EQ(bytes, fileOf(m));
        }
        ZuMMatrixImpl back;
        auto in = zupkg::fund::io::ZuIOMacro::newDIStreamForPath(path);
        back.read(*in);
        EXPECT_TRUE(matrixtest::sameElements(m, back)) << name;
    }
}

TEST(MatrixFile, TruncatedOrMisSizedFilesLeaveTheMatrixAsItWas) {
    const std::string good = fileOf(ZuMMatrixImpl(2, 3, {1, 2, 3, 4, 5, 6}));
    struct Case {
        const char* what;
        std::string bytes;
        bool endOfFile;
    };
    // The good file has 56 bytes, so 48 drops the last element whole and 53 cuts into it. 0xb504
    // is 46340, whose square still fits in 32 bits, so that file fails for want of elements. -2
    // times -3 is a valid count of 6, so the signs must be checked before the product.
    const Case cases[] = {
        {"no bytes", "", true},
        {"half a size", good.substr(0, 6), true},
        {"a missing element", good.substr(0, 48), true},
        {"a cut element", good.substr(0, 53), true},
        {"sizes claiming far more than follows", fromHex("0000b5040000b504") + good.substr(8), true},
        {"negative rows", fromHex("ffffffff00000003"), false},
        {"negative sizes of a positive count", fromHex("fffffffefffffffd"), false},
        {"more elements than any storage holds", fromHex("0001000000010000"), false},
    };
    for (const Case& c : cases) {
        ZuMMatrixFImpl m(1, 2, {7, 8});
        // Files that end too early and files with impossible sizes fail with different types, so a
        // caller can tell them apart.
        if (c.endOfFile) {
            EXPECT_THROW(readFile(m, c.bytes), jsem::EndOfFile) << c.what;
        } else {
            EXPECT_THROW(readFile(m, c.bytes), ZuMMatrixException) << c.what;
        }
        // A read must not touch the old contents until the whole file has proved good, even when
        // the failure comes at the last element.
        EXPECT_EQ(m.toLineString(), "1 2 7.0000 8.0000") << c.what;
    }
}
