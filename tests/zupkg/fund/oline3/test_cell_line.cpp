// The row of compact cells: every kind reads back as the box it stands for,
// objects held elsewhere keep their identity, and the row behaves as the
// plain object list under any sequence of edits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "jsem/Cell.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/oline3/ZuCellLine.hpp"

using namespace zupkg::fund::oline3;
using jsem::CellKind;
using jsem::CellValue;
using jsem::ObjectRef;

namespace {

// Everything a caller can see of a value, against the box made directly.
void expectSameBox(const ObjectRef& got, const ObjectRef& want, const std::string& what) {
    // A null expectation is settled first, because everything below dereferences want.
    if (!want) {
        EXPECT_EQ(got, nullptr) << what;
        return;
    }
    // A failed ASSERT leaves only this helper, not the calling test; here it keeps a null result
    // from being dereferenced.
    ASSERT_TRUE(got) << what;
    EXPECT_EQ(got->className(), want->className()) << what;
    // Equality is asked from both sides, since a box rebuilt from a cell must also be accepted by
    // one made directly, and equal boxes must share their hash code.
    EXPECT_TRUE(got->equals(*want)) << what;
    EXPECT_TRUE(want->equals(*got)) << what;
    EXPECT_EQ(got->hashCode(), want->hashCode()) << what;
    EXPECT_EQ(got->toString(), want->toString()) << what;
    // Lists are left out of the ordering check; the other boxes must also compare as 0.
    if (dynamic_cast<const ZuObjLine*>(want.get()) == nullptr) {
        EXPECT_EQ(got->compareTo(*want), 0) << what;
    }
}

// One value in both its forms. box is a function and not a stored object, so each call can hand
// out a box that nobody else holds, which is what the row's compact storage depends on.
struct KindCase {
    const char* name;
    CellValue value;
    ObjectRef (*box)();
};

// These two stand before the table because objects in one source file are initialised in the order
// of their definition, and the table reads them.
const std::string kLong(1000, 'z');
// The length 3 keeps the letter behind the NUL, where a plain C string would stop.
const std::string kWithNul("a\0b", 3);

const KindCase kKinds[] = {
    {"none", CellValue::none(), [] { return ObjectRef(); }},
    {"true", CellValue::ofBoolean(true), [] { return jsem::box(true); }},
    {"false", CellValue::ofBoolean(false), [] { return jsem::box(false); }},
    {"byte min", CellValue::ofInteger(CellKind::Byte, -128), [] { return jsem::box(int8_t{-128}); }},
    {"byte max", CellValue::ofInteger(CellKind::Byte, 127), [] { return jsem::box(int8_t{127}); }},
    {"short min", CellValue::ofInteger(CellKind::Short, -32768), [] { return jsem::box(int16_t{-32768}); }},
    {"short", CellValue::ofInteger(CellKind::Short, 300), [] { return jsem::box(int16_t{300}); }},
    {"int min", CellValue::ofInteger(CellKind::Integer, std::numeric_limits<int32_t>::min()),
     [] { return jsem::box(std::numeric_limits<int32_t>::min()); }},
    {"int", CellValue::ofInteger(CellKind::Integer, 70000), [] { return jsem::box(int32_t{70000}); }},
    {"long max", CellValue::ofInteger(CellKind::Long, std::numeric_limits<int64_t>::max()),
     [] { return jsem::box(std::numeric_limits<int64_t>::max()); }},
    {"long min", CellValue::ofInteger(CellKind::Long, std::numeric_limits<int64_t>::min()),
     [] { return jsem::box(std::numeric_limits<int64_t>::min()); }},
    {"float", CellValue::ofFloat(1.5f), [] { return jsem::box(1.5f); }},
    {"float -0", CellValue::ofFloat(-0.0f), [] { return jsem::box(-0.0f); }},
    {"float NaN", CellValue::ofFloat(std::numeric_limits<float>::quiet_NaN()),
     [] { return jsem::box(std::numeric_limits<float>::quiet_NaN()); }},
    {"float tiny", CellValue::ofFloat(std::numeric_limits<float>::denorm_min()),
     [] { return jsem::box(std::numeric_limits<float>::denorm_min()); }},
    {"double", CellValue::ofDouble(-2.25), [] { return jsem::box(-2.25); }},
    {"double -0", CellValue::ofDouble(-0.0), [] { return jsem::box(-0.0); }},
    {"double NaN", CellValue::ofDouble(std::nan("")), [] { return jsem::box(std::nan("")); }},
    {"double -inf", CellValue::ofDouble(-std::numeric_limits<double>::infinity()),
     [] { return jsem::box(-std::numeric_limits<double>::infinity()); }},
    {"double 1e-300", CellValue::ofDouble(1e-300), [] { return jsem::box(1e-300); }},
    {"empty text", CellValue::ofText(""), [] { return jsem::box(std::string()); }},
    {"one letter", CellValue::ofText("x"), [] { return jsem::box("x"); }},
    {"longest inline text", CellValue::ofText("abcdefgh"), [] { return jsem::box("abcdefgh"); }},
    {"shortest stored text", CellValue::ofText("abcdefghi"), [] { return jsem::box("abcdefghi"); }},
    {"UTF-8 text", CellValue::ofText("日本語"), [] { return jsem::box("日本語"); }},
    {"long text", CellValue::ofText(kLong), [] { return jsem::box(kLong); }},
    {"text with NUL", CellValue::ofText(kWithNul), [] { return jsem::box(kWithNul); }},
};

TEST(CellLine, EveryKindReadsBackAsItsBox) {
    // Appended as compact values, and set as boxes that only the row holds;
    // twice over, so that the row outgrows the cells it holds inline.
    ZuCellLine appended, stored;
    const int n = static_cast<int>(std::size(kKinds));
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < n; ++k) {
            appended.append(kKinds[k].value);
            // The index equals the current size each time, so set lengthens the row by one: in the
            // second round k = 0 goes to slot n.
            stored.set(round * n + k, kKinds[k].box());
        }
    }
    // The none cells count towards the size like the others, so both rows hold two full rounds.
    ASSERT_EQ(appended.size(), 2 * n);
    ASSERT_EQ(stored.size(), 2 * n);
    for (int i = 0; i < 2 * n; ++i) {
        const KindCase& c = kKinds[i % n];
        expectSameBox(appended.get(i), c.box(), std::string("appended ") + c.name);
        expectSameBox(stored.get(i), c.box(), std::string("stored ") + c.name);
        CellValue v;
        // cellAt reports whether the slot can be read as a compact value. For these kinds it must,
        // even where the row was given a box, and the kind must survive: a byte may not come back
        // as an integer.
        ASSERT_TRUE(stored.cellAt(i, v)) << c.name;
        EXPECT_EQ(v.kind, c.value.kind) << c.name;
        expectSameBox(jsem::boxCell(v), c.box(), std::string("read in place ") + c.name);
    }
    // Past the cells: none, as for every list; a negative index fails.
    EXPECT_EQ(appended.get(10 * n), nullptr);
    CellValue past;
    // Past the end cellAt still returns true and yields a none value; only a negative index is an
    // error.
    EXPECT_TRUE(appended.cellAt(10 * n, past));
    EXPECT_EQ(past.kind, CellKind::None);
    EXPECT_THROW(appended.get(-1), jsem::IndexError);
    EXPECT_THROW(appended.cellAt(-1, past), jsem::IndexError);
}

