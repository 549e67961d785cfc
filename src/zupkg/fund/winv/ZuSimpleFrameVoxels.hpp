// A volume shown in a grouped application frame: menus from a menu string,
// every frame of this class in one frame group (sfvoxels) so that the
// Window menu synchronises, resizes, aligns and raises them together, and a
// display area that follows the pointer in image coordinates. A value print
// line above the area exists only when the menu string holds "Cv"; a program may
// put a component of its own below the area. It has no slice controller:
// fixZ pushes the display buffer as it stands, without recomputing it.
//
// flushQuickly() holds the frame's own lock, so a computing thread may
// publish progress with it. After a quit the frame has no area, also when
// the quit is cancelled; painting and pointer events then do nothing. A
// point outside the volume prints no value line.
#pragma once

#include <QLabel>
#include <QPointer>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

#include "zupkg/fund/sframe/ZuGroupedFrame.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/fund/winv/ZuWindowVoxels.hpp"

namespace zupkg::fund::winv {

class ZuSimpleFrameVoxels : public sframe::ZuGroupedFrame<ZuSimpleFrameVoxels>, public ZuWindowVoxels {
public:
    static inline const std::string DEFAULT_MENU_SPEC = "Fosp-cWsrafH";

    // The frame group of every frame of this class.
    static const Group& sfvoxels();

    // A member of the group without area or menus.
    ZuSimpleFrameVoxels();
    explicit ZuSimpleFrameVoxels(std::shared_ptr<ZuVoxels> v);
    ZuSimpleFrameVoxels(std::shared_ptr<ZuVoxels> v, const std::string& title);
    ZuSimpleFrameVoxels(std::shared_ptr<ZuVoxels> v, const std::string& title, const MenuSpec& menuSpec);
    // bottom, when given, goes below the area and belongs to the frame.
    ZuSimpleFrameVoxels(std::shared_ptr<ZuVoxels> v, const std::string& title, const MenuSpec& menuSpec,
                        QWidget* bottom);
    ~ZuSimpleFrameVoxels() override;

    void makeFrame(std::shared_ptr<ZuVoxels> v, const std::string& title, const MenuSpec& menuSpec,
                   QWidget* bottom);
    using ZuWindowVoxels::makeVoxels;

    // Moves to slice z (kept when outside), pushes the display buffer and reprints the value.
    void fixZ(int32_t z) override;
    // The area's flush, then a repaint.
    void flush();
    // The area's flushQuickly(), under the frame's lock.
    void flushQuickly();
    static void flush(std::initializer_list<ZuSimpleFrameVoxels*> frames);
    static void flushQuickly(std::initializer_list<ZuSimpleFrameVoxels*> frames);
    void printValue();
    // The value line's text; none when the frame has no line.
    std::optional<std::string> valuePrint() const;

    ZuVoxelArea::Setter setValueSetter(ZuVoxelArea::Setter vs);
    ZuVoxelArea::Setter getValueSetter() const;
    ZuVoxelArea* getVoxelArea() const override { return varea; }
    void clear() override;

    // The frame's commands are reachable for programs (and tests) as the menu's.
    void closeFrame() override;
    void quitFrame() override;

protected:
    void addListeners() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QLabel> vprint;
    ZuVoxelArea* varea = nullptr;
    int32_t mousePressedX = 0, mousePressedY = 0;
    int32_t mouseReleasedX = 0, mouseReleasedY = 0;
    int32_t mouseEnteredX = 0, mouseEnteredY = 0;
    int32_t mouseClickedX = 0, mouseClickedY = 0;
    bool mouseClicked = false;
    int32_t mouseExitedX = 0, mouseExitedY = 0;
    int32_t mouseDraggedX = 0, mouseDraggedY = 0;
    int32_t mouseMovedX = 0, mouseMovedY = 0;

private:
    bool areaEvent(QEvent* event);
    // Takes the area out of the frame; it is deleted once control is back in the event loop.
    void dropArea(bool clearIt);

    std::mutex lock_;
    bool dragging_ = false;
    int wheelRemainder_ = 0;
};

} // namespace zupkg::fund::winv
