// Voxel smoothing and derivatives: kernel sizes, convolution and Gaussians
// against scipy.ndimage.convolve, rounding words, gradients, edges and
// medians against scipy's median filter.
#include <algorithm>
#include <cmath>

#include "VolumeFixtures.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuFreeVoxels.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

namespace {

using namespace volumetest;
using zupkg::fund::voxels::ZuFreeVoxels;
using zupkg::fund::voxels::ZuVoxels;
using zupkg::tk::ImageFilter::ZuVoxelFilter;
using Kernel3 = ZuVoxelFilter::Kernel3;

// Writes the three sizes and then the weights with z running fastest, the order in which the
// oracle script reshapes them. The sizes come from the first rows, so the kernel must be non-empty
// and rectangular.
std::string kernelText(const Kernel3& k) {
    std::ostringstream out;
    // 17 significant digits bring each double back unchanged, so the script rounds sums built from
    // the same weights.
    out.precision(17);
    out << k.size() << " " << k[0].size() << " " << k[0][0].size();
    for (const auto& a : k)
        for (const auto& b : a)
            for (double v : b)
                out << " " << v;
    return out.str();
}

// scipy's true convolution with the kernel k[x][y][z] turned to (z, y, x),
// halves to even (or half up, truncated, for the in-plane form), the border
// h voxels wide zeroed, stored at the depth's width.
const char* kConvolveOracle = R"(
import sys
import numpy as np
from scipy import ndimage
src = np.load(sys.argv[1]).astype(np.float64)
t = open(sys.argv[2]).read().split()
sx, sy, sz = int(t[0]), int(t[1]), int(t[2])
k = np.array([float(v) for v in t[3:]]).reshape(sx, sy, sz).transpose(2, 1, 0)
mode, bits = sys.argv[3], int(sys.argv[4])
hz, hy, hx = sz // 2, sy // 2, sx // 2
if mode == 'plane':
    r = np.stack([ndimage.convolve(s, k[0], mode='constant') for s in src])
    r = np.trunc(r + 0.5)
    hz = 0
else:
    r = np.rint(ndimage.convolve(src, k, mode='constant'))
out = np.zeros(src.shape)
Z, Y, X = src.shape
if Z > 2 * hz and Y > 2 * hy and X > 2 * hx:
    out[hz:Z - hz, hy:Y - hy, hx:X - hx] = r[hz:Z - hz, hy:Y - hy, hx:X - hx]
m = 1 << bits
out = ((out.astype(np.int64) + m // 2) % m) - m // 2
print(' '.join(str(int(v)) for v in out.ravel()))
)";

// Hands the volume and kernel to the script through files, which must exist until it has finished;
// dir therefore lives to the end of the call. Mode "plane" filters slice by slice and leaves no z
// border, and other words select the full convolution. bits is the width at which results wrap:
// with 8, a sum of 200 comes back as -56.
std::vector<int32_t> convolveOracle(const ZuConstVoxels& src, const Kernel3& k, const char* mode, int bits) {
    testsupport::TempDir dir;
    testsupport::saveNpy(src, dir.file("src.npy"));
    testsupport::writeAll(dir.file("k.txt"), kernelText(k));
    return asInts(
        pythonNumbers(kConvolveOracle, {dir.file("src.npy"), dir.file("k.txt"), mode, std::to_string(bits)}));
}

TEST(VoxelSmoothing, GaussianKernelSizesAndCentre) {
    // Sizes are odd, so there is a centre voxel: 55 for sigma 10 means 27 voxels on either side.
    // The 0.3 row is skipped by the loop and its size is checked further down on a single axis.
    const std::pair<double, size_t> sizes[] = {{0.3, 1}, {0.5, 3}, {1, 5},  {1.5, 9},
                                               {2, 11},  {3, 17},  {5, 29}, {10, 55}};
    for (const auto& [sigma, n] : sizes) {
        // With 0.3 on three axes the centre weight would be 1 / ((2π)^1.5 · 0.027), about 2.35.
        if (sigma < 0.5) continue; // the centre weight check refuses 0.3 on all three axes
        const Kernel3 k = ZuVoxelFilter::mkGaussianFilter(sigma, sigma, sigma);
        EXPECT_EQ(k.size(), n) << sigma;
        EXPECT_EQ(k[0].size(), n) << sigma;
        EXPECT_EQ(k[0][0].size(), n) << sigma;
    }
    // 0.3 alone on one axis, the others wide enough to keep the weight low.
    EXPECT_EQ(ZuVoxelFilter::mkGaussianFilter(0.3, 2, 2).size(), 1u);
    // A negative sigma leaves that axis one voxel thick, which is how the other tests build an
    // in-plane kernel.
    EXPECT_EQ(ZuVoxelFilter::mkGaussianFilter(2, 2, -1)[0][0].size(), 1u);
    const Kernel3 one = ZuVoxelFilter::mkGaussianFilter(1, 1, 1);
    // The centre of the five-wide kernel is index 2, and its weight is 1 / (2π)^1.5. The weights
    // come straight from the density and are not divided by their sum.
    EXPECT_EQ(one[2][2][2], 1 / 15.749609945722419);
    // Two voxels from the centre at sigma 1 the factor is exp(-2² / 2).
    EXPECT_EQ(one[0][2][2], one[2][2][2] * std::exp(-2.0));
}

// The in-plane centre weight at sigma 0.4 is 1 / (2π · 0.16), about 0.995, which is refused. The
// filter works in place, so the check has to come before the first write for the voxels to stay as
// they were.
TEST(VoxelSmoothing, SigmaOutOfRangeFailsBeforeAnyChange) {
    auto v = randomVolume(6, 6, 1, Depth::BP16, 0, 100, 1);
    const auto before = valuesOf(*v);
    const std::string message = testsupport::messageOf([&] { ZuVoxelFilter::gaussian2D(*v, 0.4); });
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::gaussian2D(*v, 0.4); }),
              "zupkg.fund.debug.ZuExceptionWrapper");
    EXPECT_NE(message.find("sigma is out of range, g[0][0][0] = 0.99"), std::string::npos) << message;
    EXPECT_EQ(valuesOf(*v), before);
    // Sigma 0 is no error: it leaves the volume alone.
    ZuVoxelFilter::gaussian2D(*v, 0);
    EXPECT_EQ(valuesOf(*v), before);
}

