// Raster drawing: small figures against hand-drawn bitmaps, random segments
// against the one-point-per-step rule, rings and balls against numpy
// distance masks, and the in-memory and interface paths against each other.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/DebugSupport.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"

namespace {

using zupkg::fund::debug::ZuDebug;
using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::fund::pixels::ZuPixels;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::Stdlib::ZuDrawer;
using Depth = ZuConstVoxels::Depth;
using Bitmap = std::vector<std::string>;

// '.' for 0, '#' for 1, 'o' for 2, else '?'.
Bitmap bitmapOf(const ZuPixels& p) {
    Bitmap rows;
    for (int32_t y = 0; y < p.ysize(); ++y) {
        std::string row;
        for (int32_t x = 0; x < p.xsize(); ++x) {
            const int32_t v = p.getValue(x, y);
            row += v == 0 ? '.' : v == 1 ? '#' : v == 2 ? 'o' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

Bitmap draw(int32_t xs, int32_t ys, const std::function<void(ZuPixels&)>& figure) {
    ZuMemoryPixelBufferm p(xs, ys, Depth::BP16);
    figure(p);
    return bitmapOf(p);
}

// One string with a line break after each row, so that a failed comparison prints the bitmaps as
// pictures.
std::string joined(const Bitmap& b) {
    std::string out;
    for (const auto& row : b)
        out += row + "\n";
    return out;
}

// One row of a figure table. expected must hold ys strings of xs characters, since the whole
// joined text is compared.
struct FigureCase {
    const char* name;
    int32_t xs, ys;
    std::function<void(ZuPixels&)> figure;
    Bitmap expected;
};

// A disc of radius 2 sets the point one column and two rows from its centre, a ring of outer
// radius 2 does not: the ring goes by true distance, and the square root of 5 is more than 2. A
// ring includes both of its radii and is empty when the inner one is larger. The arms of a
// one-coloured cross cursor run from size to twice size, so size 2 sets offsets 2 to 4 and leaves
// a gap around the centre.
TEST(Drawer, FiguresMatchHandDrawnBitmaps) {
    // Segments step along their longer axis, and the bitmaps fit adding 0.5 to the other
    // coordinate before truncating. From (0, -3) to (6, 0), x = 4 has y = -1; -1 + 0.5 = -0.5
    // becomes 0, so row 0 starts at column 4. Line coefficients mean a x + b y + c = 0: 0.001,
    // 0.001, -0.003 is x + y = 3. The ellipse 1, 0, 1, -6, -6, 14 is the circle of radius 2 around
    // (3, 3).
    const FigureCase cases[] = {
        {"coinciding ends",
         5,
         7,
         [](ZuPixels& p) { ZuDrawer::drawSegment(3, 5, 3, 5, 1, p); },
         {".....", ".....", ".....", ".....", ".....", "...#.", "....."}},
        {"along x",
         7,
         3,
         [](ZuPixels& p) { ZuDrawer::drawSegment(6, 2, 0, 0, 1, p); },
         {"##.....", "..###..", ".....##"}},
        {"along y",
         5,
         5,
         [](ZuPixels& p) { ZuDrawer::drawSegment(1, 0, 3, 4, 1, p); },
         {".#...", "..#..", "..#..", "...#.", "...#."}},
        {"equal lengths",
         5,
         5,
         [](ZuPixels& p) { ZuDrawer::drawSegment(4, 0, 0, 4, 1, p); },
         {"....#", "...#.", "..#..", ".#...", "#...."}},
        // y is truncated toward zero: -0.5 lands on row 0.
        {"truncation toward zero",
         7,
         2,
         [](ZuPixels& p) { ZuDrawer::drawSegment(0, -3, 6, 0, 1, p); },
         {"....###", "......."}},
        {"horizontal and vertical runs",
         5,
         4,
         [](ZuPixels& p) {
             // The horizontal form takes both columns and then the row, the vertical form takes
             // the column and then both rows. The ends come in falling order here, 3 to 1, and the
             // runs are drawn all the same.
             ZuDrawer::drawHorizontalSegment(3, 1, 0, 1, p);
             ZuDrawer::drawVerticalSegment(4, 3, 1, 2, p);
         },
         {".###.", "....o", "....o", "....o"}},
        {"line counted vertical",
         5,
         5,
         [](ZuPixels& p) { ZuDrawer::drawLine(0.001, 0.0005, -0.003, 1, p); },
         {"...#.", "...#.", "...#.", "...#.", "...#."}},
        {"line sloped",
         5,
         5,
         [](ZuPixels& p) { ZuDrawer::drawLine(0.001, 0.001, -0.003, 1, p); },
         {"...#.", "..#..", ".#...", "#....", "....."}},
        {"rectangle",
         6,
         5,
         [](ZuPixels& p) { ZuDrawer::drawRectangleSquare(4, 3, 1, 1, 1, p); },
         {"......", ".####.", ".#..#.", ".####.", "......"}},
        {"filled rectangle",
         6,
         4,
         [](ZuPixels& p) { ZuDrawer::drawFilledRectangleSquare(1, 1, 3, 2, 1, p); },
         {"......", ".###..", ".###..", "......"}},
        {"filled rectangle reversed",
         6,
         4,
         [](ZuPixels& p) {
             // A filled rectangle is drawn from its first corner up to its second. The first call
             // reverses both axes, the second just the rows, and neither sets a pixel.
             ZuDrawer::drawFilledRectangleSquare(3, 2, 1, 1, 1, p);
             ZuDrawer::drawFilledRectangleSquare(1, 2, 3, 1, 1, p);
         },
         {"......", "......", "......", "......"}},
        {"square",
         5,
         5,
         [](ZuPixels& p) { ZuDrawer::drawSquare(2, 0, 4, 2, 2, 4, 0, 2, 1, p); },
         {"..#..", ".#.#.", "#...#", ".#.#.", "..#.."}},
        {"circle r 0", 3, 3, [](ZuPixels& p) { ZuDrawer::drawCircle(1, 1, 0, 1, p); }, {"...", ".#.", "..."}},
        {"circle r 1", 3, 3, [](ZuPixels& p) { ZuDrawer::drawCircle(1, 1, 1, 1, p); }, {".#.", "#.#", ".#."}},
        {"circle r 2",
         5,
         5,
         [](ZuPixels& p) { ZuDrawer::drawCircle(2, 2, 2, 1, p); },
         {".###.", "#...#", "#...#", "#...#", ".###."}},
        {"circle r -1",
         3,
         3,
         [](ZuPixels& p) { ZuDrawer::drawCircle(1, 1, -1, 1, p); },
         {"...", "...", "..."}},
        {"disc r 0",
         3,
         3,
         [](ZuPixels& p) { ZuDrawer::drawFilledCircle(1, 1, 0, 1, p); },
         {"...", ".#.", "..."}},
        {"disc r 1",
         3,
         3,
         [](ZuPixels& p) { ZuDrawer::drawFilledCircle(1, 1, 1, 1, p); },
         {".#.", "###", ".#."}},
        {"disc r 2",
         5,
         5,
         [](ZuPixels& p) { ZuDrawer::drawFilledCircle(2, 2, 2, 1, p); },
         {".###.", "#####", "#####", "#####", ".###."}},
        {"disc clipped",
         4,
         3,
         [](ZuPixels& p) { ZuDrawer::drawFilledCircle(0, 0, 2, 1, p); },
         {"###.", "###.", "##.."}},
        {"disc r -1",
         3,
         3,
         [](ZuPixels& p) { ZuDrawer::drawFilledCircle(1, 1, -1, 1, p); },
         {"...", "...", "..."}},
        {"ring 2 to 1",
         5,
         5,
         [](ZuPixels& p) { ZuDrawer::drawRing(2, 2, 2, 1, 1, p); },
         {"..#..", ".###.", "##.##", ".###.", "..#.."}},
        {"ring 5 to 3",
         11,
         11,
         [](ZuPixels& p) { ZuDrawer::drawRing(5, 5, 5, 3, 1, p); },
         {".....#.....", "..#######..", ".#########.", ".##.....##.", ".##.....##.", "###.....###",
          ".##.....##.", ".##.....##.", ".#########.", "..#######..", ".....#....."}},
        {"ring 3 to 5", 11, 11, [](ZuPixels& p) { ZuDrawer::drawRing(5, 5, 3, 5, 1, p); },
         Bitmap(11, "...........")},
        {"ring inverted",
         5,
         5,
         [](ZuPixels& p) { ZuDrawer::drawRing(2, 2, 1, 2, 1, p); },
         {".....", ".....", ".....", ".....", "....."}},
        {"cross cursor",
         9,
         9,
         [](ZuPixels& p) { ZuDrawer::drawCrossCursor(4, 4, 2, 1, p); },
         {"....#....", "....#....", "....#....", ".........", "###...###", ".........", "....#....",
          "....#....", "....#...."}},
        {"cross cursor size 0",
         3,
         3,
         [](ZuPixels& p) { ZuDrawer::drawCrossCursor(1, 1, 0, 1, p); },
         {"...", ".#.", "..."}},
        {"two-coloured cross cursor",
         11,
         11,
         [](ZuPixels& p) { ZuDrawer::drawCrossCursor(5, 5, 1, 1, 2, p); },
         {"...........", ".....o.....", ".....o.....", ".....o.....", ".....#.....", ".ooo#.#ooo.",
          ".....#.....", ".....o.....", ".....o.....", ".....o.....", "..........."}},
        {"two-coloured cross cursor size 0",
         3,
         3,
         [](ZuPixels& p) { ZuDrawer::drawCrossCursor(1, 1, 0, 1, 2, p); },
         {"...", ".o.", "..."}},
        {"ellipse",
         7,
         7,
         [](ZuPixels& p) { ZuDrawer::drawEllipse(1, 0, 1, -6, -6, 14, 1, p); },
         {".......", "..###..", ".#...#.", ".#...#.", ".#...#.", "..###..", "......."}},
        // a = 0: the row pass divides by zero, NaN converts to 0 and sets column 0.
        {"ellipse with a = 0",
         5,
         4,
         [](ZuPixels& p) { ZuDrawer::drawEllipse(0, 0, 1, 0, 0, -4, 1, p); },
         {"#....", "#....", "#####", "#...."}},
    };
    for (const FigureCase& c : cases)
        EXPECT_EQ(joined(draw(c.xs, c.ys, c.figure)), joined(c.expected)) << c.name;
}

// The outline comes out the same for all three corner orders, while the filled rectangle draws
// nothing when its corners are reversed, so callers that fill have to order the corners
// themselves.
TEST(Drawer, RectangleOutlineTakesCornersInEitherOrder) {
    auto forward = draw(10, 10, [](ZuPixels& p) { ZuDrawer::drawRectangleSquare(2, 2, 8, 8, 1, p); });
    auto backward = draw(10, 10, [](ZuPixels& p) { ZuDrawer::drawRectangleSquare(8, 8, 2, 2, 1, p); });
    auto crossed = draw(10, 10, [](ZuPixels& p) { ZuDrawer::drawRectangleSquare(2, 8, 8, 2, 1, p); });
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward, crossed);
    EXPECT_EQ(forward[2], "..#######.");
    EXPECT_EQ(forward[5], "..#.....#.");
    EXPECT_EQ(
        joined(draw(10, 10, [](ZuPixels& p) { ZuDrawer::drawFilledRectangleSquare(8, 8, 2, 2, 1, p); })),
        joined(Bitmap(10, "..........")));
}

TEST(Drawer, BallAndBox) {
    ZuMemoryVoxelBufferm v(5, 5, 5, Depth::BP8);
    // Radius 1 takes the voxels at a squared distance of at most 1: the centre and its six
    // neighbours, seven in all.
    ZuDrawer::drawFilledSphere(2, 2, 2, 1, 3, v);
    int32_t set = 0;
    for (int32_t z = 0; z < 5; ++z)
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x)
                if (v.getValue(x, y, z) != 0) {
                    ++set;
                    EXPECT_EQ(std::abs(x - 2) + std::abs(y - 2) + std::abs(z - 2) <= 1, true);
                }
    EXPECT_EQ(set, 7);
    ZuDrawer::drawFilledSphere(2, 2, 2, -1, 9, v);
    ZuMemoryVoxelBufferm box(4, 3, 2, Depth::BP8);
    // Of the box 1..5 on each axis the image holds columns 1..3, rows 1..2 and slice 1. These six
    // voxels are the fours in the second half of the list below.
    ZuDrawer::drawFilledCube(1, 1, 1, 5, 5, 5, 4, box); // clipped at the border
    ZuDrawer::drawFilledCube(2, 0, 0, 1, 2, 1, 7, box); // reversed: nothing
    std::vector<int32_t> values;
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                values.push_back(box.getValue(x, y, z));
    EXPECT_EQ(values,
              (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 0, 4, 4, 4}));
    ZuDrawer::setValue(box, 3, 2, 1, 5);
    ZuDrawer::setValue(box, 4, 2, 1, 5); // outside: skipped
    EXPECT_EQ(box.getValue(3, 2, 1), 5);
    ZuMemoryPixelBufferm p(2, 2, Depth::BP8);
    ZuDrawer::setValue(p, 1, 1, 6);
    ZuDrawer::setValue(p, -1, 1, 6);
    EXPECT_EQ(joined(bitmapOf(p)), "..\n.?\n");
}

// The value is compared with the middle of the range, (low + high) / 2 in integer division: above
// it the answer is the low end, otherwise the high end. For 0..255 the middle is 127, so 127 gives
// 255 and 128 gives 0. For -5..0 it is -2, so -2 gives 0 and -1 gives -5.
TEST(Drawer, SalientValues) {
    EXPECT_EQ(ZuDrawer::salientValue(200, 0, 255), 0);
    EXPECT_EQ(ZuDrawer::salientValue(127, 0, 255), 255);
    EXPECT_EQ(ZuDrawer::salientValue(128, 0, 255), 0);
    EXPECT_EQ(ZuDrawer::salientValue(-3, -5, 0), 0); // (-5 + 0) / 2 = -2, toward zero
    EXPECT_EQ(ZuDrawer::salientValue(-2, -5, 0), 0);
    EXPECT_EQ(ZuDrawer::salientValue(-1, -5, 0), -5);
    struct Case {
        int32_t colour, expected;
    };
    // Colours go through the same choice byte by byte, with 7f still turned to ff and 80 turned to
    // 00: in 00ff8000, ff and 80 become 00, and the lowest 00 becomes ff. The top byte comes out
    // as 0 even when it was ff.
    const Case cases[] = {{0x00ff8000, 0x000000ff},
                          {0, 0x00ffffff},
                          {0x00ffffff, 0},
                          {static_cast<int32_t>(0xff7f7f7f), 0x00ffffff},
                          {0x00808080, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ZuDrawer::salientValueColor(c.colour), c.expected) << std::hex << c.colour;
}

TEST(Drawer, RandomSegmentsSetOnePointPerStep) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> coordinate(0, 39);
    for (int n = 0; n < 1000; ++n) {
        const int32_t x0 = coordinate(random), y0 = coordinate(random), x1 = coordinate(random),
                      y1 = coordinate(random);
        ZuMemoryPixelBufferm p(40, 40, Depth::BP8);
        ZuDrawer::drawSegment(x0, y0, x1, y1, 1, p);
        // The segment steps along the longer axis, and equal lengths count as y. The test must
        // choose the axis by the same rule: a flat segment sets several pixels in one row, so a
        // count per row would not be one.
        const bool alongX = std::abs(y1 - y0) < std::abs(x1 - x0);
        std::vector<int32_t> perStep(40, 0);
        int32_t total = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                if (p.getValue(x, y) != 0) {
                    ++perStep[alongX ? x : y];
                    ++total;
                }
        // Between the two ends each step has exactly one pixel, and beyond them none. If the ends
        // coincide, lo equals hi and one pixel is expected. Coordinates stay within 0..39, so no
        // pixel is lost at the border.
        const int32_t lo = alongX ? std::min(x0, x1) : std::min(y0, y1);
        const int32_t hi = alongX ? std::max(x0, x1) : std::max(y0, y1);
        for (int32_t s = 0; s < 40; ++s)
            ASSERT_EQ(perStep[s], s >= lo && s <= hi ? 1 : 0)
                << "segment " << x0 << "," << y0 << " " << x1 << "," << y1 << " step " << s;
        EXPECT_EQ(total, hi - lo + 1);
        EXPECT_NE(p.getValue(x0, y0), 0);
        EXPECT_NE(p.getValue(x1, y1), 0);
    }
}

// The inside pixels must be right although the ends lie at the limits of 32-bit integers. The
// distance from mn to mx does not fit in 32 bits, and a 32-bit counter cannot step past mx to end
// a loop; changes to the drawing loops have to allow for both.
TEST(Drawer, EndsAtTheIntegerLimitsFinishWithTheInsidePointsDrawn) {
    const int32_t mx = INT32_MAX, mn = INT32_MIN;
    // drawLine's far end saturates at 2147483647: column 0 for every row.
    auto line = draw(6, 4, [](ZuPixels& p) { ZuDrawer::drawLine(-1e10, 0.001, 0, 1, p); });
    EXPECT_EQ(joined(line), "#.....\n#.....\n#.....\n#.....\n");
    // For the ring, pixels near the origin lie about 1.41 * mx from the centre (mx, mx), beyond
    // the outer radius mx, so nothing is set. The wholly outside segment passes all the rows but
    // stays in columns mx - 5 to mx. In the last case x = 1 / 1e-300, far more than a 32-bit
    // column can hold.
    const FigureCase cases[] = {
        {"row across the whole range",
         4,
         3,
         [&](ZuPixels& p) { ZuDrawer::drawSegment(mn, 1, mx, 1, 1, p); },
         {"....", "####", "...."}},
        {"column to the top limit",
         3,
         3,
         [&](ZuPixels& p) { ZuDrawer::drawSegment(2, 0, 2, mx, 1, p); },
         {"..#", "..#", "..#"}},
        {"column from the bottom limit",
         3,
         3,
         [&](ZuPixels& p) { ZuDrawer::drawSegment(0, mx, 0, mn, 1, p); },
         {"#..", "#..", "#.."}},
        {"diagonal",
         3,
         3,
         [&](ZuPixels& p) { ZuDrawer::drawSegment(0, 0, mx, mx, 1, p); },
         {"#..", ".#.", "..#"}},
        {"wholly outside",
         3,
         3,
         [&](ZuPixels& p) { ZuDrawer::drawSegment(mx, mx, mx - 5, mn, 1, p); },
         {"...", "...", "..."}},
        {"horizontal run",
         3,
         2,
         [&](ZuPixels& p) { ZuDrawer::drawHorizontalSegment(mx, mn, 1, 1, p); },
         {"...", "###"}},
        {"ring around a far centre",
         3,
         2,
         [&](ZuPixels& p) { ZuDrawer::drawRing(mx, mx, mx, 0, 1, p); },
         {"...", "..."}},
        {"vertical line at a saturated x",
         3,
         2,
         [](ZuPixels& p) { ZuDrawer::drawLine(1e-300, 0, -1, 1, p); },
         {"...", "..."}},
    };
    for (const FigureCase& c : cases)
        EXPECT_EQ(joined(draw(c.xs, c.ys, c.figure)), joined(c.expected)) << c.name;
}

// An image reached only through its interface: no storage handed out.
class InterfaceOnly : public ZuMemoryPixelBufferm {
public:
    InterfaceOnly(int32_t xs, int32_t ys, Depth depth) : ZuMemoryPixelBufferm(xs, ys, depth) {}
    // An empty optional leaves the drawing code no storage to write to, so pixels have to go
    // through setValue.
    std::optional<Direct> directVoxels() const override { return std::nullopt; }
};

// The same, with a setValue that fails on column 2.
class RefusingColumn : public InterfaceOnly {
public:
    RefusingColumn(int32_t xs, int32_t ys) : InterfaceOnly(xs, ys, Depth::BP8) {}
    using InterfaceOnly::setValue;
    // Throws before anything is stored, so column 2 keeps its 0. The using declaration above keeps
    // the base's other setValue overloads visible, which this override would otherwise hide.
    void setValue(int32_t x, int32_t y, int32_t value) override {
        if (x == 2) throw jsem::IndexError("column 2 refused");
        InterfaceOnly::setValue(x, y, value);
    }
};

TEST(Drawer, SegmentsReportAFailingPointAndGoOn) {
    testsupport::QuietDebug quiet;
    // The mode is saved by hand and put back on the last line of the test. The checks between are
    // EXPECT and not ASSERT, because a failed ASSERT would return early and leave the mode
    // switched for later tests.
    const int32_t old = ZuDebug::selectExceptionTreater(ZuDebug::ET_DISPLAYING_STACK_TRACE);
    RefusingColumn p(5, 2);
    ZuDrawer::drawSegment(0, 0, 4, 0, 1, p);
    EXPECT_EQ(joined(bitmapOf(p)), "##.##\n.....\n");
    EXPECT_NE(quiet.text().find("column 2 refused"), std::string::npos);
    // Outside the segment functions the failure reaches the caller.
    EXPECT_EQ(testsupport::outcome([&] { ZuDrawer::drawHorizontalSegment(0, 4, 1, 1, p); }),
              "jsem.IndexError");
    ZuDebug::selectExceptionTreater(ZuDebug::ET_WRAPPING);
    EXPECT_EQ(testsupport::outcome([&] { ZuDrawer::drawSegment(0, 1, 4, 1, 1, p); }),
              "zupkg.fund.debug.ZuExceptionWrapper");
    ZuDebug::selectExceptionTreater(old);
}

// Every figure drawn through the storage and through the interface alone
// gives the same pixels.
TEST(Drawer, StorageAndInterfacePathsAgree) {
    std::mt19937 random(5);
    // Coordinates from -8 to 30 on an image of 23 by 17 place figures inside, across and beyond
    // the border; radii from -2 bring in negative ones.
    std::uniform_int_distribution<int32_t> c(-8, 30), r(-2, 12);
    using Figure = std::function<void(ZuPixels&, const std::vector<int32_t>&)>;
    const std::pair<const char*, Figure> figures[] = {
        {"segment", [](ZuPixels& p, auto& a) { ZuDrawer::drawSegment(a[0], a[1], a[2], a[3], 1, p); }},
        {"rectangle",
         [](ZuPixels& p, auto& a) { ZuDrawer::drawRectangleSquare(a[0], a[1], a[2], a[3], 1, p); }},
        {"filled",
         [](ZuPixels& p, auto& a) { ZuDrawer::drawFilledRectangleSquare(a[0], a[1], a[2], a[3], 1, p); }},
        {"band", [](ZuPixels& p, auto& a) { ZuDrawer::drawBand(a[0], a[1], a[2], a[3], a[5], 1, p); }},
        {"circle", [](ZuPixels& p, auto& a) { ZuDrawer::drawCircle(a[0], a[1], a[4], 1, p); }},
        {"disc", [](ZuPixels& p, auto& a) { ZuDrawer::drawFilledCircle(a[0], a[1], a[4], 1, p); }},
        {"ring", [](ZuPixels& p, auto& a) { ZuDrawer::drawRing(a[0], a[1], a[4], a[5], 1, p); }},
        {"cursor", [](ZuPixels& p, auto& a) { ZuDrawer::drawCrossCursor(a[0], a[1], a[4], 1, 2, p); }},
    };
    for (int n = 0; n < 200; ++n) {
        // The first four numbers are coordinates, the last two are radii, or a width in the case
        // of the band. A braced list is evaluated from left to right, so the random numbers are
        // drawn in a fixed order.
        const std::vector<int32_t> a{c(random), c(random), c(random), c(random), r(random), r(random)};
        for (const auto& [name, figure] : figures) {
            ZuMemoryPixelBufferm direct(23, 17, Depth::BP32);
            figure(direct, a);
            InterfaceOnly plain(23, 17, Depth::BP32);
            figure(plain, a);
            ASSERT_EQ(joined(bitmapOf(direct)), joined(bitmapOf(plain))) << name << " case " << n;
        }
    }
}

// A circle cut to the image's sizes has every point of the plain circle,
// also for radii far beyond the image, through the storage or not; an
// outsized radius costs no more than the image.
TEST(Drawer, CirclesWithinTheSizesAreThePlainCircles) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> c(-3000, 3000), r(0, 4000);
    for (int n = 0; n < 60; ++n) {
        // The first 30 cases shrink the centre to -30..30, on or near the image; the other 30
        // leave it up to 3000 away. Every third radius is shrunk to 0..40, so near and far centres
        // both meet small and large circles.
        const int32_t x = n < 30 ? c(random) / 100 : c(random), y = n < 30 ? c(random) / 100 : c(random);
        const int32_t radius = n % 3 == 0 ? r(random) / 100 : r(random);
        InterfaceOnly plain(23, 17, Depth::BP32), within(23, 17, Depth::BP32);
        ZuMemoryPixelBufferm direct(23, 17, Depth::BP32);
        ZuDrawer::drawCircle(x, y, radius, 1, plain);
        ZuDrawer::drawCircleWithinSizes(x, y, radius, 1, within);
        ZuDrawer::drawCircleWithinSizes(x, y, radius, 1, direct);
        const std::string expected = joined(bitmapOf(plain));
        ASSERT_EQ(joined(bitmapOf(within)), expected) << x << "," << y << " r " << radius;
        ASSERT_EQ(joined(bitmapOf(direct)), expected) << x << "," << y << " r " << radius;
    }
    // The two calls on huge have no bitmap to compare; they pass by returning. In the second, the
    // centre minus the radius is far below the lowest 32-bit integer, so bounds worked out in 32
    // bits would overflow.
    InterfaceOnly huge(23, 17, Depth::BP32);
    ZuDrawer::drawCircleWithinSizes(5, 5, std::numeric_limits<int32_t>::max(), 1, huge);
    ZuDrawer::drawCircleWithinSizes(std::numeric_limits<int32_t>::min(), 5,
                                    std::numeric_limits<int32_t>::max(), 1, huge);
}

