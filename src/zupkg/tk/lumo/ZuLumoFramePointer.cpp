// The viewer window's pointer, wheel and key handling: the print panel
// follows the pointer, a drag draws a clip box, a right click sets the
// cursor, the wheel steps slices or grows the clip box, keys step slices
// and magnify.
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWheelEvent>

#include <cstdlib>

#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/lumo/Cropper.hpp"
#include "zupkg/tk/lumo/CursorSetter.hpp"
#include "zupkg/tk/lumo/MaskProducerWindow.hpp"
#include "zupkg/tk/lumo/PixelDescriptor.hpp"
#include "zupkg/tk/lumo/ValueEditor.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {

// Buttons beyond these three become 0, and mouseClicked handles 0 like the right button, so an
// extra side button also marks the cursor position.
int32_t buttonNumber(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

// The button a drag is made with: the lowest-numbered one held.
int32_t heldButton(Qt::MouseButtons held) {
    // The order of the tests decides when several buttons are held: left and right together give
    // 1, so mouseDragged takes it as a left drag.
    if (held & Qt::LeftButton) return 1;
    if (held & Qt::MiddleButton) return 2;
    if (held & Qt::RightButton) return 3;
    return 0;
}

// Turns the toolkit's events on the area and the window into the handlers'
// calls. Qt has no click: a press and release at one place with no drag
// between is one,
// delivered after the release.
class PointerListener : public QObject {
public:
    // The frame is the QObject parent and deletes the listener with itself. The area is only
    // borrowed and is compared by address in eventFilter.
    PointerListener(ZuLumoFrame* frame, QWidget* area) : QObject(frame), frame_(frame), area_(area) {}

protected:
    // Events on the area are only observed: returning false lets the area handle them as well. A
    // key press on the frame is consumed with true, even when keyPressed finds nothing to do for
    // it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == area_) {
            onArea(event);
            return false;
        }
        if (watched == frame_ && event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            frame_->keyPressed(k->key(), (k->modifiers() & Qt::ControlModifier) != 0,
                               k->text().toStdString());
            return true;
        }
        return false;
    }

private:
    void onArea(QEvent* event) {
        switch (event->type()) {
        case QEvent::Enter: {
            const QPoint p = static_cast<QEnterEvent*>(event)->position().toPoint();
            frame_->mouseEntered(p.x(), p.y());
            break;
        }
        case QEvent::Leave: {
            // A leave event carries no position, so the global cursor position is mapped into the
            // area. The result can lie outside the area's bounds, for instance with a negative x.
            const QPoint p = area_->mapFromGlobal(QCursor::pos());
            frame_->mouseExited(p.x(), p.y());
            break;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            const QPoint p = m->position().toPoint();
            // One move with a button held is enough to mark a drag, even if the pointer later
            // returns to where it was pressed.
            if (m->buttons() != Qt::NoButton) {
                frame_->draggedSincePress = true;
                frame_->mouseDragged(p.x(), p.y(), heldButton(m->buttons()));
            } else {
                frame_->mouseMoved(p.x(), p.y());
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            frame_->draggedSincePress = false;
            pressedAt_ = p;
            frame_->mousePressed(p.x(), p.y());
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            const QPoint p = m->position().toPoint();
            frame_->mouseReleased(p.x(), p.y());
            // Both tests are needed: the flag rules out a pointer that wandered off and came back,
            // the position rules out a release elsewhere with no move event in between. The click
            // takes button(), the one just released, because buttons() no longer contains it.
            if (!frame_->draggedSincePress && p == pressedAt_)
                frame_->mouseClicked(p.x(), p.y(), buttonNumber(m->button()),
                                     (m->modifiers() & Qt::ControlModifier) != 0);
            break;
        }
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(event);
            // Notches toward the user are positive; fine wheels add up to whole notches.
            frame_->wheelRemainder -= w->angleDelta().y();
            // Qt reports 120 per notch. Three events of -50 bring the remainder to 50, 100 and
            // 150; the third yields one notch and leaves 30 for the next event. Division truncates
            // toward zero, so -150 gives -1 and leaves -30, and both directions behave alike.
            const int32_t notches = frame_->wheelRemainder / 120;
            frame_->wheelRemainder -= notches * 120;
            const QPoint p = w->position().toPoint();
            if (notches != 0)
                frame_->mouseWheelMoved(p.x(), p.y(), notches, (w->modifiers() & Qt::ControlModifier) != 0);
            break;
        }
        default:
            break;
        }
    }

    ZuLumoFrame* frame_;
    QWidget* area_;
    QPoint pressedAt_;
};

} // namespace

