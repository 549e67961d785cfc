// Keyed rows: keys and their numbering, cursors, typed reads, popFor, and
// the counted push and pop helpers.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/csd/CSDRowManager.hpp"
#include "zupkg/fund/csd/ZuCSDException.hpp"
#include "zupkg/fund/csd/ZuCSDMacro.hpp"
#include "zupkg/fund/csd/ZuCSData.hpp"
#include "zupkg/fund/csd/ZuSimpleCSDRow.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

using namespace zupkg::fund::csd;
using jsem::box;
using jsem::ObjectRef;
using testsupport::kindOf;
using testsupport::messageOf;
using testsupport::outcome;

namespace {
// A row keeps its key as value 0, so the key is read like any other value and is lost if something
// else is written there.
std::string keyText(const ZuCSDRow& row) {
    return jsem::as<jsem::String>(row.get(0)).value();
}
} // namespace

// The regular expression serves as the reference, so the cases carry no expected results. A change
// to the key rule has to be made in both isKey and the pattern here.
TEST(CSDKeys, KeyPatternAgreesWithTheRegex) {
    // The hand-written test against the pattern it stands for.
    const char* cases[] = {"$a$",        "$a.b_C9$xyz", "$$x",       "a$b$",        "$é$x",
                           "$a$x\u2028", "$a",          "$a$\u0085", "$a$x,y",      "$A$ tail",
                           " $a$",       "$.$k3a",      "$a$b$c",    "$a b$",       "$a$\u00e9\u3042",
                           "",           "$",           "$$",        "$a$x\u2029y", "$a$\u2027"};
    // The plus asks for at least one character between the dollars, so "$$x" is no key, while the
    // star accepts an empty tail as in "$a$". The cases with U+0085, U+2028 and U+2029 test
    // whether the dot takes line separators, beside the ordinary U+2027.
    auto re = jsem::Regex::compile(R"(\$[\w\.]+\$.*)");
    for (const char* c : cases)
        EXPECT_EQ(ZuCSData::isKey(c), re->matches(c)) << c;
    // These two results are stated outright, so they hold even if isKey and the pattern were to
    // agree on a wrong answer.
    EXPECT_TRUE(ZuCSData::isKey("$point$10"));
    EXPECT_FALSE(ZuCSData::isKey("$é$x"));
}

// A key is a dollar, the kind or a dot, a dollar, then the page followed by the serial in base 36.
// The page text stands directly before the serial with no separator.
TEST(CSDKeys, Base36SerialsAfterThePage) {
    struct Case {
        int32_t n;
        const char* text;
    };
    // 1295 is 35 * 36 + 35, hence "zz". The smallest int32_t is written as a difference because
    // 2147483648 does not fit an int, and for the same reason the conversion cannot get its digits
    // by negating the number as an int32_t.
    const Case cases[] = {{0, "0"},
                          {35, "z"},
                          {36, "10"},
                          {1295, "zz"},
                          {-1, "-1"},
                          {2147483647, "zik0zj"},
                          {-2147483647 - 1, "-zik0zk"}};
    for (const Case& c : cases)
        EXPECT_EQ(CSDRowManager::toBase36(c.n), c.text) << c.n;

    // setPage returns the page it replaces. It is kept here and put back below, so that later
    // tests build their keys on the original page.
    const std::string before = ZuCSData::setPage("k3");
    // Reading the serial does not use it up: the next row takes this number, the second row the
    // one after, and the counter then stands two higher. This holds as long as no other thread
    // makes rows meanwhile.
    const int32_t serial = CSDRowManager::serialNumber();
    ZuSimpleCSDRow a;
    ZuSimpleCSDRow b(std::string("point"));
    EXPECT_EQ(keyText(a), "$.$k3" + CSDRowManager::toBase36(serial));
    EXPECT_EQ(keyText(b), "$point$k3" + CSDRowManager::toBase36(serial + 1));
    EXPECT_EQ(CSDRowManager::serialNumber(), serial + 2);
    EXPECT_EQ(ZuCSData::setPage(before), "k3");
    // The initial page is the time modulo 36 x 36, in one or two digits.
    EXPECT_TRUE(jsem::regexMatches("[0-9a-z]{1,2}", before)) << before;
}

// The serial counter is shared by all threads, so taking a number must be one indivisible step. A
// duplicate key would collapse in the set and leave fewer than 80000 entries.
TEST(CSDKeys, KeysStayUniqueAcrossThreads) {
    constexpr int kThreads = 8, kRows = 10000;
    std::vector<std::vector<std::string>> keys(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&keys, t] {
            // Each thread appends to its own inner vector, and the outer one is sized before the
            // threads start, so the test itself needs no lock. The rows are temporaries, so a key
            // must not come back into use after its row is gone.
            for (int i = 0; i < kRows; ++i)
                keys[t].push_back(keyText(ZuSimpleCSDRow()));
        });
    for (auto& th : threads)
        th.join();
    std::set<std::string> all;
    for (const auto& k : keys)
        all.insert(k.begin(), k.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kRows));
}

