// The displayer's window: one scene area with the motion panel below it,
// the "file", "sshot" and "help" menus, and scene files dropped on the area
// opened in windows of their own. Synchronised windows share one panel, so
// one click moves all of them, each by its own step, in creation order. The
// process ends when the last window closes or on "quit".
#pragma once

#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zupkg/tk/vistra3/ZuVistraArea.hpp"

class QAction;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QVBoxLayout;

namespace zupkg::fund::bbox {
class ZuBBox3d;
}

namespace zupkg::tk::vistra3 {

class ZuVSController;

class ZuVistraFrame : public QMainWindow {
    Q_OBJECT

public:
    using Text = std::optional<std::string>;
    using Color = std::vector<float>;

    static constexpr double ROT_RES_INIT = 0.17453292519943295;
    static constexpr double TRANS_RES_INIT = 0.2;

    // Windows live on the GUI thread and own themselves (deleted when
    // closed), so they are made through these, which make the application
    // object first when there is none. Width and height are the area's.
    static ZuVistraFrame* create(const Text& title, int32_t width, int32_t height, bool synchronised);
    static ZuVistraFrame* create(const Text& title, bool synchronised);
    static ZuVistraFrame* create(const Text& title, int32_t width, int32_t height);
    static ZuVistraFrame* create(const Text& title);
    static ZuVistraFrame* create();

    ZuVistraFrame(const Text& title, int32_t width, int32_t height, bool synchronised);
    ~ZuVistraFrame() override;

    // Scene building, passed to the area unchanged.
    virtual void addBoundingBox(const fund::bbox::ZuBBox3d& box, const Color& colour);
    virtual void addBox(double x, double y, double z, double sx, double sy, double sz, int32_t order,
                        double ax, double ay, double az, const Color& colour);
    virtual void addColorCube(double x, double y, double z, double scale);
    virtual void addCylinder(double x0, double y0, double z0, double x1, double y1, double z1, double radius,
                             const Color& colour);
    virtual void addLight(const std::shared_ptr<scene::Light>& light);
    virtual void addLine(double x0, double y0, double z0, double x1, double y1, double z1,
                         const Color& colour);
    virtual void addPoint(double x, double y, double z, const Color& colour);
    virtual void addPoints(const std::vector<float>& coordinates, const Color& colour);
    virtual void addSphere(double x, double y, double z, double radius, const Color& colour);
    virtual void addText2D(double x, double y, double z, int32_t order, double ax, double ay, double az,
                           const std::string& text, const Color& colour, const std::string& font,
                           int32_t size, int32_t style);
    virtual void addTextureTriangle(double x0, double y0, double z0, double x1, double y1, double z1,
                                    double x2, double y2, double z2, const Text& texture, int32_t xt0,
                                    int32_t yt0, int32_t xt1, int32_t yt1, int32_t xt2, int32_t yt2);
    virtual void addTriangle(double x0, double y0, double z0, double x1, double y1, double z1, double x2,
                             double y2, double z2, const Color& colour);

    virtual void display();
    virtual void display(bool fit);
    virtual std::shared_ptr<scene::Background> getBackgroundVS();
    virtual void setBackgroundVS(const std::shared_ptr<scene::Background>& background);
    virtual void setBasePath(const Text& path);
    virtual void setDisplayAdjustmentFlag(bool flag);
    // Steps of this window; the panel's fields keep what they show.
    virtual void setMotionParameters(double rotRes, double transRes);
    virtual void setAction(const Text& line);
    void setShotDirFileName(const Text& directory, const Text& prefix);

    // Reads a scene file into a new window and displays it; a failure, or a
    // file that makes no window, goes to the debug convention.
    void processInputFile(const std::string& path);
    void displayHelpMsg();

    virtual void shotImage();
    virtual void shotByMotionButton();
    virtual void shotByAction(const Text& line);

    // The command of a menu item or panel control; failures pass through.
    virtual void actionPerformed(QObject* source);
    virtual void dragEnter(QDragEnterEvent* event);
    virtual void dragOver(QDragMoveEvent* event);
    virtual void dragExit(QDragLeaveEvent* event);
    virtual void dropActionChanged(QDragMoveEvent* event);
    virtual void drop(QDropEvent* event);

    ZuVistraArea* area() const { return vsarea; }
    ZuVSController* controller() const { return cont; }
    double rotationStep() const { return rotRes; }
    double translationStep() const { return transRes; }
    const Text& actionLine() const { return actionCommandLine; }
    // The panel of the synchronised windows, made at first use.
    static ZuVSController* sharedController();
    static int32_t openWindows() { return numOfWindows.load(); }

    static inline bool motionの度に保存する = false;

    QAction* openMenuItem = nullptr;
    QAction* shotMenuItem = nullptr;
    QAction* shotByMotionMenuItem = nullptr;
    QAction* shotByActionMenuItem = nullptr;
    QAction* quitMenuItem = nullptr;
    QAction* helpMenuItem = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a command from Qt: no failure may cross the event loop.
    void guarded(QObject* source);
    void relabelShotByMotionItem();
    void listenTo(ZuVSController* panel);
    void releaseSharedPanel();

    ZuVistraArea* vsarea = nullptr;
    ZuVSController* cont = nullptr;
    QVBoxLayout* column = nullptr;
    bool synchronised_ = false;
    double rotRes = ROT_RES_INIT;
    double transRes = TRANS_RES_INIT;
    Text dirName;
    Text fileName;
    int32_t fileIdx = 0;
    Text actionCommandLine;

    static inline ZuVSController* syncedCont = nullptr;
    static inline std::atomic<int32_t> numOfWindows{0};
};

} // namespace zupkg::tk::vistra3
