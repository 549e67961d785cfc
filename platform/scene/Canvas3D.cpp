/*
 * Shows a scene graph in a Qt OpenGL widget by driving an OpenSceneGraph viewer embedded in the
 * widget's context. Qt's paint and resize calls reach the Universe through the canvas, and mouse
 * drags go to the behaviors it collected. Each paint records the scene generation, context,
 * framebuffer and size it drew with, and the read-backs reuse that frame as long as all of them
 * still match. The canvas and its Universe point at each other without the canvas owning it, so
 * the Universe must be destroyed first.
 */
#include "scene/Canvas3D.hpp"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <algorithm>
#include <bit>
#include <cmath>
#include <osg/ColorMask>
#include <osg/CullFace>
#include <osg/LightModel>
#include <osg/LightSource>
#include <vector>

#include "jsem/Failure.hpp"
#include "scene/SceneInternals.hpp"

namespace scene {

// Affects only widgets created afterwards. The code here relies on the choices: fixed-function
// lighting needs the compatibility profile, and the direct read-backs need a frame without
// multisampling, readFrame's also one without alpha.
void GraphicsConfiguration::installDefaultFormat() {
    QSurfaceFormat f;
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(8);
    f.setAlphaBufferSize(0);
    f.setSamples(0);
    f.setVersion(2, 1);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(f);
}

// ---- the viewer

void setProjection(osgViewer::Viewer& viewer, double fieldOfView, int width, int height) {
    const double n = 0.1, f = 100.0;
    // The angle is the horizontal one, in radians, and the height follows from the aspect. For 45
    // degrees at 800 by 600, t is 0.414, so the near plane reaches 0.0414 sideways and 0.0311 up.
    // Sizes below 1 count as 1, which avoids a division by zero.
    const double t = std::tan(fieldOfView / 2.0);
    const double aspect = static_cast<double>(std::max(height, 1)) / std::max(width, 1);
    viewer.getCamera()->setProjectionMatrixAsFrustum(-n * t, n * t, -n * t * aspect, n * t * aspect, n, f);
}

void setUpEmbeddedViewer(osgViewer::Viewer& viewer, osgViewer::GraphicsWindowEmbedded*& window,
                         osg::Group& root, int width, int height) {
    // An embedded window creates no GL context; it draws into whichever one is current when a
    // frame is asked for.
    window = viewer.setUpViewerAsEmbeddedInWindow(0, 0, width, height);
    // Qt's context is current on the calling thread only, so drawing must stay on that thread.
    viewer.setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    viewer.setKeyEventSetsDone(0);
    viewer.setQuitEventSetsDone(false);
    // Drops the viewer's own headlight, leaving the lights of the scene as the only ones.
    viewer.setLightingMode(osg::View::NO_LIGHT);
    osg::Camera* camera = viewer.getCamera();
    // Keeps the fixed near and far planes of setProjection, which would otherwise be refitted to
    // the scene's bounds; anything nearer than 0.1 or farther than 100 is clipped.
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    // A single point has a bound of radius 0; it must not be culled as small.
    camera->setCullingMode(camera->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING);
    camera->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    camera->setViewMatrix(osg::Matrixd::identity());
    setProjection(viewer, 3.141592653589793 / 4.0, width, height);

    osg::StateSet* ss = root.getOrCreateStateSet();
    osg::ref_ptr<osg::LightModel> model = new osg::LightModel;
    model->setAmbientIntensity(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    model->setLocalViewer(false);
    model->setTwoSided(false);
    ss->setAttributeAndModes(model.get(), osg::StateAttribute::ON);
    // Scaling transforms stretch normals too; without renormalizing them the lighting would change
    // with the scale.
    ss->setMode(GL_NORMALIZE, osg::StateAttribute::ON);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    ss->setMode(GL_BLEND, osg::StateAttribute::OFF);
    ss->setAttributeAndModes(new osg::CullFace(osg::CullFace::BACK), osg::StateAttribute::ON);
    // The read-back keeps the cleared alpha of 1 whatever alpha the scene draws with.
    ss->setAttribute(new osg::ColorMask(true, true, true, false));
    viewer.setSceneData(&root);
}

// ---- the canvas

Canvas3D::Canvas3D(const GraphicsConfiguration&, int width, int height, QWidget* parent)
    : QOpenGLWidget(parent), preferred_(width, height) {
    resize(width, height);
    setFocusPolicy(Qt::StrongFocus);
}

Canvas3D::~Canvas3D() = default;

QSize Canvas3D::physicalSize() const {
    const qreal ratio = devicePixelRatio();
    return {std::max(1, static_cast<int>(std::lround(width() * ratio))),
            std::max(1, static_cast<int>(std::lround(height() * ratio)))};
}

bool Canvas3D::frameIsCurrent() const {
    // A resize, a new context or a new framebuffer loses the frame; any
    // change to a scene may alter it.
    return drawn_.valid && universe_ != nullptr && isValid() && format().samples() == 0 &&
           drawn_.context == contexts_ && drawn_.generation == sceneGeneration() &&
           drawn_.fbo == defaultFramebufferObject() && drawn_.size == physicalSize();
}

QImage Canvas3D::readFrame() {
    // Reading the buffer as Qt's grab does, without drawing the frame again:
    // the frame's alpha is kept at 1, so the buffer's bytes are the image's.
    if (frameIsCurrent() && !format().hasAlpha()) {
        const QSize size = physicalSize();
        // Four bytes per pixel leave no row padding at a pack alignment of 4, so the GL rows fit
        // the image exactly.
        QImage frame(size, QImage::Format_RGBX8888);
        makeCurrent();
        QOpenGLFunctions* f = context()->functions();
        f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        f->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
        doneCurrent();
        // GL delivers the bottom row first, so the image is flipped vertically.
        return std::move(frame).mirrored().convertToFormat(QImage::Format_RGB32);
    }
    // Qt renders the scene again here and resolves any multisampling. A null image is handed on as
    // it is.
    QImage frame = grabFramebuffer();
    if (frame.isNull()) return frame;
    return frame.convertToFormat(QImage::Format_RGB32);
}

// Calls storage once for room for width times height pixels, then fills it from the top row down
// with values of the form 0x00BBGGRR. When there is no frame it returns false without calling
// storage.
bool Canvas3D::readPackedFrame(const std::function<uint32_t*(int width, int height)>& storage) {
    // Qt's read-back makes an image of the frame and swaps its bytes; the
    // renderer's RGBA bytes are already the packing wanted, less the alpha.
    // A multisampled frame needs Qt's resolve first.
    if (!isValid() || format().samples() > 0) {
        const QImage frame = readFrame();
        if (frame.isNull()) return false;
        const int w = frame.width(), h = frame.height();
        uint32_t* out = storage(w, h);
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            uint32_t* o = out + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                const uint32_t s = row[x];
                // Swaps red and blue and drops the alpha: 0xFF112233 becomes 0x00332211.
                o[x] = ((s >> 16) & 0xFF) | (s & 0xFF00) | ((s & 0xFF) << 16);
            }
        }
        return true;
    }
    const QSize size = physicalSize();
    const int w = size.width(), h = size.height();
    makeCurrent();
    // Painting directly also updates drawn_, so a following read-back of an unchanged scene need
    // not draw again.
    if (!frameIsCurrent()) paintGL();
    uint32_t* out = storage(w, h);
    QOpenGLFunctions* f = context()->functions();
    // Drawing may have left another framebuffer bound, so the widget's own is bound before
    // reading.
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    doneCurrent();
    // The frame's rows run from the bottom.
    const size_t n = static_cast<size_t>(w);
    std::vector<uint32_t> spare(n);
    // Rows are swapped in pairs from the outside in. With h = 5, rows 0 and 4 and rows 1 and 3
    // change places, and row 2 stays.
    for (int y = 0; y < h / 2; ++y) {
        uint32_t* a = out + static_cast<size_t>(y) * n;
        uint32_t* b = out + static_cast<size_t>(h - 1 - y) * n;
        std::copy_n(a, n, spare.data());
        std::copy_n(b, n, a);
        std::copy_n(spare.data(), n, b);
    }
    const size_t count = n * static_cast<size_t>(h);
    // The bytes R, G, B, A load as 0xAABBGGRR on a little-endian machine, where clearing the top
    // byte is enough. A big-endian one loads 0xRRGGBBAA and has to reverse the colors to reach the
    // same value.
    if constexpr (std::endian::native == std::endian::little) {
        for (size_t i = 0; i < count; ++i)
            out[i] &= 0x00FFFFFFu;
    } else {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t v = out[i];
            out[i] = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u);
        }
    }
    return true;
}

