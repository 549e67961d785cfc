// The comma cut that types plain numbers while it cuts must give what the
// plain cut followed by the full decoding gives: the same cells, positions,
// groups and values, on every line.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "jsem/LineScanner.hpp"
#include "zupkg/fund/io/CellText.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/oline3/ZuCellLine.hpp"

using zupkg::fund::io::ZuIOMacro;

namespace {

using celltest::describe;

// Cuts the line both ways, step by step, and fails on the first difference;
// gives the typed cut's cells as "kind:value" texts.
std::vector<std::string> compareCuts(const std::string& line) {
    // Two scanners walk the same line in step, one through the typing cut and one through the
    // plain cut, so a difference shows at the step where it arises.
    jsem::LineScanner fused(line);
    jsem::LineScanner plain(line);
    std::vector<std::string> out;
    for (int step = 0; fused.hasNextToken(); ++step) {
        EXPECT_TRUE(plain.hasNextToken());
        // A line of n characters has at most n + 1 cells, so a higher step count means a cut that
        // no longer moves forward. The loop then ends with a failure instead of running forever.
        if (step > static_cast<int>(line.size()) + 1) {
            ADD_FAILURE() << "no progress on \"" << line << "\"";
            break;
        }
        std::string_view a, b;
        jsem::CellValue number;
        bool typed = true;
        // The number counts only if typed is true after the call. Otherwise the cell's text goes
        // through decodeCell further down, just as the plain cut's text does.
        const bool foundA = fused.findCommaCell(a, number, typed);
        const bool foundB = plain.findCommaCell(b);
        EXPECT_EQ(foundA, foundB) << "line \"" << line << "\" step " << step;
        // Without a cell on both sides there is nothing left to compare, and a difference has
        // already been reported by the line above.
        if (!foundA || !foundB) break;
        EXPECT_EQ(a, b) << "line \"" << line << "\" step " << step;
        // The next cell is cut from this position, so equal texts are not enough: a cut that
        // stopped one blank earlier could go wrong a step later.
        EXPECT_EQ(fused.position(), plain.position()) << "line \"" << line << "\" step " << step;
        // Whether a group took part is compared as well as its text, since an unused group and an
        // empty one may read alike.
        for (int g = 0; g <= 3; ++g) {
            EXPECT_EQ(fused.hasGroup(g), plain.hasGroup(g)) << "line \"" << line << "\" group " << g;
            EXPECT_EQ(fused.group(g), plain.group(g)) << "line \"" << line << "\" group " << g;
        }
        const jsem::CellValue general = ZuIOMacro::decodeCell(b);
        const jsem::CellValue value = typed ? number : ZuIOMacro::decodeCell(a);
        EXPECT_EQ(describe(value), describe(general)) << "line \"" << line << "\" cell \"" << b << "\"";
        out.push_back(describe(value));
    }
    // The loop follows the typing cut alone, so this catches a plain cut that still has cells when
    // the other is done.
    EXPECT_FALSE(plain.hasNextToken()) << "line \"" << line << "\"";
    return out;
}

} // namespace

