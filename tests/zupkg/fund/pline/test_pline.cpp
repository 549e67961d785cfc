// Primitive lines: growth, the conversions between element kinds, removal,
// text form, copies and the serial form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/NumberText.hpp"
#include "jsem/Serial.hpp"
#include "zupkg/fund/pline/ZuPrimitiveLine.hpp"

using namespace zupkg::fund::pline;

namespace {
// Opens the protected storage primitives to the tests.
template <class Line> class Open : public Line {
public:
    using Line::capacity;
    using Line::Line;
    using Line::newPrimitiveBuffer;
    using Line::setPrimitiveBuffer;
};

// Collects the elements below size() only, so spare capacity does not show in the list. Values go
// through getLong, which suits the integer lines compared here.
std::vector<int64_t> elements(const ZuPrimitiveLine& line) {
    std::vector<int64_t> out;
    for (int32_t i = 0; i < line.size(); ++i)
        out.push_back(line.getLong(i));
    return out;
}
} // namespace

TEST(PrimitiveLine, GrowsByRatioAndIncrement) {
    Open<ZuIntLine> line;
    EXPECT_EQ(line.size(), 0);
    EXPECT_EQ(line.capacity(), 10);
    // Index 5 is inside the capacity of 10 but past the size of 0, so the read gives 0.
    EXPECT_EQ(line.getInt(5), 0);

    line.setInt(15, 7);
    EXPECT_EQ(line.size(), 16);
    EXPECT_EQ(line.capacity(), 28); // (int)(15 * 1.2) + 10
    // The store at 15 skipped indices 0 to 14; they now count as elements and must read as zero.
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(line.getInt(i), 0) << i;
    EXPECT_EQ(line.getInt(15), 7);

    // Values already stored survive the growth.
    line.setInt(3, 9);
    line.setInt(40, 1);
    // Growth is worked out from the requested index and not from the old capacity: 40 * 1.2 = 48,
    // plus 10 gives 58, while starting from 28 would give 33 + 10 = 43.
    EXPECT_EQ(line.capacity(), 58);
    EXPECT_EQ(line.getInt(3), 9);
    EXPECT_EQ(line.getInt(15), 7);

    // With no capacity the ratio alone could never grow the line, since 0 * 1.2 is 0. The fixed
    // increment of 10 is what makes room for index 0.
    Open<ZuDoubleLine> empty(0);
    EXPECT_EQ(empty.capacity(), 0);
    empty.setDouble(0, 1.5);
    EXPECT_EQ(empty.capacity(), 10);
    EXPECT_EQ(empty.size(), 1);

    ZuLongLine added;
    for (int64_t v : {5, 6, 7})
        added.addLong(v);
    EXPECT_EQ(elements(added), (std::vector<int64_t>{5, 6, 7}));
}

