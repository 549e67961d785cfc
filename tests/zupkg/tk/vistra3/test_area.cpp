// The scene area's building, fit, motions and failures, read from its graph
// and transforms (no frames drawn here).
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <osg/Geometry>
#include <osg/MatrixTransform>

#include "AreaSupport.hpp"
#include "jsem/Failure.hpp"
#include "scene/SceneInternals.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/io/ZuIOException.hpp"
#include "zupkg/fund/sframe/WindowTestSupport.hpp"
#include "zupkg/tk/vistra3/ZuVSException.hpp"

using namespace zupkg::tk::vistra3;
using scene::Transform3D;
using zupkg::fund::bbox::ZuBBox3d;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// The tests fill small scene areas with primitives, lights and textures, then check the resulting
// groups, transforms, bounding box and renderer arrays as numbers. An area has two phases: content
// goes in first, then display() ends the building and sets the fit and the eye, and the motions
// work from there on. The helpers rely on the graph's shape: the objects' group holds one wrapper
// per attached piece, in the order of adding, with the drawn node as child 0. Several failing
// calls are also checked for leaving the graph and the box untouched.
constexpr double kPi = 3.141592653589793;
const std::vector<float> kRed{1, 0, 0, 0};

// The low corner comes first, then the high one. An area that has taken no points is recognised by
// inverted limits, 1e100 for the low corner and -1e100 for the high one.
void expectBox(const ZuBBox3d& b, double x0, double y0, double z0, double x1, double y1, double z1) {
    EXPECT_DOUBLE_EQ(b.xs(), x0);
    EXPECT_DOUBLE_EQ(b.ys(), y0);
    EXPECT_DOUBLE_EQ(b.zs(), z0);
    EXPECT_DOUBLE_EQ(b.xe(), x1);
    EXPECT_DOUBLE_EQ(b.ye(), y1);
    EXPECT_DOUBLE_EQ(b.ze(), z1);
}

// The tolerance is absolute and applies to each coordinate separately, so it suits the small
// values used here.
void expectPoint(const std::array<double, 3>& p, double x, double y, double z, double eps = 1e-12) {
    EXPECT_NEAR(p[0], x, eps);
    EXPECT_NEAR(p[1], y, eps);
    EXPECT_NEAR(p[2], z, eps);
}

// Our own 3 x 3 rotation products, independent of Transform3D.
using M3 = std::array<std::array<double, 3>, 3>;
// Axis 0 is x, 1 is y and any other value is z. The matrices are right-handed and act on column
// vectors: rot(2, pi / 2) takes (1, 0, 0) to (0, 1, 0).
M3 rot(int axis, double a) {
    const double c = std::cos(a), s = std::sin(a);
    if (axis == 0) return M3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    if (axis == 1) return M3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    return M3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
// In the product a * b, b acts on a column vector first. The result has to start zeroed, because
// the inner loop adds into it.
M3 mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
        }
    }
    return r;
}

// The placement transform of the n-th primitive.
Transform3D placementOf(const ZuVistraArea& area, int n) {
    // The cast gives null when the child is not a TransformGroup, so this works just for
    // primitives attached under a placement, such as a cylinder.
    auto tg = std::dynamic_pointer_cast<scene::TransformGroup>(area.getObjectsTg()->getChild(n));
    return tg->getTransform();
}
std::shared_ptr<scene::Node> nodeOf(const ZuVistraArea& area, int n) {
    // Casting to the more general Group serves wrappers with and without a placement. A caller
    // that needs a shape must still cast the returned node.
    auto tg = std::dynamic_pointer_cast<scene::Group>(area.getObjectsTg()->getChild(n));
    return tg->getChild(0);
}

// The fit transform, read from the renderer's node: the live group allows no reads.
Transform3D fitOf(const ZuVistraArea& area) {
    // The cast is unchecked: it relies on the objects' group being backed by an
    // osg::MatrixTransform.
    return Transform3D::fromOsg(
        static_cast<osg::MatrixTransform*>(area.getObjectsTg()->osgNode())->getMatrix());
}

} // namespace

