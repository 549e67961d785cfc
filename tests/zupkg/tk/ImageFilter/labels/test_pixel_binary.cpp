// 2D binary morphology, distances and connectivity numbers: the small
// pictures of each operation in one table, scipy's chamfer distance and a
// Dijkstra search of the 4-neighbour grid as oracles of the distance
// transform, and the weights that read negative in 8 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::fund::pixels::ZuPixels;
using zupkg::tk::ImageFilter::ZuImageFilterException;
using zupkg::tk::ImageFilter::ZuPixelFilter;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

using Rows = std::vector<std::vector<int32_t>>;

// The width is taken from rows[0], so the table needs at least one row and no row may be longer
// than the first. Values go in through setValue, so a narrow depth stores them as that depth can
// hold them.
std::shared_ptr<ZuMemoryPixelBufferm> image(const Rows& rows, Depth depth = Depth::BP32) {
    auto p = std::make_shared<ZuMemoryPixelBufferm>(static_cast<int32_t>(rows[0].size()),
                                                    static_cast<int32_t>(rows.size()), depth);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            p->setValue(static_cast<int32_t>(x), static_cast<int32_t>(y), rows[y][x]);
    return p;
}

// Sizes the table from the image, so comparing it with an expected table fails on a wrong size as
// well as on a wrong value. Values come from getValue, which is signed.
Rows rowsOf(const ZuPixels& p) {
    Rows r(static_cast<size_t>(p.ysize()), std::vector<int32_t>(static_cast<size_t>(p.xsize())));
    for (int32_t y = 0; y < p.ysize(); ++y)
        for (int32_t x = 0; x < p.xsize(); ++x)
            r[static_cast<size_t>(y)][static_cast<size_t>(x)] = p.getValue(x, y);
    return r;
}

// Both corners are inclusive: block(5, 1, 2, 2, 2, 2) is a single 1 in the centre of a 5 x 5
// picture, and block(4, 9, 0, 0, 3, 3) fills a whole 4 x 4 one. The corners must lie within
// 0..size-1, as the indexing is unchecked.
Rows block(int size, int value, int x0, int y0, int x1, int y1) {
    Rows r(static_cast<size_t>(size), std::vector<int32_t>(static_cast<size_t>(size), 0));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            r[static_cast<size_t>(y)][static_cast<size_t>(x)] = value;
    return r;
}

} // namespace

