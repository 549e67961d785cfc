// The CSV table: reading, typed cells, editing, writing and storage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"

using namespace zupkg::fund::csv2;
using jsem::ObjectRef;
using testsupport::kindOf;
using testsupport::TempDir;

namespace {

// Every row as "kind;kind;...|", absent rows as "absent|".
std::string dump(const ZuCsvImpl& t) {
    std::string out;
    for (int32_t y = 0; y < t.ysize(); ++y) {
        if (!t.get(0, y) && t.ysize() > y) {
            try {
                t.xsize(y);
            } catch (const jsem::NullReference&) {
                out += "absent|";
                continue;
            }
        }
        for (int32_t x = 0; x < t.xsize(y); ++x)
            out += kindOf(t.get(x, y)) + ";";
        out += "|";
    }
    return out;
}

ZuCsvImpl readText(const std::string& text, bool comma = true) {
    TempDir dir;
    std::string f = dir.file("t.csv");
    testsupport::writeAll(f, text);
    ZuCsvImpl t;
    if (comma)
        t.readCommaSeparatedCsv(f);
    else
        t.readSpaceSeparatedCsv(f);
    return t;
}
} // namespace

TEST(CsvRead, LinesAndCells) {
    struct Case {
        const char* text;
        const char* rows;
        int32_t xsize;
    } cases[] = {
        {"a, b ,,c,\n", "Ta;Tb;none;Tc;|", 4},
        {" x y ,z\n", "Tx y;Tz;|", 2},
        {"\"p, q\",7\n", "T\"p, q\";B7;|", 2},
        {",\n", "none;|", 1},
        {"   \n", "|", 0},      // a present row without cells
        {"\n\n1\n", "B1;|", 1}, // empty lines add no row
        {"1,2,3\n4", "B1;B2;B3;|B4;|", 3},
        {"1\r\n2\r3\xE2\x80\xA8"
         "4\xE2\x80\xA9"
         "5\xC2\x85"
         "6",
         "B1;|B2;|B3;|B4;|B5;|B6;|", 1},
        {"127,128,#FF,010,1.5,1.5f,1e3,True,-\n", "B127;S128;S255;B8;D1.5;F1.5;D1000.0;TTrue;T-;|", 9},
        {"a # b\n", "Ta # b;|", 1},
        {"x,日本語, \"a,b\" \n", "Tx;T日本語;T\"a,b\";|", 3},
    };
    for (const auto& c : cases) {
        ZuCsvImpl t = readText(c.text);
        EXPECT_EQ(dump(t), c.rows) << c.text;
        EXPECT_EQ(t.xsize(), c.xsize) << c.text;
    }
}

TEST(CsvRead, SpaceSeparatedTables) {
    ZuCsvImpl t = readText("1,2 3\n\"p q\"  x\t y\n", false);
    EXPECT_EQ(dump(t), "T1,2;B3;|T\"p q\";Tx;Ty;|");
}

TEST(CsvRead, CommentsGoFirstAndAccumulate) {
    ZuCsvImpl t = readText("1,2\n  # note\n3\n#second\n");
    EXPECT_EQ(t.commentText(), "  # note\n#second\n");
    EXPECT_EQ(t.toString(), "  # note\n#second\n1,2\n3\n");
    // A second read keeps the first file's comments in front.
    TempDir dir;
    testsupport::writeAll(dir.file("b.csv"), "# third\n9\n");
    t.readCommaSeparatedCsv(dir.file("b.csv"));
    EXPECT_EQ(t.toString(), "  # note\n#second\n# third\n9\n");
}

TEST(CsvRead, TraceShowsEveryCell) {
    TempDir dir;
    testsupport::writeAll(dir.file("t.csv"), "# c\n1, 2.5, x, , true\n");
    jsem::StringPrintStream trace;
    ZuCsvImpl t;
    t.readCommaSeparatedCsv(dir.file("t.csv"), &trace);
    EXPECT_EQ(trace.text(), "# c\n>S1|D2.5|Sx|\\0|Btrue|\n");
}

