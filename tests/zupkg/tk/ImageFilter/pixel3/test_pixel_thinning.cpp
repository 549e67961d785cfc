// Hilditch thinning, the connectivity-number map, the distance rounds
// against scipy's chamfer transform and the reverse distance transform.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../pixel/PixelTestSupport.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;

// The grid is returned without an image so that each test can choose the depth. Rows are the outer
// index, as imageOf takes them.
std::vector<std::vector<int32_t>> gridOf(const std::vector<std::string>& rows) {
    std::vector<std::vector<int32_t>> v;
    for (const auto& r : rows) {
        v.emplace_back();
        for (char c : r)
            v.back().push_back(c == '#' ? 1 : 0);
    }
    return v;
}

// Values other than 0 and 1 become '?', so a mark left behind by the thinning makes the comparison
// fail instead of passing as foreground.
std::vector<std::string> rowsOf(const zupkg::fund::pixels::ZuConstPixels& p) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < p.ysize(); ++y) {
        rows.emplace_back();
        for (int32_t x = 0; x < p.xsize(); ++x)
            rows.back() += p.getValue(x, y) == 0 ? '.' : p.getValue(x, y) == 1 ? '#' : '?';
    }
    return rows;
}

// Counts the clears of each removal pass: passes are told apart by the reads
// of the marking pass between them.
class PassCountingImage : public Image {
public:
    using Image::getValue;
    using Image::Image;
    using Image::setValue;
    // The first read after some clears opens a new entry, and further reads find a 0 there and add
    // nothing. Clears of one pass thus stay in one entry only as long as no getValue call falls
    // between them.
    int32_t getValue(int32_t x, int32_t y) const override {
        if (!removals.empty() && removals.back() != 0) removals.push_back(0);
        return Image::getValue(x, y);
    }
    // Every write counts, whatever its value. The first one opens the list, so reads made before
    // it leave no entry.
    void setValue(int32_t x, int32_t y, int32_t v) override {
        if (removals.empty()) removals.push_back(0);
        ++removals.back();
        Image::setValue(x, y, v);
    }
    // Mutable because getValue is const and still has to open a new entry.
    mutable std::vector<int32_t> removals;
};

TEST(PixelThinning, SquareThinsToItsCentreInThreePasses) {
    PassCountingImage img(9, 9, Depth::BP8);
    // The square is drawn through the base class, so these 25 writes do not enter the counts.
    for (int32_t y = 2; y <= 6; ++y)
        for (int32_t x = 2; x <= 6; ++x)
            img.Image::setValue(x, y, 1);
    ZuPixelFilter::thinningByHilditch(img);
    // The trailing 0 is the third marking pass's reads: it removes nothing.
    EXPECT_EQ(img.removals, (std::vector<int32_t>{16, 8, 0}));
    std::vector<std::string> expected(9, ".........");
    expected[4] = "....#....";
    EXPECT_EQ(rowsOf(img), expected);
}

// 8-connected components, as thinning keeps them, by a flood of its own.
int32_t components(const zupkg::fund::pixels::ZuConstPixels& p) {
    const int32_t X = p.xsize(), Y = p.ysize();
    // One flag per pixel in row order, so pixel (x, y) is at y * X + x.
    std::vector<char> seen(static_cast<size_t>(X * Y), 0);
    int32_t n = 0;
    for (int32_t y0 = 0; y0 < Y; ++y0)
        for (int32_t x0 = 0; x0 < X; ++x0) {
            if (p.getValue(x0, y0) == 0 || seen[static_cast<size_t>(y0 * X + x0)]) continue;
            ++n;
            std::vector<std::pair<int32_t, int32_t>> stack{{x0, y0}};
            // A pixel is marked when it is pushed, not when it is popped, so it enters the stack
            // only once even if several neighbours reach it.
            seen[static_cast<size_t>(y0 * X + x0)] = 1;
            while (!stack.empty()) {
                // The pair is copied, since pop_back destroys the element and a reference to it
                // would dangle.
                const auto [x, y] = stack.back();
                stack.pop_back();
                // All eight neighbours are visited, so a diagonal line counts as one component.
                // The pixel itself is among them but is already marked.
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const int32_t nx = x + dx, ny = y + dy;
                        // The bounds come first, so getValue is not called for a position outside
                        // the image.
                        if (nx < 0 || ny < 0 || nx >= X || ny >= Y || p.getValue(nx, ny) == 0) continue;
                        auto& s = seen[static_cast<size_t>(ny * X + nx)];
                        if (!s) {
                            s = 1;
                            stack.emplace_back(nx, ny);
                        }
                    }
            }
        }
    return n;
}

