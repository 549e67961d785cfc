// The grouped voxel frame.
#include "zupkg/fund/winv/ZuSimpleFrameVoxels.hpp"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::winv {

using debug::ZuDebug;

// One group shared by every frame of this class, created on first use so that it does not depend
// on the order in which static objects are initialised.
const ZuSimpleFrameVoxels::Group& ZuSimpleFrameVoxels::sfvoxels() {
    static const Group group = std::make_shared<oline3::ZuSimpleObjLine>();
    return group;
}

// Joins the group but does not run makeFrame, so no volume area is built here.
ZuSimpleFrameVoxels::ZuSimpleFrameVoxels() : ZuGroupedFrame(sfvoxels()) {}

ZuSimpleFrameVoxels::ZuSimpleFrameVoxels(std::shared_ptr<ZuVoxels> v)
    : ZuSimpleFrameVoxels(std::move(v), std::string(), DEFAULT_MENU_SPEC, nullptr) {}

ZuSimpleFrameVoxels::ZuSimpleFrameVoxels(std::shared_ptr<ZuVoxels> v, const std::string& title)
    : ZuSimpleFrameVoxels(std::move(v), title, DEFAULT_MENU_SPEC, nullptr) {}

ZuSimpleFrameVoxels::ZuSimpleFrameVoxels(std::shared_ptr<ZuVoxels> v, const std::string& title,
                                         const MenuSpec& menuSpec)
    : ZuSimpleFrameVoxels(std::move(v), title, menuSpec, nullptr) {}

ZuSimpleFrameVoxels::ZuSimpleFrameVoxels(std::shared_ptr<ZuVoxels> v, const std::string& title,
                                         const MenuSpec& menuSpec, QWidget* bottom)
    : ZuGroupedFrame(sfvoxels()) {
    makeFrame(std::move(v), title, menuSpec, bottom);
}

ZuSimpleFrameVoxels::~ZuSimpleFrameVoxels() = default;

void ZuSimpleFrameVoxels::makeFrame(std::shared_ptr<ZuVoxels> v, const std::string& title,
                                    const MenuSpec& menuSpec, QWidget* bottom) {
    // Tested before any widget is created, so a refused call leaves the window untouched.
    if (!v) throw jsem::NullReference("A grouped voxel frame needs a volume to show");
    setWindowTitle(QString::fromStdString(title));
    setMenusToMenuBar({createFileMenu(menuSpec), createWindowMenu(menuSpec), createHelpMenu(menuSpec)});
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The trailing .* makes the letters after Cv optional, so a menu specification that contains
    // Cv anywhere on its line gets the value line. Without a specification there is none, and
    // vprint is not created.
    static const auto valueLinePattern = jsem::Regex::compile(".*Cv[A-Z]*.*");
    if (menuSpec && valueLinePattern->matches(*menuSpec)) {
        vprint = new QLabel(body);
        vprint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        column->addWidget(vprint);
    }
    varea = new ZuVoxelArea(std::move(v), body);
    // Fixed at its preferred size so that the layout cannot stretch the image when the window
    // grows.
    varea->setFixedSize(varea->sizeHint());
    column->addWidget(varea, 0, Qt::AlignLeft | Qt::AlignTop);
    if (bottom != nullptr) {
        // The body becomes the owner of the bottom widget and deletes it along with its other
        // children.
        bottom->setParent(body);
        column->addWidget(bottom);
    }
    setCentralWidget(body);
    setVisibility();
    adjustSize();
    initDropTarget(varea);
    // Must come after varea is set, because addListeners attaches to the area only if it exists.
    addListeners();
}

void ZuSimpleFrameVoxels::addListeners() {
    ZuGroupedFrame::addListeners();
    if (varea != nullptr) {
        // Without tracking, Qt reports moves only while a button is held, and the value line could
        // not follow a hovering pointer.
        varea->setMouseTracking(true);
        varea->installEventFilter(this);
    }
}

void ZuSimpleFrameVoxels::fixZ(int32_t z) {
    ZuVoxelArea& a = area("fixZ");
    a.fixZ(z);
    a.flushQuickly();
    // Printed after the slice has changed, since printValue reads the area's current z.
    printValue();
}

void ZuSimpleFrameVoxels::flush() {
    area("flush").flush();
    update();
}

void ZuSimpleFrameVoxels::flushQuickly() {
    // Held until the area has finished, so overlapping calls on one frame run one after another.
    const std::lock_guard<std::mutex> hold(lock_);
    area("flushQuickly").flushQuickly();
}

// The frames are handled in order, so those listed before a null one have already been flushed
// when the failure is raised.
void ZuSimpleFrameVoxels::flush(std::initializer_list<ZuSimpleFrameVoxels*> frames) {
    for (ZuSimpleFrameVoxels* f : frames) {
        if (f == nullptr) throw jsem::NullReference("flush of a missing frame");
        f->flush();
    }
}

void ZuSimpleFrameVoxels::flushQuickly(std::initializer_list<ZuSimpleFrameVoxels*> frames) {
    for (ZuSimpleFrameVoxels* f : frames) {
        if (f == nullptr) throw jsem::NullReference("flushQuickly of a missing frame");
        f->flushQuickly();
    }
}

