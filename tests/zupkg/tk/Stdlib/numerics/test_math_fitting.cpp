// Plane and line fitting, rectangle corners and eigen-space vectors; the
// plane normal against numpy's SVD on noisy planar clouds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "support/NumpyOracle.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Random48.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"

using zupkg::fund::mmatrix::ZuMMatrixException;
using zupkg::fund::mmatrix::ZuMVectorImpl;
using zupkg::fund::oline3::ZuSimpleObjLine;
using zupkg::tk::Stdlib::ZuMath;

namespace {

// The dimension is taken from each point's own length, so a list can mix dimensions; the plane
// test uses that to provoke the size error.
std::shared_ptr<ZuSimpleObjLine> pointsOf(const std::vector<std::vector<double>>& points) {
    auto list = std::make_shared<ZuSimpleObjLine>();
    for (const auto& p : points)
        list->add(std::make_shared<ZuMVectorImpl>(static_cast<int32_t>(p.size()), p));
    return list;
}

} // namespace

TEST(ZuMathFitting, PlaneOfFourPoints) {
    // The first result is the centre of the points, (0.5, 0.5, 1), and the second the normal of
    // the plane z = 1.
    const auto fit = ZuMath::fitPlane(*pointsOf({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}));
    EXPECT_EQ(fit[0]->getValue(0), 0.5);
    EXPECT_EQ(fit[0]->getValue(1), 0.5);
    EXPECT_EQ(fit[0]->getValue(2), 1.0);
    ASSERT_TRUE(fit[1]);
    // A plane has two opposite unit normals and either is a valid answer, so only the magnitude of
    // z counts.
    EXPECT_NEAR(std::abs(fit[1]->getValue(2)), 1.0, 1e-6);
    // The second point has two coordinates where the first has three.
    EXPECT_THROW(ZuMath::fitPlane(*pointsOf({{0, 0, 1}, {1, 0}})), ZuMMatrixException);
}

TEST(ZuMathFitting, PlaneNormalMatchesNumpySvd) {
    jsem::Random48 random(9);
    constexpr int kClouds = 20, kPoints = 50;
    std::vector<double> input;
    std::vector<std::shared_ptr<const zupkg::fund::mmatrix::ZuConstMVector>> normals;
    for (int c = 0; c < kClouds; ++c) {
        double n[3] = {random.nextGaussian(), random.nextGaussian(), random.nextGaussian()};
        // u is perpendicular to n, as n[0] * n[1] - n[1] * n[0] = 0, and w is the cross product of
        // n and u. Together they span the plane whose normal is n.
        double u[3] = {n[1], -n[0], 0};
        double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        std::vector<std::vector<double>> cloud;
        for (int p = 0; p < kPoints; ++p) {
            const double a = random.nextDouble() * 4 - 2, b = random.nextDouble() * 4 - 2;
            // The offset along n is small against a and b, which range from -2 to 2. This keeps
            // the normal the direction of least spread.
            const double h = 0.01 * random.nextGaussian();
            // The 1 added to each coordinate moves the cloud off the origin, so a fit that forgot
            // to subtract the centre would fail. The rounding to float comes before both uses,
            // which gives numpy the same points.
            std::vector<double> q(3);
            for (int k = 0; k < 3; ++k)
                q[static_cast<size_t>(k)] = static_cast<float>(1 + a * u[k] + b * w[k] + h * n[k]);
            input.insert(input.end(), q.begin(), q.end());
            cloud.push_back(q);
        }
        normals.push_back(ZuMath::fitPlane(*pointsOf(cloud))[1]);
    }
    // Singular values come in descending order, so the last row of the third factor is the
    // direction of least spread. The cloud must be centred first, or the row would describe a
    // plane through the origin.
    const std::vector<double> expected = testsupport::runOracle(R"(
import sys, numpy as np
v = np.loadtxt(sys.argv[1]).reshape(-1, 50, 3)
for cloud in v:
    print(*np.linalg.svd(cloud - cloud.mean(axis=0))[2][2])
)",
                                                                  input);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kClouds * 3));
    for (int c = 0; c < kClouds; ++c) {
        const double* e = &expected[static_cast<size_t>(c * 3)];
        const auto& n = *normals[static_cast<size_t>(c)];
        // For two unit vectors the product is 1 or -1 exactly when they are parallel. The sign is
        // dropped because either side of the plane may be returned.
        const double dot = n.getValue(0) * e[0] + n.getValue(1) * e[1] + n.getValue(2) * e[2];
        EXPECT_NEAR(std::abs(dot), 1.0, 1e-5) << c;
    }
}