// The disc's storage path fills one run per row; through the interface it
// is the column pass and then the row pass. Both give the same disc.
TEST(Drawer, DiscsAgreeOnEveryRadius) {
    std::mt19937 random(9);
    // Centres range from -50 to 110 around a 64 by 64 image, so discs are cut at its borders or
    // miss it altogether.
    std::uniform_int_distribution<int32_t> c(-50, 110);
    for (int32_t r = 0; r <= 60; ++r)
        for (int n = 0; n < 4; ++n) {
            const int32_t x = c(random), y = c(random);
            ZuMemoryPixelBufferm direct(64, 64, Depth::BP8);
            InterfaceOnly plain(64, 64, Depth::BP8);
            ZuDrawer::drawFilledCircle(x, y, r, 1, direct);
            ZuDrawer::drawFilledCircle(x, y, r, 1, plain);
            ASSERT_EQ(joined(bitmapOf(direct)), joined(bitmapOf(plain))) << x << "," << y << " r " << r;
        }
}

TEST(Drawer, DrawsIntoTheCurrentSlice) {
    ZuMemoryPixelBufferm p{ZuMemoryVoxelBufferm(4, 3, 3, Depth::BP16)};
    p.fixZ(2);
    ZuDrawer::drawSegment(0, 1, 3, 1, 5, p);
    ZuDrawer::drawFilledCircle(0, 0, 0, 6, p);
    for (int32_t z = 0; z < 3; ++z)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                // Slice 2 has a row of fives from the segment and a single 6 at the origin from
                // the disc of radius 0; the other slices must stay 0. The three-argument getValue
                // reads all slices here while p stays fixed on slice 2.
                const int32_t expected = z != 2 ? 0 : y == 1 ? 5 : (x == 0 && y == 0) ? 6 : 0;
                ASSERT_EQ(p.getValue(x, y, z), expected) << x << "," << y << "," << z;
            }
    // A slice the image lacks: the index test refuses every point.
    p.fixZ(3);
    ZuDrawer::drawSegment(0, 0, 3, 2, 7, p);
    ZuDrawer::drawFilledRectangleSquare(0, 0, 3, 2, 7, p);
    p.fixZ(2);
    // Both refused figures end at (3, 2), so a 0 there shows that they did not land in slice 2
    // instead.
    EXPECT_EQ(p.getValue(3, 2), 0);
}