// Each digit picks an axis: 0 for x, 1 for y, 2 for z. Leading zeros count in a positive order, so
// 1 reads as 001 and turns about x, x and y, giving Rx(0.3) * Rx(0.3) * Ry(-0.7). Zero and
// negative orders turn nothing, so 0 does not mean three turns about x.
TEST(AreaRotationOrder, DigitsNameAxesHundredsFirst) {
    const double ax = 0.3, ay = -0.7, az = 1.1;
    const struct {
        int order;
        std::vector<int> axes;
    } cases[] = {{ZuVistraArea::RO_XYZ, {0, 1, 2}},
                 {ZuVistraArea::RO_XZY, {0, 2, 1}},
                 {ZuVistraArea::RO_YXZ, {1, 0, 2}},
                 {ZuVistraArea::RO_YZX, {1, 2, 0}},
                 {ZuVistraArea::RO_ZXY, {2, 0, 1}},
                 {ZuVistraArea::RO_ZYX, {2, 1, 0}},
                 {111, {1, 1, 1}},
                 {1, {0, 0, 1}},
                 {222, {2, 2, 2}},
                 {0, {}},
                 {-5, {}}};
    const double angles[3] = {ax, ay, az};
    // A start away from the origin tells the two multiplication sides apart. Rotations multiplied
    // on the right leave the translation (1, 2, 3) alone, while rotations on the left would swing
    // it round.
    const Transform3D start = Transform3D::translation(1, 2, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        Transform3D t = start;
        ZuVistraArea::rotTransform3D(t, c.order, ax, ay, az);
        // The expected product starts as the identity and gains its factors on the right, so an
        // order with no axes compares against the identity.
        M3 expected{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        for (int a : c.axes)
            expected = mul(expected, rot(a, angles[a]));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(t.get(i, j), expected[i][j], 1e-14);
        }
        expectPoint(t.getTranslation(), 1, 2, 3);
    }
}

TEST(AreaRotationOrder, DigitAboveTwoFailsAndAttachesNothing) {
    // The bad digit appears in each of the three places. 129 matters most: its first two digits
    // are valid and just the last is not, yet the transform must stay the identity, so no partial
    // rotation may be left behind.
    for (int order : {300, 3, 30, 13, 103, 129, 999}) {
        SCOPED_TRACE(order);
        Transform3D t;
        EXPECT_THROW(ZuVistraArea::rotTransform3D(t, order, 0.1, 0.2, 0.3), jsem::IndexError);
        EXPECT_TRUE(t == Transform3D());
    }
    ZuVistraArea area(50, 50);
    // The order is rejected before the primitive reaches the graph or the box. In 310 the hundreds
    // digit is wrong, in the text's 123 the units digit.
    EXPECT_THROW(area.addBox(0, 0, 0, 1, 1, 1, 310, 0, 0, 0, kRed), jsem::IndexError);
    EXPECT_THROW(area.addText2D(0, 0, 0, 123, 0, 0, 0, "abc", kRed, "Dialog", 300, 0), jsem::IndexError);
    EXPECT_EQ(area.getObjectsTg()->numChildren(), 0);
    expectBox(area.getObjectsBBox(), 1e100, 1e100, 1e100, -1e100, -1e100, -1e100);
}