TEST(PrimitiveLine, ConvertsBetweenKinds) {
    using Make = std::function<std::shared_ptr<ZuPrimitiveLine>()>;
    // The table holds makers instead of lines so that each row stores into a fresh line of its
    // kind.
    const Make byteLine = [] { return std::make_shared<ZuByteLine>(); };
    const Make intLine = [] { return std::make_shared<ZuIntLine>(); };
    const Make longLine = [] { return std::make_shared<ZuLongLine>(); };
    const Make doubleLine = [] { return std::make_shared<ZuDoubleLine>(); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A row stores through one element kind and reads through another. Results are compared as
    // text, so integers and reals share one column. For example, 300 is 0x12C and its low byte
    // 0x2C is 44, while -1.0e20 first saturates to the 32-bit minimum 0x80000000, whose low byte
    // is 0.
    struct Case {
        const char* name;
        Make make;
        std::function<void(ZuPrimitiveLine&)> store;
        std::function<std::string(const ZuPrimitiveLine&)> read;
        std::string expected;
    } cases[] = {
        {"byte keeps the low 8 bits of an int", byteLine, [](auto& l) { l.setInt(0, 300); },
         [](auto& l) { return std::to_string(l.getInt(0)); }, "44"},
        {"byte takes a real through a 32-bit int", byteLine, [](auto& l) { l.setDouble(0, 300.7); },
         [](auto& l) { return std::to_string(l.getInt(0)); }, "44"},
        {"byte of a huge negative real", byteLine, [](auto& l) { l.setDouble(0, -1.0e20); },
         [](auto& l) { return std::to_string(l.getInt(0)); }, "0"},
        {"byte of a char", byteLine, [](auto& l) { l.setChar(0, u'\xFF80'); },
         [](auto& l) { return std::to_string(l.getLong(0)); }, "-128"},
        {"double read as int truncates", doubleLine, [](auto& l) { l.setDouble(0, 2.9); },
         [](auto& l) { return std::to_string(l.getInt(0)); }, "2"},
        {"double keeps the real", doubleLine, [](auto& l) { l.setDouble(0, 2.9); },
         [](auto& l) { return jsem::numberText(l.getDouble(0)); }, "2.9"},
        {"double negative truncates toward zero", doubleLine, [](auto& l) { l.setDouble(0, -2.9); },
         [](auto& l) { return std::to_string(l.getInt(0)); }, "-2"},
        {"double 1e20 as int: long limit, then low 32 bits", doubleLine,
         [](auto& l) { l.setDouble(0, 1e20); }, [](auto& l) { return std::to_string(l.getInt(0)); }, "-1"},
        {"double 1e20 as long saturates", doubleLine, [](auto& l) { l.setDouble(0, 1e20); },
         [](auto& l) { return std::to_string(l.getLong(0)); }, "9223372036854775807"},
        {"double NaN as long", doubleLine, [nan](auto& l) { l.setDouble(0, nan); },
         [](auto& l) { return std::to_string(l.getLong(0)); }, "0"},
        {"double read as float rounds", doubleLine, [](auto& l) { l.setDouble(0, 0.1); },
         [](auto& l) { return jsem::numberText(l.getFloat(0)); }, "0.1"},
        {"float widens exactly", doubleLine, [](auto& l) { l.setFloat(0, 0.1f); },
         [](auto& l) { return jsem::numberText(l.getDouble(0)); }, "0.10000000149011612"},
        {"char is zero-extended", intLine, [](auto& l) { l.setChar(0, u'\xFFFF'); },
         [](auto& l) { return std::to_string(l.getInt(0)); }, "65535"},
        {"short of 65535", intLine, [](auto& l) { l.setChar(0, u'\xFFFF'); },
         [](auto& l) { return std::to_string(l.getShort(0)); }, "-1"},
        {"char of 65535", intLine, [](auto& l) { l.setChar(0, u'\xFFFF'); },
         [](auto& l) { return std::to_string(static_cast<int>(l.getChar(0))); }, "65535"},
        {"int keeps the low 32 bits of a long", intLine, [](auto& l) { l.setLong(0, 0x100000005LL); },
         [](auto& l) { return std::to_string(l.getInt(0)); }, "5"},
        {"int saturates a real", intLine, [](auto& l) { l.setDouble(0, 3e9); },
         [](auto& l) { return std::to_string(l.getInt(0)); }, "2147483647"},
        {"int short is sign-extended", intLine, [](auto& l) { l.setShort(0, -5); },
         [](auto& l) { return std::to_string(l.getLong(0)); }, "-5"},
        {"long read as real rounds to nearest", longLine, [](auto& l) { l.setLong(0, 9007199254740993LL); },
         [](auto& l) { return jsem::numberText(l.getDouble(0)); }, "9.007199254740992E15"},
        {"long saturates a real", longLine, [](auto& l) { l.setDouble(0, -1e30); },
         [](auto& l) { return std::to_string(l.getLong(0)); }, "-9223372036854775808"},
        {"long read as byte", longLine, [](auto& l) { l.setLong(0, 0x1FF); },
         [](auto& l) { return std::to_string(l.getByte(0)); }, "-1"},
    };
    for (const auto& c : cases) {
        auto line = c.make();
        // Store and read both take the base class, so the conversion under test is the one the
        // concrete line supplies.
        c.store(*line);
        EXPECT_EQ(c.read(*line), c.expected) << c.name;
    }
}

TEST(PrimitiveLine, ReadsPastTheSizeAsZeroAndRefusesNegativeIndices) {
    ZuDoubleLine line;
    line.setDouble(0, 2.9);
    // The stored 2.9 matches 2 and not 3, so contains compares the element truncated to an
    // integer.
    EXPECT_TRUE(line.contains(2));
    EXPECT_FALSE(line.contains(3));
    // Index 5 lies inside the capacity but past the size.
    EXPECT_EQ(line.getDouble(5), 0.0);
    // Index 500 is beyond the storage as well as the size, and the read still gives zero instead
    // of failing.
    EXPECT_EQ(line.getLong(500), 0);
    EXPECT_EQ(line.getChar(500), u'\0');

    // Only the upper side is lenient: a negative index throws on reads and stores alike, and the
    // size of 1 checked below shows that the refused store left no trace.
    EXPECT_THROW(line.getInt(-1), jsem::IndexError);
    EXPECT_THROW(line.setInt(-1, 4), jsem::IndexError);
    EXPECT_EQ(line.size(), 1);
    // An index the line can never reach is refused before the size moves.
    EXPECT_THROW(line.setInt(std::numeric_limits<int32_t>::max(), 1), jsem::IndexError);
    EXPECT_EQ(line.size(), 1);
}

TEST(PrimitiveLine, RemoveClosesTheGap) {
    Open<ZuIntLine> line;
    for (int32_t v : {1, 2, 3})
        line.addInt(v);
    // The argument is an index and not a value: index 1 of 1 2 3 names the 2, and the 3 moves down
    // into its place.
    line.remove(1);
    EXPECT_EQ(elements(line), (std::vector<int64_t>{1, 3}));
    // The slot past the new size keeps its old value.
    EXPECT_EQ(line.getPrimitiveLong(2), 3);
    // getInt respects the size, which is now 2, so it gives 0 for the slot where getPrimitiveLong
    // still finds the old 3.
    EXPECT_EQ(line.getInt(2), 0);

    // Index 1 is now the last element, so there is nothing behind it to move.
    line.remove(1);
    EXPECT_EQ(elements(line), (std::vector<int64_t>{1}));

    // Indices that name no element change nothing, on an empty line too.
    for (int32_t bad : {-1, 1, 7}) {
        // With one element left, -1 lies below the range, 1 equals the size and 7 is far past it.
        // Unlike getInt and setInt, remove ignores a negative index.
        line.remove(bad);
        EXPECT_EQ(elements(line), (std::vector<int64_t>{1})) << bad;
    }
    ZuDoubleLine empty;
    empty.remove(0);
    EXPECT_EQ(empty.size(), 0);

    ZuDoubleLine reals;
    for (double v : {0.5, 1.5, 2.5})
        reals.addDouble(v);
    reals.remove(0);
    EXPECT_EQ(reals.toString(), "1.5 2.5 ");
}

TEST(PrimitiveLine, TextForm) {
    ZuIntLine ints;
    ints.addInt(1);
    ints.addInt(2);
    // A blank follows each element, the last one too, so the text ends in a blank and an empty
    // line gives an empty string.
    EXPECT_EQ(ints.toString(), "1 2 ");

    ZuDoubleLine reals;
    reals.addDouble(1);
    reals.addDouble(0.5);
    reals.addDouble(1e-4);
    reals.addDouble(std::numeric_limits<double>::infinity());
    // A whole real keeps its ".0", and 1e-4 is written with an exponent.
    EXPECT_EQ(reals.toString(), "1.0 0.5 1.0E-4 Infinity ");

    EXPECT_EQ(ZuByteLine().toString(), "");
}

TEST(PrimitiveLine, BufferMustBeOfTheLinesKind) {
    Open<ZuIntLine> line;
    // The buffer's element type must match the line's own; a vector of doubles is not converted
    // for an int line.
    EXPECT_THROW(line.setPrimitiveBuffer(std::vector<double>(4)), jsem::TypeMismatch);
    EXPECT_THROW(line.newPrimitiveBuffer(-1), jsem::NegativeSize);
    line.setPrimitiveBuffer(std::vector<int32_t>{4, 5, 6});
    // The line takes the new buffer's length as its capacity. getPrimitiveLong is bounded by that
    // capacity, so slot 2 reads 6 and slot 3 throws.
    EXPECT_EQ(line.capacity(), 3);
    EXPECT_EQ(line.getPrimitiveLong(2), 6);
    EXPECT_THROW(line.getPrimitiveLong(3), jsem::IndexError);
    EXPECT_THROW(ZuByteLine(-1), jsem::NegativeSize);
}

TEST(PrimitiveLine, CopiesAreIndependent) {
    ZuLongLine line;
    line.addLong(4);
    auto copy = line.clone();
    // One overwrite and one append: a shared buffer would show the 8 in the original, and a shared
    // size would show a second element.
    copy->setLong(0, 8);
    copy->addLong(9);
    EXPECT_EQ(elements(line), (std::vector<int64_t>{4}));
    EXPECT_EQ(elements(*copy), (std::vector<int64_t>{8, 9}));
}

TEST(PrimitiveLine, SerialFormReadsBack) {
    std::vector<std::shared_ptr<ZuPrimitiveLine>> lines = {
        std::make_shared<ZuByteLine>(), std::make_shared<ZuIntLine>(3), std::make_shared<ZuLongLine>(),
        std::make_shared<ZuDoubleLine>()};
    for (auto& line : lines) {
        // The values run from -50 to 24 * 7 - 50 = 118, so they fit even the byte line and no kind
        // alters them. Going to 25 elements also forces growth before the line is written.
        for (int32_t i = 0; i < 25; ++i)
            line->setInt(i, i * 7 - 50);
        // Storing at 30 leaves zeros at 25 to 29 and makes the size 31. The removal then makes it
        // 30, so slot 30 lies just past the size and still holds -2 for the last check.
        line->setDouble(30, -2.0);
        line->remove(0);

        jsem::MemoryOutputStream bytes;
        {
            // The data stream owns the stream it is given, so it gets a borrowing wrapper and
            // `bytes` stays readable after the block ends.
            jsem::DataOutputStream data(std::make_unique<jsem::BorrowedOutputStream>(bytes));
            jsem::SerialWriter writer(data);
            writer.begin();
            writer.writeValue(line);
            // Flushed before the bytes are read, so that nothing is left waiting in the data
            // stream.
            data.flush();
        }
        jsem::DataInputStream data(std::make_unique<jsem::MemoryInputStream>(bytes.bytes()));
        jsem::SerialReader reader(data);
        reader.begin();
        // The cast gives null if the reader built some other type, so it is asserted before it is
        // used.
        auto back = std::dynamic_pointer_cast<const ZuPrimitiveLine>(reader.readValue());
        ASSERT_TRUE(back) << line->className();
        EXPECT_EQ(back->className(), line->className());
        EXPECT_EQ(back->toString(), line->toString());
        // The array past the size comes back too.
        EXPECT_EQ(back->getPrimitiveLong(30), line->getPrimitiveLong(30));
    }
}
