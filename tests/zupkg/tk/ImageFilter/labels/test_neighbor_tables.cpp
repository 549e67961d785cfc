// The constant neighbour tables and the table makers: exact orders where the
// order decides "the first" neighbour, and the set properties that the
// labelling and distance passes depend on (a B half only looks back in
// raster order, F mirrors B, the halves make up the neighbourhood).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

using zupkg::tk::ImageFilter::ZuImageFilterException;
using zupkg::tk::ImageFilter::ZuNeighborOffset;
using zupkg::tk::ImageFilter::ZuNeighborOffsets;
using zupkg::tk::ImageFilter::ZuNeighborTable;
using zupkg::tk::ImageFilter::ZuVoxelFilter;

namespace {

using Set = std::set<ZuNeighborOffset>;

// Drops order and duplicates, so tests that care about either have to check the table itself as
// well.
Set asSet(const ZuNeighborOffsets& t) {
    return Set(t.begin(), t.end());
}

// The first axis that is not 0, taken from z to x, decides. {1, 0, -1} lies before the centre
// although its x is positive, {1, -1, 0} does too through y, and the centre itself does not.
bool before(const ZuNeighborOffset& o) {
    // Raster order z, then y, then x.
    if (o[2] != 0) return o[2] < 0;
    if (o[1] != 0) return o[1] < 0;
    return o[0] < 0;
}

// Builds the expected neighbourhoods from a rule instead of a list. maxLength limits how many axes
// may differ from 0: 1 gives the 6 faces, 2 adds the 12 edges for 18, 3 adds the 8 corners for 26.
// Without in-plane diagonals four edges drop out, leaving 22 of the 26.
Set cube(int maxLength, bool inPlaneDiagonals = true) {
    Set s;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                int len = (dx != 0) + (dy != 0) + (dz != 0);
                if (len == 0 || len > maxLength) continue;
                if (!inPlaneDiagonals && dz == 0 && dx != 0 && dy != 0) continue;
                s.insert({dx, dy, dz});
            }
    return s;
}

} // namespace

