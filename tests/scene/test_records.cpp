// Shapes kept as records in their group: the nodes made of them when asked
// for, the frames drawn from them beside the same shapes added as nodes, the
// shared meshes across scenes, and the packed frame read-back beside Qt's.
#include <QImage>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <osg/Geometry>

#include "FrameSupport.hpp"
#include "jsem/Failure.hpp"
#include "scene/Canvas3D.hpp"
#include "scene/SceneGraph.hpp"
#include "scene/SceneInternals.hpp"

using namespace scene;

namespace {

const Colour4 kOrange{1.0f, 0.5f, 0.0f, 0.0f};

struct Placed {
    Transform3D placement;
    ShapeRecord shape;
};

// A lit scene in front of the eye: the default lights of the displayer.
std::shared_ptr<Group> litRoot() {
    auto root = std::make_shared<Group>();
    root->addChild(std::make_shared<Background>(Colour3{0.0f, 0.0f, 0.25f}));
    root->addChild(Light::ambient({1, 1, 1}));
    root->addChild(Light::directional({1, 1, 1}, {1, -1, -1}));
    return root;
}

QImage draw(const std::shared_ptr<Group>& root) {
    Canvas3D canvas(GraphicsConfiguration::preferred(), 160, 160);
    Universe u(canvas);
    u.addBranchGraph(root);
    if (!scenetest::showAndWait(canvas)) return {};
    return canvas.readFrame();
}

// Pixels that differ by more than one level in a channel.
int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 ||
                 std::abs(qBlue(p) - qBlue(q)) > 1;
        }
    }
    return n;
}

// Pixels not of the background, which the corner shows.
int unlike(const QImage& a) {
    const QRgb background = a.pixel(0, 0) & 0xFFFFFFu;
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xFFFFFFu) != background;
    }
    return n;
}

} // namespace

TEST(ShapeRecords, ChildrenAreMadeInOrderWhenAskedFor) {
    auto group = std::make_shared<Group>();
    auto text = std::make_shared<Group>();
    group->addShape(Transform3D(), ShapeRecord::point({1, 2, 3}, {0.25f, 0.5f, 0.75f, 0.0f}));
    group->addChild(text);
    group->addShape(Transform3D::translation(4, 5, 6), ShapeRecord::sphere(0.5f, 16, kOrange, 0.25f));
    EXPECT_EQ(group->numChildren(), 3);
    EXPECT_EQ(group->getChild(1), text);

    // A record is one transform group of its placement holding its shape.
    auto sphereTg = std::dynamic_pointer_cast<TransformGroup>(group->getChild(2));
    ASSERT_TRUE(sphereTg);
    EXPECT_TRUE(sphereTg->getTransform() == Transform3D::translation(4, 5, 6));
    auto sphere = std::dynamic_pointer_cast<Shape>(sphereTg->getChild(0));
    ASSERT_TRUE(sphere);
    EXPECT_EQ(sphere->getGeometry()->getVertexCount(), 16 * 16 * 6);
    const auto& look = sphere->getAppearance();
    ASSERT_TRUE(look && look->hasMaterial());
    EXPECT_EQ(look->getMaterial().diffuse, kOrange);
    EXPECT_FLOAT_EQ(look->getTransparency(), 0.25f);
    const osg::BoundingBox bb = sphere->getGeometry()->impl().geometry->getBoundingBox();
    EXPECT_NEAR(bb.xMax() - bb.xMin(), 1.0, 1e-6);
    // The same node every time it is asked for.
    EXPECT_EQ(group->getChild(2), sphereTg);

    const auto& all = group->children();
    ASSERT_EQ(all.size(), 3u);
    auto point = std::dynamic_pointer_cast<Shape>(std::dynamic_pointer_cast<Group>(all[0])->getChild(0));
    ASSERT_TRUE(point);
    EXPECT_FALSE(point->getAppearance());
    const auto* colours =
        static_cast<const osg::Vec4Array*>(point->getGeometry()->impl().geometry->getColorArray());
    ASSERT_EQ(colours->size(), 1u);
    EXPECT_EQ((*colours)[0], osg::Vec4(0.25f, 0.5f, 0.75f, 0.0f));
    EXPECT_THROW(group->getChild(3), jsem::IndexError);
}

