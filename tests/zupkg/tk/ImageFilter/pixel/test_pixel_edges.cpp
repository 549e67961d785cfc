// Edge following with its start-point rule, the affine fit of three point
// pairs against numpy.linalg.solve, and the bicubic weight.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "PixelTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace {

using zupkg::fund::bbox::ZuBBox2i;
using zupkg::tk::ImageFilter::ZuFollowedEdge;
using zupkg::tk::ImageFilter::ZuPixelFilter;
using namespace pixeltest;
using Points = std::vector<std::pair<int32_t, int32_t>>;

// Writes 1, 2, 3 and so on in list order, so every listed pixel is nonzero and its value tells its
// place in the list. Tests below rely on this: the third point of a line must come back with value
// 3.
std::shared_ptr<Image> withPixels(int32_t xs, int32_t ys, const Points& points) {
    auto image = std::make_shared<Image>(xs, ys, Depth::BP16);
    int32_t v = 1;
    for (auto [x, y] : points)
        image->setValue(x, y, v++);
    return image;
}

// Keeps only positions, in chain order, so a table comparison checks the path taken but not the
// pixel values; those are checked separately.
Points pointsOf(const ZuPixelFilter::EdgeChain& chain) {
    Points p;
    for (const auto& e : chain)
        p.emplace_back(e->x(), e->y());
    return p;
}

// The box corners are inclusive, hence the minus one: a 1 by 1 image gives the box (0, 0, 0, 0),
// which still covers its single pixel.
ZuBBox2i whole(const Image& image) {
    return ZuBBox2i(0, 0, image.xsize() - 1, image.ysize() - 1);
}

struct FollowCase {
    const char* name;
    int32_t xs, ys;
    Points pixels;
    std::vector<Points> chains;
    // True when following must leave the whole image zero, false when it must leave every pixel as
    // it was.
    bool consumed;
};

TEST(PixelEdges, FollowingTable) {
    // Chains are expected in row order of their start points, and the order inside a chain matters
    // too. In the L corner, (3, 3) is scanned first but its two neighbours are diagonal to each
    // other, so it is no start. (4, 3) is one, because its neighbours (3, 3) and (3, 4) touch side
    // by side, and the walk then takes the left step before the diagonal one. In the closed ring
    // the corners have two mutually diagonal neighbours and the side pixels have four, so nothing
    // starts and nothing is cleared.
    const FollowCase cases[] = {
        {"horizontal line", 8, 6, {{2, 2}, {3, 2}, {4, 2}}, {{{2, 2}, {3, 2}, {4, 2}}}, true},
        {"isolated pixel", 5, 5, {{2, 3}}, {{{2, 3}}}, true},
        {"L corner: left before down", 8, 8, {{3, 3}, {4, 3}, {3, 4}}, {{{4, 3}, {3, 3}, {3, 4}}}, true},
        {"closed ring", 6, 6, {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}}, {}, false},
        {"diagonal", 6, 6, {{1, 1}, {2, 2}, {3, 3}}, {{{1, 1}, {2, 2}, {3, 3}}}, true},
        {"two curves in scan order",
         9,
         6,
         {{6, 1}, {7, 1}, {1, 4}, {2, 4}},
         {{{6, 1}, {7, 1}}, {{1, 4}, {2, 4}}},
         true},
        // Curves reaching each border are followed, not lost.
        {"top border", 6, 5, {{0, 0}, {1, 0}, {2, 0}}, {{{0, 0}, {1, 0}, {2, 0}}}, true},
        {"left border", 5, 6, {{0, 1}, {0, 2}, {0, 3}}, {{{0, 1}, {0, 2}, {0, 3}}}, true},
        {"bottom border", 6, 5, {{2, 4}, {3, 4}, {4, 4}}, {{{2, 4}, {3, 4}, {4, 4}}}, true},
        {"right border",
         5,
         6,
         {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}},
         {{{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}},
         true},
        {"corner to corner",
         4,
         4,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
         {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
         true},
        {"one pixel image", 1, 1, {{0, 0}}, {{{0, 0}}}, true},
    };
    for (const FollowCase& c : cases) {
        auto image = withPixels(c.xs, c.ys, c.pixels);
        // The copy has to be taken before the call, since following clears pixels in the image it
        // is given.
        const auto before = valuesOf(*image);
        const auto chains = ZuPixelFilter::edgeFollowing(*image, whole(*image));
        std::vector<Points> got;
        for (const auto& chain : chains)
            got.push_back(pointsOf(chain));
        EXPECT_EQ(got, c.chains) << c.name;
        if (c.consumed)
            EXPECT_EQ(valuesOf(*image), std::vector<double>(before.size(), 0.0)) << c.name;
        else
            EXPECT_EQ(valuesOf(*image), before) << c.name;
    }
    // Each point carries the value it had.
    auto line = withPixels(8, 6, {{2, 2}, {3, 2}, {4, 2}});
    const auto chains = ZuPixelFilter::edgeFollowing(*line, whole(*line));
    ASSERT_EQ(chains.size(), 1u);
    // The pixel at (4, 2) was written third, so its point must hold 3 even though the image pixel
    // is cleared by the walk.
    EXPECT_EQ(chains[0][2]->v(), 3);
    // A box reaching past the image reads nothing there.
    auto dot = withPixels(3, 3, {{1, 1}});
    EXPECT_EQ(ZuPixelFilter::edgeFollowing(*dot, ZuBBox2i(-5, -5, 10, 10)).size(), 1u);
    auto dot2 = withPixels(3, 3, {{2, 0}});
    // With these limits a width computed as hi - lo would overflow int32_t, so the box has to be
    // cut to the image before any such arithmetic. The pixel sits in the last column and first
    // row, where a cut that is off by one would lose it.
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(ZuPixelFilter::edgeFollowing(*dot2, ZuBBox2i(lo, lo, hi, hi)).size(), 1u);
    // A box inside the image keeps start points outside it unfollowed.
    auto two = withPixels(8, 3, {{1, 1}, {6, 1}});
    // The box spans x from 4 to 7, so only the pixel at (6, 1) may start a chain; the one at (1,
    // 1) must also keep its value.
    const auto part = ZuPixelFilter::edgeFollowing(*two, ZuBBox2i(4, 0, 7, 2));
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(pointsOf(part[0]), (Points{{6, 1}}));
    EXPECT_EQ(two->getValue(1, 1), 1);
}

