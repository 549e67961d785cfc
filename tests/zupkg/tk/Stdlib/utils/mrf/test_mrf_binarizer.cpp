// The MRF binariser framework with a test binariser: the energy, its full
// gradient against central differences, the symmetric second derivatives,
// neighbours that never wrap, and a minimisation that separates two levels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "jsem/Random48.hpp"
#include "support/DebugSupport.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/tk/Stdlib/ZuAbstMRFBinarizer.hpp"
#include "zupkg/tk/optSearcher3/ZuConjugateGradientMethod.hpp"

using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::mmatrix::ZuMMatrixImpl;
using zupkg::fund::mmatrix::ZuMVectorImpl;
using zupkg::tk::Stdlib::ZuAbstMRFBinarizer;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// g = (v - 255 label)^2 / 10^4 and the Potts pair cost, unless given others;
// every pair asked for is recorded.
class TestBinarizer : public ZuAbstMRFBinarizer {
public:
    using G = std::function<double(int32_t, int32_t)>;
    using H = std::function<double(int32_t, int32_t, int32_t, int32_t)>;

    // Empty g or h leaves the built-in cost in force, so a test can replace one and keep the
    // other. The base class is initialised before the members, so it receives v while v still
    // holds the image; the move into image comes after that.
    TestBinarizer(std::shared_ptr<const ZuMappedImage> v, double alpha, double beta, double gamma, G g = {},
                  H h = {})
        : ZuAbstMRFBinarizer(v, alpha, beta, gamma), image(std::move(v)), g_(std::move(g)), h_(std::move(h)) {
    }

    // Index i runs fastest in x, then y, then z, and is split back into coordinates here. A voxel
    // of 205 costs (205 - 255)^2 / 10^4 = 0.25 under label 1 and 4.2025 under label 0, so bright
    // voxels lean to label 1.
    double g(int32_t i, int32_t label) const override {
        if (g_) return g_(i, label);
        const int32_t xs = image->xsize(), ys = image->ysize();
        const double v = image->getValue(i % xs, (i / xs) % ys, i / (xs * ys));
        return (v - 255.0 * label) * (v - 255.0 * label) / 1e4;
    }
    // The pair is noted before the cost is chosen, so tests with their own h are recorded too. The
    // order (i, j) is kept, while repeated requests for the same pair and other labels collapse in
    // the set.
    double h(int32_t i, int32_t j, int32_t a, int32_t b) const override {
        pairs.insert({i, j});
        if (h_) return h_(i, j, a, b);
        return a == b ? 0.0 : 1.0;
    }

    std::shared_ptr<const ZuMappedImage> image;
    // Mutable because h is const and still has to record. It grows over calls until a test clears
    // it.
    mutable std::set<std::pair<int32_t, int32_t>> pairs;

private:
    G g_;
    H h_;
};

// The seed fixes the content, so a failing case can be repeated. Values run from 0 to 255 although
// the depth is 16 bits.
std::shared_ptr<ZuMappedImage> randomVolume(int32_t xs, int32_t ys, int32_t zs, uint64_t seed) {
    auto v = std::make_shared<ZuMappedImage>(xs, ys, zs, Depth::BP16);
    jsem::Random48 r(static_cast<int64_t>(seed));
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                v->setValue(x, y, z, r.nextInt(256));
    return v;
}

// A point on a grid that single precision holds exactly, inside [0.2, 0.8].
ZuMVectorImpl randomPoint(int32_t n, uint64_t seed) {
    ZuMVectorImpl x(n);
    jsem::Random48 r(static_cast<int64_t>(seed));
    // The raw value lies between 0.2 and 0.799 and is rounded to a multiple of 1/1024: 0.2 * 1024
    // = 204.8 becomes 205/1024. That leaves room to step up and down without coming near 0 or 1.
    for (int32_t i = 0; i < n; ++i)
        x.setValue(i, std::round((0.2 + r.nextInt(600) / 1000.0) * 1024) / 1024);
    return x;
}

// An asymmetric pair cost, so that h01 and h10 differ.
double skewed(int32_t i, int32_t j, int32_t a, int32_t b) {
    // With the labels swapped the cost changes from 0.7 to 0.3, plus a small offset that depends
    // on the order of i and j. The offset cancels in h00 - h01 - h10 + h11 = -0.5 - 0.7 - 0.3 +
    // 2.1 = 0.6, the mixed second difference.
    return 0.3 * a + 0.7 * b + 1.1 * a * b + 0.01 * ((i + 2 * j) % 5) - 0.5 * (1 - a) * (1 - b);
}

} // namespace