TEST(PixelBinary, OperationTable) {
    struct Case {
        const char* name;
        Rows in;
        // Returns the picture to compare, so operations that build a new image and operations that
        // change their argument in place fit the same table.
        std::function<Rows(ZuMemoryPixelBufferm&)> op;
        Rows want;
    };
    const Case cases[] = {
        {"__dilation of a single 1, 4-connectivity",
         block(5, 1, 2, 2, 2, 2),
         [](ZuMemoryPixelBufferm& p) { return rowsOf(*ZuPixelFilter::__dilation(p, 4)); },
         {{0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 1, 0, 1, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}}},
        {"__dilation of a single 1, other connectivity is 8",
         block(5, 1, 2, 2, 2, 2),
         [](ZuMemoryPixelBufferm& p) { return rowsOf(*ZuPixelFilter::__dilation(p, 5)); },
         {{0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 1, 0, 1, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}}},
        {"__dilation takes the left neighbour first",
         {{0, 0, 0}, {5, 0, 7}, {0, 0, 0}},
         [](ZuMemoryPixelBufferm& p) { return rowsOf(*ZuPixelFilter::__dilation(p, 4)); },
         {{0, 0, 0}, {0, 5, 0}, {0, 0, 0}}},
        {"__dilation into a given target keeps what it does not write",
         block(4, 3, 0, 0, 0, 0),
         [](ZuMemoryPixelBufferm& p) {
             // Filling the target with 9 tells written pixels from skipped ones. The 3 sits at (0,
             // 0), and the only interior pixel that touches it is (1, 1), so that one alone
             // becomes 3.
             auto dst = image(block(4, 9, 0, 0, 3, 3));
             ZuPixelFilter::__dilation(p, 8, dst);
             return rowsOf(*dst);
         },
         {{9, 9, 9, 9}, {9, 3, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}},
        {"__erosion of a 3 x 3 block",
         block(5, 2, 1, 1, 3, 3),
         [](ZuMemoryPixelBufferm& p) { return rowsOf(*ZuPixelFilter::__erosion(p, 4)); },
         block(5, 2, 2, 2, 2, 2)},
        {"dilation(1, 8, false) of a single 1",
         block(5, 1, 2, 2, 2, 2),
         [](ZuMemoryPixelBufferm& p) {
             // Unlike __dilation, which leaves 0 at the original pixel, this form keeps the 1 and
             // adds its eight neighbours, giving a full 3 x 3 block.
             ZuPixelFilter::dilation(p, 1, 8, false);
             return rowsOf(p);
         },
         block(5, 1, 1, 1, 3, 3)},
        {"dilation(1, 4, true) clears pixels not next to a 1",
         {{0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 6, 0}, {0, 0, 0, 0, 0, 0}},
         [](ZuMemoryPixelBufferm& p) {
             // (2, 1) and (1, 2) touch the 1 and become 1, while the 6 at (4, 2) touches none and
             // is cleared. (2, 2) touches only those two new pixels and must stay 0, so a pass has
             // to decide from the values before it, not from its own writes.
             ZuPixelFilter::dilation(p, 1, 4, true);
             return rowsOf(p);
         },
         {{0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}},
        {"dilation(1, 4, false) keeps the others",
         {{0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 6, 0}, {0, 0, 0, 0, 0, 0}},
         [](ZuMemoryPixelBufferm& p) {
             // The same picture with the last argument false: the growth is identical, but the 6
             // survives.
             ZuPixelFilter::dilation(p, 1, 4, false);
             return rowsOf(p);
         },
         {{0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0}, {0, 1, 0, 0, 6, 0}, {0, 0, 0, 0, 0, 0}}},
        {"erosion(1, 4) of a 3 x 3 block",
         block(5, 1, 1, 1, 3, 3),
         [](ZuMemoryPixelBufferm& p) {
             // Only the centre has four neighbours of 1. It survives only if the pass looks at the
             // original values: (2, 1) above it is cleared earlier in row order and would
             // otherwise take the centre with it.
             ZuPixelFilter::erosion(p, 1, 4);
             return rowsOf(p);
         },
         block(5, 1, 2, 2, 2, 2)},
        {"erosion leaves other values alone",
         {{0, 0, 0, 0}, {0, 1, 4, 0}, {0, 4, 1, 0}, {0, 0, 0, 0}},
         [](ZuMemoryPixelBufferm& p) {
             // Both 1s have neighbours that are not 1 and drop to 0. The 4s are not the eroded
             // value, so they stay although they also touch other values.
             ZuPixelFilter::erosion(p, 1, 8);
             return rowsOf(p);
         },
         {{0, 0, 0, 0}, {0, 0, 4, 0}, {0, 4, 0, 0}, {0, 0, 0, 0}}},
        {"erodilation {2, -1}",
         block(7, 1, 3, 3, 3, 3),
         [](ZuMemoryPixelBufferm& p) {
             // A positive step dilates that many times and a negative one erodes. Two dilations
             // turn the centre into a diamond reaching two pixels out, and one erosion takes its
             // rim off, leaving the plus of five pixels.
             ZuPixelFilter::erodilation(p, {2, -1}, 4);
             return rowsOf(p);
         },
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 1, 0, 0, 0},
          {0, 0, 1, 1, 1, 0, 0},
          {0, 0, 0, 1, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}}},
        {"erodilation {0} and the most negative step do nothing",
         block(5, 1, 2, 2, 2, 2),
         [](ZuMemoryPixelBufferm& p) {
             // INT32_MIN has no positive counterpart in 32 bits, so a number of erosions cannot be
             // had by simply negating it. The picture is expected back unchanged.
             ZuPixelFilter::erodilation(p, {0, INT32_MIN}, 4);
             return rowsOf(p);
         },
         block(5, 1, 2, 2, 2, 2)},
        {"extractValues(10, 20, 1, 0)",
         {{9, 10, 20, 21}},
         [](ZuMemoryPixelBufferm& p) { return rowsOf(ZuPixelFilter::extractValues(p, 10, 20, 1, 0)); },
         {{0, 1, 1, 0}}},
        {"extractValues over a region",
         {{9, 10, 20, 21}, {15, 15, 15, 15}},
         [](ZuMemoryPixelBufferm& p) { return rowsOf(ZuPixelFilter::extractValues(p, 10, 20, 1, 0, 1, 1, 2, 1)); },
         {{9, 10, 20, 21}, {15, 1, 1, 15}}},
        {"binary",
         {{0, 5, -2, 1}},
         [](ZuMemoryPixelBufferm& p) {
             // Every non-zero value becomes 1, the negative one included.
             ZuPixelFilter::binary(p);
             return rowsOf(p);
         },
         {{0, 1, 1, 1}}},
        {"binary(0, 255)",
         {{255, 5, 0, 255}},
         [](ZuMemoryPixelBufferm& p) {
             // The 5 goes to 0 here, whereas the form without values turns it into 1. Only the
             // pixels that were already 255 end as 255.
             ZuPixelFilter::binary(p, 0, 255);
             return rowsOf(p);
         },
         {{255, 0, 0, 255}}},
        {"fill and an empty range",
         {{1, 1, 1}, {1, 1, 1}},
         [](ZuMemoryPixelBufferm& p) {
             // The bounds are x0, y0, x1, y1 and inclusive, so this fills x = 1..2 of the first
             // row.
             ZuPixelFilter::fill(p, 7, 1, 0, 2, 0);
             // The range starts at x = 2 and ends at x = 1, so it is empty and no 8 may appear.
             ZuPixelFilter::fill(p, 8, 2, 1, 1, 1);
             return rowsOf(p);
         },
         {{1, 7, 7}, {1, 1, 1}}},
        {"foreground",
         {{3, 4, 5, -1}},
         [](ZuMemoryPixelBufferm& p) { return rowsOf(ZuPixelFilter::foreground(p, 4, 9)); },
         {{9, 4, 5, 9}}},
        {"no interior below width 3",
         {{1, 1}, {1, 1}, {1, 1}},
         [](ZuMemoryPixelBufferm& p) {
             // In a picture two pixels wide no pixel has a neighbour on both its left and its
             // right, so there is no interior to work on. The calls must cope with that empty
             // range.
             ZuPixelFilter::dilation(p, 2, 4, true);
             ZuPixelFilter::erosion(p, 1, 4);
             // The picture compared is the new image made here, which stays 0 because no pixel
             // qualifies for writing.
             return rowsOf(*ZuPixelFilter::__dilation(p, 4));
         },
         {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        // A fresh image for each case, since several operations change theirs in place.
        auto p = image(c.in);
        EXPECT_EQ(c.op(*p), c.want) << c.name;
    }
}

// These in-place forms look at the connectivity only when a pixel needs its neighbours tested. A
// value other than 4 or 8 therefore raises at the first such pixel and goes unnoticed if there is
// none, while __dilation takes 5 as 8.
TEST(PixelBinary, BadConnectivityFailsAtFirstRelevantPixel) {
    // The first interior pixel that is not the value is (2, 1): (1, 1) is
    // the value and stays; nothing after it is written.
    auto p = image({{0, 0, 0, 0}, {0, 1, 3, 0}, {0, 3, 3, 0}, {0, 0, 0, 0}});
    EXPECT_THROW(ZuPixelFilter::dilation(*p, 1, 5, true), ZuImageFilterException);
    // (2, 1) lies next to the 1 and would have become 1 under a valid connectivity; it still holds
    // 3.
    EXPECT_EQ(rowsOf(*p), (Rows{{0, 0, 0, 0}, {0, 1, 3, 0}, {0, 3, 3, 0}, {0, 0, 0, 0}}));
    // For erosion the relevant pixels are those that hold the value, here the 3s.
    EXPECT_THROW(ZuPixelFilter::erosion(*p, 3, 6), ZuImageFilterException);
    // No relevant pixel: no failure.
    auto ones = image(block(4, 1, 0, 0, 3, 3));
    // Every pixel is already 1, so there is nothing to dilate into.
    EXPECT_NO_THROW(ZuPixelFilter::dilation(*ones, 1, 5, true));
    // No pixel holds 2, so there is nothing to erode.
    EXPECT_NO_THROW(ZuPixelFilter::erosion(*ones, 2, 5));
}

// The frame gets 0 although its pixels are 1, so the picture's edge acts as a source. The centre
// (2, 2) is two steps from it and gets 2.
TEST(PixelBinary, DistanceOfOnes) {
    auto p = image(block(5, 1, 0, 0, 4, 4), Depth::BP8);
    auto d = ZuPixelFilter::distanceTransform(*p, false);
    EXPECT_EQ(rowsOf(*d),
              (Rows{{0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 1, 2, 1, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}}));
    // The result takes the depth of the source.
    EXPECT_EQ(d->depth(), Depth::BP8);
}

// scipy measures only to zero pixels, while the filter also treats the frame as distance 0. The
// script therefore clears the frame of its random mask; without that the two would disagree near
// the edge.
TEST(PixelBinary, UnweightedDistanceAgreesWithScipy) {
    testsupport::TempDir dir;
    auto r = testsupport::runPython(
        "import sys, numpy as np, scipy.ndimage as ndi\n"
        "rng = np.random.default_rng(4)\n"
        "a = (rng.random((37, 53)) < 0.85).astype(np.int32)\n"
        "a[0, :] = a[-1, :] = 0\na[:, 0] = a[:, -1] = 0\n"
        "np.save(sys.argv[1], a)\n"
        "np.save(sys.argv[2], ndi.distance_transform_cdt(a, metric='taxicab').astype(np.int32))\n",
        {dir.file("a.npy"), dir.file("d.npy")});
    // The two files can be relied on only if the script ended well, so the test stops here with
    // its error text.
    ASSERT_EQ(r.status, 0) << r.err;
    auto a = testsupport::loadNpy(dir.file("a.npy"));
    auto want = testsupport::loadNpy(dir.file("d.npy"));
    // Width comes first here, while numpy's shape (37, 53) puts rows first. The flat index of (x,
    // y) is therefore x + 53 * y.
    auto src = std::make_shared<ZuMemoryPixelBufferm>(53, 37, Depth::BP16);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 53; ++x)
            src->setValue(x, y, static_cast<int32_t>(a.values[static_cast<size_t>(x + 53 * y)]));
    auto d = ZuPixelFilter::distanceTransform(*src, false);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 53; ++x)
            ASSERT_EQ(d->getValue(x, y), want.values[static_cast<size_t>(x + 53 * y)]) << x << "," << y;
}

