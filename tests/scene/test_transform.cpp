// Transforms act on column vectors, and the renderer's matrix of a product
// moves points exactly as the product does.
#include <cmath>
#include <gtest/gtest.h>
#include <osg/Matrixd>
#include <osg/Vec3d>

#include "jsem/Failure.hpp"
#include "scene/Transform3D.hpp"

using scene::Transform3D;

namespace {

constexpr double kPi = 3.141592653589793;

// The tolerance absorbs rounding: kPi / 2 is not exactly a quarter turn, so its cosine comes out
// near 6e-17 instead of 0.
void expectPoint(const std::array<double, 3>& p, double x, double y, double z) {
    EXPECT_NEAR(p[0], x, 1e-12);
    EXPECT_NEAR(p[1], y, 1e-12);
    EXPECT_NEAR(p[2], z, 1e-12);
}

} // namespace

TEST(Transform3D, ProductAppliesTheRightFactorFirst) {
    const Transform3D t = Transform3D::translation(1, 2, 3) * Transform3D::rotationZ(kPi / 2);
    // The turn takes (1, 0, 0) to (0, 1, 0), then the translation adds (1, 2, 3), which gives (1,
    // 3, 3).
    expectPoint(t.transformPoint(1, 0, 0), 1, 3, 3);
    // The other order turns the translated point instead.
    const Transform3D u = Transform3D::rotationZ(kPi / 2) * Transform3D::translation(1, 2, 3);
    // Here the point first moves to (2, 2, 3); the quarter turn maps (x, y) to (-y, x), hence (-2,
    // 2, 3).
    expectPoint(u.transformPoint(1, 0, 0), -2, 2, 3);
}

TEST(Transform3D, RendererMatrixMovesPointsTheSameWay) {
    const Transform3D cases[] = {
        Transform3D::translation(1, 2, 3) * Transform3D::rotationZ(kPi / 2),
        Transform3D::rotationX(0.3) * Transform3D::rotationY(-1.1) * Transform3D::translation(-4, 5, 0.5),
        Transform3D::scale(2.5) * Transform3D::translation(-10, 0, 0),
    };
    // The origin shows the translation part alone, since no rotation or scale moves it.
    const double points[][3] = {{1, 0, 0}, {0.5, -2, 7}, {0, 0, 0}};
    for (const auto& t : cases) {
        const osg::Matrixd m = t.toOsg();
        for (const auto& p : points) {
            // OSG multiplies a row vector from the left, so the point stands before the matrix.
            const osg::Vec3d q = osg::Vec3d(p[0], p[1], p[2]) * m;
            expectPoint(t.transformPoint(p[0], p[1], p[2]), q.x(), q.y(), q.z());
        }
        // No tolerance is given here, unlike with epsilonEquals below.
        EXPECT_TRUE(Transform3D::fromOsg(m) == t);
    }
    // A product of ours is the renderer's product in the other order.
    const Transform3D a = Transform3D::rotationY(0.7), b = Transform3D::translation(3, -1, 2);
    // With row vectors the left factor acts first, so b before a matches a * b on columns. The two
    // products may round differently, hence the small tolerance.
    EXPECT_TRUE(Transform3D::fromOsg(b.toOsg() * a.toOsg()).epsilonEquals(a * b, 1e-15));
}

TEST(Transform3D, RotationsAreRightHanded) {
    // The quarter turns follow the cycle y to z, z to x, x to y; a left-handed turn would flip the
    // sign of the result.
    expectPoint(Transform3D::rotationX(kPi / 2).transformPoint(0, 1, 0), 0, 0, 1);
    expectPoint(Transform3D::rotationY(kPi / 2).transformPoint(0, 0, 1), 1, 0, 0);
    expectPoint(Transform3D::rotationZ(kPi / 2).transformPoint(1, 0, 0), 0, 1, 0);
}

TEST(Transform3D, InverseUndoesAndSingularFails) {
    const Transform3D t =
        Transform3D::translation(1, -2, 3) * Transform3D::rotationX(0.4) * Transform3D::scale(3);
    EXPECT_TRUE((t * t.inverse()).epsilonEquals(Transform3D(), 1e-12));
    // A scale of 0 maps every point to the origin, so no inverse exists.
    EXPECT_THROW(Transform3D::scale(0).inverse(), jsem::InvalidArgument);
}

TEST(Transform3D, SetTranslationKeepsTheRest) {
    Transform3D t = Transform3D::rotationZ(kPi / 2);
    t.setTranslation(5, 6, 7);
    // The kept turn gives (0, 1, 0) before (5, 6, 7) is added; had the rotation been lost, the
    // result would be (6, 6, 7).
    expectPoint(t.transformPoint(1, 0, 0), 5, 7, 7);
    const auto tr = t.getTranslation();
    expectPoint(tr, 5, 6, 7);
}
