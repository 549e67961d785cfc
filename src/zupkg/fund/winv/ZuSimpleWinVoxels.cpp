// The simple voxel window.
#include "zupkg/fund/winv/ZuSimpleWinVoxels.hpp"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <iostream>

#include "gui/FileDialog.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace zupkg::fund::winv {

using debug::ZuDebug;

namespace {

// The list's entry for a window: the list holds objects, the window system owns the window.
class Member final : public jsem::Object {
public:
    explicit Member(ZuSimpleWinVoxels* w) : window(w) {}
    // Not owned. The destructor and closeWinVoxels both take the entry out of the list, so a
    // listed entry does not outlive its window.
    ZuSimpleWinVoxels* window;
};

// Runs an event's work; a failure goes to the debug convention instead of
// crossing the toolkit's event loop.
template <class F> void guarded(F&& work) {
    // Failures derived from std::exception stop here, and what was left of the work after the
    // throw is skipped.
    try {
        work();
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
    }
}

// The directory of a dialog's answer, with its trailing separator, and the name.
std::pair<std::string, std::string> split(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    std::string directory = info.path().toStdString();
    // "/a/b.mi" gives "/a/" and "b.mi". For "/b.mi" the path is already "/", so no second
    // separator is added; a bare "b.mi" gives "./".
    if (directory.empty() || directory.back() != '/') directory += '/';
    return {directory, info.fileName().toStdString()};
}

} // namespace

// --- controller ---

ZuSimpleController::ZuSimpleController(QWidget* parent) : QWidget(parent) {}

// Leaves zPrint, zPosition and uncrop null, which is why the window tests each of them before use.
ZuSimpleController::ZuSimpleController(QLayout* layout, QWidget* parent) : QWidget(parent) {
    setLayout(layout);
}

ZuSimpleController::ZuSimpleController(int32_t zsize, QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    zPrint = new QLabel(QStringLiteral("z="), this);
    zPosition = new QScrollBar(Qt::Horizontal, this);
    // Values 0 .. zsize - 1: the maximum zsize less the visible amount 1.
    zPosition->setRange(0, std::max(zsize - 1, 0));
    zPosition->setPageStep(1);
    zPosition->setValue(0);
    // The window takes the arrow keys, not the bar.
    zPosition->setFocusPolicy(Qt::NoFocus);
    uncrop = new QPushButton(QStringLiteral("uncrop"), this);
    uncrop->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(zPrint, 0, 0);
    grid->addWidget(zPosition, 0, 1);
    grid->addWidget(uncrop, 0, 2);
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    adjustSize();
    setVisible(true);
}

// --- window list ---

const std::shared_ptr<oline3::ZuObjLine>& ZuSimpleWinVoxels::syncWinVoxels() {
    // Made on the first call and shared from then on, so windows created anywhere in the process
    // meet in the same list.
    static const std::shared_ptr<oline3::ZuObjLine> list = std::make_shared<oline3::ZuSimpleObjLine>();
    return list;
}

// The list can hold other kinds of object, so the cast is checked; a null or foreign entry gives
// null, and callers skip it.
ZuSimpleWinVoxels* ZuSimpleWinVoxels::windowOf(const jsem::ObjectRef& entry) {
    const auto* member = dynamic_cast<const Member*>(entry.get());
    return member != nullptr ? member->window : nullptr;
}

void ZuSimpleWinVoxels::listed() {
    // Listing twice has no effect; a second entry would make a synchronised slice change run twice
    // for the same window.
    if (!syncWinVoxels()->contains(entry_)) syncWinVoxels()->add(entry_);
}

void ZuSimpleWinVoxels::unlisted() {
    // Runs again in the destructor after closeWinVoxels has already removed the entry; the search
    // then finds nothing and the call does nothing.
    const int32_t i = syncWinVoxels()->indexOf(entry_);
    if (i >= 0) syncWinVoxels()->remove(i);
}

