// An action script of 200 steps with a grab after each (ROY then SS) on a
// 400 x 400 window showing the default scene, written as one MI file: the
// time per SS (the script's whole run, output file included, over 200)
// beside, in the same run, plain OpenSceneGraph doing the same job: its own
// viewer drawing the same scene graph into an offscreen buffer of the same
// size after the same turn, reading the frame back with glReadPixels and
// writing its bytes to a file, 200 times. For orientation it also times the
// area's frame read-back alone (nothing changed, so the frame drawn last is
// read without a new render), the same after a turn each time, and a plain
// MI write of as many slices.
// Run under an X server: xvfb-run -a scripts/bench script
#include <QApplication>
#include <QWindow>
#include <osg/GraphicsContext>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "scene/Canvas3D.hpp"
#include "scene/SceneInternals.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/tk/vistra3/ZuColorNameVector.hpp"
#include "zupkg/tk/vistra3/ZuVistraArea.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

namespace {

using zupkg::tk::vistra3::ZuColorNameVector;
using zupkg::tk::vistra3::ZuVistraArea;
using zupkg::tk::vistra3::ZuVistraFrame;

constexpr int kSteps = 200;
constexpr int kSide = 400;

std::vector<float> colour(const char* name) {
    return ZuColorNameVector::get(std::string(name));
}

// The program's default scene, in a 400 x 400 area.
ZuVistraFrame* defaultScene() {
    ZuVistraFrame* f = ZuVistraFrame::create(std::string("bench"), kSide, kSide, false);
    f->addSphere(0, 0, 0, 0.5, colour("white"));
    f->addSphere(10, 0, 0, 0.5, colour("red"));
    f->addSphere(0, 10, 0, 0.5, colour("green"));
    f->addSphere(0, 0, 10, 0.5, colour("blue"));
    f->addColorCube(5, 5, 5, 0.5);
    f->addBoundingBox(zupkg::fund::bbox::ZuBBox3d(0, 0, 0, 10, 10, 10), colour("yellow"));
    const double tilt = -0.5233333333333333;
    f->addText2D(0, 0, 10, ZuVistraArea::RO_XYZ, tilt, 0, 0, std::string("Vistra"), colour("white"),
                 std::string("Dialog"), 300, 0);
    f->addText2D(0.3, -0.8, 10, ZuVistraArea::RO_XYZ, tilt, 0, 0, std::string("3D model displayer"),
                 colour("gray050"), std::string("Dialog"), 200, 0);
    f->display();
    while (f->windowHandle() == nullptr || !f->windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    return f;
}

// Plain OpenSceneGraph: a viewer of its own over the area's scene graph,
// the same camera, drawing into an offscreen buffer (a window where the
// display has none) and reading each frame back after drawing it.
class PlainRenderer {
public:
    PlainRenderer(ZuVistraArea& area, int w, int h) : w_(w), h_(h) {
        const scene::Universe::Impl& u = area.getUniverse()->impl();
        osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
        traits->readDISPLAY();
        traits->setUndefinedScreenDetailsToDefaultScreen();
        traits->width = w;
        traits->height = h;
        traits->alpha = 0;
        traits->depth = 24;
        traits->stencil = 8;
        traits->windowDecoration = false;
        traits->doubleBuffer = false;
        traits->pbuffer = true;
        osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
        if (!gc) {
            traits->pbuffer = false;
            traits->doubleBuffer = true;
            gc = osg::GraphicsContext::createGraphicsContext(traits.get());
        }
        if (!gc) throw std::runtime_error("no OpenGL context for the plain renderer");
        kind_ = traits->pbuffer ? "pbuffer" : "window";
        viewer_ = new osgViewer::Viewer;
        viewer_->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
        viewer_->setLightingMode(osg::View::NO_LIGHT);
        viewer_->setKeyEventSetsDone(0);
        osg::Camera* camera = viewer_->getCamera();
        const osg::Camera* theirs = u.viewer->getCamera();
        camera->setGraphicsContext(gc.get());
        camera->setViewport(0, 0, w, h);
        const GLenum buffer = traits->doubleBuffer ? GL_BACK : GL_FRONT;
        camera->setDrawBuffer(buffer);
        camera->setReadBuffer(buffer);
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        camera->setCullingMode(theirs->getCullingMode());
        camera->setClearColor(theirs->getClearColor());
        camera->setProjectionMatrix(theirs->getProjectionMatrix());
        camera->setViewMatrix(theirs->getViewMatrix());
        image_ = new osg::Image;
        image_->allocateImage(w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        camera->setFinalDrawCallback(new ReadBack(image_.get()));
        viewer_->setSceneData(u.locale.get());
        viewer_->realize();
    }
    ~PlainRenderer() {
        // The scene graph stays the area's.
        viewer_->setSceneData(nullptr);
    }
    const char* kind() const { return kind_; }
    // Draws a frame and returns its bytes, RGBA rows from the bottom.
    const unsigned char* frame() {
        viewer_->frame();
        return image_->data();
    }
    size_t frameBytes() const { return static_cast<size_t>(w_) * h_ * 4; }

private:
    struct ReadBack : osg::Camera::DrawCallback {
        explicit ReadBack(osg::Image* image) : image(image) {}
        void operator()(osg::RenderInfo&) const override {
            image->readPixels(0, 0, image->s(), image->t(), GL_RGBA, GL_UNSIGNED_BYTE);
        }
        osg::Image* image;
    };
    int w_, h_;
    const char* kind_ = "";
    osg::ref_ptr<osgViewer::Viewer> viewer_;
    osg::ref_ptr<osg::Image> image_;
};

} // namespace

int main(int argc, char** argv) {
    scene::GraphicsConfiguration::installDefaultFormat();
    QApplication app(argc, argv);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zu_bench_script";
    std::filesystem::create_directories(dir);
    const std::string mi = (dir / "script.mi").string();
    const std::string raw = (dir / "frames.raw").string();

    ZuVistraFrame* window = defaultScene();
    ZuVistraArea& area = *window->area();
    const auto first = area.getPixels();
    const int w = first->xsize(), h = first->ysize();
    std::printf("framebuffer %d x %d, %d steps\n", w, h, kSteps);

    std::string line = "action," + mi;
    for (int i = 0; i < kSteps; ++i)
        line += ",ROY,0.0314,SS";

    const double ours = benchsupport::medianSeconds([&] { window->shotByAction(line); },
                                                    [&] { std::filesystem::remove(mi); }, 3);

    // The model's group, turned by the reference as the script's ROY turns it.
    auto* model = static_cast<osg::MatrixTransform*>(area.getUniverse2ObjectsTg()->osgNode());
    const scene::Transform3D start = area.getObjectTransform();
    double reference = 0.0;
    const char* referenceKind = "";
    int sameFrame = 0;
    {
        PlainRenderer plain(area, w, h);
        referenceKind = plain.kind();
        // The same scene: the reference's frame beside the area's, before any turn.
        const unsigned char* bytes = plain.frame();
        const auto ours = area.getPixels();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = bytes + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
                sameFrame += ours->getValue(x, y) == (p[0] | (p[1] << 8) | (p[2] << 16));
            }
        }
        reference = benchsupport::medianSeconds(
            [&] {
                std::FILE* out = std::fopen(raw.c_str(), "wb");
                if (out == nullptr) throw std::runtime_error("cannot create " + raw);
                for (int i = 0; i < kSteps; ++i) {
                    scene::Transform3D t = scene::Transform3D::fromOsg(model->getMatrix());
                    t.mul(scene::Transform3D::rotationY(0.0314));
                    model->setMatrix(t.toOsg());
                    const unsigned char* bytes = plain.frame();
                    if (std::fwrite(bytes, 1, plain.frameBytes(), out) != plain.frameBytes())
                        throw std::runtime_error("cannot write " + raw);
                }
                if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + raw);
            },
            [&] { std::filesystem::remove(raw); }, 3);
    }
    area.setObjectTransform(start);

    const double readBack = benchsupport::medianSeconds(
        [&] {
            for (int i = 0; i < kSteps; ++i)
                area.getPixels();
        },
        3);

    // The same with the script's motion before each grab, which makes the
    // renderer draw a changed scene every time.
    const double movingReadBack = benchsupport::medianSeconds(
        [&] {
            for (int i = 0; i < kSteps; ++i) {
                area.rotObjectY(0.0314);
                area.getPixels();
            }
        },
        3);

    // The same slices written as an MI file straight to its name, without
    // the temporary file and its flush to disk: what the format itself costs.
    zupkg::fund::mi::ZuMappedImage slices(w, h, kSteps, first->depth());
    const double plainWrite = benchsupport::medianSeconds([&] { slices.writeNonGZippedVoxels(mi); },
                                                          [&] { std::filesystem::remove(mi); }, 3);

    benchsupport::report("SS (render, grab, MI write) per step", kSteps / ours, kSteps / reference,
                         "frames/s");
    std::printf(
        "reference: plain OpenSceneGraph drawing into a %s; its first frame is the area's in %d of %d "
        "pixels\n",
        referenceKind, sameFrame, w * h);
    std::printf("%-40s %10.2f ms per SS, %10.2f ms per plain render, glReadPixels and write, "
                "%10.2f ms per area read-back alone, %10.2f ms per motion and read-back, "
                "%10.2f ms per slice of a plain MI write\n",
                "times", 1000 * ours / kSteps, 1000 * reference / kSteps, 1000 * readBack / kSteps,
                1000 * movingReadBack / kSteps, 1000 * plainWrite / kSteps);
    std::filesystem::remove_all(dir);
    window->close();
    return 0;
}
