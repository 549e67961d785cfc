// Pixel labelling against scipy.ndimage.label, the joins a table rewrite can
// miss, labels beyond the depth, the region search and small-region removal.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../pixel/PixelTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::tk::ImageFilter::ZuImageFilterException;
using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;

// Each string is one row, so a pixel is rows[y][x]. Any character other than '#' counts as
// background.
std::shared_ptr<Image> imageOfRows(const std::vector<std::string>& rows, Depth depth = Depth::BP32) {
    std::vector<std::vector<int32_t>> v;
    for (const auto& r : rows) {
        v.emplace_back();
        for (char c : r)
            v.back().push_back(c == '#' ? 1 : 0);
    }
    return imageOf(v, depth);
}

// Values come out row by row, the order of numpy's ravel, so the result can be compared directly
// with the oracle's labels.
std::vector<int32_t> intsOf(const zupkg::fund::pixels::ZuConstPixels& p) {
    std::vector<int32_t> v;
    for (int32_t y = 0; y < p.ysize(); ++y)
        for (int32_t x = 0; x < p.xsize(); ++x)
            v.push_back(p.getValue(x, y));
    return v;
}

// Each image: xs, ys, values. scipy's labels renumbered by first pixel in
// row order, so the oracle does not rest on scipy's own numbering.
const std::string kLabels = R"(
import sys
import numpy as np
from scipy import ndimage
a = np.loadtxt(sys.argv[1], ndmin=1).astype(np.int64)
n, i, out = int(a[0]), 1, []
four = np.array([[0, 1, 0], [1, 1, 1], [0, 1, 0]])
for _ in range(n):
    xs, ys = int(a[i]), int(a[i + 1])
    img = a[i + 2:i + 2 + xs * ys].reshape(ys, xs)
    i += 2 + xs * ys
    lab, count = ndimage.label(img != 0, structure=four)
    flat = lab.ravel()
    order = {}
    for v in flat:
        if v != 0 and v not in order:
            order[v] = len(order) + 1
    out.append(count)
    out.extend(order.get(v, 0) for v in flat)
print(' '.join(str(int(v)) for v in out))
)";

TEST(PixelLabels, ThreeFormsEqualScipyOnRandomImages) {
    constexpr int kImages = 2000;
    std::mt19937 gen(20261227);
    std::uniform_int_distribution<int32_t> side(3, 64);
    std::uniform_real_distribution<double> share(0.2, 0.8);
    std::vector<std::shared_ptr<Image>> images;
    // All images go to the oracle in one call, headed by their number, so Python and scipy start
    // once and not 2000 times.
    std::vector<double> input{kImages};
    for (int i = 0; i < kImages; ++i) {
        const int32_t xs = side(gen), ys = side(gen);
        // The value range 1 to 1 makes every foreground pixel 1, so labels other than 1 in the
        // results can only come from the labelling.
        auto img = randomImage(xs, ys, Depth::BP32, 1, 1, gen(), share(gen));
        images.push_back(img);
        const auto in = oracleInput(*img);
        input.insert(input.end(), in.begin(), in.end());
    }
    const auto expected = testsupport::runOracle(kLabels, input);
    // This index walks the whole oracle output: for each image one count, then xs * ys labels. It
    // must advance past all of them even when they are not compared at once, or the next image
    // would read from the wrong place.
    size_t k = 0;
    for (int i = 0; i < kImages; ++i) {
        const auto& img = *images[static_cast<size_t>(i)];
        // at() turns a short oracle output into an exception instead of a read past the end.
        const auto want = static_cast<int32_t>(expected.at(k++));
        std::vector<int32_t> wantLabels;
        for (size_t j = 0; j < static_cast<size_t>(img.xsize()) * static_cast<size_t>(img.ysize()); ++j)
            wantLabels.push_back(static_cast<int32_t>(expected.at(k++)));
        // Labelling overwrites its image, so each form gets its own copy of the unlabelled pixels.
        Image v2(img), v1(img), region(img);
        ASSERT_EQ(ZuPixelFilter::labelV2(v2), want) << "image " << i;
        ASSERT_EQ(ZuPixelFilter::labelV1(v1), want) << "image " << i;
        // The region's corners are inclusive, hence the - 1 on both sides to cover the whole
        // image.
        ASSERT_EQ(ZuPixelFilter::label(region, 0, 0, img.xsize() - 1, img.ysize() - 1), want)
            << "image " << i;
        ASSERT_EQ(intsOf(v2), wantLabels) << "labelV2, image " << i;
        ASSERT_EQ(intsOf(v1), wantLabels) << "labelV1, image " << i;
        ASSERT_EQ(intsOf(region), wantLabels) << "region form, image " << i;
    }
    // Anything left over would mean that the script and this loop disagree about the layout.
    EXPECT_EQ(k, expected.size());
}