TEST(ZuAbstMRFBinarizer, SingleVoxel) {
    auto v = std::make_shared<ZuMappedImage>(1, 1, 1, Depth::BP8);
    TestBinarizer b(v, 1.0, 3.0, 0.1, [](int32_t, int32_t label) { return label == 0 ? 0.0 : 1.0; });
    ZuMVectorImpl x(1);
    x.setValue(0, 0.5);
    // Halfway between labels the data term is the mean of the costs 0 and 1, and the gamma term
    // adds 0.1 * 2 ln 2, about 0.1386.
    EXPECT_NEAR(b.f(x), 0.5 + 0.1 * 2 * std::log(2.0), 1e-12);
    ZuMVectorImpl grad(1);
    EXPECT_EQ(b.df(x, grad), &grad);
    // At 0.5 the gamma term is at its flat point, so the slope is just the cost of label 1 minus
    // that of label 0.
    EXPECT_NEAR(grad.getValue(0), 1.0, 1e-12);
    // A lone voxel has no neighbours, so h is not called even though beta is 3.
    EXPECT_TRUE(b.pairs.empty());

    // Outside the open domain: infinite energy and an infinite gradient.
    for (double edge : {0.0, 1.0, 0.000001, 0.999999}) {
        // The values 0.000001 and 0.999999 are refused as well, so the accepted range stops short
        // of 0 and 1 by at least that much.
        x.setValue(0, edge);
        EXPECT_EQ(b.f(x), INFINITY) << edge;
    }
    // The loop left 0.999999 in x, so the point is set again before the gradient is taken. The
    // check accepts an infinity of either sign.
    x.setValue(0, 0.0);
    b.df(x, grad);
    EXPECT_TRUE(std::isinf(grad.getValue(0)));
    // Empty points.
    ZuMVectorImpl none(0);
    EXPECT_EQ(b.f(none), 0.0);
}

TEST(ZuAbstMRFBinarizer, GradientIsTheCentralDifferenceOfTheEnergy) {
    // The shapes matter: 3x1x1 has neighbours along x alone, while the others have them along all
    // three axes. The skewed cases would expose a gradient that mixes up h01 and h10, which Potts
    // costs cannot.
    struct Case {
        const char* name;
        int32_t xs, ys, zs;
        bool skewedPairs;
        double alpha, beta, gamma;
    } cases[] = {
        {"Potts 4x3x2", 4, 3, 2, false, 1.0, 0.8, 0.05},
        {"skewed 4x3x2", 4, 3, 2, true, 0.5, 1.3, 0.02},
        {"skewed 3x1x1", 3, 1, 1, true, 1.0, 2.0, 0.05},
        {"skewed 2x2x3", 2, 2, 3, true, 1.0, 0.7, 0.05},
    };
    for (const Case& c : cases) {
        for (uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            auto v = randomVolume(c.xs, c.ys, c.zs, seed);
            TestBinarizer b(v, c.alpha, c.beta, c.gamma, {},
                            c.skewedPairs ? TestBinarizer::H(skewed) : TestBinarizer::H());
            const int32_t n = c.xs * c.ys * c.zs;
            ZuMVectorImpl x = randomPoint(n, seed + 100);
            ZuMVectorImpl grad(n);
            b.df(x, grad);
            // This is 2^-14. Added to a multiple of 1/1024 it still fits single precision exactly,
            // so the point moves by the intended amount.
            const double step = 1.0 / 16384;
            for (int32_t i = 0; i < n; ++i) {
                ZuMVectorImpl up(x), down(x);
                up.setValue(i, x.getValue(i) + step);
                down.setValue(i, x.getValue(i) - step);
                // The divisor is the distance between the stored coordinates rather than 2 * step,
                // so it stays right even if storing a coordinate rounds it.
                const double numeric = (b.f(up) - b.f(down)) / (up.getValue(i) - down.getValue(i));
                // The tolerance is absolute for slopes up to 1 and relative above that, since
                // larger gradients carry larger rounding errors.
                EXPECT_NEAR(grad.getValue(i), numeric, 1e-6 * std::max(1.0, std::abs(numeric))) << i;
            }
        }
    }
}

