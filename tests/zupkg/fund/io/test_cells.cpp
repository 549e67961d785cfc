// Typed cell decoding and the cutting of lines into cells.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "jsem/Decode.hpp"

#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Process.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/oline3/ZuCellLine.hpp"

using namespace zupkg::fund::io;
using jsem::ObjectRef;
using testsupport::kindOf;

namespace {
// The kind and text of a decoded value: "none", or a letter and the text
// (Z truth, B byte, S short, I int, L long, F float, D double, T text).

std::string cells(const std::string& line, const std::shared_ptr<const jsem::Regex>& pattern) {
    // Each cell adds its kind letter, its text and a semicolon, so "Ta;none;Tb;" is three cells
    // with an empty one in the middle. The null argument turns the trace off.
    jsem::LineScanner scanner(line);
    auto list = ZuIOMacro::parseSeparatedLine(scanner, pattern, nullptr);
    std::string out;
    for (int32_t i = 0; i < list->size(); ++i)
        out += kindOf(list->get(i)) + ";";
    return out;
}
} // namespace

// An integer gets the smallest kind that holds it: 127 is a byte, 128 a short, 32768 an int,
// 2147483648 a long. One beyond 64 bits becomes a double.
TEST(DecodeString, EveryKind) {
    // Integers are tried before reals. A leading 0 means octal, so 010 is 8, while 08 is no octal
    // number and falls through to the double 8.0. Likewise 0x10f is the integer 271, its f being a
    // hex digit, but 3f is a float. The integer reader refuses blanks around the digits and the
    // double reader accepts them, so " 12 " is 12.0.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "none"},
        {"true", "Ztrue"},
        {"false", "Zfalse"},
        {"True", "TTrue"},
        {"TRUE", "TTRUE"},
        {"true ", "Ttrue "},
        {"5", "B5"},
        {"127", "B127"},
        {"-128", "B-128"},
        {"128", "S128"},
        {"-129", "S-129"},
        {"32767", "S32767"},
        {"32768", "I32768"},
        {"-2147483648", "I-2147483648"},
        {"2147483648", "L2147483648"},
        {"-9223372036854775808", "L-9223372036854775808"},
        {"9223372036854775808", "D9.223372036854776E18"},
        {"010", "B8"},
        {"08", "D8.0"},
        {"09", "D9.0"},
        {"0028", "D28.0"},
        {"0x1F", "B31"},
        {"0xff", "S255"},
        {"#7f", "B127"},
        {"#ff", "S255"},
        {"-0x80", "B-128"},
        {"0x10f", "S271"},
        {"0", "B0"},
        {"-0", "B0"},
        {"+7", "B7"},
        {"1e3", "D1000.0"},
        {"5.", "D5.0"},
        {"3f", "F3.0"},
        {"1.5f", "F1.5"},
        {"1.1F", "F1.1"},
        {"1.0d", "D1.0"},
        {"2d", "D2.0"},
        {" 12 ", "D12.0"},
        {"1e-4", "D1.0E-4"},
        {"0.001", "D0.001"},
        {"1e7", "D1.0E7"},
        {"NaN", "DNaN"},
        {"-Infinity", "D-Infinity"},
        {"Infinity", "DInfinity"},
        {"NaNf", "TNaNf"},
        {"abcf", "Tabcf"},
        {"1,5", "T1,5"},
        {"inf", "Tinf"},
        {"0x", "T0x"},
        {"- 1", "T- 1"},
        {"\"5\"", "T\"5\""},
        {"日本", "T日本"},
    };
    // What no reader accepts stays text, unchanged. Truth words must match exactly, in lower case
    // and without blanks; a quoted number keeps its quotes and is text.
    for (const auto& c : cases)
        EXPECT_EQ(kindOf(ZuIOMacro::decodeString(c.text, false)), c.expected) << c.text;
}

TEST(DecodeString, CopyDecidesTheTextObject) {
    // EXPECT_EQ on shared pointers compares identity, not content. Without copy the very object
    // passed in comes back; with copy it is another object of equal value.
    auto text = std::make_shared<const jsem::String>("word");
    EXPECT_EQ(ZuIOMacro::decodeString(text, false), text);
    ObjectRef copied = ZuIOMacro::decodeString(text, true);
    EXPECT_NE(copied, text);
    EXPECT_TRUE(copied->equals(*text));
    // A null text pointer is a failure, whereas the text of an empty cell decodes to a null
    // result.
    EXPECT_THROW(ZuIOMacro::decodeString(std::shared_ptr<const jsem::String>(), false), jsem::NullReference);
}

