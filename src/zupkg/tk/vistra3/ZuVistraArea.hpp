// The drawing surface of one displayer window: the scene graph of one scene,
// built by the add operations, fitted into view and made live by display(),
// then moved by steps and by the mouse, and read back as a pixel image.
//
// Building: add primitives, lights and at most one background (set it
// before anything fetches the default one), set the base path and the
// display adjustment flag, then call display() once. Live: motions,
// transform access and getPixels(). An add after display(), a live-only
// call before it, and a second display() fail with ZuVSException.
//
// Transforms act on column vectors; every step motion post-multiplies, so it
// acts in the moved frame's own axes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/Canvas3D.hpp"
#include "scene/SceneGraph.hpp"
#include "scene/Transform3D.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"

namespace zupkg::fund::voxels {
class ZuConstVoxels;
}
namespace zupkg::fund::pixels {
class ZuPixels;
class ZuMemoryPixelBufferm;
} // namespace zupkg::fund::pixels

namespace zupkg::tk::vistra3 {

class ZuVistraArea : public scene::Canvas3D {
public:
    static constexpr int32_t RO_XYZ = 12;
    static constexpr int32_t RO_XZY = 21;
    static constexpr int32_t RO_YXZ = 102;
    static constexpr int32_t RO_YZX = 120;
    static constexpr int32_t RO_ZXY = 201;
    static constexpr int32_t RO_ZYX = 210;
    static constexpr int32_t MAX_ITERATION_FOR_GRABBING = 10;
    static constexpr int32_t SLEEP_TIME_FOR_NEXT_GRABBING = 500;
    // The largest canvas the displayer makes. X windows and the software
    // renderer's framebuffers stop at 16384 pixels a side, and one canvas
    // holds its frame several times over (the window's backing, the
    // framebuffer, a grab), so its pixel count is bounded too: 2^26 pixels
    // are 256 MiB a frame.
    static constexpr int32_t MAX_CANVAS_SIDE = 16384;
    static constexpr int64_t MAX_CANVAS_PIXELS = int64_t{1} << 26;
    // Why a canvas of width x height pixels cannot be made ("a width of 0
    // pixels is below 1", ...), or none when it can.
    static std::optional<std::string> canvasSizeProblem(int32_t width, int32_t height);

    using Colour = std::vector<float>;

    ZuVistraArea();
    ZuVistraArea(int32_t x, int32_t y);
    ZuVistraArea(const scene::GraphicsConfiguration& configuration, int32_t x, int32_t y);
    ~ZuVistraArea() override;

    // Primitives. Each reads all its inputs first, so a failure attaches
    // nothing and leaves objectsBBox as it was.
    virtual void addBoundingBox(const fund::bbox::ZuBBox3d& box, const Colour& c);
    virtual void addBox(double x, double y, double z, double sx, double sy, double sz, int32_t order,
                        double ax, double ay, double az, const Colour& c);
    virtual void addColorCube(double x, double y, double z, double s);
    virtual void addCylinder(double x0, double y0, double z0, double x1, double y1, double z1, double r,
                             const Colour& c);
    virtual void addLight(const std::shared_ptr<scene::Light>& light);
    virtual void addLine(double x0, double y0, double z0, double x1, double y1, double z1, const Colour& c);
    virtual void addPoint(double x, double y, double z, const Colour& c);
    virtual void addPoints(const std::vector<float>& coordinates, const Colour& c);
    virtual void addSphere(double x, double y, double z, double r, const Colour& c);
    virtual void addText2D(double x, double y, double z, int32_t order, double ax, double ay, double az,
                           const std::string& text, const Colour& c, const std::string& fontName,
                           int32_t fontSize, int32_t fontStyle);
    // xt, yt: pixel column and row of each corner in the texture image, rows
    // counted from the top.
    virtual void addTextureTriangle(double x0, double y0, double z0, double x1, double y1, double z1,
                                    double x2, double y2, double z2,
                                    const std::optional<std::string>& fileName, int32_t xt0, int32_t yt0,
                                    int32_t xt1, int32_t yt1, int32_t xt2, int32_t yt2);
    virtual void addTriangle(double x0, double y0, double z0, double x1, double y1, double z1, double x2,
                             double y2, double z2, const Colour& c);