TEST(ZuAbstMRFBinarizer, NeighboursNeverWrapAcrossRowsOrSlices) {
    // 3 x 2 x 2: voxel i = x + 3 (y + 2 z).
    auto v = randomVolume(3, 2, 2, 5);
    TestBinarizer b(v, 1.0, 1.0, 0.1);
    // Twenty pairs: 8 along x, 6 along y and 6 along z, the lower index first. Comparing whole
    // sets also catches a pair asked for in reverse, such as (1, 0).
    const std::set<std::pair<int32_t, int32_t>> expected = {
        {0, 1}, {1, 2}, {3, 4}, {4, 5}, {6, 7},  {7, 8},  {9, 10}, {10, 11}, // x
        {0, 3}, {1, 4}, {2, 5}, {6, 9}, {7, 10}, {8, 11},                    // y
        {0, 6}, {1, 7}, {2, 8}, {3, 9}, {4, 10}, {5, 11},                    // z
    };
    ZuMVectorImpl x = randomPoint(12, 9);
    b.f(x);
    EXPECT_EQ(b.pairs, expected);
    // Without this the pairs left by f would hide any that df fails to ask for.
    b.pairs.clear();
    ZuMVectorImpl grad(12);
    b.df(x, grad);
    EXPECT_EQ(b.pairs, expected);

    ZuAbstMRFBinarizer::ZuAMRFBMtx m(b);
    b.d2f(x, m);
    // The right end of row 0 and the start of row 1; the bottom row of slice 0 and slice 1's top.
    EXPECT_EQ(m.getValue(2, 3), 0.0);
    EXPECT_EQ(m.getValue(5, 6), 0.0);
    // With beta 1 and Potts costs the mixed derivative is h00 - h01 - h10 + h11 = -2.
    EXPECT_EQ(m.getValue(0, 1), 1.0 * (0 - 1 - 1 + 0));
    EXPECT_EQ(m.getValue(0, 6), -2.0);
    // Voxels 0 and 4 touch only diagonally, at (0, 0) and (1, 1), and diagonals are not
    // neighbours.
    EXPECT_EQ(m.getValue(0, 4), 0.0);
}

TEST(ZuAbstMRFBinarizer, SecondDerivativesAreSymmetricAndMatchTheGradient) {
    auto v = randomVolume(4, 3, 2, 11);
    TestBinarizer b(v, 1.0, 1.5, 0.2, {}, skewed);
    const int32_t n = 24;
    ZuMVectorImpl x = randomPoint(n, 12);
    ZuAbstMRFBinarizer::ZuAMRFBMtx m(b);
    EXPECT_EQ(b.d2f(x, m), &m);
    // The matrix reports size 0 by 0 although its elements can be read for indices up to n - 1, so
    // callers cannot take the bounds from it.
    EXPECT_EQ(m.isize(), 0);
    EXPECT_EQ(m.jsize(), 0);
    // The gradient comes back in single precision: a wider step keeps its
    // rounding out of the difference (the pair terms are bilinear, exact).
    const double step = 1.0 / 128;
    // Two gradients, one either side of x in coordinate j, give a whole column j of the matrix to
    // compare.
    for (int32_t j = 0; j < n; ++j) {
        ZuMVectorImpl up(x), down(x), gUp(n), gDown(n);
        up.setValue(j, x.getValue(j) + step);
        down.setValue(j, x.getValue(j) - step);
        b.df(up, gUp);
        b.df(down, gDown);
        for (int32_t i = 0; i < n; ++i) {
            // Symmetry is tested exactly, with no tolerance, although the pair cost itself is not
            // symmetric.
            EXPECT_EQ(m.getValue(i, j), m.getValue(j, i)) << i << " " << j;
            const double numeric =
                (gUp.getValue(i) - gDown.getValue(i)) / (up.getValue(j) - down.getValue(j));
            EXPECT_NEAR(m.getValue(i, j), numeric, 1e-2 * std::max(1.0, std::abs(numeric))) << i << " " << j;
        }
    }
    // gamma * 8 at 0.5.
    ZuMVectorImpl half(n);
    for (int32_t i = 0; i < n; ++i)
        half.setValue(i, 0.5);
    b.d2f(half, m);
    // The data term is linear in x and the pair term is linear in x[i] taken alone, so the
    // diagonal holds just the gamma term: 0.2 * 8 = 1.6. The second d2f call has replaced the
    // earlier contents of m.
    EXPECT_DOUBLE_EQ(m.getValue(3, 3), 0.2 * 8);
    EXPECT_EQ(testsupport::outcome([&] { m.getValue(0, n); }), "jsem.IndexError");

    ZuMMatrixImpl plain(n, n);
    EXPECT_EQ(testsupport::outcome([&] { b.d2f(x, plain); }), "jsem.TypeMismatch");
    // Setting an element is refused through the failure convention.
    const int32_t saved = zupkg::fund::debug::ZuDebug::exceptionTreater();
    zupkg::fund::debug::ZuDebug::selectExceptionTreater(zupkg::fund::debug::ZuDebug::ET_WRAPPING);
    EXPECT_EQ(testsupport::outcome([&] { m.setValue(0, 0, 1.0); }), "zupkg.fund.debug.ZuExceptionWrapper");
    zupkg::fund::debug::ZuDebug::selectExceptionTreater(saved);
    // The refused write has left the element as it was.
    EXPECT_DOUBLE_EQ(m.getValue(3, 3), 0.2 * 8);
}