TEST(Drawer, BandOutlinesTheSegment) {
    // A horizontal band of width 4 around (2, 3)-(7, 3): offsets (0, +-2).
    auto band = draw(10, 7, [](ZuPixels& p) { ZuDrawer::drawBand(2, 3, 7, 3, 4, 1, p); });
    // The outline closes at the ends of the segment: columns 2 and 7, with the long sides on rows
    // 1 and 5.
    EXPECT_EQ(joined(band), joined({"..........", "..######..", "..#....#..", "..#....#..", "..#....#..",
                                    "..######..", ".........."}));
}

// Works out each mask from its definition and compares it with the saved image. A line of
// cases.txt starts with the kind, 0 for a ring and 1 for a ball, followed by four numbers, so all
// lines have the same length and load as one table. The grids run z, y, x, and the shape has to
// come in that order. One word is printed per case, ok or bad with the case number.
const char* kMaskOracle = R"(
import sys, numpy as np
d = sys.argv[1]
shape = [int(v) for v in sys.argv[2:5]]
cases = np.loadtxt(d + "/cases.txt", ndmin=2)
out = []
for k, row in enumerate(cases):
    got = np.load(d + "/got%d.npy" % k)
    zz, yy, xx = np.mgrid[0:shape[0], 0:shape[1], 0:shape[2]]
    if row[0] == 0:  # ring: x, y, outer, inner
        _, x, y, outer, inner = row[:5]
        dist = np.sqrt((xx - x) ** 2 + (yy - y) ** 2)
        want = (inner <= dist) & (dist <= outer)
    else:            # ball: x, y, z, r
        _, x, y, z, r = row[:5]
        want = (xx - x) ** 2 + (yy - y) ** 2 + (zz - z) ** 2 <= r * r
    out.append("ok" if ((got != 0) == want).all() else "bad%d" % k)
