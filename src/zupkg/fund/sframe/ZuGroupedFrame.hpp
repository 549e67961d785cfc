// Frames that belong to a group kept in one shared object list.
//
// Synchronised frames of a group act together through the Window menu
// ("sync", "resize", "align", "toFront", "setup"): one size for all, tiling
// over the desktop from an anchor frame, raising them together. Closing the
// last frame of a group ends the process; quitting one while others are open
// asks "Quit All?" first, and the frame stays in its group unless the quit
// is confirmed.
//
// T is the member type, itself a ZuGroupedFrame<T>:
//
//     class ViewFrame : public ZuGroupedFrame<ViewFrame> { ... };
#pragma once

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "jsem/Failure.hpp"
#include "jsem/Object.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/sframe/QuitDialog.hpp"
#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

namespace zupkg::fund::sframe {

template <class T> class ZuGroupedFrame : public ZuSimpleFrame {
public:
    // The group list: shared by every frame of the group and owned by whoever
    // made the group. A frame appends itself when made and replaces its own
    // entry with none when it leaves, so the positions of the others stay.
    using Group = std::shared_ptr<oline3::ZuObjLine>;

    explicit ZuGroupedFrame(Group group) : ZuGroupedFrame(std::string(), std::move(group)) {}
    ZuGroupedFrame(const std::string& title, Group group)
        : ZuSimpleFrame(title), frameGroup(std::move(group)) {
        if (!frameGroup) throw jsem::NullReference("A grouped frame needs its group list");
        entry_ = std::make_shared<const Member>(this);
        frameGroup->add(entry_);
    }
    ~ZuGroupedFrame() override {
        // A frame deleted without closing leaves its group quietly.
        if (frameGroup) frameGroup->replaceNullWith(entry_);
    }

    void actionPerformed(QObject* source) override {
        ZuSimpleFrame::actionPerformed(source);
        if (source == nullptr) return;
        if (source == syncMI)
            setSynchronizationAll(!isSynchronizedAll());
        else if (source == resizeMI)
            resizeFrames(this);
        else if (source == alignMI)
            alignFrames(this);
        else if (source == toFrontMI)
            toFrontFrames();
        else if (source == setupMI)
            setupFrames();
    }

    ZuGroupedFrame& alignFrames() { return alignFrames(this); }
    // Tiles the synchronised frames from the anchor when this frame is synchronised.
    ZuGroupedFrame& alignFrames(ZuGroupedFrame* anchor) {
        if (syncOn) alignFramesPrivate(anchor);
        return *this;
    }

    // The last position of this frame in the group list; -1 once it has left.
    int32_t frameIndex() const { return frameGroup->lastIndexOf(entry_); }

    bool isSynchronized() const { return syncOn; }
    // True when every present member is synchronised (also with none).
    bool isSynchronizedAll() const {
        for (int32_t i = 0; i < frameGroup->size(); ++i) {
            ZuGroupedFrame* m = frameAt(i);
            if (m != nullptr && !m->syncOn) return false;
        }
        return true;
    }

    ZuGroupedFrame& resizeFrames() { return resizeFrames(getBodySize()); }
    ZuGroupedFrame& resizeFrames(ZuGroupedFrame* frame) {
        if (frame == nullptr) throw jsem::NullReference("resizeFrames needs a frame to take the size of");
        return resizeFrames(frame->getBodySize());
    }
    // Gives the size to the synchronised members from the end of the list
    // down to this frame; those before it keep theirs.
    ZuGroupedFrame& resizeFrames(QSize size) {
        if (!syncOn) return *this;
        const int32_t k = frameGroup->indexOf(entry_);
        if (k < 0) return *this;
        for (int32_t i = frameGroup->size() - 1; i >= k; --i) {
            ZuGroupedFrame* m = frameAt(i);
            if (m != nullptr && m->syncOn) m->setBodySize(size);
        }
        return *this;
    }

    // Sets the flag and returns the previous one.
    bool setSynchronization(bool flag) {
        const bool previous = syncOn;
        syncOn = flag;
        return previous;
    }
    // Sets the flag of every present member; true when all were set before
    // (also with none).
    bool setSynchronizationAll(bool flag) {
        bool all = true;
        for (int32_t i = 0; i < frameGroup->size(); ++i) {
            ZuGroupedFrame* m = frameAt(i);
            if (m != nullptr) all = m->setSynchronization(flag) && all;
        }
        return all;
    }

    // Synchronises all, raises them, and gives them the size of the first
    // qualifying member and tiles them from it. With no such member (all
    // iconified or maximized) the frames are only synchronised and raised.
    void setupFrames() {
        setSynchronizationAll(true);
        ZuGroupedFrame* model = nullptr;
        for (int32_t i = 0; i < frameGroup->size() && model == nullptr; ++i) {
            if (checkFrame(frameAt(i))) model = frameAt(i);
        }
        toFrontFrames();
        if (model == nullptr) return;
        resizeFrames(model->getBodySize());
        alignFrames(model);
    }

    // Raises the synchronised members from the last to the first, so that the
    // first ends in front; an unsynchronised frame raises only itself.
    ZuGroupedFrame& toFrontFrames() {
        if (!syncOn) {
            toFront();
            return *this;
        }
        for (int32_t i = frameGroup->size() - 1; i >= 0; --i) {
            ZuGroupedFrame* m = frameAt(i);
            if (m != nullptr && m->syncOn) m->toFront();
        }
        return *this;
    }

protected:
    using ZuSimpleFrame::makeFrame;

    void addListeners() override {
        ZuSimpleFrame::addListeners();
        for (QAction* item : {syncMI, resizeMI, alignMI, toFrontMI, setupMI}) {
            if (item != nullptr) listenTo(item);
        }
    }

    // The last member of the group ends the process as it closes; any other
    // leaves the group and is disposed with its help window.
    void closeFrame() override {
        frameGroup->replaceNullWith(entry_);
        if (frameGroup->isEmpty()) jsem::exitProcess(0);
        ZuSimpleFrame::closeFrame();
    }

    QMenu* createWindowMenu(const MenuSpec& menuSpec) {
        auto group = menuSpecGroup(menuSpec, ".*W([srafu]+)[A-Z]*.*");
        if (!group) return nullptr;
        auto has = [&](char c) { return group->find(c) != std::string::npos; };
        auto* menu = new QMenu(QStringLiteral("window"), this);
        if (has('s')) syncMI = newMenuItem(menu, "sync", Qt::Key_Y);
        if (has('r')) resizeMI = newMenuItem(menu, "resize", Qt::Key_R);
        if (has('a')) alignMI = newMenuItem(menu, "align", Qt::Key_G);
        if (has('f')) toFrontMI = newMenuItem(menu, "toFront", Qt::Key_1);
        if (has('u')) setupMI = newMenuItem(menu, "setup", Qt::Key_0);
        return menu;
    }

    virtual QSize getBodySize() const { return size(); }
    virtual void setBodySize(QSize size) { resize(size); }

    // The usable desktop area (the screen without task bars), read once per
    // frame at its first alignment.
    virtual QSize availableDesktopSize() const {
        QScreen* s = screen();
        if (s == nullptr) s = QGuiApplication::primaryScreen();
        return s != nullptr ? s->availableGeometry().size() : QSize(0, 0);
    }

    void makeFrame(const MenuSpec& menuSpec) override {
        QMenu* file = createFileMenu(menuSpec);
        QMenu* window = createWindowMenu(menuSpec);
        QMenu* help = createHelpMenu(menuSpec);
        setMenusToMenuBar({file, window, help});
        addListeners();
        initDropTarget(this);
        setVisibility();
        adjustSize();
    }

    // Leaves the group only once the quit is confirmed: the last member ends
    // the process at once, any other asks "Quit All?" and stays a member if
    // the answer is "cancel".
    void quitFrame() override {
        bool others = false;
        for (int32_t i = 0; i < frameGroup->size() && !others; ++i) {
            ZuGroupedFrame* m = frameAt(i);
            others = m != nullptr && m != this;
        }
        if (!others) {
            frameGroup->replaceNullWith(entry_);
            jsem::exitProcess(0);
        }
        // Owned by this frame; it deletes itself once answered.
        new QuitDialog(this, title() + ", quit");
    }

    // The member at a position of the group list, none for an empty slot.
    T* memberAt(int32_t index) const {
        static_assert(std::is_base_of_v<ZuGroupedFrame<T>, T>, "T must be a ZuGroupedFrame<T>");
        return static_cast<T*>(frameAt(index));
    }

    QAction* syncMI = nullptr;
    QAction* alignMI = nullptr;
    QAction* resizeMI = nullptr;
    QAction* toFrontMI = nullptr;
    QAction* setupMI = nullptr;
    Group frameGroup;

private:
    // The list's entry for a frame: the list holds objects, and a frame is
    // owned by the window system, not by the list.
    class Member final : public jsem::Object {
    public:
        explicit Member(ZuGroupedFrame* f) : frame(f) {}
        ZuGroupedFrame* const frame;
    };

    ZuGroupedFrame* frameAt(int32_t index) const {
        auto element = frameGroup->get(index);
        if (!element) return nullptr;
        auto member = dynamic_cast<const Member*>(element.get());
        if (member == nullptr)
            throw jsem::TypeMismatch("The group list holds something other than its frames: " +
                                     element->toString());
        return member->frame;
    }

    // Present, synchronised, and neither iconified nor maximized.
    static bool checkFrame(const ZuGroupedFrame* frame) {
        if (frame == nullptr || !frame->syncOn) return false;
        return (frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) ==
               0;
    }

    // Tiles the qualifying members that follow the anchor in rows from the
    // anchor's position: a frame fits into the row while its right edge stays
    // left of the desktop's width; new rows start at the anchor's x below the
    // lowest edge of the row above. Frames are moved, never resized.
    void alignFramesPrivate(const ZuGroupedFrame* anchor) {
        if (desktopWidth < 0 || desktopHeight < 0) {
            const QSize desktop = availableDesktopSize();
            desktopWidth = desktop.width();
            desktopHeight = desktop.height();
        }
        if (frameGroup->isEmpty()) return;
        double rowLeft = -1.0, rowTop = 0.0, nextX = 0.0, rowBottom = 0.0;
        for (int32_t i = 0; i < frameGroup->size(); ++i) {
            ZuGroupedFrame* m = frameAt(i);
            if (!checkFrame(m)) continue;
            const QRect bounds = m->frameGeometry();
            const double x = bounds.x(), y = bounds.y(), w = bounds.width(), h = bounds.height();
            if (m == anchor && rowLeft < 0) {
                rowLeft = x;
                rowTop = y;
                nextX = x + w;
                rowBottom = y + h;
            } else if (rowLeft < 0) {
                continue;
            } else if (nextX + w < desktopWidth) {
                m->move(static_cast<int>(nextX), static_cast<int>(rowTop));
                nextX += w;
                rowBottom = std::max(rowBottom, rowTop + h);
            } else {
                if (rowBottom > desktopHeight) return;
                m->move(static_cast<int>(rowLeft), static_cast<int>(rowBottom));
                rowTop = rowBottom;
                nextX = rowLeft + w;
                rowBottom = rowTop + h;
            }
        }
    }

    int32_t desktopWidth = -1;
    int32_t desktopHeight = -1;
    bool syncOn = false;
    std::shared_ptr<const Member> entry_;
};

} // namespace zupkg::fund::sframe
