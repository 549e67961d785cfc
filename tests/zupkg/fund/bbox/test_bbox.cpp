// The bounding boxes: sizes, inclusion, growing and shrinking, the rounding
// rules of the real box and the text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Serial.hpp"
#include "zupkg/fund/bbox/ZuBBox2i.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/fund/bbox/ZuBBox3i.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

using namespace zupkg::fund::bbox;
using zupkg::fund::io::ZuStringTokenizerImpl;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(BBox2i, SizesAndInclusionCountBothEnds) {
    // The end coordinates belong to the box: 0 to 9 is 10 wide and 0 to 4 is 5 high, which makes
    // an area of 50.
    const ZuBBox2i b(0, 0, 9, 4);
    EXPECT_EQ(b.xsize(), 10);
    EXPECT_EQ(b.ysize(), 5);
    EXPECT_EQ(b.area(), 50);
    std::vector<int32_t> c(2);
    // The integer centre drops the fraction: (0 + 9) / 2 is 4 and (0 + 4) / 2 is 2. The vector
    // passed in is filled and also returned.
    EXPECT_EQ(b.center(c), (std::vector<int32_t>{4, 2}));
    EXPECT_TRUE(b.includes(9, 4));
    EXPECT_TRUE(b.includes(0, 0));
    EXPECT_FALSE(b.includes(10, 4));
    EXPECT_FALSE(b.includes(0, -1));
    EXPECT_EQ(b.toString(), "0 0 9 4");
    // 32-bit arithmetic wraps: 65536 x 65536 is 0.
    EXPECT_EQ(ZuBBox2i(0, 0, 65535, 65535).area(), 0);
    // The division truncates towards zero: -3 / 2 gives -1, where rounding down would give -2.
    EXPECT_EQ(ZuBBox2i(-3, 0, 0, 0).center(c)[0], -1);
    std::vector<int32_t> shortCenter(1);
    EXPECT_THROW(b.center(shortCenter), jsem::IndexError);
    // x is stored before the missing second element is reached, so the vector is left partly
    // written after the exception.
    EXPECT_EQ(shortCenter[0], 4);
}

TEST(BBox2i, RealCornersRoundHalvesToEven) {
    // Each half goes to the even neighbour: 0.5 to 0, 1.5 to 2, 2.5 to 2 and -0.5 to 0.
    EXPECT_EQ(ZuBBox2i(0.5, 1.5, 2.5, -0.5).toString(), "0 2 2 0");
    // Values out of range stop at the 32-bit limits and NaN becomes 0. The real 3D box below
    // follows other rules.
    EXPECT_EQ(ZuBBox2i(1e300, kNaN, -1e300, 3.49).toString(), "2147483647 0 -2147483648 3");
    EXPECT_EQ(ZuBBox2i(std::vector<int32_t>{1, 2, 3, 4}).toString(), "1 2 3 4");
    EXPECT_THROW(ZuBBox2i(std::vector<int32_t>{1, 2, 3}), jsem::IndexError);
}