// Runs each kernel over a random volume and expects the oracle's values voxel by voxel, the zeroed
// border and the wrapping at the depth's width included. A second part ties gaussian to
// convolution.
TEST(VoxelSmoothing, ConvolutionAndGaussiansEqualScipy) {
    // Unequal sizes and weights without symmetry make a swapped axis or an unmirrored kernel
    // visible; a Gaussian with equal sigmas would hide both.
    Kernel3 lopsided(3, std::vector<std::vector<double>>(5, std::vector<double>(3)));
    std::mt19937 gen(5);
    // The generator has a fixed seed, so the same weights come back on every run with the same
    // library.
    std::uniform_real_distribution<double> w(-1.0, 1.0);
    for (auto& a : lopsided)
        for (auto& b : a)
            for (double& c : b)
                c = w(gen);
    struct Case {
        const char* name;
        Depth depth;
        int bits;
        Kernel3 kernel;
        bool plane;
    };
    // For the plane row the kernel goes to the oracle only. The filter builds its own from the
    // sigma passed to gaussian2D below, so the 1.2 must be changed in both places.
    const Case cases[] = {
        {"gaussian 1 BP16", Depth::BP16, 16, ZuVoxelFilter::mkGaussianFilter(1, 1, 1), false},
        {"gaussian 0.8/1.3/0.5 BP32", Depth::BP32, 32, ZuVoxelFilter::mkGaussianFilter(0.8, 1.3, 0.5), false},
        {"lopsided BP16", Depth::BP16, 16, lopsided, false},
        {"lopsided BP8", Depth::BP8, 8, lopsided, false},
        {"plane 1.2 BP16", Depth::BP16, 16, ZuVoxelFilter::mkGaussianFilter(1.2, 1.2, -1), true},
    };
    unsigned seed = 10;
    for (const Case& c : cases) {
        // The eight-bit row uses the full range, so sums over the 45 lopsided weights can leave
        // the depth and test the wrapping. Each case takes the next seed.
        const auto src =
            randomVolume(12, 11, 9, c.depth, c.bits == 8 ? -128 : -3000, c.bits == 8 ? 127 : 3000, seed++);
        // Filtering is in place, so it runs on a copy and src keeps the input for the oracle.
        ZuMemoryVoxelBufferm v(*src);
        if (c.plane)
            ZuVoxelFilter::gaussian2D(v, 1.2);
        else
            ZuVoxelFilter::convolution(v, c.kernel);
        EXPECT_EQ(valuesOf(v), convolveOracle(*src, c.kernel, c.plane ? "plane" : "cube", c.bits)) << c.name;
    }
    // gaussian is the convolution with the kernel it makes.
    const auto src = randomVolume(9, 9, 9, Depth::BP16, 0, 4000, 20);
    ZuMemoryVoxelBufferm a(*src), b(*src);
    ZuVoxelFilter::gaussian(a, 1, 1, 1);
    ZuVoxelFilter::convolution(b, ZuVoxelFilter::mkGaussianFilter(1, 1, 1));
    EXPECT_EQ(valuesOf(a), valuesOf(b));
    // Sigma 1 reaches two voxels each way, so the layer z = 1 still belongs to the zeroed border.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(a.getValue(x, y, 1), 0);
}

