// The renderer's objects behind the scene layer's classes, for the layer's
// own implementation and for programs that compare it with the renderer.
#pragma once

#include <osg/Array>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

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

struct Universe::Impl {
    osg::ref_ptr<osgViewer::Viewer> viewer;
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> window;
    osg::ref_ptr<osg::Group> locale;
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
