// The scene graph of the 3D layer: branch and transform groups, shapes of
// point, line, triangle and quad geometry with their appearances, textures
// made from packed colours, the sphere, cylinder, box and colour-cube
// primitives, 2D text, lights, the background, bounding spheres and the
// mouse behaviours. Every node wraps a node of the renderer; the renderer's
// headers stay in the implementation. Shapes kept as records in a group are
// no nodes until asked for: the renderer's nodes are made of them in bulk.
//
// A graph becomes live when a universe takes it (Universe::addBranchGraph).
// A live group refuses new children unless it allows extending them, and a
// live transform group refuses transform reads and writes it does not allow:
// the renderer itself would accept such changes without a word.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/Transform3D.hpp"

namespace osg {
class Node;
}

namespace scene {

using Colour3 = std::array<float, 3>;
using Colour4 = std::array<float, 4>;

// Counts the changes that can alter what any scene draws: a canvas reads back
// the frame it drew last, without drawing it again, while the count stands.
// Code that changes the renderer's nodes itself calls noteSceneChange().
uint64_t sceneGeneration();
void noteSceneChange();

class BoundingSphere {
public:
    BoundingSphere() = default;
    BoundingSphere(const std::array<double, 3>& centre, double radius) : centre_(centre), radius_(radius) {}
    const std::array<double, 3>& getCenter() const { return centre_; }
    double getRadius() const { return radius_; }

private:
    std::array<double, 3> centre_{0.0, 0.0, 0.0};
    double radius_ = 1.0;
};

class Node {
public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node();
    bool isLive() const { return live_; }
    // The renderer's node; valid as long as this node lives.
    osg::Node* osgNode() const;

protected:
    explicit Node(osg::Node* node);
    // For nodes whose renderer node can only be made inside their constructor.
    void replaceNode(osg::Node* node);
    virtual void setLive();

private:
    friend class Group;
    friend class Universe;
    struct Holder;
    std::unique_ptr<Holder> holder_;
    bool live_ = false;
    bool hasParent_ = false;
};

class Shape;

// One primitive shape as a small record: its kind, its vertices or sizes,
// and how it looks (unlit in its vertex colours, or lit with a material's
// diffuse colour and a screen-door transparency). toShape() makes the
// scene's own shape of it, as the primitive's constructor would.
class ShapeRecord {
public:
    enum Kind : uint8_t { POINT, LINE, TRIANGLE, SPHERE, CYLINDER, BOX, COLOR_CUBE };
    using Point3 = std::array<float, 3>;

    // Unlit, in the colour c.
    static ShapeRecord point(const Point3& p, const Colour4& c);
    static ShapeRecord line(const Point3& p0, const Point3& p1, const Colour4& c);
    // Lit, one normal for the three corners.
    static ShapeRecord triangle(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& normal,
                                const Colour4& diffuse, float transparency);
    // As Shape::sphere, Shape::cylinder, Shape::box and Shape::colorCube.
    static ShapeRecord sphere(float radius, int divisions, const Colour4& diffuse, float transparency);
    static ShapeRecord cylinder(float radius, float height, int xdivisions, int ydivisions,
                                const Colour4& diffuse, float transparency);
    static ShapeRecord box(float sx, float sy, float sz, const Colour4& diffuse, float transparency);
    static ShapeRecord colorCube(float s);

    Kind getKind() const { return kind_; }
    std::shared_ptr<Shape> toShape() const;

private:
    friend class Group;
    ShapeRecord(Kind kind, int count) : kind_(kind), count_(static_cast<uint8_t>(count)) {}
    // The values of the kind, in the order the factories take them.
    std::array<float, 17> values_{};
    Kind kind_;
    uint8_t count_;
};

class Group : public Node {
public:
    enum Capability { ALLOW_CHILDREN_EXTEND = 1, ALLOW_TRANSFORM_READ = 2, ALLOW_TRANSFORM_WRITE = 4 };