TEST(VoxelSmoothing, RoundingWordsDiffer) {
    // -4 times the in-plane centre weight 1/(2π) is about -0.64: half up
    // then truncated gives 0, halves to even give -1.
    ZuMemoryVoxelBufferm a(7, 7, 1, Depth::BP16), b(7, 7, 1, Depth::BP16);
    // The only non-zero voxel sits in the middle, so the result there is the centre weight times
    // -4, with no share from neighbours.
    a.setValue(3, 3, 0, -4);
    b.setValue(3, 3, 0, -4);
    ZuVoxelFilter::gaussian2D(a, 1);
    // The kernel is one layer thick in z, so the single slice has no z border and its centre is
    // not zeroed.
    ZuVoxelFilter::convolution(b, ZuVoxelFilter::mkGaussianFilter(1, 1, -1));
    EXPECT_EQ(a.getValue(3, 3, 0), 0);
    EXPECT_EQ(b.getValue(3, 3, 0), -1);
}

// Inputs start at 1, so no voxel is 0 beforehand: an unchanged volume and a zeroed one cannot be
// mistaken for each other.
TEST(VoxelSmoothing, BadKernelsAndSmallImages) {
    auto v = randomVolume(6, 6, 6, Depth::BP16, 1, 100, 2);
    const auto before = valuesOf(*v);
    // Four voxels along x leave no middle one. The call must fail before it writes anything.
    const Kernel3 even(4, std::vector<std::vector<double>>(3, std::vector<double>(3, 0.1)));
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::convolution(*v, even); }), "jsem.IndexError");
    EXPECT_EQ(valuesOf(*v), before);
    // The middle part has two rows where the first has one. Only the acceptance of such a kernel
    // is checked, not the values it gives.
    const Kernel3 ragged{{{1.0}}, {{1.0}, {1.0}}, {{1.0}}};
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::convolution(*v, ragged); }), "ok");
    // Too small for the kernel: every voxel becomes 0.
    auto small = randomVolume(4, 9, 9, Depth::BP16, 1, 100, 3);
    // The kernel is five voxels wide and the image four, so no voxel has its whole neighbourhood
    // inside.
    ZuVoxelFilter::gaussian(*small, 1, 1, 1);
    for (int32_t value : valuesOf(*small))
        EXPECT_EQ(value, 0);
}