TEST(NeighborTables, ExactOrders) {
    struct Case {
        const char* name;
        ZuNeighborOffsets got;
        ZuNeighborOffsets want;
    };
    // Vectors are compared, so a reordered table fails even with the same members.
    // LABEL3D_NEIGHBOR_6 and createNeighbor6 hold the same six offsets in different orders and
    // cannot stand in for each other where the first hit counts. Nor is an F table its B table
    // read backwards: B13 ends with {-1, 0, 0}, F13 starts with {0, 0, 1}.
    const Case cases[] = {
        {"6",
         *ZuVoxelFilter::LABEL3D_NEIGHBOR_6,
         {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
        {"B3", *ZuVoxelFilter::LABEL3D_NEIGHBOR_B3, {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}},
        {"F3", *ZuVoxelFilter::LABEL3D_NEIGHBOR_F3, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
        {"B7",
         *ZuVoxelFilter::LABEL3D_NEIGHBOR_B7,
         {{1, 0, -1}, {0, 1, -1}, {0, 0, -1}, {0, -1, -1}, {-1, 0, -1}, {0, -1, 0}, {-1, 0, 0}}},
        {"F7",
         *ZuVoxelFilter::LABEL3D_NEIGHBOR_F7,
         {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, -1, 1}, {-1, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
        {"B13",
         *ZuVoxelFilter::LABEL3D_NEIGHBOR_B13,
         {{1, 1, -1},
          {1, 0, -1},
          {1, -1, -1},
          {0, 1, -1},
          {0, 0, -1},
          {0, -1, -1},
          {-1, 1, -1},
          {-1, 0, -1},
          {-1, -1, -1},
          {1, -1, 0},
          {0, -1, 0},
          {-1, -1, 0},
          {-1, 0, 0}}},
        {"F13",
         *ZuVoxelFilter::LABEL3D_NEIGHBOR_F13,
         {{0, 0, 1},
          {0, 1, 1},
          {1, 1, 1},
          {1, 0, 1},
          {1, -1, 1},
          {0, -1, 1},
          {-1, -1, 1},
          {-1, 0, 1},
          {-1, 1, 1},
          {0, 1, 0},
          {1, 1, 0},
          {1, 0, 0},
          {-1, 1, 0}}},
        {"create6",
         *ZuVoxelFilter::createNeighbor6(),
         {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}},
        {"create6Positive", *ZuVoxelFilter::createNeighbor6Positive(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"createXY4", *ZuVoxelFilter::createNeighborXY4(), {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}}},
        {"createXY8",
         *ZuVoxelFilter::createNeighborXY8(),
         {{-1, -1, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, -1, 0}, {0, 1, 0}, {1, -1, 0}, {1, 0, 0}, {1, 1, 0}}},
        {"26 starts",
         ZuNeighborOffsets(ZuVoxelFilter::LABEL3D_NEIGHBOR_26->begin(),
                           ZuVoxelFilter::LABEL3D_NEIGHBOR_26->begin() + 4),
         {{-1, -1, -1}, {-1, -1, 0}, {-1, -1, 1}, {-1, 0, -1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(NeighborTables, FullTablesAreSortedCubes) {
    struct Case {
        const char* name;
        ZuNeighborOffsets t;
        Set want;
    };
    const Case cases[] = {
        {"18", *ZuVoxelFilter::LABEL3D_NEIGHBOR_18, cube(2)},
        {"26", *ZuVoxelFilter::LABEL3D_NEIGHBOR_26, cube(3)},
        {"create18", *ZuVoxelFilter::createNeighbor18(), cube(2)},
        {"create26", *ZuVoxelFilter::createNeighbor26(), cube(3)},
    };
    for (const auto& c : cases) {
        // The set comparison below would hide a repeated offset; the size does not.
        EXPECT_EQ(c.t.size(), c.want.size()) << c.name;
        // Offsets are ordered by x first, then y, then z, so z changes fastest. This is not the
        // raster order that before() tests.
        EXPECT_TRUE(std::is_sorted(c.t.begin(), c.t.end())) << c.name;
        EXPECT_EQ(asSet(c.t), c.want) << c.name;
    }
}

TEST(NeighborTables, HalvesLookBackAndMirror) {
    struct Case {
        ZuNeighborTable b, f;
        Set whole;
    };
    const Case cases[] = {
        {ZuVoxelFilter::LABEL3D_NEIGHBOR_B3, ZuVoxelFilter::LABEL3D_NEIGHBOR_F3, cube(1)},
        {ZuVoxelFilter::LABEL3D_NEIGHBOR_B7, ZuVoxelFilter::LABEL3D_NEIGHBOR_F7, cube(3, false) /* 14 */},
        {ZuVoxelFilter::LABEL3D_NEIGHBOR_B13, ZuVoxelFilter::LABEL3D_NEIGHBOR_F13, cube(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b->size());
        Set mirrored;
        for (const auto& o : *c.b) {
            // A backward pass may rely only on voxels already visited, so an offset pointing ahead
            // would read a label not yet assigned.
            EXPECT_TRUE(before(o));
            mirrored.insert({-o[0], -o[1], -o[2]});
        }
        // Compared as sets, since the two halves list their offsets in unrelated orders.
        EXPECT_EQ(mirrored, asSet(*c.f));
        Set both = asSet(*c.b);
        both.insert(c.f->begin(), c.f->end());
        // The sizes add up to that of the union only if the halves share no offset and neither
        // repeats one, for example 7 + 7 = 14.
        EXPECT_EQ(c.b->size() + c.f->size(), both.size());
        // The 14-neighbourhood: the 26 without the 4 corner-in-plane diagonals
        // and without the 8 corners across planes.
        Set whole = c.whole;
        // Starts from the 22 offsets of cube(3, false) and removes the 8 that move in both x and
        // y, which leaves 14. erase returns the next iterator, so the loop has no increment of its
        // own.
        if (c.b->size() == 7)
            for (auto it = whole.begin(); it != whole.end();)
                it = ((*it)[0] != 0 && (*it)[1] != 0) ? whole.erase(it) : std::next(it);
        EXPECT_EQ(both, whole);
    }
}

TEST(NeighborTables, CreateNeighborBySize) {
    EXPECT_EQ(*ZuVoxelFilter::createNeighbor(4), *ZuVoxelFilter::createNeighborXY4());
    EXPECT_EQ(*ZuVoxelFilter::createNeighbor(6), *ZuVoxelFilter::createNeighbor6());
    EXPECT_EQ(*ZuVoxelFilter::createNeighbor(8), *ZuVoxelFilter::createNeighborXY8());
    EXPECT_EQ(*ZuVoxelFilter::createNeighbor(18), *ZuVoxelFilter::LABEL3D_NEIGHBOR_18);
    EXPECT_EQ(*ZuVoxelFilter::createNeighbor(26), *ZuVoxelFilter::LABEL3D_NEIGHBOR_26);
    // Fresh tables: changing one leaves the next call alone.
    ZuVoxelFilter::createNeighbor(6)->clear();
    // A table shared between calls would be empty here.
    EXPECT_EQ(ZuVoxelFilter::createNeighbor(6)->size(), 6u);
    // 3, 7 and 13 are valid sizes for label3D but not here, where whole neighbourhoods are asked
    // for; their sum for B7 and F7, 14, has no maker either.
    for (int n : {0, 3, 5, 7, 13, 14, 27, -6}) {
        try {
            ZuVoxelFilter::createNeighbor(n);
            // Records the failure without leaving the test, so the remaining sizes are still
            // tried.
            ADD_FAILURE() << n;
        } catch (const ZuImageFilterException& e) {
            EXPECT_STREQ(e.what(), "zupkg.tk.ImageFilter.ZuImageFilterException") << n;
        }
    }
}