// --- construction ---

namespace {
// Base-class argument of the constructors: a window made off the GUI thread,
// or with no display, is refused before the toolkit's own window is made.
QWidget* topLevelOnGuiThread() {
    sframe::ZuSimpleFrame::prepareGui();
    return nullptr;
}
} // namespace

// Makes a listed window without an area. Synchronised slice changes and uncropping pass over it
// until a layout is made.
ZuSimpleWinVoxels::ZuSimpleWinVoxels()
    : QMainWindow(topLevelOnGuiThread()), entry_(std::make_shared<Member>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    listed();
}

ZuSimpleWinVoxels::ZuSimpleWinVoxels(std::shared_ptr<ZuVoxels> v) : ZuSimpleWinVoxels("", std::move(v)) {}

ZuSimpleWinVoxels::ZuSimpleWinVoxels(const std::string& title, std::shared_ptr<ZuVoxels> v)
    : ZuSimpleWinVoxels(title, std::move(v), -1, -1) {}

ZuSimpleWinVoxels::ZuSimpleWinVoxels(const std::string& title, std::shared_ptr<ZuVoxels> v, int32_t width,
                                     int32_t height)
    : QMainWindow(topLevelOnGuiThread()), entry_(std::make_shared<Member>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    realtimeDisplayArea = 3600000;
    // A null volume is accepted here and leaves the window without an area, whereas
    // makeSimpleVoxels throws on it.
    if (v) makeSimpleVoxels(title, std::move(v), width, height);
    // Last on purpose: if building the contents throws, the destructor does not run, and an entry
    // added earlier would stay in the list pointing to a dead window.
    listed();
}

ZuSimpleWinVoxels::~ZuSimpleWinVoxels() {
    // A window deleted without closing leaves the list quietly.
    unlisted();
}

void ZuSimpleWinVoxels::makeSimpleVoxels(const std::string& title, std::shared_ptr<ZuVoxels> v, int32_t width,
                                         int32_t height) {
    if (!v) throw jsem::NullReference("A simple voxel window needs a volume to show");
    setWindowTitle(QString::fromStdString(title));
    auto* area = new ZuVoxelArea(v);
    auto* controller = new ZuSimpleController(v->zsize());
    // Layout and menu bar come before addDefaultListener, which connects only the parts that exist
    // at that moment; called first, it would leave the window deaf to the pointer, scrollbar and
    // menu. Showing comes last, when the size is settled.
    makeDefaultLayout(area, controller);
    makeDefaultMenuBar();
    addDefaultListener();
    varea->setAcceptDrops(true);
    showWinVoxels(width, height);
}

void ZuSimpleWinVoxels::makeVoxels(const std::string& title, std::shared_ptr<ZuVoxels> v, int32_t width,
                                   int32_t height) {
    makeSimpleVoxels(title, std::move(v), width, height);
}

// Area and controller become children of the central widget and are deleted with it. The area must
// not be null; a null controller just leaves out the bottom row.
void ZuSimpleWinVoxels::makeDefaultLayout(ZuVoxelArea* area, ZuSimpleController* controller) {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    vprint = new QLabel(body);
    vprint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(vprint);
    varea = area;
    varea->setParent(body);
    // One screen pixel a voxel unless showWinVoxels gives a size.
    varea->setFixedSize(varea->sizeHint());
    column->addWidget(varea, 0, Qt::AlignLeft | Qt::AlignTop);
    scontrl = controller;
    if (scontrl != nullptr) {
        scontrl->setParent(body);
        column->addWidget(scontrl);
    }
    setCentralWidget(body);
}