    // A branch group.
    Group();
    ~Group() override;
    void setCapability(Capability c) { capabilities_ |= c; }
    bool getCapability(Capability c) const { return (capabilities_ & c) != 0; }
    // Appends child; on a live group without ALLOW_CHILDREN_EXTEND it fails
    // with jsem::UnsupportedOperation, and a child that already has a parent
    // fails with jsem::InvalidArgument.
    void addChild(const std::shared_ptr<Node>& child);
    // Appends a transform group of the placement holding the shape, kept as
    // a record in the group's arrays: a scene with a million primitives then
    // costs a few tens of bytes each. Its scene nodes are made when getChild
    // or children() first asks for them; its renderer nodes are made in bulk
    // when the group goes live: alike unlit or lit vertex shapes in unmoved
    // placements drawn as one, spheres, cylinders, boxes and cubes of one
    // tessellation sharing one mesh under their own scale. Fails as addChild
    // does on a live group. Nodes asked for after the group went live are
    // copies of what is drawn: changing them changes nothing on the screen.
    void addShape(const Transform3D& placement, const ShapeRecord& shape);
    int numChildren() const { return static_cast<int>(children_.size()); }
    const std::shared_ptr<Node>& getChild(int i) const;
    const std::vector<std::shared_ptr<Node>>& children() const;

protected:
    explicit Group(osg::Node* node);
    void setLive() override;

private:
    friend class Universe;
    struct Records;
    void make(size_t i) const;
    void buildRecords();
    // Children kept as records have no node here until one is asked for.
    mutable std::vector<std::shared_ptr<Node>> children_;
    std::unique_ptr<Records> records_;
    unsigned capabilities_ = 0;
};

class TransformGroup : public Group {
public:
    TransformGroup();
    explicit TransformGroup(const Transform3D& t);
    // Live: the read and write need their capabilities, else jsem::UnsupportedOperation.
    void getTransform(Transform3D& t) const;
    Transform3D getTransform() const;
    void setTransform(const Transform3D& t);

private:
    Transform3D transform_;
};

// A texture of side width x height from packed colours (red in bits 0-7,
// green 8-15, blue 16-23), rows from the top. Drawn as it is: no filtering
// between texels, no mipmaps, repeated outside [0, 1].
class Texture {
public:
    Texture(int width, int height, const std::vector<uint32_t>& packed);
    ~Texture();
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    int width_;
    int height_;
    std::unique_ptr<Impl> impl_;
};

// How a shape is drawn. With a material it is lit, with the material's
// diffuse colour; without one it is unlit, in its vertex colours or its
// colouring colour. A screen-door transparency above 0 stipples the
// polygons, with no blending.
class Appearance {
public:
    struct Material {
        Colour4 diffuse{1.0f, 1.0f, 1.0f, 0.0f};
    };
    void setMaterial(const Material& m) {
        material_ = m;
        hasMaterial_ = true;
        noteSceneChange();
    }
    bool hasMaterial() const { return hasMaterial_; }
    const Material& getMaterial() const { return material_; }
    void setColoringColor(const Colour3& c) {
        coloring_ = c;
        hasColoring_ = true;
        noteSceneChange();
    }
    bool hasColoringColor() const { return hasColoring_; }
    const Colour3& getColoringColor() const { return coloring_; }
    // Screen-door transparency: 0 opaque, 1 invisible.
    void setScreenDoorTransparency(float value) {
        transparency_ = value;
        hasTransparency_ = true;
        noteSceneChange();
    }
    bool hasTransparency() const { return hasTransparency_; }
    float getTransparency() const { return transparency_; }
    void setTexture(std::shared_ptr<Texture> t) {
        texture_ = std::move(t);
        noteSceneChange();
    }
    const std::shared_ptr<Texture>& getTexture() const { return texture_; }

private:
    Material material_;
    Colour3 coloring_{1.0f, 1.0f, 1.0f};
    float transparency_ = 0.0f;
    bool hasMaterial_ = false;
    bool hasColoring_ = false;
    bool hasTransparency_ = false;
    std::shared_ptr<Texture> texture_;
};

// Vertex arrays of one primitive kind. Arrays not set are not drawn with.
class Geometry {
public:
    enum Kind { POINTS, LINES, TRIANGLES, QUADS };
    // A count below 1 fails with jsem::InvalidArgument.
    Geometry(Kind kind, int vertexCount);
    ~Geometry();
    Kind getKind() const { return kind_; }
    int getVertexCount() const { return count_; }
    void setCoordinate(int i, double x, double y, double z);
    // 3 floats a vertex, vertexCount vertices from xyz.
    void setCoordinates(const float* xyz);
    void setColor(int i, const Colour4& c);
    void setColor(int i, const Colour3& c);
    // Every vertex the one colour.
    void setAllColors(const Colour4& c);
    void setNormal(int i, float x, float y, float z);
    void setTextureCoordinate(int i, float s, float t);
    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    Kind kind_;
    int count_;
    std::unique_ptr<Impl> impl_;
};

class Shape : public Node {
public:
    // No appearance: unlit, in the vertex colours.
    Shape(std::shared_ptr<Geometry> geometry, std::shared_ptr<Appearance> appearance);
    const std::shared_ptr<Geometry>& getGeometry() const { return geometry_; }
    const std::shared_ptr<Appearance>& getAppearance() const { return appearance_; }

