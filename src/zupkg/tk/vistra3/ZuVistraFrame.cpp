/*
 * Builds a window from a scene area and a motion panel, and turns menu items, panel controls and
 * dropped files into work on that area. Menu and panel signals pass through guarded, which keeps
 * standard exceptions out of Qt, to actionPerformed, which tells the commands apart by the address
 * of the sender. Drag and drop events meant for the area are taken by eventFilter, and dropped
 * paths end in processInputFile, which opens further windows. Synchronised windows share one panel
 * and a list of open windows; releaseSharedPanel must take a window off both before its children
 * are destroyed, or the panel would die with its host. A process-wide count, raised by the
 * constructor and lowered by the destructor, ends the application at zero.
 */
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "gui/Application.hpp"
#include "gui/FileDialog.hpp"
#include "gui/WindowTitle.hpp"
#include "jsem/Decode.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/tk/vistra3/HelpVSF.hpp"
#include "zupkg/tk/vistra3/ZuAreaMotions.hpp"
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"
#include "zupkg/tk/vistra3/ZuVSController.hpp"
#include "zupkg/tk/vistra3/ZuVSException.hpp"

namespace zupkg::tk::vistra3 {

using fund::debug::ZuDebug;

namespace {
// Converts the degrees typed in the panel to the radians kept in rotRes.
constexpr double kPi = 3.141592653589793;

// The open synchronised windows, oldest first: the shared panel lives in the
// newest of them.
std::vector<ZuVistraFrame*>& synchronisedWindows() {
    // The pointers own nothing: a window enters itself in its constructor and is removed by
    // releaseSharedPanel, so none is left dangling.
    static std::vector<ZuVistraFrame*> windows;
    return windows;
}

// Takes a drag or drop as a copy or a move, whichever the source offers;
// anything else is refused.
bool acceptForCopyOrMove(QDropEvent* event) {
    // A proposed copy or move is kept. For another proposal, such as a link, copy is tried before
    // move among the actions the source allows.
    Qt::DropAction action = event->proposedAction();
    if (action != Qt::CopyAction && action != Qt::MoveAction) {
        if (event->possibleActions() & Qt::CopyAction)
            action = Qt::CopyAction;
        else if (event->possibleActions() & Qt::MoveAction)
            action = Qt::MoveAction;
        else {
            event->ignore();
            return false;
        }
    }
    event->setDropAction(action);
    event->accept();
    return true;
}
} // namespace

ZuVistraFrame* ZuVistraFrame::create(const Text& title, int32_t width, int32_t height, bool synchronised) {
    // Qt needs the application object before the first widget is constructed, so this comes before
    // anything else.
    gui::ensureApplication();
    if (!gui::onGuiThread())
        throw jsem::UnsupportedOperation("a display window is made on the GUI thread only");
    // The caller only borrows the pointer: closing the window deletes it, and the pointer must not
    // be used after that.
    return new ZuVistraFrame(title, width, height, synchronised);
}
ZuVistraFrame* ZuVistraFrame::create(const Text& title, bool synchronised) {
    return create(title, 400, 400, synchronised);
}
ZuVistraFrame* ZuVistraFrame::create(const Text& title, int32_t width, int32_t height) {
    return create(title, width, height, false);
}
ZuVistraFrame* ZuVistraFrame::create(const Text& title) {
    return create(title, false);
}
ZuVistraFrame* ZuVistraFrame::create() {
    return create(std::string());
}

ZuVSController* ZuVistraFrame::sharedController() {
    // Made once and without a parent; each synchronised window then takes it into its own layout.
    // There is no lock, so calls belong on the GUI thread.
    if (syncedCont == nullptr) {
        gui::ensureApplication();
        // Lives as long as the process; windows only borrow it.
        syncedCont = new ZuVSController(ROT_RES_INIT, TRANS_RES_INIT);
        syncedCont->hide();
    }
    return syncedCont;
}

ZuVistraFrame::ZuVistraFrame(const Text& title, int32_t width, int32_t height, bool synchronised)
    : synchronised_(synchronised) {
    // Closing deletes the object, so a window must come from new and never live on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    gui::setWindowTitle(this, title.value_or(""));
    rotRes = ROT_RES_INIT;
    transRes = TRANS_RES_INIT;

    auto* body = new QWidget(this);
    column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    vsarea = new ZuVistraArea(width, height);
    column->addWidget(vsarea, 1);
    setCentralWidget(body);

    // An unsynchronised window gets a panel of its own, which becomes its child through the layout
    // and is deleted with it.
    cont = synchronised ? sharedController() : new ZuVSController(rotRes, transRes);
    // A widget has one parent: the shared panel moves to the newest
    // synchronised window; older ones stay registered on it.
    column->addWidget(cont, 0);
    // The shared panel was hidden explicitly when it was made or parked, and a child hidden that
    // way stays hidden when its window is shown.
    cont->show();
    // Appending keeps the newest window at the back, where releaseSharedPanel looks for the next
    // host.
    if (synchronised) synchronisedWindows().push_back(this);

    auto* fileMenu = menuBar()->addMenu(QStringLiteral("file"));
    openMenuItem = fileMenu->addAction(QStringLiteral("open"));
    openMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    quitMenuItem = fileMenu->addAction(QStringLiteral("quit"));
    quitMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    auto* shotMenu = menuBar()->addMenu(QStringLiteral("sshot"));
    shotMenuItem = shotMenu->addAction(QStringLiteral("screen shot"));
    shotMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    shotByMotionMenuItem = shotMenu->addAction(QString());
    shotByMotionMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // The label is built from the process-wide flag, so a window opened while the flag is on
    // starts with "on".
    relabelShotByMotionItem();
    shotByActionMenuItem = shotMenu->addAction(QStringLiteral("sshotByAction"));
    shotByActionMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    auto* helpMenu = menuBar()->addMenu(QStringLiteral("help"));
    helpMenuItem = helpMenu->addAction(QStringLiteral("help"));
    // Keyboards without a Help key have F1.
    helpMenuItem->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Help), QKeySequence(QKeySequence::HelpContents)});
    for (QAction* item :
         {openMenuItem, quitMenuItem, shotMenuItem, shotByMotionMenuItem, shotByActionMenuItem, helpMenuItem})
        connect(item, &QAction::triggered, this, [this, item] { guarded(item); });

    vsarea->setAcceptDrops(true);
    // The filter sees the area's events before the area does, so drops are handled here without
    // the area knowing about windows.
    vsarea->installEventFilter(this);

    listenTo(cont);

    adjustSize();
    // adjustSize limits a top-level window to a part of the screen; this second step sets the full
    // size hint, so that a large area keeps its requested size.
    resize(sizeHint());
    show();
    // Counted last: if the constructor throws earlier, the destructor does not run and the count
    // still balances.
    ++numOfWindows;
}

