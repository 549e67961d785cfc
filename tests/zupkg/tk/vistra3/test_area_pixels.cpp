// Frames of small scenes in a 200 x 200 area, drawn under the test's X
// server and read back with getPixels: what each primitive, light and
// appearance leaves on the screen, and what the mouse does to the model.
#include <QImage>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

#include "AreaSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"

using namespace areatest;
using zupkg::fund::pixels::ZuPixels;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

constexpr double kPi = 3.141592653589793;
// At this depth the eye at the origin sees x and y from -1 to 1: 100 pixels a unit.
constexpr double kScreenZ = -2.414213562373095;
const std::vector<float> kWhite{1, 1, 1, 0};

std::shared_ptr<scene::Background> useBackground(ZuVistraArea& area, const std::vector<float>& c) {
    area.setBackgroundVS(ZuVistraArea::createBackground(c, ZuVistraArea::createDefaultBoundingSphere()));
    return area.getBackgroundVS();
}

int countOf(const ZuPixels& p, int32_t v) {
    int n = 0;
    for (int y = 0; y < p.ysize(); ++y) {
        for (int x = 0; x < p.xsize(); ++x)
            n += p.getValue(x, y) == v;
    }
    return n;
}

} // namespace

TEST(AreaFrames, BackgroundFillsAnEmptySceneInTheToolkitPacking) {
    const struct {
        std::vector<float> colour;
        int32_t expected;
    } cases[] = {{{1, 0, 0}, 0x000000FF},
                 {{0, 0, 1}, 0x00FF0000},
                 {{0, 1, 0}, 0x0000FF00},
                 {{0.2f, 0.4f, 0.6f}, packed(51, 102, 153)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ZuVistraArea area(200, 200);
        useBackground(area, c.colour);
        area.display();
        const auto frame = frameOf(area);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->xsize(), 200);
        EXPECT_EQ(frame->ysize(), 200);
        EXPECT_EQ(frame->zsize(), 1);
        EXPECT_EQ(frame->depth(), Depth::BP32);
        EXPECT_EQ(countOf(*frame, c.expected), 200 * 200);
    }
    // The default background is black.
    ZuVistraArea area(200, 200);
    area.display();
    EXPECT_EQ(countOf(*frameOf(area), 0), 200 * 200);
}

TEST(AreaFrames, LightsShadeTheSphere) {
    // A white sphere filling the middle of the frame, on a dark blue background.
    const int32_t bg = packed(0, 0, 128);
    const std::vector<float> bgColour{0, 0, 128.0f / 255.0f};
    {
        // Only an ambient light of 0.5: the material's ambient 0.2 gives 0.1 everywhere.
        ZuVistraArea area(200, 200);
        auto b = useBackground(area, bgColour);
        area.addLight(ZuVistraArea::createAmbientLight({0.5f, 0.5f, 0.5f}, b));
        area.addSphere(0, 0, 0, 1, kWhite);
        area.display();
        const auto f = frameOf(area);
        for (auto [x, y] : {std::pair{100, 100}, {70, 100}, {130, 120}}) {
            const int32_t v = f->getValue(x, y);
            EXPECT_NEAR(red(v), 25.5, 1.0) << x << "," << y;
            EXPECT_EQ(red(v), green(v));
            EXPECT_EQ(red(v), blue(v));
        }
        for (auto [x, y] : {std::pair{0, 0}, {199, 0}, {0, 199}, {199, 199}})
            EXPECT_EQ(f->getValue(x, y), bg);
    }
    {
        // A directional light shining along +x lights the sphere's -x side only.
        ZuVistraArea area(200, 200);
        auto b = useBackground(area, bgColour);
        area.addLight(ZuVistraArea::createDirectionalLight({1, 1, 1}, {1, 0, 0}, b));
        area.addSphere(0, 0, 0, 1, kWhite);
        area.display();
        const auto f = frameOf(area);
        EXPECT_GT(red(f->getValue(50, 100)), 150);
        EXPECT_EQ(f->getValue(150, 100), 0);
        EXPECT_EQ(f->getValue(0, 0), bg);
    }
    {
        // No light added: the default ambient and directional lights shine.
        ZuVistraArea area(200, 200);
        useBackground(area, bgColour);
        area.addSphere(0, 0, 0, 1, kWhite);
        area.display();
        const auto f = frameOf(area);
        EXPECT_GT(red(f->getValue(100, 100)), 60);
        // The directional light, shining toward -y, brightens the top.
        EXPECT_GT(red(f->getValue(100, 50)), red(f->getValue(100, 150)));
    }
}

