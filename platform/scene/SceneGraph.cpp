/*
 * Keeps a tree of scene nodes beside the OpenSceneGraph tree that is drawn. A group takes children
 * as nodes or as compact records, and turns a record into a node only when that child is asked
 * for. Going live runs down the tree: records become renderer geometry and shapes of one look are
 * merged, which relies on a cache giving equal looks the same state object. From then on
 * capability flags decide which groups may be extended and which transforms read or written.
 * Changes raise one generation number, by which an outdated frame is known.
 */
#include "scene/SceneGraph.hpp"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <osg/CullFace>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Image>
#include <osg/Light>
#include <osg/LightSource>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/PolygonStipple>
#include <osg/TexEnv>
#include <osg/Texture2D>
#include <osg/observer_ptr>
#include <tuple>
#include <unordered_map>

#include "jsem/Failure.hpp"
#include "scene/SceneInternals.hpp"

namespace scene {

namespace {
template <class A> osg::ref_ptr<A> filled(int count, const typename A::ElementDataType& v) {
    osg::ref_ptr<A> a = new A(static_cast<unsigned>(count));
    std::fill(a->begin(), a->end(), v);
    return a;
}
} // namespace

// ---- nodes and groups

namespace {
// Of use only by comparison: a frame drawn at 41 is outdated once this reads 42. One counter
// serves all graphs, so a change in one scene outdates frames of the others too. Being atomic, it
// loses no count when several threads build graphs.
std::atomic<uint64_t> generation{0};
} // namespace

uint64_t sceneGeneration() {
    return generation.load(std::memory_order_acquire);
}
// Several setters call this before their checks, so a refused call counts as well. That costs a
// needless redraw at most, while a missed count would let an old frame pass as current.
void noteSceneChange() {
    generation.fetch_add(1, std::memory_order_acq_rel);
}

// Holds the scene node's own reference to its renderer node. Renderer groups hold theirs
// separately, so a renderer node can outlive the scene node it came from.
struct Node::Holder {
    osg::ref_ptr<osg::Node> node;
};

// Takes the first reference to a node fresh from new. Null is allowed for a subclass that sets its
// node later through replaceNode.
Node::Node(osg::Node* node) : holder_(std::make_unique<Holder>()) {
    holder_->node = node;
}
Node::~Node() = default;
osg::Node* Node::osgNode() const {
    return holder_->node.get();
}
// Changes only this node's reference. A renderer group that already holds the old node keeps it,
// so this belongs before the node is added to a group, as in the Text2D constructor.
void Node::replaceNode(osg::Node* node) {
    noteSceneChange();
    holder_->node = node;
}
void Node::setLive() {
    noteSceneChange();
    live_ = true;
}

namespace {

// Merges the geometries of shapes each alone in an identity transform group,
// per state, primitive kind and set of arrays, in the renderer's tree only:
// the scene's own nodes keep theirs. A single shape of a kind is left as it is.
void batchShapes(osg::Group& group, const std::vector<std::shared_ptr<Node>>& children) {
    // Geometries can go into one draw only when all of these agree. States are compared by
    // address, which works because sharedState gives equal looks the same object. The flags matter
    // because a merged array needs an entry for every vertex.
    struct Key {
        const osg::StateSet* state;
        GLenum mode;
        bool colours, normals, texCoords;
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, std::vector<osg::Geometry*>> batches;
    std::map<Key, std::vector<osg::Node*>> wrappers;
    for (const auto& child : children) {
        auto tg = std::dynamic_pointer_cast<TransformGroup>(child);
        // The whole wrapper is replaced later, so it must hold nothing but the one shape. Null
        // slots, which stand for records, fail the cast and are passed over.
        if (!tg || tg->numChildren() != 1) continue;
        // Vertices are merged without being transformed, so any other placement would be lost.
        if (!static_cast<osg::MatrixTransform*>(tg->osgNode())->getMatrix().isIdentity()) continue;
        auto shape = std::dynamic_pointer_cast<Shape>(tg->getChild(0));
        if (!shape) continue;
        osg::Geometry* g = shape->getGeometry()->impl().geometry.get();
        if (g->getNumPrimitiveSets() != 1) continue;
        const osg::Array* colours = g->getColorArray();
        // A single overall colour, such as applyAppearance sets, cannot be strung together with
        // others as one entry a vertex.
        if (colours && colours->getBinding() != osg::Array::BIND_PER_VERTEX) continue;
        const Key key{g->getStateSet(), g->getPrimitiveSet(0)->getMode(), colours != nullptr,
                      g->getNormalArray() != nullptr, g->getTexCoordArray(0) != nullptr};
        batches[key].push_back(g);
        wrappers[key].push_back(tg->osgNode());
    }
    // What becomes of a wrapper in the renderer's group: a node takes its place, null drops it,
    // and a wrapper not listed stays. With A, B and C alike, the children A, X, B, C become
    // merged, X.
    std::unordered_map<osg::Node*, osg::ref_ptr<osg::Node>> replacement;
    for (auto& [key, list] : batches) {
        if (list.size() < 2) continue;
        osg::ref_ptr<osg::Geometry> merged = new osg::Geometry;
        merged->setUseDisplayList(false);
        merged->setUseVertexBufferObjects(true);
        // The cast only serves to take another reference. The state must not be altered here, as
        // other shapes use the same object.
        merged->setStateSet(const_cast<osg::StateSet*>(key.state));
        osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
        osg::ref_ptr<osg::Vec4Array> c = key.colours ? new osg::Vec4Array : nullptr;
        osg::ref_ptr<osg::Vec3Array> n = key.normals ? new osg::Vec3Array : nullptr;
        osg::ref_ptr<osg::Vec2Array> t = key.texCoords ? new osg::Vec2Array : nullptr;
        for (osg::Geometry* g : list) {
            const auto* gv = static_cast<const osg::Vec3Array*>(g->getVertexArray());
            v->insert(v->end(), gv->begin(), gv->end());
            if (c) {
                const auto* a = static_cast<const osg::Vec4Array*>(g->getColorArray());
                c->insert(c->end(), a->begin(), a->end());
            }
            if (n) {
                const auto* a = static_cast<const osg::Vec3Array*>(g->getNormalArray());
                n->insert(n->end(), a->begin(), a->end());
            }
            if (t) {
                const auto* a = static_cast<const osg::Vec2Array*>(g->getTexCoordArray(0));
                t->insert(t->end(), a->begin(), a->end());
            }
        }
        merged->setVertexArray(v.get());
        if (c) merged->setColorArray(c.get(), osg::Array::BIND_PER_VERTEX);
        if (n) merged->setNormalArray(n.get(), osg::Array::BIND_PER_VERTEX);
        if (t) merged->setTexCoordArray(0, t.get(), osg::Array::BIND_PER_VERTEX);
        // Joining the vertices is enough because points, lines, triangles and quads are separate
        // primitives: two triangles of 3 vertices become one draw of 6 with no edge between them.
        // A strip could not be merged this way.
        merged->addPrimitiveSet(new osg::DrawArrays(key.mode, 0, static_cast<int>(v->size())));
        // The first of the batch takes the merged geometry's place, keeping the draw order of kinds.
        const auto& nodes = wrappers[key];
        replacement[nodes.front()] = merged;
        for (size_t i = 1; i < nodes.size(); ++i)
            replacement[nodes[i]] = nullptr;
    }
    if (replacement.empty()) return;
    // Holds references while the group is emptied. The batches of buildRecords have no other owner
    // than the group and would be deleted by removeChildren.
    std::vector<osg::ref_ptr<osg::Node>> kept;
    kept.reserve(group.getNumChildren());
    for (unsigned i = 0; i < group.getNumChildren(); ++i) {
        osg::Node* node = group.getChild(i);
        const auto found = replacement.find(node);
        if (found == replacement.end()) {
            kept.emplace_back(node);
        } else if (found->second) {
            kept.push_back(found->second);
        }
    }
    group.removeChildren(0, group.getNumChildren());
    for (auto& node : kept)
        group.addChild(node.get());
}

} // namespace

// The children of a group kept as records: one entry a child, its values in
// one pool, the placements that are not the identity in another.
struct Group::Records {
    // Can never be a real index: addShape refuses a child once there are UINT32_MAX of them, and a
    // child has at most one placement.
    static constexpr uint32_t kIdentity = UINT32_MAX;
    // child is the slot in children_, values the offset of the first float in pool, and placement
    // an index into placements or kIdentity. In an empty group, a point and then a sphere give the
    // sphere child 1 and values 7, as the point took 7 floats.
    struct Entry {
        uint32_t child;
        uint32_t values;
        uint32_t placement;
        ShapeRecord::Kind kind;
        uint8_t count;
        // A scene node stands for the record since before the group went
        // live, and is drawn in its place.
        bool made;
    };
    // In rising order of child, because addShape only appends; entryOf depends on it. Slots filled
    // by addChild have no entry, so the numbers can have gaps.
    std::vector<Entry> entries;
    std::vector<float> pool;
    std::vector<Transform3D> placements;
    // Entries before this one have their renderer nodes.
    size_t built = 0;