// Also covers a window deleted without being closed. The shared panel has to leave here, because
// the base destructor deletes the children that remain. The application may already be gone at
// this point, hence the test before exit.
ZuVistraFrame::~ZuVistraFrame() {
    releaseSharedPanel();
    if (--numOfWindows == 0 && QCoreApplication::instance() != nullptr) QCoreApplication::exit(0);
}

void ZuVistraFrame::listenTo(ZuVSController* panel) {
    // Qt runs a signal's connections in the order they were made, so the
    // windows of the shared panel move in creation order; a connection ends
    // with its window.
    for (QPushButton* b : panel->motionButtons())
        connect(b, &QPushButton::clicked, this, [this, b] { guarded(b); });
    // A typed step takes effect on Enter, not while it is being edited. With the shared panel each
    // registered window gets the signal and stores the value for itself.
    connect(panel->rotResTF, &QLineEdit::returnPressed, this, [this, panel] { guarded(panel->rotResTF); });
    connect(panel->transResTF, &QLineEdit::returnPressed, this,
            [this, panel] { guarded(panel->transResTF); });
}

void ZuVistraFrame::releaseSharedPanel() {
    auto& windows = synchronisedWindows();
    auto at = std::find(windows.begin(), windows.end(), this);
    // Makes a second call harmless, since both closeEvent and the destructor come here, and leaves
    // the private panel of an unsynchronised window alone.
    if (at == windows.end()) return;
    // Erased before the handover, so that back() below cannot be this window.
    windows.erase(at);
    // Stop listening at once: a closed window never moves again.
    for (QPushButton* b : cont->motionButtons())
        disconnect(b, nullptr, this, nullptr);
    disconnect(cont->rotResTF, nullptr, this, nullptr);
    disconnect(cont->transResTF, nullptr, this, nullptr);
    // The panel must outlive the window that shows it: hand it to the newest
    // open synchronised window, or keep it hidden for the next one.
    if (cont->parentWidget() != nullptr && isAncestorOf(cont)) {
        // Reached only when the panel sits in this window; closing an older window that merely
        // listens leaves the panel where it is.
        if (!windows.empty()) {
            ZuVistraFrame* host = windows.back();
            // Adding the panel to the other layout also changes its parent, which takes it out of
            // this window's children.
            host->column->addWidget(cont, 0);
            cont->show();
        } else {
            cont->hide();
            // Without a parent the panel is not deleted with this window and waits for the next
            // synchronised one.
            cont->setParent(nullptr);
        }
    }
}