TEST(BBox2i, GrowsShrinksAndMoves) {
    struct Case {
        const char* what;
        std::function<void(ZuBBox2i&)> op;
        const char* box;
    };
    // Every case starts from 0 0 9 4. The width is end minus start, 9, so a ratio of 1 moves x to
    // 9..18, although the size is 10. The chop keeps the common part, so its end of 20 stays at 9.
    // Expanding by a box takes the smaller starts and the larger ends.
    const Case cases[] = {
        {"shift by the width, not the size", [](ZuBBox2i& b) { b.shiftByWidthRatio(1, 0); }, "9 0 18 4"},
        {"erosion", [](ZuBBox2i& b) { b.erosion(1, 1); }, "1 1 8 3"},
        {"erosion then dilation", [](ZuBBox2i& b) { b.erosion(1, 1), b.dilation(1, 1); }, "0 0 9 4"},
        {"chop", [](ZuBBox2i& b) { b.chop(2, 2, 20, 3); }, "2 2 9 3"},
        {"shift", [](ZuBBox2i& b) { b.shift(-1, 2); }, "-1 2 8 6"},
        {"expands by a box", [](ZuBBox2i& b) { b.expands(ZuBBox2i(-2, 1, 3, 8)); }, "-2 0 9 8"},
        {"positive limit", [](ZuBBox2i& b) { b.setPositiveLimit(); },
         "-214748364 -214748364 214748364 214748364"},
        {"negative limit of 5", [](ZuBBox2i& b) { b.setNegativeLimit(5); }, "5 5 -5 -5"},
    };
    for (const Case& c : cases) {
        ZuBBox2i b(0, 0, 9, 4);
        c.op(b);
        EXPECT_EQ(b.toString(), c.box) << c.what;
    }
    ZuBBox2i empty;
    // The negative limit puts the starts above the ends, so the box includes nothing and the first
    // point added becomes both its corners.
    empty.setNegativeLimit();
    EXPECT_EQ(empty.toString(), "214748364 214748364 -214748364 -214748364");
    EXPECT_FALSE(empty.includes(0, 0));
    // The third coordinate has no effect on a 2D box. The points (3, 5) and (1, 7) give x 1..3 and
    // y 5..7, with no trace of 0 or 99.
    empty.expands(3, 5, 0);
    empty.expands(1, 7, 99);
    EXPECT_EQ(empty.toString(), "1 5 3 7");
}

TEST(BBox3i, CentersShortsAndLimits) {
    const ZuBBox3i b(0, 0, 0, 3, 3, 3);
    std::vector<double> cd(3);
    std::vector<int32_t> ci(3);
    // The type of the vector decides the rounding: the real centre is 1.5, the integer one is cut
    // to 1.
    EXPECT_EQ(b.center(cd), (std::vector<double>{1.5, 1.5, 1.5}));
    EXPECT_EQ(b.center(ci), (std::vector<int32_t>{1, 1, 1}));
    // For this box the area is the number of cells, 4 x 4 x 4.
    EXPECT_EQ(b.area(), 64);
    EXPECT_EQ(b.zsize(), 4);
    EXPECT_TRUE(b.includes(3, 0, 3));
    EXPECT_FALSE(b.includes(3, 0, 4));

    ZuBBox3i s(70000, -1, 32768, 0, 0, 0);
    // Only the low 16 bits survive: 70000 - 65536 is 4464, and 32768 turns into -32768.
    EXPECT_EQ(s.getShorts(), (std::vector<int16_t>{4464, -1, -32768, 0, 0, 0}));
    // The values are stored one by one until the vector runs out, so the exception leaves the
    // first three changed and the rest as they were. The four values below reach one field
    // further.
    EXPECT_THROW(s.setShorts({1, 2, 3}), jsem::IndexError);
    EXPECT_EQ(s.toString(), "1 2 3 0 0 0");
    EXPECT_THROW(s.setShorts({9, 9, 9, 9}), jsem::IndexError);
    EXPECT_EQ(s.toString(), "9 9 9 9 0 0");
    EXPECT_EQ(ZuBBox3i(std::vector<int16_t>{-1, 2, 3, 4, 5, 6}).toString(), "-1 2 3 4 5 6");
    EXPECT_THROW(ZuBBox3i(std::vector<int32_t>{1, 2, 3, 4, 5}), jsem::IndexError);

    ZuBBox3i g;
    g.setNegativeLimit();
    g.expands(1, 2, 3);
    // The arguments are the three starts and then the three ends, so this box is the single point
    // (0, 5, 5).
    g.expands(ZuBBox3i(0, 5, 5, 0, 5, 5));
    EXPECT_EQ(g.toString(), "0 2 3 1 5 5");
    g.chop(1, 0, 4, 9, 9, 9);
    EXPECT_EQ(g.toString(), "1 2 4 1 5 5");
    // After the chop the widths are 0, 3 and 1. The ratio of 2 therefore leaves x in place, y
    // moves up by 3 and z down by 1.
    g.shiftByWidthRatio(2, 1, -1);
    EXPECT_EQ(g.toString(), "1 5 3 1 8 4");
}