    // The child must have an entry, which holds for each null slot of children_. With entries for
    // the children 0, 2 and 5, asking for 2 finds the second.
    Entry& entryOf(size_t child) {
        const auto it = std::lower_bound(entries.begin(), entries.end(), child,
                                         [](const Entry& e, size_t c) { return e.child < c; });
        return *it;
    }
};

Group::Group() : Group(new osg::Group) {}
Group::Group(osg::Node* node) : Node(node) {}
Group::~Group() = default;

// The checks come before either tree is touched, so a refused child leaves both as they were. Null
// has to be refused because a null slot in children_ means a record. A child of a live group goes
// live last, once it is in place.
void Group::addChild(const std::shared_ptr<Node>& child) {
    noteSceneChange();
    if (!child) throw jsem::NullReference("no child to add");
    if (isLive() && !getCapability(ALLOW_CHILDREN_EXTEND)) {
        throw jsem::UnsupportedOperation("a live group does not allow extending its children");
    }
    if (child->hasParent_) throw jsem::InvalidArgument("the node already has a parent");
    static_cast<osg::Group*>(osgNode())->addChild(child->osgNode());
    child->hasParent_ = true;
    children_.push_back(child);
    if (isLive()) child->setLive();
}

// A null slot belongs to a record, whose node is made on the first request and kept for later
// ones. The reference points into children_, so adding another child can invalidate it.
const std::shared_ptr<Node>& Group::getChild(int i) const {
    if (i < 0 || i >= numChildren()) throw jsem::IndexError("child " + std::to_string(i));
    const auto k = static_cast<size_t>(i);
    if (!children_[k]) make(k);
    return children_[k];
}

// Makes a node for each record that has none yet, which gives up what records save in a large
// group. Where one child is enough, getChild makes just that one.
const std::vector<std::shared_ptr<Node>>& Group::children() const {
    if (records_) {
        for (size_t k = 0; k < children_.size(); ++k) {
            if (!children_[k]) make(k);
        }
    }
    return children_;
}

// Nodes already present go live first, including those that make created from records. The null
// slots are left to buildRecords, which draws them without scene nodes. Merging comes last and
// rebuilds the renderer's child list, keeping the batches just added.
void Group::setLive() {
    Node::setLive();
    for (const auto& c : children_) {
        if (c) c->setLive();
    }
    if (records_) buildRecords();
    // Children of a live group that allows no new ones never change: shapes
    // that sit in unmoved transform groups and look alike are drawn as one.
    if (!getCapability(ALLOW_CHILDREN_EXTEND)) batchShapes(static_cast<osg::Group&>(*osgNode()), children_);
}

// The static_casts of a transform group's renderer node rest on this: it is a MatrixTransform from
// the start.
TransformGroup::TransformGroup() : Group(new osg::MatrixTransform) {}
TransformGroup::TransformGroup(const Transform3D& t) : TransformGroup() {
    setTransform(t);
}

// The capability counts only once the group is live. The answer comes from the scene's own copy,
// so nothing has to be converted back from the renderer's matrix.
void TransformGroup::getTransform(Transform3D& t) const {
    if (isLive() && !getCapability(ALLOW_TRANSFORM_READ)) {
        throw jsem::UnsupportedOperation("a live transform group does not allow reading its transform");
    }
    t = transform_;
}
Transform3D TransformGroup::getTransform() const {
    Transform3D t;
    getTransform(t);
    return t;
}
// The check precedes both writes, so a refused call leaves the kept transform and the renderer's
// matrix in agreement.
void TransformGroup::setTransform(const Transform3D& t) {
    noteSceneChange();
    if (isLive() && !getCapability(ALLOW_TRANSFORM_WRITE)) {
        throw jsem::UnsupportedOperation("a live transform group does not allow writing its transform");
    }
    transform_ = t;
    static_cast<osg::MatrixTransform*>(osgNode())->setMatrix(t.toOsg());
}

// ---- textures

Texture::Texture(int width, int height, const std::vector<uint32_t>& packed)
    : width_(width), height_(height), impl_(std::make_unique<Impl>()) {
    if (width < 1 || height < 1)
        throw jsem::InvalidArgument("texture size " + std::to_string(width) + " x " + std::to_string(height));
    // Compared in size_t, after sizes below 1 are ruled out, because the product of two large
    // sides would overflow an int. Surplus values are ignored.
    if (packed.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        throw jsem::IndexError("texture of " + std::to_string(width) + " x " + std::to_string(height) +
                               " from " + std::to_string(packed.size()) + " values");
    }
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    // The renderer's rows run from the bottom, so t = 1 is the top row.
    for (int r = 0; r < height; ++r) {
        // With height 4, image row 0 is read from source row 3.
        const uint32_t* src = packed.data() + static_cast<size_t>(height - 1 - r) * width;
        unsigned char* dst = image->data(0, r);
        for (int x = 0; x < width; ++x) {
            const uint32_t v = src[x];
            // Red is the lowest byte: 0x00C08040 gives red 0x40, green 0x80 and blue 0xC0. The top
            // byte is ignored and the texel made opaque.
            dst[4 * x] = static_cast<unsigned char>(v & 0xFF);
            dst[4 * x + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
            dst[4 * x + 2] = static_cast<unsigned char>((v >> 16) & 0xFF);
            dst[4 * x + 3] = 0xFF;
        }
    }
    impl_->texture = new osg::Texture2D(image.get());
    impl_->texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
    impl_->texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
    impl_->texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    impl_->texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
    // Keeps a size such as 100 x 60 as given; with the hint on, the renderer would rescale the
    // image to powers of two.
    impl_->texture->setResizeNonPowerOfTwoHint(false);
    impl_->texture->setUseHardwareMipMapGeneration(false);
}
Texture::~Texture() = default;

// ---- geometry

Geometry::Geometry(Kind kind, int vertexCount) : kind_(kind), count_(vertexCount) {
    if (vertexCount < 1) throw jsem::InvalidArgument("vertexCount < 1: " + std::to_string(vertexCount));
    impl_ = std::make_unique<Impl>();
    impl_->geometry = new osg::Geometry;
    impl_->geometry->setUseDisplayList(false);
    impl_->geometry->setUseVertexBufferObjects(true);
    // The vertex count is fixed from here on. Vertices start at the origin and the draw below
    // covers all of them, so one that is never set still takes part in a primitive.
    impl_->coords = new osg::Vec3Array(static_cast<unsigned>(vertexCount));
    impl_->geometry->setVertexArray(impl_->coords.get());
    // Indexed by kind, so the order has to follow that of the Kind values.
    static const GLenum modes[] = {GL_POINTS, GL_LINES, GL_TRIANGLES, GL_QUADS};
    impl_->geometry->addPrimitiveSet(new osg::DrawArrays(modes[kind], 0, vertexCount));
}
Geometry::~Geometry() = default;

namespace {
void checkVertex(int i, int count) {
    if (i < 0 || i >= count)
        throw jsem::IndexError("vertex " + std::to_string(i) + " of " + std::to_string(count));
}
} // namespace

void Geometry::setCoordinate(int i, double x, double y, double z) {
    noteSceneChange();
    checkVertex(i, count_);
    (*impl_->coords)[static_cast<unsigned>(i)].set(static_cast<float>(x), static_cast<float>(y),
                                                   static_cast<float>(z));
    // Without this the renderer would go on drawing from the vertex buffer it has already
    // uploaded.
    impl_->coords->dirty();
}
// Needs 3 x count_ floats, x, y and z of each vertex in turn, and has no means to check that. The
// array is written as one run of floats, since a Vec3 is three floats without a gap. The cached
// bound must be dropped too, as it was computed from the old positions.
void Geometry::setCoordinates(const float* xyz) {
    noteSceneChange();
    std::copy(xyz, xyz + 3 * static_cast<size_t>(count_), &(*impl_->coords)[0].x());
    impl_->coords->dirty();
    impl_->geometry->dirtyBound();
}
// Made on the first write, so applyAppearance can tell a geometry with vertex colours from one
// without. Vertices not set stay white.
osg::Vec4Array& Geometry::Impl::colours(int count) {
    if (!colourArray) {
        colourArray = filled<osg::Vec4Array>(count, osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
        geometry->setColorArray(colourArray.get(), osg::Array::BIND_PER_VERTEX);
    }
    return *colourArray;
}
void Geometry::setColor(int i, const Colour4& c) {
    noteSceneChange();
    checkVertex(i, count_);
    impl_->colours(count_)[static_cast<unsigned>(i)].set(c[0], c[1], c[2], c[3]);
}
void Geometry::setColor(int i, const Colour3& c) {
    noteSceneChange();
    checkVertex(i, count_);
    impl_->colours(count_)[static_cast<unsigned>(i)].set(c[0], c[1], c[2], 1.0f);
}
void Geometry::setAllColors(const Colour4& c) {
    noteSceneChange();
    auto& a = impl_->colours(count_);
    std::fill(a.begin(), a.end(), osg::Vec4(c[0], c[1], c[2], c[3]));
}
void Geometry::setNormal(int i, float x, float y, float z) {
    noteSceneChange();
    checkVertex(i, count_);
    // The rest start with a unit normal along +z, so setting one vertex does not leave the others
    // with a zero normal.
    if (!impl_->normals) {
        impl_->normals = filled<osg::Vec3Array>(count_, osg::Vec3(0.0f, 0.0f, 1.0f));
        impl_->geometry->setNormalArray(impl_->normals.get(), osg::Array::BIND_PER_VERTEX);
    }
    (*impl_->normals)[static_cast<unsigned>(i)].set(x, y, z);
}
void Geometry::setTextureCoordinate(int i, float s, float t) {
    noteSceneChange();
    checkVertex(i, count_);
    // Vertices without a coordinate of their own stay at (0, 0), the lower left corner of the
    // image.
    if (!impl_->texCoords) {
        impl_->texCoords = new osg::Vec2Array(static_cast<unsigned>(count_));
        impl_->geometry->setTexCoordArray(0, impl_->texCoords.get(), osg::Array::BIND_PER_VERTEX);
    }
    (*impl_->texCoords)[static_cast<unsigned>(i)].set(s, t);
}

// ---- appearance

namespace {

// An ordered-dither stipple letting through the fraction density of the pixels.
osg::ref_ptr<osg::PolygonStipple> stippleOf(float density) {
    // Each threshold from 0 to 15 occurs once in the 4 x 4 tile, spread so that the pixels let
    // through lie apart. Density 0.75 passes 0 to 11, which is 12 pixels of 16; density 0 passes
    // none and density 1 all.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    GLubyte mask[128] = {};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // A row of 32 pixels takes 4 bytes with the leftmost pixel in the high bit: x = 10, y
            // = 1 is bit 0x20 of byte 5.
            if ((bayer[y % 4][x % 4] + 0.5f) / 16.0f < density) mask[y * 4 + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return new osg::PolygonStipple(mask);
}

// Shapes that look alike share one state: the renderer then sorts them into
// one state group and sets the state once a frame, not once a shape. The
// cache holds the states weakly, so it keeps nothing alive.
struct StateKey {
    bool material = false;
    bool polygons = false;
    // The diffuse colour, then the transparency of polygons.
    std::array<float, 5> values{0, 0, 0, 0, 0};
    // The renderer's texture, which the state keeps alive: no other texture
    // can take its address meanwhile.
    osg::Texture2D* texture = nullptr;
    // Equal keys must mean equal states, so whatever makeState reads has to be a member here.
    auto operator<=>(const StateKey&) const = default;
};

// Takes in only what the state will show, so that more shapes share one: points and lines drop
// their transparency, and a null appearance gives the plain unlit key. The colouring colour is
// left out because applyAppearance puts it into a colour array.
StateKey keyOf(const Appearance* a, bool polygons) {
    StateKey key;
    key.polygons = polygons;
    if (a) {
        key.material = a->hasMaterial();
        if (key.material) {
            const auto& d = a->getMaterial().diffuse;
            key.values = {d[0], d[1], d[2], d[3], 0.0f};
        }
        if (polygons && a->hasTransparency()) key.values[4] = a->getTransparency();
        if (a->getTexture()) key.texture = a->getTexture()->impl().texture.get();
    }
    return key;
}

osg::ref_ptr<osg::StateSet> makeState(const StateKey& key) {
    osg::ref_ptr<osg::StateSet> ss = new osg::StateSet;
    if (!key.material) ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    if (key.material) {
        const auto& d = key.values;
        osg::ref_ptr<osg::Material> m = new osg::Material;
        // The colours come from the material alone; vertex colours do not feed into it.
        m->setColorMode(osg::Material::OFF);
        m->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
        m->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(d[0], d[1], d[2], d[3]));
        m->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
        m->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
        m->setShininess(osg::Material::FRONT_AND_BACK, 64.0f);
        ss->setAttributeAndModes(m.get(), osg::StateAttribute::ON);
        ss->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    }
    // Transparency leaves pixels out instead of blending, so such shapes need no sorting by depth.
    // A value of 0.25 gives density 0.75, and at 0 no stipple is set.
    if (key.polygons && key.values[4] > 0.0f) {
        ss->setAttributeAndModes(stippleOf(1.0f - key.values[4]).get(), osg::StateAttribute::ON);
    }
    if (key.texture) {
        ss->setTextureAttributeAndModes(0, key.texture, osg::StateAttribute::ON);
        // The texel replaces the lit colour, so light and material do not shade a textured
        // surface.
        ss->setTextureAttribute(0, new osg::TexEnv(osg::TexEnv::REPLACE));
    }
    return ss;
}

// The lock lets several threads build shapes at once. The state returned may be in use by other
// shapes, so a caller must not change it.
osg::ref_ptr<osg::StateSet> sharedState(const StateKey& key) {
    static std::mutex mutex;
    static std::map<StateKey, osg::observer_ptr<osg::StateSet>> cache;
    const std::lock_guard<std::mutex> lock(mutex);
    osg::ref_ptr<osg::StateSet> ss;
    auto found = cache.find(key);
    // Succeeds only while something still holds the state. An entry whose state is gone falls
    // through and is overwritten below, which also covers a key with the address of a texture
    // since deleted.
    if (found != cache.end() && found->second.lock(ss)) return ss;
    // Dead entries are swept only past this size, so an ordinary call is just a lookup. Live ones
    // stay, even beyond the limit.
    if (cache.size() > 4096) {
        for (auto it = cache.begin(); it != cache.end();) {
            it = it->second.valid() ? std::next(it) : cache.erase(it);
        }
    }
    ss = makeState(key);
    cache[key] = ss;
    return ss;
}

void applyAppearance(osg::Geometry& g, const Appearance* a, bool polygons) {
    g.setStateSet(sharedState(keyOf(a, polygons)).get());
    // The colouring colour becomes a one-entry colour array. It gives way to a material and to
    // vertex colours that the geometry already has.
    if (a && !a->hasMaterial() && a->hasColoringColor() && !g.getColorArray()) {
        const auto& c = a->getColoringColor();
        g.setColorArray(filled<osg::Vec4Array>(1, osg::Vec4(c[0], c[1], c[2], 1.0f)),
                        osg::Array::BIND_OVERALL);
    }
}

} // namespace

Shape::Shape(std::shared_ptr<Geometry> geometry, std::shared_ptr<Appearance> appearance)
    : Node(geometry ? geometry->impl().geometry.get() : nullptr), geometry_(std::move(geometry)),
      appearance_(std::move(appearance)) {
    // The base class is built first and got a null node in this case, so the check can wait until
    // the members are in place.
    if (!geometry_) throw jsem::NullReference("no geometry for the shape");
    const bool polygons =
        geometry_->getKind() == Geometry::TRIANGLES || geometry_->getKind() == Geometry::QUADS;
    applyAppearance(*geometry_->impl().geometry, appearance_.get(), polygons);
}

// ---- primitives

std::shared_ptr<Shape> Shape::sphere(float radius, int divisions, std::shared_ptr<Appearance> appearance) {
    // Fewer than 4 divisions become 4. Each of the n x n cells has two triangles, so 16 divisions
    // give 1536 vertices. In the cells at the poles one of the two has no area, as two of its
    // corners meet.
    const int n = std::max(divisions, 4);
    const int count = n * n * 6;
    auto g = std::make_shared<Geometry>(Geometry::TRIANGLES, count);
    const double pi = 3.141592653589793;
    int k = 0;
    // Writes the next vertex in call order. The loops must call it exactly count times: one more
    // and checkVertex throws, one fewer and a vertex is left at the origin. The direction from the
    // centre serves as the normal, so only the position is scaled by the radius.
    auto vertex = [&](int stack, int slice) {
        // Poles on the y axis.
        const double phi = pi * stack / n;
        const double theta = 2.0 * pi * slice / n;
        const double nx = std::sin(phi) * std::sin(theta), ny = std::cos(phi),
                     nz = std::sin(phi) * std::cos(theta);
        g->setCoordinate(k, radius * nx, radius * ny, radius * nz);
        g->setNormal(k, static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz));
        ++k;
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Counter-clockwise seen from outside.
            vertex(i, j);
            vertex(i + 1, j);
            vertex(i + 1, j + 1);
            vertex(i, j);
            vertex(i + 1, j + 1);
            vertex(i, j + 1);
        }
    }
    return std::make_shared<Shape>(g, std::move(appearance));
}

std::shared_ptr<Shape> Shape::cylinder(float radius, float height, int xdivisions, int ydivisions,
                                       std::shared_ptr<Appearance> appearance) {
    const int n = std::max(xdivisions, 3);
    const int m = std::max(ydivisions, 1);
    // The wall takes 6 vertices a cell, the two caps 3 a division each: 12 by 2 divisions give 144
    // + 72 = 216.
    const int count = n * m * 6 + 2 * n * 3;
    auto g = std::make_shared<Geometry>(Geometry::TRIANGLES, count);
    const double pi = 3.141592653589793;
    const double h2 = height / 2.0;
    int k = 0;
    auto put = [&](double x, double y, double z, float nx, float ny, float nz) {
        g->setCoordinate(k, x, y, z);
        g->setNormal(k, nx, ny, nz);
        ++k;
    };
    // Level 0 is the bottom edge and m the top, with the centre at half height: height 2 and m = 2
    // give y = -1, 0 and 1. The wall is upright, so its normals have no y part.
    auto side = [&](int j, int level) {
        const double a = 2.0 * pi * j / n;
        const double s = std::sin(a), c = std::cos(a);
        put(radius * s, -h2 + height * level / m, radius * c, static_cast<float>(s), 0.0f,
            static_cast<float>(c));
    };
    for (int l = 0; l < m; ++l) {
        for (int j = 0; j < n; ++j) {
            side(j, l);
            side(j + 1, l);
            side(j + 1, l + 1);
            side(j, l);
            side(j + 1, l + 1);
            side(j, l + 1);
        }
    }
    for (int j = 0; j < n; ++j) {
        const double a0 = 2.0 * pi * j / n, a1 = 2.0 * pi * (j + 1) / n;
        // The caps repeat the rim vertices because their normals point along y. The bottom goes
        // round from a1 to a0, opposite to the top, so that both face outward.
        put(0.0, h2, 0.0, 0.0f, 1.0f, 0.0f);
        put(radius * std::sin(a0), h2, radius * std::cos(a0), 0.0f, 1.0f, 0.0f);
        put(radius * std::sin(a1), h2, radius * std::cos(a1), 0.0f, 1.0f, 0.0f);
        put(0.0, -h2, 0.0, 0.0f, -1.0f, 0.0f);
        put(radius * std::sin(a1), -h2, radius * std::cos(a1), 0.0f, -1.0f, 0.0f);
        put(radius * std::sin(a0), -h2, radius * std::cos(a0), 0.0f, -1.0f, 0.0f);
    }
    return std::make_shared<Shape>(g, std::move(appearance));
}

namespace {
// The six faces of a cube from -1 to 1 as quads, counter-clockwise from
// outside: +z, -z, +x, -x, +y, -y.
constexpr float kCube[24][3] = {
    {-1, -1, 1}, {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},  {1, -1, -1},  {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
    {1, -1, 1},  {1, -1, -1}, {1, 1, -1}, {1, 1, 1},   {-1, -1, -1}, {-1, -1, 1},  {-1, 1, 1},  {-1, 1, -1},
    {-1, 1, 1},  {1, 1, 1},   {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1},  {1, -1, 1},  {-1, -1, 1}};
// One entry a face in the order of kCube, so vertex i belongs to face i / 4: vertex 9 is on face
// 2, which is +x.
constexpr float kCubeNormals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
constexpr Colour3 kCubeColours[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
} // namespace

// The sizes are half extents, as the cube runs from -1 to 1: sx = 0.4 makes a box 0.8 wide. It
// takes 24 vertices and not 8, because a corner has a different normal on each of its three faces.
std::shared_ptr<Shape> Shape::box(float sx, float sy, float sz, std::shared_ptr<Appearance> appearance) {
    auto g = std::make_shared<Geometry>(Geometry::QUADS, 24);
    for (int i = 0; i < 24; ++i) {
        g->setCoordinate(i, kCube[i][0] * sx, kCube[i][1] * sy, kCube[i][2] * sz);
        g->setNormal(i, kCubeNormals[i / 4][0], kCubeNormals[i / 4][1], kCubeNormals[i / 4][2]);
    }
    return std::make_shared<Shape>(g, std::move(appearance));
}

std::shared_ptr<Shape> Shape::colorCube(double s) {
    auto g = std::make_shared<Geometry>(Geometry::QUADS, 24);
    const float f = static_cast<float>(s);
    for (int i = 0; i < 24; ++i) {
        g->setCoordinate(i, kCube[i][0] * f, kCube[i][1] * f, kCube[i][2] * f);
        g->setColor(i, kCubeColours[i / 4]);
    }
    // No appearance means an unlit state, so the face colours show as they are.
    return std::make_shared<Shape>(g, nullptr);
}

// ---- shapes kept as records

ShapeRecord ShapeRecord::point(const Point3& p, const Colour4& c) {
    // The order of the values is what toShape and buildRecords index, so all three must change
    // together. The number is how many floats the kind uses, and just that many go into a group's
    // pool.
    ShapeRecord r(POINT, 7);
    r.values_ = {p[0], p[1], p[2], c[0], c[1], c[2], c[3]};
    return r;
}
ShapeRecord ShapeRecord::line(const Point3& p0, const Point3& p1, const Colour4& c) {
    ShapeRecord r(LINE, 10);
    r.values_ = {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2], c[0], c[1], c[2], c[3]};
    return r;
}
ShapeRecord ShapeRecord::triangle(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& normal,
                                  const Colour4& diffuse, float transparency) {
    // Nine floats for the corners, three for the normal they share and five for the look, which
    // therefore starts at index 12.
    ShapeRecord r(TRIANGLE, 17);
    r.values_ = {p0[0],      p0[1],      p0[2],      p1[0],      p1[1],       p1[2],
                 p2[0],      p2[1],      p2[2],      normal[0],  normal[1],   normal[2],
                 diffuse[0], diffuse[1], diffuse[2], diffuse[3], transparency};
    return r;
}
// A float holds whole numbers exactly up to 2^24, so capping the divisions at 2^20 lets them come
// back to int unchanged. The lower bound repeats that of Shape::sphere, since unitMesh takes the
// number as it is.
ShapeRecord ShapeRecord::sphere(float radius, int divisions, const Colour4& diffuse, float transparency) {
    ShapeRecord r(SPHERE, 7);
    r.values_ = {radius,      static_cast<float>(std::clamp(divisions, 4, 1 << 20)),
                 diffuse[0],  diffuse[1],
                 diffuse[2],  diffuse[3],
                 transparency};
    return r;
}
ShapeRecord ShapeRecord::cylinder(float radius, float height, int xdivisions, int ydivisions,
                                  const Colour4& diffuse, float transparency) {
    // The lower bounds repeat those of Shape::cylinder, so tessellations that would come out alike
    // also share a mesh: 1 and 3 divisions around are both kept as 3.
    ShapeRecord r(CYLINDER, 9);
    r.values_ = {radius,
                 height,
                 static_cast<float>(std::clamp(xdivisions, 3, 1 << 20)),
                 static_cast<float>(std::clamp(ydivisions, 1, 1 << 20)),
                 diffuse[0],
                 diffuse[1],
                 diffuse[2],
                 diffuse[3],
                 transparency};
    return r;
}
ShapeRecord ShapeRecord::box(float sx, float sy, float sz, const Colour4& diffuse, float transparency) {
    ShapeRecord r(BOX, 8);
    r.values_ = {sx, sy, sz, diffuse[0], diffuse[1], diffuse[2], diffuse[3], transparency};
    return r;
}
ShapeRecord ShapeRecord::colorCube(float s) {
    ShapeRecord r(COLOR_CUBE, 1);
    r.values_[0] = s;
    return r;
}

namespace {

// The lit look of a record: its diffuse colour and transparency from v.
std::shared_ptr<Appearance> litAppearance(const float* v) {
    auto a = std::make_shared<Appearance>();
    Appearance::Material m;
    m.diffuse = {v[0], v[1], v[2], v[3]};
    a->setMaterial(m);
    a->setScreenDoorTransparency(v[4]);
    return a;
}

// Reads the same five floats as litAppearance but goes straight to the key, without an Appearance
// for each record. The two must stay in step, or a record would look different once it has a scene
// node.
StateKey litKey(const float* v) {
    StateKey key;
    key.material = true;
    key.polygons = true;
    key.values = {v[0], v[1], v[2], v[3], v[4]};
    return key;
}

} // namespace

// Builds a full scene node with a geometry of its own. It has to look like what buildRecords draws
// from the same values, as either may stand for the record.
std::shared_ptr<Shape> ShapeRecord::toShape() const {
    const float* v = values_.data();
    switch (kind_) {
    case POINT: {
        auto g = std::make_shared<Geometry>(Geometry::POINTS, 1);
        g->setCoordinate(0, v[0], v[1], v[2]);
        g->setColor(0, Colour4{v[3], v[4], v[5], v[6]});
        return std::make_shared<Shape>(g, nullptr);
    }
    case LINE: {
        auto g = std::make_shared<Geometry>(Geometry::LINES, 2);
        g->setCoordinate(0, v[0], v[1], v[2]);
        g->setCoordinate(1, v[3], v[4], v[5]);
        g->setAllColors(Colour4{v[6], v[7], v[8], v[9]});
        return std::make_shared<Shape>(g, nullptr);
    }
    case TRIANGLE: {
        auto g = std::make_shared<Geometry>(Geometry::TRIANGLES, 3);
        for (int i = 0; i < 3; ++i) {
            g->setCoordinate(i, v[3 * i], v[3 * i + 1], v[3 * i + 2]);
            g->setNormal(i, v[9], v[10], v[11]);
        }
        return std::make_shared<Shape>(g, litAppearance(v + 12));
    }
    case SPHERE:
        return Shape::sphere(v[0], static_cast<int>(v[1]), litAppearance(v + 2));
    case CYLINDER:
        return Shape::cylinder(v[0], v[1], static_cast<int>(v[2]), static_cast<int>(v[3]),
                               litAppearance(v + 4));
    case BOX:
        return Shape::box(v[0], v[1], v[2], litAppearance(v + 3));
    case COLOR_CUBE:
        break;
    }
    return Shape::colorCube(v[0]);
}

namespace {

// Set for its thread by a MeshScope; when null, buildRecords uses a cache that lasts for the one
// call.
thread_local MeshCache* meshesInUse = nullptr;

// The shared meshes: one renderer geometry of unit size for each kind and
// tessellation, without a state of its own (the node above it has the
// look).
osg::ref_ptr<osg::Geometry> unitMesh(MeshCache& cache, ShapeRecord::Kind kind, int a, int b) {
    // Size is not part of the key, because the node above scales the mesh: spheres of radius 1 and
    // 5 with 16 divisions share one.
    const auto key = std::make_tuple(static_cast<int>(kind), a, b);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    osg::ref_ptr<osg::Geometry> g;
    if (kind == ShapeRecord::SPHERE) {
        // The vertices of Shape::sphere of radius 1, each once, and the same
        // triangles by index.
        const int n = a;
        const double pi = 3.141592653589793;
        osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
        osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
        // There are n + 1 points each way, the last slice repeating the first, so the indices need
        // no wrapping. With 16 divisions that is 289 vertices against the 1536 of Shape::sphere.
        v->reserve(static_cast<size_t>(n + 1) * (n + 1));
        normals->reserve(v->capacity());
        for (int stack = 0; stack <= n; ++stack) {
            for (int slice = 0; slice <= n; ++slice) {
                const double phi = pi * stack / n;
                const double theta = 2.0 * pi * slice / n;
                const double nx = std::sin(phi) * std::sin(theta), ny = std::cos(phi),
                             nz = std::sin(phi) * std::cos(theta);
                v->push_back(
                    osg::Vec3(static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz)));
                normals->push_back(v->back());
            }
        }
        osg::ref_ptr<osg::DrawElementsUInt> tris = new osg::DrawElementsUInt(GL_TRIANGLES);
        tris->reserve(static_cast<size_t>(n) * n * 6);
        // Numbers the points row by row: with n = 16, stack 1 and slice 2 is 1 * 17 + 2 = 19.
        auto at = [n](int stack, int slice) { return static_cast<unsigned>(stack * (n + 1) + slice); };
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                for (unsigned k :
                     {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                    tris->push_back(k);
            }
        }
        g = new osg::Geometry;
        g->setUseDisplayList(false);
        g->setUseVertexBufferObjects(true);
        g->setVertexArray(v.get());
        g->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
        g->addPrimitiveSet(tris.get());
    } else {
        std::shared_ptr<Shape> shape = kind == ShapeRecord::CYLINDER
                                           ? Shape::cylinder(1.0f, 1.0f, a, b, nullptr)
                                       : kind == ShapeRecord::BOX ? Shape::box(1.0f, 1.0f, 1.0f, nullptr)
                                                                  : Shape::colorCube(1.0);
        g = shape->getGeometry()->impl().geometry;
        // The Shape constructor gave the mesh a state, which would win over that of the node
        // above. With none, each node that shares the mesh shows its own look.
        g->setStateSet(nullptr);
    }
    cache[key] = g;
    return g;
}

} // namespace

// Scopes can nest, each putting back the cache it found, so they must end in reverse order and on
// the thread that made them. The cache is only pointed to and has to outlive the scope.
MeshScope::MeshScope(MeshCache& cache) : previous_(meshesInUse) {
    meshesInUse = &cache;
}
MeshScope::~MeshScope() {
    meshesInUse = previous_;
}

namespace {

Transform3D diagonal(double sx, double sy, double sz) {
    return Transform3D({sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1});
}

} // namespace

// Stores the shape as numbers and leaves a null slot in children_, so it counts as a child and
// keeps its index without having a node.
void Group::addShape(const Transform3D& placement, const ShapeRecord& shape) {
    if (isLive() && !getCapability(ALLOW_CHILDREN_EXTEND)) {
        throw jsem::UnsupportedOperation("a live group does not allow extending its children");
    }
    if (!records_) records_ = std::make_unique<Records>();
    Records& r = *records_;
    // Offsets and indices are kept in 32 bits, so the shape is refused before one could wrap.
    // Nothing has been appended by then.
    if (r.pool.size() + shape.count_ > UINT32_MAX || children_.size() >= UINT32_MAX)
        throw jsem::InvalidArgument("too many shapes in one group: " + std::to_string(children_.size()));
    uint32_t p = Records::kIdentity;
    if (!(placement == Transform3D())) {
        p = static_cast<uint32_t>(r.placements.size());
        r.placements.push_back(placement);
    }
    r.entries.push_back(Records::Entry{static_cast<uint32_t>(children_.size()),
                                       static_cast<uint32_t>(r.pool.size()), p, shape.kind_, shape.count_,
                                       false});
    // Must follow the entry, which took the pool's size before this as its offset.
    r.pool.insert(r.pool.end(), shape.values_.begin(), shape.values_.begin() + shape.count_);
    children_.emplace_back();
    // A group that is not live draws nothing yet.
    if (isLive()) buildRecords();
}

// Gives a record the nodes that a caller of addChild would have built: a transform group with the
// shape below it. It is const because the group's content stays the same; only its form changes.
void Group::make(size_t i) const {
    Records::Entry& e = records_->entryOf(i);
    ShapeRecord r(e.kind, e.count);
    std::copy_n(records_->pool.begin() + e.values, e.count, r.values_.begin());
    auto tg = e.placement == Records::kIdentity
                  ? std::make_shared<TransformGroup>()
                  : std::make_shared<TransformGroup>(records_->placements[e.placement]);
    tg->addChild(r.toShape());
    // Set by hand because the node goes into the slot waiting for it. addChild would append a
    // second child and could refuse it on a live group.
    tg->hasParent_ = true;
    if (isLive()) {
        // What is drawn was made from the record already.
        tg->setLive();
    } else {
        static_cast<osg::Group*>(osgNode())->addChild(tg->osgNode());
        // Makes buildRecords pass over this record, which would otherwise be drawn twice.
        e.made = true;
    }
    children_[i] = std::move(tg);
}

// Gives renderer nodes to the entries from built on. Points, lines and triangles without a
// placement go into batches; other shapes get a transform node each, solids over a shared unit
// mesh. Batches last for one call, so shapes added one by one to a live group are not merged,
// while those added before it goes live are.
void Group::buildRecords() {
    noteSceneChange();
    Records& r = *records_;
    auto& target = static_cast<osg::Group&>(*osgNode());
    // Vertex shapes in unmoved placements, one batch per primitive kind and
    // look, in the place of the batch's first shape.
    struct Batch {
        osg::ref_ptr<osg::Geometry> geometry;
        osg::ref_ptr<osg::Vec3Array> v, n;
        osg::ref_ptr<osg::Vec4Array> c;
    };
    std::map<std::pair<int, StateKey>, Batch> batches;
    // Runs of alike shapes are the rule: the last batch is looked at first.
    const std::pair<int, StateKey>* lastKey = nullptr;
    // Both pointers lead into the map, whose elements keep their address when others are added.
    Batch* last = nullptr;
    auto batchOf = [&](ShapeRecord::Kind kind, const StateKey& key) -> Batch& {
        if (last && lastKey->first == static_cast<int>(kind) && lastKey->second == key) return *last;
        const auto [it, added] = batches.try_emplace({static_cast<int>(kind), key});
        lastKey = &it->first;
        last = &it->second;
        Batch& b = it->second;
        if (added) {
            b.geometry = new osg::Geometry;
            b.geometry->setUseDisplayList(false);
            b.geometry->setUseVertexBufferObjects(true);
            b.geometry->setStateSet(sharedState(key).get());
            b.v = new osg::Vec3Array;
            b.geometry->setVertexArray(b.v.get());
            // A lit batch has its colour in the state and needs normals; an unlit one needs a
            // colour for each vertex.
            if (key.material) {
                b.n = new osg::Vec3Array;
                b.geometry->setNormalArray(b.n.get(), osg::Array::BIND_PER_VERTEX);
            } else {
                b.c = new osg::Vec4Array;
                b.geometry->setColorArray(b.c.get(), osg::Array::BIND_PER_VERTEX);
            }
            // Added while still empty, which fixes its place in the draw order. The arrays fill up
            // later, and the draw range is set after the loop.
            target.addChild(b.geometry.get());
        }
        return b;
    };
    const StateKey unlit = keyOf(nullptr, false);
    MeshCache ownMeshes;
    // A scope shares meshes across groups, and without one they are shared within this call. The
    // nodes hold references, so the meshes outlive either cache.
    MeshCache& meshes = meshesInUse ? *meshesInUse : ownMeshes;
    for (size_t k = r.built; k < r.entries.size(); ++k) {
        const Records::Entry& e = r.entries[k];
        if (e.made) continue;
        const float* v = r.pool.data() + e.values;
        const bool placed = e.placement != Records::kIdentity;
        // Both cases give a temporary, which the reference keeps alive to the end of this pass of
        // the loop.
        const Transform3D& placement = placed ? r.placements[e.placement] : Transform3D();
        if (!placed && e.kind == ShapeRecord::POINT) {
            Batch& b = batchOf(e.kind, unlit);
            b.v->push_back(osg::Vec3(v[0], v[1], v[2]));
            b.c->push_back(osg::Vec4(v[3], v[4], v[5], v[6]));
            continue;
        }
        if (!placed && e.kind == ShapeRecord::LINE) {
            Batch& b = batchOf(e.kind, unlit);
            b.v->push_back(osg::Vec3(v[0], v[1], v[2]));
            b.v->push_back(osg::Vec3(v[3], v[4], v[5]));
            b.c->insert(b.c->end(), 2, osg::Vec4(v[6], v[7], v[8], v[9]));
            continue;
        }
        if (!placed && e.kind == ShapeRecord::TRIANGLE) {
            Batch& b = batchOf(e.kind, litKey(v + 12));
            for (int i = 0; i < 3; ++i) {
                b.v->push_back(osg::Vec3(v[3 * i], v[3 * i + 1], v[3 * i + 2]));
                b.n->push_back(osg::Vec3(v[9], v[10], v[11]));
            }
            continue;
        }
        osg::ref_ptr<osg::MatrixTransform> node = new osg::MatrixTransform;
        switch (e.kind) {
        case ShapeRecord::SPHERE:
            // The scale stands on the right and so acts on the unit mesh before the placement
            // does: a radius of 2 placed at x = 5 spans x from 3 to 7.
            node->setMatrix((placement * Transform3D::scale(v[0])).toOsg());
            node->setStateSet(sharedState(litKey(v + 2)).get());
            node->addChild(unitMesh(meshes, e.kind, static_cast<int>(v[1]), 0).get());
            break;
        case ShapeRecord::CYLINDER:
            // The unit mesh has radius 1 and height 1, so x and z take the radius and y the
            // height.
            node->setMatrix((placement * diagonal(v[0], v[1], v[0])).toOsg());
            node->setStateSet(sharedState(litKey(v + 4)).get());
            node->addChild(unitMesh(meshes, e.kind, static_cast<int>(v[2]), static_cast<int>(v[3])).get());
            break;
        case ShapeRecord::BOX:
            node->setMatrix((placement * diagonal(v[0], v[1], v[2])).toOsg());
            node->setStateSet(sharedState(litKey(v + 3)).get());
            node->addChild(unitMesh(meshes, e.kind, 0, 0).get());
            break;
        case ShapeRecord::COLOR_CUBE:
            node->setMatrix((placement * Transform3D::scale(v[0])).toOsg());
            node->setStateSet(sharedState(unlit).get());
            node->addChild(unitMesh(meshes, e.kind, 0, 0).get());
            break;
        default: {
            // A vertex shape in a moved placement: drawn on its own.
            ShapeRecord one(e.kind, e.count);
            std::copy_n(v, e.count, one.values_.begin());
            node->setMatrix(placement.toOsg());
            // The shape is gone after this statement; the geometry stays because the new parent
            // holds a reference.
            node->addChild(one.toShape()->osgNode());
            break;
        }
        }
        target.addChild(node.get());
    }
    for (auto& [key, b] : batches) {
        const GLenum mode = key.first == ShapeRecord::POINT  ? GL_POINTS
                            : key.first == ShapeRecord::LINE ? GL_LINES
                                                             : GL_TRIANGLES;
        // Comes last because only now is the number of vertices known: three triangles of one look
        // give one draw of 9.
        b.geometry->addPrimitiveSet(new osg::DrawArrays(mode, 0, static_cast<int>(b.v->size())));
    }
    // Counts the entries passed over as well, so a later call starts at the first new one.
    r.built = r.entries.size();
}

// ---- 2D text

namespace {

// The logical names map to generic families, with a hint to guide Qt's choice of a substitute;
// another name is taken as the family itself. Style 1 is bold, 2 italic and 3 both. Sizes below 1
// become 1, as Qt does not accept them.
QFont fontOf(const std::string& name, int size, int style) {
    QFont font;
    if (name == "Dialog" || name == "SansSerif") {
        font.setFamily(QStringLiteral("sans-serif"));
        font.setStyleHint(QFont::SansSerif);
    } else if (name == "Serif") {
        font.setFamily(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
    } else if (name == "Monospaced" || name == "DialogInput") {
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setFamily(QString::fromStdString(name));
    }
    font.setPixelSize(std::max(size, 1));
    font.setBold(style == 1 || style == 3);
    font.setItalic(style == 2 || style == 3);
    return font;
}

// Draws the text into an image once and puts that on a quad in the plane z = 0, its lower left
// corner at the origin. The pixel size is reported even when there is nothing to draw. The node
// comes back without an owner, so the caller has to take a reference.
osg::Node* textNode(const std::string& text, const Colour3& colour, const std::string& fontName, int size,
                    int style, float unitsPerPixel, int& width, int& height) {
    const QString qtext = QString::fromStdString(text);
    const QFont font = fontOf(fontName, size, style);
    const QFontMetrics metrics(font);
    width = metrics.horizontalAdvance(qtext);
    height = metrics.ascent() + metrics.descent();
    // Empty text has width 0, for which there is no image to make. An empty group keeps the node
    // from being null.
    if (width < 1 || height < 1) return new osg::Group;

    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&image);
        p.setFont(font);
        p.setPen(QColor::fromRgbF(colour[0], colour[1], colour[2]));
        // The position given is the baseline: ascent pixels lie above it and descent below, which
        // fills the height exactly.
        p.drawText(0, metrics.ascent(), qtext);
    }
    // Straight (not premultiplied) colour with the coverage as alpha, rows from the bottom.
    osg::ref_ptr<osg::Image> oimage = new osg::Image;
    oimage->allocateImage(width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    // Every texel gets the full text colour, even where alpha is 0, so linear filtering at the
    // edge of a glyph mixes in no black from the empty background.
    const unsigned char r = static_cast<unsigned char>(std::lround(std::clamp(colour[0], 0.0f, 1.0f) * 255));
    const unsigned char g = static_cast<unsigned char>(std::lround(std::clamp(colour[1], 0.0f, 1.0f) * 255));
    const unsigned char b = static_cast<unsigned char>(std::lround(std::clamp(colour[2], 0.0f, 1.0f) * 255));
    for (int y = 0; y < height; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(height - 1 - y));
        unsigned char* dst = oimage->data(0, y);
        for (int x = 0; x < width; ++x) {
            dst[4 * x] = r;
            dst[4 * x + 1] = g;
            dst[4 * x + 2] = b;
            dst[4 * x + 3] = static_cast<unsigned char>(qAlpha(src[x]));
        }
    }
    osg::ref_ptr<osg::Texture2D> tex = new osg::Texture2D(oimage.get());
    tex->setResizeNonPowerOfTwoHint(false);
    tex->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    tex->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    tex->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    tex->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);