print(" ".join(out))
)";

TEST(Drawer, RingsAndBallsEqualDistanceMasks) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> c(-4, 20), r(0, 9);
    const int32_t n = 30;
    std::string allOk;
    for (int32_t i = 0; i < n; ++i)
        allOk += std::string(i ? " " : "") + "ok";
    // Writes one case as a line of numbers. The blank before the line break does no harm, as
    // loadtxt splits on whitespace.
    auto text = [](std::initializer_list<int32_t> values) {
        std::string line;
        for (int32_t v : values)
            line += std::to_string(v) + " ";
        return line + "\n";
    };

    testsupport::TempDir rings;
    std::string ringCases;
    for (int32_t k = 0; k < n; ++k) {
        ZuMemoryPixelBufferm ring(17, 13, Depth::BP8);
        // inner is capped at outer so that the ring is not inverted. The two may be equal, which
        // leaves the pixels at exactly that distance.
        const int32_t x = c(random), y = c(random), outer = r(random), inner = std::min(outer, r(random));
        ZuDrawer::drawRing(x, y, outer, inner, 1, ring);
        // The number in the file name is the position of the case in cases.txt, counted from 0, by
        // which the script pairs image and case.
        testsupport::saveNpy(ring, rings.file("got" + std::to_string(k) + ".npy"));
        ringCases += text({0, x, y, outer, inner});
    }
    testsupport::writeAll(rings.file("cases.txt"), ringCases);
    auto ringRun = testsupport::runPython(kMaskOracle, {rings.path().string(), "1", "13", "17"});
    ASSERT_EQ(ringRun.status, 0) << ringRun.err;
    EXPECT_EQ(ringRun.out, allOk + "\n");

    testsupport::TempDir balls;
    std::string ballCases;
    for (int32_t k = 0; k < n; ++k) {
        ZuMemoryVoxelBufferm ball(17, 13, 11, Depth::BP8);
        // Halving gives z from -2 to 10, to suit the 11 slices, while x and y run from -4 to 20.
        const int32_t x = c(random), y = c(random), z = c(random) / 2, rr = r(random);
        ZuDrawer::drawFilledSphere(x, y, z, rr, 1, ball);
        testsupport::saveNpy(ball, balls.file("got" + std::to_string(k) + ".npy"));
        ballCases += text({1, x, y, z, rr});
    }
    testsupport::writeAll(balls.file("cases.txt"), ballCases);
    auto ballRun = testsupport::runPython(kMaskOracle, {balls.path().string(), "11", "13", "17"});
    ASSERT_EQ(ballRun.status, 0) << ballRun.err;
    EXPECT_EQ(ballRun.out, allOk + "\n");
}

} // namespace