// Both roots below the smaller of up and left: a rewrite that starts there
// leaves the larger root apart, giving one component two labels.
TEST(PixelLabels, JoinOfRootsBelowBothNeighboursGivesOneLabel) {
    // Only the pixel at (7, 0) stands apart. All the other foreground hangs together, the column
    // at x = 8 for instance through (7, 4) and (7, 5). The right count is therefore 2, and a
    // missed join gives at least 3.
    const std::vector<std::string> rows{"#####..#.", ".#.###..#", ".##..##.#", ".#.####.#",
                                        "#...#..##", "###.####.", "########.", "..###.###"};
    auto v2 = imageOfRows(rows), v1 = imageOfRows(rows), region = imageOfRows(rows);
    EXPECT_EQ(ZuPixelFilter::label(*v2), 2);
    EXPECT_EQ(ZuPixelFilter::labelV1(*v1), 2);
    EXPECT_EQ(ZuPixelFilter::label(*region, 0, 0, 8, 7), 2);
    // Equal counts could hide different maps, so the pixels are compared between the forms as
    // well.
    EXPECT_EQ(intsOf(*v2), intsOf(*v1));
    EXPECT_EQ(intsOf(*v2), intsOf(*region));
}

TEST(PixelLabels, ShapesAndNumbering) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int32_t count;
        std::vector<std::string> labels; // digits per pixel, '.' for 0
    };
    // Neighbours are the four side pixels, so a diagonal touch does not join. Labels follow row
    // order: the pixel at (9, 0) comes before (0, 1), though a scan by columns would meet them the
    // other way round. In the second shape the middle and right arms join in row 1, and the left
    // arm only in the bottom row.
    const std::vector<Case> cases{
        {"u shape joined below", {"#.#", "#.#", "###"}, 1, {"1.1", "1.1", "111"}},
        {"u whose arm merged a third label first",
         {"#.#.#", "#.###", "#...#", "#####"},
         1,
         {"1.1.1", "1.111", "1...1", "11111"}},
        {"diagonal pixels apart", {"#.", ".#"}, 2, {"1.", ".2"}},
        {"top pixel at (9, 0) first", {".........#", "#........#"}, 2, {".........1", "2........1"}},
        {"no foreground", {"...", "..."}, 0, {"...", "..."}},
    };
    for (const auto& c : cases) {
        for (int form = 0; form < 3; ++form) {
            // The image is rebuilt for every form, since the form before it has replaced the
            // pixels with labels.
            auto img = imageOfRows(c.rows);
            const int32_t n = form == 0 ? ZuPixelFilter::labelV2(*img)
                              : form == 1
                                  ? ZuPixelFilter::labelV1(*img)
                                  : ZuPixelFilter::label(*img, 0, 0, img->xsize() - 1, img->ysize() - 1);
            EXPECT_EQ(n, c.count) << c.name << ", form " << form;
            for (int32_t y = 0; y < img->ysize(); ++y)
                for (int32_t x = 0; x < img->xsize(); ++x) {
                    const char ch = c.labels[static_cast<size_t>(y)][static_cast<size_t>(x)];
                    EXPECT_EQ(img->getValue(x, y), ch == '.' ? 0 : ch - '0')
                        << c.name << ", form " << form << " at " << x << ", " << y;
                }
        }
    }
}

