/*
 * Carries a top-level window from a menu spec to its disposal. makeFrame creates the menus,
 * connects them, accepts drops and shows the window. Menu picks then reach actionPerformed, which
 * dispatches on the identity of the item pointer, while dropped files come through the event
 * filter to openFile. The window hooks are called by the event handlers and dispose only after
 * addListeners has set windowListening_. Closing ends in dispose, which hides the frame at once
 * and leaves its deletion to the event loop; quitting ends the process instead.
 */
#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QShowEvent>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include "gui/Application.hpp"
#include "gui/FileDialog.hpp"
#include "gui/Placement.hpp"
#include "gui/WindowTitle.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Process.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::fund::sframe {

using debug::ZuDebug;

namespace {
// An F directly followed by File characters; the leading greedy ".*" lets
// the last such F of the menu spec win.
constexpr const char* kFileMenuPattern = ".*F([osp\\-cq]+)[A-Z]*.*";
// Only whether this matches matters; the captured H itself is not used.
constexpr const char* kHelpMenuPattern = ".*(H)[A-Z]*.*";

// Base-class argument of the constructors: the checks must come before the
// toolkit's own window is made.
QWidget* topLevelOnGuiThread() {
    ZuSimpleFrame::prepareGui();
    return nullptr;
}

bool has(const std::string& group, char c) {
    return group.find(c) != std::string::npos;
}
} // namespace

// The application must exist before the other two checks, which ask about its type and its thread.
// Each failed check throws, so a frame's construction stops there.
void ZuSimpleFrame::prepareGui() {
    gui::ensureApplication();
    // A console application object cannot hold windows; the toolkit would abort.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw jsem::UnsupportedOperation("Windows need a GUI application object");
    if (!gui::onGuiThread())
        throw jsem::UnsupportedOperation("Windows are made on the GUI thread; post the work there");
}

ZuSimpleFrame::ZuSimpleFrame() : ZuSimpleFrame(std::string()) {}

ZuSimpleFrame::ZuSimpleFrame(const std::string& title) : QMainWindow(topLevelOnGuiThread()) {
    gui::setWindowTitle(this, title);
}

ZuSimpleFrame::~ZuSimpleFrame() {
    // The help window belongs to this frame.
    if (helpFrame) helpFrame->dispose();
}

std::string ZuSimpleFrame::title() const {
    return windowTitle().toStdString();
}

void ZuSimpleFrame::dispose() {
    // Set before hide and windowClosed run, so a nested call from either returns here and the
    // frame is reported closed and scheduled for deletion once.
    if (disposed_) return;
    disposed_ = true;
    hide();
    if (windowListening_) {
        // This event lives on the stack, so windowClosed must not keep the pointer.
        QEvent closed(QEvent::Close);
        windowClosed(&closed);
    }
    deleteLater();
}

// Tells whether dispose has run, not whether the window can be seen: a hidden or minimized frame
// still counts as displayable.
bool ZuSimpleFrame::isDisplayable() const {
    return !disposed_;
}

void ZuSimpleFrame::toFront() {
    raise();
    activateWindow();
}

// Gives the first captured group, or no value both for an absent spec and for one that does not
// match; the menu builders take either as "no such menu". With "Fo-qH" the file pattern yields
// "o-q" and the help pattern "H".
std::optional<std::string> ZuSimpleFrame::menuSpecGroup(const MenuSpec& menuSpec, const char* pattern) {
    if (!menuSpec) return std::nullopt;
    auto regex = jsem::Regex::compile(pattern);
    jsem::Match match;
    if (!regex->find(*menuSpec, 0, match)) return std::nullopt;
    return std::string(match.group(*menuSpec, 1));
}

// The menu owns the item. The caller has to store the returned pointer, since addListeners
// connects stored items and actionPerformed recognises them by comparison.
QAction* ZuSimpleFrame::newMenuItem(QMenu* menu, const char* label, Qt::Key key) {
    QAction* item = menu->addAction(QString::fromLatin1(label));
    item->setShortcut(QKeySequence(Qt::CTRL | key));
    return item;
}