TEST(CellLine, ObjectsHeldElsewhereKeepTheirIdentity) {
    ZuCellLine row;
    ObjectRef text = jsem::box("held");
    ObjectRef number = jsem::box(2.5);
    auto list = std::make_shared<ZuSimpleObjLine>();
    // The comparisons below are between pointers, not contents. The local variables still hold the
    // objects, so the row must hand back the very same ones and not equal copies.
    row.set(0, text);
    row.set(1, number);
    row.set(2, list);
    row.set(9, text); // past the inline cells
    EXPECT_EQ(row.get(0), text);
    EXPECT_EQ(row.get(1), number);
    EXPECT_EQ(row.get(2), list);
    EXPECT_EQ(row.get(9), text);
    // A text the row holds by identity still reads in place; another object does not.
    CellValue v;
    // Reading in place gives the content of the text although the slot holds an object. A list has
    // no compact form, so cellAt returns false for slot 2.
    ASSERT_TRUE(row.cellAt(0, v));
    EXPECT_EQ(v.text, "held");
    EXPECT_FALSE(row.cellAt(2, v));
    // Replacing a kept object lets it go and hands it back.
    EXPECT_EQ(row.set(0, jsem::box(int32_t{5})), text);
    // The pointer set() returned was a temporary and is gone by the end of its statement, so a
    // count of 3 would mean the row still clung to the replaced text.
    EXPECT_EQ(text.use_count(), 2); // here and in slot 9
}

// Each step reads the last cell and appends what it read, so the row ends with 301 cells that all
// go back to the first text. An append that moved or reused the text storage before copying its
// argument would show up as a damaged text further along.
TEST(CellLine, ATextOfTheRowItselfCanBeAppendedAgain) {
    ZuCellLine row;
    row.append(CellValue::ofText(std::string(100, 'q')));
    for (int i = 0; i < 300; ++i) {
        CellValue v;
        ASSERT_TRUE(row.cellAt(i, v));
        row.append(v);
        // Overwrites leave replaced texts behind, so storage is tidied on the way.
        row.set(0, jsem::box(std::string(50 + i, 'r')));
        row.set(0, jsem::box(std::string(100, 'q')));
    }
    for (int i = 0; i < row.size(); ++i)
        ASSERT_EQ(jsem::as<jsem::String>(row.get(i)).value(), std::string(100, 'q')) << i;
}