// Both functions return several volumes: index 0 holds the magnitude, or the edges left of it,
// index 1 the x derivative and index 2 the y derivative. Results at the border are 0.
TEST(VoxelSmoothing, GradientAndEdges) {
    // Central differences of 1 and 3 halve to 0.5 and 1.5: halves to even.
    ZuMemoryVoxelBufferm rise2(6, 5, 4, Depth::BP16), diff1(6, 5, 4, Depth::BP16),
        diff3(6, 5, 4, Depth::BP16);
    for (int32_t z = 0; z < 4; ++z)
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                rise2.setValue(x, y, z, 2 * x);
                // Integer division makes the stairs 0, 0, 1, 1, 2, 2, so the neighbours of x = 2
                // differ by 1.
                diff1.setValue(x, y, z, x / 2);
                // This gives 0, 1, 3, 4, 6, 7; around x = 2 the difference is 4 - 1 = 3.
                diff3.setValue(x, y, z, 3 * x / 2);
            }
    const auto edges = ZuVoxelFilter::extractEdges3D(rise2, 1);
    for (int32_t z = 1; z < 3; ++z)
        for (int32_t y = 1; y < 4; ++y)
            for (int32_t x = 1; x < 5; ++x) {
                // The slope of 2 is above the threshold of 1, yet the magnitude is the same all
                // along x, so no voxel stands out and no edge is kept.
                EXPECT_EQ(edges[0]->getValue(x, y, z), 0);
                EXPECT_EQ(edges[1]->getValue(x, y, z), 2);
                EXPECT_EQ(edges[2]->getValue(x, y, z), 0);
            }
    // A half of 0.5 goes to 0 and one of 1.5 goes to 2. Rounding half up would give 1 for the
    // first, and truncating would give 1 for the second.
    EXPECT_EQ(ZuVoxelFilter::gradient3D(diff1)[1]->getValue(2, 2, 2), 0);
    EXPECT_EQ(ZuVoxelFilter::gradient3D(diff3)[1]->getValue(2, 2, 2), 2);
    EXPECT_EQ(ZuVoxelFilter::gradient3D(diff3)[0]->getValue(2, 2, 2), 2);
    EXPECT_EQ(ZuVoxelFilter::gradient3D(diff3)[0]->getValue(0, 2, 2), 0);
    // Magnitudes 5, 6, 1 along x around the step: only the 6 is a strict
    // maximum; equal neighbours (a plain step) give none.
    const int32_t profile[] = {0, 0, 0, 0, 10, 12, 12, 12, 12};
    ZuMemoryVoxelBufferm step(9, 5, 5, Depth::BP16);
    for (int32_t z = 0; z < 5; ++z)
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 9; ++x)
                step.setValue(x, y, z, profile[x]);
    const auto e = ZuVoxelFilter::extractEdges3D(step, 1);
    // At x = 4 the derivative is (12 - 0) / 2 = 6, between 5 at x = 3 and 1 at x = 5.
    for (int32_t x = 1; x < 8; ++x)
        EXPECT_EQ(e[0]->getValue(x, 2, 2), x == 4 ? 6 : 0) << x;
    // A threshold of 7 is above the magnitude of 6, so even the maximum is dropped.
    EXPECT_EQ(ZuVoxelFilter::extractEdges3D(step, 7)[0]->getValue(4, 2, 2), 0);
}

// Compares single voxels with sums written out here. With values up to 50 a result can reach 600
// in size, which 32 bits hold without wrapping.
TEST(VoxelSmoothing, LaplaciansByHand) {
    auto v = randomVolume(5, 5, 5, Depth::BP32, -50, 50, 4);
    const auto l3 = ZuVoxelFilter::laplacian(*v);
    const auto l2 = ZuVoxelFilter::laplacianByEachSlice(*v);
    auto at = [&](int32_t x, int32_t y, int32_t z) { return v->getValue(x, y, z); };
    EXPECT_EQ(l3->getValue(2, 3, 1), at(1, 3, 1) + at(3, 3, 1) + at(2, 2, 1) + at(2, 4, 1) + at(2, 3, 0) +
                                         at(2, 3, 2) - 6 * at(2, 3, 1));
    // The first layer has no neighbour below it and is zeroed by the 3D form. The slice form uses
    // the four neighbours in the plane, so it gives a real value there and is 0 only at the x and
    // y borders.
    EXPECT_EQ(l3->getValue(2, 3, 0), 0);
    EXPECT_EQ(l2->getValue(2, 3, 0), at(1, 3, 0) + at(3, 3, 0) + at(2, 2, 0) + at(2, 4, 0) - 4 * at(2, 3, 0));
    EXPECT_EQ(l2->getValue(0, 3, 0), 0);
}

