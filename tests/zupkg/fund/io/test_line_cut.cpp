// The table readers' entry cuts a line's text in one pass without a scanner;
// it must give exactly what a scanner reset to the line gives through the
// general loop: the same cells in the same places, kinds, values to the bit,
// texts, trace and failures, into rows of cells and into plain lists, with
// the rows sized as one-by-one appends would size them.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/LineScanner.hpp"
#include "jsem/PrintStream.hpp"
#include "zupkg/fund/io/CellText.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/oline3/ZuCellLine.hpp"

using zupkg::fund::io::ZuIOMacro;
using zupkg::fund::oline3::ZuCellLine;
using zupkg::fund::oline3::ZuSimpleObjLine;

namespace {

using celltest::describe;

std::vector<std::string> rowCells(const ZuCellLine& row) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < row.size(); ++i) {
        jsem::CellValue v;
        EXPECT_TRUE(row.cellAt(i, v));
        out.push_back(describe(v));
    }
    return out;
}

std::vector<std::string> listCells(const ZuSimpleObjLine& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.size(); ++i) {
        jsem::CellValue v;
        if (const auto o = list.get(i)) {
            EXPECT_TRUE(jsem::unboxCell(*o, v));
        }
        out.push_back(describe(v));
    }
    return out;
}

// Cuts the line through both entries into a row and into a list, with and
// without a trace, and fails on any difference; gives the row's cells.
std::vector<std::string> compareEntries(
    const std::string& line,
    const std::shared_ptr<const jsem::Regex>& pattern = ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED) {
    jsem::StringPrintStream fusedTrace, generalTrace;
    ZuCellLine fusedRow, generalRow;
    ZuIOMacro::parseSeparatedLine(std::string_view(line), pattern, &fusedTrace, fusedRow);
    jsem::LineScanner scanner(line);
    ZuIOMacro::parseSeparatedLine(scanner, pattern, &generalTrace, generalRow);
    const std::vector<std::string> cells = rowCells(fusedRow);
    EXPECT_EQ(cells, rowCells(generalRow)) << "line \"" << line << "\"";
    EXPECT_EQ(fusedTrace.text(), generalTrace.text()) << "line \"" << line << "\"";
    EXPECT_EQ(fusedRow.capacity(), generalRow.capacity()) << "line \"" << line << "\"";

    // Untraced, and into plain lists of boxes.
    ZuCellLine quietRow;
    ZuIOMacro::parseSeparatedLine(std::string_view(line), pattern, nullptr, quietRow);
    EXPECT_EQ(rowCells(quietRow), cells) << "line \"" << line << "\"";
    EXPECT_EQ(quietRow.capacity(), generalRow.capacity()) << "line \"" << line << "\"";
    ZuSimpleObjLine fusedList, generalList;
    ZuIOMacro::parseSeparatedLine(std::string_view(line), pattern, nullptr, fusedList);
    jsem::LineScanner again(line);
    ZuIOMacro::parseSeparatedLine(again, pattern, nullptr, generalList);
    EXPECT_EQ(listCells(fusedList), listCells(generalList)) << "line \"" << line << "\"";
    EXPECT_EQ(listCells(fusedList), cells) << "line \"" << line << "\"";
    return cells;
}

// A line is a view into the reader's buffer: what follows it there (the
// next line's commas, quotes and digits) must not change its cells.
void expectNoLookPastTheEnd(const std::string& line) {
    const std::string buffer = line + ",\",1\" 2.5f,x\n" + std::string(150, ',');
    ZuCellLine inBuffer;
    ZuIOMacro::parseSeparatedLine(std::string_view(buffer).substr(0, line.size()),
                                  ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, nullptr, inBuffer);
    ZuCellLine alone;
    jsem::LineScanner scanner(line);
    ZuIOMacro::parseSeparatedLine(scanner, ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, nullptr, alone);
    EXPECT_EQ(rowCells(inBuffer), rowCells(alone)) << "line \"" << line << "\"";
}

} // namespace