void ZuVistraFrame::closeEvent(QCloseEvent* event) {
    // Done at close and not left to the destructor, because Qt deletes the window later and a
    // click in between would still reach it.
    releaseSharedPanel();
    event->accept();
}

void ZuVistraFrame::guarded(QObject* source) {
    try {
        actionPerformed(source);
    } catch (const std::exception& failure) {
        try {
            // Recovers the library's own failure type, which is reported through a wrapper; other
            // exceptions are passed on as they are.
            const jsem::Failure* f = dynamic_cast<const jsem::Failure*>(&failure);
            if (f != nullptr)
                ZuDebug::treatException(fund::debug::ZuExceptionWrapper(*f));
            else
                ZuDebug::treatException(failure);
        } catch (const std::exception& again) {
            // The raising mode of the convention has no caller left here.
            ZuDebug::printReport(again);
        }
    }
}

// Compares the sender with the menu items, then the step fields, then the motion buttons; an
// unknown sender does nothing. Exceptions are left to the caller, which for Qt signals is guarded.
void ZuVistraFrame::actionPerformed(QObject* source) {
    if (source == openMenuItem) {
        const auto path = gui::chooseFile(this, "File", false);
        // A cancelled dialog gives no path and changes nothing.
        if (path) processInputFile(*path);
        return;
    }
    if (source == quitMenuItem) {
        close();
        // Ends the event loop even when other windows are still open.
        gui::quitEventLoop(0);
        return;
    }
    if (source == shotMenuItem) {
        shotImage();
        return;
    }
    if (source == shotByMotionMenuItem) {
        motionの度に保存する = !motionの度に保存する;
        relabelShotByMotionItem();
        return;
    }
    if (source == shotByActionMenuItem) {
        shotByAction(actionCommandLine);
        return;
    }
    if (source == helpMenuItem) {
        displayHelpMsg();
        return;
    }
    if (source == cont->rotResTF) {
        const std::string text = cont->rotResTF->text().toStdString();
        // The field is in degrees: 90 is stored as about 1.5708. Text that does not parse throws
        // before the assignment, so the old step stays.
        rotRes = jsem::parseDoubleOrThrow(text) * kPi / 180.0;
        return;
    }
    if (source == cont->transResTF) {
        const std::string text = cont->transResTF->text().toStdString();
        transRes = jsem::parseDoubleOrThrow(text);
        return;
    }
    // The arithmetic below relies on the order of the buttons: three axes forward, then three
    // backward, first for rotation and then for translation. Index 10 gives axis 1, no rotation
    // and, as 10 / 3 = 3 is odd, backward; with the initial translation step of 0.2 the step is
    // -0.2.
    const auto buttons = cont->motionButtons();
    const auto at = std::find(buttons.begin(), buttons.end(), source);
    if (at == buttons.end()) return;
    const size_t index = static_cast<size_t>(at - buttons.begin());
    const bool objects = cont->tObject_fViewPlatform;
    const size_t axis = index % 3;
    const bool rotation = index < 6;
    const bool forward = (index / 3) % 2 == 0;
    const double step = (rotation ? rotRes : transRes) * (forward ? 1.0 : -1.0);
    // The direction is carried by the sign of step alone, so the motion index needs only target,
    // kind and axis.
    ZuAreaMotions::apply(*vsarea, ZuAreaMotions::indexOf(!objects, !rotation, static_cast<int32_t>(axis)),
                         step);
    // Comes after the motion, so that a shot shows the scene as moved.
    shotByMotionButton();
}

