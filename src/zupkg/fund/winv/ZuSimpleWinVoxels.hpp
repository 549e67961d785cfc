// A ready-made top-level window showing a volume slice by slice, for
// programs that only want to look at an image: a value print line above a
// display area and a z controller below it, a small "file" menu, slices
// stepped by the scrollbar, the arrow keys and the wheel, magnification by
// dragging a box, the value under the pointer, printing and saving as MI.
//
// Every window is listed in the process-wide syncWinVoxels; windows whose
// synchronisation flag is set (only a derived window sets it) change slices
// and uncrop together. Closing the last listed window ends the process.
// Large views (clip boxes of realtimeDisplayArea voxels or more) are
// recomputed only when the pointer next enters the area, so stepping stays
// quick. A point outside the volume prints no value line.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <cstdint>
#include <memory>
#include <string>

#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/fund/winv/ZuWindowVoxels.hpp"

class QAction;

namespace zupkg::fund::winv {

// The z controller: "z=" and the slice, a horizontal scrollbar over the
// slices, and the "uncrop" button, in one row of three equal cells.
class ZuSimpleController : public QWidget {
public:
    explicit ZuSimpleController(QWidget* parent = nullptr);
    explicit ZuSimpleController(QLayout* layout, QWidget* parent = nullptr);
    explicit ZuSimpleController(int32_t zsize, QWidget* parent = nullptr);

    QLabel* zPrint = nullptr;
    QPushButton* uncrop = nullptr;
    QScrollBar* zPosition = nullptr;
};

class ZuSimpleWinVoxels : public QMainWindow, public ZuWindowVoxels {
public:
    static constexpr int32_t DRAGGED_DISTANCE_FOR_MAGNIFICATION = 5;

    // Every window of the process (entries hold the windows, not own them).
    static const std::shared_ptr<oline3::ZuObjLine>& syncWinVoxels();
    // The window of an entry of syncWinVoxels, none for another entry.
    static ZuSimpleWinVoxels* windowOf(const jsem::ObjectRef& entry);

    ZuSimpleWinVoxels();
    explicit ZuSimpleWinVoxels(std::shared_ptr<ZuVoxels> v);
    ZuSimpleWinVoxels(const std::string& title, std::shared_ptr<ZuVoxels> v);
    // width and height below 1 keep one screen pixel a voxel.
    ZuSimpleWinVoxels(const std::string& title, std::shared_ptr<ZuVoxels> v, int32_t width, int32_t height);
    ~ZuSimpleWinVoxels() override;

    void makeSimpleVoxels(const std::string& title, std::shared_ptr<ZuVoxels> v, int32_t width,
                          int32_t height);
    void makeVoxels(const std::string& title, std::shared_ptr<ZuVoxels> v, int32_t width, int32_t height);
    using ZuWindowVoxels::makeVoxels;
    void makeDefaultLayout(ZuVoxelArea* area, ZuSimpleController* controller);
    void makeDefaultMenuBar();
    void addDefaultListener();
    void showWinVoxels(int32_t width, int32_t height);

    void display(const ZuBBox2i& box);
    void display();
    void flush(const ZuBBox2i& box);
    void flush();
    void requestDisplaying(const ZuBBox2i& box);
    void requestDisplaying();
    void setRealtimeDisplayArea(int32_t n) { realtimeDisplayArea = n; }
    void fixZ(int32_t z) override;
    void printValue();
    ZuVoxelArea* getVoxelArea() const override { return varea; }
    ZuSimpleController* getSimpleController() const { return scontrl; }
    bool isSynchronized() const { return syncOn; }
    bool isDisplayCompleted() const { return displayIsCompleted; }
    // The value print line's text.
    std::string valuePrint() const;

    void closeWinVoxels();
    [[noreturn]] void quitWinVoxels();
    // Drops the area (cleared).
    void clear() override;

    // The menu and button commands; source is the item or button.
    void actionPerformed(QObject* source);

    QAction* openMenuItem = nullptr;
    QAction* saveMenuItem = nullptr;
    QAction* printMenuItem = nullptr;
    QAction* closeMenuItem = nullptr;
    QAction* quitMenuItem = nullptr;

protected:
    // "open" and dropped files: here only reported, directory and name joined as they are.
    virtual void processInputFile(const std::string& directory, const std::string& name);
    // Saves the volume as MI at directory + FSEP + name, through gzip when the
    // name ends in ".gz" in any case; a failure goes to the debug convention.
    virtual void processOutputFile(const std::string& directory, const std::string& name);
    void printWindow();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    int32_t realtimeDisplayArea = 3600000;
    QLabel* vprint = nullptr;
    ZuVoxelArea* varea = nullptr;
    ZuSimpleController* scontrl = nullptr;
    int32_t mousePressedX = 0, mousePressedY = 0;
    int32_t mouseReleasedX = 0, mouseReleasedY = 0;
    int32_t mouseEnteredX = 0, mouseEnteredY = 0;
    int32_t mouseClickedX = 0, mouseClickedY = 0;
    bool mouseClicked = false;
    int32_t mouseExitedX = 0, mouseExitedY = 0;
    int32_t mouseDraggedX = 0, mouseDraggedY = 0;
    int32_t mouseMovedX = 0, mouseMovedY = 0;
    bool displayIsCompleted = false;
    bool syncOn = false;

private:
    // The slice step of one window, without synchronisation.
    void fixZOwn(int32_t z);
    void uncropAll();
    // Handles one event of the area; true when it is used up.
    bool areaEvent(QEvent* event);
    void listed();
    // Leaves the list, which shrinks.
    void unlisted();

    jsem::ObjectRef entry_;
    bool dragging_ = false;
    int wheelRemainder_ = 0;
    bool disposed_ = false;
};

} // namespace zupkg::fund::winv
