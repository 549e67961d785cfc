// The scene graph's live rules and frames drawn by a universe on a canvas.
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <osg/LightSource>

#include "FrameSupport.hpp"
#include "jsem/Failure.hpp"
#include "scene/Canvas3D.hpp"
#include "scene/SceneGraph.hpp"
#include "scene/SceneInternals.hpp"

using namespace scene;

namespace {

// Takes x, y, z triples in one flat list; its length divided by 3 is the vertex count, so an empty
// list is refused by Geometry. There is no appearance, so the points show their own colour, and a
// fourth colour component of 0 still draws them solid.
std::shared_ptr<Shape> pointsShape(const std::vector<float>& xyz, const Colour4& c) {
    auto g = std::make_shared<Geometry>(Geometry::POINTS, static_cast<int>(xyz.size() / 3));
    g->setCoordinates(xyz.data());
    g->setAllColors(c);
    return std::make_shared<Shape>(g, nullptr);
}

} // namespace

TEST(SceneGraph, LiveGroupsKeepTheirCapabilities) {
    Canvas3D canvas(GraphicsConfiguration::preferred(), 64, 64);
    auto root = std::make_shared<Group>();
    auto open = std::make_shared<TransformGroup>();
    // Capabilities are granted while the group is still outside a live scene. The closed group
    // gets none, which is what makes the same calls fail on it below.
    open->setCapability(Group::ALLOW_CHILDREN_EXTEND);
    open->setCapability(Group::ALLOW_TRANSFORM_READ);
    open->setCapability(Group::ALLOW_TRANSFORM_WRITE);
    auto closed = std::make_shared<TransformGroup>();
    root->addChild(open);
    root->addChild(closed);
    Universe u(canvas);
    // From here on the whole tree is live, and each change needs its matching capability.
    u.addBranchGraph(root);
    EXPECT_TRUE(closed->isLive());

    EXPECT_THROW(root->addChild(std::make_shared<Group>()), jsem::UnsupportedOperation);
    EXPECT_THROW(closed->addChild(std::make_shared<Group>()), jsem::UnsupportedOperation);
    EXPECT_THROW(closed->getTransform(), jsem::UnsupportedOperation);
    EXPECT_THROW(closed->setTransform(Transform3D()), jsem::UnsupportedOperation);
    // The refused addChild calls left nothing behind: root still has just its two original
    // children.
    EXPECT_EQ(root->numChildren(), 2);

    auto late = std::make_shared<Group>();
    open->addChild(late);
    // A node added to a live group becomes live at once, without another addBranchGraph.
    EXPECT_TRUE(late->isLive());
    open->setTransform(Transform3D::translation(1, 2, 3));
    EXPECT_TRUE(open->getTransform() == Transform3D::translation(1, 2, 3));
}

TEST(SceneGraph, NodesHaveOneParentAndGeometryAVertex) {
    auto a = std::make_shared<Group>();
    auto b = std::make_shared<Group>();
    auto child = std::make_shared<Group>();
    a->addChild(child);
    // A node that already has a parent is refused and not moved over to the new one.
    EXPECT_THROW(b->addChild(child), jsem::InvalidArgument);
    EXPECT_THROW(a->addChild(nullptr), jsem::NullReference);
    EXPECT_THROW(Geometry(Geometry::POINTS, 0), jsem::InvalidArgument);
    Geometry g(Geometry::LINES, 2);
    // Two vertices have the indices 0 and 1, so 2 is the first one out of range.
    EXPECT_THROW(g.setCoordinate(2, 0, 0, 0), jsem::IndexError);
}

TEST(SceneGraph, MouseStepsMultiplyInFront) {
    auto tg =
        std::make_shared<TransformGroup>(Transform3D::translation(0.5, 0, -1) * Transform3D::rotationZ(0.2));
    const Transform3D start = tg->getTransform();
    MouseBehavior rotate(MouseBehavior::ROTATE, tg), zoom(MouseBehavior::ZOOM, tg),
        translate(MouseBehavior::TRANSLATE, tg);
    EXPECT_DOUBLE_EQ(rotate.getFactor(), 0.03);
    EXPECT_DOUBLE_EQ(zoom.getFactor(), 0.04);
    EXPECT_DOUBLE_EQ(translate.getFactor(), 0.02);

    // Each mouse step is scaled by the factor 0.03: 10 across gives 0.3 about Y and 5 down gives
    // 0.15 about X.
    rotate.drag(10, 5);
    // The rotation turns about the model's own position: its translation stays.
    Transform3D expected =
        Transform3D::rotationY(0.3) * Transform3D::rotationX(0.15) * Transform3D::rotationZ(0.2);
    // The product above carries no translation, so the starting one is put back; multiplying the
    // full start matrix from the left would have swung the position round the origin.
    expected.setTranslation(0.5, 0, -1);
    EXPECT_TRUE(tg->getTransform().epsilonEquals(expected, 1e-14));

    // A drag builds on the group's current transform, so the start is restored before each
    // behaviour is tried.
    tg->setTransform(start);
    zoom.drag(3, 10);
    // Zoom uses the vertical step alone: 10 * 0.04 = 0.4 along z, and the 3 across has no effect.
    EXPECT_TRUE(tg->getTransform().epsilonEquals(Transform3D::translation(0, 0, 0.4) * start, 1e-14));
    tg->setTransform(start);
    translate.drag(10, 5);
    // 10 * 0.02 = 0.2 to the right; 5 * 0.02 = 0.1 is negated, because mouse y grows downwards and
    // scene y upwards.
    EXPECT_TRUE(tg->getTransform().epsilonEquals(Transform3D::translation(0.2, -0.1, 0) * start, 1e-14));
}

