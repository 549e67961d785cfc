// The named-field table: lookups by field name, row 0 as the name row.
#include <gtest/gtest.h>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/fcsv2/ZuFCsv.hpp"

using namespace zupkg::fund::fcsv2;

namespace {
// The table is read by path, so the text has to pass through a real file first; the filled table
// is then returned by value.
ZuFCsv readText(const std::string& text) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("t.csv"), text);
    ZuFCsv t;
    t.readCommaSeparatedCsv(dir.file("t.csv"));
    return t;
}
} // namespace

TEST(FCsv, LookupsByName) {
    ZuFCsv t = readText("id,x,y\n7,10,20\n");
    // Row 0 holds the names, so "y", the third one, has index 2. Data starts at row 1, and the
    // named calls take the row before the name.
    EXPECT_EQ(t.fieldIndex("y"), 2);
    EXPECT_EQ(t.getInt(1, "x"), 10);
    EXPECT_EQ(t.get(0, "x")->toString(), "x");
    // Past the last row, get gives null, while getInt on the same cell throws because there is no
    // number to return.
    EXPECT_EQ(t.get(5, "x"), nullptr);
    EXPECT_EQ(t.getDouble(1, "y"), 20.0);
    EXPECT_THROW(t.getInt(5, "x"), jsem::NullReference);
    // Typed getters don't convert: the cell 10 was decoded as a number, so asking for a string
    // fails.
    EXPECT_THROW(t.getString(1, "x"), jsem::TypeMismatch);
    try {
        t.fieldIndex("z");
        FAIL();
    } catch (const ZuInvalidFieldNameException& e) {
        EXPECT_EQ(e.toString(), "zupkg.fund.fcsv2.ZuInvalidFieldNameException: z");
    }
    // The column-first forms of the plain table still work.
    EXPECT_EQ(t.get(1, 1)->toString(), "10");
}

TEST(FCsv, BrokenNameRows) {
    // Names are searched from the left. "a" is found before the empty cell is reached, but the
    // search for "b" runs into the null at column 1.
    EXPECT_EQ(readText("a,,b\n").fieldIndex("a"), 0);
    EXPECT_THROW(readText("a,,b\n").fieldIndex("b"), jsem::NullReference);
    // The name row is decoded like any other, so 2 becomes a number that can't be compared as a
    // name.
    EXPECT_THROW(readText("2,b\n").fieldIndex("b"), jsem::TypeMismatch);
    ZuFCsv empty;
    EXPECT_THROW(empty.fieldIndex("a"), jsem::NullReference);
    EXPECT_THROW(empty.addFieldName(std::string("r")), jsem::NullReference);
    EXPECT_THROW(empty.getFieldNames(), jsem::NullReference);
    // A failed lookup changes nothing.
    ZuFCsv t = readText("id\n");
    EXPECT_THROW(t.setInt(1, "nope", 3), ZuInvalidFieldNameException);
    EXPECT_EQ(t.ysize(), 1);
}

TEST(FCsv, BuildingTheNameRow) {
    ZuFCsv t;
    t.setFieldNames(std::vector<std::optional<std::string>>{std::string("p"), std::string("q")});
    EXPECT_EQ(t.xsize(), 2);
    t.addFieldName(std::string("r"));
    EXPECT_EQ(t.fieldIndex("r"), 2);
    // The setter returns the cell's previous content, null here, and creates row 1 on the way.
    // Column 0 of that row stays empty, hence ",5" in the text.
    EXPECT_EQ(t.setInt(1, "q", 5), nullptr);
    EXPECT_EQ(t.toString(), "p,q,r\n,5\n");

    ZuFCsv n;
    // Setting column 2 first leaves columns 0 and 1 as empty cells, which come back as names
    // without a value.
    n.setFieldName(2, std::string("c"));
    auto names = n.getFieldNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_FALSE(names[0].has_value());
    EXPECT_EQ(names[2], std::optional<std::string>("c"));

    ZuFCsv o;
    EXPECT_THROW(
        o.setFieldNames(std::vector<jsem::ObjectRef>{jsem::box(std::string("a")), jsem::box(int32_t{1})}),
        jsem::TypeMismatch);
    EXPECT_EQ(o.getFieldNames().size(), 1u); // the names before the bad one stay
}

TEST(FCsv, ViewsAndStorage) {
    auto plain = std::make_shared<zupkg::fund::csv2::ZuCsvImpl>();
    plain->setString(0, 0, std::string("name"));
    // The plain table takes the column first, so this is column 0, row 1.
    plain->setDouble(0, 1, 1.5);
    ZuFCsv named(plain);
    EXPECT_EQ(named.getDouble(1, "name"), 1.5);
    // The named table works on the table it was given, not on a copy, so a write through it shows
    // up in plain.
    named.setString(2, "name", std::string("added"));
    EXPECT_EQ(plain->getString(0, 2), std::optional<std::string>("added"));

    testsupport::TempDir dir;
    named.writeObject(dir.file("n.ser"));
    auto back = zupkg::fund::csv2::ZuCsvImpl::readObject(dir.file("n.ser"));
    auto* f = dynamic_cast<ZuFCsv*>(back.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getString(2, "name"), std::optional<std::string>("added"));
}
