// The operation script's interpreter: dispatch, argument reads, the image
// stack, structuring elements, value extraction, region sizes, plug-ins,
// and the operation rows against direct calls of what they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/LineScanner.hpp"
#include "support/BoundedChild.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"
#include "zupkg/tk/MMorphology2/ZuMMorphology.hpp"
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"
#include "zupkg/tk/lumo/ImageProcessorCaller.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/ZuLumoException.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::csv2::ZuCsv;
using zupkg::fund::csv2::ZuCsvImpl;
using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::tk::ImageFilter::ZuPixelFilter;
using zupkg::tk::ImageFilter::ZuVoxelFilter;
using zupkg::tk::lumo::ImageProcessor;
using zupkg::tk::lumo::ImageProcessorPixelOps;
using zupkg::tk::lumo::ZuDuplicatingSetterScope;
using zupkg::tk::lumo::ZuLumoException;
using zupkg::tk::lumo::ZuLumoTextSink;

// Goes through the real parser, so the cells get the types a script's cells would have: a number,
// a text or an empty cell.
std::shared_ptr<ZuCsvImpl> csv(const std::string& text) {
    auto t = std::make_shared<ZuCsvImpl>();
    jsem::LineScanner scanner(text);
    t->parse(scanner, ZuCsv::PATTERN_COMMA_SEPARATED, nullptr);
    return t;
}

// Output of successive runs piles up in one string, so a check after a second run sees the first
// run's text as well.
struct StringSink : ZuLumoTextSink {
    std::string text;
    void append(const std::string& t) override { text += t; }
};

// Lists the values with x fastest and z slowest, the order in which window() and volume() take
// them, so the two can be compared directly.
std::vector<int32_t> valuesOf(const ZuConstVoxels& v) {
    std::vector<int32_t> out;
    for (int32_t z = 0; z < v.zsize(); ++z)
        for (int32_t y = 0; y < v.ysize(); ++y)
            for (int32_t x = 0; x < v.xsize(); ++x)
                out.push_back(v.getValue(x, y, z));
    return out;
}

// Gives i * mul modulo mod, a repeatable pattern with uneven neighbours: ramp(4, 37, 100) is 0,
// 37, 74, 11.
std::vector<double> ramp(int32_t n, int32_t mul = 1, int32_t mod = 256) {
    std::vector<double> v;
    for (int32_t i = 0; i < n; ++i)
        v.push_back((i * mul) % mod);
    return v;
}