void Canvas3D::initializeGL() {
    // Qt calls this for every new context. The count tells contexts apart even when a new one
    // reuses the old framebuffer number.
    ++contexts_;
    drawn_.valid = false;
}

void Canvas3D::resizeGL(int w, int h) {
    drawn_.valid = false;
    if (universe_) {
        // w and h arrive in logical pixels, while the viewer's viewport is in device pixels.
        const qreal ratio = devicePixelRatio();
        universe_->resize(static_cast<int>(std::lround(w * ratio)), static_cast<int>(std::lround(h * ratio)));
    }
}

void Canvas3D::paintGL() {
    if (universe_) {
        // The count is taken first: a change made while drawing draws again.
        const uint64_t generation = sceneGeneration();
        const unsigned fbo = defaultFramebufferObject();
        universe_->frame(fbo);
        drawn_ = {true, generation, contexts_, fbo, physicalSize()};
        return;
    }
    drawn_.valid = false;
    // A canvas with no universe yet shows black.
    QOpenGLFunctions* f = context()->functions();
    f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

namespace {
// With several buttons down, left wins over middle and middle over right. The caller has ruled out
// the case of no button, which would otherwise count as TRANSLATE.
MouseBehavior::Kind kindOf(Qt::MouseButtons b) {
    if (b & Qt::LeftButton) return MouseBehavior::ROTATE;
    if (b & Qt::MiddleButton) return MouseBehavior::ZOOM;
    return MouseBehavior::TRANSLATE;
}
} // namespace

void Canvas3D::mousePressEvent(QMouseEvent* e) {
    // The first move is measured from here, so a drag does not start with a jump.
    lastPos_ = e->position().toPoint();
    dragging_ = e->buttons();
    e->accept();
}

void Canvas3D::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const Qt::MouseButtons buttons = e->buttons() & (Qt::LeftButton | Qt::MiddleButton | Qt::RightButton);
    const int dx = pos.x() - lastPos_.x(), dy = pos.y() - lastPos_.y();
    // Updated before the early return, so that motion without a button does not pile up into the
    // next drag.
    lastPos_ = pos;
    if (!buttons || !universe_ || (dx == 0 && dy == 0)) return;
    const MouseBehavior::Kind kind = kindOf(buttons);
    bool moved = false;
    for (const auto& b : universe_->getBehaviors()) {
        if (b->getKind() == kind) {
            b->drag(dx, dy);
            moved = true;
        }
    }
    // One repaint is requested however many behaviors took the drag, and none if no behavior of
    // that kind exists.
    if (moved) update();
    e->accept();
}

