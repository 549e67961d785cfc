// Vector and geometry helpers: angles, cross products, feet, distances,
// intersections, triangles and spherical angles; the per-thread results;
// the foot on a triangle's plane against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "support/NumpyOracle.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Random48.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"
#include "zupkg/tk/Stdlib/ZuMathException.hpp"

using zupkg::fund::mmatrix::ZuMMatrixException;
using zupkg::fund::mmatrix::ZuMVectorImpl;
using zupkg::tk::Stdlib::ZuMath;
using zupkg::tk::Stdlib::ZuMathException;
using Array = std::vector<double>;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();

ZuMVectorImpl vec(double x, double y, double z) {
    return ZuMVectorImpl(3, {x, y, z});
}

} // namespace

TEST(ZuMathGeometry, ArraysAndSingleValues) {
    Array out(3);
    EXPECT_EQ(ZuMath::add({1, 2, 3}, {4, 5, 6}, out), (Array{5, 7, 9}));
    EXPECT_EQ(ZuMath::sub({1, 2, 3}, {4, 5, 6}, out), (Array{-3, -3, -3}));
    // The midpoint of the two arrays, element by element: (1 + 3) / 2 = 2.
    EXPECT_EQ(ZuMath::center({1, 2, 3}, {3, 4, 5}, out), (Array{2, 3, 4}));
    EXPECT_EQ(ZuMath::inpr({1, 2, 3}, {4, 5, 6}), 32.0);
    // An empty sum is 0 and not an error.
    EXPECT_EQ(ZuMath::inpr({}, {}), 0.0);
    EXPECT_EQ(ZuMath::length({3, 4}), 5.0);
    // With two arrays the length is the distance between them: the difference is (3, 4), hence 5.
    EXPECT_EQ(ZuMath::length({1, 1}, {4, 5}), 5.0);
    EXPECT_EQ(ZuMath::length3(1, 2, 2), 3.0);
    // With a single argument the product is the square.
    EXPECT_EQ(ZuMath::mul(-3.0), 9.0);
    EXPECT_DOUBLE_EQ(ZuMath::d2r(180), kPi);
    EXPECT_DOUBLE_EQ(ZuMath::r2d(kPi / 2), 90.0);

    // A short second array fails after the elements before it were written.
    Array partial{0, 0, 0};
    EXPECT_THROW(ZuMath::add({1, 2, 3}, {1, 1}, partial), jsem::IndexError);
    EXPECT_EQ(partial, (Array{2, 3, 0}));
    // The target's length matters as well: one element cannot hold two results.
    Array shortOut(1);
    EXPECT_THROW(ZuMath::sub({1, 2}, {1, 2}, shortOut), jsem::IndexError);
}