// scipy's median filter over a cube or ball footprint, the interior kept;
// the in-plane form cut to the image, the upper middle of an even count.
const char* kMedianOracle = R"(
import sys
import numpy as np
from scipy import ndimage
src = np.load(sys.argv[1]).astype(np.int64)
mode, r = sys.argv[2], int(sys.argv[3])
Z, Y, X = src.shape
out = np.zeros(src.shape, dtype=np.int64)
if mode == 'plane':
    for z in range(Z):
        for y in range(Y):
            for x in range(X):
                if r <= x < X - r and r <= y < Y - r:
                    w = np.sort(src[z, max(0, y - r):y + r + 1, max(0, x - r):x + r + 1].ravel())
                    out[z, y, x] = w[len(w) // 2]
else:
    d = np.arange(-r, r + 1)
    dz, dy, dx = np.meshgrid(d, d, d, indexing='ij')
    fp = np.ones(dz.shape, dtype=bool) if mode == 'cube' else (dx * dx + dy * dy + dz * dz <= r * r)
    m = ndimage.median_filter(src, footprint=fp, mode='constant')
    out[r:Z - r, r:Y - r, r:X - r] = m[r:Z - r, r:Y - r, r:X - r]
print(' '.join(str(int(v)) for v in out.ravel()))
)";

// The volume is written once, and each oracle call runs the script on that file with another shape
// and radius. The three unequal sizes would expose a mix-up of axes.
TEST(VoxelSmoothing, MediansEqualScipy) {
    const auto src = randomVolume(9, 8, 7, Depth::BP16, -500, 500, 30);
    testsupport::TempDir dir;
    testsupport::saveNpy(*src, dir.file("src.npy"));
    auto oracle = [&](const char* mode, int r) {
        return asInts(pythonNumbers(kMedianOracle, {dir.file("src.npy"), mode, std::to_string(r)}));
    };
    EXPECT_EQ(valuesOf(*ZuVoxelFilter::median(*src, 1)), oracle("cube", 1));
    EXPECT_EQ(valuesOf(*ZuVoxelFilter::median(*src, 2)), oracle("cube", 2));
    // At radius 2 the ball holds 33 voxels against 125 in the cube, so the two shapes need
    // separate oracles.
    EXPECT_EQ(valuesOf(*ZuVoxelFilter::medianBall(*src, 2)), oracle("ball", 2));
    // At radius 0 each voxel is its own neighbourhood and there is no border to zero, so the
    // result equals the input.
    EXPECT_EQ(valuesOf(*ZuVoxelFilter::median(*src, 0)), valuesOf(*src));
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::median(*src, -1); }), "jsem.NegativeSize");
    EXPECT_EQ(testsupport::outcome([&] { ZuVoxelFilter::medianBall(*src, -2); }), "jsem.NegativeSize");
    // median2D takes the volume by shared pointer, unlike the other medians, which take a
    // reference.
    std::shared_ptr<ZuVoxels> v = src;
    EXPECT_EQ(valuesOf(*ZuVoxelFilter::median2D(v, 2)), oracle("plane", 2));
    // This compares pointers, not voxels: radius 0 hands back the very volume it was given.
    EXPECT_EQ(ZuVoxelFilter::median2D(v, 0), v);
    // A box reaching past the image collects fewer values: four here, of
    // which the upper middle is taken.
    ZuMemoryVoxelBufferm four(2, 2, 1, Depth::BP16);
    four.setValue(0, 0, 0, 1);
    four.setValue(1, 0, 0, 2);
    four.setValue(0, 1, 0, 3);
    four.setValue(1, 1, 0, 4);
    // The box runs from (-1, -1, 0) to (2, 2, 0), one voxel beyond the slice on each side, so the
    // corner voxel is filtered too. Its sorted values are 1, 2, 3, 4, and index 4 / 2 = 2 picks
    // the 3.
    const auto m =
        ZuVoxelFilter::median2D(std::make_shared<ZuMemoryVoxelBufferm>(four), 1, -1, -1, 0, 2, 2, 0);
    EXPECT_EQ(m->getValue(0, 0, 0), 3);
}