void Canvas3D::mouseReleaseEvent(QMouseEvent* e) {
    dragging_ = e->buttons();
    e->accept();
}

// ---- the universe

ViewingPlatform::ViewingPlatform(Universe& u) : universe_(u), tg_(std::make_shared<TransformGroup>()) {
    tg_->setCapability(Group::ALLOW_TRANSFORM_READ);
    tg_->setCapability(Group::ALLOW_TRANSFORM_WRITE);
}

void ViewingPlatform::setNominalViewingTransform() {
    // At this distance the span from -1 to 1 in x just fills the canvas width: for 45 degrees it
    // is 1 / 0.414 = 2.414. The angle is read at the time of the call, so a later setFieldOfView
    // does not move the eye.
    tg_->setTransform(Transform3D::translation(0.0, 0.0, 1.0 / std::tan(universe_.getFieldOfView() / 2.0)));
}

Universe::Universe(Canvas3D& canvas)
    : canvas_(canvas), impl_(std::make_unique<Impl>()), fieldOfView_(3.141592653589793 / 4.0) {
    // Throwing from the constructor skips the destructor, so the canvas keeps its existing
    // universe.
    if (canvas.universe_) throw jsem::InvalidArgument("the canvas already has a universe");
    const qreal ratio = canvas.devicePixelRatio();
    impl_->width = std::max(1, static_cast<int>(std::lround(canvas.width() * ratio)));
    impl_->height = std::max(1, static_cast<int>(std::lround(canvas.height() * ratio)));
    impl_->viewer = new osgViewer::Viewer;
    impl_->locale = new osg::Group;
    osgViewer::GraphicsWindowEmbedded* window = nullptr;
    setUpEmbeddedViewer(*impl_->viewer, window, *impl_->locale, impl_->width, impl_->height);
    impl_->window = window;
    platform_.reset(new ViewingPlatform(*this));
    std::static_pointer_cast<Group>(platform_->tg_)->setLive();
    // Registered only once the viewer and platform are built, so a failure above leaves the canvas
    // without a pointer to a half-made universe.
    canvas.universe_ = this;
    noteSceneChange();
}

