// Voxel distance transform, distance painting, skeleton and binary steps:
// scipy's chamfer distances and a breadth-first search of the 14-neighbour
// steps as oracles, the small cube cases, and the reversed view.
#include <gtest/gtest.h>

#include <deque>

#include "LabelFixtures.hpp"
#include "zupkg/tk/ImageFilter/FBReversingVoxels.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

using namespace labelsupport;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::tk::ImageFilter::FBReversingVoxels;
using zupkg::tk::ImageFilter::ZuImageFilterException;
using zupkg::tk::ImageFilter::ZuNeighborOffsets;
using zupkg::tk::ImageFilter::ZuVoxelFilter;

namespace {

// Random blobs (a thresholded sum of random boxes would do; here a high
// density leaves larger distances) with a zero outer layer.
Image blobs(int size, double density, unsigned seed, Depth depth = Depth::BP8) {
    auto v = randomBinary(size, density, seed, depth);
    for (int z = 0; z < size; ++z)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (x == 0 || y == 0 || z == 0 || x == size - 1 || y == size - 1 || z == size - 1)
                    v->setValue(x, y, z, 0);
    return v;
}

// Unit-step distances to the nearest zero voxel over the steps of a table.
std::vector<int32_t> bfs(const ZuConstVoxels& v, const ZuNeighborOffsets& steps) {
    const int X = v.xsize(), Y = v.ysize(), Z = v.zsize();
    std::vector<int32_t> d(static_cast<size_t>(X * Y * Z), -1);
    std::deque<std::array<int, 3>> q;
    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < Y; ++y)
            for (int x = 0; x < X; ++x)
                if (v.getValue(x, y, z) == 0) {
                    d[static_cast<size_t>(x + X * (y + Y * z))] = 0;
                    q.push_back({x, y, z});
                }
    while (!q.empty()) {
        auto [x, y, z] = q.front();
        q.pop_front();
        for (const auto& o : steps) {
            int a = x + o[0], b = y + o[1], c = z + o[2];
            if (a < 0 || b < 0 || c < 0 || a >= X || b >= Y || c >= Z) continue;
            auto& t = d[static_cast<size_t>(a + X * (b + Y * c))];
            if (t >= 0) continue;
            t = d[static_cast<size_t>(x + X * (y + Y * z))] + 1;
            q.push_back({a, b, c});
        }
    }
    return d;
}

ZuNeighborOffsets both(const ZuNeighborOffsets& b, const ZuNeighborOffsets& f) {
    ZuNeighborOffsets t = b;
    t.insert(t.end(), f.begin(), f.end());
    return t;
}

Image cube5() {
    auto v = zeros(5, 5, 5, Depth::BP8);
    for (int z = 1; z <= 3; ++z)
        for (int y = 1; y <= 3; ++y)
            for (int x = 1; x <= 3; ++x)
                v->setValue(x, y, z, 1);
    return v;
}

} // namespace

TEST(DistanceTransform3D, AgreesWithScipyChamfer) {
    struct Case {
        int n;
        const char* metric;
        Depth dstDepth;
    };
    const Case cases[] = {
        {3, "taxicab", Depth::BP32}, {13, "chessboard", Depth::BP32}, {3, "taxicab", Depth::BP16}};
    unsigned seed = 3;
    for (const auto& c : cases) {
        for (double density : {0.6, 0.9}) {
            SCOPED_TRACE(std::string(c.metric) + " " + std::to_string(density));
            auto src = blobs(24, density, seed++);
            auto want = scipyOn(
                *src, std::string("np.save(sys.argv[2], ndi.distance_transform_cdt(a != 0, metric='") +
                          c.metric + "').astype(np.int32))\n");
            auto dst = zeros(24, 24, 24, c.dstDepth);
            EXPECT_EQ(&ZuVoxelFilter::distanceTransform3D(*src, c.n, *dst), dst.get());
            EXPECT_EQ(values(*dst), want);
        }
    }
}