void ZuSimpleWinVoxels::makeDefaultMenuBar() {
    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu(QStringLiteral("file"));
    // Only makes the action and its shortcut; it does nothing until addDefaultListener connects
    // it. Note that Ctrl+C closes the window here rather than copying.
    auto item = [&](const char* label, Qt::Key key) {
        QAction* a = file->addAction(QString::fromLatin1(label));
        a->setShortcut(QKeySequence(Qt::CTRL | key));
        return a;
    };
    openMenuItem = item("open", Qt::Key_O);
    saveMenuItem = item("save", Qt::Key_S);
    printMenuItem = item("print", Qt::Key_P);
    file->addSeparator();
    closeMenuItem = item("close", Qt::Key_C);
    quitMenuItem = item("quit", Qt::Key_Q);
    setMenuBar(bar);
}

void ZuSimpleWinVoxels::addDefaultListener() {
    if (varea != nullptr) {
        // Without tracking, Qt sends moves only while a button is held, and the value line would
        // not follow the pointer.
        varea->setMouseTracking(true);
        // Brings the area's events to eventFilter, and from there to areaEvent.
        varea->installEventFilter(this);
    }
    if (scontrl != nullptr && scontrl->zPosition != nullptr)
        QObject::connect(scontrl->zPosition, &QScrollBar::valueChanged, this,
                         [this](int value) { guarded([&] { fixZ(value); }); });
    if (scontrl != nullptr && scontrl->uncrop != nullptr)
        QObject::connect(scontrl->uncrop, &QPushButton::clicked, this,
                         [this] { guarded([&] { actionPerformed(scontrl->uncrop); }); });
    for (QAction* a : {openMenuItem, saveMenuItem, printMenuItem, closeMenuItem, quitMenuItem})
        if (a != nullptr)
            QObject::connect(a, &QAction::triggered, this,
                             [this, a] { guarded([&] { actionPerformed(a); }); });
}

void ZuSimpleWinVoxels::showWinVoxels(int32_t width, int32_t height) {
    // Both sizes must be at least 1; with 500 and -1 the area keeps the size that
    // makeDefaultLayout took from its hint.
    if (varea != nullptr && width >= 1 && height >= 1) varea->setFixedSize(width, height);
    adjustSize();
    show();
}

// --- display ---

void ZuSimpleWinVoxels::display(const ZuBBox2i& box) {
    // Puts the keyboard focus on the window so that the arrow keys reach keyPressEvent.
    setFocus();
    // Recomputes the buffers for the box at the current slice; putting them on screen is left to
    // flush. The flag is set afterwards, so a computation that throws leaves a pending view
    // pending.
    area("display").setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(&box);
    displayIsCompleted = true;
}

void ZuSimpleWinVoxels::display() {
    display(*area("display").getClipBox());
}

void ZuSimpleWinVoxels::flush(const ZuBBox2i& box) {
    area("flush").flushQuickly(box);
}

void ZuSimpleWinVoxels::flush() {
    flush(*area("flush").getClipBox());
}

void ZuSimpleWinVoxels::requestDisplaying(const ZuBBox2i& box) {
    // Both corners belong to the box, hence the + 1. The product is taken in 64 bits: a box of
    // 65536 by 65536 holds 4294967296 voxels, too many for 32 bits.
    const int64_t n =
        (static_cast<int64_t>(box.x1) - box.x0 + 1) * (static_cast<int64_t>(box.y1) - box.y0 + 1);
    // The limit itself counts as large: with 3600000, a box of 2000 by 1800 is put off, one of
    // 2000 by 1799 is shown at once.
    if (n < realtimeDisplayArea) {
        display(box);
        flush(box);
    } else {
        // The screen keeps the old picture for now; the area's Enter event sees the cleared flag
        // and does the display and flush.
        displayIsCompleted = false;
    }
}

void ZuSimpleWinVoxels::requestDisplaying() {
    requestDisplaying(*area("requestDisplaying").getClipBox());
}

void ZuSimpleWinVoxels::fixZOwn(int32_t z) {
    // The slice is set first because the value line and the recomputation both read it back from
    // the area. Printing before the request lets the slice number change at once even when a large
    // view is put off.
    area("fixZ").fixZ(z);
    printValue();
    requestDisplaying();
}