// Pushing and popping have separate cursors that both start at 0, the place of the key. pushAll
// and popAll move them to 1, the first real value, so they have to be called before values are
// written or read in sequence.
TEST(CSDRows, CursorsAndValues) {
    ZuSimpleCSDRow row;
    const std::string key = keyText(row);
    EXPECT_EQ(row.size(), 1);
    EXPECT_EQ(row.pushCursor(), 0);
    EXPECT_EQ(row.popCursor(), 0);
    // Before pushAll a push writes over the key.
    row.push(box("over"));
    EXPECT_EQ(kindOf(row.get(0)), "Tover");
    row.set(0, box(key));
    row.pushAll();
    row.push(box(int32_t{3}));
    row.push(box(2.5));
    row.add(box("tail"));
    EXPECT_EQ(row.size(), 4);
    EXPECT_EQ(kindOf(row.get(3)), "Ttail");
    // Before popAll a pop takes the key and leaves none.
    EXPECT_EQ(kindOf(row.pop()), "T" + key);
    // A pop empties the place but does not remove it, so later values keep their indexes.
    EXPECT_EQ(kindOf(row.get(0)), "none");
    row.set(0, box(key));
    row.popAll();
    // Values come back in the order they were pushed, each through the read that suits its kind.
    EXPECT_EQ(row.popInt(), 3);
    EXPECT_EQ(row.popDouble(), 2.5);
    EXPECT_EQ(row.popString(), "tail");
    EXPECT_EQ(kindOf(row.get(1)), "none"); // consumed
    // Past the end: none, and the values grow to the cursor.
    EXPECT_EQ(row.pop(), nullptr);
    EXPECT_EQ(row.size(), 5);
    // set past the end extends with empty values.
    EXPECT_EQ(row.set(8, box(true)), nullptr);
    EXPECT_EQ(row.size(), 9);
    EXPECT_TRUE(row.getBoolean(8));
    // set(list) replaces the key too; clear drops everything.
    zupkg::fund::oline3::ZuSimpleObjLine l;
    l.add(box("$x$1"));
    l.add(box(int32_t{7}));
    // set with a list returns the former values, here all nine, while the row itself now holds
    // two.
    auto old = row.set(l);
    EXPECT_EQ(old->size(), 9);
    EXPECT_EQ(row.toString(), "$x$1,7");
    row.clear();
    EXPECT_EQ(row.size(), 0);
    // clear puts the push cursor back on the key's place, so a cleared row needs a key and a
    // pushAll before it is filled again.
    EXPECT_EQ(row.pushCursor(), 0);
}

// Numbers convert between kinds as C-style narrowing or clamping dictates, but texts and booleans
// are refused as numbers, and a missing number is a failure rather than zero.
TEST(CSDRows, TypedReads) {
    ZuSimpleCSDRow row;
    row.set(1, box(int8_t{-5}));
    // This is 2^32 + 5, so the low 32 bits leave 5 as an int, while the double read keeps the full
    // 4294967301.
    row.set(2, box(int64_t{0x100000005LL}));
    row.set(3, box(-2.9));
    // 1e20 lies far beyond an int. The read gives the largest int, unlike the long above, which
    // loses its high bits.
    row.set(4, box(1e20));
    row.set(5, box("12"));
    row.set(6, box(1.5f));
    row.set(7, box(true));
    struct Case {
        int32_t i;
        std::string intResult, doubleResult;
    };
    const Case cases[] = {
        {1, "-5", "-5.0"},
        {2, "5", "4.294967301E9"}, // a long keeps its low 32 bits
        {3, "-2", "-2.9"},         // toward zero
        {4, "2147483647", "1.0E20"},
        {5, "jsem.TypeMismatch", "jsem.TypeMismatch"}, // texts are not converted
        {6, "1", "1.5"},
        {7, "jsem.TypeMismatch", "jsem.TypeMismatch"},
        {9, "jsem.NullReference", "jsem.NullReference"},
    };
    // The failure's kind is compared when the read throws, because got then still holds the text
    // of an earlier read.
    for (const Case& c : cases) {
        std::string got;
        std::string o = outcome([&] { got = std::to_string(row.getInt(c.i)); });
        EXPECT_EQ(o == "ok" ? got : o, c.intResult) << c.i;
        o = outcome([&] { got = jsem::textOf(box(row.getDouble(c.i))); });
        EXPECT_EQ(o == "ok" ? got : o, c.doubleResult) << c.i;
    }
    // A missing text reads as nullopt, whereas a missing number or boolean fails.
    EXPECT_EQ(row.getString(9), std::nullopt);
    EXPECT_EQ(outcome([&] { row.getString(1); }), "jsem.TypeMismatch");
    EXPECT_EQ(outcome([&] { row.getBoolean(9); }), "jsem.NullReference");
    // A failing pop has consumed its value.
    row.popAll();
    row.pop();
    row.pop();
    row.pop();
    row.pop();
    EXPECT_EQ(outcome([&] { row.popInt(); }), "jsem.TypeMismatch");
    EXPECT_EQ(row.popCursor(), 6);
    EXPECT_EQ(row.get(5), nullptr);
}