// The box follows the points a primitive reports, which need not cover all that is drawn. The
// cylinder adds the two ends of its axis and leaves out its radius, so its box here has no width
// in x or y.
TEST(AreaPrimitives, BoundingBoxGrowsByTheListedPoints) {
    const struct {
        const char* name;
        std::function<void(ZuVistraArea&)> add;
        // Low corner, then high corner. The text sizes fit whole-number division by 256: five
        // characters at 300 give 5 * 300 / 256 = 5 wide and 300 / 256 = 1 high, and four at 64
        // give 1 and 0. At 12 both round down to 0.
        std::array<double, 6> box;
        // The number of children attached to the objects' group. A bounding box is drawn as its 12
        // edges, each a child of its own.
        int groups;
    } cases[] = {
        {"sphere",
         [](ZuVistraArea& a) { a.addSphere(0, 0, 0, 0.5, kRed); },
         {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5},
         1},
        {"box",
         [](ZuVistraArea& a) { a.addBox(1, 2, 3, 0.5, 1, 2, 0, 0, 0, 0, kRed); },
         {0.5, 1, 1, 1.5, 3, 5},
         1},
        // A rotated box still adds its extent along the fixed axes.
        {"turned box",
         [](ZuVistraArea& a) { a.addBox(1, 2, 3, 0.5, 1, 2, ZuVistraArea::RO_XYZ, 0.5, 0.5, 0.5, kRed); },
         {0.5, 1, 1, 1.5, 3, 5},
         1},
        {"colour cube",
         [](ZuVistraArea& a) { a.addColorCube(0, 0, 0, 0.5); },
         {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5},
         1},
        {"cylinder",
         [](ZuVistraArea& a) { a.addCylinder(0, 0, 0, 0, 0, 2, 0.1, kRed); },
         {0, 0, 0, 0, 0, 2},
         1},
        {"points of 7 values",
         [](ZuVistraArea& a) {
             // Seven values make two points. The odd 9 at the end is dropped and must not stretch
             // the box.
             a.addPoints({1, 2, 3, -1, -2, -3, 9}, kRed);
         },
         {-1, -2, -3, 1, 2, 3},
         1},
        {"line", [](ZuVistraArea& a) { a.addLine(0, 1, 2, -3, 4, 5, kRed); }, {-3, 1, 2, 0, 4, 5}, 1},
        {"triangle",
         [](ZuVistraArea& a) { a.addTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0, kRed); },
         {0, 0, 0, 1, 1, 0},
         1},
        {"text at 300",
         [](ZuVistraArea& a) { a.addText2D(0, 0, 0, 0, 0, 0, 0, "abcde", kRed, "Dialog", 300, 0); },
         {0, 0, 0, 5, 1, 0},
         1},
        {"text at 12",
         [](ZuVistraArea& a) { a.addText2D(0, 0, 0, 0, 0, 0, 0, "abcde", kRed, "Serif", 12, 1); },
         {0, 0, 0, 0, 0, 0},
         1},
        // Characters are UTF-16 units: four of them, not twelve bytes.
        {"Japanese text",
         [](ZuVistraArea& a) { a.addText2D(0, 0, 0, 0, 0, 0, 0, "日本語だ", kRed, "SansSerif", 64, 0); },
         {0, 0, 0, 1, 0, 0},
         1},
        {"bounding box",
         [](ZuVistraArea& a) { a.addBoundingBox(ZuBBox3d(0, 0, 0, 10, 10, 10), kRed); },
         {0, 0, 0, 10, 10, 10},
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The box only accumulates, so each case needs a fresh area to see its own extent.
        ZuVistraArea area(50, 50);
        c.add(area);
        expectBox(area.getObjectsBBox(), c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
        EXPECT_EQ(area.getObjectsTg()->numChildren(), c.groups);
    }
}

TEST(AreaPrimitives, PointsTakeWholeTriplesWithOneColour) {
    ZuVistraArea area(50, 50);
    area.addPoints({1, 2, 3, 4, 5, 6, 7}, {0.25f, 0.5f, 0.75f, 0.0f});
    auto shape = std::dynamic_pointer_cast<scene::Shape>(nodeOf(area, 0));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->getGeometry()->getVertexCount(), 2);
    // The colour travels with the vertices, so no appearance is attached.
    EXPECT_FALSE(shape->getAppearance());
    // The cast is unchecked and relies on the colours being stored as four floats each. The fourth
    // value passes through unchanged, here as 0.
    auto* colours = static_cast<osg::Vec4Array*>(shape->getGeometry()->impl().geometry->getColorArray());
    ASSERT_EQ(colours->size(), 2u);
    EXPECT_EQ((*colours)[1], osg::Vec4(0.25f, 0.5f, 0.75f, 0.0f));
}

// The normal is the unit vector along (p1 - p0) x (p2 - p0). The first triangle gives (1, 0, 0) x
// (0, 1, 0) = (0, 0, 1). The second gives (0, 1, 0) x (2, 0, 0) = (0, 0, -2), which becomes (0, 0,
// -1), so both the corner order and the normalising are tested.
TEST(AreaPrimitives, TriangleNormalFollowsTheCorners) {
    ZuVistraArea area(50, 50);
    area.addTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0, kRed);
    area.addTriangle(0, 0, 0, 0, 1, 0, 2, 0, 0, kRed);
    const osg::Vec3 expected[] = {{0, 0, 1}, {0, 0, -1}};
    for (int n = 0; n < 2; ++n) {
        auto shape = std::dynamic_pointer_cast<scene::Shape>(nodeOf(area, n));
        auto* normals = static_cast<osg::Vec3Array*>(shape->getGeometry()->impl().geometry->getNormalArray());
        ASSERT_EQ(normals->size(), 3u);
        for (const auto& v : *normals)
            EXPECT_EQ(v, expected[n]);
    }
}