TEST(PixelBinary, WeightedDistanceAgreesWithDijkstra) {
    // Weights 1..300 with some zeros; a step into a pixel costs its weight.
    testsupport::TempDir dir;
    // An edge from u to its neighbour v costs a[v] and exists only for a[v] > 0, since zero
    // pixels, like the frame, are sources at distance 0. A pixel of weight 40 beside the frame
    // gets at most 40, and one of weight 7 behind it at most 47. The minimum with 32767 matches
    // the largest value of the 16-bit result.
    auto r = testsupport::runPython(
        "import sys, numpy as np\n"
        "from scipy.sparse import coo_matrix\nfrom scipy.sparse.csgraph import dijkstra\n"
        "rng = np.random.default_rng(8)\nH, W = 23, 31\n"
        "a = rng.integers(1, 301, size=(H, W))\na[rng.random((H, W)) < 0.1] = 0\n"
        "np.save(sys.argv[1], a.astype(np.int32))\n"
        "src = [i for i in range(H * W) if a.flat[i] == 0 or i // W in (0, H - 1) or i % W in (0, W - 1)]\n"
        "rows, cols, cost = [], [], []\n"
        "for y in range(H):\n"
        "  for x in range(W):\n"
        "    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):\n"
        "      u, v = (y + dy, x + dx), (y, x)\n"
        "      if 0 <= u[0] < H and 0 <= u[1] < W and a[v] > 0:\n"
        "        rows.append(u[0] * W + u[1]); cols.append(y * W + x); cost.append(a[v])\n"
        "g = coo_matrix((cost, (rows, cols)), shape=(H * W, H * W)).tocsr()\n"
        "d = dijkstra(g, directed=True, indices=src, min_only=True)\n"
        "np.save(sys.argv[2], np.minimum(d, 32767).reshape(H, W).astype(np.int32))\n",
        {dir.file("a.npy"), dir.file("d.npy")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto a = testsupport::loadNpy(dir.file("a.npy"));
    auto want = testsupport::loadNpy(dir.file("d.npy"));
    auto src = std::make_shared<ZuMemoryPixelBufferm>(31, 23, Depth::BP16);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 31; ++x)
            src->setValue(x, y, static_cast<int32_t>(a.values[static_cast<size_t>(x + 31 * y)]));
    auto d = ZuPixelFilter::distanceTransform(*src, true);
    int large = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 31; ++x) {
            ASSERT_EQ(d->getValue(x, y), want.values[static_cast<size_t>(x + 31 * y)]) << x << "," << y;
            // One step costs at most 300, so a distance above that proves a path of two or more
            // steps. The check after the loop makes sure the random picture contains such paths.
            large += d->getValue(x, y) > 300;
        }
    EXPECT_GT(large, 0);
}