// A line is one pixel thick when no 2 x 2 block of foreground remains.
bool noBlock(const zupkg::fund::pixels::ZuConstPixels& p) {
    // The loops stop one short of each side because every step also reads the next column and row.
    // An image with a side of 1 has no block and gives true.
    for (int32_t y = 0; y + 1 < p.ysize(); ++y)
        for (int32_t x = 0; x + 1 < p.xsize(); ++x)
            if (p.getValue(x, y) && p.getValue(x + 1, y) && p.getValue(x, y + 1) && p.getValue(x + 1, y + 1))
                return false;
    return true;
}

int32_t count(const zupkg::fund::pixels::ZuConstPixels& p) {
    int32_t n = 0;
    for (int32_t y = 0; y < p.ysize(); ++y)
        for (int32_t x = 0; x < p.xsize(); ++x)
            n += p.getValue(x, y) != 0;
    return n;
}

TEST(PixelThinning, ThinLinesStayAndThickOnesKeepOnePixel) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool unchanged;
    };
    // Every shape has a frame of background, because pixels on the border of the box are never
    // removed and would spoil the result.
    const std::vector<Case> cases{
        {"horizontal line", {".........", ".#######.", "........."}, true},
        {"vertical line", {"...", ".#.", ".#.", ".#.", ".#.", "..."}, true},
        {"diagonal line", {"......", ".#....", "..#...", "...#..", "....#.", "......"}, true},
        {"two-pixel horizontal line", {"..........", ".########.", ".########.", ".........."}, false},
        {"two-pixel vertical line", {"....", ".##.", ".##.", ".##.", ".##.", ".##.", "...."}, false},
        {"two by two block", {"....", ".##.", ".##.", "...."}, false},
        {"two-pixel ring",
         {"..........", ".########.", ".########.", ".##....##.", ".##....##.", ".########.", ".########.",
          ".........."},
         false},
    };
    for (const auto& c : cases) {
        auto img = imageOf(gridOf(c.rows), Depth::BP8);
        // The components are counted beforehand, as the thinning works in place.
        const int32_t before = components(*img);
        ZuPixelFilter::thinningByHilditch(*img);
        if (c.unchanged) {
            EXPECT_EQ(rowsOf(*img), c.rows) << c.name;
            continue;
        }
        // A thick shape may shrink to more than one valid line, so its exact pixels are not fixed.
        // It must leave something, keep its number of components and hold no 2 x 2 block.
        EXPECT_GT(count(*img), 0) << c.name;
        EXPECT_EQ(components(*img), before) << c.name;
        EXPECT_TRUE(noBlock(*img)) << c.name;
    }
}

TEST(PixelThinning, BoxBorderIsNeverRemoved) {
    // The whole image foreground: its outermost pixels are the box border.
    auto full = imageOf(std::vector<std::vector<int32_t>>(7, std::vector<int32_t>(7, 1)), Depth::BP8);
    ZuPixelFilter::thinningByHilditch(*full);
    // Only the outline is checked. What becomes of the 5 x 5 inside is left open.
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(full->getValue(i, 0), 1);
        EXPECT_EQ(full->getValue(i, 6), 1);
        EXPECT_EQ(full->getValue(0, i), 1);
        EXPECT_EQ(full->getValue(6, i), 1);
    }
    // A box inside the image: outside and on its border nothing changes.
    auto square = imageOf(std::vector<std::vector<int32_t>>(9, std::vector<int32_t>(9, 1)), Depth::BP8);
    // The box corners are inclusive, so x and y of 2 and 6 are its border and only 3 to 5 may
    // change.
    ZuPixelFilter::thinningByHilditch(*square, 2, 2, 6, 6);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x) {
            if (x <= 2 || x >= 6 || y <= 2 || y >= 6) {
                ASSERT_EQ(square->getValue(x, y), 1) << x << ", " << y;
            }
        }
}