TEST(ShapeRecords, LiveGroupRefusesThemAsItRefusesNodes) {
    Canvas3D canvas(GraphicsConfiguration::preferred(), 32, 32);
    auto closed = std::make_shared<Group>();
    auto open = std::make_shared<Group>();
    open->setCapability(Group::ALLOW_CHILDREN_EXTEND);
    auto root = std::make_shared<Group>();
    root->addChild(closed);
    root->addChild(open);
    Universe u(canvas);
    u.addBranchGraph(root);
    EXPECT_THROW(closed->addShape(Transform3D(), ShapeRecord::colorCube(1)), jsem::UnsupportedOperation);
    EXPECT_EQ(closed->numChildren(), 0);
    open->addShape(Transform3D(), ShapeRecord::colorCube(1));
    EXPECT_EQ(open->numChildren(), 1);
    EXPECT_TRUE(open->getChild(0)->isLive());
}

// Each case draws its shapes once from records and once as the nodes that
// toShape() makes, in the same placements: the frames agree but for the
// odd pixel on an edge, where a unit mesh under a scale rounds otherwise
// than a mesh made at its size.
TEST(ShapeRecords, FramesMatchTheShapesAddedAsNodes) {
    const Transform3D far = Transform3D::translation(0, 0, -3);
    const Transform3D turned = far * Transform3D::rotationX(0.6) * Transform3D::rotationY(0.4);
    const struct {
        const char* name;
        std::vector<Placed> shapes;
    } cases[] = {
        {"spheres of two sizes and a see-through one",
         {{Transform3D::translation(-0.4, 0, -3), ShapeRecord::sphere(0.35f, 16, kOrange, 0.0f)},
          {Transform3D::translation(0.4, 0.2, -3), ShapeRecord::sphere(0.2f, 16, {0, 1, 0, 0}, 0.0f)},
          {Transform3D::translation(0.3, -0.5, -3), ShapeRecord::sphere(0.3f, 16, {1, 1, 1, 0.5f}, 0.5f)}}},
        {"turned cylinder", {{turned, ShapeRecord::cylinder(0.3f, 1.2f, 15, 1, kOrange, 0.0f)}}},
        {"turned box", {{turned, ShapeRecord::box(0.5f, 0.25f, 0.4f, {0.2f, 0.4f, 1, 0}, 0.0f)}}},
        {"colour cube", {{turned, ShapeRecord::colorCube(0.4f)}}},
        {"points, lines and triangles unmoved",
         {{Transform3D(), ShapeRecord::point({-0.5f, 0.5f, -3}, {1, 0, 1, 0})},
          {Transform3D(), ShapeRecord::point({0.5f, 0.5f, -3}, {1, 1, 0, 0})},
          {Transform3D(), ShapeRecord::line({-0.8f, -0.8f, -3}, {0.8f, -0.7f, -3}, {0, 1, 1, 0})},
          {Transform3D(), ShapeRecord::line({-0.8f, 0.8f, -3}, {0.8f, 0.7f, -3}, {0, 1, 1, 0})},
          {Transform3D(), ShapeRecord::triangle({-0.5f, -0.5f, -3}, {0.5f, -0.5f, -3}, {0, 0.3f, -3},
                                                {0, 0, 1}, kOrange, 0.0f)},
          {Transform3D(), ShapeRecord::triangle({-0.6f, 0, -3.2f}, {0, -0.6f, -3.2f}, {0.6f, 0.6f, -3.2f},
                                                {0, 0, 1}, {0, 0, 1, 0}, 0.0f)}}},
        {"a triangle moved",
         {{turned, ShapeRecord::triangle({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}, {0, 0, 1},
                                         kOrange, 0.0f)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto records = litRoot(), nodes = litRoot();
        auto held = std::make_shared<Group>();
        for (const auto& s : c.shapes) {
            held->addShape(s.placement, s.shape);
            auto tg = std::make_shared<TransformGroup>(s.placement);
            tg->addChild(s.shape.toShape());
            nodes->addChild(tg);
        }
        records->addChild(held);
        const QImage a = draw(records), b = draw(nodes);
        ASSERT_FALSE(a.isNull());
        ASSERT_FALSE(b.isNull());
        const int drawn = unlike(b);
        EXPECT_GT(drawn, 0);
        EXPECT_LE(differing(a, b), std::max(2, drawn / 100)) << drawn << " pixels drawn";
        // Nothing is drawn twice nor left out: the records stayed records.
        EXPECT_EQ(unlike(a), drawn);
    }
}

TEST(ShapeRecords, NodeMadeBeforeTheSceneIsLiveIsWhatIsDrawn) {
    auto root = litRoot();
    auto held = std::make_shared<Group>();
    held->addShape(Transform3D::translation(0, 0, -3), ShapeRecord::sphere(0.5f, 16, kOrange, 0.0f));
    held->addShape(Transform3D(), ShapeRecord::point({0.7f, 0.7f, -3}, {1, 0, 1, 0}));
    // Moving the node made of the first record moves what is drawn.
    std::dynamic_pointer_cast<TransformGroup>(held->getChild(0))
        ->setTransform(Transform3D::translation(10, 0, -3));
    root->addChild(held);
    const QImage frame = draw(root);
    ASSERT_FALSE(frame.isNull());
    int magenta = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x)
            magenta += scenetest::at(frame, x, y) == 0xFF00FFu;
    }
    EXPECT_EQ(magenta, 1);
    EXPECT_EQ(unlike(frame), 1);
}

// Scenes that overlap in time, one ending before the next begins: a later
// scene, which may be given an ended one's context number, draws its
// meshes as the first did.
TEST(ShapeRecords, SharedMeshesDrawInEveryLaterScene) {
    auto scene = [] {
        auto root = litRoot();
        auto held = std::make_shared<Group>();
        held->addShape(Transform3D::translation(0, 0, -3), ShapeRecord::sphere(0.5f, 16, kOrange, 0.0f));
        root->addChild(held);
        return root;
    };
    auto drawnPixels = [](Canvas3D& canvas) { return unlike(canvas.readFrame()); };
    auto second = std::make_unique<Canvas3D>(GraphicsConfiguration::preferred(), 160, 160);
    auto secondUniverse = std::make_unique<Universe>(*second);
    int expected = 0;
    {
        Canvas3D first(GraphicsConfiguration::preferred(), 160, 160);
        Universe u(first);
        u.addBranchGraph(scene());
        ASSERT_TRUE(scenetest::showAndWait(first));
        expected = drawnPixels(first);
        EXPECT_GT(expected, 1000);
        secondUniverse->addBranchGraph(scene());
        ASSERT_TRUE(scenetest::showAndWait(*second));
        EXPECT_EQ(drawnPixels(*second), expected);
    }
    Canvas3D third(GraphicsConfiguration::preferred(), 160, 160);
    Universe u(third);
    u.addBranchGraph(scene());
    ASSERT_TRUE(scenetest::showAndWait(third));
    EXPECT_EQ(drawnPixels(third), expected);
    EXPECT_EQ(drawnPixels(*second), expected);
    secondUniverse.reset();
}

TEST(Canvas, PackedReadBackIsQtsFrameRepacked) {
    // Colours in every channel and rows that differ, so that a swap of
    // channels or of rows shows.
    Canvas3D canvas(GraphicsConfiguration::preferred(), 120, 90);
    auto root = std::make_shared<Group>();
    root->addChild(std::make_shared<Background>(Colour3{0.2f, 0.4f, 0.6f}));
    auto held = std::make_shared<Group>();
    held->addShape(Transform3D(), ShapeRecord::point({-0.5f, 0.3f, -2}, {1, 0, 0, 0}));
    held->addShape(Transform3D(), ShapeRecord::point({0.4f, -0.2f, -2}, {0, 0, 1, 0}));
    held->addShape(Transform3D(), ShapeRecord::line({-0.8f, -0.6f, -2}, {0.8f, -0.5f, -2}, {0, 1, 0.5f, 0}));
    root->addChild(held);
    Universe u(canvas);
    u.addBranchGraph(root);
    ASSERT_TRUE(scenetest::showAndWait(canvas));
    const QImage qt = canvas.readFrame();
    std::vector<uint32_t> packed;
    int w = 0, h = 0;
    ASSERT_TRUE(canvas.readPackedFrame([&](int width, int height) {
        w = width;
        h = height;
        packed.resize(static_cast<size_t>(width) * height);
        return packed.data();
    }));
    ASSERT_EQ(w, qt.width());
    ASSERT_EQ(h, qt.height());
    int mismatches = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = qt.pixel(x, y);
            const uint32_t expected = qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16);
            mismatches += packed[static_cast<size_t>(y) * w + x] != expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(packed[0], 51u | (102u << 8) | (153u << 16));
}