TEST(ZuMathGeometry, MaxAndMinFollowThePlatform) {
    // Without arguments each function returns the value that any other would replace: minus
    // infinity for the maximum, plus infinity for the minimum, and the ends of the 32-bit range
    // for the integer forms.
    EXPECT_EQ(ZuMath::max(), -kInf);
    EXPECT_EQ(ZuMath::min(), kInf);
    EXPECT_EQ(ZuMath::mini(), 2147483647);
    EXPECT_EQ(ZuMath::maxi(), -2147483647 - 1);
    EXPECT_EQ(ZuMath::max(1.0, 5.0, -2.0, 3.0), 5.0);
    EXPECT_EQ(ZuMath::min(1.0, 5.0, -2.0), -2.0);
    // One NaN makes the whole result NaN, even with ordinary numbers after it.
    EXPECT_TRUE(std::isnan(ZuMath::max(1.0, std::nan(""), 3.0)));
    // The two zeros compare equal, so only the sign bit can show that -0.0 ranks below 0.0.
    EXPECT_TRUE(std::signbit(ZuMath::min(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(ZuMath::max(-0.0, 0.0)));
    EXPECT_EQ(ZuMath::maxi(3, -7, 9), 9);
    EXPECT_EQ(ZuMath::mini(3, -7, 9), -7);
}

TEST(ZuMathGeometry, AngleRule) {
    // A vector of length zero has no direction. The result is then a fixed small number, not NaN
    // from a division by zero.
    EXPECT_EQ(ZuMath::angle3(0, 0, 0, 1, 0, 0), 0.00001);
    EXPECT_EQ(ZuMath::angle3(1, 1, 1, 2, 2, 2), 0.0);
    EXPECT_DOUBLE_EQ(ZuMath::angle3(1, 0, 0, -3, 0, 0), kPi);
    // The cosine of these parallel vectors rounds above 1 and is clamped.
    EXPECT_EQ(ZuMath::angle3(0.1, 0.2, 0.3, 0.3, 0.6, 0.9), 0.0);
    EXPECT_DOUBLE_EQ(ZuMath::angle3(Array{1, 0, 0}, Array{0, 1, 0}), kPi / 2);
    // With three points the angle is measured at the middle one: from the origin to (1, 0, 0) and
    // to (0, 0, 5). With four, as in the next check, each pair of points gives one vector.
    EXPECT_DOUBLE_EQ(ZuMath::angle3(Array{1, 0, 0}, Array{0, 0, 0}, Array{0, 0, 5}), kPi / 2);
    EXPECT_DOUBLE_EQ(ZuMath::angle3(Array{0, 0, 0}, Array{1, 0, 0}, Array{0, 0, 0}, Array{-1, 0, 0}), kPi);
    EXPECT_THROW(ZuMath::angle3(Array{1, 0}, Array{0, 1, 0}), jsem::IndexError);

    // The angle carries a sign: positive when the turn from the first vector to the second is
    // counterclockwise, negative when the two are swapped.
    EXPECT_DOUBLE_EQ(ZuMath::rightScrewAngle2(1, 0, 0, 1), kPi / 2);
    EXPECT_DOUBLE_EQ(ZuMath::rightScrewAngle2(0, 1, 1, 0), -kPi / 2);
    // Without a turn the sign still comes out as minus, giving -0.0. EXPECT_EQ accepts either
    // zero, so the sign bit is checked separately.
    const double same = ZuMath::rightScrewAngle2(3, 0, 3, 0);
    EXPECT_EQ(same, 0.0);
    EXPECT_TRUE(std::signbit(same));
    // The fixed value for a zero vector gets the minus sign as well, as nothing makes the turn
    // positive.
    EXPECT_EQ(ZuMath::rightScrewAngle3(0, 0, 0, 1, 0, 0), -0.00001);
    EXPECT_DOUBLE_EQ(ZuMath::rightScrewAngle3(1, 0, 0, 0, 1, 0), kPi / 2);
    // The last three numbers give the axis to turn about. The cross product of the vectors is (0,
    // 0, 1), opposite to this axis, so the same quarter turn counts as negative.
    EXPECT_DOUBLE_EQ(ZuMath::rightScrewAngle3(1, 0, 0, 0, 1, 0, 0, 0, -1), -kPi / 2);
}

TEST(ZuMathGeometry, CrossProductsAndVolume) {
    Array& first = ZuMath::outPro3(1, 0, 0, 0, 1, 0);
    EXPECT_EQ(first, (Array{0, 0, 1}));
    Array& second = ZuMath::outPro3(0, 1, 0, 1, 0, 0);
    // The form without a target hands out the same array at each call in a thread. The second call
    // has overwritten what first refers to, so a caller who needs the result for longer must copy
    // it.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first, (Array{0, 0, -1}));
    Array out(3);
    // Passing a target avoids the shared array: (2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4) =
    // (-3, 6, -3).
    EXPECT_EQ(&ZuMath::outPro3(1, 2, 3, 4, 5, 6, out), &out);
    EXPECT_EQ(out, (Array{-3, 6, -3}));
    // The determinant is 2 * 3 * -4 = -24; the volume is its magnitude, so the order of the edges
    // does not matter.
    EXPECT_EQ(ZuMath::volume(2, 0, 0, 0, 3, 0, 1, 1, -4), 24.0);
}

TEST(ZuMathGeometry, ResultArraysArePerThread) {
    Array* mine = &ZuMath::outPro3(1, 0, 0, 0, 1, 0);
    Array* theirs = nullptr;
    Array theirValue;
    std::thread other([&] {
        theirs = &ZuMath::outPro3(0, 0, 1, 0, 1, 0);
        // The value is copied while the thread still runs, because its array ends with it.
        // Afterwards the pointer serves only for comparing addresses.
        theirValue = *theirs;
    });
    other.join();
    EXPECT_NE(mine, theirs);
    // The call in the other thread must not have changed this thread's result.
    EXPECT_EQ(*mine, (Array{0, 0, 1}));
    EXPECT_EQ(theirValue, (Array{-1, 0, 0}));
}

TEST(ZuMathGeometry, FeetAndNearestPoints) {
    Array out3(3);
    // The point (1, 5) falls on (1, 0), halfway from (0, 0) to (2, 0), so the third entry is 0.5.
    EXPECT_EQ(ZuMath::foot2(0, 0, 2, 0, 1, 5, out3), (Array{1, 0, 0.5}));
    // This form takes a point of the line and its angle. The cosine of the rounded pi / 2 is not
    // exactly 0, hence the small tolerance.
    const Array f = ZuMath::foot2(0, 0, kPi / 2, 3, 4);
    EXPECT_NEAR(f[0], 0.0, 1e-15);
    EXPECT_NEAR(f[1], 4.0, 1e-15);

    Array out5(5);
    // The foot, then its position along the line (0.5 of the way), then the distance 1.
    EXPECT_EQ(ZuMath::foot3(1, 1, 0, 0, 0, 0, 2, 0, 0, out5), (Array{1, 0, 0, 0.5, 1}));
    // Both ends of the line coincide, so the position is 0 / 0. The result is NaN without an
    // exception.
    ZuMath::foot3(1, 1, 0, 1, 2, 3, 1, 2, 3, out5);
    EXPECT_TRUE(std::isnan(out5[0]) && std::isnan(out5[3]));
    Array four(4);
    EXPECT_THROW(ZuMath::foot3(1, 1, 0, 0, 0, 0, 2, 0, 0, four), jsem::IndexError);

    struct Case {
        double px, py, pz;
        Array expected;
    };
    // The position is held between 0 and 1. A point at x = 2 gets the end (1, 0, 0) and one at x =
    // -1 the start, with the distance measured to that end; the third lies beside the segment and
    // keeps its position of 0.5.
    for (const Case& c : {Case{2, 0, 0, {1, 0, 0, 1, 1}}, Case{-1, 1, 0, {0, 0, 0, 0, std::sqrt(2.0)}},
                          Case{0.5, 2, 0, {0.5, 0, 0, 0.5, 2}}}) {
        EXPECT_EQ(ZuMath::nearestPoint3(0, 0, 0, 1, 0, 0, c.px, c.py, c.pz), c.expected) << c.px;
        EXPECT_EQ(ZuMath::nearestPoint3(vec(0, 0, 0), vec(1, 0, 0), vec(c.px, c.py, c.pz)), c.expected);
    }

    // The foot of p on the line through a along d, t measured against d.
    Array out4(4);
    // The foot (3, 0, 0) lies a distance of 2 from (1, 0, 0) in the direction of d, yet the last
    // entry is -2: its sign runs against d, and it is a length, not a multiple of d, which would
    // be 1.
    ZuMath::foot(vec(1, 0, 0), vec(2, 0, 0), vec(3, 1, 0), out4);
    EXPECT_EQ(out4, (Array{3, 0, 0, -2}));
    ZuMVectorImpl two(2);
    // The two messages differ only in the closing full stop, which depends on the argument with
    // the wrong size. That is why the exact text is compared and not just the type.
    try {
        ZuMath::foot(two, vec(1, 0, 0), vec(0, 0, 0), out4);
        ADD_FAILURE();
    } catch (const ZuMMatrixException& e) {
        EXPECT_EQ(e.message().value_or(""), "行列のサイズが不正です．");
    }
    try {
        ZuMath::foot(vec(0, 0, 0), two, vec(0, 0, 0), out4);
        ADD_FAILURE();
    } catch (const ZuMMatrixException& e) {
        EXPECT_EQ(e.message().value_or(""), "行列のサイズが不正です");
    }
}

TEST(ZuMathGeometry, DistancesAndIntersections) {
    // The distance has a sign. The normal of these three points is (0, 0, 1), and a point on the
    // side it points to gets a negative value.
    EXPECT_EQ(ZuMath::distanceFromPlane(0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0), -5.0);
    // The three points lie on one line and define no plane.
    EXPECT_THROW(ZuMath::distanceFromPlane(0, 0, 5, 0, 0, 0, 1, 1, 1, 2, 2, 2), ZuMathException);

    Array out(4);
    ASSERT_NE(ZuMath::intersectionBtwnLineAndPlane(vec(0, 0, 0), vec(0, 0, 2), vec(0, 0, 1), vec(5, 5, 3),
                                                   1e-10, out),
              nullptr);
    // The line rises by 2 for each unit of its parameter and meets the plane z = 3 at 3 / 2 = 1.5,
    // the fourth entry.
    EXPECT_EQ(out, (Array{0, 0, 3, 1.5}));
    // Parallel: null unless eps is 0, which divides by zero.
    EXPECT_EQ(ZuMath::intersectionBtwnLineAndPlane(vec(0, 0, 0), vec(1, 0, 0), vec(0, 0, 1), vec(0, 0, 3),
                                                   1e-10, out),
              nullptr);
    ASSERT_NE(ZuMath::intersectionBtwnLineAndPlane(vec(0, 0, 0), vec(1, 0, 0), vec(0, 0, 1), vec(0, 0, 3),
                                                   0.0, out),
              nullptr);
    // The numerator is 3 and the denominator 0, so the parameter is infinite; a caller who passes
    // 0 for eps has to check for that.
    EXPECT_TRUE(std::isinf(out[3]));
    // There is no room for the parameter behind the three coordinates.
    Array three(3);
    EXPECT_THROW(ZuMath::intersectionBtwnLineAndPlane(vec(0, 0, 0), vec(0, 0, 2), vec(0, 0, 1), vec(5, 5, 3),
                                                      0.0, three),
                 jsem::IndexError);

    ASSERT_NE(ZuMath::intersectionPointBetweenLineAndPlane(vec(0, 0, 0), vec(0, 0, 2), vec(0, 0, 1),
                                                           vec(5, 5, 3), 1e-10, out),
              nullptr);
    EXPECT_EQ(out, (Array{0, 0, 3, 1.5}));
    EXPECT_THROW(ZuMath::intersectionPointBetweenLineAndPlane(ZuMVectorImpl(2), vec(0, 0, 2), vec(0, 0, 1),
                                                              vec(5, 5, 3), 1e-10, out),
                 ZuMMatrixException);

    // The line down the z axis through the triangle (0,0,1) (1,0,1) (0,1,1).
    Array tri(6);
    ASSERT_NE(ZuMath::intersectionBtwnLineAndTriangle(0.25, 0.25, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1,
                                                      1e-10, tri),
              nullptr);
    EXPECT_NEAR(tri[0], 0.25, 1e-7);
    EXPECT_NEAR(tri[1], 0.25, 1e-7);
    EXPECT_NEAR(tri[2], 1.0, 1e-7);
    // The hit is the first corner plus s times the first edge plus w times the second: s = 0.5, w
    // = 0.25. Entry 3 is s and entry 4 is w / s, so both are 0.5 here.
    EXPECT_NEAR(tri[4], 0.5, 1e-7);
    EXPECT_NEAR(tri[3], 0.5, 1e-7);
    // The direction (1, 0, 0) runs parallel to the triangle's plane z = 1 and never meets it.
    EXPECT_EQ(
        ZuMath::intersectionBtwnLineAndTriangle(0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1e-10, tri),
        nullptr);
}

TEST(ZuMathGeometry, Triangles) {
    // From the sides alone, half the perimeter is 6 and the area is the root of 6 * 3 * 2 * 1 =
    // 36.
    EXPECT_EQ(ZuMath::triangleArea(3, 4, 5), 6.0);
    EXPECT_EQ(ZuMath::triangleArea(1, 2, 3), 0.0);
    // Such sides cannot close: 3.5 * 2.5 * 2.5 * -1.5 is negative, and its root is NaN.
    EXPECT_TRUE(std::isnan(ZuMath::triangleArea(1, 1, 5)));
    EXPECT_EQ(ZuMath::triangleArea(0, 0, 0, 3, 0, 0, 0, 4, 0), 6.0);

    // At the first corner the first ratio is 0, and the second, which is divided by it, becomes 0
    // / 0. A result is still returned, so NaN and an empty result are different cases.
    const auto atA = ZuMath::calTriangleInterpolationRatios(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0);
    ASSERT_TRUE(atA);
    EXPECT_EQ((*atA)[0], 0.0);
    EXPECT_TRUE(std::isnan((*atA)[1]));
    EXPECT_EQ(ZuMath::calTriangleInterpolationRatios(0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0), (Array{1, 1}));
    // The corners lie on one line, which gives an empty result and no exception.
    EXPECT_FALSE(ZuMath::calTriangleInterpolationRatios(0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0));
}

TEST(ZuMathGeometry, SphericalAngles) {
    Array out(3);
    // The zenith angle is measured from the z axis, so pi / 2 with azimuth 0 is the x axis at
    // radius 2.
    ZuMath::getXYZForZenithAzimuthAngles(2, kPi / 2, 0, out);
    EXPECT_NEAR(out[0], 2, 1e-15);
    EXPECT_NEAR(out[2], 0, 1e-15);
    ZuMVectorImpl v(3);
    ZuMath::getXYZForZenithAzimuthAngles(1, 0, 0, v);
    EXPECT_EQ(v.getValue(2), 1.0);
    const Array za = ZuMath::getZenithAzimuthAnglesForZ(0, 1, 0);
    EXPECT_DOUBLE_EQ(za[0], kPi / 2);
    EXPECT_DOUBLE_EQ(za[1], kPi / 2);

    // The argument is changed too: the call scales it to length 1, as the check of vz shows. A
    // caller who needs the original length must keep a copy.
    Array vz{0, 0, 5};
    const Array degrees = ZuMath::getZenithAzimuthAngles180ForZ(vz);
    EXPECT_EQ(degrees, (Array{0, 0}));
    EXPECT_EQ(vz, (Array{0, 0, 1}));
    Array vx{0, 3, 0};
    const Array fromX = ZuMath::getZenithAzimuthAngles180ForX(vx);
    // The direction (0, 1, 0) has an azimuth of 90 degrees in the Z form but 0 here, so the two
    // forms count the azimuth from different axes.
    EXPECT_DOUBLE_EQ(fromX[0], 90.0);
    EXPECT_EQ(fromX[1], 0.0);
    EXPECT_EQ(vx, (Array{0, 1, 0}));
}

// The foot on a triangle's plane is exact: compared with numpy's solve of the
// same 3 x 3 system on random triangles.
TEST(ZuMathGeometry, FootOnTriangleMatchesNumpy) {
    constexpr int kCases = 10000;
    jsem::Random48 random(12);
    std::vector<double> input;
    std::vector<Array> ours;
    for (int c = 0; c < kCases; ++c) {
        // Four points of three coordinates: p, then the corners a, b and c, in the order the
        // script unpacks them.
        double v[12];
        for (double& x : v)
            x = random.nextDouble() * 20 - 10;
        Array out(6);
        ZuMath::foot3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], out);
        ours.push_back(out);
        input.insert(input.end(), v, v + 12);
    }
    // The system writes p - a as s * (b - a) + w * (c - b) + h * n. n is the plain cross product
    // and not a unit vector, so h is the distance divided by its length. The 17 digits let the
    // doubles survive the way through text.
    const std::string script = R"(
import sys, numpy as np
v = np.loadtxt(sys.argv[1]).reshape(-1, 4, 3)
p, a, b, c = v[:, 0], v[:, 1], v[:, 2], v[:, 3]
n = np.cross(b - a, c - a)
s, w, h = np.linalg.solve(np.stack([b - a, c - b, n], axis=2), (p - a)[:, :, None])[:, :, 0].T
f = p - h[:, None] * n
np.savetxt(sys.stdout, np.column_stack([f, s, w / s, h]), fmt="%.17g")
)";
    const std::vector<double> expected = testsupport::runOracle(script, input);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kCases * 6));
    // Mismatches are counted, so a broken formula gives one failure and not up to 60000.
    int bad = 0;
    for (int c = 0; c < kCases; ++c) {
        for (int k = 0; k < 6; ++k) {
            const double e = expected[static_cast<size_t>(c * 6 + k)];
            const double o = ours[static_cast<size_t>(c)][static_cast<size_t>(k)];
            if (std::abs(o - e) > 1e-9 * std::max(1.0, std::abs(e))) ++bad;
        }
    }
    EXPECT_EQ(bad, 0);

    // The cross product of the edges is (0, 0, 1), of length 1, so the last entry equals the true
    // distance 5 and the foot has z = 0.
    Array& shared = ZuMath::foot3(0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    EXPECT_EQ(&shared, &ZuMath::foot3(0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0));
    EXPECT_EQ(shared[2], 0.0);
    EXPECT_EQ(shared[5], 5.0);
    // The corners lie on one line, so there is no normal and no plane to project on.
    EXPECT_THROW(ZuMath::foot3(0, 0, 1, 0, 0, 0, 1, 0, 0, 2, 0, 0), ZuMathException);
}