TEST(CsvRead, LongLinesAndBufferBoundaries) {
    // Lines that straddle the reader's 1 MiB chunks, terminators cut in two.
    std::string text;
    int rows = 0;
    while (text.size() < (3u << 20)) {
        text += std::string(1000 + rows % 7, 'a') + (rows % 3 == 0   ? "\r\n"
                                                     : rows % 3 == 1 ? "\xE2\x80\xA8"
                                                                     : "\n");
        ++rows;
    }
    text += std::string(3u << 20, 'b'); // one line longer than a chunk, no terminator
    ZuCsvImpl t = readText(text);
    EXPECT_EQ(t.ysize(), rows + 1);
    EXPECT_EQ(t.getString(0, rows)->size(), 3u << 20);
    EXPECT_EQ(t.getString(0, 0)->size(), 1000u);
}

TEST(CsvRead, TerminatorsAndOtherBytesAtEveryOffset) {
    // A CR, a character outside ASCII or a Unicode terminator at each place
    // of a line and of the reader's sixteen-byte steps, after lines that
    // shift the alignment; split here independently, by the terminators.
    const char* specials[] = {"\r\n", "\r", "\xC3\xA9", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\n"};
    std::string text;
    for (int shift = 0; shift < 17; ++shift) {
        text += std::string(static_cast<size_t>(shift + 1), 'p') + "\n";
        for (const char* special : specials)
            for (int k = 0; k < 40; ++k)
                text += std::string(static_cast<size_t>(k), 'a') + special +
                        std::string(static_cast<size_t>(39 - k), 'b') + "\n";
    }
    std::vector<std::string> expected;
    std::string line;
    for (size_t i = 0; i < text.size();) {
        size_t len = 0;
        if (text.compare(i, 2, "\r\n") == 0)
            len = 2;
        else if (text[i] == '\n' || text[i] == '\r')
            len = 1;
        else if (text.compare(i, 2, "\xC2\x85") == 0)
            len = 2;
        else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0)
            len = 3;
        if (len == 0) {
            line += text[i++];
            continue;
        }
        if (!line.empty()) expected.push_back(line); // empty lines add no row
        line.clear();
        i += len;
    }
    ZuCsvImpl t = readText(text);
    ASSERT_EQ(t.ysize(), static_cast<int32_t>(expected.size()));
    for (size_t y = 0; y < expected.size(); ++y)
        ASSERT_EQ(t.getString(0, static_cast<int32_t>(y)), std::optional<std::string>(expected[y]))
            << "row " << y;
}

TEST(CsvRead, FailuresNameTheFileAndKeepWhatWasRead) {
    TempDir dir;
    ZuCsvImpl t;
    t.setInt(0, 0, 1);
    EXPECT_THROW(t.readCommaSeparatedCsv(dir.file("missing.csv")), jsem::FileNotFound);
    EXPECT_EQ(t.getInt(0, 0), 1); // nothing changed before the failure

    std::string bad = dir.file("bad.csv");
    testsupport::writeAll(bad, "1\n2\n3,\xff\n4\n");
    try {
        t.readCommaSeparatedCsv(bad);
        FAIL() << "bytes that are not text must fail";
    } catch (const jsem::IOError& e) {
        EXPECT_NE(e.message()->find(bad), std::string::npos);
        EXPECT_NE(e.message()->find("line 3"), std::string::npos);
    }
    EXPECT_EQ(dump(t), "B1;|B2;|");
    EXPECT_THROW(t.readCommaSeparatedCsv(dir.path().string()), jsem::FileNotFound);
}