TEST(VoxelSmoothing, TypedLoopsEqualPerVoxelPath) {
    const Depth depths[] = {Depth::BP8, Depth::BP16, Depth::BP32};
    for (Depth d : depths) {
        const auto src = randomVolume(10, 9, 8, d, -100, 100, 40);
        const ZuFreeVoxels view(src);
        // For filters that change their argument: each path gets its own copy of src, since a
        // shared one would be filtered twice.
        auto inPlace = [&](const char* name, const std::function<void(ZuVoxels&)>& op) {
            ZuMemoryVoxelBufferm fast(*src);
            auto slow = std::make_shared<ZuMemoryVoxelBufferm>(*src);
            // The view writes through to slow, which is why the comparison reads slow and not the
            // view.
            ZuFreeVoxels slowView(slow);
            op(fast);
            op(slowView);
            EXPECT_EQ(valuesOf(fast), valuesOf(*slow)) << name << " " << toString(d);
        };
        inPlace("gaussian", [](ZuVoxels& v) { ZuVoxelFilter::gaussian(v, 1, 0.7, 0.6); });
        inPlace("gaussian2D", [](ZuVoxels& v) { ZuVoxelFilter::gaussian2D(v, 1); });
        // For filters that return new volumes: both paths can read the same source, and op
        // flattens the result to plain values for comparison.
        auto made = [&](const char* name,
                        const std::function<std::vector<int32_t>(const ZuConstVoxels&)>& op) {
            EXPECT_EQ(op(*src), op(view)) << name << " " << toString(d);
        };
        made("median", [](const ZuConstVoxels& s) { return valuesOf(*ZuVoxelFilter::median(s, 1)); });
        made("medianBall", [](const ZuConstVoxels& s) { return valuesOf(*ZuVoxelFilter::medianBall(s, 2)); });
        made("laplacian", [](const ZuConstVoxels& s) { return valuesOf(*ZuVoxelFilter::laplacian(s)); });
        made("slices",
             [](const ZuConstVoxels& s) { return valuesOf(*ZuVoxelFilter::laplacianByEachSlice(s)); });
        made("gradient", [](const ZuConstVoxels& s) {
            std::vector<int32_t> all;
            // The values of all returned volumes are joined in order, so a difference in a
            // derivative shows as well as one in the edges.
            for (const auto& g : ZuVoxelFilter::extractEdges3D(s, 3)) {
                const auto v = valuesOf(*g);
                all.insert(all.end(), v.begin(), v.end());
            }
            return all;
        });
    }
}

} // namespace

namespace {

// Counts the stars the progress bar prints, by putting a string stream in place of the debug
// printer, and compares them with a bar that was stepped to its end.
TEST(VoxelSmoothing, MedianProgressStopsShortOfTheEnd) {
    using zupkg::fund::debug::ZuDebug;
    const auto src = volumetest::randomVolume(6, 6, 6, volumetest::Depth::BP16, 0, 9, 70);
    auto stars = [&](int32_t r, bool ball) {
        auto sink = std::make_shared<jsem::StringPrintStream>();
        // The printer is shared by the whole program, so the old one is kept and put back after
        // the filter has run. Otherwise later output would land in this sink.
        const auto saved = ZuDebug::getPrinter();
        ZuDebug::setPrinter(sink);
        if (ball)
            ZuVoxelFilter::medianBall(*src, r);
        else
            ZuVoxelFilter::median(*src, r);
        ZuDebug::setPrinter(saved);
        const std::string text = sink->text();
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the heading line.
        EXPECT_EQ(text.rfind("メディアン計算中\n", 0), 0u) << text;
        return std::count(text.begin(), text.end(), '*');
    };
    // Every voxel steps the bar at r = 0; only the 4^3 interior ones at r = 1.
    auto full = std::make_shared<jsem::StringPrintStream>();
    {
        const auto saved = ZuDebug::getPrinter();
        ZuDebug::setPrinter(full);
        // The reference bar has the same heading and one step for each of the 6 · 6 · 6 = 216
        // voxels, so its star count is that of a complete run.
        zupkg::fund::debug::ZuProgressBar bar(216, std::string("メディアン計算中"));
        for (int i = 0; i < 216; ++i)
            bar.inc();
        bar.finish();
        ZuDebug::setPrinter(saved);
    }
    const auto fullText = full->text();
    const auto fullStars = std::count(fullText.begin(), fullText.end(), '*');
    EXPECT_EQ(stars(0, false), fullStars);
    // At r = 1 only 64 of the 216 steps are taken, so the bar ends early.
    EXPECT_LT(stars(1, false), fullStars);
    EXPECT_LT(stars(1, true), fullStars);
    // The lower bound makes sure that the ball form steps the bar at all; without it, a bar that
    // never moved would pass the check above.
    EXPECT_GT(stars(1, true), 0);
}

} // namespace