TEST(CSDRows, PopForComparesKindAndValue) {
    struct Case {
        ObjectRef value, expected;
        const char* message; // "" when the value is returned
    };
    // Kinds must match as well as values: a byte 3 is not an int 3, though the message shows 3 on
    // both sides. The two zeros differ here although C++ finds 0.0 == -0.0, so the comparison
    // cannot be a plain == on doubles.
    const Case cases[] = {
        {box("points"), box("points"), ""},
        {box(int32_t{3}), box("points"), "zupkg.fund.csd.ZuCSDException: 3!=points"},
        {box(int8_t{3}), box(int32_t{3}), "zupkg.fund.csd.ZuCSDException: 3!=3"}, // a byte read from text
        {box(int32_t{3}), box(int32_t{3}), ""},
        {nullptr, box("points"), "zupkg.fund.csd.ZuCSDException: null!=points"},
        {box("points"), nullptr, "zupkg.fund.csd.ZuCSDException: points!=null"},
        {box(0.0), box(-0.0), "zupkg.fund.csd.ZuCSDException: 0.0!=-0.0"},
    };
    for (const Case& c : cases) {
        ZuSimpleCSDRow row;
        row.set(1, c.value);
        row.popAll();
        std::string message;
        try {
            ObjectRef got = row.popFor(c.expected);
            EXPECT_EQ(got, c.value);
        } catch (const zupkg::fund::debug::ZuExceptionWrapper& w) {
            // The mismatch arrives inside a wrapper, so its kind is checked on the cause. The
            // wrapper's message starts with the type name of that cause.
            ASSERT_TRUE(w.cause());
            EXPECT_NE(dynamic_cast<const ZuCSDException*>(w.cause().get()), nullptr);
            message = w.message().value_or("");
        }
        EXPECT_EQ(message, c.message) << jsem::textOf(c.value);
        EXPECT_EQ(row.get(1), nullptr); // consumed either way
    }
}

// An empty value leaves an empty cell, a linked row is written as its key alone, and a text goes
// out without quotes or escapes even when it holds a comma.
TEST(CSDRows, LineText) {
    ZuSimpleCSDRow other(std::string("p"));
    ZuSimpleCSDRow row;
    row.set(0, box("$r$1"));
    row.set(1, box(1.0));
    // The double 1.0 is written with five significant digits as 1.0000, but a float keeps its
    // short text, 1.5, so the format applies to doubles.
    row.set(3, box(1.5f));
    row.set(4, box(int64_t{-5000000000LL}));
    row.set(5, ObjectRef(std::make_shared<ZuSimpleCSDRow>(std::string("p"))));
    row.set(6, box("a, \"b\""));
    row.set(7, box(0.000012345));
    const std::string linked = keyText(*asRow(row.get(5)));
    EXPECT_EQ(row.toString(), "$r$1,1.0000,,1.5,-5000000000," + linked + ",a, \"b\",1.2345e-05");
    std::string plain;
    // Without a format, doubles take their plain text: 1.0 in place of 1.0000, and 1.2345E-5 in
    // place of 1.2345e-05.
    row.toAppendable(plain, std::nullopt);
    EXPECT_EQ(plain, "$r$1,1.0,,1.5,-5000000000," + linked + ",a, \"b\",1.2345E-5");
    // A line has to begin with a text key, so a number at value 0 makes toString fail.
    row.set(0, box(int32_t{1}));
    EXPECT_EQ(outcome([&] { row.toString(); }), "jsem.TypeMismatch");
}

