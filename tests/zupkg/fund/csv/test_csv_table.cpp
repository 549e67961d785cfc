// The first-generation table: text to rows in both modes, the row check,
// typed queries, editing, padded writing, storage, and an outside reader of
// the comma files it reads.
#include <gtest/gtest.h>

#include <cstring>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/csv/ZuCsvImpl.hpp"
#include "zupkg/fund/csv/ZuCsvMacro.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

using namespace zupkg::fund::csv;
using testsupport::kindOf;
using testsupport::messageOf;
using testsupport::outcome;
using testsupport::TempDir;

namespace {

// Every row as "kind;kind;...|", absent rows as "absent|".
std::string dump(const ZuCsvImpl& t) {
    std::string out;
    for (int32_t y = 0; y < t.ZuCsvImpl::ysize(); ++y) {
        int32_t n = 0;
        while (n < 64 && t.getCell(n, y))
            ++n;
        // The row's own length: the last cells may be empty.
        std::string row;
        for (int32_t x = 0; x < t.xsize(); ++x)
            row += kindOf(t.getCell(x, y)) + ";";
        out += row + "|";
    }
    return out;
}

struct Read {
    std::string outcome;
    std::string message;
};

Read readInto(ZuCsvImpl& t, const std::string& text, bool comma, bool check) {
    TempDir dir;
    testsupport::writeAll(dir.file("t.csv"), text);
    Read r;
    r.outcome = outcome([&] {
        try {
            if (comma)
                t.readCommaSeparatedCsv(dir.file("t.csv"), check);
            else
                t.readSpaceSeparatedCsv(dir.file("t.csv"), check);
        } catch (const jsem::Failure& f) {
            r.message = f.message().value_or("");
            throw;
        }
    });
    return r;
}

} // namespace