TEST(PixelBinary, EightBitWeightsOfAHalfAndMoreEnd) {
    // 200 reads back -56 in 8 bits; taken as a cost it would lower the
    // distances round after round. Read unsigned, every step costs at
    // least 128, above the cap of 127.
    auto src = std::make_shared<ZuMemoryPixelBufferm>(9, 7, Depth::BP8);
    // The weights run from 128 at (0, 0) to 128 + 9 * 14 = 254 at (8, 6), so all of them fit in 8
    // bits and all read negative when taken as signed.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            src->setValue(x, y, 128 + 9 * (x + y));
    auto d = ZuPixelFilter::distanceTransform(*src, true);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            // Everything but the one-pixel frame of the 9 x 7 image.
            bool interior = x >= 1 && x <= 7 && y >= 1 && y <= 5;
            EXPECT_EQ(d->getValue(x, y), interior ? 127 : 0) << x << "," << y;
        }
    // Negative 32-bit weights cost nothing.
    auto neg = image({{0, 0, 0, 0, 0}, {0, -5, -5, -5, 0}, {0, 0, 0, 0, 0}});
    EXPECT_EQ(rowsOf(*ZuPixelFilter::distanceTransform(*neg, true)),
              (Rows{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}));
}

TEST(PixelBinary, TransformSpreadsDistances) {
    // current 0 at one pixel and large elsewhere: repeated rounds spread
    // city-block distances from it; work's first row and column, never
    // written, hold 0 and count as sources too.
    auto src = image(block(6, 1, 0, 0, 5, 5));
    // 1000 stands for "not reached yet": it exceeds any city-block distance within a 6 x 6
    // picture.
    auto current = image(block(6, 1000, 0, 0, 5, 5));
    current->setValue(3, 2, 0);
    auto work = image(block(6, 0, 0, 0, 5, 5));
    int rounds = 0;
    // A true result asks for another round, and current and work carry the state from one round to
    // the next. The limit turns a transform that does not settle into a failure instead of an
    // endless loop.
    while (ZuPixelFilter::transform(*src, *current, *work, false))
        ASSERT_LT(++rounds, 20);
    // The terms x and y are the distances to the zero column and row of work. (1, 4) is 4 steps
    // from the seed but 1 from column 0, so it gets 1; (4, 4) gets 3 from the seed, which also
    // shows that the last row and column are no sources.
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            EXPECT_EQ(current->getValue(x, y), std::min({std::abs(x - 3) + std::abs(y - 2), x, y}))
                << x << "," << y;
}