// The length of the digit text is the base. The default has 63 digits ending in "_", so 62 is the
// last single digit and 63 becomes "10". Zero gives an empty text, and a lone digit is refused
// because dividing by one would never shrink the number.
TEST(CSDMacro, Bases) {
    EXPECT_EQ(ZuCSDMacro::decimal2NBaseNumber(0), "");
    EXPECT_EQ(ZuCSDMacro::decimal2NBaseNumber(62), "_");
    EXPECT_EQ(ZuCSDMacro::decimal2NBaseNumber(63), "10");
    EXPECT_EQ(ZuCSDMacro::decimal2NBaseNumber(5, "01"), "101");
    EXPECT_EQ(ZuCSDMacro::decimal2NBaseNumber(255, "0123456789ABCDEF"), "FF");
    EXPECT_EQ(outcome([] { ZuCSDMacro::decimal2NBaseNumber(-1); }), "jsem.InvalidArgument");
    EXPECT_EQ(outcome([] { ZuCSDMacro::decimal2NBaseNumber(3, "0"); }), "jsem.InvalidArgument");
}

// Each helper writes its count or sizes ahead of the values and nothing that names their kind, so
// the pops must follow the order of the pushes exactly.
TEST(CSDMacro, CountedValuesRoundTrip) {
    auto p1 = std::make_shared<ZuSimpleCSDRow>(std::string("p"));
    zupkg::fund::oline3::ZuSimpleObjLine rows;
    rows.add(p1);
    rows.add(nullptr);
    zupkg::fund::mmatrix::ZuMMatrixImpl m(2, 3, {1, 2, 3, 4, 5, -6.25});

    ZuSimpleCSDRow row;
    row.pushAll();
    ZuCSDMacro::pushIntArray(row, std::vector<int32_t>{7, -8, 9});
    ZuCSDMacro::pushIntArray(row, std::vector<int32_t>{});
    ZuCSDMacro::pushDoubleArray(row, std::vector<double>{0.5, -1e300});
    ZuCSDMacro::pushDoubleArray(row, std::nullopt);
    ZuCSDMacro::pushMMatrix(row, &m);
    ZuCSDMacro::pushMMatrix(row, nullptr);
    ZuCSDMacro::pushCSDRows(row, &rows);
    ZuCSDMacro::pushCSDRows(row, nullptr);
    // The terms follow the pushes, after 1 for the key: three ints with their count take 4, an
    // empty or missing array or list takes 1, the 2 by 3 matrix takes two sizes and six values,
    // and a missing matrix still takes its two sizes.
    EXPECT_EQ(row.size(), 1 + 4 + 1 + 3 + 1 + 8 + 2 + 3 + 1);

    row.popAll();
    EXPECT_EQ(ZuCSDMacro::popIntArray(row), (std::vector<int32_t>{7, -8, 9}));
    EXPECT_EQ(ZuCSDMacro::popIntArray(row), std::nullopt); // empty comes back as none
    EXPECT_EQ(ZuCSDMacro::popDoubleArray(row), (std::vector<double>{0.5, -1e300}));
    EXPECT_EQ(ZuCSDMacro::popDoubleArray(row), std::nullopt);
    auto back = ZuCSDMacro::popMMatrix(row);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->isize(), 2);
    ASSERT_EQ(back->jsize(), 3);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_EQ(back->getValue(i, j), m.getValue(i, j));
    EXPECT_EQ(ZuCSDMacro::popMMatrix(row), nullptr);
    auto list = ZuCSDMacro::popCSDRows(row);
    ASSERT_TRUE(list);
    // The empty entry counts and keeps its place, so the list returns with two elements.
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->get(0), ObjectRef(p1));
    EXPECT_EQ(list->get(1), nullptr);
    EXPECT_EQ(ZuCSDMacro::popCSDRows(row), nullptr);

    // A count that the row cannot back fails on the first missing value.
    ZuSimpleCSDRow forged;
    // The count must not be trusted for setting aside room: 2147483647 doubles would need about 17
    // GB. Reading value by value fails at value 3 instead.
    forged.set(1, box(int32_t{2147483647}));
    forged.set(2, box(1.0));
    forged.popAll();
    EXPECT_EQ(outcome([&] { ZuCSDMacro::popDoubleArray(forged); }), "jsem.NullReference");
    // The pops above emptied both places, so they are filled again. The two sizes multiply to
    // about 4.6e18, far beyond an int32_t.
    forged.set(1, box(int32_t{2147483647}));
    forged.set(2, box(int32_t{2147483647}));
    forged.popAll();
    EXPECT_EQ(outcome([&] { ZuCSDMacro::popMMatrix(forged); }), "jsem.NullReference");
    // A real count is cut toward zero; a text is no row.
    ZuSimpleCSDRow texts;
    texts.set(1, box(1.9));
    texts.set(2, box("$p$1"));
    texts.popAll();
    EXPECT_EQ(outcome([&] { ZuCSDMacro::popCSDRows(texts); }), "jsem.TypeMismatch");
}