// Tests for each character once, so repeats add nothing: "Fqcoo" gives open, close, quit. A
// character that is missing leaves its item pointer as it was.
QMenu* ZuSimpleFrame::createFileMenu(const MenuSpec& menuSpec) {
    auto group = menuSpecGroup(menuSpec, kFileMenuPattern);
    if (!group) return nullptr;
    auto* menu = new QMenu(QStringLiteral("file"), this);
    // The items keep this order whatever the order of the characters.
    if (has(*group, 'o')) openMI = newMenuItem(menu, "open", Qt::Key_O);
    if (has(*group, 's')) saveMI = newMenuItem(menu, "save", Qt::Key_S);
    if (has(*group, 'p')) printMI = newMenuItem(menu, "print", Qt::Key_P);
    if (has(*group, '-')) menu->addSeparator();
    if (has(*group, 'c')) closeMI = newMenuItem(menu, "close", Qt::Key_C);
    if (has(*group, 'q')) quitMI = newMenuItem(menu, "quit", Qt::Key_Delete);
    return menu;
}

QMenu* ZuSimpleFrame::createHelpMenu(const MenuSpec& menuSpec) {
    if (!menuSpecGroup(menuSpec, kHelpMenuPattern)) return nullptr;
    auto* menu = new QMenu(QStringLiteral("help"), this);
    helpMI = newMenuItem(menu, "help", Qt::Key_Help);
    return menu;
}

void ZuSimpleFrame::setMenusToMenuBar(std::initializer_list<QMenu*> menus) {
    auto* bar = new QMenuBar(this);
    // List order is the order on the bar; a null entry is a menu the spec did not ask for.
    for (QMenu* menu : menus) {
        if (menu != nullptr) bar->addMenu(menu);
    }
    // The window takes the new bar and deletes the old one; the menus belong
    // to the frame and stay.
    setMenuBar(bar);
}

// Each call adds a further connection, so listening twice to one item would run its action twice
// per pick.
void ZuSimpleFrame::listenTo(QAction* item) {
    connect(item, &QAction::triggered, this, [this, item] { actionPerformed(item); });
}

void ZuSimpleFrame::listenTo(QAbstractButton* button) {
    connect(button, &QAbstractButton::clicked, this, [this, button] { actionPerformed(button); });
}

// Call this after the menus are built, because items created later would stay unconnected, and
// once per frame, because the connections add up.
void ZuSimpleFrame::addListeners() {
    for (QAction* item : {openMI, saveMI, printMI, helpMI, closeMI, quitMI}) {
        if (item != nullptr) listenTo(item);
    }
    windowListening_ = true;
}

void ZuSimpleFrame::makeFrame(const MenuSpec& menuSpec) {
    QMenu* file = createFileMenu(menuSpec);
    QMenu* help = createHelpMenu(menuSpec);
    setMenusToMenuBar({file, help});
    // Listening starts before the window is shown; otherwise the first show event would pass
    // without windowOpened being called.
    addListeners();
    initDropTarget(this);
    setVisibility();
    adjustSize();
}

void ZuSimpleFrame::actionPerformed(QObject* source) {
    // Items that were not created are null, so a null source would otherwise match one of them.
    if (source == nullptr) return;
    if (source == openMI) {
        auto path = obtainPath(title() + ", file load", 0);
        if (path) openFile((*path)[0], (*path)[1]);
    } else if (source == saveMI) {
        auto path = obtainPath(title() + ", file save", 1);
        if (path) saveFile((*path)[0], (*path)[1]);
    } else if (source == printMI) {
        printFrame();
    } else if (source == closeMI) {
        closeFrame();
    } else if (source == quitMI) {
        quitFrame();
    } else if (source == helpMI) {
        showHelp();
    }
}

// Mode 0 asks for a file to load, 1 for one to save; a cancelled dialog gives no value. The
// directory part ends in one slash: "/tmp/a.pgm" splits into "/tmp/" and "a.pgm", "a.pgm" into
// "./" and "a.pgm", and for "/a.pgm" the root "/" is not doubled.
std::optional<ZuSimpleFrame::PathPair> ZuSimpleFrame::obtainPath(const std::string& title, int32_t mode) {
    if (mode != 0 && mode != 1)
        throw jsem::InvalidArgument("illegal file dialog mode: " + std::to_string(mode));
    auto chosen = gui::chooseFile(this, title, mode == 1);
    if (!chosen) return std::nullopt;
    QFileInfo info(QString::fromStdString(*chosen));
    std::string directory = info.path().toStdString();
    if (directory.empty() || directory.back() != '/') directory += '/';
    return PathPair{directory, info.fileName().toStdString()};
}

