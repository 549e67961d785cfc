// Reading a canvas's frame back without drawing it again: an unchanged frame
// reads as Qt's own grab of a freshly drawn one, and every kind of change
// made after the frame was drawn shows in the next read-back.
#include <QImage>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "FrameSupport.hpp"
#include "scene/Canvas3D.hpp"
#include "scene/SceneGraph.hpp"

using namespace scene;

namespace {

// Qt's own read-back, which draws the frame anew.
QImage drawnAnew(Canvas3D& canvas) {
    // The conversion matters because QImage's comparison treats images of different formats as
    // unequal.
    return canvas.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

// The packed read-back as an RGB32 image.
QImage packed(Canvas3D& canvas) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    // The canvas asks for a buffer once it knows the frame's size; the vector lives outside the
    // callback, so the returned pointer stays valid while the pixels are filled in.
    const bool drawn = canvas.readPackedFrame([&](int width, int height) {
        w = width;
        h = height;
        pixels.resize(static_cast<size_t>(width) * height);
        return pixels.data();
    });
    // A null image stands for a failed read-back, so a comparison with a real frame fails.
    if (!drawn) return {};
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
            // Red is in the lowest byte, then green, then blue: the background 0x336699 arrives
            // with 0x996633 in its low 24 bits.
            out.setPixel(x, y, qRgb(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF));
        }
    }
    return out;
}

// A right triangle with legs of 0.4 at depth 2, the corner at (x, y). It has vertex colours and no
// appearance.
std::shared_ptr<Shape> triangle(float x, float y, const Colour4& c) {
    auto g = std::make_shared<Geometry>(Geometry::TRIANGLES, 3);
    g->setCoordinate(0, x, y, -2);
    g->setCoordinate(1, x + 0.4, y, -2);
    g->setCoordinate(2, x, y + 0.4, -2);
    for (int i = 0; i < 3; ++i)
        g->setColor(i, c);
    return std::make_shared<Shape>(g, nullptr);
}

// A live scene whose parts each kind of change can reach.
struct Scene {
    Scene(int width, int height) : canvas(GraphicsConfiguration::preferred(), width, height) {
        auto root = std::make_shared<Group>();
        root->addChild(std::make_shared<Background>(Colour3{0.2f, 0.4f, 0.6f}));
        open = std::make_shared<Group>();
        // Capabilities have to be set before addBranchGraph makes the tree live, since the changes
        // applied later are refused without them.
        open->setCapability(Group::ALLOW_CHILDREN_EXTEND);
        moved = std::make_shared<TransformGroup>(Transform3D::translation(0.1, 0, 0));
        moved->setCapability(Group::ALLOW_TRANSFORM_WRITE);
        moved->setCapability(Group::ALLOW_CHILDREN_EXTEND);
        shape = triangle(-0.6f, -0.2f, {1.0f, 0.5f, 0.0f, 0.0f});
        moved->addChild(shape);
        open->addChild(moved);
        // One shape is kept as a record beside the node, so the group that changes holds both
        // forms.
        open->addShape(Transform3D(), ShapeRecord::point({0.5f, 0.5f, -2}, {0, 1, 0, 0}));
        root->addChild(open);
        universe = std::make_unique<Universe>(canvas);
        universe->addBranchGraph(root);
    }
    // Declared before the universe on purpose: members are destroyed in reverse order, so the
    // universe goes while its canvas still exists.
    Canvas3D canvas;
    std::unique_ptr<Universe> universe;
    std::shared_ptr<Group> open;
    std::shared_ptr<TransformGroup> moved;
    std::shared_ptr<Shape> shape;
};

TEST(ReadBack, UnchangedFrameIsQtsFrameDrawnAnew) {
    // Unequal sides make a mix-up of width and height show.
    Scene s(130, 90);
    ASSERT_TRUE(scenetest::showAndWait(s.canvas));
    // Both read-backs come before drawnAnew, which draws the frame again and would hide a wrong
    // stored one.
    const QImage first = s.canvas.readFrame();
    const QImage again = s.canvas.readFrame();
    const QImage anew = drawnAnew(s.canvas);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.format(), QImage::Format_RGB32);
    EXPECT_EQ(first, anew);
    EXPECT_EQ(again, anew);
    EXPECT_EQ(packed(s.canvas), anew);
    // Rows run from the top: the triangle sits in the lower left.
    EXPECT_EQ(scenetest::at(first, 0, 0), 0x336699u);
}

// One kind of change to a live scene. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct Change {
    const char* name;
    std::function<void(Scene&)> apply;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Change;
// failures then print the name instead of the raw bytes.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

// Each entry must alter the visible frame of Scene, because the test also demands that the picture
// differs from the one before.
const Change kChanges[] = {
    {"TransformOfALiveGroup", [](Scene& s) { s.moved->setTransform(Transform3D::translation(0.5, 0.1, 0)); }},
    {"ChildAddedToALiveGroup",
     [](Scene& s) {
         s.open->addChild(triangle(0.2f, -0.7f, {0, 0, 1, 0}));
     }},
    {"RecordAddedToALiveGroup",
     [](Scene& s) {
         s.open->addShape(Transform3D::translation(0.3, 0, -2),
                          ShapeRecord::sphere(0.3f, 16, {1.0f, 1.0f, 0.0f, 0.0f}, 0.0f));
     }},
    {"CoordinateOfALiveGeometry", [](Scene& s) { s.shape->getGeometry()->setCoordinate(2, -0.6, 0.7, -2); }},
    {"ViewingPlatformMoved",
     [](Scene& s) {
         // Moves the eye, not the scene: 0.2 to the right and 0.5 back.
         s.universe->getViewingPlatform().getViewPlatformTransform()->setTransform(
             Transform3D::translation(0.2, 0, 0.5));
     }},
    {"FieldOfView", [](Scene& s) { s.universe->setFieldOfView(0.5); }},
    {"CanvasResized", [](Scene& s) { s.canvas.resize(100, 120); }},
};

class ReadBackAfter : public ::testing::TestWithParam<Change> {};

TEST_P(ReadBackAfter, ChangeShowsInTheNextReadBack) {
    for (bool packedFirst : {false, true}) {
        // A new scene for each way of reading: the first read-back after a change may draw the
        // frame anew, and the second way would then find it already up to date.
        Scene s(130, 90);
        ASSERT_TRUE(scenetest::showAndWait(s.canvas));
        // Reading here makes sure that a finished frame exists before the change, which is the
        // stale picture the next read-back must not return.
        const QImage before = s.canvas.readFrame();
        GetParam().apply(s);
        const QImage after = packedFirst ? packed(s.canvas) : s.canvas.readFrame();
        // Taken last, as Qt's grab redraws the canvas.
        const QImage anew = drawnAnew(s.canvas);
        // Without this check, a change with no visible effect would let a stale frame pass the
        // comparison with the new one.
        EXPECT_NE(after, before) << (packedFirst ? "packed" : "image");
        EXPECT_EQ(after, anew) << (packedFirst ? "packed" : "image");
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ReadBackAfter, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