TEST(DecodeString, EmptyCellTextIsAProcessWideValue) {
    // EMPTY_CHAR is static and read at each decode, so the old value must be put back or later
    // tests in the process would see "-" as the empty cell.
    std::string saved = ZuIOMacro::EMPTY_CHAR;
    ZuIOMacro::EMPTY_CHAR = "-";
    EXPECT_EQ(ZuIOMacro::decodeString("-", false), nullptr);
    // The empty cell is recognised by comparing with EMPTY_CHAR alone; once that is "-", a text
    // without characters is ordinary text.
    EXPECT_EQ(kindOf(ZuIOMacro::decodeString("", false)), "T");
    ZuIOMacro::EMPTY_CHAR = saved;
}

TEST(ParseLine, CommaPattern) {
    // Blanks around a cell are dropped and those inside it stay. A quoted part may hold commas,
    // keeps its quotes, and ends its cell even without a comma after it. An opening quote that is
    // never closed is an ordinary character, so the next comma cuts as usual.
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"a b , c", "Ta b;Tc;"},
        {"\"x, y\", z", "T\"x, y\";Tz;"},
        {"\"a\" b,c", "T\"a\";Tb;Tc;"},
        {"a,,b", "Ta;none;Tb;"},
        {",a", "none;Ta;"},
        {"a,b,", "Ta;Tb;"},
        {"a,b,,", "Ta;Tb;none;"},
        {",,", "none;none;"},
        {"a, b  ", "Ta;Tb;"},
        {"   ", ""},
        {"", ""},
        {"\"1, 2\", 3", "T\"1, 2\";B3;"},
        {"1, 2.5, x, , true", "B1;D2.5;Tx;none;Ztrue;"},
        {"\"open, 2", "T\"open;B2;"},
        {"\t7\t,\t8", "B7;B8;"},
        // A line separator inside the text is an ordinary cell character.
        {"a\xC2\x85"
         "b,c",
         "Ta\xC2\x85"
         "b;Tc;"},
        {"x\xE2\x80\xA8y", "Tx\xE2\x80\xA8y;"},
    };
    // A comma ends the cell before it and opens none after it: "a,b," has two cells, "a,b,,"
    // three, and ",," two. A line of blanks has no cells, not one empty cell.
    for (const auto& c : cases)
        EXPECT_EQ(cells(c.line, ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED), c.expected) << c.line;
}

TEST(ParseLine, BlankPattern) {
    // A run of blanks is one separator, so this pattern yields no empty cells between words. The
    // comma is an ordinary character here, which makes "1,2" a single text.
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"a  b\t c", "Ta;Tb;Tc;"},
        {"1,2 \"p q\" 3", "T1,2;T\"p q\";B3;"},
        {"\"a b\"c", "T\"a b\";Tc;"},
        {"  ", ""},
        {"x\xE3\x80\x80y", "Tx\xE3\x80\x80y;"}, // the ideographic space is no regex blank
    };
    for (const auto& c : cases)
        EXPECT_EQ(cells(c.line, ZuIOMacro::PARSING_PATTERN_SPACE_SEPARATED), c.expected) << c.line;
}

TEST(ParseLine, OtherPatternsGoThroughTheRegexEngine) {
    // The pattern skips blanks before a cell but its group takes those after it, so " b " becomes
    // the text "b ". Reaching the end of the line after x adds no empty cell.
    auto semicolon = jsem::Regex::compile("\\s*([^;]*);?");
    EXPECT_EQ(cells("1; b ;x", semicolon), "B1;Tb ;Tx;");
    // A pattern that can only match empty ends the line instead of looping.
    EXPECT_EQ(cells("abc", jsem::Regex::compile("()")), "none;");
    // The scanner has input left, so the failure comes from the missing pattern and not from the
    // end of the line.
    jsem::LineScanner scanner("a");
    EXPECT_THROW(ZuIOMacro::parseSeparatedLine(scanner, nullptr, nullptr), jsem::NullReference);
}