TEST(DistanceTransform3D, FourteenNeighbourSteps) {
    // Hand values around one zero voxel far from the faces: an edge across
    // planes is one step, an in-plane diagonal two, a corner two.
    auto src = zeros(15, 15, 15, Depth::BP8);
    for (int z = 1; z < 14; ++z)
        for (int y = 1; y < 14; ++y)
            for (int x = 1; x < 14; ++x)
                src->setValue(x, y, z, 1);
    src->setValue(7, 7, 7, 0);
    auto dst = zeros(15, 15, 15);
    ZuVoxelFilter::distanceTransform3D(*src, 7, *dst);
    struct Case {
        int dx, dy, dz, want;
    };
    const Case cases[] = {{0, 0, 0, 0},  {1, 0, 0, 1}, {0, 0, -1, 1}, {1, 0, 1, 1},
                          {0, -1, 1, 1}, {1, 1, 0, 2}, {1, 1, 1, 2},  {-1, 1, -1, 2},
                          {2, 1, 1, 3},  {2, 2, 0, 4}, {2, 0, 2, 2},  {3, 0, 0, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(dst->getValue(7 + c.dx, 7 + c.dy, 7 + c.dz), c.want) << c.dx << "," << c.dy << "," << c.dz;
    // And the whole map against a breadth-first search of the 14 steps.
    auto blob = blobs(20, 0.85, 17);
    auto d14 = zeros(20, 20, 20);
    ZuVoxelFilter::distanceTransform3D(*blob, 7, *d14);
    EXPECT_EQ(values(*d14),
              bfs(*blob, both(*ZuVoxelFilter::LABEL3D_NEIGHBOR_B7, *ZuVoxelFilter::LABEL3D_NEIGHBOR_F7)));
}

TEST(DistanceTransform3D, CubeCases) {
    for (int n : {3, 7, 13}) {
        auto dst = zeros(5, 5, 5);
        ZuVoxelFilter::distanceTransform3D(*cube5(), n, *dst);
        for (int z = 0; z < 5; ++z)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x) {
                    bool in = x >= 1 && x <= 3 && y >= 1 && y <= 3 && z >= 1 && z <= 3;
                    int want = (x == 2 && y == 2 && z == 2) ? 2 : (in ? 1 : 0);
                    EXPECT_EQ(dst->getValue(x, y, z), want) << n << " " << x << y << z;
                }
    }
    // A full foreground volume counts from the unwritten outer layer.
    auto full = zeros(5, 5, 5, Depth::BP8);
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                full->setValue(x, y, z, 1);
    auto dist = zeros(5, 5, 5);
    ZuVoxelFilter::distanceTransform3D(*full, 3, *dist);
    EXPECT_EQ(values(*dist), values(*[] {
                  auto d = zeros(5, 5, 5);
                  ZuVoxelFilter::distanceTransform3D(*cube5(), 3, *d);
                  return d;
              }()));
    // Its skeleton keeps the centre and the 20 corner and edge voxels.
    auto skel = zeros(5, 5, 5);
    ZuVoxelFilter::skeleton3D6(*dist, *skel);
    int kept = 0;
    for (int z = 1; z <= 3; ++z)
        for (int y = 1; y <= 3; ++y)
            for (int x = 1; x <= 3; ++x) {
                int centred = (x == 2) + (y == 2) + (z == 2);
                int want = centred == 3 ? 2 : (centred == 2 ? 0 : 1);
                EXPECT_EQ(skel->getValue(x, y, z), want) << x << y << z;
                kept += want != 0;
            }
    EXPECT_EQ(kept, 21);
}

TEST(DistanceTransform3D, ThinImagesAndFailures) {
    // Z below 3: the box is empty and dst comes back unchanged.
    for (int zs : {1, 2}) {
        auto src = zeros(6, 6, zs, Depth::BP8);
        auto dst = zeros(6, 6, zs);
        for (int z = 0; z < zs; ++z)
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x) {
                    src->setValue(x, y, z, 1);
                    dst->setValue(x, y, z, 7);
                }
        ZuVoxelFilter::distanceTransform3D(*src, 3, *dst);
        EXPECT_EQ(values(*dst), std::vector<int32_t>(static_cast<size_t>(36 * zs), 7));
    }
    auto dst = zeros(5, 5, 5);
    for (int n : {0, 6, 14, 26})
        EXPECT_THROW(ZuVoxelFilter::distanceTransform3D(*cube5(), n, *dst), ZuImageFilterException) << n;
    // A box on the faces reads outside the image where it holds foreground:
    // refused, dst untouched. Without foreground there, nothing is read.
    auto full = zeros(5, 5, 5, Depth::BP8);
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                full->setValue(x, y, z, 1);
    EXPECT_THROW(ZuVoxelFilter::distanceTransform3D(*full, ZuVoxelFilter::LABEL3D_NEIGHBOR_B3,
                                                    ZuVoxelFilter::LABEL3D_NEIGHBOR_F3, 0, 0, 0, 4, 4, 4,
                                                    *dst),
                 jsem::IndexError);
    EXPECT_EQ(values(*dst), std::vector<int32_t>(125, 0));
    EXPECT_THROW(ZuVoxelFilter::distanceTransform3D(*cube5(), nullptr, ZuVoxelFilter::LABEL3D_NEIGHBOR_F3, 1,
                                                    1, 1, 3, 3, 3, *dst),
                 jsem::NullReference);
    EXPECT_EQ(values(*dst), std::vector<int32_t>(125, 0));
    EXPECT_THROW(ZuVoxelFilter::skeleton3D(*full, ZuVoxelFilter::LABEL3D_NEIGHBOR_6, 0, 0, 0, 4, 4, 4, *dst),
                 jsem::IndexError);
    EXPECT_EQ(values(*dst), std::vector<int32_t>(125, 0));
    ZuVoxelFilter::distanceTransform3D(*cube5(), ZuVoxelFilter::LABEL3D_NEIGHBOR_B3,
                                       ZuVoxelFilter::LABEL3D_NEIGHBOR_F3, 0, 0, 0, 4, 4, 4, *dst);
    EXPECT_EQ(dst->getValue(2, 2, 2), 2);
}