void ZuSimpleWinVoxels::fixZ(int32_t z) {
    if (!syncOn) {
        fixZOwn(z);
        return;
    }
    for (const auto& entry : syncWinVoxels()->toArray()) {
        ZuSimpleWinVoxels* w = windowOf(entry);
        // Calls fixZOwn, not fixZ: each synchronised window would otherwise start the loop over
        // the list again, without end. This window gets its own step through its list entry.
        if (w != nullptr && w->syncOn && w->varea != nullptr) w->fixZOwn(z);
    }
}

void ZuSimpleWinVoxels::printValue() {
    ZuVoxelArea& a = area("printValue");
    const int32_t z = a.currentZ();
    // A click pins the point: while mouseClicked is set, the line shows the clicked voxel, marked
    // "*", and moves do not change it. Slice steps still do, since z is read afresh.
    const int32_t x = mouseClicked ? mouseClickedX : mouseMovedX;
    const int32_t y = mouseClicked ? mouseClickedY : mouseMovedY;
    // A point outside the volume (a box dragged past the image maps there)
    // prints nothing; the line keeps its text.
    if (0 <= x && x < a.xsize() && 0 <= y && y < a.ysize() && 0 <= z && z < a.zsize())
        vprint->setText(QString::fromStdString(
            valueLine(mouseClicked ? "*" : "", x, y, z, a.depth(), a.volume()->getValue(x, y, z))));
    // Done also when the point lies outside the volume, so label and bar follow the slice in that
    // case too.
    if (scontrl != nullptr) {
        if (scontrl->zPrint != nullptr) scontrl->zPrint->setText(QStringLiteral("z=%1").arg(z));
        if (scontrl->zPosition != nullptr) {
            // A value set here is no adjustment of the user's.
            const QSignalBlocker quiet(scontrl->zPosition);
            // If the signal got through, valueChanged would call fixZ again from inside the slice
            // change, and with synchronisation on would run through the whole list once more.
            scontrl->zPosition->setValue(z);
        }
    }
}

std::string ZuSimpleWinVoxels::valuePrint() const {
    return vprint != nullptr ? vprint->text().toStdString() : std::string();
}

// --- files and window ---

void ZuSimpleWinVoxels::processInputFile(const std::string& directory, const std::string& name) {
    std::cerr << directory << name << " is specified for input, but not be processed." << std::endl;
}

void ZuSimpleWinVoxels::processOutputFile(const std::string& directory, const std::string& name) {
    try {
        const std::string path = directory + io::ZuIOMacro::FSEP + name;
        const ZuVoxelArea& a = area("save");
        const ZuVoxels& v = *a.volume();
        // The whole volume goes into an image of the same size and depth; the slice and clip box
        // on show play no part.
        mi::ZuMappedImage image(v.xsize(), v.ysize(), v.zsize(), v.depth());
        voxels::ZuVoxelMacro::copyVoxels(v, image);
        // The image's own writer takes a name ending in ".gz" in any case through gzip.
        image.writeVoxels(voxels::Path(path));
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
    }
}

void ZuSimpleWinVoxels::printWindow() {
    sframe::ZuSimpleFrame::printWidget(*this);
}

void ZuSimpleWinVoxels::closeWinVoxels() {
    // Leaving the list first means the search below finds other windows only.
    unlisted();
    clear();
    if (!disposed_) {
        disposed_ = true;
        hide();
        // Deletion waits for the event loop, because this is often called from the window's own
        // close event or menu action, whose objects are still in use up the call stack. disposed_
        // keeps a second call from repeating it.
        deleteLater();
    }
    // The window is gone: the last one ends the process.
    bool any = false;
    // Entries that are not windows do not keep the process alive. With two windows listed, closing
    // the first finds the second and returns; closing the second quits.
    for (const auto& entry : syncWinVoxels()->toArray())
        any = any || windowOf(entry) != nullptr;
    if (!any) quitWinVoxels();
}