void ZuSimpleFrameVoxels::printValue() {
    if (vprint == nullptr || varea == nullptr) return;
    const ZuVoxelArea& a = *varea;
    const int32_t z = a.currentZ();
    // After a click the line stays pinned to the clicked point, marked with a star, while z still
    // follows the current slice. Otherwise it shows the point last hovered over.
    const int32_t x = mouseClicked ? mouseClickedX : mouseMovedX;
    const int32_t y = mouseClicked ? mouseClickedY : mouseMovedY;
    // A point outside the volume prints nothing; the line keeps its text.
    if (!(0 <= x && x < a.xsize() && 0 <= y && y < a.ysize() && 0 <= z && z < a.zsize())) return;
    vprint->setText(QString::fromStdString(
        valueLine(mouseClicked ? "*" : "", x, y, z, a.depth(), a.volume()->getValue(x, y, z))));
}

// No value means that the frame has no value line, as distinct from a line whose text is empty.
std::optional<std::string> ZuSimpleFrameVoxels::valuePrint() const {
    if (vprint == nullptr) return std::nullopt;
    return vprint->text().toStdString();
}

ZuVoxelArea::Setter ZuSimpleFrameVoxels::setValueSetter(ZuVoxelArea::Setter vs) {
    return area("setValueSetter").setValueSetter(std::move(vs));
}

ZuVoxelArea::Setter ZuSimpleFrameVoxels::getValueSetter() const {
    return area("getValueSetter").getValueSetter();
}

void ZuSimpleFrameVoxels::dropArea(bool clearIt) {
    if (vprint != nullptr) {
        vprint->hide();
        vprint->deleteLater();
        vprint = nullptr;
    }
    if (varea != nullptr) {
        ZuVoxelArea* a = varea;
        // The member is reset first, so events raised while the area is being cleared and hidden
        // no longer match it in eventFilter.
        varea = nullptr;
        if (clearIt) a->clear();
        a->removeEventFilter(this);
        a->hide();
        // Deferred deletion, because this may run inside an event of the very widget being
        // removed.
        a->deleteLater();
    }
}

// Only the pointer is dropped; the widget stays with its Qt parent. Later events on it go straight
// to the base class filter.
void ZuSimpleFrameVoxels::clear() {
    if (varea == nullptr) return;
    varea->clear();
    varea = nullptr;
}

void ZuSimpleFrameVoxels::closeFrame() {
    dropArea(true);
    ZuGroupedFrame::closeFrame();
}

void ZuSimpleFrameVoxels::quitFrame() {
    // Unlike closeFrame, quitting removes the area without clearing it.
    dropArea(false);
    ZuGroupedFrame::quitFrame();
}

bool ZuSimpleFrameVoxels::eventFilter(QObject* watched, QEvent* event) {
    // The null test matters once varea has been reset, since two null pointers would compare
    // equal.
    if (watched != nullptr && watched == varea) {
        bool used = false;
        // Exceptions must not travel through Qt's event loop. After a failure used is still false,
        // so the event goes on to the base class.
        try {
            used = areaEvent(event);
        } catch (const std::exception& e) {
            ZuDebug::treatException(e);
        }
        if (used) return true;
    }
    return ZuGroupedFrame::eventFilter(watched, event);
}

bool ZuSimpleFrameVoxels::areaEvent(QEvent* event) {
    ZuVoxelArea* a = varea;
    if (a == nullptr || a->isEmpty()) return false;
    // Uses floor, not a plain cast: -0.5 must become -1, as truncation would give 0 and count a
    // point just left of the area as column 0.
    auto at = [&](QPointF p, int32_t& x, int32_t& y) {
        x = a->imageXFromAreaX(static_cast<int32_t>(std::floor(p.x())));
        y = a->imageYFromAreaY(static_cast<int32_t>(std::floor(p.y())));
    };
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A move with a button down counts as a drag and leaves the hover point and the value line
        // alone.
        if (e->buttons() != Qt::NoButton) {
            dragging_ = true;
            at(e->position(), mouseDraggedX, mouseDraggedY);
        } else {
            at(e->position(), mouseMovedX, mouseMovedY);
            printValue();
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        dragging_ = false;
        at(static_cast<QMouseEvent*>(event)->position(), mousePressedX, mousePressedY);
        return false;
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        at(e->position(), mouseReleasedX, mouseReleasedY);
        // A release counts as a click only if no move arrived since the press. Clicks toggle: the
        // first pins the value line, the second frees it, and the line returns to the last hover
        // point.
        if (!dragging_) {
            at(e->position(), mouseClickedX, mouseClickedY);
            mouseClicked = !mouseClicked;
            printValue();
        }
        dragging_ = false;
        return false;
    }
    case QEvent::Wheel: {
        // Qt reports 120 units per wheel notch, and finer devices send less. The remainder
        // collects them: three deltas of 40 reach -120, which is one notch of -1, so turning the
        // wheel up lowers z. Division toward zero lets the rest keep its sign.
        wheelRemainder_ -= static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int notches = wheelRemainder_ / 120;
        wheelRemainder_ -= notches * 120;
        if (notches != 0) fixZ(currentZ() + notches);
        // Reported as used even without a full notch, so the wheel event is not passed on.
        return true;
    }
    case QEvent::Enter:
        at(static_cast<QEnterEvent*>(event)->position(), mouseEnteredX, mouseEnteredY);
        return false;
    case QEvent::Leave:
        // A leave event carries no position, so the current cursor position is mapped into the
        // area.
        at(a->mapFromGlobal(QCursor::pos()), mouseExitedX, mouseExitedY);
        return false;
    default:
        return false;
    }
}

} // namespace zupkg::fund::winv