void ZuVistraFrame::relabelShotByMotionItem() {
    shotByMotionMenuItem->setText(QStringLiteral("sshotByMotionButton:") +
                                  (motionの度に保存する ? QStringLiteral("on") : QStringLiteral("off")));
}

// --- scene building ---

void ZuVistraFrame::addBoundingBox(const fund::bbox::ZuBBox3d& box, const Color& colour) {
    vsarea->addBoundingBox(box, colour);
}
void ZuVistraFrame::addBox(double x, double y, double z, double sx, double sy, double sz, int32_t order,
                           double ax, double ay, double az, const Color& colour) {
    vsarea->addBox(x, y, z, sx, sy, sz, order, ax, ay, az, colour);
}
void ZuVistraFrame::addColorCube(double x, double y, double z, double scale) {
    vsarea->addColorCube(x, y, z, scale);
}
void ZuVistraFrame::addCylinder(double x0, double y0, double z0, double x1, double y1, double z1,
                                double radius, const Color& colour) {
    vsarea->addCylinder(x0, y0, z0, x1, y1, z1, radius, colour);
}
void ZuVistraFrame::addLight(const std::shared_ptr<scene::Light>& light) {
    vsarea->addLight(light);
}
void ZuVistraFrame::addLine(double x0, double y0, double z0, double x1, double y1, double z1,
                            const Color& colour) {
    vsarea->addLine(x0, y0, z0, x1, y1, z1, colour);
}
void ZuVistraFrame::addPoint(double x, double y, double z, const Color& colour) {
    vsarea->addPoint(x, y, z, colour);
}
void ZuVistraFrame::addPoints(const std::vector<float>& coordinates, const Color& colour) {
    vsarea->addPoints(coordinates, colour);
}
void ZuVistraFrame::addSphere(double x, double y, double z, double radius, const Color& colour) {
    vsarea->addSphere(x, y, z, radius, colour);
}
void ZuVistraFrame::addText2D(double x, double y, double z, int32_t order, double ax, double ay, double az,
                              const std::string& text, const Color& colour, const std::string& font,
                              int32_t size, int32_t style) {
    vsarea->addText2D(x, y, z, order, ax, ay, az, text, colour, font, size, style);
}
void ZuVistraFrame::addTextureTriangle(double x0, double y0, double z0, double x1, double y1, double z1,
                                       double x2, double y2, double z2, const Text& texture, int32_t xt0,
                                       int32_t yt0, int32_t xt1, int32_t yt1, int32_t xt2, int32_t yt2) {
    vsarea->addTextureTriangle(x0, y0, z0, x1, y1, z1, x2, y2, z2, texture, xt0, yt0, xt1, yt1, xt2, yt2);
}
void ZuVistraFrame::addTriangle(double x0, double y0, double z0, double x1, double y1, double z1, double x2,
                                double y2, double z2, const Color& colour) {
    vsarea->addTriangle(x0, y0, z0, x1, y1, z1, x2, y2, z2, colour);
}

void ZuVistraFrame::display() {
    vsarea->display();
}
void ZuVistraFrame::display(bool fit) {
    vsarea->display(fit);
}
std::shared_ptr<scene::Background> ZuVistraFrame::getBackgroundVS() {
    return vsarea->getBackgroundVS();
}
void ZuVistraFrame::setBackgroundVS(const std::shared_ptr<scene::Background>& background) {
    vsarea->setBackgroundVS(background);
}
void ZuVistraFrame::setBasePath(const Text& path) {
    vsarea->setBasePath(path);
}
void ZuVistraFrame::setDisplayAdjustmentFlag(bool flag) {
    vsarea->setDisplayAdjustmentFlag(flag);
}
// The rotation step is taken in radians, unlike the panel's field, which is read in degrees.
void ZuVistraFrame::setMotionParameters(double rot, double trans) {
    rotRes = rot;
    transRes = trans;
}
void ZuVistraFrame::setAction(const Text& line) {
    // Only stored here; the line is parsed when shotByAction runs, so a mistake in it shows up
    // then.
    actionCommandLine = line;
}
void ZuVistraFrame::setShotDirFileName(const Text& directory, const Text& prefix) {
    // With both values set, shotImage asks for no file name; if either is missing, it opens its
    // dialog. The shot counter is not reset: after shots 0 and 1 the next file ends in
    // "-00002.bmp", whatever the new prefix.
    dirName = directory;
    fileName = prefix;
}

