// The renderer's objects behind the scene layer's classes, for the layer's
// own implementation and for programs that compare it with the renderer.
#pragma once

#include <map>
#include <osg/Array>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Texture2D>
#include <osgViewer/Viewer>
#include <tuple>

#include "scene/Canvas3D.hpp"
#include "scene/SceneGraph.hpp"

namespace scene {

struct Texture::Impl {
    osg::ref_ptr<osg::Texture2D> texture;
};

struct Geometry::Impl {
    osg::ref_ptr<osg::Geometry> geometry;
    osg::ref_ptr<osg::Vec3Array> coords;
    osg::ref_ptr<osg::Vec4Array> colourArray;
    osg::ref_ptr<osg::Vec3Array> normals;
    osg::ref_ptr<osg::Vec2Array> texCoords;
    osg::Vec4Array& colours(int count);
};

// The unit meshes that shapes kept as records share. They are shared
// within one universe only: the renderer's objects of one context must not
// reach another, which may later take the first one's context number.
using MeshCache = std::map<std::tuple<int, int, int>, osg::ref_ptr<osg::Geometry>>;

// While one lives, records made into renderer nodes on this thread take
// their meshes from cache; otherwise each bulk build has its own.
class MeshScope {
public:
    explicit MeshScope(MeshCache& cache);
    ~MeshScope();
    MeshScope(const MeshScope&) = delete;
    MeshScope& operator=(const MeshScope&) = delete;

private:
    MeshCache* previous_;
};

struct Universe::Impl {
    osg::ref_ptr<osgViewer::Viewer> viewer;
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> window;
    osg::ref_ptr<osg::Group> locale;
    MeshCache meshes;
    int width = 1;
    int height = 1;
};

// Sets up a viewer to draw embedded in a Qt OpenGL widget as the scene layer
// does: one thread, no manipulator, no headlight, fixed clipping planes, a
// horizontal field of view, and a root state with no global ambient light,
// normalised normals, culled back faces and the frame's alpha kept at 1.
void setUpEmbeddedViewer(osgViewer::Viewer& viewer, osgViewer::GraphicsWindowEmbedded*& window,
                         osg::Group& root, int width, int height);
void setProjection(osgViewer::Viewer& viewer, double fieldOfView, int width, int height);

} // namespace scene