TEST(FillDistance, PaintsBallsOntoForeground) {
    // Ones everywhere, a 2 in the middle and a negative corner: the 2 paints
    // the 3 x 3 square around it (squared radius below 4), the negative
    // value paints nothing, so its own voxel stays 0 unless painted.
    auto dist = zeros(7, 7, 1);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            dist->setValue(x, y, 0, 1);
    dist->setValue(3, 3, 0, 2);
    dist->setValue(0, 0, 0, -3);
    dist->setValue(6, 6, 0, 0);
    auto out = zeros(7, 7, 1);
    ZuVoxelFilter::fillDistance(*dist, *out);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            int want = (std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1) ? 2 : 1;
            if ((x == 0 && y == 0) || (x == 6 && y == 6)) want = 0;
            EXPECT_EQ(out->getValue(x, y, 0), want) << x << "," << y;
        }
    // A radius larger than the image is clipped to it.
    auto big = zeros(3, 3, 3);
    big->setValue(1, 1, 1, 1000000);
    big->setValue(0, 0, 0, 1);
    auto painted = zeros(3, 3, 3);
    ZuVoxelFilter::fillDistance(*big, *painted);
    EXPECT_EQ(painted->getValue(0, 0, 0), 1000000);
    EXPECT_EQ(painted->getValue(2, 2, 2), 0);
}

