// Two-pass labelling: scipy.ndimage.label as the outside oracle on random
// volumes, the contact cases of the three connectivities, the merge of a U,
// the count element of a mapped destination and the refused arguments.
#include <gtest/gtest.h>

#include "LabelFixtures.hpp"
#include "zupkg/fund/mi/ZuMIElement.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

using namespace labelsupport;
using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::mi::ZuMIIntArray;
using zupkg::tk::ImageFilter::ZuImageFilterException;
using zupkg::tk::ImageFilter::ZuNeighborTable;
using zupkg::tk::ImageFilter::ZuVoxelFilter;

namespace {

// Reads the component count that label3D leaves in a mapped destination under key 5000. The cast
// gives null for an absent element and for one of another type. ADD_FAILURE does not end the
// function, so -1 is returned, which no real count can equal.
int32_t countElement(const ZuMappedImage& m) {
    auto e = std::dynamic_pointer_cast<ZuMIIntArray>(m.getElement(5000));
    if (!e) {
        ADD_FAILURE() << "no key-5000 element";
        return -1;
    }
    EXPECT_EQ(e->getInts()->size(), 1u);
    return e->getInts()->at(0);
}

// The scipy structure of a backward half table and its mirror.
std::string structureOf(const ZuNeighborTable& b) {
    // scipy indexes the structure as z, y, x, so the offset is written in reverse order around the
    // centre 1. {1, 0, -1} sets st[0,1,2] and its mirror st[2,1,0]. The mirror is needed because
    // scipy accepts only symmetric structures, while the table holds just one direction of each
    // pair.
    std::string s = "st = np.zeros((3, 3, 3), dtype=int)\nst[1, 1, 1] = 1\n";
    for (const auto& o : *b)
        s += "st[" + std::to_string(1 + o[2]) + "," + std::to_string(1 + o[1]) + "," +
             std::to_string(1 + o[0]) + "] = 1\nst[" + std::to_string(1 - o[2]) + "," +
             std::to_string(1 - o[1]) + "," + std::to_string(1 - o[0]) + "] = 1\n";
    return s;
}

} // namespace

TEST(Label3D, AgreesWithScipyOnRandomVolumes) {
    struct Conn {
        int n;
        ZuNeighborTable half;
    };
    const Conn conns[] = {{3, ZuVoxelFilter::LABEL3D_NEIGHBOR_B3},
                          {7, ZuVoxelFilter::LABEL3D_NEIGHBOR_B7},
                          {13, ZuVoxelFilter::LABEL3D_NEIGHBOR_B13}};
    unsigned seed = 11;
    for (double density : {0.2, 0.4, 0.6}) {
        // The seed moves on with each density, so the three volumes are drawn independently yet
        // are the same in every run.
        auto src = randomBinary(40, density, seed++);
        for (const auto& c : conns) {
            SCOPED_TRACE("density " + std::to_string(density) + " n " + std::to_string(c.n));
            auto want =
                scipyOn(*src, structureOf(c.half) +
                                  "lab, n = ndi.label(a != 0, structure=st)\n"
                                  "np.save(sys.argv[2], np.append(lab.ravel(), n).astype(np.int32))\n");
            ZuMappedImage dst(40, 40, 40, Depth::BP32);
            int32_t count = ZuVoxelFilter::label3D(*src, c.n, dst);
            // Must hold before want.back() is read, as an oracle that returned nothing would leave
            // the vector empty.
            ASSERT_EQ(want.size(), 40u * 40u * 40u + 1);
            EXPECT_EQ(count, want.back());
            EXPECT_GE(count, 1);
            EXPECT_EQ(countElement(dst), count);
            // The count has to be taken off before the comparison, which covers labels alone.
            want.pop_back();
            EXPECT_EQ(values(dst), want);
        }
    }
}

// Any value but 0 is foreground here, whereas the floods take positive values only. -5 and 3 touch
// and share label 1, so neither sign nor value separates components.
TEST(Label3D, NegativeValuesAreForeground) {
    auto src = zeros(4, 1, 1);
    src->setValue(0, 0, 0, -5);
    src->setValue(1, 0, 0, 3);
    src->setValue(3, 0, 0, -1);
    auto dst = zeros(4, 1, 1);
    EXPECT_EQ(ZuVoxelFilter::label3D(*src, 3, *dst), 2);
    EXPECT_EQ(values(*dst), (std::vector<int32_t>{1, 1, 0, 2}));
}