TEST(BBox3d, RoundsHalvesUpAndKeepsTheLow32Bits) {
    struct Case {
        double v;
        int32_t rounded;
    };
    // Halves go up, so -2.5 becomes -2. The value just below 0.5 must give 0, though adding 0.5 to
    // it in double arithmetic yields 1. Huge values behave as if held to the 64-bit range first:
    // the low 32 bits of the largest number are all ones, which is -1, and those of the smallest
    // are 0. 4294967297.4 is 2^32 + 1 after rounding and leaves 1.
    const Case cases[] = {
        {2.5, 3},    {-2.5, -2},  {0.49999999999999994, 0},    {-0.5, 0},         {kNaN, 0},
        {1e100, -1}, {-1e100, 0}, {2147483648.0, -2147483648}, {4294967297.4, 1},
    };
    for (const Case& c : cases) {
        ZuBBox3d b(c.v, 0, 0, c.v, 0, 0);
        EXPECT_EQ(b.xsi(), c.rounded) << c.v;
        EXPECT_EQ(b.xei(), c.rounded) << c.v;
    }
    ZuBBox3d b;
    b.setNegativeLimit();
    EXPECT_EQ(b.toString(), "1.0E100 1.0E100 1.0E100 -1.0E100 -1.0E100 -1.0E100");
    // The starts at 1e100 and the ends at -1e100 follow the table above, so the integer corners of
    // an empty box are -1 and 0, not extremes.
    EXPECT_EQ(b.xsi(), -1);
    EXPECT_EQ(b.xei(), 0);
}

TEST(BBox3d, GrowsByThePlatformsMinimumAndMaximum) {
    ZuBBox3d b;
    // setNegativeLimit returns the box itself, so the first point can be added in the same
    // statement.
    b.setNegativeLimit().expands(1, 2, 3);
    b.expands(-1, 5, 0.5);
    EXPECT_EQ(b.toString(), "-1.0 2.0 0.5 1.0 5.0 3.0");
    // Real lengths are end minus start, here 2, 3 and 2.5, while areai adds one to each as the
    // integer boxes do: 3 x 4 x 3.5.
    EXPECT_EQ(b.lengthX(), 2);
    EXPECT_EQ(b.areai(), 3.0 * 4 * 3.5);
    EXPECT_EQ(b.diagonalLength(), std::sqrt(4.0 + 9 + 6.25));
    EXPECT_EQ(b.toString(","), "-1.0,2.0,0.5,1.0,5.0,3.0");

    // -0.0 is below +0.0.
    ZuBBox3d z(0.0, 0, 0, -0.0, 0, 0);
    z.expands(-0.0, 0, 0);
    z.expands(0.0, 0, 0);
    // The sign bit has to be checked because -0.0 == 0.0 is true. A plain less-than would not tell
    // the two zeros apart and would leave both corners as they were.
    EXPECT_TRUE(std::signbit(z.xs()));
    EXPECT_FALSE(std::signbit(z.xe()));

    // A NaN coordinate makes its axis NaN, and nothing is included after.
    ZuBBox3d n(0, 0, 0, 1, 1, 1);
    // NaN is given for y alone. Both ends of that axis become NaN, and as comparisons with NaN are
    // false, even a point inside the old box is no longer included.
    n.expands(0.5, kNaN, 0.5);
    EXPECT_TRUE(std::isnan(n.ys()));
    EXPECT_TRUE(std::isnan(n.ye()));
    EXPECT_FALSE(n.includes(0.5, 0.5, 0.5));
    EXPECT_FALSE(ZuBBox3d(0, 0, 0, 1, 1, 1).includes(kNaN, 0, 0));
}