TEST(ParseLine, TraceForm) {
    jsem::StringPrintStream trace;
    // One cell of each kind, plus an empty one, so that every form of the trace appears.
    jsem::LineScanner scanner("1, 2.5, x, , true, 70000, 3f, 300, 5000000000");
    auto list = ZuIOMacro::parseSeparatedLine(scanner, ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, &trace);
    EXPECT_EQ(trace.text(), ">S1|D2.5|Sx|\\0|Btrue|I70000|S3.0|S300|S5000000000|\n");
    EXPECT_EQ(list->size(), 9);
    // A line without cells still prints the opening mark and the newline.
    jsem::StringPrintStream empty;
    jsem::LineScanner blank("   ");
    ZuIOMacro::parseCommaSeparatedLine(blank, &empty);
    EXPECT_EQ(empty.text(), ">\n");
}

TEST(ParseLine, AppendsToTheGivenList) {
    zupkg::fund::oline3::ZuSimpleObjLine line;
    // Parsing into a given line adds at its end and doesn't clear it: one cell from here and two
    // from the scanner make three.
    line.add(jsem::box(std::string("head")));
    jsem::LineScanner scanner("1 2");
    ZuIOMacro::parseSeparatedLine(scanner, ZuIOMacro::PARSING_PATTERN_SPACE_SEPARATED, nullptr, line);
    EXPECT_EQ(line.size(), 3);
}

TEST(ParseLine, RowsOfCellsGetWhatListsGet) {
    // A table row keeps cells compactly; read back, they are the boxes a
    // plain list gets, in the same order, with the same trace.
    const std::string longText(300, 'w');
    const char* lines[] = {
        "1, 2.5, x, , true, 70000, 3f, 300, 5000000000",
        "a, b ,,c,",
        " x y ,z",
        "\"p, q\",7",
        ",",
        "   ",
        "-0.0, .5, 5., 1e3, 0x1F, #ff, 010, 08, NaN, -Infinity, TRUE, abcf, 1.5F",
        "sphere, -1.2345, 5.6789, -9.1234, 0.123, cn, red, 4, 5, 6, 7",
    };
    std::vector<std::string> texts(std::begin(lines), std::end(lines));
    // Two texts of 300 characters with a short cell between them: each must come back from the
    // compact row in its full length and at its own place.
    texts.push_back("x," + longText + ",y," + longText);
    for (const auto& text : texts) {
        for (const auto& pattern :
             {ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, ZuIOMacro::PARSING_PATTERN_SPACE_SEPARATED}) {
            jsem::StringPrintStream listTrace, rowTrace;
            // Parsing moves the scanner, so each run needs its own over the same text. Their final
            // positions are compared below, as both forms must consume the same input.
            jsem::LineScanner a(text), b(text);
            auto list = ZuIOMacro::parseSeparatedLine(a, pattern, &listTrace);
            zupkg::fund::oline3::ZuCellLine row;
            // The row passed last selects the form that fills a given line; the call above makes a
            // new list.
            ZuIOMacro::parseSeparatedLine(b, pattern, &rowTrace, row);
            // Must stop the test on a mismatch, since the loop reads the row by the list's
            // indexes.
            ASSERT_EQ(row.size(), list->size()) << text;
            for (int32_t i = 0; i < list->size(); ++i) {
                const ObjectRef want = list->get(i);
                const ObjectRef got = row.get(i);
                // Equal text alone would not do: a byte 7 and a short 7 look alike, so kind, value
                // and hash code are each compared.
                EXPECT_EQ(kindOf(got), kindOf(want)) << text << " cell " << i;
                EXPECT_TRUE(jsem::sameValue(got, want)) << text << " cell " << i;
                // An empty cell is null in both forms and has no object to ask for a hash code.
                if (want) {
                    EXPECT_EQ(got->hashCode(), want->hashCode()) << text << " cell " << i;
                }
            }
            EXPECT_EQ(rowTrace.text(), listTrace.text()) << text;
            EXPECT_EQ(b.position(), a.position()) << text;
        }
    }
}