TEST(BinarySteps, DilationAndErosion) {
    auto one = zeros(5, 5, 5, Depth::BP16);
    one->setValue(2, 2, 2, 7);
    auto cross = ZuVoxelFilter::dilation(*one, ZuVoxelFilter::createNeighbor6());
    EXPECT_EQ(cross->depth(), Depth::BP16);
    auto v = values(*cross);
    EXPECT_EQ(std::count(v.begin(), v.end(), 7), 7);
    for (auto [x, y, z] : {std::array{1, 2, 2}, {3, 2, 2}, {2, 1, 2}, {2, 3, 2}, {2, 2, 1}, {2, 2, 3}})
        EXPECT_EQ(cross->getValue(x, y, z), 7);

    // Between 3 on the left and 5 on the right: the table's first wins.
    auto row = zeros(3, 1, 1);
    row->setValue(0, 0, 0, 3);
    row->setValue(2, 0, 0, 5);
    EXPECT_EQ(values(*ZuVoxelFilter::dilation(*row, ZuVoxelFilter::createNeighbor6())),
              (std::vector<int32_t>{3, 3, 5}));
    EXPECT_EQ(values(*ZuVoxelFilter::dilation(*row, ZuVoxelFilter::createNeighbor6Positive())),
              (std::vector<int32_t>{3, 5, 5}));

    // Erosion of the 3-cube of 2s keeps the centre; the image's own faces
    // never erode.
    auto cube = zeros(5, 5, 5);
    for (int z = 1; z <= 3; ++z)
        for (int y = 1; y <= 3; ++y)
            for (int x = 1; x <= 3; ++x)
                cube->setValue(x, y, z, 2);
    auto eroded = values(*ZuVoxelFilter::erosion(*cube, ZuVoxelFilter::createNeighbor6()));
    EXPECT_EQ(std::count(eroded.begin(), eroded.end(), 2), 1);
    EXPECT_EQ(eroded[2 + 5 * (2 + 5 * 2)], 2);
    auto full = zeros(3, 3, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            full->setValue(x, y, 0, 4);
    EXPECT_EQ(values(*ZuVoxelFilter::erosion(*full, ZuVoxelFilter::LABEL3D_NEIGHBOR_26)),
              std::vector<int32_t>(9, 4));

    // Repeated forms: two dilations of the voxel reach city-block distance 2.
    std::shared_ptr<const ZuConstVoxels> src = one;
    auto twice = ZuVoxelFilter::dilation(2, src, ZuVoxelFilter::createNeighbor6());
    auto t = values(*twice);
    EXPECT_EQ(std::count(t.begin(), t.end(), 7), 25);
    EXPECT_EQ(ZuVoxelFilter::dilation(0, src, ZuVoxelFilter::createNeighbor6()), src);
    EXPECT_EQ(ZuVoxelFilter::erosion(-1, src, ZuVoxelFilter::createNeighbor6()), src);
    auto back = ZuVoxelFilter::erosion(2, twice, ZuVoxelFilter::createNeighbor6());
    auto b = values(*back);
    EXPECT_EQ(std::count(b.begin(), b.end(), 7), 1);

    EXPECT_THROW(ZuVoxelFilter::dilation(*one, nullptr), jsem::NullReference);
    EXPECT_THROW(ZuVoxelFilter::erosion(*one, nullptr), jsem::NullReference);
}

TEST(BinarySteps, ByRatio) {
    // A voxel with 2 of its 6 face neighbours set.
    auto src = zeros(3, 3, 3, Depth::BP8);
    src->setValue(0, 1, 1, 1);
    src->setValue(1, 0, 1, 1);
    auto t = ZuVoxelFilter::createNeighbor6();
    struct Case {
        double ratio;
        int want;
    };
    const Case cases[] = {{0.0, 1}, {1.0 / 3.0, 1}, {0.34, 0}, {1.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ZuVoxelFilter::dilationByRatio(*src, t, c.ratio)->getValue(1, 1, 1), c.want) << c.ratio;

    // Erosion by ratio: 0 everywhere at ratio 0; at a ratio up to 1/size it
    // keeps exactly the foreground voxels without a neighbour below 1.
    auto vol = randomBinary(12, 0.7, 31);
    std::shared_ptr<const ZuConstVoxels> in = vol;
    auto none = ZuVoxelFilter::erosionByRatio(in, t, 0.0);
    EXPECT_EQ(values(*none), std::vector<int32_t>(12 * 12 * 12, 0));
    for (double ratio : {1.0 / 6.0, 0.1}) {
        auto kept = ZuVoxelFilter::erosionByRatio(in, t, ratio);
        for (int z = 0; z < 12; ++z)
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x) {
                    bool want = vol->getValue(x, y, z) >= 1;
                    for (const auto& o : *t)
                        if (vol->checkIndex(x + o[0], y + o[1], z + o[2]) &&
                            vol->getValue(x + o[0], y + o[1], z + o[2]) < 1)
                            want = false;
                    ASSERT_EQ(kept->getValue(x, y, z), want ? 1 : 0) << x << y << z;
                }
        EXPECT_THROW(kept->setValue(0, 0, 0, 1), jsem::UnsupportedOperation);
    }
    // Repeated: the same as one step on the previous result.
    auto one = ZuVoxelFilter::erosionByRatio(in, t, 0.1);
    auto two = ZuVoxelFilter::erosionByRatio(2, in, t, 0.1);
    EXPECT_EQ(values(*two),
              values(*ZuVoxelFilter::erosionByRatio(std::shared_ptr<const ZuConstVoxels>(one), t, 0.1)));
    EXPECT_EQ(ZuVoxelFilter::erosionByRatio(0, in, t, 0.1), in);
}

TEST(FBReversing, ReadsBackgroundAsOne) {
    auto v = zeros(4, 1, 1, Depth::BP16);
    std::vector<int32_t> in{0, 1, 255, -3};
    for (int x = 0; x < 4; ++x)
        v->setValue(x, 0, 0, in[x]);
    FBReversingVoxels r(v);
    EXPECT_EQ(values(r), (std::vector<int32_t>{1, 0, 0, 1}));
    EXPECT_EQ(r.depth(), Depth::BP16);
    EXPECT_EQ(r.xsize(), 4);
    EXPECT_EQ(r.ysize(), 1);
    EXPECT_EQ(r.zsize(), 1);
    EXPECT_THROW(r.getUnsignedValue(0, 0, 0), jsem::UnsupportedOperation);
    EXPECT_THROW(r.setValue(0, 0, 0, 1), jsem::UnsupportedOperation);
    EXPECT_EQ(v->getValue(2, 0, 0), 255);
    EXPECT_THROW(FBReversingVoxels(nullptr), jsem::NullReference);
}