TEST(CsvQueries, TypedReads) {
    ZuCsvImpl t = readText("1,2,3\n4\n5.9,x,true,,5000000000,-2.5f\n");
    EXPECT_EQ(t.xsize(), 6);
    EXPECT_EQ(t.xsize(1), 1);
    EXPECT_EQ(t.get(2, 1), nullptr);
    EXPECT_EQ(t.get(0, 99), nullptr);
    EXPECT_EQ(t.getInt(0, 2), 5);
    EXPECT_EQ(t.getInt(5, 2), -2);
    EXPECT_EQ(t.getInt(4, 2), 705032704); // the low 32 bits
    EXPECT_EQ(t.getDouble(0, 0), 1.0);
    EXPECT_EQ(t.getDouble(4, 2), 5e9);
    EXPECT_TRUE(t.getBoolean(2, 2));
    EXPECT_EQ(t.getString(1, 2), std::optional<std::string>("x"));
    EXPECT_EQ(t.getString(3, 2), std::nullopt);
    EXPECT_EQ(t.getSpecifiedString(1, 2, std::string("x")), std::optional<std::string>("x"));

    EXPECT_THROW(t.getInt(1, 2), jsem::TypeMismatch);
    EXPECT_THROW(t.getDouble(2, 2), jsem::TypeMismatch);
    EXPECT_THROW(t.getInt(3, 2), jsem::NullReference);
    EXPECT_THROW(t.getBoolean(0, 0), jsem::TypeMismatch);
    EXPECT_THROW(t.getString(0, 0), jsem::TypeMismatch);
    EXPECT_THROW(t.getSpecifiedString(1, 2, std::string("y")), zupkg::fund::io::ZuInvalidTokenException);
    EXPECT_THROW(t.getSpecifiedString(3, 2, std::string("y")), jsem::NullReference);
    EXPECT_THROW(t.getYLine(0), jsem::UnsupportedOperation);
    EXPECT_THROW(t.xsize(7), jsem::NullReference);

    ZuCsvImpl text = readText("5\n\"5\"\n");
    EXPECT_THROW(text.getInt(0, 1), jsem::TypeMismatch);
    EXPECT_EQ(text.getDouble(0, 0), 5.0);
    ZuCsvImpl nan = readText("NaN,1e20\n");
    EXPECT_EQ(nan.getInt(0, 0), 0);
    EXPECT_EQ(nan.getInt(1, 0), 2147483647);
}

TEST(CsvEdit, SetGrowsRowsAndWidth) {
    ZuCsvImpl t;
    EXPECT_EQ(t.xsize(), -1);
    EXPECT_EQ(t.setString(2, 4, std::string("v")), nullptr);
    EXPECT_EQ(t.ysize(), 5);
    EXPECT_EQ(t.xsize(), 3);
    EXPECT_EQ(dump(t), "absent|absent|absent|absent|none;none;Tv;|");
    EXPECT_EQ(t.toString(), ",,v\n");
    EXPECT_EQ(t.setInt(2, 4, 9)->toString(), "v");
    EXPECT_THROW(t.set(-1, 0, nullptr), jsem::IndexError);

    ZuCsvImpl e = readText("a,b\nc\n");
    e.addYLine(1);
    EXPECT_EQ(dump(e), "Ta;Tb;||Tc;|");
    e.addYLine(3);
    EXPECT_EQ(e.ysize(), 4);
    e.delYLine(0);
    EXPECT_EQ(dump(e), "|Tc;||");
    e.delYLine(10); // past the end: nothing happens
    EXPECT_EQ(e.ysize(), 3);
    EXPECT_EQ(e.xsize(), 2);

    ZuCsvImpl x = readText("a,b\nc\n");
    x.set(0, 3, jsem::box(true));
    x.addYLine(3);
    x.addXLine(1);
    EXPECT_EQ(dump(x), "Ta;none;Tb;|Tc;none;|absent||Ztrue;none;|");
    EXPECT_EQ(x.xsize(), 3);
    x.addXLine(5); // past a row's end the row grows to it
    EXPECT_EQ(x.xsize(0), 6);
    EXPECT_EQ(x.xsize(), 6);
    x.packYLines();
    EXPECT_EQ(x.ysize(), 4);
}

TEST(CsvWrite, CellTexts) {
    ZuCsvImpl t;
    t.setDouble(0, 0, 2.0);
    t.setFloat(1, 0, 2.0f);
    t.setInt(2, 0, 2);
    t.setDouble(3, 0, 123456.0);
    t.setDouble(4, 0, 0.00001);
    t.setDouble(5, 0, 99999.5);
    t.setDouble(6, 0, 0.125);
    t.setDouble(7, 0, std::nan(""));
    t.setFloat(8, 0, 1.0e-4f);
    t.setBoolean(9, 0, false);
    t.set(10, 0, jsem::box(int64_t{-5000000000}));
    EXPECT_EQ(t.toString(),
              "2.0000,2.0,2,1.2346e+05,1.0000e-05,1.0000e+05,0.12500,NaN,1.0E-4,false,-5000000000\n");
    std::string shortest;
    t.toAppendable(shortest, ";", std::nullopt);
    EXPECT_EQ(shortest, "2.0;2.0;2;123456.0;1.0E-5;99999.5;0.125;NaN;1.0E-4;false;-5000000000\n");
}