TEST(ZuAbstMRFBinarizer, StartSeparatesANoisyTwoLevelImage) {
    auto v = std::make_shared<ZuMappedImage>(8, 6, 1, Depth::BP16);
    jsem::Random48 r(3);
    // The left half holds 20 to 80 and the right half 175 to 235. Even a voxel of 80 costs 0.64
    // under label 0 against 3.0625 under label 1, a gap that four neighbours at 0.3 each, 1.2 in
    // all, cannot close.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            v->setValue(x, y, 0, (x < 4 ? 50 : 205) + r.nextInt(61) - 30);
    TestBinarizer b(v, 1.0, 0.3, 0.01);
    zupkg::tk::optSearcher3::ZuConjugateGradientMethod cg(
        200, zupkg::tk::optSearcher3::ZuConjugateGradientMethod::ALPHA_Polak_Ribiere_Polyak, 1e-6);
    // Created before start so that the line with the counters is captured.
    testsupport::QuietDebug debug;
    const auto p = ZuAbstMRFBinarizer::start(b, cg);
    ASSERT_EQ(p->depth(), Depth::BP32);
    const auto percent = ZuAbstMRFBinarizer::f2i(*p, Depth::BP8, 100);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const double q = p->getDoubleValue(x, y, 0);
            EXPECT_EQ(x < 4, q < 0.5) << x << " " << y << " " << q;
            EXPECT_EQ(percent->getValue(x, y, 0), std::nearbyint(static_cast<float>(q) * 100.0));
        }
    // The counters are read after the run, so the expected text holds whatever earlier runs have
    // added to them.
    const std::string line = "(n_f, n_df) = (" + std::to_string(ZuAbstMRFBinarizer::n_f) + ", " +
                             std::to_string(ZuAbstMRFBinarizer::n_df) + ")\n";
    EXPECT_EQ(debug.text(), line);

    // The counters run on across runs.
    const int64_t before = ZuAbstMRFBinarizer::n_f;
    ZuAbstMRFBinarizer::start(b, cg);
    EXPECT_GT(ZuAbstMRFBinarizer::n_f, before);
    EXPECT_NE(debug.text().find("(n_f, n_df) = (" + std::to_string(ZuAbstMRFBinarizer::n_f) + ", "),
              std::string::npos);
}

TEST(ZuAbstMRFBinarizer, F2iRoundsHalvesToEven) {
    ZuMappedImage p(4, 1, 1, Depth::BP32);
    // Times 4 these give 0.5, 1.5, 2 and -2.5, exact in binary, so the ties are real ones.
    // Rounding halves away from zero would give 1, 2, 2 and -3 instead.
    const float values[] = {0.125f, 0.375f, 0.5f, -0.625f};
    for (int32_t x = 0; x < 4; ++x)
        p.setDoubleValue(x, 0, 0, values[x]);
    const auto out = ZuAbstMRFBinarizer::f2i(p, Depth::BP16, 4);
    const int32_t expected[] = {0, 2, 2, -2};
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(out->getValue(x, 0, 0), expected[x]) << x;
}