void ZuSimpleWinVoxels::quitWinVoxels() {
    clear();
    jsem::exitProcess(0);
}

void ZuSimpleWinVoxels::clear() {
    // A repeated call does nothing, as when closing the last window clears it and then quits. The
    // widget itself stays a child of the central widget; the null pointer is what makes later
    // pointer and key events do nothing.
    if (varea == nullptr) return;
    varea->clear();
    varea = nullptr;
}

void ZuSimpleWinVoxels::uncropAll() {
    // Corners are inclusive, so an image of 512 by 512 gives the box 0, 0 to 511, 511.
    auto box = std::make_shared<ZuBBox2i>(0, 0, xsize() - 1, ysize() - 1);
    if (!syncOn) {
        varea->setClipBox(box);
        // The slice does not change; fixZ is called for its redraw, which shows the uncropped view
        // at once or puts it off if it is large.
        fixZ(currentZ());
        return;
    }
    for (const auto& entry : syncWinVoxels()->toArray()) {
        ZuSimpleWinVoxels* w = windowOf(entry);
        if (w == nullptr || !w->syncOn || w->varea == nullptr) continue;
        w->varea->setClipBox(box);
        w->fixZ(w->currentZ());
    }
}

void ZuSimpleWinVoxels::actionPerformed(QObject* source) {
    // Also keeps a null source from matching a menu item that was never made, since those pointers
    // are null too.
    if (source == nullptr) return;
    if (scontrl != nullptr && source == scontrl->uncrop) {
        if (varea != nullptr) uncropAll();
    } else if (source == openMenuItem) {
        // A cancelled dialog gives no path, and nothing happens.
        if (auto chosen = gui::chooseFile(this, "File", false)) {
            const auto [directory, name] = split(*chosen);
            processInputFile(directory, name);
        }
    } else if (source == saveMenuItem) {
        if (auto chosen = gui::chooseFile(this, "File", true)) {
            const auto [directory, name] = split(*chosen);
            processOutputFile(directory, name);
        }
    } else if (source == printMenuItem) {
        printWindow();
    } else if (source == closeMenuItem) {
        closeWinVoxels();
    } else if (source == quitMenuItem) {
        quitWinVoxels();
    }
}

// --- events ---