// --- files, help, screenshots ---

void ZuVistraFrame::processInputFile(const std::string& path) {
    try {
        // The new window owns itself, so the pointer is not kept or deleted here.
        ZuVistraFrame* window = ZuCsvIO::readVistraFrame(path);
        if (window == nullptr) throw ZuVSException("シーンファイルにウインドウがありません: " + path);
        window->display();
    } catch (const std::exception& failure) {
        ZuDebug::treatException(failure);
    }
}

void ZuVistraFrame::displayHelpMsg() {
    fund::debug::ZuTextAreaFrame::create("VS", HelpVSF::message(0, ""), std::string("Fc"));
}

void ZuVistraFrame::shotByMotionButton() {
    // Another window may have switched the shared flag since this label was set, so each motion
    // brings the label up to date, even when no shot follows.
    relabelShotByMotionItem();
    if (motionの度に保存する) shotImage();
}

// --- dropped files ---

bool ZuVistraFrame::eventFilter(QObject* watched, QEvent* event) {
    // Only the area's events are of interest. Returning true for the four drag types keeps them
    // from the area's own handlers.
    if (watched != vsarea) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
        dragEnter(static_cast<QDragEnterEvent*>(event));
        return true;
    case QEvent::DragMove:
        dragOver(static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::DragLeave:
        dragExit(static_cast<QDragLeaveEvent*>(event));
        return true;
    case QEvent::Drop:
        // Qt calls this filter directly, without guarded in between, so exceptions have to end
        // here.
        try {
            drop(static_cast<QDropEvent*>(event));
        } catch (const std::exception& failure) {
            ZuDebug::printReport(failure);
        }
        return true;
    default:
        return QMainWindow::eventFilter(watched, event);
    }
}

void ZuVistraFrame::dragEnter(QDragEnterEvent* event) {
    // Qt sends the moves and the drop that follow only if the enter event was accepted.
    acceptForCopyOrMove(event);
}
void ZuVistraFrame::dragOver(QDragMoveEvent* event) {
    // Answered again on each move, since the proposed action can change during the drag, for
    // example with a modifier key.
    acceptForCopyOrMove(event);
}
// Accepting a drag stores nothing, so there is nothing to undo when it leaves.
void ZuVistraFrame::dragExit(QDragLeaveEvent*) {}
void ZuVistraFrame::dropActionChanged(QDragMoveEvent*) {}

// Works in two phases: all paths are collected first, and only then are windows opened. A failure
// while collecting therefore opens none and withdraws the acceptance given at the start.
void ZuVistraFrame::drop(QDropEvent* event) {
    if (!acceptForCopyOrMove(event)) return;
    std::vector<std::string> paths;
    try {
        const QMimeData* data = event->mimeData();
        if (data == nullptr || !data->hasUrls()) throw jsem::IOError("the dropped data holds no file list");
        for (const QUrl& url : data->urls()) {
            // Links to remote places are skipped without a report: a local file dropped together
            // with a web address opens one window, and a web address alone opens none.
            if (!url.isLocalFile()) continue;
            paths.push_back(QFileInfo(url.toLocalFile()).absoluteFilePath().toStdString());
        }
    } catch (const std::exception& failure) {
        event->ignore();
        ZuDebug::handleException(failure);
        return;
    }
    // Outside the try block, so a scene that fails to load does not turn the accepted drop into a
    // refused one.
    for (const std::string& path : paths)
        processInputFile(path);
}

} // namespace zupkg::tk::vistra3