TEST(BBox3d, AxesCentreAndVectors) {
    ZuBBox3d b(std::vector<double>{1, 2, 3, 4, 5, 6});
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(b.xyz(k), k + 1);
    // Indices 0 to 5 run through the three starts and then the three ends. 7 and -1 do not fail
    // but give the last coordinate.
    EXPECT_EQ(b.xyz(7), 6);
    EXPECT_EQ(b.xyz(-1), 6);
    EXPECT_EQ(b.toArray(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    zupkg::fund::mmatrix::ZuMVectorImpl v(3);
    b.center(v);
    EXPECT_EQ(v.getValues(), (std::vector<double>{2.5, 3.5, 4.5}));
    EXPECT_TRUE(b.includes(v));
    // 6.5 lies above the z end of 6, so one coordinate outside is enough to exclude the vector.
    v.setValue(2, 6.5);
    EXPECT_FALSE(b.includes(v));
    zupkg::fund::mmatrix::ZuMVectorImpl two(2);
    EXPECT_THROW(b.center(two), jsem::IndexError);
    EXPECT_THROW(ZuBBox3d(std::vector<double>{1, 2}), jsem::IndexError);
    // Each axis is 3 wide, so x moves by 1.5, y stays and z moves by -3.
    b.shiftByWidthRatio(0.5, 0, -1);
    EXPECT_EQ(b.toString(), "2.5 2.0 0.0 5.5 5.0 3.0");
}

TEST(BBoxes, ParseTheirWordsInFieldOrder) {
    ZuStringTokenizerImpl t2("0 0 9 4 ");
    ZuBBox2i b2;
    b2.parse(t2);
    EXPECT_EQ(b2.toString(), "0 0 9 4");

    ZuStringTokenizerImpl t3("1 -2 3 4 5 6 ");
    ZuBBox3i b3;
    b3.parse(t3);
    EXPECT_EQ(b3.toString(), "1 -2 3 4 5 6");

    // The real box also takes exponents and the word NaN; its text form then writes 3e2 as 300.0.
    ZuStringTokenizerImpl td("1.5 -2 3e2 NaN 5 6 ");
    ZuBBox3d bd;
    bd.parse(td);
    EXPECT_EQ(bd.toString(), "1.5 -2.0 300.0 NaN 5.0 6.0");

    // A malformed word fails; the coordinates before it are set.
    ZuStringTokenizerImpl bad("7 8 x 1 ");
    ZuBBox2i partly;
    EXPECT_THROW(partly.parse(bad), jsem::NumberFormatError);
    // Parsing writes straight into the box: 7 and 8 are in place when x fails, and the last two
    // fields keep the 0 of a new box.
    EXPECT_EQ(partly.toString(), "7 8 0 0");
}

TEST(BBoxes, SerialFormsRoundTrip) {
    registerSerialTypes();
    auto bytes = std::make_unique<jsem::MemoryOutputStream>();
    // The output stream takes over the buffer, so this plain pointer is valid only while out
    // lives; it is kept to read the bytes back.
    jsem::MemoryOutputStream* raw = bytes.get();
    jsem::DataOutputStream out(std::move(bytes));
    jsem::SerialWriter writer(out);
    writer.begin();
    // One box of each kind, with negative numbers, -0.0 and 1e100 among the values, so that a lost
    // sign or a narrowed double would show in the text.
    const jsem::ObjectRef boxes[] = {std::make_shared<ZuBBox2i>(1, 2, 3, 4),
                                     std::make_shared<ZuBBox3i>(-1, 2, -3, 4, -5, 6),
                                     std::make_shared<ZuBBox3d>(0.5, -0.0, 1e100, 2, 3, 4)};
    for (const auto& box : boxes)
        writer.writeValue(box);
    // Has to come before the bytes are fetched below, or data still held by the stream could be
    // missing from them.
    out.flush();
    jsem::DataInputStream in(std::make_unique<jsem::MemoryInputStream>(raw->bytes()));
    jsem::SerialReader reader(in);
    reader.begin();
    // The values come back in the order they were written. The reading side names no box type, so
    // the stream itself has to tell which kind follows.
    EXPECT_EQ(reader.readValue()->toString(), "1 2 3 4");
    EXPECT_EQ(reader.readValue()->toString(), "-1 2 -3 4 -5 6");
    EXPECT_EQ(reader.readValue()->toString(), "0.5 -0.0 1.0E100 2.0 3.0 4.0");
}