// Cells at the edges of the plain-number grammar, each alone, between
// others, with blanks around it and at the end of the line without a comma.
TEST(TypedCut, EdgeCellsDecodeAsTheFullRules) {
    // The integers sit on both sides of the 8, 16, 32 and 64 bit limits. 9007199254740993 is 2^53
    // + 1 and 16777217 is 2^24 + 1, the first whole numbers a double and a float cannot hold. Two
    // entries are written as two adjacent literals because a hex escape takes in all hex digits
    // that follow: "\x83" directly followed by 1 would be read as one longer escape. They are
    // still one cell each, with no comma between the halves.
    const char* edges[] = {
        "0",
        "-0",
        "+0",
        "00",
        "007",
        "-007",
        "1",
        "-1",
        "+1",
        "127",
        "128",
        "-128",
        "-129",
        "32767",
        "32768",
        "-32768",
        "-32769",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "999999999999999999",
        "1000000000000000000",
        "9223372036854775807",
        "-9223372036854775808",
        "9223372036854775808",
        "12345678901234567890123",
        "1.",
        "-1.",
        ".5",
        "-.5",
        "+.5",
        ".",
        "-.",
        "-",
        "+",
        "1.5",
        "-0.0",
        "0.0",
        "1.25f",
        "1.25F",
        "-1.25f",
        "1f",
        "1.f",
        ".f",
        "f",
        "1.5ff",
        "1.5d",
        "1.5D",
        "1e5",
        "1.5e-3",
        "1E5",
        "0x1F",
        "0X1f",
        "#1F",
        "010",
        "0.1234567890123456789",
        "0.12345678901234567890",
        "123456789.0123456789",
        "9007199254740993.0",
        "9007199254740992.0",
        "16777217.0f",
        // Just past the exact range: one division would round twice.
        "90071992547409.93",
        "1677721.7f",
        "16777216.0f",
        "0.12345678901f",
        "0.1234567890f",
        "NaN",
        "-NaN",
        "Infinity",
        "-Infinity",
        "+Infinity",
        "true",
        "false",
        "True",
        "\"1\"",
        "\"1, 2\"",
        "\"",
        "1 2",
        "1  2",
        "- 1",
        "1-",
        "1..2",
        "1.2.3",
        "\xc3\xa9",
        "1\xc3\xa9",
        "\xe2\x80\x83"
        "1",
        "12345678",
        "123456789",
        "1234567.8",
        "12345678.9",
        "1234567812345678",
        "12345678.12345678",
        "12345678.123456789f",
        "0.00000001",
        "00000000.5",
        "1_000",
        "1,5",
        "\t7\t",
        "7\x0b",
        "\x0c"
        "8",
        "1/2",
        "0.5L",
    };
    for (const char* edge : edges) {
        const std::string e = edge;
        // Each cell is tried in seven places, so that its end is met at a comma, at a blank and at
        // the end of the line. The cells returned are not needed here, since compareCuts reports
        // differences itself.
        for (const std::string& line :
             {e, e + ",x", "x," + e, " " + e + " , 3", "1,2," + e, e + ",", "12345678," + e + ",12345678"}) {
            compareCuts(line);
        }
    }
}