// Five combs of 60 teeth each: 300 provisional labels, 5 components, in an
// image whose depth holds no label above 127.
TEST(PixelLabels, ManyProvisionalLabelsInEightBits) {
    auto img = std::make_shared<Image>(120, 20, Depth::BP8);
    for (int32_t c = 0; c < 5; ++c) {
        // A comb takes four rows: two of teeth at even x, one full row that joins them, and one
        // left empty to part it from the next comb. The 120 columns give 60 teeth, which stay
        // unconnected until the third row.
        const int32_t y0 = 4 * c;
        for (int32_t x = 0; x < 120; ++x) {
            if (x % 2 == 0) {
                img->setValue(x, y0, 1);
                img->setValue(x, y0 + 1, 1);
            }
            img->setValue(x, y0 + 2, 1);
        }
    }
    // The count must come from the merged components. Provisional numbers above 127 would turn
    // negative if they were kept in the 8-bit pixels.
    EXPECT_EQ(ZuPixelFilter::labelV2(*img), 5);
    for (int32_t c = 0; c < 5; ++c)
        for (int32_t x = 0; x < 120; ++x) {
            EXPECT_EQ(img->getValue(x, 4 * c + 2), c + 1) << x;
            EXPECT_EQ(img->getValue(x, 4 * c), x % 2 == 0 ? c + 1 : 0) << x;
            EXPECT_EQ(img->getValue(x, 4 * c + 3), 0) << x;
        }
}

// 200 isolated pixels in 8 bits: the final labels wrap, and the removal says so.
TEST(PixelLabels, FinalLabelsBeyondTheDepthWrapAndAreReported) {
    auto img = std::make_shared<Image>(400, 1, Depth::BP8);
    for (int32_t x = 0; x < 400; x += 2)
        img->setValue(x, 0, 1);
    // The copy is labelled and img keeps its plain foreground for the removal below.
    Image copy(*img);
    EXPECT_EQ(ZuPixelFilter::labelV2(copy), 200);
    // Dots sit at even x, so the dot at 2 * 126 is the 127th and takes the last label that fits.
    // The next one is 128, which wraps to -128.
    EXPECT_EQ(copy.getValue(2 * 126, 0), 127);
    EXPECT_EQ(copy.getValue(2 * 127, 0), -128);
    try {
        // A minimum size of 1 would keep every one of these single pixels, so the failure can only
        // stem from the number of labels.
        ZuPixelFilter::removeSmallRegions(*img, 1);
        FAIL() << "no failure";
    } catch (const ZuImageFilterException& e) {
        EXPECT_EQ(e.message().value_or(""), "入力画像の深さが不足している恐れがあります");
    }
}