TEST(PixelEdges, StartPoints) {
    using O = ZuPixelFilter::Offset2;
    struct Case {
        const char* name;
        Points pixels;
        int32_t x, y;
        bool start;
    };
    // The zero pixel at (1, 1) has exactly one lit neighbour, so it would pass for a line end if
    // its own value were not looked at. The two cases with two neighbours differ only in whether
    // those neighbours touch side by side, which decides the result.
    const Case cases[] = {
        {"zero pixel", {{2, 2}}, 1, 1, false},
        {"end of a line", {{1, 2}, {2, 2}, {3, 2}}, 1, 2, true},
        {"inside a line", {{1, 2}, {2, 2}, {3, 2}}, 2, 2, false},
        {"neighbours diagonal to each other", {{2, 2}, {3, 2}, {2, 3}}, 2, 2, false},
        {"neighbours 4-adjacent", {{2, 2}, {3, 2}, {3, 3}}, 2, 2, true},
        {"three neighbours", {{2, 2}, {3, 2}, {3, 3}, {1, 1}}, 2, 2, false},
        {"at the image corner", {{0, 0}, {1, 0}}, 0, 0, true},
    };
    for (const Case& c : cases) {
        auto image = withPixels(5, 5, c.pixels);
        EXPECT_EQ(ZuPixelFilter::isStartPoint(*image, c.x, c.y, ZuPixelFilter::NEIGHBOR8), c.start) << c.name;
    }
    auto inner = withPixels(5, 5, {{1, 2}, {2, 2}, {3, 2}});
    // The same pixel is rejected as the inside of a line when eight neighbours are examined; with
    // an empty offset list it counts as having none and becomes a start.
    EXPECT_TRUE(ZuPixelFilter::isStartPoint(*inner, 2, 2, std::span<const O>{})) << "no neighbours to count";
    EXPECT_FALSE(ZuPixelFilter::isStartPoint(*inner, -1, 2, ZuPixelFilter::NEIGHBOR8)) << "outside the image";
}