// A value for the model test: none, a kept object, or a box only the row will hold.
ObjectRef randomValue(std::mt19937& random, const std::vector<ObjectRef>& held) {
    // Texts come in two ranges, 0 to 8 letters and 9 to 3008, to reach both inline and stored
    // cells. The long values are shifted up by 20 bits so that most need more than 32. The floats
    // are eighths and therefore exact.
    switch (random() % 9) {
    case 0:
        return nullptr;
    case 1:
        return held[random() % held.size()];
    case 2:
        return jsem::box(static_cast<int8_t>(random()));
    case 3:
        return jsem::box(static_cast<int32_t>(random()));
    case 4:
        return jsem::box(static_cast<int64_t>(random()) << 20);
    case 5:
        return jsem::box(static_cast<float>(random() % 1000) / 8.0f);
    case 6:
        return jsem::box(static_cast<double>(random()) / 7.0);
    case 7:
        return jsem::box(std::string(random() % 9, static_cast<char>('a' + random() % 26)));
    default:
        return jsem::box(std::string(9 + random() % 3000, static_cast<char>('A' + random() % 26)));
    }
}

// The value for the row: a kept object itself, else an equal box of its own,
// so that the row is the only one to hold it.
ObjectRef ownCopy(const ObjectRef& v, const std::vector<ObjectRef>& held) {
    // Compares pointers, so an equal box that is not itself one of the held objects still gets a
    // copy.
    for (const auto& h : held)
        if (v == h) return v;
    CellValue c;
    // Null has to be tested before the dereference; it goes back unchanged, as does an object
    // without a compact form.
    if (!v || !jsem::unboxCell(*v, c)) return v;
    return jsem::boxCell(c);
}

// Row and model receive the same edits, and after each one their sizes, their slots and the values
// they hand back must agree. The model gets the original value and the row its own copy, as a box
// shared with the model would have a second holder and the row's compact cells would go untested.
TEST(CellLine, BehavesAsThePlainListUnderRandomEdits) {
    // The fixed seed makes a failing trial and step come up again on the next run.
    std::mt19937 random(4242);
    // One text, one number and one list: two objects that have a compact form but must keep their
    // identity, and one that has none.
    std::vector<ObjectRef> held = {jsem::box("kept text"), jsem::box(7.25),
                                   std::make_shared<ZuSimpleObjLine>()};
    for (int trial = 0; trial < 40; ++trial) {
        ZuCellLine row;
        ZuSimpleObjLine model;
        for (int step = 0; step < 400; ++step) {
            // Operations 0 to 4 set a slot, so half of the steps do; the rest resize, insert,
            // remove, append or clear.
            const int op = static_cast<int>(random() % 10);
            // Indexes reach 23 whatever the size, so sets and removes often fall past the end and
            // that behaviour is compared as well.
            const auto index = static_cast<int32_t>(random() % 24);
            std::string what = "trial " + std::to_string(trial) + " step " + std::to_string(step) + " op " +
                               std::to_string(op) + " at " + std::to_string(index);
            if (op < 5) {
                ObjectRef v = randomValue(random, held);
                expectSameBox(row.set(index, ownCopy(v, held)), model.set(index, v), what + " previous");
            } else if (op == 5) {
                row.setSize(index % 16);
                model.setSize(index % 16);
            } else if (op == 6) {
                ObjectRef v = randomValue(random, held);
                // The position runs from 0 to size + 1, one beyond a plain append. Both calls
                // derive it from the model's size, so the row must be edited first: after
                // model.add the same expression could give another index.
                row.add(index % (model.size() + 2), ownCopy(v, held));
                model.add(index % (model.size() + 2), v);
            } else if (op == 7) {
                expectSameBox(row.remove(index), model.remove(index), what + " removed");
            } else if (op == 8) {
                ObjectRef v = randomValue(random, held);
                row.add(ownCopy(v, held));
                model.add(v);
            } else if (random() % 8 == 0) {
                // Reached in about one step in 80, so that rows have time to grow between clears.
                row.clear();
                model.clear();
            }
            ASSERT_EQ(row.size(), model.size()) << what;
            // Three slots past the end are read too, where both must give null.
            for (int32_t k = 0; k < model.size() + 3; ++k) {
                const ObjectRef want = model.get(k);
                expectSameBox(row.get(k), want, what + " slot " + std::to_string(k));
                // expectSameBox is satisfied by an equal copy, so identity is checked separately
                // for slots in which the model has a kept object.
                for (const auto& h : held) {
                    if (want == h) {
                        EXPECT_EQ(row.get(k), h) << what << " slot " << k << " identity";
                    }
                }
            }
            // Failures inside expectSameBox don't end the test. Once the two have drifted apart,
            // each further step would only repeat the report, so the first bad step is the last
            // one run.
            if (HasFailure()) return;
        }
    }
}

} // namespace