TEST(CsvWrite, RoundTripKeepsCellsAndKinds) {
    const char* text =
        "# head\nsphere, 1, 2.5f, -3, 300, 70000, 5000000000, true, \"a, b\", , x y\n\n   \ncube,0x10\n";
    ZuCsvImpl a = readText(text);
    TempDir dir;
    a.print(dir.file("out.csv"));
    ZuCsvImpl b;
    b.readCommaSeparatedCsv(dir.file("out.csv"));
    // The blank row writes an empty line, which reading skips; a float is
    // written by its shortest text and so reads back as a double.
    EXPECT_EQ(dump(b), "Tsphere;B1;D2.5;B-3;S300;I70000;L5000000000;Ztrue;T\"a, b\";none;Tx y;|Tcube;B16;|");
    EXPECT_EQ(b.commentText(), "# head\n");
    // From then on writing and reading are stable.
    std::string again = dir.file("again.csv");
    b.print(again);
    ZuCsvImpl c;
    c.readCommaSeparatedCsv(again);
    EXPECT_EQ(dump(c), dump(b));
    std::string third = dir.file("third.csv");
    c.print(third);
    EXPECT_EQ(testsupport::readAll(third), testsupport::readAll(again));
}

TEST(CsvWrite, WriteFailuresAreReported) {
    ZuCsvImpl t;
    t.setInt(0, 0, 1);
    EXPECT_THROW(t.print(std::string("/dev/full")), jsem::IOError);
    TempDir dir;
    EXPECT_THROW(t.print(dir.file("no/such/dir.csv")), jsem::FileNotFound);
}

TEST(CsvView, SharesRowsUntilTheOriginalReadsAgain) {
    auto t = std::make_shared<ZuCsvImpl>();
    t->setInt(0, 0, 1);
    t->addCmt(std::string("# c\n"));
    ZuCsvImpl view(t);
    view.setInt(1, 0, 2);
    EXPECT_EQ(t->getInt(1, 0), 2);
    EXPECT_EQ(view.commentText(), "# c\n");
    TempDir dir;
    testsupport::writeAll(dir.file("n.csv"), "9\n");
    t->readCommaSeparatedCsv(dir.file("n.csv"));
    EXPECT_EQ(view.getInt(0, 0), 1);
    EXPECT_EQ(t->getInt(0, 0), 9);
    EXPECT_THROW(ZuCsvImpl(std::shared_ptr<ZuCsv>()), jsem::NullReference);
}

TEST(CsvView, DerivedTablesFilterRows) {
    // Keeps only rows whose first cell is not the text "skip".
    class Filtered : public ZuCsvImpl {
    public:
        bool necessaryRow(const zupkg::fund::oline3::ZuObjLine& row) override {
            auto first = row.get(0);
            return !(first && first->toString() == "skip");
        }
    };
    TempDir dir;
    testsupport::writeAll(dir.file("f.csv"), "a\nskip,1,2,3,4\nb\n");
    Filtered f;
    f.readCommaSeparatedCsv(dir.file("f.csv"));
    EXPECT_EQ(f.ysize(), 2);
    EXPECT_EQ(f.xsize(), 5); // dropped rows still count towards the width
}

TEST(CsvStorage, StoredTablesComeBackWhole) {
    ZuCsvImpl t = readText("# c\n1,2.5,x,,true,1.5f\n\n3\n");
    t.setInt(0, 5, 7);
    TempDir dir;
    t.writeObject(dir.file("t.ser"));
    auto back = ZuCsvImpl::readObject(dir.file("t.ser"));
    auto& b = dynamic_cast<ZuCsvImpl&>(*back);
    EXPECT_EQ(dump(b), dump(t));
    EXPECT_EQ(b.xsize(), t.xsize());
    EXPECT_EQ(b.commentText(), "# c\n");
    EXPECT_EQ(b.toString(), t.toString());

    zupkg::fund::io::ZuIOMacro::writeGZippedSerializedObject(jsem::box(std::string("no table")),
                                                             dir.file("s.ser"));
    EXPECT_THROW(ZuCsvImpl::readObject(dir.file("s.ser")), jsem::TypeMismatch);
}