TEST(ZuMathFitting, Lines) {
    // The first two entries are the mean point, here (1, 1), and the third is the angle of the
    // line.
    const auto diagonal = ZuMath::lineFitting2({{0, 0}, {1, 1}, {2, 2}});
    EXPECT_EQ(diagonal[0], 1.0);
    EXPECT_EQ(diagonal[1], 1.0);
    EXPECT_DOUBLE_EQ(diagonal[2], std::numbers::pi / 4);
    const auto flat = ZuMath::lineFitting2({{0, 0}, {1, 0}, {2, 0}});
    EXPECT_EQ(flat[2], 0.0);
    // Across and along the line for points on the x axis.
    EXPECT_EQ(flat[3], 0.0);
    // The mean of the squared distances from the centre at x = 1: (1 + 0 + 1) / 3. The divisor is
    // the number of points, not one less.
    EXPECT_DOUBLE_EQ(flat[4], 2.0 / 3);
    // No points are not refused: the result consists of NaN throughout, so a caller has to test
    // for it.
    for (double v : ZuMath::lineFitting2({}))
        EXPECT_TRUE(std::isnan(v));
    EXPECT_THROW(ZuMath::lineFitting2({{1}}), jsem::IndexError);
}

TEST(ZuMathFitting, RectangleCorners) {
    const auto four = pointsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // With exactly four points each one is a corner, in the order given.
    EXPECT_EQ(ZuMath::getRectangleConers(*four, 10), (std::array<int32_t, 4>{0, 1, 2, 3}));

    // The outline of a 4 x 2 rectangle walked from a corner, 12 points.
    std::vector<std::vector<double>> outline;
    // The loops leave out the end of each side, because the next side starts there. Indices 0 to 3
    // are the bottom, 4 and 5 the right side, 6 to 9 the top, 10 and 11 the left side.
    for (int x = 0; x < 4; ++x)
        outline.push_back({double(x), 0, 0});
    for (int y = 0; y < 2; ++y)
        outline.push_back({4, double(y), 0});
    for (int x = 4; x > 0; --x)
        outline.push_back({double(x), 2, 0});
    for (int y = 2; y > 0; --y)
        outline.push_back({0, double(y), 0});
    const auto rect = pointsOf(outline);
    // With 0 as the second argument the result is evenly spaced along the outline, 12 / 4 = 3
    // points apart, although 3 and 9 are not corners.
    EXPECT_EQ(ZuMath::getRectangleConers(*rect, 0), (std::array<int32_t, 4>{0, 3, 6, 9}));
    const auto c = ZuMath::getRectangleConers(*rect, 20);
    // With 20 the indices have moved to the true corners: (0, 0), (4, 0), (4, 2) and (0, 2).
    EXPECT_EQ(c, (std::array<int32_t, 4>{0, 4, 6, 10}));
}

TEST(ZuMathFitting, VectorOnEigenSpace) {
    // 0.1 has no exact float value, so the exact comparison below would reveal a copy made in
    // single precision.
    ZuMVectorImpl mean(2, {0.1, 1});
    ZuSimpleObjLine empty;
    const auto copy = ZuMath::getVectorOnEigenSpace(mean, empty, {});
    EXPECT_NE(copy.get(), &mean);
    EXPECT_EQ(copy->getValues(), mean.getValues());

    ZuSimpleObjLine axes;
    axes.add(std::make_shared<ZuMVectorImpl>(2, std::vector<double>{1, 0}));
    axes.add(std::make_shared<ZuMVectorImpl>(2, std::vector<double>{0, 1}));
    // The mean plus each axis times its coefficient: (0, 0) + 3 * (1, 0) - 2 * (0, 1) = (3, -2).
    EXPECT_EQ(ZuMath::getVectorOnEigenSpace(ZuMVectorImpl(2), axes, {3, -2})->getValues(),
              (std::vector<double>{3, -2}));
    // Two axes need two coefficients; one is too few.
    EXPECT_THROW(ZuMath::getVectorOnEigenSpace(mean, axes, {1}), jsem::IndexError);
    // Three coefficients are passed for the three entries, so the failure comes from the null axis
    // and not from a missing number.
    axes.add(nullptr);
    EXPECT_THROW(ZuMath::getVectorOnEigenSpace(mean, axes, {1, 2, 3}), jsem::NullReference);
    // An axis of three elements cannot be added to a mean of two.
    ZuSimpleObjLine wrong;
    wrong.add(std::make_shared<ZuMVectorImpl>(3));
    EXPECT_THROW(ZuMath::getVectorOnEigenSpace(mean, wrong, {1}), ZuMMatrixException);
}