TEST(PixelEdges, PrototypeMakesThePoints) {
    struct Tagged : ZuFollowedEdge {
        using ZuFollowedEdge::ZuFollowedEdge;
        // The factor of ten makes the override visible in the data: the second pixel holds 2, so
        // its point must report 20.
        std::shared_ptr<ZuFollowedEdge> newFollowedEdge(int32_t x, int32_t y, int32_t v) const override {
            return std::make_shared<Tagged>(x, y, v * 10);
        }
    };
    auto image = withPixels(6, 6, {{1, 1}, {2, 1}});
    const auto chains = ZuPixelFilter::edgeFollowing(*image, whole(*image), std::make_shared<const Tagged>());
    ASSERT_EQ(chains.size(), 1u);
    ASSERT_EQ(chains[0].size(), 2u);
    EXPECT_NE(dynamic_cast<Tagged*>(chains[0][1].get()), nullptr);
    EXPECT_EQ(chains[0][1]->v(), 20);
    // No prototype: the first start point fails, an image without one does not.
    auto empty = std::make_shared<Image>(4, 4, Depth::BP8);
    EXPECT_TRUE(ZuPixelFilter::edgeFollowing(*empty, whole(*empty), nullptr).empty());
    auto dot = withPixels(4, 4, {{1, 1}});
    // The null prototype only matters once a point has to be made. The next check shows that the
    // failure comes before the start pixel is cleared.
    EXPECT_THROW(ZuPixelFilter::edgeFollowing(*dot, whole(*dot), nullptr), jsem::NullReference);
    EXPECT_EQ(dot->getValue(1, 1), 1);
    EXPECT_EQ(ZuPixelFilter::extractLineSegments({{{1, 2}, {3, 4}}}), nullptr);
}

// Each inner vector keeps its own length, which lets the failure test pass a point with one
// coordinate.
std::shared_ptr<zupkg::fund::oline3::ZuSimpleObjLine> listOf(const std::vector<std::vector<double>>& points) {
    auto list = std::make_shared<zupkg::fund::oline3::ZuSimpleObjLine>();
    for (const auto& p : points)
        list->add(std::make_shared<zupkg::fund::mmatrix::ZuMVectorImpl>(p));
    return list;
}

// Flattens row by row, the same order as numpy's ravel, so index t * 9 + e refers to the same
// entry on both sides.
std::vector<double> entries(const zupkg::fund::mmatrix::ZuConstMMatrix& m) {
    std::vector<double> v;
    for (int32_t i = 0; i < m.isize(); ++i)
        for (int32_t j = 0; j < m.jsize(); ++j)
            v.push_back(m.getValue(i, j));
    return v;
}

TEST(PixelEdges, AffineFitOfKnownMaps) {
    const auto unit = listOf({{0, 0}, {1, 0}, {0, 1}});
    auto identity = ZuPixelFilter::calAffineMatrixForGeometricTransform(*unit, *unit);
    ASSERT_EQ(identity->isize(), 3);
    ASSERT_EQ(identity->jsize(), 3);
    EXPECT_EQ(entries(*identity), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // The fitted matrix takes points of the second list to points of the first: (0, 0) goes to (1,
    // 2), which puts 1 and 2 in the last column. The fourth point (9, 9) does not fit this shift,
    // so the exact result shows that only the first three are used.
    auto shift =
        ZuPixelFilter::calAffineMatrixForGeometricTransform(*listOf({{1, 2}, {2, 2}, {1, 3}, {9, 9}}), *unit);
    EXPECT_EQ(entries(*shift), (std::vector<double>{1, 0, 1, 0, 1, 2, 0, 0, 1}));
}

TEST(PixelEdges, AffineFitAgainstNumpySolve) {
    // A fixed seed keeps the point sets the same from run to run.
    std::mt19937 gen(99);
    std::uniform_real_distribution<double> coord(-50, 50);
    std::vector<double> input;
    std::vector<std::vector<double>> got;
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<std::vector<double>> first, second;
        for (int k = 0; k < 3; ++k) {
            first.push_back({coord(gen), coord(gen)});
            second.push_back({coord(gen), coord(gen)});
        }
        // The vectors hold single-precision values; the oracle gets them as stored.
        const auto f = listOf(first), s = listOf(second);
        for (int k = 0; k < 3; ++k) {
            auto fv = std::dynamic_pointer_cast<const zupkg::fund::mmatrix::ZuConstMVector>(f->get(k));
            auto sv = std::dynamic_pointer_cast<const zupkg::fund::mmatrix::ZuConstMVector>(s->get(k));
            // Each pair becomes one row of four numbers, target x and y and then source x and y,
            // matching the reshape to (-1, 3, 4) in the script.
            input.insert(input.end(), {fv->getValue(0), fv->getValue(1), sv->getValue(0), sv->getValue(1)});
        }
        got.push_back(entries(*ZuPixelFilter::calAffineMatrixForGeometricTransform(*f, *s)));
    }
    // For each trial the script solves two 3 by 3 systems with rows (x, y, 1) from the second
    // list, one for each output coordinate, and appends the fixed row 0, 0, 1. Rounding to float32
    // mirrors how the matrix stores its entries.
    const auto expected = testsupport::runOracle(R"(
import sys
import numpy as np
a = np.loadtxt(sys.argv[1]).reshape(-1, 3, 4)
out = []
for t in a:
    p = np.column_stack([t[:, 2], t[:, 3], np.ones(3)])
    m = np.vstack([np.linalg.solve(p, t[:, 0]), np.linalg.solve(p, t[:, 1]), [0, 0, 1]])
    out.extend(m.astype(np.float32).astype(float).ravel())
print(' '.join(repr(float(v)) for v in out))
)",
                                                 input);
    // This must stop the test on a mismatch, because the loop below indexes expected without
    // checking.
    ASSERT_EQ(expected.size(), 20u * 9u);
    for (size_t t = 0; t < 20; ++t)
        for (size_t e = 0; e < 9; ++e) {
            const double want = expected[t * 9 + e];
            // The tolerance is absolute near zero and relative for large entries: 0.0001 for a
            // wanted 0, about 0.0051 for 50. Nearly collinear random points can give large
            // entries.
            EXPECT_NEAR(got[t][e], want, 1e-4 * (1 + std::fabs(want))) << "trial " << t << " entry " << e;
            // The round trip through float leaves a value unchanged only if it was already
            // representable as one.
            EXPECT_EQ(got[t][e], static_cast<double>(static_cast<float>(got[t][e]))) << "stored as a float";
        }
}