TEST(Canvas, BackgroundFillsAndPointsKeepTheirColour) {
    Canvas3D canvas(GraphicsConfiguration::preferred(), 200, 200);
    auto root = std::make_shared<Group>();
    root->addChild(std::make_shared<Background>(Colour3{0.2f, 0.4f, 0.6f}));
    // Two points straight ahead of the eye at the origin, lit scene or not.
    root->addChild(Light::ambient({1, 1, 1}));
    root->addChild(pointsShape({-0.5f, 0.25f, -2.0f, 0.5f, -0.25f, -2.0f}, {1.0f, 0.0f, 1.0f, 0.0f}));
    Universe u(canvas);
    u.addBranchGraph(root);
    ASSERT_TRUE(scenetest::showAndWait(canvas));
    const QImage frame = canvas.readFrame();
    ASSERT_EQ(frame.size(), QSize(200, 200));
    int magenta = 0, background = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QRgb p = scenetest::at(frame, x, y);
            if (p == 0xFF00FFu) ++magenta;
            // The background 0.2, 0.4, 0.6 becomes 51, 102, 153 out of 255. qRgb sets the alpha
            // byte, which at() masks away, so it is taken off here too.
            if (p == qRgb(51, 102, 153) - 0xFF000000u) ++background;
        }
    }
    // Each point covers exactly one pixel at full colour, so the ambient light has not changed it,
    // and every other pixel must be background.
    EXPECT_EQ(magenta, 2);
    EXPECT_EQ(background, 200 * 200 - 2);
    EXPECT_EQ(u.getLights().size(), 1u);
}

TEST(Canvas, ShapesDrawnTogetherStayWhereAndAsTheyWere) {
    // Alike shapes in unmoved groups are drawn as one; moved or different ones on their own.
    Canvas3D canvas(GraphicsConfiguration::preferred(), 200, 200);
    auto root = std::make_shared<Group>();
    // Every call wraps its points in a transform group of its own, so any joining has to happen
    // across groups, not inside one.
    auto add = [&](const Transform3D& t, std::vector<float> xyz, const Colour4& c) {
        auto tg = std::make_shared<TransformGroup>(t);
        tg->addChild(pointsShape(xyz, c));
        root->addChild(tg);
    };
    // At a depth of 2 the frame spans 4 tan(pi / 8) units: 0.5 unit is 60.355 pixels.
    add(Transform3D(), {-0.5f, 0.0f, -2.0f}, {1, 0, 0, 0});
    add(Transform3D(), {0.0f, 0.5f, -2.0f, 0.0f, -0.5f, -2.0f}, {1, 0, 0, 0});
    add(Transform3D::translation(0.5, 0, 0), {0.0f, 0.0f, -2.0f}, {1, 0, 0, 0});
    add(Transform3D(), {0.0f, 0.0f, -2.0f}, {0, 1, 0, 0});
    add(Transform3D(), {0.25f, 0.25f, -2.0f}, {0, 1, 0, 0});
    // Both triangles share this one appearance object, which makes them alike; each still has its
    // own geometry.
    auto tri = std::make_shared<Appearance>();
    tri->setColoringColor({0, 0, 1});
    for (float x : {-0.8f, 0.6f}) {
        auto g = std::make_shared<Geometry>(Geometry::TRIANGLES, 3);
        g->setCoordinate(0, x, -0.8, -2);
        g->setCoordinate(1, x + 0.2, -0.8, -2);
        g->setCoordinate(2, x, -0.6, -2);
        auto tg = std::make_shared<TransformGroup>();
        tg->addChild(std::make_shared<Shape>(g, tri));
        root->addChild(tg);
    }
    Universe u(canvas);
    u.addBranchGraph(root);
    ASSERT_TRUE(scenetest::showAndWait(canvas));
    const QImage frame = canvas.readFrame();
    // 200 pixels over 4 tan(pi / 8) = 1.657 units is about 120.7 pixels per unit.
    const double unit = 200 / (4 * std::tan(3.141592653589793 / 8));
    auto near = [&](double x, double y, QRgb c) {
        // The pixel of world (x, y) at depth 2, or one beside it.
        const int px = static_cast<int>(100 + x * unit), py = static_cast<int>(100 - y * unit);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (scenetest::at(frame, px + dx, py + dy) == c) return true;
            }
        }
        return false;
    };
    // The entry at (0.5, 0) is the point moved by its group; it would show at the centre if its
    // translation were lost. The blue probes lie 0.05 inside both legs of their triangles.
    const struct {
        double x, y;
        QRgb c;
    } expected[] = {{-0.5, 0, 0xFF0000},      {0, 0.5, 0xFF0000},     {0, -0.5, 0xFF0000},
                    {0.5, 0, 0xFF0000},       {0, 0, 0x00FF00},       {0.25, 0.25, 0x00FF00},
                    {-0.75, -0.75, 0x0000FF}, {0.65, -0.75, 0x0000FF}};
    for (const auto& e : expected)
        EXPECT_TRUE(near(e.x, e.y, e.c)) << e.x << "," << e.y;
    int red = 0, green = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            red += scenetest::at(frame, x, y) == 0xFF0000u;
            green += scenetest::at(frame, x, y) == 0x00FF00u;
        }
    }
    // The red points are 1 + 2 + 1 and the green ones 1 + 1, one pixel each. The exact totals
    // catch what near() cannot: a stray copy somewhere else in the frame.
    EXPECT_EQ(red, 4);
    EXPECT_EQ(green, 2);
}