Universe::~Universe() {
    // Cleared first, so that a paint arriving from now on shows black and does not enter a
    // universe being taken down.
    canvas_.universe_ = nullptr;
    noteSceneChange();
    if (canvas_.isValid()) {
        // The renderer's GL objects belong to the canvas's context.
        canvas_.makeCurrent();
        impl_->viewer = nullptr;
        impl_->window = nullptr;
        impl_->locale = nullptr;
        canvas_.doneCurrent();
    } else {
        // Never drawn: there is nothing on a GL context to release.
        impl_->viewer->getCamera()->setGraphicsContext(nullptr);
        impl_->viewer = nullptr;
        impl_->window = nullptr;
        impl_->locale = nullptr;
    }
}

// Expects an angle above 0 and below pi, as the projection uses the tangent of its half. No
// repaint is requested; the new angle shows in the next frame drawn.
void Universe::setFieldOfView(double radians) {
    fieldOfView_ = radians;
    noteSceneChange();
    setProjection(*impl_->viewer, fieldOfView_, impl_->width, impl_->height);
}

// Walks the graph depth first, gathering what has to be known outside its own branch: lights,
// clear color and mouse behaviors.
void Universe::collect(const std::shared_ptr<Node>& node) {
    if (auto light = std::dynamic_pointer_cast<Light>(node)) {
        // Fixed-function GL has 8 lights; the rest stay dark.
        if (lights_.size() < 8) {
            auto* source = static_cast<osg::LightSource*>(light->osgNode());
            // Numbers run on across all graphs added: after six lights, a graph with three more
            // gets 6 and 7 for its first two.
            source->getLight()->setLightNum(static_cast<int>(lights_.size()));
            // Switching the light on at the root makes it shine on every branch, not just the one
            // that holds it.
            source->setStateSetModes(*impl_->locale->getOrCreateStateSet(), osg::StateAttribute::ON);
            lights_.push_back(light);
        }
    } else if (auto bg = std::dynamic_pointer_cast<Background>(node)) {
        const auto& c = bg->getColor();
        // The color is copied now, and the last background met replaces any earlier one.
        impl_->viewer->getCamera()->setClearColor(osg::Vec4(c[0], c[1], c[2], 1.0f));
    } else if (auto mb = std::dynamic_pointer_cast<MouseBehavior>(node)) {
        behaviors_.push_back(mb);
    }
    if (auto group = std::dynamic_pointer_cast<Group>(node)) {
        // Children kept as records are shapes only, and stay records.
        for (const auto& c : group->children_) {
            if (c) collect(c);
        }
    }
}

void Universe::addBranchGraph(const std::shared_ptr<Group>& graph) {
    if (!graph) throw jsem::NullReference("no branch graph");
    // Both checks come before any change, so a refused graph leaves the universe as it was.
    if (graph->hasParent_) throw jsem::InvalidArgument("the branch graph already has a parent");
    noteSceneChange();
    collect(graph);
    impl_->locale->addChild(graph->osgNode());
    graph->hasParent_ = true;
    // Stays in scope through the setLive call below, which therefore runs with this universe's
    // meshes.
    const MeshScope meshes(impl_->meshes);
    graph->setLive();
    graphs_.push_back(graph);
    canvas_.update();
}

// Takes device pixels. Window, event queue, viewport and projection must all get the same size;
// the projection depends on it through the aspect, so a flatter canvas keeps its horizontal angle
// and shows less height.
void Universe::resize(int w, int h) {
    noteSceneChange();
    impl_->width = std::max(w, 1);
    impl_->height = std::max(h, 1);
    impl_->window->resized(0, 0, impl_->width, impl_->height);
    impl_->window->getEventQueue()->windowResize(0, 0, impl_->width, impl_->height);
    impl_->viewer->getCamera()->setViewport(0, 0, impl_->width, impl_->height);
    setProjection(*impl_->viewer, fieldOfView_, impl_->width, impl_->height);
}

void Universe::frame(unsigned fbo) {
    // Qt makes its framebuffer anew on a resize, so it is given every frame.
    impl_->window->setDefaultFboId(fbo);
    // The view matrix is the inverse of the platform's placement: an eye moved to z = 2.414 shifts
    // the scene by -2.414. It is read anew for each frame, so platform moves need no other notice
    // to the viewer. The canvas's context must be current here.
    impl_->viewer->getCamera()->setViewMatrix(
        platform_->getViewPlatformTransform()->getTransform().inverse().toOsg());
    impl_->viewer->frame();
}

} // namespace scene