    virtual void display();
    virtual void display(bool fit);
    // An absolute name as it is; a relative one joined to the base path (the
    // name alone while no base path is set); no name gives none.
    virtual std::optional<std::string> getAbsolutePath(const std::optional<std::string>& name) const;
    virtual std::shared_ptr<scene::Background> getBackgroundVS();
    virtual scene::Transform3D& getObjectTransform(scene::Transform3D& t) const;
    virtual scene::Transform3D getObjectTransform() const;
    // The frame as a new BP32 image, red in bits 0-7, green 8-15, blue 16-23.
    virtual std::shared_ptr<fund::pixels::ZuPixels> getPixels();
    virtual scene::Transform3D& getViewPlatformTransform(scene::Transform3D& t) const;
    virtual scene::Transform3D getViewPlatformTransform() const;
    virtual scene::ViewingPlatform& getViewingPlatform() const;
    virtual void makeUniverse();
    virtual void normalizeObjects();
    virtual void normalizeObjects(double cx, double cy, double cz, double scale);
    virtual void rotObjectX(double a);
    virtual void rotObjectY(double a);
    virtual void rotObjectZ(double a);
    virtual void rotViewPlatformX(double a);
    virtual void rotViewPlatformY(double a);
    virtual void rotViewPlatformZ(double a);
    virtual void setBackgroundVS(const std::shared_ptr<scene::Background>& bg);
    virtual void setBasePath(const std::optional<std::string>& path);
    virtual void setDisplayAdjustmentFlag(bool flag);
    virtual void setNominalViewingTransform();
    virtual void setObjectTransform(const scene::Transform3D& t);
    virtual void setViewPlatformTransform(const scene::Transform3D& t);
    virtual void transObjectX(double d);
    virtual void transObjectY(double d);
    virtual void transObjectZ(double d);
    virtual void transViewPlatformX(double d);
    virtual void transViewPlatformY(double d);
    virtual void transViewPlatformZ(double d);

    static std::shared_ptr<scene::Light> createAmbientLight(const Colour& colour,
                                                            const std::shared_ptr<scene::Background>& bg);
    static std::shared_ptr<scene::Background> createBackground(const Colour& colour,
                                                               const scene::BoundingSphere& bounds);
    static scene::BoundingSphere createBoundingSphere(const std::array<double, 3>& centre, double radius);
    static scene::BoundingSphere createDefaultBoundingSphere();
    static std::shared_ptr<scene::Light> createDirectionalLight(const Colour& colour,
                                                                const std::array<float, 3>& direction,
                                                                const std::shared_ptr<scene::Background>& bg);

    // t · R(order): the three rotations named by the digits of order,
    // hundreds first (0 x, 1 y, 2 z); t unchanged below 1; a digit above 2
    // fails with jsem::IndexError.
    static scene::Transform3D& rotTransform3D(scene::Transform3D& t, int32_t order, double ax, double ay,
                                              double az);
    // The padded texture image: side x side, BP32, side the smallest power
    // of two not below the larger side; the image in the corner at (0, 0),
    // grey levels unsigned.
    static std::shared_ptr<fund::pixels::ZuMemoryPixelBufferm>
    convertN2N2(const fund::voxels::ZuConstVoxels& image);

    // Read-only views of the state, for the window and the tests.
    const fund::bbox::ZuBBox3d& getObjectsBBox() const { return objectsBBox; }
    const std::shared_ptr<scene::Group>& getUniverseBg() const { return universeBg; }
    const std::shared_ptr<scene::TransformGroup>& getObjectsTg() const { return objectsTg; }
    const std::shared_ptr<scene::TransformGroup>& getUniverse2ObjectsTg() const { return universe2ObjectsTg; }
    bool isDisplayed() const { return universe != nullptr; }

protected:
    // The image of a texture file, read by the universal front end; a name
    // that stands for a camera fails as an unreadable file does.
    virtual std::shared_ptr<fund::voxels::ZuConstVoxels> readTextureImage(const std::string& path);

private:
    void requireBuilding(const char* what) const;
    void requireLive(const char* what) const;
    void attach(const scene::Transform3D& placement, const std::shared_ptr<scene::Node>& node);
    std::shared_ptr<scene::Texture> obtainTexture(const std::optional<std::string>& fileName);

    std::unique_ptr<scene::Universe> universe;
    std::shared_ptr<scene::Group> universeBg;
    std::shared_ptr<scene::TransformGroup> universe2ObjectsTg;
    std::shared_ptr<scene::TransformGroup> objectsTg;
    std::shared_ptr<scene::Background> background;
    fund::bbox::ZuBBox3d objectsBBox;
    std::unique_ptr<std::map<std::string, std::shared_ptr<scene::Texture>>> mapFromFileNameToTexture;
    std::optional<std::string> basePath;
    bool lightが設定された = false;
    bool 物体モデルがウインドウに丁度良く表示されるようにする = true;
};

} // namespace zupkg::tk::vistra3