    // The primitives, centred on their origin, with normals.
    // Sphere: divisions segments around and from pole to pole.
    static std::shared_ptr<Shape> sphere(float radius, int divisions, std::shared_ptr<Appearance> appearance);
    // Cylinder along the local y axis, both caps.
    static std::shared_ptr<Shape> cylinder(float radius, float height, int xdivisions, int ydivisions,
                                           std::shared_ptr<Appearance> appearance);
    // Box from -s to s on each axis.
    static std::shared_ptr<Shape> box(float sx, float sy, float sz, std::shared_ptr<Appearance> appearance);
    // 24 quad vertices from -s to s, faces +z red, -z green, +x blue, -x
    // yellow, +y magenta, -y cyan; unlit.
    static std::shared_ptr<Shape> colorCube(double s);

private:
    std::shared_ptr<Geometry> geometry_;
    std::shared_ptr<Appearance> appearance_;
};

// Text drawn with the desktop's fonts onto a flat rectangle in the local xy
// plane, lower left corner at the origin, unitsPerPixel units a pixel.
// Font names "Dialog", "SansSerif", "Serif", "Monospaced" and "DialogInput"
// stand for the generic families, others name a family; style 1 is bold, 2
// italic, 3 both. The text needs a running application object.
class Text2D : public Node {
public:
    Text2D(const std::string& text, const Colour3& colour, const std::string& fontName, int size, int style,
           float unitsPerPixel = 1.0f / 256.0f);
    // Size of the drawn text in pixels.
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }

private:
    int width_ = 0;
    int height_ = 0;
};

class Light : public Node {
public:
    enum Kind { AMBIENT, DIRECTIONAL };
    static std::shared_ptr<Light> ambient(const Colour3& colour);
    // direction: where the light shines to.
    static std::shared_ptr<Light> directional(const Colour3& colour, const std::array<float, 3>& direction);
    Kind getKind() const { return kind_; }
    const Colour3& getColor() const { return colour_; }
    const std::array<float, 3>& getDirection() const { return direction_; }
    void setInfluencingBounds(const BoundingSphere& b) { bounds_ = b; }
    const BoundingSphere& getInfluencingBounds() const { return bounds_; }

private:
    Light(Kind kind, const Colour3& colour, const std::array<float, 3>& direction);
    friend class Universe;
    Kind kind_;
    Colour3 colour_;
    std::array<float, 3> direction_;
    BoundingSphere bounds_;
};

// The colour the frame is cleared to while the background is live.
class Background : public Node {
public:
    explicit Background(const Colour3& colour);
    const Colour3& getColor() const { return colour_; }
    void setApplicationBounds(const BoundingSphere& b) { bounds_ = b; }
    const BoundingSphere& getApplicationBounds() const { return bounds_; }

private:
    Colour3 colour_;
    BoundingSphere bounds_;
};

// A mouse drag on the canvas changes the target's transform: ROTATE (left
// button) turns it about axes parallel to the world x and y axes through
// its own position, ZOOM (middle) moves it along the world z axis, TRANSLATE
// (right) along the world x and y axes. Each step multiplies in front.
class MouseBehavior : public Node {
public:
    enum Kind { ROTATE, ZOOM, TRANSLATE };
    MouseBehavior(Kind kind, std::shared_ptr<TransformGroup> target);
    Kind getKind() const { return kind_; }
    // Radians, or units, per pixel of drag: 0.03, 0.04 and 0.02 by default.
    double getFactor() const { return factor_; }
    void setFactor(double f) { factor_ = f; }
    void setSchedulingBounds(const BoundingSphere& b) { bounds_ = b; }
    const BoundingSphere& getSchedulingBounds() const { return bounds_; }
    const std::shared_ptr<TransformGroup>& getTarget() const { return target_; }
    // One drag step of dx, dy pixels (y grows downwards).
    void drag(int dx, int dy) const;

private:
    Kind kind_;
    double factor_;
    BoundingSphere bounds_;
    std::shared_ptr<TransformGroup> target_;
};

} // namespace scene