TEST(DecodeString, PlainNumbersReadAsTheGeneralReadersDo) {
    // Plain integers, decimals and decimals with f take a shorter road; the
    // kind and value they give must be those of the integer decoding, the
    // float reader and the double reader, bit for bit, on both sides of every
    // limit of that road (18 and 19 digits, 2^24, 2^53, 10 and 22 digits
    // after the point, leading zeros).
    std::vector<std::string> texts = {"9007199254740992.0",
                                      "9007199254740993.0",
                                      "900719925474099.3",
                                      "0.1",
                                      "-0.0",
                                      ".5",
                                      "5.",
                                      "+2.5",
                                      "0000000000000000001.5",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "1234567890123456789.0",
                                      "12345678901234567890.0",
                                      "16777216.0f",
                                      "16777217.0f",
                                      "1677721.7f",
                                      "0.1234567890f",
                                      "0.12345678901f",
                                      "-0.0f",
                                      "1.f",
                                      ".5F",
                                      "0",
                                      "-0",
                                      "+7",
                                      "007",
                                      "08",
                                      "999999999999999999",
                                      "9999999999999999999",
                                      "-9223372036854775808",
                                      "10f",
                                      "0x10f"};
    // The fixed seed makes each run produce the same texts, so a failing one turns up again.
    std::mt19937_64 random(99);
    for (int i = 0; i < 300000; ++i) {
        std::string t;
        const int sign = static_cast<int>(random() % 3);
        if (sign == 1) t += '-';
        if (sign == 2) t += '+';
        // 0 to 20 digits before the point and up to 25 after it, so the random texts fall on both
        // sides of the limits named above. Either part can be empty, which also yields texts such
        // as a lone sign.
        const int before = static_cast<int>(random() % 21);
        for (int k = 0; k < before; ++k)
            t += static_cast<char>('0' + random() % 10);
        if (random() % 4 != 0) {
            t += '.';
            const int after = static_cast<int>(random() % 26);
            for (int k = 0; k < after; ++k)
                t += static_cast<char>('0' + random() % 10);
        }
        if (random() % 3 == 0) t += random() % 2 ? 'f' : 'F';
        if (!t.empty()) texts.push_back(t); // the empty text is the empty cell
    }
    for (const auto& t : texts) {
        const jsem::CellValue v = ZuIOMacro::decodeCell(t);
        // The reference for integers. It gives no value for a text that is no integer or doesn't
        // fit 64 bits; such texts go on to the real readers, as 08 and 9999999999999999999 do.
        const auto n =
            jsem::decodeInteger(t, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
        // Integers come first here as in decodeCell. Testing for a final f first would take 0x10f
        // for a float.
        if (n) {
            // The smallest kind that holds the value.
            const jsem::CellKind kind =
                *n >= -128 && *n <= 127       ? jsem::CellKind::Byte
                : *n >= -32768 && *n <= 32767 ? jsem::CellKind::Short
                : *n >= std::numeric_limits<int32_t>::min() && *n <= std::numeric_limits<int32_t>::max()
                    ? jsem::CellKind::Integer
                    : jsem::CellKind::Long;
            ASSERT_EQ(v.kind, kind) << t;
            ASSERT_EQ(v.integer, *n) << t;
        } else if (!t.empty() && (t.back() == 'f' || t.back() == 'F')) {
            // The reference reads the text directly as a float. Reading a double and narrowing it
            // would round twice and could end one float away.
            const std::optional<float> want = jsem::parseFloat(t);
            // If the reader refuses, the cell must be text; a final f does not lead to a second
            // try as a double.
            if (!want) {
                ASSERT_EQ(v.kind, jsem::CellKind::Text) << t;
                continue;
            }
            ASSERT_EQ(v.kind, jsem::CellKind::Float) << t;
            // Bits are compared because -0.0 == 0.0 would hide a lost sign. The cell keeps a float
            // widened to double, so narrowing it back is exact.
            ASSERT_EQ(std::bit_cast<uint32_t>(static_cast<float>(v.real)), std::bit_cast<uint32_t>(*want))
                << t;
        } else {
            // Whatever is left is either a double or, when this reader refuses it too, plain text,
            // as with a lone sign.
            const std::optional<double> want = jsem::parseDouble(t);
            if (!want) {
                ASSERT_EQ(v.kind, jsem::CellKind::Text) << t;
                continue;
            }
            ASSERT_EQ(v.kind, jsem::CellKind::Double) << t;
            ASSERT_EQ(std::bit_cast<uint64_t>(v.real), std::bit_cast<uint64_t>(*want)) << t;
        }
    }
}

TEST(TextHelpers, ConvertLSep) {
    // A carriage return next to a newline goes away with it, on either side, but just one for each
    // newline. So "\r\r\n" becomes "\r\n", and a second pass would change it again. One that has
    // no newline beside it stays.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"\r\r\n", "\r\n"}, {"\r\n", "\n"},   {"\n\r", "\n"},  {"\n\r\n", "\n\n"},
                 {"", ""},           {"a\rb", "a\rb"}, {"x\ny", "x\ny"}};
    for (const auto& c : cases)
        EXPECT_EQ(ZuIOMacro::convertLSep(c.in), c.out);
}