TEST(CsvTable, TextToRows) {
    struct Case {
        std::string text;
        bool comma;
        const char* rows; // padded to the width
        int32_t width;
    };
    const Case cases[] = {
        {"1,2.5,abc\n4,,x\n", true, "I1;D2.5;Tabc;|I4;none;Tx;|", 3},
        {"7,\n", true, "I7;none;|", 2},
        {"5\n6\n", true, "I5;|I6;|", 1},
        {"\n\n1\n\n", true, "I1;|", 1},
        {"#x\n", true, "T#x;|", 1}, // no comment buffer: data
        {"1 2 3\n", false, "I1;I2;I3;|", 3},
        {"1,2\n", false, "I1;I2;|", 2},
        {"010,1e3,0x10,2147483648,-2147483648\n", true, "I10;D1000.0;T0x10;D2.147483648E9;I-2147483648;|", 5},
        {"a b,c\n", true, "Tb;Tc;|", 2},                   // the last token of a column wins
        {"1,2\r\n3,x\r\n", true, "I1;D2.0;|I3;Tx\r;|", 2}, // CR stays in the last token
        {"1,2", true, "I1;I2;|", 2},                       // no line end at the end
        {"7,", true, "I7;|", 1},
        {"  ,\n", true, "none;none;|", 2},
        {"1.5f, NaN ,Infinity,-0.0,+5\n", true, "D1.5;DNaN;DInfinity;D-0.0;I5;|", 5},
        {"\"a,b\"\n", true, "T\"a;Tb\";|", 2}, // no quoting
        {"é,日本\u2028語\n", true, "Té;T日本\u2028語;|", 2},
        {"", true, "", 0},
        {"\n  \n", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZuCsvImpl t;
        Read r = readInto(t, c.text, c.comma, true);
        EXPECT_EQ(r.outcome, "ok") << r.message;
        EXPECT_EQ(dump(t), c.rows);
        EXPECT_EQ(t.xsize(), c.width);
    }
}

TEST(CsvTable, TheRowCheck) {
    struct Case {
        const char* text;
        const char* message; // "" when the check passes
        const char* rows;
    };
    const Case cases[] = {
        {"1,2,3\n4,5\n", "0行目のカラム数と1行目のカラム数が一致しません", "I1;I2;I3;|I4;I5;none;|"},
        {"1,2\n3,4\n5\n", "0行目のカラム数と2行目のカラム数が一致しません", "I1;I2;|I3;I4;|I5;none;|"},
        {"1\n2,3\n4\n", "0行目のカラム数と1行目のカラム数が一致しません", "I1;none;|I2;I3;|I4;none;|"},
        {"1,2\n3,4\n", "", "I1;I2;|I3;I4;|"},
        {"", "", ""}, // an empty text is a valid empty table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZuCsvImpl t;
        Read on = readInto(t, c.text, true, true);
        EXPECT_EQ(on.message, c.message);
        EXPECT_EQ(on.outcome, *c.message ? "zupkg.fund.csv.ZuInvalidCsvFormatException" : "ok");
        // The rows read stay, checked or not.
        EXPECT_EQ(dump(t), c.rows);
        ZuCsvImpl u;
        EXPECT_EQ(readInto(u, c.text, true, false).outcome, "ok");
        EXPECT_EQ(dump(u), c.rows);
    }
    ZuCsvImpl t;
    readInto(t, "1,2,3\n4,5\n", true, false);
    EXPECT_EQ(t.toString(','), "1,2,3\n4,5,\n");
}

TEST(CsvTable, TextsThatEndEarlyAreRefused) {
    struct Case {
        std::string bytes;
        const char* failure;
        const char* said; // a part of the message
        int32_t rows;     // kept
    };
    const Case cases[] = {
        {std::string("1,2\n3,4\n\0"
                     "5,6\n",
                     13),
         "zupkg.fund.csv.ZuInvalidCsvFormatException", "at character 8", 2},
        {std::string("1,2\n3,\0"
                     "4\n",
                     9),
         "zupkg.fund.csv.ZuInvalidCsvFormatException", "at character 6", 2},
        // A UTF-16 text holds a NUL after every ASCII character.
        {std::string("1\0,\0"
                     "2\0\n\0",
                     8),
         "zupkg.fund.csv.ZuInvalidCsvFormatException", "at character 1", 1},
        {"1,\xff\n2\n", "jsem.IOError", "t.csv: Input is not valid UTF-8 at byte 2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::toHex(c.bytes));
        ZuCsvImpl t;
        Read r = readInto(t, c.bytes, true, true);
        EXPECT_EQ(r.outcome, c.failure);
        EXPECT_NE(r.message.find(c.said), std::string::npos) << r.message;
        EXPECT_EQ(t.ysize(), c.rows);
    }
    ZuCsvImpl t;
    EXPECT_EQ(outcome([&] { t.readCommaSeparatedCsv(std::string("/no/such/file.csv")); }),
              "jsem.FileNotFound");
}

TEST(CsvTable, CommentsNeedABuffer) {
    ZuCsvImpl t;
    t.cmt = std::make_shared<ZuCsvCmtBuffer>();
    readInto(t, "#c1\n1,2\n #not\n#c2\n", true, false);
    EXPECT_EQ(t.cmt->text(), "#c1\n#c2\n");
    EXPECT_EQ(dump(t), "I1;I2;|T#not;none;|");
    // A later read adds to the comments.
    readInto(t, "#c3\n5\n", true, true);
    EXPECT_EQ(t.cmt->text(), "#c1\n#c2\n#c3\n");
    EXPECT_EQ(t.toString(';'), "#c1\n#c2\n#c3\n5\n");
    // Through the tokenizer with a comment text of its own.
    zupkg::fund::io::ZuStringTokenizerImpl tok("//x\n1;2\n");
    t.parseCsv(tok, std::string(" "), std::string(";"), std::string("//"), true);
    EXPECT_EQ(dump(t), "I1;I2;|");
    EXPECT_EQ(t.cmt->text(), "#c1\n#c2\n#c3\n//x\n");
}

TEST(CsvTable, TypedQueries) {
    ZuCsvImpl t;
    readInto(t, "3,2.5,abc,\n", true, true);
    t.setCell(4, 0, jsem::box("12"));
    t.setCell(5, 0, jsem::box(" 1.5 "));
    struct Case {
        int32_t x;
        std::string getInt, getDouble, getWord, parseInt, parseDouble;
    };
    const Case cases[] = {
        {0, "3", "jsem.TypeMismatch", "jsem.TypeMismatch", "jsem.TypeMismatch", "jsem.TypeMismatch"},
        {1, "jsem.TypeMismatch", "2.5", "jsem.TypeMismatch", "jsem.TypeMismatch", "jsem.TypeMismatch"},
        {2, "jsem.TypeMismatch", "jsem.TypeMismatch", "abc", "jsem.NumberFormatError",
         "jsem.NumberFormatError"},
        {3, "jsem.NullReference", "jsem.NullReference", "<none>", "jsem.NumberFormatError",
         "jsem.NullReference"},
        {4, "jsem.TypeMismatch", "jsem.TypeMismatch", "12", "12", "12.0"},
        {5, "jsem.TypeMismatch", "jsem.TypeMismatch", " 1.5 ", "jsem.NumberFormatError", "1.5"},
        {9, "jsem.NullReference", "jsem.NullReference", "<none>", "jsem.NumberFormatError",
         "jsem.NullReference"},
    };
    auto run = [](const std::function<std::string()>& f) {
        std::string got;
        std::string o = outcome([&] { got = f(); });
        return o == "ok" ? got : o;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(run([&] { return std::to_string(t.getInt(c.x, 0)); }), c.getInt);
        EXPECT_EQ(run([&] { return jsem::textOf(jsem::box(t.getDouble(c.x, 0))); }), c.getDouble);
        EXPECT_EQ(run([&] { return t.getWord(c.x, 0).value_or("<none>"); }), c.getWord);
        EXPECT_EQ(run([&] { return std::to_string(t.parseInt(c.x, 0)); }), c.parseInt);
        EXPECT_EQ(run([&] { return jsem::textOf(jsem::box(t.parseDouble(c.x, 0))); }), c.parseDouble);
    }
    EXPECT_EQ(t.getCell(0, 7), nullptr);
    EXPECT_EQ(t.getYLine(0), nullptr);
    EXPECT_EQ(t.getSpecifiedWord(2, 0, std::string("abc")), "abc");
    EXPECT_EQ(messageOf([&] { t.getSpecifiedWord(2, 0, std::string("xyz")); }),
              "The token \"abc\" is not equals to the specified token \"xyz\"");
    EXPECT_EQ(kindOf(ZuCsvImpl::convertString("-12")), "I-12");
    EXPECT_EQ(kindOf(ZuCsvImpl::convertString("1d")), "D1.0");
    EXPECT_EQ(kindOf(ZuCsvImpl::convertString("1x")), "T1x");
    EXPECT_TRUE(ZuCsvImpl::includes(std::string("a,b"), u','));
    EXPECT_FALSE(ZuCsvImpl::includes(std::nullopt, u','));
    EXPECT_FALSE(ZuCsvImpl::includes(std::string(), u','));
}

TEST(CsvTable, EditingAndPaddedWriting) {
    ZuCsvImpl t;
    EXPECT_EQ(t.xsize(), -1);
    EXPECT_EQ(t.ysize(), 0);
    t.setCell(1, 2, jsem::box("v"));
    EXPECT_EQ(t.xsize(), 2);
    EXPECT_EQ(t.ysize(), 3);
    EXPECT_EQ(t.toString(','), ",\n,\n,v\n");
    t.setInt(3, 0, 7);
    t.setDouble(0, 0, 1e-4);
    EXPECT_EQ(t.toString(','), "1.0E-4,,,7\n,,,\n,v,,\n");
    t.addXLine(1); // rows with cells only
    EXPECT_EQ(t.toString(','), "1.0E-4,,,,7\n,,,,\n,,v,,\n");
    EXPECT_EQ(t.xsize(), 5);
    t.addYLine(1);
    EXPECT_EQ(t.ysize(), 4);
    EXPECT_EQ(t.toString(';'), "1.0E-4;;;;7\n;;;;\n;;;;\n;;v;;\n");
    t.delYLine(0);
    t.packYLines(); // absent rows go; the empty row stays
    EXPECT_EQ(t.ysize(), 2);
    EXPECT_EQ(t.toString(','), ",,,,\n,,v,,\n");

    TempDir dir;
    t.printCsv(dir.file("out.csv"));
    EXPECT_EQ(testsupport::readAll(dir.file("out.csv")), ",,,,\n,,v,,\n");
    EXPECT_EQ(outcome([&] { t.printCsv(std::string("/dev/full")); }), "jsem.IOError");
    EXPECT_EQ(outcome([&] { t.printCsv(dir.file("no/dir/out.csv")); }), "jsem.FileNotFound");
}

TEST(CsvTable, StoredTablesComeBack) {
    ZuCsvImpl t;
    t.cmt = std::make_shared<ZuCsvCmtBuffer>();
    readInto(t, "#c\n1,2.5,x\n\n-0.0,NaN,日本\n", true, true);
    t.setCell(1, 4, jsem::box(int64_t{5000000000LL}));
    TempDir dir;
    const std::string file = dir.file("t.ser");
    zupkg::fund::io::ZuIOMacro::writeGZippedSerializedObject(
        jsem::ObjectRef(static_cast<const jsem::Object*>(&t), [](const jsem::Object*) {}), file);
    auto back = std::dynamic_pointer_cast<const ZuCsvImpl>(
        zupkg::fund::io::ZuIOMacro::readGZippedSerializedObject(file));
    ASSERT_TRUE(back);
    EXPECT_EQ(dump(*back), dump(t));
    EXPECT_EQ(back->xsize(), t.xsize());
    EXPECT_EQ(back->cmt->text(), "#c\n");
    EXPECT_EQ(back->toString(','), t.toString(','));
    EXPECT_EQ(back->getCell(0, 3), nullptr); // the absent row stays absent
}

TEST(CsvTable, PythonsReaderAgreesWithTheCells) {
    // A comma file of integers, reals, texts and empty cells, as a program
    // would write one; Python's csv module reads it and types each cell by
    // the same rule (32-bit decimal integer, else real, else text).
    std::string text;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 6; ++x) {
            if (x > 0) text += ',';
            switch (next() % 6) {
            case 0:
                text += std::to_string(static_cast<int>(next()) - 30000);
                break;
            case 1:
                text += std::to_string(next() * 40000.0 + 7);
                break; // beyond 32 bits at times
            case 2:
                text += std::to_string(next() / 7.0);
                break;
            case 3:
                text += "e" + std::to_string(next()) + "E-3";
                break;
            case 4:
                text += "w" + std::to_string(next()) + "_x";
                break;
            default:
                break;
            }
        }
        text += '\n';
    }
    TempDir dir;
    testsupport::writeAll(dir.file("g.csv"), text);
    ZuCsvImpl t;
    t.readCommaSeparatedCsv(dir.file("g.csv"), true);
    auto r = testsupport::runPython(R"PY(
import csv, re, sys
for row in csv.reader(open(sys.argv[1], newline='')):
    out = []
    for c in row:
        if c == '':
            out.append('none')
        elif re.fullmatch(r'[+-]?[0-9]+', c) and -2**31 <= int(c) < 2**31:
            out.append('I' + str(int(c)))
        else:
            try:
                out.append('D' + repr(float(c)))
            except ValueError:
                out.append('T' + c)
    print(';'.join(out))
)PY",
                                    {dir.file("g.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = testsupport::linesOf(r.out);
    ASSERT_EQ(static_cast<int32_t>(lines.size()), t.ysize());
    for (int32_t y = 0; y < t.ysize(); ++y) {
        std::string ours;
        for (int32_t x = 0; x < t.xsize(); ++x) {
            if (x > 0) ours += ';';
            jsem::ObjectRef c = t.getCell(x, y);
            auto d = std::dynamic_pointer_cast<const jsem::Double>(c);
            if (!d) {
                ours += kindOf(c);
                continue;
            }
            // Python's repr of the same double: compare the values, not the texts.
            ours += "D?";
        }
        std::string theirs;
        size_t start = 0;
        for (int32_t x = 0; x < t.xsize(); ++x) {
            size_t end = lines[y].find(';', start);
            std::string cell =
                lines[y].substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? lines[y].size() : end + 1;
            if (x > 0) theirs += ';';
            if (cell[0] == 'D') {
                auto v = jsem::parseDouble(cell.substr(1));
                ASSERT_TRUE(v) << cell;
                EXPECT_EQ(*v, t.getDouble(x, y)) << x << "," << y;
                theirs += "D?";
            } else {
                theirs += cell;
            }
        }
        EXPECT_EQ(ours, theirs) << "row " << y;
    }
}

TEST(CsvTable, ReadersAgreeWithTheTokenizerParse) {
    // The readers scan the text directly; the tokenizer's parse with the
    // same sets must give the same rows, comments and failures.
    const std::string texts[] = {
        "1,2.5,abc\n4,,x\n",
        "7,\n",
        "7,",
        ",\n,,\n",
        "a b,c\n",
        "1 2 3\n\n 4\t5 \n",
        "#c\n1\n#d",
        "#c\n #d\n",
        "1,2\r\n3,x\r\n",
        "x y z",
        " , ,\n",
        std::string("1,2\n\0"
                    "3\n",
                    7),
        std::string("#a\0b\n1\n", 7),
        std::string("1 \0", 3),
        "é,日本\u2028語\n\u00a0,x\n",
        "1,2,3\n4,5\n",
        "",
        "\n\n",
        "#only",
    };
    for (const std::string& text : texts) {
        for (bool comma : {true, false}) {
            for (bool comments : {false, true}) {
                SCOPED_TRACE(testsupport::toHex(text) + (comma ? " comma" : " space") +
                             (comments ? " #" : ""));
                ZuCsvImpl a, b;
                if (comments) {
                    a.cmt = std::make_shared<ZuCsvCmtBuffer>();
                    b.cmt = std::make_shared<ZuCsvCmtBuffer>();
                }
                Read ra = readInto(a, text, comma, true);
                zupkg::fund::io::ZuStringTokenizerImpl tok(text);
                std::string mb;
                std::string ob = outcome([&] {
                    try {
                        b.parseCsv(tok, std::string(", \t"),
                                   comma ? std::optional<std::string>(",") : std::nullopt, std::string("#"),
                                   true);
                    } catch (const jsem::Failure& f) {
                        mb = f.message().value_or("");
                        throw;
                    }
                });
                EXPECT_EQ(ra.outcome, ob);
                // The same position and row count, whatever the source's name.
                EXPECT_EQ(ra.message.substr(ra.message.find(':') + 1), mb.substr(mb.find(':') + 1));
                EXPECT_EQ(dump(a), dump(b));
                EXPECT_EQ(a.xsize(), b.xsize());
                if (comments) {
                    EXPECT_EQ(a.cmt->text(), b.cmt->text());
                }
            }
        }
    }
}

TEST(CsvTable, MatricesGoIntoTables) {
    zupkg::fund::mmatrix::ZuMMatrixImpl m(2, 3, {1, 2, 3, 4, 5, 6.5});
    ZuCsvImpl t;
    EXPECT_EQ(&ZuCsvMacro::setMMatrixTo(t, m, 1, 1), &t);
    EXPECT_EQ(t.xsize(), 4);
    EXPECT_EQ(t.ysize(), 3);
    EXPECT_EQ(kindOf(t.getCell(3, 2)), "D6.5");
    EXPECT_EQ(t.getDouble(1, 1), 1.0);
    // Reals in their shortest text; row 0 stays absent.
    EXPECT_EQ(t.toString(','), ",,,\n,1.0,2.0,3.0\n,4.0,5.0,6.5\n");
    ZuCsvImpl u;
    ZuCsvMacro::setMMatrixTo(u, zupkg::fund::mmatrix::ZuMMatrixImpl(3, 0), 0, 0);
    EXPECT_EQ(u.ysize(), 0);
}