    // 120 pixels at 0.01 units a pixel make a quad 1.2 wide.
    const float w = width * unitsPerPixel, h = height * unitsPerPixel;
    osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
    quad->setUseDisplayList(false);
    quad->setUseVertexBufferObjects(true);
    auto* v = new osg::Vec3Array;
    v->push_back({0, 0, 0});
    v->push_back({w, 0, 0});
    v->push_back({w, h, 0});
    v->push_back({0, h, 0});
    auto* t = new osg::Vec2Array;
    t->push_back({0, 0});
    t->push_back({1, 0});
    t->push_back({1, 1});
    t->push_back({0, 1});
    quad->setVertexArray(v);
    quad->setTexCoordArray(0, t, osg::Array::BIND_PER_VERTEX);
    quad->setColorArray(filled<osg::Vec4Array>(1, osg::Vec4(1, 1, 1, 1)), osg::Array::BIND_OVERALL);
    quad->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    // This state belongs to the one quad, unlike those from sharedState, so it can be set up in
    // place.
    osg::StateSet* ss = quad->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    ss->setTextureAttributeAndModes(0, tex.get(), osg::StateAttribute::ON);
    ss->setTextureAttribute(0, new osg::TexEnv(osg::TexEnv::REPLACE));
    ss->setMode(GL_BLEND, osg::StateAttribute::ON);
    // Has the quad drawn after the opaque shapes and sorted by depth, so that its soft edges blend
    // with what is behind them.
    ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    // Gives up the reference without deleting the quad, which would not survive the return
    // otherwise.
    return quad.release();
}

} // namespace