TEST(TextHelpers, CheckSpecifiedToken) {
    // A matching token is handed back, so the check can stand inside an expression.
    EXPECT_EQ(ZuIOMacro::checkSpecifiedToken(std::string("abc"), std::string("abc")), "abc");
    try {
        ZuIOMacro::checkSpecifiedToken(std::string("abc"), std::string("abd"));
        FAIL();
    } catch (const ZuInvalidTokenException& e) {
        EXPECT_EQ(e.toString(),
                  "zupkg.fund.io.ZuInvalidTokenException: The token \"abc\" is not equals to the "
                  "specified token \"abd\"");
    }
    // The two arguments are not alike when null: a missing specified token counts as a mismatch, a
    // missing token is a null failure.
    EXPECT_THROW(ZuIOMacro::checkSpecifiedToken(std::string("abc"), std::nullopt), ZuInvalidTokenException);
    EXPECT_THROW(ZuIOMacro::checkSpecifiedToken(std::nullopt, std::string("a")), jsem::NullReference);
}

TEST(TextHelpers, SmallConversionsAndConstants) {
    // Widening drops the sign: -1 as a byte is 0xFF, so 255. The int form has no wider type to go
    // to and stays -1.
    EXPECT_EQ(ZuIOMacro::unsignedByteValue(-1), 255);
    EXPECT_EQ(ZuIOMacro::unsignedShortValue(-1), 65535);
    EXPECT_EQ(ZuIOMacro::unsignedIntValue(-1), -1);
    // With the flag false the value keeps its sign; with true it is read as unsigned.
    EXPECT_EQ(ZuIOMacro::unsignedByteValue(-1, false), -1);
    EXPECT_EQ(ZuIOMacro::unsignedShortValue(-1, true), 65535);
    EXPECT_EQ(ZuIOMacro::b2i(true), 1);
    EXPECT_FALSE(ZuIOMacro::i2b(0));
    EXPECT_EQ(ZuIOMacro::ES_CURSOR_MOVE.size(), 8u);
    EXPECT_EQ(ZuIOMacro::ES_RED, std::string("\\x1b[31m"));
    zupkg::fund::oline3::ZuSimpleObjLine probe;
    // Class names are given in the dotted form used in failure texts, for boxed values too.
    EXPECT_EQ(ZuIOMacro::getClassName(probe), "zupkg.fund.oline3.ZuSimpleObjLine");
    EXPECT_EQ(ZuIOMacro::getClassName(*jsem::box(1.5)), "jsem.Double");
}

TEST(TextHelpers, HistoryText) {
    // A null argument inside the list is printed as the word null; a null list, as in the call
    // without arguments below, adds nothing.
    std::vector<std::optional<std::string>> args = {std::string("-i"), std::nullopt, std::string("x.csv")};
    std::string s = ZuIOMacro::toArgString(std::string("prog"), &args, std::string("done"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(s.rfind("At ", 0), 0u);
    // The date changes from run to run, so the comparison begins at the first comma, which relies
    // on the date having none.
    EXPECT_EQ(s.substr(s.find(',')), ", prog -i null x.csv, done");
    std::string bare = ZuIOMacro::toArgString(std::nullopt, nullptr);
    EXPECT_EQ(bare.back(), ',');
    // The date is taken a second time here and may already differ, so only the length is compared:
    // "At ", the date and the closing comma.
    EXPECT_EQ(bare.size(), std::string("At ").size() + jsem::dateText().size() + 1);
}