// The number counts the separate branches that meet at a pixel, but 0 stands for two opposite
// situations, a pixel deep inside a region and an isolated one. A caller cannot tell these apart
// by the number alone.
TEST(PixelBinary, ConnectivityNumbers) {
    struct Case {
        const char* name;
        Rows in;
        int32_t want;
    };
    // The pixel (1, 1) of each picture.
    const Case cases[] = {
        {"inside a solid region", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 0},
        {"isolated", {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0},
        {"end of a line", {{0, 0, 0}, {0, 1, 1}, {0, 0, 0}}, 1},
        {"middle of a line", {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}}, 2},
        {"T junction", {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}}, 3},
        {"cross", {{0, 1, 0}, {1, 1, 1}, {0, 1, 0}}, 4},
        {"simple boundary point", {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}}, 1},
    };
    for (const auto& c : cases) {
        auto p = image(c.in, Depth::BP8);
        auto n = ZuPixelFilter::calConnectivityNumber(*p);
        EXPECT_EQ(n->getValue(1, 1, 0), c.want) << c.name;
        // The corner has no full neighbourhood and gets 0, even in the pictures where it holds a
        // 1.
        EXPECT_EQ(n->getValue(0, 0, 0), 0) << c.name;
        EXPECT_EQ(n->depth(), Depth::BP8);
    }
}
