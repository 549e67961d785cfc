// The table's cells kept compactly: what callers put in and take out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

using namespace zupkg::fund::csv2;
using jsem::ObjectRef;

namespace {

TEST(CsvCells, ObjectsPutInByCallersComeBackAsThemselves) {
    ZuCsvImpl t;
    ObjectRef text = jsem::box("mine");
    auto list = std::make_shared<zupkg::fund::oline3::ZuSimpleObjLine>();
    t.set(0, 0, text);
    t.set(1, 0, list);
    t.set(12, 0, text); // past the cells a row holds in itself
    EXPECT_EQ(t.get(0, 0), text);
    EXPECT_EQ(t.get(1, 0), list);
    EXPECT_EQ(t.get(12, 0), text);
    EXPECT_EQ(t.getString(0, 0), "mine");
    // A view sees the same objects.
    ZuCsvImpl view(t);
    EXPECT_EQ(view.get(12, 0), text);
    // A cell of no cell kind fails the typed reads as before.
    try {
        t.getDouble(1, 0);
        FAIL() << "a list read as a number";
    } catch (const jsem::TypeMismatch& e) {
        EXPECT_STREQ(
            e.what(),
            "jsem.TypeMismatch: the cell (1, 0) holds zupkg.fund.oline3.ZuSimpleObjLine, not a number");
    }
    double v = 0;
    EXPECT_FALSE(t.getReal(1, 0, v));
}

TEST(CsvCells, TypedReadsOfEveryKind) {
    ZuCsvImpl t;
    t.set(0, 0, jsem::box(int8_t{-5}));
    t.set(1, 0, jsem::box(int16_t{300}));
    t.set(2, 0, jsem::box(int32_t{70000}));
    t.set(3, 0, jsem::box(int64_t{5000000000}));
    t.setFloat(4, 0, 1.5f);
    t.setDouble(5, 0, -2.75);
    t.setBoolean(6, 0, true);
    t.setString(7, 0, std::string("w"));
    t.set(8, 0, nullptr);
    t.setString(9, 0, std::string(50, 'l'));
    struct Case {
        int32_t x;
        bool real;
        double asReal;
        const char* asInt; // the value, or the failure's type name
    } cases[] = {
        {0, true, -5.0, "-5"},
        {1, true, 300.0, "300"},
        {2, true, 70000.0, "70000"},
        {3, true, 5000000000.0, "705032704"}, // the low 32 bits
        {4, true, 1.5, "1"},
        {5, true, -2.75, "-2"},
        {6, false, 0, "jsem.TypeMismatch"},
        {7, false, 0, "jsem.TypeMismatch"},
        {8, false, 0, "jsem.NullReference"},
        {9, false, 0, "jsem.TypeMismatch"},
        {20, false, 0, "jsem.NullReference"},
    };
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(t.getReal(c.x, 0, v), c.real) << c.x;
        if (c.real) {
            EXPECT_EQ(v, c.asReal) << c.x;
            EXPECT_EQ(t.getDouble(c.x, 0), c.asReal) << c.x;
        }
        std::string got;
        try {
            got = std::to_string(t.getInt(c.x, 0));
        } catch (const jsem::Failure& e) {
            got = e.typeName();
        }
        EXPECT_EQ(got, c.asInt) << c.x;
    }
    EXPECT_EQ(t.getString(9, 0), std::string(50, 'l'));
    EXPECT_EQ(t.getString(8, 0), std::nullopt);
    EXPECT_TRUE(t.getBoolean(6, 0));
    EXPECT_EQ(t.toString(), "-5,300,70000,5000000000,1.5,-2.7500,true,w,," + std::string(50, 'l') + "\n");
    // Nothing of another table, and no row.
    double v = 0;
    EXPECT_FALSE(t.getReal(0, 5, v));
}

} // namespace