// Runs scripts on a window with the duplicating setter, as the script window does.
struct Script {
    ZuLumoFrame* w;
    StringSink out;
    ImageProcessor ip;
    void run(const std::string& text) {
        // The scope has to exist before the script starts and lasts for this one run.
        ZuDuplicatingSetterScope scope(w->displayArea("test"));
        ip.process(*w, *csv(text), out);
    }
    // Returns the message so that callers can search it. A run that succeeds gives "no failure",
    // which none of the expected messages contain, so a missing failure is noticed.
    std::string failure(const std::string& text) {
        try {
            run(text);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no failure";
    }
};

// A test may stand a known filter in for a pixel filter, so that a row's
// wiring and result placement are checked on their own; the table is put
// back after every test.
class ImageProcessorTest : public LumoTest {
protected:
    // The image stack and the filter table are static and shared by all tests, so a test starts
    // with an empty stack and remembers the table it may change.
    void SetUp() override {
        ImageProcessor::cleanStack();
        saved = ImageProcessor::pixelOps();
    }
    // Puts back the static state even when the test failed, since a leftover filter, image or
    // plug-in folder would reach the next test. The base class cleans up last.
    void TearDown() override {
        ImageProcessor::pixelOps() = saved;
        ImageProcessor::cleanStack();
        ImageProcessor::setPluginFolder(std::nullopt);
        LumoTest::TearDown();
    }
    // Passes on the first sigma and ignores the other two, so a row that loses its argument still
    // gives a wrong image.
    static void standInGaussian() {
        ImageProcessor::pixelOps().gaussian = [](ImageProcessorPixelOps::Pixels& p, double sx, double,
                                                 double) { ZuVoxelFilter::gaussian2D(p, sx); };
    }
    ImageProcessorPixelOps saved;
};

TEST_F(ImageProcessorTest, CommentsAndEmptyRowsChangeNothing) {
    Script s{window(4, 3, 1, Depth::BP16, ramp(12)), {}, {}};
    const auto before = valuesOf(*s.w);
    // The first cell alone decides: an empty one or one starting with "#" makes the row a comment,
    // even when a valid keyword follows as in "#,bin,3". The line that bin writes about its
    // threshold is covered too.
    for (const char* text : {"#\n", ",5\n", "\n", "# Ohtsu threshold = 12\n", "#,bin,3\n"}) {
        SCOPED_TRACE(text);
        s.run(text);
        EXPECT_EQ(valuesOf(*s.w), before);
        EXPECT_EQ(ImageProcessor::stackSize(), 0);
        EXPECT_EQ(s.out.text, "");
    }
}

TEST_F(ImageProcessorTest, KeywordsMatchWholeAndFirstPatternWins) {
    Script s{window(4, 3, 1, Depth::BP16, ramp(12)), {}, {}};
    // Letter case does not matter, and without a slot cell the image goes to slot 0. The stack is
    // emptied in between so that the second spelling cannot pass on the image of the first.
    for (const char* k : {"PUSH", "push"}) {
        ImageProcessor::cleanStack();
        s.run(k);
        ASSERT_TRUE(ImageProcessor::pop(0)) << k;
        EXPECT_EQ(valuesOf(*ImageProcessor::pop(0)), valuesOf(*s.w));
    }
    struct Case {
        const char* row;
        std::string message;
    };
    // With the pixel filters unbound, a row's message names the filter it
    // dispatched to.
    ImageProcessor::pixelOps() = ImageProcessorPixelOps{};
    // A keyword has to match as a whole: "popx" is not taken as pop with something behind it. The
    // last three rows are known but have no filter, and their message tells sobel from sobelFilter
    // and shows that gaussian2d leads to the filter called gaussian.
    const std::vector<Case> unknown{
        {"popx", "Unknown Image Filter Operation : popx"},
        {"Sobel2,1,2", "Unknown Image Filter Operation : Sobel2"},
        {"frobnicate", "Unknown Image Filter Operation : frobnicate"},
        // sobel exactly is the suppressing edge row, sob..Fil.. the filter row.
        {"sobel,1,2", "Image Filter Operation not available : sobel"},
        {"sobelFilter,1,2,3,4", "Image Filter Operation not available : sobelFilter"},
        {"gaussian2d,2", "Image Filter Operation not available : gaussian"},
    };
    for (const auto& c : unknown) {
        SCOPED_TRACE(c.row);
        const std::string got = s.failure(c.row);
        EXPECT_NE(got.find(c.message), std::string::npos) << got;
    }
}

TEST_F(ImageProcessorTest, SliceRowsCallThePixelFilters) {
    const auto values = ramp(12 * 10, 37, 1000);
    Script s{window(12, 10, 1, Depth::BP16, values), {}, {}};
    // The copy is made before the run, because the row overwrites the window's values.
    auto expected = std::make_shared<ZuMappedImage>(*s.w);
    // The single cell of the row serves as the first two arguments, and the third is 5.0.
    ZuPixelFilter::gaussian(*expected, 1.0, 1.0, 5.0);
    s.run("gaussian2d,1");
    EXPECT_EQ(valuesOf(*s.w), valuesOf(*expected));

    Script m{window(12, 10, 1, Depth::BP16, values), {}, {}};
    // The source is copied first as well; after the run the window already holds the filtered
    // values.
    auto source = std::make_shared<ZuMappedImage>(*m.w);
    const auto median = ZuPixelFilter::median(source, 1);
    m.run("median2d,1");
    EXPECT_EQ(valuesOf(*m.w), valuesOf(*median));
    // Radius 0 hands back the slice itself: nothing changes.
    const auto before = valuesOf(*m.w);
    m.run("median2d,0");
    EXPECT_EQ(valuesOf(*m.w), before);
}

TEST_F(ImageProcessorTest, DispatchOrderPicksTheLongerPattern) {
    // fixz is row 11 (case-insensitive): the slice changes.
    Script s{window(5, 5, 3, Depth::BP16, ramp(75)), {}, {}};
    s.run("fixz,2");
    EXPECT_EQ(s.w->currentZ(), 2);
    // drawFilledCircle fills the centre; drawCircle would not.
    s.run("fixZ,0\nnew,9,9,1,16\ndrawFilledCircle,4,4,3,0,0,0,7");
    // The last four cells are the colour, and 0, 0, 0, 7 pack to 7. The centre separates the two
    // keywords, as an outline of radius 3 leaves it at 0.
    EXPECT_EQ(s.w->getValue(4, 4, 0), 7);
    zupkg::fund::mi::ZuMappedImage filled(9, 9, 1, Depth::BP16);
    zupkg::tk::Stdlib::ZuDrawer::drawFilledCircle(4, 4, 3, 7, filled);
    EXPECT_EQ(valuesOf(*s.w), valuesOf(filled));
    s.run("new,9,9,1,16\ndrawCircle,4,4,3,0,0,0,7");
    EXPECT_EQ(s.w->getValue(4, 4, 0), 0);
    // surplus is row 16: the remainder by a pushed image.
    Script t{window(4, 1, 1, Depth::BP16, {7, 8, 9, 10}), {}, {}};
    // The pushed image holds the divisors: 7 % 4 = 3, 8 % 3 = 2, 9 % 5 = 4 and 10 % 6 = 4.
    ImageProcessor::store(3, std::make_shared<ZuMappedImage>(*volume(4, 1, 1, Depth::BP16, {4, 3, 5, 6})));
    t.run("surplus,3");
    EXPECT_EQ(valuesOf(*t.w), (std::vector<int32_t>{3, 2, 4, 4}));
    // dilationColor is row 19, equal to the direct call.
    Script c{window(7, 7, 1, Depth::BP32, {0, 0, 0, 0x102030, 0, 0, 0, 0, 0x405060}), {}, {}};
    ZuMappedImage before(static_cast<const ZuConstVoxels&>(*c.w));
    c.run("dilationColor,disk,1");
    // The element's name is read from the cell after the keyword, so the "d" in front only fills
    // the keyword's place.
    auto se = ImageProcessor::generateSE(*csv("d,disk,1"), 0);
    auto direct = zupkg::tk::MMorphology2::ZuMMorphology::dilationColor(before, *se);
    EXPECT_EQ(valuesOf(*c.w), valuesOf(*direct));
}

// A cell the table parsed as a number is used as it is; a text is tried as hexadecimal; anything
// else gives the default. So "16" is 16 and "ff" is 255. A trailing f or d after digits makes a
// real number, hence "1f" is 1.0, but "1f0" is no number and becomes 496. Leading zeros are read
// as octal, so "000010" is 8.
TEST_F(ImageProcessorTest, NumberCellsAndHexTexts) {
    struct Case {
        const char* cell;
        bool real;
        double expected;
    };
    const std::vector<Case> cases{
        {"ff", false, 255},
        {"FF", false, 255},
        {"0x10", false, 16},
        {"16", false, 16},
        {"1g", false, -1},
        {"000010", false, 8},
        {"1f", true, 1.0},
        {"10f", true, 10.0},
        {"1d", true, 1.0},
        {"1f0", false, 496},
        {"", false, -1},
        {"ff0000", false, 16711680},
        {"7fffffff", false, 2147483647},
        {"true", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // The tested cell stands between two others, so that an empty one still exists as a cell
        // of the row.
        auto t = csv(std::string("x,") + c.cell + ",end");
        // Texts as the table holds them when quoted.
        if (std::string(c.cell) == "true") t->setBoolean(1, 0, true);
        // The default -1 is not the value of any cell in the table, so getting it means that the
        // cell was not read as a number.
        const auto n = ImageProcessor::getNumber(*t, 1, 0, ImageProcessor::Number::of(-1));
        EXPECT_EQ(n.real, c.real);
        EXPECT_DOUBLE_EQ(n.doubleValue(), c.expected);
    }
    auto big = csv("x,y");
    // Setting the text directly goes round the parser. Hexadecimal 80000000 is 2147483648, one
    // more than the largest 32-bit integer, and it must throw and not wrap to a negative number;
    // 7fffffff above is the last value accepted.
    big->setString(1, 0, std::string("80000000"));
    EXPECT_THROW(ImageProcessor::getNumber(*big, 1, 0, ImageProcessor::Number::of(0)),
                 jsem::NumberFormatError);
    // The parser would have made an octal 8 of these digits. As a text cell they are read in base
    // 16.
    big->setString(1, 0, std::string("00000010"));
    EXPECT_EQ(ImageProcessor::getNumber(*big, 1, 0, ImageProcessor::Number::of(0)).intValue(), 16)
        << "a text cell of digits is hexadecimal";
    // Fifteen hexadecimal digits do not fit into 32 bits either.
    EXPECT_THROW(ImageProcessor::getNumber(*csv("x,123456789abcdef"), 1, 0, ImageProcessor::Number::of(0)),
                 jsem::NumberFormatError);
}

// Four cells a, b, c, d become a << 24 | b << 16 | c << 8 | d. The first three are cut to eight
// bits, so 256 turns into 0, while the last is taken whole, so 300 stays 300 and a plain grey
// value can be written as 0, 0, 0, value.
TEST_F(ImageProcessorTest, ColourCellsPackWithTheLastUnmasked) {
    struct Case {
        const char* cells;
        int32_t expected;
    };
    const std::vector<Case> cases{
        {"0,0,255,0", 65280}, {"0,0,0,300", 300},      {"1,2,3,4", 0x01020304},
        {"256,0,0,0", 0},     {"0,255,0,0", 0xff0000},
    };
    Script s{window(2, 2, 1, Depth::BP32, {0}), {}, {}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        // Row 0, with the colour starting at column 4, behind the keyword and the three
        // coordinates.
        EXPECT_EQ(ImageProcessor::colorValue(*csv(std::string("set,1,1,0,") + c.cells), 0, 4), c.expected);
        // The same cells go through a script row, which must arrive at the same packed value at
        // the given pixel.
        s.run(std::string("set,1,1,0,") + c.cells);
        EXPECT_EQ(s.w->getValue(1, 1, 0), c.expected);
    }
    // A colour cell has no default: text that is no number ends the row.
    EXPECT_THROW(s.run("set,1,1,0,0,0,x,0"), std::exception);
}

TEST_F(ImageProcessorTest, StackSlotsGrowAndPopCopiesBack) {
    Script s{window(3, 2, 1, Depth::BP16, {1, 2, 3, 4, 5, 6}), {}, {}};
    s.run("push,5");
    // Pushing to slot 5 grows the stack with empty slots below it. Asking for an empty slot or one
    // past the end gives null, and only a negative index throws.
    for (int32_t n = 0; n < 5; ++n)
        EXPECT_FALSE(ImageProcessor::pop(n)) << n;
    ASSERT_TRUE(ImageProcessor::pop(5));
    EXPECT_FALSE(ImageProcessor::pop(6));
    EXPECT_THROW(ImageProcessor::pop(-1), jsem::IndexError);
    // The script row is stricter than the call: popping an empty slot is a failure and leaves the
    // window unchanged.
    EXPECT_THROW(s.run("pop,3"), jsem::NullReference);
    // Multiplies by 0 and adds 9, which wipes the window, so the values seen after the pop must
    // come from the slot.
    s.run("calValue,0,9");
    EXPECT_EQ(valuesOf(*s.w), std::vector<int32_t>(6, 9));
    s.run("pop,5");
    EXPECT_EQ(valuesOf(*s.w), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(ImageProcessor::pop(5)) << "pop keeps the slot";
    // The stored copy does not follow the window.
    s.run("calValue,2");
    EXPECT_EQ(valuesOf(*ImageProcessor::pop(5)), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    s.run("clean");
    EXPECT_EQ(ImageProcessor::stackSize(), 0);
    // Even with two slots made by the push, delete leaves none, as clean does.
    s.run("push,1\ndelete");
    EXPECT_EQ(ImageProcessor::stackSize(), 0);
}

TEST_F(ImageProcessorTest, AFailingRowKeepsEarlierRowsAndStopsLaterOnes) {
    Script s{window(2, 1, 1, Depth::BP16, {1, 2}), {}, {}};
    // Rows take effect one by one and nothing is rolled back. The first row turns {1, 2} into {10,
    // 20}, the second is unknown, and the third, which would write zeros, is not reached.
    EXPECT_THROW(s.run("calValue,10\nbogus\ncalValue,0,0"), ZuLumoException);
    EXPECT_EQ(valuesOf(*s.w), (std::vector<int32_t>{10, 20}));
    EXPECT_THROW(s.run("new,2,2,1,12"), zupkg::fund::voxels::ZuUnknownDepthSpecifiedException);
    EXPECT_THROW(s.run("bin"), std::exception);
    // The method must be spelled "ohtsu", as in the binarization test; another text is not
    // replaced by a default threshold.
    EXPECT_THROW(s.run("bin,otsu"), ZuLumoException);
    // Nothing has been pushed in this test, so merge and add find no image in their slots.
    EXPECT_THROW(s.run("merge"), jsem::NullReference);
    // A numeric cell where the row needs a text.
    EXPECT_THROW(s.run("display,5"), jsem::TypeMismatch);
    EXPECT_THROW(s.run("add,4"), jsem::NullReference);
    EXPECT_THROW(s.run("5,1"), std::exception);
}

// Lists the weights with x fastest over x and y from -r to r and z from -rz to rz, so (x, y) of a
// flat element is at (y + r) * (2r + 1) + x + r. With r = 2 index 12 is the centre and index 10 is
// (-2, 0).
std::vector<int32_t> seWeights(const zupkg::tk::MMorphology2::ZuStructuringElement& e, int32_t r,
                               int32_t rz) {
    std::vector<int32_t> w;
    for (int32_t z = -rz; z <= rz; ++z)
        for (int32_t y = -r; y <= r; ++y)
            for (int32_t x = -r; x <= r; ++x)
                w.push_back(e.getValue(x, y, z));
    return w;
}

TEST_F(ImageProcessorTest, StructuringElements) {
    const auto disk = ImageProcessor::generateSE(*csv("dil,disk,3"), 0);
    const auto ring0 = ImageProcessor::generateSE(*csv("dil,ring,3,0"), 0);
    // A ring whose inner radius is 0 has no hole and must equal the disk.
    EXPECT_EQ(seWeights(*ring0, 3, 0), seWeights(*disk, 3, 0));
    // Disk of radius 2 by distance, independently.
    const auto d2 = seWeights(*ImageProcessor::generateSE(*csv("dil,Disk,2"), 0), 2, 0);
    // A point belongs to the element when its distance from the centre is at most 2, and then
    // weighs 0; the points outside carry -32768.
    std::vector<int32_t> expect;
    for (int32_t y = -2; y <= 2; ++y)
        for (int32_t x = -2; x <= 2; ++x)
            expect.push_back(x * x + y * y <= 4 ? 0 : -32768);
    EXPECT_EQ(d2, expect);
    const auto ring = seWeights(*ImageProcessor::generateSE(*csv("dil,ring,2,2"), 0), 2, 0);
    EXPECT_EQ(ring[12], -32768) << "the centre is outside a ring of inner radius 2";
    EXPECT_EQ(ring[10], 0) << "(-2, 0) is on the ring";
    const auto ball0 = ImageProcessor::generateSE(*csv("dil,ball,0"), 0);
    EXPECT_EQ(seWeights(*ball0, 0, 0), std::vector<int32_t>{0});
    const auto ball1 = seWeights(*ImageProcessor::generateSE(*csv("dil,ball,1"), 0), 1, 1);
    // In the 3 x 3 x 3 cube the centre and its six face neighbours lie within distance 1. That
    // makes 7 points inside and 20 outside.
    EXPECT_EQ(std::count(ball1.begin(), ball1.end(), 0), 7);
    EXPECT_EQ(std::count(ball1.begin(), ball1.end(), -32768), 20);
    for (const char* row : {"dil,cube,2", "dil,,2"}) {
        try {
            ImageProcessor::generateSE(*csv(row), 0);
            ADD_FAILURE() << row;
        } catch (const ZuLumoException& e) {
            EXPECT_NE(std::string(e.what()).find("Invalid Morphological Element : "), std::string::npos);
        }
    }
}

TEST_F(ImageProcessorTest, ExtractKeepsListedValuesAndRanges) {
    Script s{window(10, 1, 1, Depth::BP16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), {}, {}};
    // Values that are not listed become 0. Ranges include both ends, so 5>7 keeps 5, 6 and 7. The
    // cells "true" and the empty one are skipped, and 20 and 100>200 match nothing in the image,
    // which is no failure.
    s.run("extract,1,3,5>7,20,-4>0,true,,100>200");
    EXPECT_EQ(valuesOf(*s.w), (std::vector<int32_t>{0, 1, 0, 3, 0, 5, 6, 7, 0, 0}));
    // A range needs a number on both sides; an open or unreadable end is not guessed.
    EXPECT_THROW(s.run("extract,3>"), jsem::NumberFormatError);
    EXPECT_THROW(s.run("extract,a>3"), jsem::NumberFormatError);
    // A 32-bit image with far-apart values costs intervals, not a table.
    Script t{window(3, 1, 1, Depth::BP32, {-2000000000, 5, 2000000000}), {}, {}};
    // The range keeps the lowest value and the single cell the highest. The 5 lies between them
    // and is cleared.
    t.run("extract,-2000000000>0,2000000000");
    EXPECT_EQ(valuesOf(*t.w), (std::vector<int32_t>{-2000000000, 0, 2000000000}));
}

TEST_F(ImageProcessorTest, RegionSizesListEveryValueUpToTheLargest) {
    // There are three pixels of 0, one of 1 and two of 3. The value 2 does not occur but still
    // gets its line, so a line's position is its value.
    Script s{window(3, 2, 1, Depth::BP16, {0, 3, 3, 1, 0, 0}), {}, {}};
    s.run("regionSizes");
    EXPECT_EQ(s.out.text, "# Size of Region[0] = 3\n# Size of Region[1] = 1\n# Size of Region[2] = 0\n"
                          "# Size of Region[3] = 2\n");
    Script big{window(2, 1, 1, Depth::BP32, {0, 50000}), {}, {}};
    // One line for each value from 0 to 50000, both included.
    EXPECT_EQ(ImageProcessor::regionSizeLines(*big.w).size(), 50001u);
    Script neg{window(2, 1, 1, Depth::BP16, {0, -1}), {}, {}};
    // A negative pixel cannot be a region number, so the row fails and does not skip it.
    EXPECT_THROW(neg.run("regionSizes"), jsem::IndexError);
}

TEST_F(ImageProcessorTest, BinarizationWithOhtsuWritesOneLine) {
    const auto values = ramp(64, 37, 256);
    Script s{window(8, 8, 1, Depth::BP8, values), {}, {}};
    auto direct = volume(8, 8, 1, Depth::BP8, values);
    // The threshold is computed from an untouched volume with the same values, because the row
    // replaces those in the window.
    const int32_t t = ZuVoxelFilter::ohtsuThreshValue(*direct);
    ZuVoxelFilter::threshold(*direct, t, 1, 0);
    s.run("bin,ohtsu");
    EXPECT_EQ(s.out.text, "# Ohtsu threshold = " + std::to_string(t) + "\n");
    EXPECT_EQ(valuesOf(*s.w), valuesOf(*direct));
    for (int32_t v : valuesOf(*s.w))
        EXPECT_TRUE(v == 0 || v == 1);
    // Running the output again treats it as a comment.
    s.run(s.out.text);
    EXPECT_EQ(s.out.text, "# Ohtsu threshold = " + std::to_string(t) + "\n");
    // The image now holds only 0 and 1, both below the threshold 2, so every pixel takes the last
    // argument 4.
    s.run("bin,2,9,4");
    EXPECT_EQ(valuesOf(*s.w)[0], 4);
}

TEST_F(ImageProcessorTest, PushSmoothSubtractGivesSmoothedMinusPushed) {
    // With the known filter behind the row, the expected image can be made by a direct call with
    // the same sigma 2.
    standInGaussian();
    const auto values = ramp(100, 29, 200);
    Script s{window(10, 10, 1, Depth::BP16, values), {}, {}};
    // sub takes the slot away from the window and not the other way round. The differences may be
    // negative, which the 16-bit image can hold.
    s.run("push,1\ngaussian2d,2\nsub,1");
    auto direct = volume(10, 10, 1, Depth::BP16, values);
    ZuVoxelFilter::gaussian2D(*direct, 2.0);
    const auto got = valuesOf(*s.w);
    const auto smooth = valuesOf(*direct);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], smooth[i] - static_cast<int32_t>(values[i])) << i;
}

TEST_F(ImageProcessorTest, MergeStacksSlotsAlongZ) {
    Script s{window(10, 10, 3, Depth::BP16, ramp(300, 1, 1000)), {}, {}};
    // Slot 0 holds 0 to 299, and slot 1 the same values plus 1000. Merged in that order, the first
    // three slices come from slot 0 and the last three from slot 1.
    s.run("push,0\ncalValue,1,1000\npush,1\nmerge,0,1");
    ASSERT_EQ(s.w->zsize(), 6);
    EXPECT_EQ(s.w->xsize(), 10);
    const auto got = valuesOf(*s.w);
    for (int32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(got[i], i);
        EXPECT_EQ(got[300 + i], i + 1000);
    }
    // Stacking needs equal width and height; a 4 x 4 slice does not fit under a 10 x 10 one. The
    // empty slot 9 fails in another way.
    ImageProcessor::store(7, std::make_shared<ZuMappedImage>(4, 4, 1, Depth::BP16));
    EXPECT_THROW(s.run("merge,0,7"), jsem::IndexError);
    EXPECT_THROW(s.run("merge,0,9"), jsem::NullReference);
}

TEST_F(ImageProcessorTest, ThinningOnlyWithHilditch) {
    // A block six pixels wide and four high, clear of the image's edge, thick enough for thinning
    // to remove something.
    std::vector<double> block(64, 0);
    for (int32_t y = 2; y < 6; ++y)
        for (int32_t x = 1; x < 7; ++x)
            block[y * 8 + x] = 200;
    Script s{window(8, 8, 1, Depth::BP16, block), {}, {}};
    const auto before = valuesOf(*s.w);
    // Another method name is ignored without a failure, and the image stays as it was.
    s.run("thinning2d,abc");
    EXPECT_EQ(valuesOf(*s.w), before);
    s.run("thinning2d,Hilditch");
    auto direct = std::make_shared<ZuMappedImage>(*volume(8, 8, 1, Depth::BP16, block));
    // The row makes the image binary before it thins it, so the direct calls have to follow the
    // same order.
    ZuPixelFilter::binary(*direct);
    ZuPixelFilter::thinningByHilditch(*direct);
    EXPECT_EQ(valuesOf(*s.w), valuesOf(*direct));
    // Guards against both sides agreeing merely because nothing was done.
    EXPECT_NE(valuesOf(*s.w), before);
}

TEST_F(ImageProcessorTest, PointOperations) {
    Script s{window(4, 1, 1, Depth::BP8, {0, 255, 100, 127}), {}, {}};
    // Gives 127 - v in eight bits: 255 becomes -128, which reads as 128 unsigned. The unsigned
    // read is needed to compare it as a positive number.
    s.run("invertValue");
    std::vector<int32_t> unsignedValues;
    for (int32_t x = 0; x < 4; ++x)
        unsignedValues.push_back(s.w->getUnsignedValue(x, 0, 0));
    EXPECT_EQ(unsignedValues, (std::vector<int32_t>{127, 128, 27, 0}));
    Script c{window(4, 1, 1, Depth::BP16, {3, 5, 7, -3}), {}, {}};
    // Halves are rounded to the even neighbour: 1.5 becomes 2, 2.5 becomes 2, 3.5 becomes 4 and
    // -1.5 becomes -2.
    c.run("calValue,0.5");
    EXPECT_EQ(valuesOf(*c.w), (std::vector<int32_t>{2, 2, 4, -2}));
    // Here the offset produces the halves: 2 * 2 + 0.5 = 4.5 becomes 4, and -2 * 2 + 0.5 = -3.5
    // becomes -4.
    c.run("calValue,2,0.5");
    EXPECT_EQ(valuesOf(*c.w), (std::vector<int32_t>{4, 4, 8, -4}));
}

TEST_F(ImageProcessorTest, TemplateMatchingWritesThePosition) {
    std::vector<double> img(100, 0);
    // A pair of different bright pixels at (3, 6) and (4, 6); the rest is 0.
    img[6 * 10 + 3] = 90;
    img[6 * 10 + 4] = 50;
    Script s{window(10, 10, 1, Depth::BP16, img), {}, {}};
    // The crop takes its corners inclusively, so (2, 5) to (4, 7) makes a 3 x 3 template with the
    // brighter pixel in its middle. The position reported is therefore (3, 6), the template's
    // centre and not its corner (2, 5).
    s.run("push,0\ncrop,2,5,0,4,7,0\npush,1\ntemplateMatching,0,1");
    const auto r = zupkg::tk::Stdlib::ZuLib::templateMatching(
        *std::make_shared<ZuMappedImage>(*volume(10, 10, 1, Depth::BP16, img)),
        *std::dynamic_pointer_cast<ZuMappedImage>(ImageProcessor::pop(1)));
    EXPECT_EQ(s.out.text,
              "# template matching = " + std::to_string(r[0]) + ", " + std::to_string(r[1]) + "\n");
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[1], 6);
}

TEST_F(ImageProcessorTest, MagnifyAndAffineUseTheirFilters) {
    // Stands in for the slice filter and passes both factors on with a z factor of 1, so the
    // resulting size shows which factors the row handed over.
    ImageProcessor::pixelOps().magnifyBicubic = [](const ImageProcessorPixelOps::ConstPixels& p, double mx,
                                                   double my) -> ImageProcessorPixelOps::PixelsRef {
        return std::make_shared<ZuMappedImage>(*ZuVoxelFilter::magnifyBicubic(p, mx, my, 1.0));
    };
    Script s{window(6, 4, 1, Depth::BP16, ramp(24, 7)), {}, {}};
    s.run("magnify2d,bicubic,2");
    EXPECT_EQ(s.w->xsize(), 12);
    EXPECT_EQ(s.w->ysize(), 4) << "my defaults to 1, not to mx";
    // The identity points give the identity matrix to the transform.
    std::vector<double> seen;
    // Records the matrix and returns a copy of its input. The lambda refers to a local variable,
    // which is fine because TearDown() puts the old table back before another test could call it.
    ImageProcessor::pixelOps().geometricTransformBaseOnAffineMatrix =
        [&](const ImageProcessorPixelOps::ConstPixels& p,
            const zupkg::fund::mmatrix::ZuMMatrix& m) -> ImageProcessorPixelOps::PixelsRef {
        for (int32_t i = 0; i < m.isize(); ++i)
            for (int32_t j = 0; j < m.jsize(); ++j)
                seen.push_back(m.getValue(i, j));
        auto out = std::make_shared<ZuMappedImage>(static_cast<const ZuConstVoxels&>(p));
        return out;
    };
    const auto before = valuesOf(*s.w);
    // The twelve numbers are three pairs of points, (0, 0), (1, 0) and (0, 1), each mapped to
    // itself. The matrix that does this is the 3 x 3 identity.
    s.run("affineTransform2d,0,0,0,0,1,0,1,0,0,1,0,1");
    EXPECT_EQ(seen, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(valuesOf(*s.w), before);
}

// Replacing rows leave a usable window at the new size, and later rows
// still reach memory.
TEST_F(ImageProcessorTest, ReplacingRowsKeepTheWindowUsable) {
    standInGaussian();
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "in.mi").string();
    {
        // Writes the input of the read row. The block ends the image's life before any script
        // opens the file.
        zupkg::fund::uimg::ZuUniversalImage u(*volume(12, 9, 1, Depth::BP16, ramp(108, 13, 300)));
        u.writeVoxels(std::optional<std::string>(path));
    }
    struct Case {
        std::string rows;
        int32_t xs, ys;
    };
    // The size expected after the rows. The crop's corners are inclusive, so x from 1 to 8 and y
    // from 1 to 5 give 8 x 5; the conversions keep 10 x 8, and factors of 0.5 halve it to 5 x 4.
    const std::vector<Case> cases{
        {"read," + path, 12, 9},    {"new,7,5,1,16\nset,3,2,0,0,0,0,200", 7, 5},
        {"crop,1,1,0,8,5,0", 8, 5}, {"toY", 10, 8},
        {"toShort", 10, 8},         {"magnify3d,bicubic,0.5,0.5,1", 5, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        Script s{window(10, 8, 1, Depth::BP16, ramp(80, 5, 250)), {}, {}};
        s.run(c.rows);
        ASSERT_EQ(s.w->xsize(), c.xs);
        ASSERT_EQ(s.w->ysize(), c.ys);
        // Copied after the replacing rows, from the new image. If the next row still worked on the
        // old memory, the window would not match the smoothed copy.
        auto expected = std::make_shared<ZuMappedImage>(static_cast<const ZuConstVoxels&>(*s.w));
        ZuVoxelFilter::gaussian2D(*expected, 1.0);
        s.run("gaussian2d,1");
        EXPECT_EQ(valuesOf(*s.w), valuesOf(*expected));
        EXPECT_EQ(s.w->getVoxelArea()->width(), s.w->getVoxelArea()->width()); // still alive
    }
}

TEST_F(ImageProcessorTest, FftThenIfftWithDefaultSlotsMatchTheDirectCalls) {
    const auto values = ramp(99, 17, 240);
    Script s{window(11, 9, 1, Depth::BP16, values), {}, {}};
    s.run("fft");
    // The transform needs sides that are powers of two, and 8 is the largest that fits into both
    // 11 and 9. The window itself shows the cropped image afterwards.
    EXPECT_EQ(s.w->xsize(), 8);
    EXPECT_EQ(s.w->ysize(), 8);
    // Without slot cells fft fills slots 0, 1 and 2, and ifft reads the first two of them.
    ASSERT_TRUE(ImageProcessor::pop(0) && ImageProcessor::pop(1) && ImageProcessor::pop(2));
    // The same pipeline called directly: the centred crop, its transform,
    // and the inverse of the real and imaginary parts.
    auto src = std::make_shared<ZuMappedImage>(*volume(11, 9, 1, Depth::BP16, values));
    auto p = ZuPixelFilter::createPixelsForFFT(*src);
    EXPECT_EQ(valuesOf(*s.w), valuesOf(*p));
    // The result buffers have the size of the crop, and they hold 32 bits, as the parts can exceed
    // the 16-bit range.
    zupkg::fund::pixels::ZuMemoryPixelBufferm r(8, 8, Depth::BP32), i(8, 8, Depth::BP32),
        e(8, 8, Depth::BP32);
    ZuPixelFilter::fftDouble(*p, r, i, e);
    EXPECT_EQ(valuesOf(*ImageProcessor::pop(0)), valuesOf(r));
    EXPECT_EQ(valuesOf(*ImageProcessor::pop(1)), valuesOf(i));
    EXPECT_EQ(valuesOf(*ImageProcessor::pop(2)), valuesOf(e));
    zupkg::fund::pixels::ZuMemoryPixelBufferm back(8, 8, Depth::BP16);
    ZuPixelFilter::ifftDouble(r, i, back);
    // Clearing the window first proves that the picture seen afterwards was rebuilt from the
    // slots.
    s.run("calValue,0\nifft");
    EXPECT_EQ(valuesOf(*s.w), valuesOf(back)) << "the defaults read the real and imaginary parts";
    // Explicit cells keep their meaning.
    s.run("fft,4,5,6\ncalValue,0\nifft,4,5");
    // The window held the rebuilt picture when this second round began, so transforming it to
    // slots 4 to 6 and back must give the same picture again.
    EXPECT_EQ(valuesOf(*s.w), valuesOf(back));
    EXPECT_THROW(s.run("ifft,7,8"), jsem::NullReference);
}

TEST_F(ImageProcessorTest, HelpIsWrittenAndIsNoScript) {
    Script s{window(2, 2, 1, Depth::BP16, {0}), {}, {}};
    s.run("help");
    // The text goes to the sink with one line break added, and the image plays no part.
    EXPECT_EQ(s.out.text, ImageProcessor::helpMessage() + "\n");
    for (const char* k : {"binarization", "toShort", "plugin", "affineTransform2d", "extract", "fixZ"})
        EXPECT_NE(s.out.text.find(k), std::string::npos) << k;
    EXPECT_THROW(s.run(s.out.text), ZuLumoException);
}

TEST_F(ImageProcessorTest, PluginsComeOnlyFromThePluginFolder) {
    const char* folder = std::getenv("ZU_TEST_LUMO_PLUGINS");
    // Stops the test here, because building a std::string from a null pointer below would be
    // undefined.
    ASSERT_NE(folder, nullptr);
    ImageProcessor::setPluginFolder(std::string(folder));
    Script s{window(2, 2, 1, Depth::BP16, {0}), {}, {}};
    // The cells reach the plug-in as objects of the smallest fitting type: 10 is a Byte and 300,
    // too large for that, a Short. The empty cell arrives as null and still keeps its place among
    // the arguments.
    s.run("plugin,test.Echo,10,2.5,note,,300");
    EXPECT_EQ(s.out.text, "# echo jsem.Byte:10 jsem.Double:2.5 jsem.String:note null jsem.Short:300\n");
    const std::string missing = s.failure("plugin,test.Missing");
    EXPECT_NE(missing.find("Plug-in class not found : test.Missing"), std::string::npos) << missing;
    // These names are refused by their form, with another message than a plug-in that was merely
    // not found. Path separators, doubled dots and a dot at either end are not allowed, which
    // keeps the lookup inside the folder.
    for (const char* name : {"../x", "a/b", "a\\b", "lib..x", ".x", "x."}) {
        SCOPED_TRACE(name);
        const std::string got = s.failure(std::string("plugin,") + name);
        EXPECT_NE(got.find("Invalid plug-in class name : "), std::string::npos) << got;
    }
    ImageProcessor::setPluginFolder(std::string(folder) + "/none");
    EXPECT_NE(s.failure("plugin,test.Echo").find("Plug-in folder not found"), std::string::npos);
}

// Rows whose arguments or values ask for more memory than the budget fail
// as the script's failure naming the row, before anything is made; earlier
// rows keep their effect and the window its image. The address space is
// bounded too, so a row that skipped its check would be refused, not fed.
TEST_F(ImageProcessorTest, RowsPastTheMemoryBudgetFailNamingTheRow) {
    // The budget of 256 MiB lies well below the 2 GiB of address space, so the budget is what the
    // rows meet first.
    const testsupport::AddressSpaceHeadroom bounded(uint64_t{2} << 30);
    const testsupport::BudgetOf budget(int64_t{256} << 20);
    struct Case {
        const char* row;
        Depth depth;
        double value;
        const char* failure;
    };
    // The byte counts follow from the rows. Slot 1000000000 needs 1000000001 entries of 16 bytes,
    // that is 16000000016 bytes, and 20000 x 20000 values of one byte need 400000000. Counting in
    // 32 bits would overflow for the stack.
    const Case cases[] = {
        {"push,1000000000", Depth::BP16, 7,
         "row 1: the image stack up to slot 1000000000 needs 16000000016 bytes, more than the memory budget "
         "of "
         "268435456 bytes (ZU_MEMORY_BUDGET)"},
        {"push,2147483647", Depth::BP16, 7,
         "row 1: the image stack up to slot 2147483647 needs 34359738368 bytes"},
        {"regionSizes", Depth::BP32, 2147483647.0,
         "row 1: the region sizes of values 0 to 2147483647, one line each, needs "},
        {"gaussian3d,1000", Depth::BP16, 7, "row 1: a Gaussian kernel of "},
        {"new,20000,20000,1,8", Depth::BP16, 7,
         "row 1: an image of 20000 x 20000 x 1 values of 1 byte needs 400000000 bytes, more than the memory "
         "budget of 268435456 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Script s{window(2, 1, 1, c.depth, {1, c.value}), {}, {}};
        // The size is noted beforehand, since a refused push must not have grown the stack part of
        // the way.
        const int32_t stacked = ImageProcessor::stackSize();
        try {
            // The row under test is row 1, counted from 0. The first row doubles the pixels and
            // the last would clear them, so a 2 in the first pixel proves that the former ran and
            // the latter did not.
            s.run(std::string("calValue,2\n") + c.row + "\ncalValue,0,0");
            ADD_FAILURE() << "no failure";
        } catch (const ZuLumoException& e) {
            EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos) << e.what();
            // The script's failure can still be recognised as a lack of memory, although it has
            // its own type.
            EXPECT_TRUE(jsem::isOutOfMemory(e));
        }
        EXPECT_EQ(valuesOf(*s.w)[0], 2);
        EXPECT_EQ(s.w->xsize(), 2);
        EXPECT_EQ(ImageProcessor::stackSize(), stacked);
        EXPECT_EQ(s.out.text, "");
    }
}

// Memory the system refuses within the budget ends the row the same way:
// no std::bad_alloc leaves the run.
TEST_F(ImageProcessorTest, MemoryTheSystemRefusesFailsTheRowToo) {
    // The budget of 1 TiB lets the request pass, but the 100000001 entries of 16 bytes, about 1.6
    // GB, do not fit into 512 MiB of address space. This time the allocation itself fails.
    const testsupport::AddressSpaceHeadroom bounded(uint64_t{512} << 20);
    const testsupport::BudgetOf budget(int64_t{1} << 40);
    Script s{window(2, 1, 1, Depth::BP16, {1, 2}), {}, {}};
    try {
        s.run("push,100000000");
        ADD_FAILURE() << "no failure";
    } catch (const ZuLumoException& e) {
        // Searching backwards from position 0 can only match at the start, so this checks the
        // beginning of the message and leaves the rest open.
        EXPECT_EQ(std::string(e.what()).rfind("zupkg.tk.lumo.ZuLumoException: row 0: not enough memory", 0),
                  0u)
            << e.what();
        EXPECT_TRUE(jsem::isOutOfMemory(e));
    }
    EXPECT_EQ(valuesOf(*s.w), (std::vector<int32_t>{1, 2}));
}

// Large values far apart are counted as they come, and every value up to
// the largest still has its line.
TEST_F(ImageProcessorTest, RegionSizesOfSparseLargeValues) {
    const testsupport::AddressSpaceHeadroom bounded(uint64_t{2} << 30);
    Script s{window(4, 1, 1, Depth::BP32, {200000, 3, 200000, 0}), {}, {}};
    s.run("regionSizes");
    const std::string& t = s.out.text;
    // One line for each value from 0 to 200000, although only three different values occur.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 200001);
    // The line break at the end of each text makes the count match in full, so "= 1" cannot be
    // found inside "= 12".
    for (const char* line :
         {"# Size of Region[0] = 1\n", "# Size of Region[1] = 0\n", "# Size of Region[3] = 1\n",
          "# Size of Region[199999] = 0\n", "# Size of Region[200000] = 2\n"})
        EXPECT_NE(t.find(line), std::string::npos) << line;
}

} // namespace
