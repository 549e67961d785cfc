// The 3D canvas: a Qt OpenGL widget that the renderer draws into, and the
// universe bound to it (its locale, viewer and viewing platform). Everything
// runs on the GUI thread: the frame is drawn in paintGL, and the mouse
// behaviours of a live graph run from the widget's mouse events.
#pragma once

#include <QImage>
#include <QOpenGLWidget>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scene/SceneGraph.hpp"

namespace scene {

// The surface the canvas asks for. Call installDefaultFormat() before the
// application object is made: the renderer draws with the fixed-function
// pipeline and needs a compatibility context, which a requested version of
// 3.0 or more would not give.
struct GraphicsConfiguration {
    static GraphicsConfiguration preferred() { return {}; }
    static void installDefaultFormat();
};

class Universe;

class Canvas3D : public QOpenGLWidget {
public:
    Canvas3D(const GraphicsConfiguration& configuration, int width, int height, QWidget* parent = nullptr);
    ~Canvas3D() override;

    QSize sizeHint() const override { return preferred_; }
    // The frame as drawn now, RGB32, in physical pixels; a null image when no
    // frame could be drawn. The frame last drawn is read back as it stands
    // when nothing that it shows has changed since (see sceneGeneration).
    QImage readFrame();
    // The frame as drawn now, read straight into storage(width, height):
    // width x height packed colours in physical pixels, red in bits 0-7,
    // green 8-15, blue 16-23, rows from the top. False when no frame could
    // be drawn; storage is then not asked for.
    bool readPackedFrame(const std::function<uint32_t*(int width, int height)>& storage);
    Universe* getUniverse() const { return universe_; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    friend class Universe;
    // Whether the canvas's buffer holds the frame that drawing now would give.
    bool frameIsCurrent() const;
    QSize physicalSize() const;

    // What the frame in the buffer was drawn from.
    struct Drawn {
        bool valid = false;
        uint64_t generation = 0;
        uint64_t context = 0;
        unsigned fbo = 0;
        QSize size;
    };
    Drawn drawn_;
    // Counts the GL contexts the canvas was given.
    uint64_t contexts_ = 0;
    QSize preferred_;
    Universe* universe_ = nullptr;
    QPoint lastPos_;
    Qt::MouseButtons dragging_;
};

class ViewingPlatform {
public:
    // The transform group above the view platform: where the eye is.
    const std::shared_ptr<TransformGroup>& getViewPlatformTransform() const { return tg_; }
    // The eye on +z at 1 / tan(fieldOfView / 2), looking at the origin.
    void setNominalViewingTransform();

private:
    friend class Universe;
    explicit ViewingPlatform(Universe& u);
    Universe& universe_;
    std::shared_ptr<TransformGroup> tg_;
};

// One viewer drawing one locale into one canvas. The field of view is
// horizontal, pi/4 unless changed; near and far planes are fixed at 0.1 and
// 100, so frames do not depend on the scene's extent.
class Universe {
public:
    explicit Universe(Canvas3D& canvas);
    ~Universe();
    Universe(const Universe&) = delete;
    Universe& operator=(const Universe&) = delete;

    // Makes graph live and draws it from now on. Lights are switched on in
    // the order they are met (the renderer has 8), the first background sets
    // the clear colour, and the mouse behaviours follow the canvas's mouse.
    void addBranchGraph(const std::shared_ptr<Group>& graph);
    ViewingPlatform& getViewingPlatform() { return *platform_; }
    double getFieldOfView() const { return fieldOfView_; }
    void setFieldOfView(double radians);
    Canvas3D& getCanvas() const { return canvas_; }
    // Lights in use, in their renderer order.
    const std::vector<std::shared_ptr<Light>>& getLights() const { return lights_; }
    const std::vector<std::shared_ptr<MouseBehavior>>& getBehaviors() const { return behaviors_; }

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    friend class Canvas3D;
    void resize(int w, int h);
    void frame(unsigned fbo);
    void collect(const std::shared_ptr<Node>& node);

    Canvas3D& canvas_;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<ViewingPlatform> platform_;
    std::vector<std::shared_ptr<Group>> graphs_;
    std::vector<std::shared_ptr<Light>> lights_;
    std::vector<std::shared_ptr<MouseBehavior>> behaviors_;
    double fieldOfView_;
};

} // namespace scene
