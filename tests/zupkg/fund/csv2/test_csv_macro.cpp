// Parameter lookup in key-value tables and the copy of matrices into tables.
#include <gtest/gtest.h>

#include <limits>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/csv2/ZuCsvMacro.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

using namespace zupkg::fund::csv2;
using testsupport::outcome;

namespace {
std::shared_ptr<ZuCsvImpl> tableOf(const std::string& text) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("p.csv"), text);
    auto t = std::make_shared<ZuCsvImpl>();
    t->readCommaSeparatedCsv(dir.file("p.csv"));
    return t;
}
} // namespace

TEST(CsvMacro, ParameterLookups) {
    struct Case {
        const char* text;
        const char* key;
        const char* kind;     // "d", "i" or "s": the default's type
        const char* expected; // the value's text, or the failure's type name
    };
    const Case cases[] = {
        {"scale,2.5\nscale,9\n", "scale", "d", "2.5"}, // the first row wins
        {"scale,2.5\nscale,9\n", "size", "d", "1.0"},  // no such row: the default
        {"a,1\nn,7,extra\n", "n", "i", "7"},           // cells after the value are ignored
        {"a,1\n", "n", "i", "-3"},
        {"name,abc\n", "name", "s", "abc"},
        {"name,abc\n", "other", "s", "dflt"},
        {"n,2.9\n", "n", "i", "2"},                            // a real is cut toward zero
        {"n,3\n", "n", "d", "3.0"},                            // an int cell widens
        {"scale\n", "scale", "d", "jsem.NullReference"},       // a short row: no value cell
        {"scale,\"\"\n", "scale", "s", "\"\""},                // quotes stay
        {"5,x\nscale,2\n", "scale", "d", "jsem.TypeMismatch"}, // a number key before the match
        {",x\nscale,2\n", "scale", "d", "jsem.NullReference"}, // an empty key before the match
        {"scale,2\n5,x\n", "scale", "d", "2.0"},               // bad rows after the match are not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.key);
        auto t = tableOf(c.text);
        std::string got;
        std::string failure = outcome([&] {
            if (std::string(c.kind) == "d")
                got = jsem::numberText(ZuCsvMacro::getParameter(std::string(c.key), t.get(), 1.0));
            else if (std::string(c.kind) == "i")
                got = std::to_string(ZuCsvMacro::getParameter(std::string(c.key), t.get(), int32_t{-3}));
            else
                got =
                    ZuCsvMacro::getParameter(std::string(c.key), t.get(), std::optional<std::string>("dflt"))
                        .value_or("<none>");
        });
        EXPECT_EQ(failure == "ok" ? got : failure, c.expected);
    }
}

TEST(CsvMacro, NoTableAndNoKey) {
    EXPECT_EQ(ZuCsvMacro::getParameter(std::string("scale"), nullptr, 1.0), 1.0);
    EXPECT_EQ(ZuCsvMacro::getParameter(std::string("scale"), nullptr, int32_t{4}), 4);
    EXPECT_EQ(ZuCsvMacro::getParameter(std::string("scale"), nullptr, std::optional<std::string>()),
              std::nullopt);
    auto t = tableOf("scale,2\n");
    EXPECT_EQ(outcome([&] { ZuCsvMacro::getParameter(std::nullopt, t.get(), 1.0); }), "jsem.NullReference");
    ZuCsvImpl empty;
    EXPECT_EQ(ZuCsvMacro::getParameter(std::nullopt, &empty, 1.5), 1.5);
}

TEST(CsvMacro, MatricesGoIntoTables) {
    zupkg::fund::mmatrix::ZuMMatrixImpl m(2, 3, {1, 2, 3, 4, 5, 6.5});
    ZuCsvImpl t;
    t.setString(0, 0, std::string("keep"));
    ZuCsv& back = ZuCsvMacro::setMMatrixTo(t, m, 1, 0);
    EXPECT_EQ(&back, &t);
    EXPECT_EQ(t.xsize(), 4);
    EXPECT_EQ(t.ysize(), 2);
    EXPECT_EQ(testsupport::kindOf(t.get(0, 0)), "Tkeep");
    EXPECT_EQ(testsupport::kindOf(t.get(0, 1)), "none");
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_EQ(testsupport::kindOf(t.get(1 + j, i)), "D" + jsem::numberText(m.getValue(i, j)));
    // Written in the table's real format.
    EXPECT_EQ(t.toString(), "keep,1.0000,2.0000,3.0000\n,4.0000,5.0000,6.5000\n");

    // Placed lower down, and an empty matrix changes nothing.
    ZuCsvImpl u;
    ZuCsvMacro::setMMatrixTo(u, m, 0, 2);
    EXPECT_EQ(u.ysize(), 4);
    EXPECT_EQ(u.getDouble(2, 3), 6.5);
    ZuCsvImpl v;
    ZuCsvMacro::setMMatrixTo(v, zupkg::fund::mmatrix::ZuMMatrixImpl(0, 3), 0, 0);
    EXPECT_EQ(v.ysize(), 0);
    EXPECT_EQ(v.xsize(), -1);
}