TEST(PixelThinning, ConnectivityMapOfALine) {
    auto src = imageOf(gridOf({".........", ".........", ".#######.", ".........", "........."}));
    // The target starts at 9, a value the map does not produce here, so pixels that are not
    // written stay visible. These are the outermost ones.
    auto dst = imageOf(std::vector<std::vector<int32_t>>(5, std::vector<int32_t>(9, 9)));
    ZuPixelFilter::thin(*src, *dst);
    const std::vector<std::vector<int32_t>> expected{{9, 9, 9, 9, 9, 9, 9, 9, 9},
                                                     {9, 0, 0, 0, 0, 0, 0, 0, 9},
                                                     {9, 0, 2, 2, 2, 2, 2, 0, 9},
                                                     {9, 0, 0, 0, 0, 0, 0, 0, 9},
                                                     {9, 9, 9, 9, 9, 9, 9, 9, 9}};
    // Pixels inside the line have neighbours on two separate sides and get 2. Its ends at x = 1
    // and x = 7 get 0, the same as the background.
    EXPECT_EQ(valuesOf(*dst), valuesOf(*imageOf(expected)));
    // In place it reads every number before writing.
    ZuPixelFilter::thin(*src, *src);
    // Had (1, 2) been replaced by its 0 before (2, 2) was worked out, that pixel would have looked
    // like a line end and got 0 instead of 2.
    EXPECT_EQ(src->getValue(2, 2), 2);
    EXPECT_EQ(src->getValue(1, 2), 0);
}

// The city-block distance to the nearest zero, zeros all round the border.
const std::string kChamfer = R"(
import sys
import numpy as np
from scipy import ndimage
a = np.loadtxt(sys.argv[1], ndmin=1)
xs, ys = int(a[0]), int(a[1])
img = a[2:].reshape(ys, xs)
d = ndimage.distance_transform_cdt(img != 0, metric='taxicab')
print(' '.join(str(int(v)) for v in d.ravel()))
)";

TEST(PixelThinning, DistanceRoundsEqualScipyTaxicab) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        // The seed also sets the width, 41 to 44, so the rounds are tried on odd and even widths.
        auto img = randomImage(40 + static_cast<int32_t>(seed), 30, Depth::BP16, 1, 1, seed, 0.15);
        // With zeros on all four sides, the nearest zero of every pixel lies inside the image. The
        // result then does not depend on how either side treats pixels beyond the edge.
        for (int32_t x = 0; x < img->xsize(); ++x) {
            img->setValue(x, 0, 0);
            img->setValue(x, img->ysize() - 1, 0);
        }
        for (int32_t y = 0; y < img->ysize(); ++y) {
            img->setValue(0, y, 0);
            img->setValue(img->xsize() - 1, y, 0);
        }
        const auto expected = testsupport::runOracle(kChamfer, oracleInput(*img));
        // With 30 rows no pixel is more than 14 steps from the top or bottom border, so every
        // distance fits the depth easily.
        EXPECT_EQ(valuesOf(*ZuPixelFilter::distanceTransform(*img, false)), expected) << seed;
    }
}

TEST(PixelThinning, ReverseDistanceDrawsClippedDiscs) {
    auto centre = std::make_shared<Image>(9, 9, Depth::BP16);
    centre->setValue(4, 4, 3);
    auto out = ZuPixelFilter::reverseDistanceTransform(*centre);
    // rint(sqrt(3)) = 2: the 5 x 5 square without its corners.
    const std::vector<std::string> radius2{".........", ".........", "...###...", "..#####..", "..#####..",
                                           "..#####..", "...###...", ".........", "........."};
    // The disc is filled with the centre's own value 3, not with a radius or a distance. It is a
    // little wider than a strict circle: (2, 3) is painted although 2 * 2 + 1 * 1 = 5 exceeds 2 *
    // 2.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(out->getValue(x, y),
                      radius2[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? 3 : 0)
                << x << ", " << y;

    // At the corner the disc is cut; a negative value draws nothing; the
    // larger value wins where discs overlap.
    auto corner = std::make_shared<Image>(6, 5, Depth::BP16);
    corner->setValue(0, 0, 3);
    corner->setValue(5, 4, -4);
    // The value 2 has radius rint(1.41) = 1 and covers itself and its four side neighbours. Three
    // of those five pixels also lie in the corner's disc and become 3, so 2 remains only at (3, 1)
    // and (2, 2).
    corner->setValue(2, 1, 2);
    out = ZuPixelFilter::reverseDistanceTransform(*corner);
    const std::vector<std::vector<int32_t>> expected{
        {3, 3, 3, 0, 0, 0}, {3, 3, 3, 2, 0, 0}, {3, 3, 2, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(valuesOf(*out), valuesOf(*imageOf(expected)));
}

} // namespace