TEST(AreaFrames, PointsAndLinesShowTheirExactColoursUnlit) {
    ZuVistraArea area(200, 200);
    area.addPoint(0, 0, -2, {1, 0, 1, 0});
    area.addLine(-0.5, 0.25, -2, 0.5, 0.25, -2, {0, 1, 1, 0});
    area.addPoints({-0.5f, -0.5f, -2.0f, 0.5f, -0.5f, -2.0f}, {1, 1, 0, 0});
    area.display(false);
    const auto f = frameOf(area);
    const int32_t magenta = packed(255, 0, 255), cyan = packed(0, 255, 255), yellow = packed(255, 255, 0);
    EXPECT_EQ(countOf(*f, magenta), 1);
    EXPECT_EQ(countOf(*f, yellow), 2);
    // One unit long at a depth of 2, where the frame spans 4 tan(pi / 8) units.
    EXPECT_NEAR(countOf(*f, cyan), 200 / (4 * std::tan(kPi / 8)), 2);
    EXPECT_EQ(countOf(*f, 0) + countOf(*f, magenta) + countOf(*f, cyan) + countOf(*f, yellow), 200 * 200);
}

TEST(AreaFrames, ColourCubeFacesShowTheirColours) {
    const struct {
        const char* face;
        std::function<void(ZuVistraArea&)> turn;
        int32_t colour;
    } cases[] = {
        {"+z", [](ZuVistraArea&) {}, packed(255, 0, 0)},
        {"-z", [](ZuVistraArea& a) { a.rotObjectY(kPi); }, packed(0, 255, 0)},
        {"+x", [](ZuVistraArea& a) { a.rotObjectY(-kPi / 2); }, packed(0, 0, 255)},
        {"-x", [](ZuVistraArea& a) { a.rotObjectY(kPi / 2); }, packed(255, 255, 0)},
        {"+y", [](ZuVistraArea& a) { a.rotObjectX(kPi / 2); }, packed(255, 0, 255)},
        {"-y", [](ZuVistraArea& a) { a.rotObjectX(-kPi / 2); }, packed(0, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        ZuVistraArea area(200, 200);
        area.addColorCube(0, 0, 0, 0.5);
        area.display();
        c.turn(area);
        const auto f = frameOf(area);
        EXPECT_EQ(f->getValue(100, 100), c.colour);
        EXPECT_EQ(f->getValue(60, 140), c.colour);
        EXPECT_EQ(f->getValue(2, 2), 0);
    }
}

TEST(AreaFrames, TexturedTriangleSamplesTheTexelOfItsCoordinates) {
    // A 3 x 2 image pads to 4 x 4. The triangle's corners take texture
    // coordinates so that the visible square shows the padded texture
    // whole, row 0 at the top: each texel covers 50 x 50 pixels.
    MemoryTextureArea area(200, 200);
    auto img = std::make_shared<zupkg::fund::pixels::ZuMemoryPixelBufferm>(3, 2, Depth::BP32);
    const int32_t texels[2][3] = {{packed(255, 0, 0), packed(0, 255, 0), packed(0, 0, 255)},
                                  {packed(255, 255, 0), packed(0, 255, 255), packed(200, 100, 50)}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            img->setValue(x, y, texels[y][x]);
    }
    area.images["/textures/t.png"] = img;
    // No such file exists: the name is taken as chosen.
    area.setBasePath(std::string("/textures"));
    area.images[*area.getAbsolutePath(std::string("t.png"))] = img;
    useBackground(area, {0.5f, 0.5f, 0.5f});
    ASSERT_TRUE(std::filesystem::exists("data/zupkg/tk/vistra3/texture.txt"));
    area.images[std::filesystem::absolute("data/zupkg/tk/vistra3/texture.txt").string()] = img;
    area.addTextureTriangle(-1, -1, kScreenZ, 3, -1, kScreenZ, -1, 3, kScreenZ,
                            std::filesystem::absolute("data/zupkg/tk/vistra3/texture.txt").string(), 0, 4, 8,
                            4, 0, -4);
    area.display(false);
    const auto f = frameOf(area);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const int32_t expected = i < 3 && j < 2 ? texels[j][i] : 0;
            EXPECT_EQ(f->getValue(25 + 50 * i, 25 + 50 * j), expected) << i << "," << j;
        }
    }
}