// The directory has a trailing slash when it comes from obtainPath, but from drop it is as
// QFileInfo gives it, such as "/tmp".
void ZuSimpleFrame::openFile(const std::string& directory, const std::string& name) {
    ZuDebug::println("ZuSimpleFrame: " + directory + io::ZuIOMacro::FSEP + name);
}

void ZuSimpleFrame::saveFile(const std::string& directory, const std::string& name) {
    ZuDebug::println("ZuSimpleFrame: " + directory + io::ZuIOMacro::FSEP + name);
}

void ZuSimpleFrame::printFrame() {
    printWidget(*this);
}

void ZuSimpleFrame::printWidget(QWidget& widget) {
    QPrinter printer;
    printer.setDocName(widget.windowTitle());
    QPrintDialog dialog(&printer, &widget);
    dialog.setObjectName(QStringLiteral("zuPrintDialog"));
    // Cancelling is reported in the same way as a printer that cannot be started; neither throws,
    // and nothing is printed.
    if (dialog.exec() != QDialog::Accepted) {
        ZuDebug::treatException(jsem::Failure("Cannot get PrintJob"));
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        ZuDebug::treatException(jsem::Failure("Cannot get Graphics"));
        return;
    }
    // Everything is drawn on the one page that begin opened, as no further page is started.
    widget.render(&painter);
    // Ending the painter ends the job.
    painter.end();
}

void ZuSimpleFrame::closeFrame() {
    if (helpFrame) {
        helpFrame->dispose();
        // Cleared because the destructor runs later, from the event loop, and would otherwise turn
        // to this window again.
        helpFrame = nullptr;
    }
    dispose();
}

// Ends the process for all windows, without going through closeFrame or dispose.
void ZuSimpleFrame::quitFrame() {
    jsem::exitProcess(0);
}

void ZuSimpleFrame::setHelpTitleMessage(const std::string& title, const std::string& message) {
    helpFrameTitle = title;
    helpMessage = message;
}

// The fields are passed as references to themselves; assigning a string to itself leaves it
// unchanged.
void ZuSimpleFrame::showHelp() {
    showHelp(helpFrameTitle, helpMessage);
}

// With a help window open, the new title and message are only stored; they appear when help is
// next asked for after that window has been disposed. The open window leaves the minimized state
// before toFront, since raising alone would not restore it.
void ZuSimpleFrame::showHelp(const std::string& title, const std::string& message) {
    helpFrameTitle = title;
    helpMessage = message;
    if (helpFrame && helpFrame->isDisplayable()) {
        // The open window keeps its title and text.
        helpFrame->setWindowState(Qt::WindowNoState);
        helpFrame->toFront();
        return;
    }
    helpFrame = debug::ZuTextAreaFrame::create(title, message, "Fc");
    gui::placeRelativeTo(helpFrame, this);
}

void ZuSimpleFrame::setVisibility() {
    setVisibility(sizeHint());
}

void ZuSimpleFrame::setVisibility(QSize size) {
    setVisibility(size, std::nullopt, true, true);
}

void ZuSimpleFrame::setVisibility(std::optional<QSize> size, bool enabled, bool visible) {
    setVisibility(size, std::nullopt, enabled, visible);
}

// The other overloads end here. A missing size or location keeps the current one, and both are
// applied before the window is shown, so that it does not appear first and then jump.
void ZuSimpleFrame::setVisibility(std::optional<QSize> size, std::optional<QPoint> location, bool enabled,
                                  bool visible) {
    if (size) resize(*size);
    if (location) move(*location);
    setEnabled(enabled);
    setVisible(visible);
}

// The layout is installed first, so the panel owns it and each added component becomes the panel's
// child. The panel itself has no parent: the caller must place it in a window or delete it.
QWidget* ZuSimpleFrame::newLayouttedPanel(QLayout* layout, std::initializer_list<QWidget*> components) {
    auto* panel = new QWidget();
    panel->setLayout(layout);
    for (QWidget* component : components)
        layout->addWidget(component);
    return panel;
}