TEST(PixelLabels, RegionFormLeavesOutsideAndFailsAtItsTableLimit) {
    // Outside the region nothing is read or written.
    auto img = imageOf({{5, 5, 5, 5, 5}, {5, 0, 5, 0, 5}, {5, 5, 5, 5, 5}});
    // Within row 1 the three fives are parted by zeros and get labels 1 to 3. Had the rows above
    // or below been read, they would have joined all three into one.
    EXPECT_EQ(ZuPixelFilter::label(*img, 0, 1, 4, 1), 3);
    EXPECT_EQ(intsOf(*img), (std::vector<int32_t>{5, 5, 5, 5, 5, 1, 0, 2, 0, 3, 5, 5, 5, 5, 5}));

    // 2999 provisional labels fit; the 3000th fails with the image untouched.
    for (int32_t pixels : {2999, 3000}) {
        // Dots at every second pixel never touch, so each one needs a provisional label of its
        // own.
        auto dots = std::make_shared<Image>(2 * pixels, 1, Depth::BP32);
        for (int32_t x = 0; x < 2 * pixels; x += 2)
            dots->setValue(x, 0, 7);
        if (pixels == 2999) {
            EXPECT_EQ(ZuPixelFilter::label(*dots, 0, 0, 2 * pixels - 1, 0), 2999);
            // The last dot, at 2 * 2998, is the 2999th and carries the highest label.
            EXPECT_EQ(dots->getValue(2 * 2998, 0), 2999);
        } else {
            EXPECT_THROW(ZuPixelFilter::label(*dots, 0, 0, 2 * pixels - 1, 0), jsem::IndexError);
            for (int32_t x = 0; x < 2 * pixels; ++x)
                ASSERT_EQ(dots->getValue(x, 0), x % 2 == 0 ? 7 : 0) << x;
            // The same image can be labelled again because the failed call left its sevens in
            // place. labelV2 has no limit at this number.
            EXPECT_EQ(ZuPixelFilter::labelV2(*dots), 3000);
        }
    }
}

TEST(PixelLabels, BiggestRegion) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        // The result is a pair, the label and its pixel count, or -1 twice when there is no
        // foreground.
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases{
        // Label 1 (a row of five) reaches five at column 4; label 2 (a column
        // of five in column 0) reaches five at column 0 first.
        {"tie goes to the first to reach the size column by column",
         {".#####", "......", "#.....", "#.....", "#.....", "#.....", "#....."},
         {2, 5}},
        {"larger wins", {"##.#", "##.#", "....", "###."}, {1, 4}},
        {"no foreground", {"...", "..."}, {-1, -1}},
    };
    for (const auto& c : cases) {
        auto img = imageOfRows(c.rows);
        // The images hold plain zeros and ones, yet label 2 can be the answer, so the search does
        // its own labelling first. In the second case the regions have 4, 2 and 3 pixels, which
        // gives {1, 4}.
        EXPECT_EQ(ZuPixelFilter::getBiggestRegion(*img, 0, 0, img->xsize() - 1, img->ysize() - 1), c.expected)
            << c.name;
    }
    auto img = imageOfRows({"##"});
    // The left edge 1 lies right of the right edge 0, so the region is empty and reports no
    // foreground although both pixels are set.
    EXPECT_EQ(ZuPixelFilter::getBiggestRegion(*img, 1, 0, 0, 0), (std::vector<int32_t>{-1, -1}));
}

TEST(PixelLabels, RemoveSmallRegions) {
    // Three regions in row order: three pixels at the top left, three in the last column, and a
    // single one at (0, 3).
    const std::vector<std::string> rows{"##..#", "#...#", "....#", "#...."};
    auto keepAll = imageOfRows(rows);
    // Foreground of 9 shows that the kept regions come back as labels and not with their old
    // values.
    for (int32_t y = 0; y < keepAll->ysize(); ++y)
        for (int32_t x = 0; x < keepAll->xsize(); ++x)
            if (keepAll->getValue(x, y) != 0) keepAll->setValue(x, y, 9);
    ZuPixelFilter::removeSmallRegions(*keepAll, 1);
    EXPECT_EQ(intsOf(*keepAll),
              (std::vector<int32_t>{1, 1, 0, 0, 2, 1, 0, 0, 0, 2, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0}));

    auto some = imageOfRows(rows);
    // The minimum is inclusive: regions of exactly 3 pixels stay and the single one is cleared. It
    // had the last label, so the others remain 1 and 2.
    ZuPixelFilter::removeSmallRegions(*some, 3);
    EXPECT_EQ(intsOf(*some),
              (std::vector<int32_t>{1, 1, 0, 0, 2, 1, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}));
}

} // namespace
