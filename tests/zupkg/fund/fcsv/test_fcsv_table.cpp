// The first-generation named-field table: lookups by data row and field
// name, the name row, and the row check over every row.
#include <gtest/gtest.h>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/fcsv/ZuFCsv.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"

using namespace zupkg::fund::fcsv;
using testsupport::kindOf;
using testsupport::messageOf;
using testsupport::outcome;

namespace {
// Returns "ok" or the class name of the failure instead of throwing. The table stays with the
// caller, so a test can look at what was stored even after a failed read. With check set to false,
// rows of unequal length are let through.
std::string readInto(ZuFCsv& t, const std::string& text, bool check = true) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("t.csv"), text);
    return outcome([&] { t.readCommaSeparatedCsv(dir.file("t.csv"), check); });
}
} // namespace

TEST(FCsvTable, LookupsByName) {
    ZuFCsv t;
    ASSERT_EQ(readInto(t, "a,b\n1,2\n"), "ok");
    // The name row is table row 0 but is not counted, so data row 0 is table row 1. Reading past
    // the last data row gives null or no value rather than a failure.
    EXPECT_EQ(t.ysize(), 1);
    EXPECT_EQ(t.getInt(0, std::string("b")), 2);
    EXPECT_EQ(t.getCell(1, std::string("a")), nullptr);
    EXPECT_EQ(t.getWord(1, std::string("a")), std::nullopt);
    EXPECT_EQ(t.fieldIndex(std::string("b")), 1);
    EXPECT_EQ(messageOf([&] { t.fieldIndex(std::string("c")); }), "c");
    EXPECT_EQ(outcome([&] { t.fieldIndex(std::string("c")); }),
              "zupkg.fund.fcsv.ZuInvalidFieldNameException");
    // The base's addressing keeps table rows.
    EXPECT_EQ(kindOf(t.getCell(0, 0)), "Ta");

    t.addFieldName(std::string("c"));
    EXPECT_EQ(t.fieldIndex(std::string("c")), 2);
    // Data row 1 does not exist yet; writing to it adds the row, and its untouched cells stay
    // empty, as the last line ",,5" shows.
    t.setInt(1, std::string("c"), 5);
    EXPECT_EQ(t.toString(','), "a,b,c\n1,2,\n,,5\n");
    EXPECT_EQ(t.ysize(), 2);
    t.setDouble(0, std::string("c"), 0.5);
    EXPECT_EQ(t.getDouble(0, std::string("c")), 0.5);
    // The cell now holds the text 42 and not a number, which is what the parse methods are for.
    t.setCell(0, std::string("a"), jsem::box("42"));
    EXPECT_EQ(t.parseInt(0, std::string("a")), 42);
    EXPECT_EQ(t.parseDouble(0, std::string("a")), 42.0);
    EXPECT_EQ(outcome([&] { t.setInt(0, std::string("zz"), 1); }),
              "zupkg.fund.fcsv.ZuInvalidFieldNameException");

    // The second call removes what was data row 1, since the rows below move up. The name row is
    // out of reach of data row numbers and stays. It also shows that the failed write to zz above
    // added no column.
    t.delYLine(0);
    t.delYLine(0);
    EXPECT_EQ(t.ysize(), 0);
    EXPECT_EQ(t.toString(','), "a,b,c\n");
    EXPECT_EQ(t.getFieldNames(), (std::vector<std::optional<std::string>>{"a", "b", "c"}));
}

TEST(FCsvTable, BrokenNameRows) {
    struct Case {
        const char* text;
        const char* name;
        const char* outcome;
    };
    // The search runs from left to right and stops at the first match, so a bad name cell matters
    // only if it comes before the sought name. In "a" over "1,2" the second name cell is empty:
    // looking for z runs into it, while a is found first. A name read as the number 1 is not
    // matched by the text "1" either.
    const Case cases[] = {
        {"1,b\n2,3\n", "b", "jsem.TypeMismatch"}, // a number name before the sought one
        {"1,b\n2,3\n", "1", "jsem.TypeMismatch"},
        {"a\n1,2\n", "z", "jsem.NullReference"}, // wider data rows: an empty name cell
        {"a\n1,2\n", "a", "ok"},
        {",b\n1,2\n", "b", "jsem.NullReference"},
        {"a,b\n", "b", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.name);
        ZuFCsv t;
        readInto(t, c.text, false);
        EXPECT_EQ(outcome([&] { t.fieldIndex(std::string(c.name)); }), c.outcome);
    }
    ZuFCsv t;
    readInto(t, "a,b\n1,2\n");
    EXPECT_EQ(outcome([&] { t.fieldIndex(std::nullopt); }), "jsem.NullReference");
    // A name lands at the width, not after the last name.
    ZuFCsv wide;
    readInto(wide, "a,b\n1,2,3\n", false);
    wide.addFieldName(std::string("d"));
    // The data row makes the table three wide, so d goes to column 3 and column 2 keeps an empty
    // name. The lookup of d then stops at that gap and never reaches it.
    EXPECT_EQ(wide.toString(','), "a,b,,d\n1,2,3,\n");
    EXPECT_EQ(outcome([&] { wide.fieldIndex(std::string("d")); }), "jsem.NullReference");
}