TEST(Label3D, ContactCases) {
    struct Case {
        const char* name;
        int dx, dy, dz;
        int want3, want7, want13;
    };
    // The three numbers are for n = 3, 7 and 13. 7 adds to the faces the diagonals that cross
    // planes along x or y, but not those within a plane. For (1, 0, 1) the later voxel looks back
    // by {-1, 0, -1}, which B7 holds and B3 does not, giving 2, 1, 1.
    const Case cases[] = {
        {"corner", 1, 1, 1, 2, 2, 1},
        {"edge across planes", 1, 0, 1, 2, 1, 1},
        {"edge across planes, y", 0, -1, 1, 2, 1, 1},
        {"in-plane diagonal", 1, 1, 0, 2, 2, 1},
        {"anti-diagonal corner", -1, 1, 1, 2, 2, 1},
        {"face", 0, 0, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        for (auto [n, want] : {std::pair{3, c.want3}, std::pair{7, c.want7}, std::pair{13, c.want13}}) {
            auto src = zeros(4, 4, 4, Depth::BP8);
            src->setValue(1, 1, 1, 1);
            src->setValue(1 + c.dx, 1 + c.dy, 1 + c.dz, 1);
            auto dst = zeros(4, 4, 4);
            EXPECT_EQ(ZuVoxelFilter::label3D(*src, n, *dst), want) << c.name << " n " << n;
            EXPECT_EQ(dst->getValue(1, 1, 1), 1) << c.name;
            // want serves as count and label at once: the second voxel comes later in raster
            // order, so it is 1 when joined to the first and 2 when separate.
            EXPECT_EQ(dst->getValue(1 + c.dx, 1 + c.dy, 1 + c.dz), want) << c.name << " n " << n;
        }
    }
}

TEST(Label3D, UShapeMergesIntoOneComponent) {
    // Two arms that first get different labels, joined at the bottom row;
    // a later separate voxel is numbered 2.
    const char* rows[] = {"#...#.#", "#...#..", "#...#..", "#####.."};
    auto src = zeros(7, 4, 1, Depth::BP8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            if (rows[y][x] == '#') src->setValue(x, y, 0, 1);
    for (int n : {3, 7, 13}) {
        // A fresh destination for each n, because label3D does not clear background voxels.
        auto dst = zeros(7, 4, 1);
        EXPECT_EQ(ZuVoxelFilter::label3D(*src, n, *dst), 2) << n;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x) {
                // The merge must not leave a gap in the numbers. In the top row x = 0, 4 and 6
                // begin apart, yet the lone voxel ends as 2, not 3. It is two columns from the
                // nearest arm, so diagonals do not join it either.
                int want = rows[y][x] == '#' ? (x == 6 ? 2 : 1) : 0;
                EXPECT_EQ(dst->getValue(x, y, 0), want) << n << " at " << x << "," << y;
            }
    }
}

TEST(Label3D, ChainOfMergesKeepsFirstVoxelNumbering) {
    // A comb whose teeth start as separate labels and are joined one by one
    // by the back row, followed by a second comb: a lost merge would split
    // one of them.
    auto src = zeros(12, 3, 1, Depth::BP8);
    for (int x = 0; x < 12; x += 2) {
        src->setValue(x, 0, 0, 1);
        src->setValue(x, 1, 0, 1);
    }
    // This row joins the teeth at 0, 2 and 4, and the next one those at 6 and 8. x = 5 stays open
    // between them and the tooth at 10 stays alone, which makes three components.
    for (int x = 0; x < 5; ++x)
        src->setValue(x, 2, 0, 1);
    for (int x = 6; x < 9; ++x)
        src->setValue(x, 2, 0, 1);
    auto dst = zeros(12, 3, 1);
    EXPECT_EQ(ZuVoxelFilter::label3D(*src, 3, *dst), 3);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(dst->getValue(x, 0, 0), x % 2 ? 0 : (x <= 4 ? 1 : (x <= 8 ? 2 : 3))) << x;
    // A voxel of the joining row between two teeth must carry the final label of its comb.
    EXPECT_EQ(dst->getValue(7, 2, 0), 2);
}

TEST(Label3D, EmptyVolumeWritesNothing) {
    auto src = zeros(3, 3, 3, Depth::BP8);
    ZuMappedImage dst(3, 3, 3, Depth::BP32);
    // A value that labelling would not produce here, so any write to the destination shows.
    dst.setValue(1, 1, 1, 9);
    EXPECT_EQ(ZuVoxelFilter::label3D(*src, 13, dst), 0);
    EXPECT_EQ(dst.getValue(1, 1, 1), 9);
    // The count element is set even when there is nothing to label, so a reader finds 0 and not a
    // missing element.
    EXPECT_EQ(countElement(dst), 0);
    // A plain destination gets no element and no failure.
    auto plain = zeros(3, 3, 3);
    EXPECT_EQ(ZuVoxelFilter::label3D(*src, 3, *plain), 0);
}

// Labels are written to foreground voxels only, so the old 7 survives next to label 1. A caller
// who wants 0 as background has to pass a cleared destination.
TEST(Label3D, BackgroundOfDestinationIsKept) {
    auto src = zeros(3, 1, 1, Depth::BP8);
    src->setValue(1, 0, 0, 1);
    auto dst = zeros(3, 1, 1);
    dst->setValue(0, 0, 0, 7);
    ZuVoxelFilter::label3D(*src, 3, *dst);
    EXPECT_EQ(values(*dst), (std::vector<int32_t>{7, 1, 0}));
}

TEST(Label3D, BoxFormTreatsOutsideAsBackground) {
    // A bar along x cut by the box: the part inside is one component and
    // nothing outside the box is written.
    auto src = zeros(6, 3, 3, Depth::BP8);
    for (int x = 0; x < 6; ++x)
        src->setValue(x, 1, 1, 1);
    src->setValue(4, 0, 1, 1);
    auto dst = zeros(6, 3, 3);
    // The box corners are inclusive: x runs from 2 to 3. The voxel at (4, 0, 1) is foreground but
    // lies beyond the box, so it is neither counted nor written.
    EXPECT_EQ(ZuVoxelFilter::label3D(*src, ZuVoxelFilter::LABEL3D_NEIGHBOR_B3, 2, 0, 0, 3, 2, 2, *dst), 1);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(dst->getValue(x, 1, 1), (x >= 2 && x <= 3) ? 1 : 0) << x;
    EXPECT_EQ(dst->getValue(4, 0, 1), 0);
}

TEST(Label3D, RefusedArguments) {
    auto src = zeros(3, 3, 3, Depth::BP8);
    src->setValue(1, 1, 1, 1);
    // 6 and 26 are sizes of full neighbourhoods, which createNeighbor takes; label3D wants the
    // size of a backward half, 3, 7 or 13. The exception carries no message, so what() is the bare
    // class name.
    for (int n : {0, 1, 6, 14, 26, -3}) {
        auto dst = zeros(3, 3, 3);
        try {
            ZuVoxelFilter::label3D(*src, n, *dst);
            ADD_FAILURE() << n;
        } catch (const ZuImageFilterException& e) {
            EXPECT_STREQ(e.what(), "zupkg.tk.ImageFilter.ZuImageFilterException");
        }
        // The refusal comes before the first write.
        EXPECT_EQ(values(*dst), std::vector<int32_t>(27, 0)) << n;
    }
    auto dst = zeros(3, 3, 3);
    // With a foreground voxel present the null table is needed, and the call must fail with the
    // destination still untouched.
    EXPECT_THROW(ZuVoxelFilter::label3D(*src, nullptr, 0, 0, 0, 2, 2, 2, *dst), jsem::NullReference);
    EXPECT_EQ(values(*dst), std::vector<int32_t>(27, 0));
    // Without foreground the table is never needed.
    auto empty = zeros(3, 3, 3, Depth::BP8);
    EXPECT_EQ(ZuVoxelFilter::label3D(*empty, nullptr, 0, 0, 0, 2, 2, 2, *dst), 0);
}

TEST(Label3D, OwnHalfTableAgreesWithScipy) {
    // The backward half of the in-plane 8-neighbourhood: components of each
    // plane on their own, numbered over the whole volume.
    auto half = std::make_shared<zupkg::tk::ImageFilter::ZuNeighborOffsets>(
        zupkg::tk::ImageFilter::ZuNeighborOffsets{{1, -1, 0}, {0, -1, 0}, {-1, -1, 0}, {-1, 0, 0}});
    auto src = randomBinary(30, 0.45, 77);
    // st[1] = 1 fills the whole middle plane, which is the half table plus its mirror and the
    // centre; the planes z - 1 and z + 1 stay unconnected.
    auto want = scipyOn(*src, "st = np.zeros((3, 3, 3), dtype=int)\nst[1] = 1\n"
                              "lab, n = ndi.label(a != 0, structure=st)\n"
                              "np.save(sys.argv[2], np.append(lab.ravel(), n).astype(np.int32))\n");
    auto dst = zeros(30, 30, 30);
    // The box spans the whole volume, as its last corner 29 is inclusive.
    EXPECT_EQ(ZuVoxelFilter::label3D(*src, half, 0, 0, 0, 29, 29, 29, *dst), want.back());
    want.pop_back();
    EXPECT_EQ(values(*dst), want);
}

// The voxel at (0, 0, 0) would fit the smaller destination and only (3, 3, 3) does not. That the
// first one is not written either shows that the size is checked ahead of the writes.
TEST(Label3D, SmallDestinationFailsBeforeWriting) {
    auto src = zeros(4, 4, 4, Depth::BP8);
    src->setValue(0, 0, 0, 1);
    src->setValue(3, 3, 3, 1);
    auto dst = zeros(3, 3, 3);
    EXPECT_THROW(ZuVoxelFilter::label3D(*src, 3, *dst), jsem::IndexError);
    EXPECT_EQ(values(*dst), std::vector<int32_t>(27, 0));
}