// Cells of every shape the readers meet or might, alone, between others,
// with blanks around them, at the line's end with and without a comma, and
// in long rows whose cells cross the cut's batches.
TEST(LineCut, EveryCellShapeMatchesTheGeneralLoop) {
    const char* shapes[] = {
        "",
        " ",
        "\"a, b\"",
        "\"\"",
        "\"",
        "\"a\"\"b\"",
        "\"\"\"\"",
        "\"a\" b",
        "\"a\"x, y",
        " \"q\" ",
        "x y",
        "x  y  z",
        "sphere",
        "Red",
        "true",
        "false",
        "TRUE",
        "truex",
        "0",
        "-0",
        "+0",
        "007",
        "-007",
        "127",
        "128",
        "-129",
        "32768",
        "2147483648",
        "-2147483649",
        "999999999999999999",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775809",
        "123456789012345678901234567890",
        "1.5",
        "-1.5",
        "+.5",
        "5.",
        "-0.0",
        "1.25f",
        "1.25F",
        "1.25d",
        "1.25D",
        "1f",
        "1d",
        "1e5",
        "1E-5",
        "-1.5e+300",
        "1e400",
        "0x1F",
        "-0x1f",
        "#FF",
        "010",
        "08",
        "NaN",
        "-Infinity",
        "9007199254740993.0",
        "16777217.0f",
        "0.12345678901234567890123",
        "1.2.3",
        // Digit runs around the eight-byte reads.
        "1234567",
        "12345678",
        "-12345678.1234567",
        "1234567.12345678f",
        "12345678901234567",
        "1:2",
        "1/2",
        "9@",
        "1-2",
        "- 1",
        "\xc3\xa9t\xc3\xa9",
        "1\xc3\xa9",
        "\xe3\x80\x80",
        "\xe3\x80\x80x",
        "\xe2\x80\xa8",
        "\xc2\x85",
        "\xc2\xa0",
        "\x1c",
        "\x1cx",
        "\x1f"
        "7",
        "\x01",
        "\r",
        "7\r",
        "\t7\t",
        "\x0b",
    };
    for (const char* shape : shapes) {
        const std::string s = shape;
        for (const std::string& line :
             {s, s + ",", s + " ,", "," + s, s + ",x", "x," + s, " " + s + " , 3", "1,2," + s + ",",
              "12345678, " + s + " ,, 4.5f", s + "," + s + "\r"}) {
            compareEntries(line);
        }
    }
    // Rows of 1 to 200 cells: the inline slots, the first block, the cut's
    // batches and the growth steps between them (an empty last cell would
    // be no cell).
    for (int n = 1; n <= 200; ++n) {
        std::string line;
        for (int i = 0; i < n; ++i) {
            if (i > 0) line += i % 3 == 0 ? ", " : ",";
            line += i % 4 == 0   ? std::to_string(i * 37)
                    : i % 4 == 1 ? "w" + std::to_string(i)
                    : i % 4 == 2 ? (i + 1 < n ? "" : "z")
                                 : "2.5f";
        }
        ASSERT_EQ(compareEntries(line).size(), static_cast<size_t>(n)) << line;
    }
}