// A few cells whose values are known, so that the comparison above cannot
// pass with both sides wrong in the same way.
TEST(TypedCut, KnownValues) {
    struct Case {
        const char* line;
        std::vector<std::string> cells;
    };
    // Reals are compared by their bits, so 0.0 and -0.0 differ and no rounding is forgiven. Kind 7
    // is a double and kind 6 a float; the float is widened before its bits are taken, so 0.3f is
    // expected as the widened float and not as the double 0.3.
    const auto d = [](double x) { return "7:" + std::to_string(std::bit_cast<uint64_t>(x)); };
    const auto f = [](float x) {
        return "6:" + std::to_string(std::bit_cast<uint64_t>(static_cast<double>(x)));
    };
    // An integer takes the smallest width that holds it: 5 fits 8 bits (kind 2), -200 needs 16
    // (3), 70000 needs 32 (4) and 3000000000 needs 64 (5). Blanks after the last comma make no
    // cell, so the fourth line has two. A blank between digits makes the cell a text, kind 8, with
    // the blank kept.
    const Case cases[] = {
        {"5, -200, 70000, 3000000000", {"2:5", "3:-200", "4:70000", "5:3000000000"}},
        {"-123.4567, 0.1, 12345678.5", {d(-123.4567), d(0.1), d(12345678.5)}},
        {"999.5f, -0.3f, 7", {f(999.5f), f(-0.3f), "2:7"}},
        {"  12 ,34,  ", {"2:12", "2:34"}},
        {"1 2, x", {"8:1 2", "8:x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareCuts(c.line), c.cells) << c.line;
}

// Random lines of number-like pieces, blanks, commas, quotes and a few
// non-ASCII characters.
TEST(TypedCut, RandomLinesAgreeWithTheGeneralPath) {
    const std::vector<std::string> pieces = {"0",
                                             "1",
                                             "7",
                                             "9",
                                             "12345678",
                                             "-",
                                             "+",
                                             ".",
                                             ",",
                                             ", ",
                                             " ",
                                             "\t",
                                             "f",
                                             "F",
                                             "e",
                                             "E",
                                             "x",
                                             "#",
                                             "\"",
                                             "N",
                                             "NaN",
                                             "Infinity",
                                             "true",
                                             "\xc3\xa9",
                                             "\xe2\x80\x83",
                                             "\xe3\x80\x80",
                                             "\n"};
    // The seed is fixed, so a failure comes back on the next run. The standard fixes the engine's
    // numbers but not how the distributions use them, so another standard library may build other
    // lines.
    std::mt19937 random(31337);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    // Zero pieces are allowed, which puts the empty line among the cases.
    std::uniform_int_distribution<int> length(0, 16);
    for (int i = 0; i < 200000; ++i) {
        std::string line;
        for (int k = length(random); k > 0; --k)
            line += pieces[pick(random)];
        compareCuts(line);
        // compareCuts reports without stopping the test, so the failure flag is checked after each
        // line. Otherwise one defect could print thousands of differing lines.
        if (::testing::Test::HasFailure()) return;
    }
}

// A table row and a list cut from the same line get the same cells, through
// the typed cut, and the process-wide empty-cell text still wins over it.
TEST(TypedCut, RowsAndEmptyCellText) {
    // The eleven cells mix integers, a double, a float, a text and, in fourth place, an empty
    // cell, so the row and the list are both checked on typed and untyped cells.
    const std::string line = "1, 2.5, 3.5f, , x, 7, 007, -0.0, 12345678.25, 9, 10";
    jsem::LineScanner a(line);
    zupkg::fund::oline3::ZuCellLine row;
    ZuIOMacro::parseSeparatedLine(a, ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, nullptr, row);
    const std::vector<std::string> expected = compareCuts(line);
    jsem::LineScanner b(line);
    auto list = ZuIOMacro::parseCommaSeparatedLine(b, nullptr);
    // The sizes are asserted, not just expected, because the loop below indexes the list and the
    // expected cells by the row's size.
    ASSERT_EQ(row.size(), 11);
    ASSERT_EQ(list->size(), 11);
    ASSERT_EQ(expected.size(), 11u);
    for (int32_t i = 0; i < row.size(); ++i) {
        jsem::CellValue v;
        ASSERT_TRUE(row.cellAt(i, v));
        EXPECT_EQ(describe(v), expected[static_cast<size_t>(i)]) << "cell " << i;
        jsem::CellValue w;
        // The list holds objects, and an empty cell has none. The value then stays as constructed
        // and has to describe itself like the empty cell of the cut.
        const auto o = list->get(i);
        if (o) {
            ASSERT_TRUE(jsem::unboxCell(*o, w));
        }
        EXPECT_EQ(describe(w), expected[static_cast<size_t>(i)]) << "cell " << i;
    }

    // The empty-cell text is shared by the whole process. It is put back right after the parse and
    // before the assertions, since a failed ASSERT leaves the test at once and would carry "7"
    // into later tests.
    const std::string saved = ZuIOMacro::EMPTY_CHAR;
    ZuIOMacro::EMPTY_CHAR = "7";
    jsem::LineScanner c("7, 8");
    zupkg::fund::oline3::ZuCellLine marked;
    ZuIOMacro::parseSeparatedLine(c, ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, nullptr, marked);
    ZuIOMacro::EMPTY_CHAR = saved;
    jsem::CellValue v;
    ASSERT_TRUE(marked.cellAt(0, v));
    // On its own "7" is a plain number of kind 2. Here it equals the empty-cell text and gives no
    // value, while the 8 beside it is typed as usual.
    EXPECT_EQ(v.kind, jsem::CellKind::None);
    ASSERT_TRUE(marked.cellAt(1, v));
    EXPECT_EQ(describe(v), "2:8");
}