// A cylinder is modelled along its local y axis and turned into place. The last segment points
// straight down, opposite to that axis, where a rotation axis taken from a cross product would
// vanish. The second has length 5, from 3 and 4.
TEST(AreaPrimitives, CylinderRunsBetweenItsEnds) {
    const struct {
        double x0, y0, z0, x1, y1, z1;
    } cases[] = {{0, 0, 0, 0, 0, 2}, {0, 0, 0, 3, 4, 0}, {1, -2, 3, -1, 0, 5}, {0, 0, 0, 0, -2, 0}};
    for (const auto& c : cases) {
        ZuVistraArea area(50, 50);
        area.addCylinder(c.x0, c.y0, c.z0, c.x1, c.y1, c.z1, 0.1, kRed);
        const Transform3D t = placementOf(area, 0);
        const double len = std::sqrt((c.x1 - c.x0) * (c.x1 - c.x0) + (c.y1 - c.y0) * (c.y1 - c.y0) +
                                     (c.z1 - c.z0) * (c.z1 - c.z0));
        // The local axis ends (0, +-L/2, 0) land on the two end points, one way or the other.
        const auto a = t.transformPoint(0, len / 2, 0), b = t.transformPoint(0, -len / 2, 0);
        // The second end is compared in x alone. The centre check below settles its other
        // coordinates, since the transform is affine and the centre lies midway between the two
        // ends.
        const bool straight = std::fabs(a[0] - c.x1) < 1e-4 && std::fabs(a[1] - c.y1) < 1e-4 &&
                              std::fabs(a[2] - c.z1) < 1e-4 && std::fabs(b[0] - c.x0) < 1e-4;
        const bool reversed = std::fabs(a[0] - c.x0) < 1e-4 && std::fabs(a[1] - c.y0) < 1e-4 &&
                              std::fabs(a[2] - c.z0) < 1e-4 && std::fabs(b[0] - c.x1) < 1e-4;
        EXPECT_TRUE(straight || reversed) << c.x1 << " " << c.y1 << " " << c.z1;
        expectPoint(t.transformPoint(0, 0, 0), (c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2, (c.z0 + c.z1) / 2);
        // The drawn height is the segment's length.
        const osg::BoundingBox bb = std::dynamic_pointer_cast<scene::Shape>(nodeOf(area, 0))
                                        ->getGeometry()
                                        ->impl()
                                        .geometry->getBoundingBox();
        // The geometry's own box is taken before placement, so its y extent is the height. The
        // tolerance allows for coordinates stored as floats.
        EXPECT_NEAR(bb.yMax() - bb.yMin(), len, 1e-5);
    }
}

// A colour needs four elements for these primitives and at least three for a text. The failure has
// to come before anything is attached or the box grows, or a half-made primitive would remain.
TEST(AreaPrimitives, BadInputAttachesNothing) {
    const std::vector<float> three{1, 0, 0};
    const struct {
        const char* name;
        std::function<void(ZuVistraArea&)> add;
    } cases[] = {
        {"sphere, 3-element colour", [&](ZuVistraArea& a) { a.addSphere(0, 0, 0, 1, three); }},
        {"point, 3-element colour", [&](ZuVistraArea& a) { a.addPoint(0, 0, 0, three); }},
        {"box, 3-element colour", [&](ZuVistraArea& a) { a.addBox(0, 0, 0, 1, 1, 1, 0, 0, 0, 0, three); }},
        {"bounding box, 3-element colour",
         [&](ZuVistraArea& a) { a.addBoundingBox(ZuBBox3d(0, 0, 0, 1, 1, 1), three); }},
        {"text, 2-element colour",
         [&](ZuVistraArea& a) {
             a.addText2D(0, 0, 0, 0, 0, 0, 0, "x", {1, 0}, "Dialog", 12, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuVistraArea area(50, 50);
        EXPECT_THROW(c.add(area), jsem::IndexError);
        EXPECT_EQ(area.getObjectsTg()->numChildren(), 0);
        expectBox(area.getObjectsBBox(), 1e100, 1e100, 1e100, -1e100, -1e100, -1e100);
    }
    ZuVistraArea area(50, 50);
    // Two values hold no whole triple, so there is no point to draw. This is an invalid argument
    // and not an index error.
    EXPECT_THROW(area.addPoints({1, 2}, kRed), jsem::InvalidArgument);
    EXPECT_EQ(area.getObjectsTg()->numChildren(), 0);
    // A text accepts a colour of three.
    area.addText2D(0, 0, 0, 0, 0, 0, 0, "x", three, "Dialog", 12, 0);
    EXPECT_EQ(area.getObjectsTg()->numChildren(), 1);
}

// The sphere's box runs from 9.5 to 10.5 in x and from -0.5 to 0.5 in y and z. Its diagonal is
// sqrt(3), half of that about 0.866, and the scale about 1.1547. A corner of the box then lies at
// distance 1 from the origin.
TEST(AreaFit, HalfDiagonalAboutTheCentre) {
    ZuVistraArea area(50, 50);
    area.addSphere(10, 0, 0, 0.5, kRed);
    area.display();
    const Transform3D fit = fitOf(area);
    const double s = 1 / (std::sqrt(3.0) / 2);
    EXPECT_NEAR(fit.get(0, 0), s, 1e-12);
    expectPoint(fit.transformPoint(10, 0, 0), 0, 0, 0);
    expectPoint(fit.transformPoint(10.5, 0.5, 0.5), 0.5 * s, 0.5 * s, 0.5 * s);
    // The nominal view: the eye on +z at 1 / tan(pi / 8).
    expectPoint(area.getViewPlatformTransform().getTranslation(), 0, 0, 2.414213562373095, 1e-15);
    // The fit sits on the objects' group, apart from the transform the motions change, which still
    // is the identity.
    EXPECT_TRUE(area.getObjectTransform() == Transform3D());
}

// A single point has a half diagonal of 0 and an empty area has inverted limits, so neither can
// supply a divisor. Both keep a scale of 1, and the point is still moved to the origin. With the
// flag off, neither the objects nor the eye move.
TEST(AreaFit, DegenerateBoxesAndNoFit) {
    const struct {
        const char* name;
        std::function<void(ZuVistraArea&)> add;
        bool fit;
        double scale;
        std::array<double, 3> centre;
    } cases[] = {
        {"empty", [](ZuVistraArea&) {}, true, 1.0, {0, 0, 0}},
        {"one point", [](ZuVistraArea& a) { a.addPoint(3, -4, 5, kRed); }, true, 1.0, {3, -4, 5}},
        {"two points at one place",
         [](ZuVistraArea& a) {
             a.addPoint(1, 1, 1, kRed);
             a.addPoint(1, 1, 1, kRed);
         },
         true,
         1.0,
         {1, 1, 1}},
        {"flag off", [](ZuVistraArea& a) { a.addSphere(10, 0, 0, 0.5, kRed); }, false, 1.0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuVistraArea area(50, 50);
        c.add(area);
        // The flag has to be set before display(), which is where the fit and the eye position are
        // applied.
        area.setDisplayAdjustmentFlag(c.fit);
        area.display();
        const Transform3D fit = fitOf(area);
        EXPECT_DOUBLE_EQ(fit.get(0, 0), c.scale);
        expectPoint(fit.transformPoint(c.centre[0], c.centre[1], c.centre[2]), 0, 0, 0);
        const double eye = c.fit ? 2.414213562373095 : 0.0;
        expectPoint(area.getViewPlatformTransform().getTranslation(), 0, 0, eye, 1e-15);
    }
}

// A step acts along or about the already turned axes. With the start below, transObjectX(0.3)
// moves the origin to about (0.776, -1, 1.883), whereas multiplying on the left would give (0.8,
// -1, 2).
TEST(AreaMotions, EveryStepPostMultiplies) {
    const struct {
        const char* name;
        std::function<void(ZuVistraArea&, double)> step;
        // A plain function pointer is enough: the static factories match it directly, and the
        // lambdas capture nothing.
        Transform3D (*of)(double);
        bool view;
    } cases[] = {
        {"rotObjectX", [](ZuVistraArea& a, double v) { a.rotObjectX(v); }, Transform3D::rotationX, false},
        {"rotObjectY", [](ZuVistraArea& a, double v) { a.rotObjectY(v); }, Transform3D::rotationY, false},
        {"rotObjectZ", [](ZuVistraArea& a, double v) { a.rotObjectZ(v); }, Transform3D::rotationZ, false},
        {"transObjectX", [](ZuVistraArea& a, double v) { a.transObjectX(v); },
         [](double d) { return Transform3D::translation(d, 0, 0); }, false},
        {"transObjectY", [](ZuVistraArea& a, double v) { a.transObjectY(v); },
         [](double d) { return Transform3D::translation(0, d, 0); }, false},
        {"transObjectZ", [](ZuVistraArea& a, double v) { a.transObjectZ(v); },
         [](double d) { return Transform3D::translation(0, 0, d); }, false},
        {"rotViewPlatformX", [](ZuVistraArea& a, double v) { a.rotViewPlatformX(v); }, Transform3D::rotationX,
         true},
        {"rotViewPlatformY", [](ZuVistraArea& a, double v) { a.rotViewPlatformY(v); }, Transform3D::rotationY,
         true},
        {"rotViewPlatformZ", [](ZuVistraArea& a, double v) { a.rotViewPlatformZ(v); }, Transform3D::rotationZ,
         true},
        {"transViewPlatformX", [](ZuVistraArea& a, double v) { a.transViewPlatformX(v); },
         [](double d) { return Transform3D::translation(d, 0, 0); }, true},
        {"transViewPlatformY", [](ZuVistraArea& a, double v) { a.transViewPlatformY(v); },
         [](double d) { return Transform3D::translation(0, d, 0); }, true},
        {"transViewPlatformZ", [](ZuVistraArea& a, double v) { a.transViewPlatformZ(v); },
         [](double d) { return Transform3D::translation(0, 0, d); }, true},
    };
    // The start mixes a shift and a turn so that it does not commute with the steps. From the
    // identity, both multiplication orders would give the same result.
    const Transform3D start = Transform3D::translation(0.5, -1, 2) * Transform3D::rotationY(0.4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuVistraArea area(50, 50);
        area.addColorCube(0, 0, 0, 1);
        // The motions fail until display() has run, so it comes before the start transform is set.
        area.display();
        if (c.view) {
            area.setViewPlatformTransform(start);
        } else {
            area.setObjectTransform(start);
        }
        c.step(area, 0.3);
        const Transform3D got = c.view ? area.getViewPlatformTransform() : area.getObjectTransform();
        EXPECT_TRUE(got.epsilonEquals(start * c.of(0.3), 1e-14));
    }
}

TEST(AreaMotions, SecondTurnIsAboutTheModelsOwnAxis) {
    ZuVistraArea area(50, 50);
    area.addColorCube(0, 0, 0, 1);
    area.display();
    // After both calls the object transform is Rx * Ry, so a model point meets the later turn
    // first.
    area.rotObjectX(kPi / 2);
    area.rotObjectY(kPi / 2);
    // The model's x axis: turned first about its own y onto -z, then that about x onto +y.
    expectPoint(area.getObjectTransform().transformPoint(1, 0, 0), 0, 1, 0);
    Transform3D copy;
    // The overload taking a transform fills the caller's object and returns a reference to that
    // same object.
    EXPECT_TRUE(&area.getObjectTransform(copy) == &copy);
    EXPECT_TRUE(copy == area.getObjectTransform());
}

// Motions, transform reads and pixel reads are refused before display(). After it, adding
// primitives or lights is refused, and so is a second display().
TEST(AreaLifecycle, CallsOutOfPhaseFail) {
    ZuVistraArea area(50, 50);
    EXPECT_THROW(area.getObjectTransform(), ZuVSException);
    EXPECT_THROW(area.rotObjectX(0.1), ZuVSException);
    EXPECT_THROW(area.transViewPlatformZ(0.1), ZuVSException);
    EXPECT_THROW(area.getPixels(), ZuVSException);
    EXPECT_THROW(area.getViewingPlatform(), ZuVSException);
    area.addSphere(0, 0, 0, 1, kRed);
    area.display();
    EXPECT_THROW(area.display(), ZuVSException);
    EXPECT_THROW(area.addSphere(0, 0, 0, 1, kRed), ZuVSException);
    EXPECT_THROW(area.addLight(ZuVistraArea::createAmbientLight({1, 1, 1}, area.getBackgroundVS())),
                 ZuVSException);
    EXPECT_THROW(area.addColorCube(0, 0, 0, 1), ZuVSException);
    // The refused additions left just the one sphere in the graph.
    EXPECT_EQ(area.getObjectsTg()->numChildren(), 1);
}

// The first getBackgroundVS() makes a black default with a radius of 1e10, and later calls return
// the same object. A light takes its bounds from the background, so replacing it afterwards could
// leave earlier lights with stale bounds. The late setBackgroundVS() therefore fails and the first
// background stays.
TEST(AreaLifecycle, BackgroundIsSetOnce) {
    ZuVistraArea area(50, 50);
    const auto first = area.getBackgroundVS();
    EXPECT_EQ(area.getBackgroundVS(), first);
    EXPECT_EQ(first->getColor(), (scene::Colour3{0, 0, 0}));
    EXPECT_DOUBLE_EQ(first->getApplicationBounds().getRadius(), 1e10);
    try {
        area.setBackgroundVS(
            ZuVistraArea::createBackground({1, 1, 1}, ZuVistraArea::createDefaultBoundingSphere()));
        FAIL() << "no failure";
    } catch (const ZuVSException& e) {
        EXPECT_STREQ(e.what(),
                     "zupkg.tk.vistra3.ZuVSException: ZuVistraArea.setBackgroundVS() を実行されましたが，"
                     "先に getBackgroundVS() が実行されているため，既にデフォルトの Background "
                     "がセットされております．Light などの Background を使用する設定を行う前に，"
                     "setBackgroundVS() を実行して下さい．");
    }
    EXPECT_EQ(area.getBackgroundVS(), first);
}

TEST(AreaLifecycle, GraphOrderAndDefaultLights) {
    // No light given: the background, then one white ambient and one white directional light.
    {
        ZuVistraArea area(50, 50);
        area.addSphere(0, 0, 0, 1, kRed);
        area.display();
        const auto& bg = area.getUniverseBg()->children();
        ASSERT_EQ(bg.size(), 4u);
        EXPECT_TRUE(std::dynamic_pointer_cast<scene::Background>(bg[0]));
        auto ambient = std::dynamic_pointer_cast<scene::Light>(bg[1]);
        auto directional = std::dynamic_pointer_cast<scene::Light>(bg[2]);
        ASSERT_TRUE(ambient && directional);
        EXPECT_EQ(ambient->getKind(), scene::Light::AMBIENT);
        EXPECT_EQ(ambient->getColor(), (scene::Colour3{1, 1, 1}));
        EXPECT_EQ(directional->getKind(), scene::Light::DIRECTIONAL);
        // The default light shines towards +x, -y and -z. Seen from the nominal eye on +z, it
        // comes from the upper left and from the viewer's side.
        EXPECT_EQ(directional->getDirection(), (std::array<float, 3>{1, -1, -1}));
        EXPECT_EQ(bg[3], area.getUniverse2ObjectsTg());
        const auto& u2o = area.getUniverse2ObjectsTg()->children();
        ASSERT_EQ(u2o.size(), 4u);
        const scene::MouseBehavior::Kind kinds[] = {scene::MouseBehavior::ROTATE, scene::MouseBehavior::ZOOM,
                                                    scene::MouseBehavior::TRANSLATE};
        for (int i = 0; i < 3; ++i) {
            auto b = std::dynamic_pointer_cast<scene::MouseBehavior>(u2o[i]);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->getKind(), kinds[i]);
            // Each behaviour targets the group that holds it, one level above the objects' group,
            // so dragging leaves the fit transform alone.
            EXPECT_EQ(b->getTarget(), area.getUniverse2ObjectsTg());
        }
        EXPECT_EQ(u2o[3], area.getObjectsTg());
    }
    // A light given while building comes first, and no default light follows.
    {
        ZuVistraArea area(50, 50);
        auto bg = ZuVistraArea::createBackground({0, 0, 1}, ZuVistraArea::createBoundingSphere({1, 2, 3}, 7));
        // The background must be set before the light is made, because the light copies its reach
        // from it: the radius of 7 shows up as the light's influence.
        area.setBackgroundVS(bg);
        auto light =
            ZuVistraArea::createDirectionalLight({0.5f, 0.5f, 0.5f}, {0, 0, -1}, area.getBackgroundVS());
        EXPECT_DOUBLE_EQ(light->getInfluencingBounds().getRadius(), 7);
        area.addLight(light);
        area.display();
        const auto& children = area.getUniverseBg()->children();
        // Three children mean that a single light of any kind replaces both defaults. The light
        // precedes the background because addLight() attaches it before display() adds the rest.
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[0], light);
        EXPECT_EQ(children[1], bg);
        EXPECT_EQ(children[2], area.getUniverse2ObjectsTg());
    }
}

// A relative name is joined with exactly one slash, whether or not the base ends in one. Without a
// base it stays as given, and no name gives no path. The result need not exist on disk.
TEST(AreaPaths, AbsoluteNamesStandAndRelativeOnesJoin) {
    const struct {
        std::optional<std::string> base, name, expected;
    } cases[] = {
        {"/scenes", "tex.png", "/scenes/tex.png"},         {"/scenes/", "tex.png", "/scenes/tex.png"},
        {"/scenes", "sub/tex.png", "/scenes/sub/tex.png"}, {"/scenes", "/abs/tex.png", "/abs/tex.png"},
        {"/scenes", "missing.png", "/scenes/missing.png"}, {std::nullopt, "tex.png", "tex.png"},
        {"/scenes", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ZuVistraArea area(50, 50);
        area.setBasePath(c.base);
        EXPECT_EQ(area.getAbsolutePath(c.name), c.expected) << c.name.value_or("(none)");
    }
}

namespace {

// Every pixel gets the same value, so a zero read back from a padded copy of a non-zero image can
// only be padding.
std::shared_ptr<zupkg::fund::pixels::ZuMemoryPixelBufferm> imageOf(int w, int h, Depth d, int32_t v) {
    auto img = std::make_shared<zupkg::fund::pixels::ZuMemoryPixelBufferm>(w, h, d);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            img->setValue(x, y, v);
    }
    return img;
}

} // namespace

// The side is the smallest power of two that holds the longer edge, used for both directions: 300
// x 200 gives 512, 3 x 5 gives 8, and 256 stays 256. Grey values must come out unsigned: 200 would
// be -56 as a signed byte, and 40000 would be -25536 in 16 bits.
TEST(AreaTextures, PaddedToAPowerOfTwoWithUnsignedGrey) {
    const struct {
        int w, h;
        Depth depth;
        int32_t value, stored;
        int side;
    } cases[] = {
        {300, 200, Depth::BP32, 0x123456, 0x123456, 512},
        {256, 256, Depth::BP32, 0x00FF00, 0x00FF00, 256},
        {1, 1, Depth::BP32, 7, 7, 1},
        {3, 5, Depth::BP8, 200, 200, 8},
        {2, 2, Depth::BP16, 40000, 40000, 2},
        {257, 1, Depth::BP8, 128, 128, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.h);
        const auto padded = ZuVistraArea::convertN2N2(*imageOf(c.w, c.h, c.depth, c.value));
        EXPECT_EQ(padded->xsize(), c.side);
        EXPECT_EQ(padded->ysize(), c.side);
        EXPECT_EQ(padded->zsize(), 1);
        EXPECT_EQ(padded->depth(), Depth::BP32);
        EXPECT_EQ(padded->getValue(0, 0), c.stored);
        EXPECT_EQ(padded->getValue(c.w - 1, c.h - 1), c.stored);
        // The first column past the image must be zero. Where the image fills the side there is no
        // such column, and reading it would fall outside the image.
        if (c.w < c.side) {
            EXPECT_EQ(padded->getValue(c.w, 0), 0);
        }
        if (c.h < c.side) {
            EXPECT_EQ(padded->getValue(0, c.h), 0);
        }
    }
}

// Pixel positions are divided by the padded side of 512, not by the image size, and v is flipped
// to grow upwards. Corner (300, 200) becomes 300 / 512 = 0.5859375 and 1 - 200 / 512 = 0.609375,
// and (0, 0) becomes (0, 1).
TEST(AreaTextures, CoordinatesUseThePaddedSideAndAreReadOnce) {
    areatest::MemoryTextureArea area(50, 50);
    area.setBasePath(std::filesystem::absolute(testsupport::dataPath("zupkg/tk/vistra3")).string());
    // The key has to equal the full path the area works out, or the lookup in images misses. The
    // file itself must exist too, as a missing one leads to a dialog, though its content is
    // replaced by the image held in memory.
    const std::string path =
        std::filesystem::absolute(testsupport::dataPath("zupkg/tk/vistra3/texture.txt")).string();
    area.images[path] = imageOf(300, 200, Depth::BP32, 0xFFFFFF);
    area.addTextureTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0, std::string("texture.txt"), 300, 200, 0, 0, 150, 100);
    // The first call names the file relative to the base path, this one absolutely. Both resolve
    // to one path, so the image is read once and the two shapes share one texture object.
    area.addTextureTriangle(0, 0, 1, 1, 0, 1, 0, 1, 1, path, 0, 200, 300, 0, 0, 0);
    EXPECT_EQ(area.reads[path], 1);
    auto shape = std::dynamic_pointer_cast<scene::Shape>(nodeOf(area, 0));
    EXPECT_EQ(shape->getAppearance()->getTexture()->getWidth(), 512);
    EXPECT_EQ(shape->getAppearance()->getTexture()->getHeight(), 512);
    EXPECT_EQ(std::dynamic_pointer_cast<scene::Shape>(nodeOf(area, 1))->getAppearance()->getTexture(),
              shape->getAppearance()->getTexture());
    auto* tc = static_cast<osg::Vec2Array*>(shape->getGeometry()->impl().geometry->getTexCoordArray(0));
    EXPECT_EQ((*tc)[0], osg::Vec2(0.5859375f, 0.609375f));
    EXPECT_EQ((*tc)[1], osg::Vec2(0.0f, 1.0f));
    EXPECT_EQ((*tc)[2], osg::Vec2(0.29296875f, 0.8046875f));
    expectBox(area.getObjectsBBox(), 0, 0, 0, 1, 1, 1);
}

TEST(AreaTextures, UnreadableOrUnchosenTextureAttachesNothing) {
    areatest::MemoryTextureArea area(50, 50);
    // No image is registered under this path, so the override counts the read and hands over to
    // the real reader.
    const std::string path = testsupport::dataPath("zupkg/tk/vistra3/texture.txt").string();
    // An existing file no reader takes is named as a texture that is no
    // image, never as a video that could not be opened.
    try {
        area.addTextureTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0, path, 0, 0, 1, 0, 0, 1);
        ADD_FAILURE() << "no failure";
    } catch (const jsem::IOError& e) {
        EXPECT_EQ(e.toString(), "jsem.IOError: texture file " + path + ": not a readable image");
        EXPECT_EQ(e.cause(), nullptr);
    }
    EXPECT_EQ(area.getObjectsTg()->numChildren(), 0);
    // A missing file opens a dialog; cancelling it chooses nothing.
    windowtest::answerModal([](QWidget* dialog) { dialog->close(); });
    try {
        area.addTextureTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0, std::string("/no/such/texture.png"), 0, 0, 1, 0, 0,
                                1);
        FAIL() << "no failure";
    } catch (const zupkg::fund::io::ZuIOException& e) {
        EXPECT_STREQ(e.what(), "zupkg.fund.io.ZuIOException: texture file not chosen: /no/such/texture.png");
    }
    EXPECT_EQ(area.getObjectsTg()->numChildren(), 0);
    // The single entry belongs to the unreadable file. The missing path ended in the dialog and
    // never reached the reader.
    EXPECT_EQ(area.reads.size(), 1u);
    expectBox(area.getObjectsBBox(), 1e100, 1e100, 1e100, -1e100, -1e100, -1e100);
}