bool ZuSimpleWinVoxels::eventFilter(QObject* watched, QEvent* event) {
    // The null test matters after clear(), when varea is null. If areaEvent throws, used stays
    // false and the event goes on to the area as usual.
    if (watched != nullptr && watched == varea) {
        bool used = false;
        guarded([&] { used = areaEvent(event); });
        if (used) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool ZuSimpleWinVoxels::areaEvent(QEvent* event) {
    ZuVoxelArea* a = varea;
    if (a == nullptr || a->isEmpty()) return false;
    auto at = [&](QPointF p, int32_t& x, int32_t& y) {
        // Rounds down rather than toward zero: -0.5 becomes -1, so a point just left of the area
        // is not taken for its first column.
        x = a->imageXFromAreaX(static_cast<int32_t>(std::floor(p.x())));
        y = a->imageYFromAreaY(static_cast<int32_t>(std::floor(p.y())));
    };
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Any move with a button held makes the gesture a drag, so its release will not count as a
        // click. The value line stays as it is meanwhile.
        if (e->buttons() != Qt::NoButton) {
            dragging_ = true;
            at(e->position(), mouseDraggedX, mouseDraggedY);
        } else {
            at(e->position(), mouseMovedX, mouseMovedY);
            printValue();
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        dragging_ = false;
        at(e->position(), mousePressedX, mousePressedY);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        at(e->position(), mouseReleasedX, mouseReleasedY);
        // Measured in image coordinates, not screen pixels, and both directions must exceed 5:
        // from (10, 10), a release at (16, 16) sets a clip box, one at (15, 40) does not. The
        // 64-bit cast keeps the subtraction from overflowing.
        if (std::abs(static_cast<int64_t>(mousePressedX) - mouseReleasedX) >
                DRAGGED_DISTANCE_FOR_MAGNIFICATION &&
            std::abs(static_cast<int64_t>(mousePressedY) - mouseReleasedY) >
                DRAGGED_DISTANCE_FOR_MAGNIFICATION)
            a->setClipBox(
                std::make_shared<ZuBBox2i>(mousePressedX, mousePressedY, mouseReleasedX, mouseReleasedY));
        // The toolkit's click: a press and a release without a drag between.
        if (!dragging_) {
            at(e->position(), mouseClickedX, mouseClickedY);
            // The first click pins the value line to this point, the next one lets it follow the
            // pointer again.
            mouseClicked = !mouseClicked;
            printValue();
        }
        dragging_ = false;
        return false;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        // Notches toward the user are positive; high-resolution wheels add up.
        wheelRemainder_ -= e->angleDelta().y();
        // One notch is 120 units. Three events of -50 add up to 150: one slice forward, with 30
        // kept for the next event. Division drops toward zero, so -150 likewise gives -1 and keeps
        // -30.
        const int notches = wheelRemainder_ / 120;
        wheelRemainder_ -= notches * 120;
        if (notches != 0) fixZ(currentZ() + notches);
        return true;
    }
    case QEvent::Enter: {
        auto* e = static_cast<QEnterEvent*>(event);
        at(e->position(), mouseEnteredX, mouseEnteredY);
        // Catches up on a large view put off by requestDisplaying. The flag starts out false, so a
        // first entry computes the view as well.
        if (!displayIsCompleted) {
            display();
            flush();
        }
        return false;
    }
    case QEvent::Leave: {
        // A Leave event carries no position, so the cursor is asked for it.
        const QPointF p = a->mapFromGlobal(QCursor::pos());
        at(p, mouseExitedX, mouseExitedY);
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The cast serves both cases, since Qt derives the enter event from the move event.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (e->possibleActions() & (Qt::CopyAction | Qt::MoveAction)) {
            // The source may propose something else, such as a link, while also allowing a copy;
            // the copy is then chosen. A source that allows neither copy nor move is refused.
            if (!(e->dropAction() & (Qt::CopyAction | Qt::MoveAction))) e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!(e->possibleActions() & (Qt::CopyAction | Qt::MoveAction))) {
            e->ignore();
            return true;
        }
        // Caught here rather than left to guarded, because the drag source must be told that the
        // drop failed. A failure on one file also skips those after it.
        try {
            for (const QUrl& url : e->mimeData()->urls()) {
                const QFileInfo file(url.toLocalFile());
                processInputFile(file.path().toStdString(), file.fileName().toStdString());
            }
            if (!(e->dropAction() & (Qt::CopyAction | Qt::MoveAction))) e->setDropAction(Qt::CopyAction);
            e->accept();
        } catch (const std::exception& failure) {
            e->setDropAction(Qt::IgnoreAction);
            e->ignore();
            ZuDebug::handleException(failure);
        }
        return true;
    }
    default:
        return false;
    }
}

void ZuSimpleWinVoxels::keyPressEvent(QKeyEvent* event) {
    guarded([&] {
        if (varea == nullptr) return;
        // Down goes to the next slice, the same direction as turning the wheel toward the user.
        if (event->key() == Qt::Key_Up)
            fixZ(currentZ() - 1);
        else if (event->key() == Qt::Key_Down)
            fixZ(currentZ() + 1);
    });
}

void ZuSimpleWinVoxels::closeEvent(QCloseEvent* event) {
    // The window decides through closeWinVoxels.
    event->ignore();
    guarded([&] { closeWinVoxels(); });
}

} // namespace zupkg::fund::winv