// Cells that start, end or cross where a cut reading words or blocks of the
// line would change step (8, 16, 32, 64 and 128 bytes in), with blanks,
// quotes and non-ASCII bytes at those places, and lines that end right
// there.
TEST(LineCut, CellsAroundReadEdges) {
    const std::string longWord(70, 'w');
    const std::string longQuote = "\"" + std::string(68, 'q') + "\"";
    const std::string probes[] = {
        "",      " ",        "\"a, b\"",   "\"open", "\xc3\xa9x",   "x\xc3\xa9",   "\x1c",
        "\x1cx", "12345678", "-1234567.5", "-1.5f",  "1234567.25f", "007",         "1e5",
        "true",  "x y",      "  z  ",      "\t9\t",  "123456789",   longWord,      longQuote,
        "a\"b",  "\"\"",     "\",",        "NaN",    "#1F",         "\xe3\x80\x80"};
    // A prefix of exactly `length` bytes: cells of eight, then one shorter
    // cell, or a blank for a single byte.
    const auto prefix = [](size_t length) {
        std::string out;
        while (length - out.size() >= 8)
            out += "1234567,";
        const size_t rest = length - out.size();
        if (rest == 1) out += " ";
        if (rest > 1) out += std::string(rest - 1, 'p') + ",";
        return out;
    };
    for (const size_t edge : {8, 16, 32, 64, 128}) {
        for (const int delta : {-3, -2, -1, 0, 1, 2}) {
            const size_t at = edge + delta;
            for (const std::string& probe : probes) {
                for (const std::string& line :
                     {prefix(at) + probe + ", 7, z", prefix(at) + " " + probe + " ,x", prefix(at) + probe,
                      prefix(at > probe.size() ? at - probe.size() : 0) + probe}) {
                    compareEntries(line);
                    expectNoLookPastTheEnd(line);
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
    // Lines of exactly 15 to 17, 31 to 33, 63 to 65 and 127 to 129 bytes,
    // every cell crossing an edge somewhere.
    for (const size_t length : {15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129}) {
        for (const std::string& cell : {std::string("-12.5"), std::string("abc"), std::string("\"q, r\"")}) {
            std::string line;
            while (line.size() + cell.size() + 1 < length)
                line += cell + ",";
            line += std::string(length - line.size(), '9');
            ASSERT_EQ(line.size(), length);
            compareEntries(line);
            expectNoLookPastTheEnd(line);
        }
    }
}

// Values that are known, so that the comparison cannot pass with both entries
// wrong the same way.
TEST(LineCut, KnownCells) {
    const auto d = [](double x) { return "7:" + std::to_string(std::bit_cast<uint64_t>(x)); };
    const auto f = [](float x) {
        return "6:" + std::to_string(std::bit_cast<uint64_t>(static_cast<double>(x)));
    };
    struct Case {
        std::string line;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {"5, -200, 70000, 3000000000", {"2:5", "3:-200", "4:70000", "5:3000000000"}},
        {"-123.4567, 0.1, 999.5f, 1e3", {d(-123.4567), d(0.1), f(999.5f), d(1000.0)}},
        // A trailing comma starts no cell; a comma after blanks does.
        {"a,", {"8:a"}},
        {"a, ,", {"8:a", "0:"}},
        {",,", {"0:", "0:"}},
        {"  x y , \"p, q\" ,true,false", {"8:x y", "8:\"p, q\"", "1:1", "1:0"}},
        // Only white space of the platform's wider set left: no more cells.
        {"1, \xe3\x80\x80", {"2:1"}},
        {"1, \x1c", {"2:1"}},
        {"1, \xc2\xa0", {"2:1", "8:\xc2\xa0"}},
        {"007, 0x10, #10", {"2:7", "2:16", "2:16"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareEntries(c.line), c.cells) << c.line;
}

// Random lines of the pieces cells are made of.
TEST(LineCut, RandomLinesMatchTheGeneralLoop) {
    const std::vector<std::string> pieces = {"0",           "1",
                                             "7",           "12345678",
                                             "-",           "+",
                                             ".",           ",",
                                             ", ",          " ",
                                             "\t",          "\r",
                                             "f",           "F",
                                             "d",           "e",
                                             "E",           "x",
                                             "#",           "\"",
                                             "\"\"",        "\"a, b\"",
                                             "N",           "NaN",
                                             "In",          "fi",
                                             "ty",          "true",
                                             "fals",        "e",
                                             "0x",          "1f",
                                             "\xc3\xa9",    "\xe3\x80\x80",
                                             "\x1c",        "\xe2\x80\xa8",
                                             "\xc2\x85",    "\xc2\xa0",
                                             "99999999999", "00"};
    std::mt19937 random(4711);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int i = 0; i < 100000; ++i) {
        std::string line;
        for (int k = length(random); k > 0; --k)
            line += pieces[pick(random)];
        compareEntries(line);
        if (::testing::Test::HasFailure()) return;
    }
}

// What does not take the one-pass cut gives the general loop's results too:
// other patterns, a process-wide empty-cell text, a row that already holds
// cells; and the failures are the same.
TEST(LineCut, OtherRoutesAndFailures) {
    for (const char* line : {"1 2  x \"a b\" 3.5f", "", "  ", "a,b"})
        compareEntries(line, ZuIOMacro::PARSING_PATTERN_SPACE_SEPARATED);
    compareEntries("1; b ;x", jsem::Regex::compile("\\s*([^;]*);?"));

    const std::string saved = ZuIOMacro::EMPTY_CHAR;
    ZuIOMacro::EMPTY_CHAR = "7";
    const std::vector<std::string> marked = compareEntries("7, 8, , x");
    ZuIOMacro::EMPTY_CHAR = saved;
    EXPECT_EQ(marked, (std::vector<std::string>{"0:", "2:8", "8:", "8:x"}));

    ZuCellLine row;
    row.add(jsem::box(std::string("head")));
    ZuIOMacro::parseSeparatedLine(std::string_view("1,2,3,4,5,6,7,8"),
                                  ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, nullptr, row);
    ZuCellLine appended;
    appended.add(jsem::box(std::string("head")));
    for (int i = 1; i <= 8; ++i)
        appended.append(jsem::CellValue::ofInteger(jsem::CellKind::Byte, i));
    EXPECT_EQ(rowCells(row), rowCells(appended));
    EXPECT_EQ(row.capacity(), appended.capacity());

    // The same failure, before anything is added.
    std::string fusedMessage, generalMessage;
    ZuCellLine none;
    try {
        ZuIOMacro::parseSeparatedLine(std::string_view("a"), nullptr, nullptr, none);
    } catch (const jsem::NullReference& e) {
        fusedMessage = e.what();
    }
    jsem::LineScanner scanner("a");
    try {
        ZuIOMacro::parseSeparatedLine(scanner, nullptr, nullptr, none);
    } catch (const jsem::NullReference& e) {
        generalMessage = e.what();
    }
    EXPECT_NE(fusedMessage.find("parseSeparatedLine needs a cell pattern"), std::string::npos)
        << fusedMessage;
    EXPECT_EQ(fusedMessage, generalMessage);
    EXPECT_EQ(none.size(), 0);
}

// The row's entries for cut cells store what append stores for the same
// value, past the inline slots too, and refuse a text too long for a slot.
TEST(LineCut, RowEntriesForCutCellsMatchAppend) {
    const std::string texts[] = {"a", "sphere", "12345678", "\"a, b\""};
    ZuCellLine direct, appended;
    for (int round = 0; round < 3; ++round) {
        for (const auto& t : texts) {
            uint64_t bytes = 0;
            std::memcpy(&bytes, t.data(), t.size());
            direct.appendShortText(t.size(), bytes);
            appended.append(jsem::CellValue::ofText(t));
        }
        direct.appendNumber(jsem::CellKind::Short, static_cast<uint64_t>(int64_t{-300}));
        appended.append(jsem::CellValue::ofInteger(jsem::CellKind::Short, -300));
        direct.appendNumber(jsem::CellKind::Float, std::bit_cast<uint32_t>(-2.5f));
        appended.append(jsem::CellValue::ofFloat(-2.5f));
        direct.appendNumber(jsem::CellKind::Boolean, 1);
        appended.append(jsem::CellValue::ofBoolean(true));
        direct.appendNumber(jsem::CellKind::None, 0);
        appended.append(jsem::CellValue::none());
    }
    EXPECT_EQ(rowCells(direct), rowCells(appended));
    EXPECT_EQ(direct.capacity(), appended.capacity());
    for (int32_t i = 0; i < direct.size(); ++i) {
        const auto a = direct.get(i), b = appended.get(i);
        EXPECT_EQ(a == nullptr, b == nullptr) << i;
        if (a && b) {
            EXPECT_TRUE(jsem::sameValue(a, b)) << i;
        }
    }
    const int32_t before = direct.size();
    EXPECT_THROW(direct.appendShortText(9, 0), jsem::InvalidArgument);
    EXPECT_EQ(direct.size(), before);
}