// There is one drop target at a time. After a second call the earlier component still has the
// filter, but eventFilter lets its events through untouched.
void ZuSimpleFrame::initDropTarget(QWidget* component) {
    if (component == nullptr) throw jsem::NullReference("initDropTarget needs a component");
    component->setAcceptDrops(true);
    component->installEventFilter(this);
    dropTarget = component;
}

// The event type decides which cast is valid. True means the event is used up, so the target's own
// handlers do not see it.
bool ZuSimpleFrame::dispatchDrag(QEvent* event) {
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
        drop(static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

bool ZuSimpleFrame::eventFilter(QObject* watched, QEvent* event) {
    // The null test matters because a null watched object would equal an empty dropTarget.
    if (watched != nullptr && watched == dropTarget.data() && dispatchDrag(event)) return true;
    return QMainWindow::eventFilter(watched, event);
}

void ZuSimpleFrame::dragEnter(QDragEnterEvent* event) {
    // Without this acceptance Qt would not deliver the drop.
    event->acceptProposedAction();
}

void ZuSimpleFrame::dragExit(QDragLeaveEvent*) {}
void ZuSimpleFrame::dragOver(QDragMoveEvent*) {}
void ZuSimpleFrame::dropActionChanged(QDragMoveEvent*) {}

void ZuSimpleFrame::drop(QDropEvent* event) {
    const Qt::DropAction action = event->dropAction();
    // A link action, for example, is refused before the data is looked at.
    if (action != Qt::CopyAction && action != Qt::MoveAction) {
        event->ignore();
        return;
    }
    // Files are opened one by one while the list is checked. With three items of which the second
    // is a web address, the first is opened, the third is not reached and the drop is refused.
    // Failures are caught here because exceptions must not travel through Qt's event delivery.
    try {
        const QMimeData* data = event->mimeData();
        if (data == nullptr || !data->hasUrls())
            throw jsem::TypeMismatch("The dropped data is not a list of files");
        const QList<QUrl> urls = data->urls();
        for (qsizetype i = 0; i < urls.size(); ++i) {
            const QUrl& url = urls[i];
            if (!url.isLocalFile())
                throw jsem::TypeMismatch("The dropped item is not a file: " + url.toString().toStdString());
            QFileInfo info(url.toLocalFile());
            openFile(info.path().toStdString(), info.fileName().toStdString());
        }
        event->acceptProposedAction();
    } catch (const std::exception& failure) {
        // What openFile did for the earlier files stays done.
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        ZuDebug::handleException(failure);
    }
}

void ZuSimpleFrame::windowActivated(QEvent*) {}
void ZuSimpleFrame::windowClosed(QEvent*) {}
void ZuSimpleFrame::windowDeactivated(QEvent*) {}
void ZuSimpleFrame::windowDeiconified(QEvent*) {}
void ZuSimpleFrame::windowIconified(QEvent*) {}
void ZuSimpleFrame::windowOpened(QEvent*) {}

void ZuSimpleFrame::windowClosing(QEvent*) {
    closeFrame();
}

void ZuSimpleFrame::closeEvent(QCloseEvent* event) {
    // The frame decides through closeFrame; the toolkit never hides it on
    // its own, and disposing does not come back here.
    event->ignore();
    // Before addListeners has run, a close request is refused and nothing else happens.
    if (windowListening_ && !disposed_) windowClosing(event);
}

void ZuSimpleFrame::changeEvent(QEvent* event) {
    if (windowListening_) {
        if (event->type() == QEvent::WindowStateChange) {
            // Comparing the old and new minimized bits singles out real transitions: going from
            // normal to maximized calls neither hook, while going from minimized to normal calls
            // windowDeiconified.
            const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
            const bool is = windowState() & Qt::WindowMinimized;
            if (is && !was) windowIconified(event);
            if (was && !is) windowDeiconified(event);
        } else if (event->type() == QEvent::ActivationChange) {
            if (isActiveWindow())
                windowActivated(event);
            else
                windowDeactivated(event);
        }
    }
    // The base class gets the event whether or not the hooks are active.
    QMainWindow::changeEvent(event);
}

void ZuSimpleFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Hiding and showing again brings more show events, so opened_ limits windowOpened to the
    // first. A show before addListeners does not use that up.
    if (windowListening_ && !opened_) {
        opened_ = true;
        windowOpened(event);
    }
}

} // namespace zupkg::fund::sframe
