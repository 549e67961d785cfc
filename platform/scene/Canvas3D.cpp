#include "scene/Canvas3D.hpp"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <cmath>
#include <osg/ColorMask>
#include <osg/CullFace>
#include <osg/LightModel>
#include <osg/LightSource>

#include "jsem/Failure.hpp"
#include "scene/SceneInternals.hpp"

namespace scene {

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
    const double t = std::tan(fieldOfView / 2.0);
    const double aspect = static_cast<double>(std::max(height, 1)) / std::max(width, 1);
    viewer.getCamera()->setProjectionMatrixAsFrustum(-n * t, n * t, -n * t * aspect, n * t * aspect, n, f);
}

void setUpEmbeddedViewer(osgViewer::Viewer& viewer, osgViewer::GraphicsWindowEmbedded*& window,
                         osg::Group& root, int width, int height) {
    window = viewer.setUpViewerAsEmbeddedInWindow(0, 0, width, height);
    viewer.setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    viewer.setKeyEventSetsDone(0);
    viewer.setQuitEventSetsDone(false);
    viewer.setLightingMode(osg::View::NO_LIGHT);
    osg::Camera* camera = viewer.getCamera();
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

QImage Canvas3D::readFrame() {
    QImage frame = grabFramebuffer();
    if (frame.isNull()) return frame;
    return frame.convertToFormat(QImage::Format_RGB32);
}

void Canvas3D::initializeGL() {}

void Canvas3D::resizeGL(int w, int h) {
    if (universe_) {
        const qreal ratio = devicePixelRatio();
        universe_->resize(static_cast<int>(std::lround(w * ratio)), static_cast<int>(std::lround(h * ratio)));
    }
}

void Canvas3D::paintGL() {
    if (universe_) {
        universe_->frame(defaultFramebufferObject());
        return;
    }
    // A canvas with no universe yet shows black.
    QOpenGLFunctions* f = context()->functions();
    f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

namespace {
MouseBehavior::Kind kindOf(Qt::MouseButtons b) {
    if (b & Qt::LeftButton) return MouseBehavior::ROTATE;
    if (b & Qt::MiddleButton) return MouseBehavior::ZOOM;
    return MouseBehavior::TRANSLATE;
}
} // namespace

void Canvas3D::mousePressEvent(QMouseEvent* e) {
    lastPos_ = e->position().toPoint();
    dragging_ = e->buttons();
    e->accept();
}

void Canvas3D::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const Qt::MouseButtons buttons = e->buttons() & (Qt::LeftButton | Qt::MiddleButton | Qt::RightButton);
    const int dx = pos.x() - lastPos_.x(), dy = pos.y() - lastPos_.y();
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
    tg_->setTransform(Transform3D::translation(0.0, 0.0, 1.0 / std::tan(universe_.getFieldOfView() / 2.0)));
}

Universe::Universe(Canvas3D& canvas)
    : canvas_(canvas), impl_(std::make_unique<Impl>()), fieldOfView_(3.141592653589793 / 4.0) {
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
    canvas.universe_ = this;
}

Universe::~Universe() {
    canvas_.universe_ = nullptr;
    if (canvas_.isValid()) {
        // The renderer's GL objects belong to the canvas's context.
        canvas_.makeCurrent();
        // Meshes and states may be shared with other scenes and outlive this
        // one: they must forget this context's objects, whose names a later
        // context may take again.
        if (osg::GraphicsContext* gc = impl_->viewer->getCamera()->getGraphicsContext()) {
            impl_->locale->releaseGLObjects(gc->getState());
        }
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

void Universe::setFieldOfView(double radians) {
    fieldOfView_ = radians;
    setProjection(*impl_->viewer, fieldOfView_, impl_->width, impl_->height);
}

void Universe::collect(const std::shared_ptr<Node>& node) {
    if (auto light = std::dynamic_pointer_cast<Light>(node)) {
        // Fixed-function GL has 8 lights; the rest stay dark.
        if (lights_.size() < 8) {
            auto* source = static_cast<osg::LightSource*>(light->osgNode());
            source->getLight()->setLightNum(static_cast<int>(lights_.size()));
            source->setStateSetModes(*impl_->locale->getOrCreateStateSet(), osg::StateAttribute::ON);
            lights_.push_back(light);
        }
    } else if (auto bg = std::dynamic_pointer_cast<Background>(node)) {
        const auto& c = bg->getColor();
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
    if (graph->hasParent_) throw jsem::InvalidArgument("the branch graph already has a parent");
    collect(graph);
    impl_->locale->addChild(graph->osgNode());
    graph->hasParent_ = true;
    graph->setLive();
    graphs_.push_back(graph);
    canvas_.update();
}

void Universe::resize(int w, int h) {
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
    impl_->viewer->getCamera()->setViewMatrix(
        platform_->getViewPlatformTransform()->getTransform().inverse().toOsg());
    impl_->viewer->frame();
}

} // namespace scene