// The area must already exist when this runs. Call it once per frame: a second call would install
// a second listener, and each event would then be handled twice.
void ZuLumoFrame::listenToPointer() {
    auto* listener = new PointerListener(this, varea);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoved would not
    // be called.
    varea->setMouseTracking(true);
    varea->installEventFilter(listener);
    installEventFilter(listener);
}

void ZuLumoFrame::mouseEntered(int32_t ax, int32_t ay) {
    guarded([&] {
        ZuVoxelArea& a = area("mouseEntered");
        mouseEnteredX = a.imageXFromAreaX(ax);
        mouseEnteredY = a.imageYFromAreaY(ay);
        flush();
        activateWindow();
        // Key presses are filtered on the frame itself, so it takes the focus as soon as the
        // pointer enters the area.
        setFocus(Qt::MouseFocusReason);
    });
}

void ZuLumoFrame::mouseExited(int32_t ax, int32_t ay) {
    guarded([&] {
        ZuVoxelArea& a = area("mouseExited");
        mouseExitedX = a.imageXFromAreaX(ax);
        mouseExitedY = a.imageYFromAreaY(ay);
    });
}

void ZuLumoFrame::mouseMoved(int32_t ax, int32_t ay) {
    guarded([&] {
        ZuVoxelArea& a = area("mouseMoved");
        mouseMovedX = a.imageXFromAreaX(ax);
        mouseMovedY = a.imageYFromAreaY(ay);
        // The position fields are stored first, because printValue is given no position of its
        // own.
        printValue();
        if (pdesc) pdesc->describePixel(mouseMovedX, mouseMovedY, currentZ());
        if (maskProducer) maskProducer->showLabelAt(mouseMovedX, mouseMovedY, currentZ());
    });
}