TEST(AreaFrames, GreyTextureShowsItsLevelUnsigned) {
    // A grey level of 200 stays 200 in the red bits, not a negative byte.
    MemoryTextureArea area(200, 200);
    auto img = std::make_shared<zupkg::fund::pixels::ZuMemoryPixelBufferm>(2, 2, Depth::BP8);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x)
            img->setValue(x, y, 200);
    }
    const std::string path = std::filesystem::absolute("data/zupkg/tk/vistra3/texture.txt").string();
    area.images[path] = img;
    area.addTextureTriangle(-1, -1, kScreenZ, 3, -1, kScreenZ, -1, 3, kScreenZ, path, 0, 2, 4, 2, 0, -2);
    area.display(false);
    EXPECT_EQ(frameOf(area)->getValue(100, 100), packed(200, 0, 0));
}

TEST(AreaFrames, TextLeavesTextColouredPixelsInsideItsQuad) {
    ZuVistraArea area(200, 200);
    area.addText2D(-0.5, -0.2, kScreenZ, 0, 0, 0, 0, "HH", {0, 1, 0, 0}, "SansSerif", 128, 1);
    area.display(false);
    const auto f = frameOf(area);
    auto tg = std::dynamic_pointer_cast<scene::Group>(area.getObjectsTg()->getChild(0));
    auto text = std::dynamic_pointer_cast<scene::Text2D>(tg->getChild(0));
    ASSERT_TRUE(text);
    ASSERT_GT(text->pixelWidth(), 0);
    // The quad in frame pixels: 1/256 unit a text pixel, 100 frame pixels a unit.
    const double x0 = 50, x1 = 50 + text->pixelWidth() / 256.0 * 100;
    const double y1 = 120, y0 = 120 - text->pixelHeight() / 256.0 * 100;
    const int32_t green = packed(0, 255, 0);
    int inside = 0, outside = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            const int32_t v = f->getValue(x, y);
            const bool in = x >= x0 - 1 && x <= x1 + 1 && y >= y0 - 1 && y <= y1 + 1;
            if (in && v == green) ++inside;
            if (!in && v != 0) ++outside;
            // Only the text colour, faded by coverage onto black.
            EXPECT_EQ(red(v) | blue(v), 0);
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

TEST(AreaFrames, ScreenDoorTransparencyStipplesWithoutBlending) {
    const struct {
        float transparency;
        double shown;
    } cases[] = {{0.0f, 1.0}, {0.5f, 0.5}, {0.75f, 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transparency);
        ZuVistraArea area(200, 200);
        auto bg = useBackground(area, {0, 0, 1});
        area.addLight(ZuVistraArea::createAmbientLight({1, 1, 1}, bg));
        area.addTriangle(-1, -1, kScreenZ, 3, -1, kScreenZ, -1, 3, kScreenZ, {1, 1, 1, c.transparency});
        area.display(false);
        const auto f = frameOf(area);
        // The lit shade is the material's ambient 0.2; a pixel shows it or the background, never a mix.
        int32_t shade = packed(0, 0, 255);
        for (int i = 0; i < 200 * 8 && shade == packed(0, 0, 255); ++i)
            shade = f->getValue(i % 200, i / 200);
        EXPECT_NEAR(red(shade), 51, 1);
        const int lit = countOf(*f, shade), behind = countOf(*f, packed(0, 0, 255));
        EXPECT_EQ(lit + behind, 200 * 200);
        EXPECT_NEAR(lit / 40000.0, c.shown, 0.01);
    }
}

TEST(AreaMouse, DragsMoveTheModelAndTheNextFrameShowsIt) {
    const int32_t red = packed(255, 0, 0), yellow = packed(255, 255, 0);
    const struct {
        const char* name;
        Qt::MouseButton button;
        QPoint to;
        scene::Transform3D expected;
        std::vector<std::tuple<int, int, int32_t>> pixels;
    } cases[] = {
        // Right: along the world x and y axes, 0.02 a pixel; the red face leaves the left.
        {"translate",
         Qt::RightButton,
         QPoint(150, 100),
         scene::Transform3D::translation(1, 0, 0),
         {{40, 100, 0}, {185, 100, red}}},
        // Middle: along z, 0.04 a pixel; the face comes close enough to fill the frame.
        {"zoom",
         Qt::MiddleButton,
         QPoint(100, 125),
         scene::Transform3D::translation(0, 0, 1),
         {{100, 100, red}, {3, 3, red}}},
        // Left: about the y axis, 0.03 radian a pixel; the -x face turns to the eye.
        {"rotate",
         Qt::LeftButton,
         QPoint(152, 100),
         scene::Transform3D::rotationY(0.03 * 52),
         {{100, 100, yellow}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuVistraArea area(200, 200);
        area.addColorCube(0, 0, 0, 0.5);
        area.display();
        const auto before = frameOf(area);
        EXPECT_EQ(before->getValue(40, 100), red);
        EXPECT_EQ(before->getValue(185, 100), 0);
        QTest::mousePress(&area, c.button, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseMove(&area, QPoint((100 + c.to.x()) / 2, (100 + c.to.y()) / 2));
        QTest::mouseMove(&area, c.to);
        QTest::mouseRelease(&area, c.button, Qt::NoModifier, c.to);
        EXPECT_TRUE(area.getObjectTransform().epsilonEquals(c.expected, 1e-12));
        const auto after = frameOf(area);
        for (const auto& [x, y, v] : c.pixels)
            EXPECT_EQ(after->getValue(x, y), v) << x << "," << y;
    }
}

TEST(AreaFrames, TextureFilesAreReadAsFilesNeverAsACamera) {
    // A PNG written by Qt, read back through the universal image.
    testsupport::TempDir dir;
    QImage png(3, 2, QImage::Format_RGB32);
    const QRgb colours[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                                {qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(200, 100, 50)}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            png.setPixel(x, y, colours[y][x]);
    }
    ASSERT_TRUE(png.save(QString::fromStdString(dir.file("tex.png"))));
    ASSERT_TRUE(png.save(QString::fromStdString(dir.file("zuvideo_pixels_device0.png"))));
    // A name the video package would take for a camera is the file it names:
    // textures are read from files only, so both names show the same picture.
    for (const char* name : {"tex.png", "zuvideo_pixels_device0.png"}) {
        SCOPED_TRACE(name);
        ZuVistraArea area(200, 200);
        area.setBasePath(dir.path().string());
        area.addTextureTriangle(-1, -1, kScreenZ, 3, -1, kScreenZ, -1, 3, kScreenZ, std::string(name), 0, 4,
                                8, 4, 0, -4);
        area.display(false);
        const auto f = frameOf(area);
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 3; ++i) {
                const QRgb c = colours[j][i];
                EXPECT_EQ(f->getValue(25 + 50 * i, 25 + 50 * j), packed(qRed(c), qGreen(c), qBlue(c)))
                    << i << "," << j;
            }
        }
    }
}