Text2D::Text2D(const std::string& text, const Colour3& colour, const std::string& fontName, int size,
               int style, float unitsPerPixel)
    : Node(nullptr) {
    // The node is made here, once the font has been measured.
    int w = 0, h = 0;
    osg::ref_ptr<osg::Node> n = textNode(text, colour, fontName, size, style, unitsPerPixel, w, h);
    replaceNode(n.get());
    width_ = w;
    height_ = h;
}

// ---- lights, background, behaviours

Light::Light(Kind kind, const Colour3& colour, const std::array<float, 3>& direction)
    : Node(new osg::LightSource), kind_(kind), colour_(colour), direction_(direction) {
    auto* source = static_cast<osg::LightSource*>(osgNode());
    // Transforms above the light in the tree turn it along with them.
    source->setReferenceFrame(osg::LightSource::RELATIVE_RF);
    osg::ref_ptr<osg::Light> light = new osg::Light;
    const osg::Vec4 c(colour[0], colour[1], colour[2], 1.0f);
    const osg::Vec4 none(0.0f, 0.0f, 0.0f, 1.0f);
    if (kind == AMBIENT) {
        light->setAmbient(c);
        light->setDiffuse(none);
        light->setSpecular(none);
        // The last component of 0 makes this a direction and not a place. It has no effect for
        // ambient light, whose diffuse and specular parts are black.
        light->setPosition(osg::Vec4(0.0f, 0.0f, 1.0f, 0.0f));
    } else {
        light->setAmbient(none);
        light->setDiffuse(c);
        light->setSpecular(c);
        // The renderer wants the direction toward the light.
        light->setPosition(osg::Vec4(-direction[0], -direction[1], -direction[2], 0.0f));
    }
    source->setLight(light.get());
}
std::shared_ptr<Light> Light::ambient(const Colour3& colour) {
    return std::shared_ptr<Light>(new Light(AMBIENT, colour, {0.0f, 0.0f, -1.0f}));
}
std::shared_ptr<Light> Light::directional(const Colour3& colour, const std::array<float, 3>& direction) {
    return std::shared_ptr<Light>(new Light(DIRECTIONAL, colour, direction));
}