void ZuLumoFrame::mousePressed(int32_t ax, int32_t ay) {
    try {
        ZuVoxelArea& a = area("mousePressed");
        const int32_t x = a.imageXFromAreaX(ax), y = a.imageYFromAreaY(ay);
        // The last press has to be saved before it is overwritten. After presses at (10, 10) and
        // (40, 30) the cropper receives 10, 10, 40, 30.
        previousMousePressedX = mousePressedX;
        previousMousePressedY = mousePressedY;
        mousePressedX = x;
        mousePressedY = y;
        previousMousePressedZ = currentZ();
        // The two latest presses are the cropper's corners.
        if (croper)
            croper->setXYZ(previousMousePressedX, previousMousePressedY, mousePressedX, mousePressedY);
        // Painting starts with the press, so a click without a drag still marks a spot;
        // mouseDragged continues the stroke.
        if (maskProducer && maskProducer->editModeON) maskProducer->setValue(*this, x, y, currentZ());
    } catch (const jsem::Failure& e) {
        // Wrapped as for the toolkit's dispatch, which must not see it: reported here.
        reportFailure(fund::debug::ZuExceptionWrapper(e));
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void ZuLumoFrame::mouseReleased(int32_t ax, int32_t ay) {
    guarded([&] {
        ZuVoxelArea& a = area("mouseReleased");
        mouseReleasedX = a.imageXFromAreaX(ax);
        mouseReleasedY = a.imageYFromAreaY(ay);
        // Painting a mask drags without cropping.
        const bool painting = maskProducer && maskProducer->editModeON;
        // The distances are in image coordinates, and both must exceed 5. From a press at (10,
        // 10), a release at (16, 16) sets a box, while one at (15, 40) does not because its width
        // is just 5. The small movement of a click therefore leaves the clip box alone.
        if (!painting && std::abs(mousePressedX - mouseReleasedX) > 5 &&
            std::abs(mousePressedY - mouseReleasedY) > 5)
            a.setClipBox(
                std::make_shared<ZuBBox2i>(mousePressedX, mousePressedY, mouseReleasedX, mouseReleasedY));
    });
}

void ZuLumoFrame::mouseDragged(int32_t ax, int32_t ay, int32_t button) {
    guarded([&] {
        ZuVoxelArea& a = area("mouseDragged");
        mouseDraggedX = a.imageXFromAreaX(ax);
        mouseDraggedY = a.imageYFromAreaY(ay);
        if (maskProducer && maskProducer->editModeON)
            maskProducer->setValue(*this, mouseDraggedX, mouseDraggedY, currentZ());
        // Mask painting above accepts any button, but value editing needs the left one, edit mode
        // and a positive radius, and it runs through valueEdit.
        if (button == 1 && vedit && vedit->editModeON && vedit->radius > 0)
            valueEdit(
                [&](ZuVoxelArea& area) { vedit->setValue(area, mouseDraggedX, mouseDraggedY, currentZ()); });
    });
}

void ZuLumoFrame::mouseClicked(int32_t ax, int32_t ay, int32_t button, bool ctrl) {
    guarded([&] {
        ZuVoxelArea& a = area("mouseClicked");
        const int32_t x = a.imageXFromAreaX(ax), y = a.imageYFromAreaY(ay);
        mouseClickedX = x;
        mouseClickedY = y;
        // Each click clears the mark first, so it survives only if this click sets it again below.
        cursorOnPosition.reset();
        if (button == 2 && ctrl) {
            if (isSynchronized()) {
                // The same image point goes to every eligible member, and each is printed and
                // flushed here because the calls at the end of this handler serve this window
                // only.
                for (int32_t i = 0; i < frameGroup->size(); ++i) {
                    ZuLumoFrame* w = memberAt(i);
                    if (w == nullptr || !w->isSynchronized() || w->varea == nullptr) continue;
                    moveROI(*w->varea, x, y);
                    w->printValue();
                    w->flush();
                }
            } else {
                moveROI(a, x, y);
            }
        } else if (button == 2) {
            printFeatureVectorOfMarkPoint();
        } else if (button == 3 || button == 0) {
            cursorOnPosition = std::array<int32_t, 3>{x, y, currentZ()};
        }
        // The left button edits through the value editor (edit mode is not
        // consulted on a click).
        if (button == 1 && vedit && vedit->radius > 0)
            valueEdit([&](ZuVoxelArea& area) { vedit->setValue(area, x, y, currentZ()); });
        if (cursors) cursors->setCursor(x, y, currentZ());
        printValue();
        flush();
    });
}

void ZuLumoFrame::mouseWheelMoved(int32_t ax, int32_t ay, int32_t rotation, bool ctrl) {
    static_cast<void>(ax);
    static_cast<void>(ay);
    guarded([&] {
        if (!ctrl) {
            fixZ(currentZ() + rotation, false);
            return;
        }
        ZuVoxelArea& a = area("mouseWheelMoved");
        // A box of its own, so that a window no longer synchronised keeps its old one.
        auto box = std::make_shared<ZuBBox2i>(*a.getClipBox());
        // The copy is resized once, against this window's area, before anyone receives it;
        // synchronised windows then share that one box object.
        dilationClipBox(*box, rotation, a);
        if (!isSynchronized()) {
            a.setClipBox(box);
            return;
        }
        for (int32_t i = 0; i < frameGroup->size(); ++i) {
            ZuLumoFrame* w = memberAt(i);
            if (w != nullptr && w->isSynchronized() && w->varea != nullptr) w->varea->setClipBox(box);
        }
    });
}

void ZuLumoFrame::keyPressed(int32_t key, bool ctrl, const std::string& text) {
    guarded([&] {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // Up goes to the lower slice: from slice 10, Ctrl+Up asks for 9 and Ctrl+Down for 11.
            // Without Ctrl the arrows are swallowed.
            if (ctrl) fixZ(currentZ() + (key == Qt::Key_Up ? -1 : 1), false);
            return;
        }
        if (key == Qt::Key_Left || key == Qt::Key_Right) return;
        // Comparing the typed text instead of a key code keeps this independent of where the
        // keyboard layout puts these characters.
        if (text == ">")
            magnifyVoxelArea(1.1);
        else if (text == "<")
            magnifyVoxelArea(0.9);
    });
}

// Runs an edit with a temporary value setter wrapped around the area's current one. The edit must
// do its writing before it returns, since the former setter is back in place by then.
void ZuLumoFrame::valueEdit(const std::function<void(ZuVoxelArea&)>& edit) {
    ZuVoxelArea& a = area("value edit");
    const std::shared_ptr<fund::winv::ZuValueSetter> shown = a.getValueSetter();
    a.setValueSetter(std::make_shared<fund::winv::ZuMemoryValueDuplicationValueSetter>(shown));
    // Put back however the edit ends, so no later refresh writes into the volume.
    struct Restore {
        ZuVoxelArea& area;
        std::shared_ptr<fund::winv::ZuValueSetter> setter;
        ~Restore() { area.setValueSetter(setter); }
    } restore{a, shown};
    edit(a);
}

} // namespace zupkg::tk::lumo