TEST(PixelEdges, AffineFitFailures) {
    const auto unit = listOf({{0, 0}, {1, 0}, {0, 1}});
    // A try block is used so that the message can be checked as well as the type. For these points
    // the determinant is 1 * 2 - 2 * 1, exactly 0, so rounding cannot hide the singularity.
    try {
        ZuPixelFilter::calAffineMatrixForGeometricTransform(*unit, *listOf({{0, 0}, {1, 1}, {2, 2}}));
        FAIL() << "collinear points were fitted";
    } catch (const zupkg::fund::mmatrix::ZuMMatrixException& e) {
        EXPECT_NE(std::string(e.what()).find("singular point set"), std::string::npos) << e.what();
    }
    // Too few points is reported as a null reference for the absent third one, while a point
    // without a y coordinate gives an index error.
    EXPECT_THROW(ZuPixelFilter::calAffineMatrixForGeometricTransform(*unit, *listOf({{0, 0}, {1, 0}})),
                 jsem::NullReference);
    EXPECT_THROW(ZuPixelFilter::calAffineMatrixForGeometricTransform(*listOf({{0, 0}, {1}, {0, 1}}), *unit),
                 jsem::IndexError);
    auto foreign = listOf({{0, 0}, {1, 0}, {0, 1}});
    // The list accepts any kind of object, so a wrong element is only noticed when the fit reads
    // it as a vector.
    foreign->set(1, std::make_shared<jsem::String>("point"));
    EXPECT_THROW(ZuPixelFilter::calAffineMatrixForGeometricTransform(*unit, *foreign), jsem::TypeMismatch);
}

TEST(PixelEdges, BicubicWeights) {
    // For t = 0.5 the weight is 1 - 2 * 0.25 + 0.125 = 0.625, and for 1.5 it is 4 - 8 * 1.5 + 5 *
    // 2.25 - 3.375 = -0.125. These are exact in binary, so plain equality works. The sign of t
    // does not matter, the weight is 0 from 2 outwards, and NaN must give 0 instead of spreading.
    const std::pair<double, double> cases[] = {
        {0, 1},        {1, 0},        {0.5, 0.625},
        {-0.5, 0.625}, {1.5, -0.125}, {-1.5, -0.125},
        {2, 0},        {3, 0},        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (auto [t, w] : cases)
        EXPECT_EQ(ZuPixelFilter::CBicubic(t), w) << t;
}

} // namespace