TEST(FCsvTable, BuildingTheNameRow) {
    ZuFCsv t;
    // An empty table has no rows at all, and leaving out the name row gives -1. Its width is -1
    // too, which is why asking for the names fails on a negative size and adding one fails on its
    // index.
    EXPECT_EQ(t.ysize(), -1);
    EXPECT_EQ(outcome([&] { t.getFieldNames(); }), "jsem.NegativeSize");
    EXPECT_EQ(outcome([&] { t.addFieldName(std::string("x")); }), "jsem.IndexError");
    EXPECT_EQ(t.xsize(), -1); // unchanged
    EXPECT_EQ(t.ysize(), -1);
    EXPECT_EQ(outcome([&] { t.fieldIndex(std::string("x")); }),
              "zupkg.fund.fcsv.ZuInvalidFieldNameException");
    t.setFieldNames(std::vector<std::optional<std::string>>{"x", "y"});
    EXPECT_EQ(t.xsize(), 2);
    EXPECT_EQ(t.ysize(), 0);
    EXPECT_EQ(t.getFieldNames(), (std::vector<std::optional<std::string>>{"x", "y"}));
    // Setting a name beyond the width widens the table, and the skipped column 2 has no name.
    t.setFieldName(3, std::string("w"));
    EXPECT_EQ(t.getFieldNames(), (std::vector<std::optional<std::string>>{"x", "y", std::nullopt, "w"}));
    ZuFCsv u;
    // Names are stored one at a time: p and the null go in, the number 3 stops the loop, and q is
    // never reached. So the table ends up two columns wide.
    EXPECT_EQ(outcome([&] {
                  u.setFieldNames(
                      std::vector<jsem::ObjectRef>{jsem::box("p"), nullptr, jsem::box(3), jsem::box("q")});
              }),
              "jsem.TypeMismatch");
    EXPECT_EQ(u.toString(','), "p,\n"); // the names before the bad one are set
}

TEST(FCsvTable, TheRowCheckCoversTheLastRow) {
    ZuFCsv t;
    EXPECT_EQ(readInto(t, "a,b\n1,2\n3\n"), "zupkg.fund.csv.ZuInvalidCsvFormatException");
    // The check comes after the rows are stored, so the uneven table remains readable. Each later
    // read replaces it, as the final text holds only the last input.
    EXPECT_EQ(t.ysize(), 2);
    EXPECT_EQ(readInto(t, "a,b\n1\n2,3\n"), "zupkg.fund.csv.ZuInvalidCsvFormatException");
    EXPECT_EQ(readInto(t, "a,b\n1,2\n3,4\n"), "ok");
    // Inserting a column reaches every row too.
    t.addXLine(1);
    EXPECT_EQ(t.toString(','), "a,,b\n1,,2\n3,,4\n");
}

TEST(FCsvTable, StoredTablesKeepTheirType) {
    ZuFCsv t;
    readInto(t, "a,b\n1,2\n");
    testsupport::TempDir dir;
    // The table lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // default one would delete an object that was never allocated with new.
    zupkg::fund::io::ZuIOMacro::writeGZippedSerializedObject(
        jsem::ObjectRef(static_cast<const jsem::Object*>(&t), [](const jsem::Object*) {}), dir.file("f.ser"));
    auto back = std::dynamic_pointer_cast<const ZuFCsv>(
        zupkg::fund::io::ZuIOMacro::readGZippedSerializedObject(dir.file("f.ser")));
    // The cast gives null if the stored object came back as some other class, for example as a
    // plain table.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ysize(), 1);
    EXPECT_EQ(back->getInt(0, std::string("b")), 2);
}
