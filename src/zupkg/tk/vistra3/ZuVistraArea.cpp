/*
 * Builds a scene from primitives, lights and a background, shows it, then moves it and reads it
 * back as an image. The add operations hang shapes under objectsTg and widen objectsBBox;
 * display() turns that box into a centring and scaling transform, then makeUniverse() joins
 * objects, lights, background and mouse behaviours under universeBg. The universe pointer is the
 * state switch: while it is null the scene can be built, and once it is set the motions and frame
 * grabs work. Motions change universe2ObjectsTg or the view platform, so the fit held in objectsTg
 * stays untouched.
 */
#include "zupkg/tk/vistra3/ZuVistraArea.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "jsem/Failure.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOException.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"
#include "zupkg/tk/vistra3/ZuVSException.hpp"

namespace zupkg::tk::vistra3 {

using fund::bbox::ZuBBox3d;
using scene::Transform3D;
using Depth = fund::voxels::ZuConstVoxels::Depth;
using Stdlib::ZuMath;

namespace {

constexpr double kHalfPi = 1.5707963267948966;

const char* const kBackgroundAlreadySet =
    "ZuVistraArea.setBackgroundVS() を実行されましたが，先に getBackgroundVS() "
    "が実行されているため，既にデフォルトの Background がセットされております．Light などの Background "
    "を使用する設定を行う前に，setBackgroundVS() を実行して下さい．";
const char* const kGrabFailed = "フレームを grab できませんでした";

// Callers run this before they index the colour, because operator[] on a vector does no range
// check. Extra elements are accepted and ignored.
void checkColour(const std::vector<float>& c, size_t needed) {
    if (c.size() < needed) {
        throw jsem::IndexError("colour of " + std::to_string(c.size()) + " elements, " +
                               std::to_string(needed) + " needed");
    }
}

// Needs four elements, so checkColour(c, 4) must have passed first.
scene::Colour4 colour4(const std::vector<float>& c) {
    return {c[0], c[1], c[2], c[3]};
}

// Shapes store single precision, while objectsBBox is widened with the original doubles.
scene::ShapeRecord::Point3 point3(double x, double y, double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// The width, once the size is known to be one the display can hold.
int32_t checkedCanvasWidth(int32_t width, int32_t height) {
    // Throwing here, inside the constructor's base initialiser, stops a bad size before Canvas3D
    // is constructed.
    if (const auto problem = ZuVistraArea::canvasSizeProblem(width, height))
        throw jsem::InvalidArgument("a canvas of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels cannot be made: " + *problem);
    return width;
}

} // namespace

// ---- construction

std::optional<std::string> ZuVistraArea::canvasSizeProblem(int32_t width, int32_t height) {
    // The sides are tested in order, so for 0 x 20000 the width is what gets reported.
    for (const auto& [name, side] : {std::pair{"width", width}, std::pair{"height", height}}) {
        const std::string what = std::string("a ") + name + " of " + std::to_string(side) + " pixels";
        if (side < 1) return what + " is below 1";
        if (side > MAX_CANVAS_SIDE)
            return what + " is above the largest the display can hold (" + std::to_string(MAX_CANVAS_SIDE) +
                   ")";
    }
    // Sides that pass one by one can still be too large together: 16384 x 16384 is 2^28 pixels and
    // is refused, while 8192 x 8192 is exactly 2^26 and is accepted.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (pixels > MAX_CANVAS_PIXELS)
        return "a size of " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
               std::to_string(pixels) + ") is above the largest frame the display can hold (" +
               std::to_string(MAX_CANVAS_PIXELS) + " pixels)";
    return std::nullopt;
}

ZuVistraArea::ZuVistraArea() : ZuVistraArea(100, 100) {}
ZuVistraArea::ZuVistraArea(int32_t x, int32_t y)
    : ZuVistraArea(scene::GraphicsConfiguration::preferred(), x, y) {}

// The size is checked while the base class argument is evaluated, ahead of the members. Both
// groups exist from here on, so primitives and lights can be added at once.
ZuVistraArea::ZuVistraArea(const scene::GraphicsConfiguration& configuration, int32_t x, int32_t y)
    : scene::Canvas3D(configuration, checkedCanvasWidth(x, y), y),
      universeBg(std::make_shared<scene::Group>()), objectsTg(std::make_shared<scene::TransformGroup>()) {
    // Starts the box inverted, with its ends below its starts. The first expands() then sets real
    // limits, and normalizeObjects() recognises a scene without extents by the inversion.
    objectsBBox.setNegativeLimit();
}

// Members are destroyed in reverse order of declaration, which would leave universe until after
// the groups and the background. Resetting it here ends it while those members and this canvas,
// which it was given by reference, still exist.
ZuVistraArea::~ZuVistraArea() {
    universe.reset();
}

// Guards operations that would change a scene already handed to the universe; what is the method
// name put in the message.
void ZuVistraArea::requireBuilding(const char* what) const {
    if (universe) {
        throw ZuVSException(std::string("ZuVistraArea.") + what + "(): the scene is already displayed");
    }
}
// The counterpart of requireBuilding(): callers go on to dereference universe or
// universe2ObjectsTg, which stay null until makeUniverse() has run.
void ZuVistraArea::requireLive(const char* what) const {
    if (!universe)
        throw ZuVSException(std::string("ZuVistraArea.") + what + "(): the scene is not displayed yet");
}

// Wraps the node in a transform group of its own, so its placement stays independent of the fit
// later written to objectsTg. It serves nodes that are not added as a ShapeRecord.
void ZuVistraArea::attach(const Transform3D& placement, const std::shared_ptr<scene::Node>& node) {
    auto tg = std::make_shared<scene::TransformGroup>(placement);
    tg->addChild(node);
    objectsTg->addChild(tg);
}

// ---- primitives

void ZuVistraArea::addPoint(double x, double y, double z, const Colour& c) {
    requireBuilding("addPoint");
    checkColour(c, 4);
    objectsTg->addShape(Transform3D(), scene::ShapeRecord::point(point3(x, y, z), colour4(c)));
    objectsBBox.expands(x, y, z);
}

void ZuVistraArea::addPoints(const std::vector<float>& coordinates, const Colour& c) {
    requireBuilding("addPoints");
    checkColour(c, 4);
    // A trailing incomplete triple is dropped: 7 values give 2 points and the seventh is ignored.
    const size_t n = coordinates.size() / 3;
    // The geometry takes its vertex count as an int, so a larger count must be refused before the
    // cast below.
    if (n > static_cast<size_t>(INT32_MAX))
        throw jsem::InvalidArgument("too many points: " + std::to_string(n));
    auto g = std::make_shared<scene::Geometry>(scene::Geometry::POINTS, static_cast<int>(n));
    g->setCoordinates(coordinates.data());
    g->setAllColors(colour4(c));
    attach(Transform3D(), std::make_shared<scene::Shape>(g, nullptr));
    // Widens the box point by point; an empty list leaves it as it was.
    for (size_t i = 0; i < n; ++i) {
        objectsBBox.expands(coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]);
    }
}

void ZuVistraArea::addLine(double x0, double y0, double z0, double x1, double y1, double z1,
                           const Colour& c) {
    requireBuilding("addLine");
    checkColour(c, 4);
    objectsTg->addShape(Transform3D(),
                        scene::ShapeRecord::line(point3(x0, y0, z0), point3(x1, y1, z1), colour4(c)));
    objectsBBox.expands(x0, y0, z0);
    objectsBBox.expands(x1, y1, z1);
}

void ZuVistraArea::addTriangle(double x0, double y0, double z0, double x1, double y1, double z1, double x2,
                               double y2, double z2, const Colour& c) {
    requireBuilding("addTriangle");
    checkColour(c, 4);
    ZuMath::Array n(3);
    // The normal comes from the two edges that leave corner 0, so the order of the corners decides
    // which way it points.
    ZuMath::outPro3(x1 - x0, y1 - y0, z1 - z0, x2 - x0, y2 - y0, z2 - z0, n);
    float nx = static_cast<float>(n[0]), ny = static_cast<float>(n[1]), nz = static_cast<float>(n[2]);
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Corners on one line give a zero normal. It is left at zero, since dividing by its length
    // would put NaN into the shape.
    if (len > 0.0f) {
        nx /= len;
        ny /= len;
        nz /= len;
    }
    objectsTg->addShape(Transform3D(),
                        scene::ShapeRecord::triangle(point3(x0, y0, z0), point3(x1, y1, z1),
                                                     point3(x2, y2, z2), {nx, ny, nz}, colour4(c), c[3]));
    objectsBBox.expands(x0, y0, z0);
    objectsBBox.expands(x1, y1, z1);
    objectsBBox.expands(x2, y2, z2);
}

void ZuVistraArea::addTextureTriangle(double x0, double y0, double z0, double x1, double y1, double z1,
                                      double x2, double y2, double z2,
                                      const std::optional<std::string>& fileName, int32_t xt0, int32_t yt0,
                                      int32_t xt1, int32_t yt1, int32_t xt2, int32_t yt2) {
    requireBuilding("addTextureTriangle");
    // Fetched before anything is attached, so a missing or unreadable file leaves the scene and
    // its box unchanged.
    const std::shared_ptr<scene::Texture> texture = obtainTexture(fileName);
    auto a = std::make_shared<scene::Appearance>();
    a->setColoringColor({0.0f, 0.0f, 1.0f});
    a->setTexture(texture);
    // These are the sides of the padded square, not of the image in the file, so the pixel
    // positions below must be divided by them.
    const float tw = static_cast<float>(texture->getWidth()), th = static_cast<float>(texture->getHeight());
    auto g = std::make_shared<scene::Geometry>(scene::Geometry::TRIANGLES, 3);
    g->setCoordinate(0, x0, y0, z0);
    g->setCoordinate(1, x1, y1, z1);
    g->setCoordinate(2, x2, y2, z2);
    // Rows count down from the top while the texture's second coordinate grows upwards, hence the
    // flip. A 300 x 200 image is padded to 512 x 512, so column 256, row 128 becomes (0.5, 0.75).
    g->setTextureCoordinate(0, static_cast<float>(xt0) / tw, (th - static_cast<float>(yt0)) / th);
    g->setTextureCoordinate(1, static_cast<float>(xt1) / tw, (th - static_cast<float>(yt1)) / th);
    g->setTextureCoordinate(2, static_cast<float>(xt2) / tw, (th - static_cast<float>(yt2)) / th);
    attach(Transform3D(), std::make_shared<scene::Shape>(g, a));
    objectsBBox.expands(x0, y0, z0);
    objectsBBox.expands(x1, y1, z1);
    objectsBBox.expands(x2, y2, z2);
}

// Resolves the name, then loads the texture or reuses one loaded earlier by this area. The map is
// keyed by the resolved path, so different names that lead to the same path share one texture.
std::shared_ptr<scene::Texture> ZuVistraArea::obtainTexture(const std::optional<std::string>& fileName) {
    if (!mapFromFileNameToTexture) {
        mapFromFileNameToTexture = std::make_unique<std::map<std::string, std::shared_ptr<scene::Texture>>>();
    }
    const std::string shown = fileName ? *fileName : "null";
    // The path that comes back may differ from the one asked for, so the lookup and the reading
    // below use it and not fileName.
    const std::optional<std::string> path = fund::io::ZuIOMacro::obtainAbsolutePathByFileDialogIfNotExist(
        getAbsolutePath(fileName), nullptr, "FILE: " + shown, 0);
    // An absent path must never reach the reader, which would read standard input.
    if (!path) throw fund::io::ZuIOException("texture file not chosen: " + shown);
    const auto found = mapFromFileNameToTexture->find(*path);
    // A hit returns the texture as first loaded; later changes to the file are not picked up.
    if (found != mapFromFileNameToTexture->end()) return found->second;

    // The texture's pixels and their padded copy: memory that runs out for
    // either is the texture file's failure.
    const auto texture = jsem::namingOutOfMemory(*path, [&] {
        const std::shared_ptr<fund::voxels::ZuConstVoxels> image = readTextureImage(*path);
        // readTextureImage() is virtual, so an override may return null; this check comes before
        // the dereference below.
        if (!image) throw fund::voxels::ZuVoxelMakingFailureException("no image read from " + *path);
        const auto padded = convertN2N2(*image);
        const int side = padded->xsize();
        std::vector<uint32_t> packed(static_cast<size_t>(side) * static_cast<size_t>(side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Keeps the low 24 bits and clears the top byte. The index is computed in size_t,
                // row by row from the top.
                packed[static_cast<size_t>(y) * side + x] =
                    static_cast<uint32_t>(padded->getValue(x, y)) & 0xFFFFFFu;
            }
        }
        auto texture = std::make_shared<scene::Texture>(side, side, packed);
        return texture;
    });
    // Reached only after a successful load, so a failed file is not remembered and the next call
    // tries it again.
    mapFromFileNameToTexture->emplace(*path, texture);
    return texture;
}

std::shared_ptr<fund::voxels::ZuConstVoxels> ZuVistraArea::readTextureImage(const std::string& path) {
    // Files only: a scene file must not switch on the user's camera, and a
    // file that is no image is named as the texture it was meant to be.
    auto image = std::make_shared<fund::uimg::ZuUniversalImage>();
    // Any result other than RW_FINISHED counts as failure, so no partly read image goes on to
    // become a texture.
    if (image->readImageFile(path) != fund::uimg::ZuUniversalImage::RW_FINISHED)
        throw jsem::IOError("texture file " + path + ": not a readable image");
    return image;
}

// Copies one slice of the image into a square whose side is a power of two. The pixels keep their
// column and row, without scaling, which is why texture coordinates are worked out from the padded
// side.
std::shared_ptr<fund::pixels::ZuMemoryPixelBufferm>
ZuVistraArea::convertN2N2(const fund::voxels::ZuConstVoxels& image) {
    const int32_t n = std::max(image.xsize(), image.ysize());
    // Also keeps zero away from the logarithm below.
    if (n < 1) throw fund::voxels::ZuVoxelMakingFailureException("texture image of no pixels");
    // The divisor is ln 2, so k is the base-2 logarithm rounded up: n = 300 gives 8.23, hence k =
    // 9 and a side of 512. For n = 1, k is 0 and the side is 1.
    const int k = static_cast<int>(std::ceil(std::log(static_cast<double>(n)) / 0.6931471805599453));
    // The renderer takes no larger side; refused before the padded copy and
    // its packed texels (8 bytes for each of side x side pixels) are made.
    constexpr int kMaxSideLog2 = 14;
    // A side of 16384 gives k = 14 and passes; 16385 gives k = 15 and is refused. The check also
    // keeps the shift below within 32 bits.
    if (k > kMaxSideLog2)
        throw fund::voxels::ZuVoxelMakingFailureException("texture image too large: " + std::to_string(n) +
                                                          " pixels on a side, at most " +
                                                          std::to_string(1 << kMaxSideLog2) + " are taken");
    const int32_t side = int32_t{1} << k;
    auto padded = std::make_shared<fund::pixels::ZuMemoryPixelBufferm>(side, side, Depth::BP32);
    // Grey levels of 8 and 16 bits are copied unsigned, so a grey texture shows grey.
    const bool unsignedCopy = image.depth() == Depth::BP8 || image.depth() == Depth::BP16;
    // A pixel image supplies its current slice; any other voxel image is read at slice 0.
    const auto* pixels = dynamic_cast<const fund::pixels::ZuConstPixels*>(&image);
    const int32_t z = pixels ? pixels->currentZ() : 0;
    // Loops over the image's own size, so the padding to the right of it and below it is not
    // written here.
    for (int32_t y = 0; y < image.ysize(); ++y) {
        for (int32_t x = 0; x < image.xsize(); ++x) {
            padded->setValue(x, y, unsignedCopy ? image.getUnsignedValue(x, y, z) : image.getValue(x, y, z));
        }
    }
    return padded;
}

void ZuVistraArea::addSphere(double x, double y, double z, double r, const Colour& c) {
    requireBuilding("addSphere");
    checkColour(c, 4);
    // The shape is made around the origin and moved to its centre by the placement.
    objectsTg->addShape(Transform3D::translation(x, y, z),
                        scene::ShapeRecord::sphere(static_cast<float>(r), 16, colour4(c), c[3]));
    // The six points where the sphere meets its axes are enough, because the box is aligned with
    // the same axes.
    objectsBBox.expands(x + r, y, z);
    objectsBBox.expands(x - r, y, z);
    objectsBBox.expands(x, y + r, z);
    objectsBBox.expands(x, y - r, z);
    objectsBBox.expands(x, y, z + r);
    objectsBBox.expands(x, y, z - r);
}

// Places a cylinder between two end points: it is made at the origin with the right length,
// tilted, turned about z, and moved to the midpoint.
void ZuVistraArea::addCylinder(double x0, double y0, double z0, double x1, double y1, double z1, double r,
                               const Colour& c) {
    requireBuilding("addCylinder");
    checkColour(c, 4);
    const double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
    Transform3D placement = Transform3D::translation((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    // The tilt away from the z axis. The extra quarter turn below is there because the cylinder's
    // own axis is y: for a direction along z, theta1 is 0 and the rotation by -90 degrees about x
    // lays y onto z.
    const double theta1 = ZuMath::angle3(0, 0, 1, dx, dy, dz);
    const Transform3D a = Transform3D::rotationX(-theta1 - kHalfPi);
    // The direction's angle from the y axis, seen in the xy plane.
    const double theta2 = ZuMath::angle3(0, 1, 0, dx, dy, 0);
    // The angle alone does not say on which side of y the direction lies, so the sign of dx
    // chooses the turn. A positive rotation about z carries y towards negative x, hence theta2 for
    // dx < 0 and -theta2 otherwise.
    const Transform3D b = Transform3D::rotationZ(dx < 0 ? theta2 : -theta2);
    // The product is translation · b · a, and on column vectors the rightmost factor acts first:
    // tilt, then turn, then move. Swapping these two lines would aim the cylinder elsewhere.
    placement.mul(b);
    placement.mul(a);
    const double length = std::sqrt(ZuMath::mul(dx) + ZuMath::mul(dy) + ZuMath::mul(dz));
    objectsTg->addShape(placement,
                        scene::ShapeRecord::cylinder(static_cast<float>(r), static_cast<float>(length), 15, 1,
                                                     colour4(c), c[3]));
    objectsBBox.expands(x0, y0, z0);
    objectsBBox.expands(x1, y1, z1);
}

void ZuVistraArea::addBox(double x, double y, double z, double sx, double sy, double sz, int32_t order,
                          double ax, double ay, double az, const Colour& c) {
    requireBuilding("addBox");
    checkColour(c, 4);
    Transform3D placement = Transform3D::translation(x, y, z);
    // Multiplied after the translation, so the box turns about its own centre. A bad order throws
    // here, before anything is attached.
    rotTransform3D(placement, order, ax, ay, az);
    objectsTg->addShape(placement, scene::ShapeRecord::box(static_cast<float>(sx), static_cast<float>(sy),
                                                           static_cast<float>(sz), colour4(c), c[3]));
    // sx, sy and sz count as half lengths: sx = 2 at x = 0 reaches from -2 to 2.
    objectsBBox.expands(x + sx, y, z);
    objectsBBox.expands(x - sx, y, z);
    objectsBBox.expands(x, y + sy, z);
    objectsBBox.expands(x, y - sy, z);
    objectsBBox.expands(x, y, z + sz);
    objectsBBox.expands(x, y, z - sz);
}

// Takes no colour argument; s is half the side, as the limits below show.
void ZuVistraArea::addColorCube(double x, double y, double z, double s) {
    requireBuilding("addColorCube");
    objectsTg->addShape(Transform3D::translation(x, y, z),
                        scene::ShapeRecord::colorCube(static_cast<float>(s)));
    objectsBBox.expands(x + s, y, z);
    objectsBBox.expands(x - s, y, z);
    objectsBBox.expands(x, y + s, z);
    objectsBBox.expands(x, y - s, z);
    objectsBBox.expands(x, y, z + s);
    objectsBBox.expands(x, y, z - s);
}

void ZuVistraArea::addText2D(double x, double y, double z, int32_t order, double ax, double ay, double az,
                             const std::string& text, const Colour& c, const std::string& fontName,
                             int32_t fontSize, int32_t fontStyle) {
    requireBuilding("addText2D");
    // Text uses three colour components, so a fourth is optional and ignored here.
    checkColour(c, 3);
    Transform3D placement = Transform3D::translation(x, y, z);
    rotTransform3D(placement, order, ax, ay, az);
    auto node = std::make_shared<scene::Text2D>(text, scene::Colour3{c[0], c[1], c[2]}, fontName, fontSize,
                                                fontStyle);
    // Text is a node and not a ShapeRecord, so it goes through attach().
    attach(placement, node);
    // Integer arithmetic that wraps and truncates toward zero.
    const auto chars = static_cast<int32_t>(jsem::utf16Length(text));
    // The product is formed unsigned because signed overflow is undefined. Twenty UTF-16 units at
    // size 64 give 1280 / 256 = 5; a character outside the basic plane counts as two units.
    const int32_t w =
        static_cast<int32_t>(static_cast<uint32_t>(chars) * static_cast<uint32_t>(fontSize)) / 256;
    // Whole-number division, so a font size below 256 adds no height: 64 / 256 is 0.
    const int32_t h = fontSize / 256;
    objectsBBox.expands(x + w, y, z);
    objectsBBox.expands(x, y + h, z);
}

// Draws the box as its 12 edges, each joining two corners that differ in one coordinate. Since the
// edges go through addLine(), they widen objectsBBox as well and take part in the fit.
void ZuVistraArea::addBoundingBox(const ZuBBox3d& box, const Colour& c) {
    requireBuilding("addBoundingBox");
    // Checked before the first edge, so a short colour does not leave a partly drawn box.
    checkColour(c, 4);
    const double x0 = box.xs(), y0 = box.ys(), z0 = box.zs(), x1 = box.xe(), y1 = box.ye(), z1 = box.ze();
    addLine(x0, y0, z0, x0, y0, z1, c);
    addLine(x0, y0, z0, x0, y1, z0, c);
    addLine(x0, y0, z0, x1, y0, z0, c);
    addLine(x0, y0, z1, x0, y1, z1, c);
    addLine(x0, y0, z1, x1, y0, z1, c);
    addLine(x0, y1, z0, x0, y1, z1, c);
    addLine(x0, y1, z0, x1, y1, z0, c);
    addLine(x0, y1, z1, x1, y1, z1, c);
    addLine(x1, y0, z0, x1, y0, z1, c);
    addLine(x1, y0, z0, x1, y1, z0, c);
    addLine(x1, y0, z1, x1, y1, z1, c);
    addLine(x1, y1, z0, x1, y1, z1, c);
}

// ---- lights and background

void ZuVistraArea::addLight(const std::shared_ptr<scene::Light>& light) {
    requireBuilding("addLight");
    if (!light) throw jsem::NullReference("no light to add");
    // Lights hang directly under universeBg, outside the object groups, so moving the objects does
    // not move them.
    universeBg->addChild(light);
    // Stops makeUniverse() from adding its two default lights, so one light added by the caller
    // replaces both.
    lightが設定された = true;
}

// Makes a black default on first use and keeps it, so even a call that just looks at the
// background settles the choice, and a later setBackgroundVS() fails.
std::shared_ptr<scene::Background> ZuVistraArea::getBackgroundVS() {
    if (!background) {
        background = createBackground({0.0f, 0.0f, 0.0f}, createDefaultBoundingSphere());
    }
    return background;
}

void ZuVistraArea::setBackgroundVS(const std::shared_ptr<scene::Background>& bg) {
    // Also refuses a second background, and any call after display(), since makeUniverse() has
    // fetched one by then.
    if (background) throw ZuVSException(kBackgroundAlreadySet);
    if (!bg) throw jsem::NullReference("no background to set");
    background = bg;
}

std::shared_ptr<scene::Background> ZuVistraArea::createBackground(const Colour& colour,
                                                                  const scene::BoundingSphere& bounds) {
    // Three components are enough; a fourth is ignored.
    checkColour(colour, 3);
    auto bg = std::make_shared<scene::Background>(scene::Colour3{colour[0], colour[1], colour[2]});
    bg->setApplicationBounds(bounds);
    return bg;
}

// Lights the region that the background covers. Passing getBackgroundVS() as bg fixes the default
// background, so a custom one has to be set before.
std::shared_ptr<scene::Light> ZuVistraArea::createAmbientLight(const Colour& colour,
                                                               const std::shared_ptr<scene::Background>& bg) {
    checkColour(colour, 3);
    if (!bg) throw jsem::NullReference("no background to bound the light");
    auto light = scene::Light::ambient({colour[0], colour[1], colour[2]});
    light->setInfluencingBounds(bg->getApplicationBounds());
    return light;
}

// Takes its region from the background as createAmbientLight() does; direction is passed on as
// given, without normalising.
std::shared_ptr<scene::Light>
ZuVistraArea::createDirectionalLight(const Colour& colour, const std::array<float, 3>& direction,
                                     const std::shared_ptr<scene::Background>& bg) {
    checkColour(colour, 3);
    if (!bg) throw jsem::NullReference("no background to bound the light");
    auto light = scene::Light::directional({colour[0], colour[1], colour[2]}, direction);
    light->setInfluencingBounds(bg->getApplicationBounds());
    return light;
}

scene::BoundingSphere ZuVistraArea::createBoundingSphere(const std::array<double, 3>& centre, double radius) {
    return scene::BoundingSphere(centre, radius);
}

// The radius of 1e10 is vast beside a fitted scene of about unit size, so the default background,
// lights and mouse behaviours reach all of it.
scene::BoundingSphere ZuVistraArea::createDefaultBoundingSphere() {
    return scene::BoundingSphere({0.0, 0.0, 0.0}, 1e10);
}

// ---- display

void ZuVistraArea::display() {
    // Uses the flag from setDisplayAdjustmentFlag(), which is true unless changed; the overload
    // below takes the choice from its argument and ignores the flag.
    display(物体モデルがウインドウに丁度良く表示されるようにする);
}

void ZuVistraArea::display(bool fit) {
    // Checked ahead of the fit, so a second call fails before it can rescale objects already on
    // show.
    requireBuilding("display");
    // The fit must come before makeUniverse(), which hands the graph over, and the viewing
    // transform after it, because the viewing platform belongs to the universe.
    if (fit) normalizeObjects();
    makeUniverse();
    if (fit) setNominalViewingTransform();
}

// Finds the centre and scale that bring the bounding box into a sphere of radius 1 about the
// origin.
void ZuVistraArea::normalizeObjects() {
    const ZuBBox3d& b = objectsBBox;
    // One inverted axis is enough to mean that nothing has widened the box.
    if (b.xe() < b.xs() || b.ye() < b.ys() || b.ze() < b.zs()) {
        // Nothing to fit.
        normalizeObjects(0.0, 0.0, 0.0, 1.0);
        return;
    }
    const double dx = b.xe() - b.xs(), dy = b.ye() - b.ys(), dz = b.ze() - b.zs();
    // Half the diagonal is the radius of the sphere around the box. From (0,0,0) to (2,4,4) the
    // diagonal is 6, half is 3 and the scale 1/3; the centre (1,2,2) moves to the origin and the
    // corner (2,4,4) to (1/3, 2/3, 2/3), at distance 1.
    const double half = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    // A box of one point would scale without bound: show it at its own size.
    const double scale = half > 0.0 && std::isfinite(1 / half) ? 1 / half : 1.0;
    normalizeObjects((b.xe() + b.xs()) / 2, (b.ye() + b.ys()) / 2, (b.ze() + b.zs()) / 2, scale);
}

void ZuVistraArea::normalizeObjects(double cx, double cy, double cz, double scale) {
    // The translation acts first, then the scale. The other way round, the centre would be
    // subtracted at its unscaled size and the objects would miss the origin. This replaces the
    // earlier transform of objectsTg and does not add to it.
    objectsTg->setTransform(Transform3D::scale(scale) * Transform3D::translation(-cx, -cy, -cz));
}

// Assembles the graph and makes it live. The whole graph is put together before universe is set,
// because addLight() refuses to work after that.
void ZuVistraArea::makeUniverse() {
    requireBuilding("makeUniverse");
    // Goes through the getter so that a default exists when the caller set none; its bounds also
    // limit the default lights and mouse behaviours below.
    const std::shared_ptr<scene::Background> bg = getBackgroundVS();
    universeBg->addChild(bg);
    if (!lightが設定された) {
        addLight(createAmbientLight({1.0f, 1.0f, 1.0f}, bg));
        addLight(createDirectionalLight({1.0f, 1.0f, 1.0f}, {1.0f, -1.0f, -1.0f}, bg));
    }
    // A separate group above objectsTg takes the mouse and step motions, so they start from an
    // unmoved state and do not disturb the fit.
    universe2ObjectsTg = std::make_shared<scene::TransformGroup>();
    // The transform is read and rewritten while the scene is live, by setObjectTransform() and the
    // mouse behaviours, so these permissions are granted before it goes live.
    universe2ObjectsTg->setCapability(scene::Group::ALLOW_TRANSFORM_READ);
    universe2ObjectsTg->setCapability(scene::Group::ALLOW_TRANSFORM_WRITE);
    universe2ObjectsTg->setCapability(scene::Group::ALLOW_CHILDREN_EXTEND);
    for (auto kind :
         {scene::MouseBehavior::ROTATE, scene::MouseBehavior::ZOOM, scene::MouseBehavior::TRANSLATE}) {
        auto behavior = std::make_shared<scene::MouseBehavior>(kind, universe2ObjectsTg);
        behavior->setSchedulingBounds(bg->getApplicationBounds());
        universe2ObjectsTg->addChild(behavior);
    }
    universe2ObjectsTg->addChild(objectsTg);
    universeBg->addChild(universe2ObjectsTg);

    int lights = 0;
    // Looks at direct children only, which is where addLight() puts lights.
    for (const auto& child : universeBg->children()) {
        if (std::dynamic_pointer_cast<scene::Light>(child)) ++lights;
    }
    // Extra lights stay in the graph; the ninth and later ones just cause this message.
    if (lights > 8) {
        fund::debug::ZuDebug::println("ZuVistraArea: " + std::to_string(lights) +
                                      " lights, of which only the first 8 shine");
    }
    // From this assignment on, requireBuilding() fails and requireLive() passes.
    universe = std::make_unique<scene::Universe>(*this);
    universe->addBranchGraph(universeBg);
    update();
}

void ZuVistraArea::setNominalViewingTransform() {
    requireLive("setNominalViewingTransform");
    universe->getViewingPlatform().setNominalViewingTransform();
    update();
}

scene::ViewingPlatform& ZuVistraArea::getViewingPlatform() const {
    requireLive("getViewingPlatform");
    return universe->getViewingPlatform();
}

// ---- transforms and motions

Transform3D& ZuVistraArea::getObjectTransform(Transform3D& t) const {
    requireLive("getObjectTransform");
    universe2ObjectsTg->getTransform(t);
    return t;
}
Transform3D ZuVistraArea::getObjectTransform() const {
    Transform3D t;
    return getObjectTransform(t);
}
// Replaces the whole motion, including what the mouse has done; use the step methods to add to it.
void ZuVistraArea::setObjectTransform(const Transform3D& t) {
    requireLive("setObjectTransform");
    universe2ObjectsTg->setTransform(t);
    update();
}
// Reads the placement of the viewer, which is independent of the object transform.
Transform3D& ZuVistraArea::getViewPlatformTransform(Transform3D& t) const {
    requireLive("getViewPlatformTransform");
    universe->getViewingPlatform().getViewPlatformTransform()->getTransform(t);
    return t;
}
Transform3D ZuVistraArea::getViewPlatformTransform() const {
    Transform3D t;
    return getViewPlatformTransform(t);
}
void ZuVistraArea::setViewPlatformTransform(const Transform3D& t) {
    requireLive("setViewPlatformTransform");
    universe->getViewingPlatform().getViewPlatformTransform()->setTransform(t);
    update();
}

namespace {
// Reads the transform, multiplies the step on the right and writes it back. After a quarter turn
// about z, a step of 1 along x therefore moves along the outer y axis. The state check and the
// redraw come from the get and set calls.
template <class Get, class Set> void postMultiply(Get get, Set set, const Transform3D& step) {
    Transform3D t = get();
    t.mul(step);
    set(t);
}
} // namespace

// The angle is in radians, as in the other rotation steps.
void ZuVistraArea::rotObjectX(double a) {
    postMultiply([&] { return getObjectTransform(); }, [&](const Transform3D& t) { setObjectTransform(t); },
                 Transform3D::rotationX(a));
}
void ZuVistraArea::rotObjectY(double a) {
    postMultiply([&] { return getObjectTransform(); }, [&](const Transform3D& t) { setObjectTransform(t); },
                 Transform3D::rotationY(a));
}
void ZuVistraArea::rotObjectZ(double a) {
    postMultiply([&] { return getObjectTransform(); }, [&](const Transform3D& t) { setObjectTransform(t); },
                 Transform3D::rotationZ(a));
}
// The step is measured in the group above the fit, so after a fitted display() a distance of 1
// equals the radius of the sphere around the scene, not one unit of the original coordinates.
void ZuVistraArea::transObjectX(double d) {
    postMultiply([&] { return getObjectTransform(); }, [&](const Transform3D& t) { setObjectTransform(t); },
                 Transform3D::translation(d, 0, 0));
}
void ZuVistraArea::transObjectY(double d) {
    postMultiply([&] { return getObjectTransform(); }, [&](const Transform3D& t) { setObjectTransform(t); },
                 Transform3D::translation(0, d, 0));
}
void ZuVistraArea::transObjectZ(double d) {
    postMultiply([&] { return getObjectTransform(); }, [&](const Transform3D& t) { setObjectTransform(t); },
                 Transform3D::translation(0, 0, d));
}
// Turns the viewer and not the objects, so the picture appears to turn the opposite way.
void ZuVistraArea::rotViewPlatformX(double a) {
    postMultiply([&] { return getViewPlatformTransform(); },
                 [&](const Transform3D& t) { setViewPlatformTransform(t); }, Transform3D::rotationX(a));
}
void ZuVistraArea::rotViewPlatformY(double a) {
    postMultiply([&] { return getViewPlatformTransform(); },
                 [&](const Transform3D& t) { setViewPlatformTransform(t); }, Transform3D::rotationY(a));
}
void ZuVistraArea::rotViewPlatformZ(double a) {
    postMultiply([&] { return getViewPlatformTransform(); },
                 [&](const Transform3D& t) { setViewPlatformTransform(t); }, Transform3D::rotationZ(a));
}
// Moves the viewer along the platform's own x axis; the objects seem to shift the other way.
void ZuVistraArea::transViewPlatformX(double d) {
    postMultiply([&] { return getViewPlatformTransform(); },
                 [&](const Transform3D& t) { setViewPlatformTransform(t); },
                 Transform3D::translation(d, 0, 0));
}
void ZuVistraArea::transViewPlatformY(double d) {
    postMultiply([&] { return getViewPlatformTransform(); },
                 [&](const Transform3D& t) { setViewPlatformTransform(t); },
                 Transform3D::translation(0, d, 0));
}
void ZuVistraArea::transViewPlatformZ(double d) {
    postMultiply([&] { return getViewPlatformTransform(); },
                 [&](const Transform3D& t) { setViewPlatformTransform(t); },
                 Transform3D::translation(0, 0, d));
}

Transform3D& ZuVistraArea::rotTransform3D(Transform3D& t, int32_t order, double ax, double ay, double az) {
    // Zero and negative orders mean no rotation, so three turns about x cannot be asked for with
    // 000.
    if (order < 1) return t;
    const Transform3D r[3] = {Transform3D::rotationX(ax), Transform3D::rotationY(ay),
                              Transform3D::rotationZ(az)};
    // Order 102 (RO_YXZ) splits into 1, 0, 2 and gives t · Ry · Rx · Rz; order 12 (RO_XYZ) has an
    // implied leading zero and gives 0, 1, 2. An order of 1000 or more leaves a first number of at
    // least 10, which is refused below.
    const int32_t digits[3] = {order / 100, (order % 100) / 10, order % 10};
    // The digits are checked in a loop of their own, so a bad order throws before t has been
    // changed.
    for (int32_t d : digits) {
        if (d > 2)
            throw jsem::IndexError("rotation order " + std::to_string(order) + ": axis " + std::to_string(d));
    }
    for (int32_t d : digits)
        t.mul(r[d]);
    return t;
}

// ---- paths and read-back

void ZuVistraArea::setBasePath(const std::optional<std::string>& path) {
    // Applies to names resolved from now on; textures already attached are unaffected.
    basePath = path;
}
void ZuVistraArea::setDisplayAdjustmentFlag(bool flag) {
    物体モデルがウインドウに丁度良く表示されるようにする = flag;
}

std::optional<std::string> ZuVistraArea::getAbsolutePath(const std::optional<std::string>& name) const {
    if (!name) return std::nullopt;
    // An absolute name stands as it is; joining it would name no file.
    if (!basePath || std::filesystem::path(*name).is_absolute()) return name;
    // Avoids a doubled separator: "/data/" and "a.png" give "/data/a.png".
    if (!basePath->empty() && basePath->back() == '/') return *basePath + *name;
    return *basePath + fund::io::ZuIOMacro::FSEP + *name;
}

// Grabs the displayed frame, trying up to 10 times with a pause of 500 ms after each failure. The
// calling thread can therefore be held for about 5 seconds before the exception.
std::shared_ptr<fund::pixels::ZuPixels> ZuVistraArea::getPixels() {
    requireLive("getPixels");
    for (int32_t i = 0; i < MAX_ITERATION_FOR_GRABBING; ++i) {
        // The frame goes straight into the new storage's rows.
        fund::voxels::ZuArray3<int32_t> values;
        // The callback learns the frame's size, allocates to fit and returns the address to fill.
        // Storage from a failed try is dropped, as values is new on each pass.
        const bool drawn = readPackedFrame([&](int w, int h) {
            values = fund::voxels::ZuArray3<int32_t>::forOverwrite(w, h, 1);
            // Viewing int32_t storage as uint32_t is allowed, since they are the signed and
            // unsigned forms of one type.
            return reinterpret_cast<uint32_t*>(values.data());
        });
        if (drawn) {
            // Moves the storage into the image; values is not used again after this.
            return std::make_shared<fund::pixels::ZuMemoryPixelBufferm>(
                std::make_shared<fund::voxels::ZuMemoryVoxelBuffer32>(std::move(values)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(SLEEP_TIME_FOR_NEXT_GRABBING));
    }
    throw ZuVSException(kGrabFailed);
}

} // namespace zupkg::tk::vistra3