Background::Background(const Colour3& colour) : Node(new osg::Group), colour_(colour) {}

// The factors are radians a pixel for turning and scene units a pixel for the other two: 100
// pixels turn by 3 radians, zoom by 4 units or move by 2.
MouseBehavior::MouseBehavior(Kind kind, std::shared_ptr<TransformGroup> target)
    : Node(new osg::Group), kind_(kind), factor_(kind == ROTATE ? 0.03
                                                 : kind == ZOOM ? 0.04
                                                                : 0.02),
      target_(std::move(target)) {
    if (!target_) throw jsem::NullReference("no transform group for the mouse behaviour");
}

// Goes through the target's own getter and setter, so a live target needs both the read and the
// write capability. Lacking either, this throws and the model stays where it is.
void MouseBehavior::drag(int dx, int dy) const {
    Transform3D o = target_->getTransform();
    switch (kind_) {
    case ROTATE: {
        // Turn about axes through the model's own position: the translation stays.
        const auto t = o.getTranslation();
        o.setTranslation(0.0, 0.0, 0.0);
        // The new turn stands on the left, so it goes about the parent's axes and not about axes
        // already turned with the model: 10 pixels across add 0.3 radians about y however the
        // model lies.
        o = Transform3D::rotationY(factor_ * dx) * Transform3D::rotationX(factor_ * dy) * o;
        o.setTranslation(t[0], t[1], t[2]);
        break;
    }
    case ZOOM:
        o = Transform3D::translation(0.0, 0.0, factor_ * dy) * o;
        break;
    case TRANSLATE:
        // The minus is there because dy grows downward and y upward: 50 pixels down move the model
        // by -1 in y. Standing on the left, the move follows the parent's axes, whatever the
        // model's rotation.
        o = Transform3D::translation(factor_ * dx, -factor_ * dy, 0.0) * o;
        break;
    }
    target_->setTransform(o);
}

} // namespace scene
