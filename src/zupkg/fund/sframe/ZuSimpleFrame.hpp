// The base top-level window of the toolkit's tools.
//
// A short menu spec ("Fos-cH") chooses the File and Help menus and their
// items; the frame wires the standard actions behind them: a file dialog
// leading to the hooks openFile and saveFile, printing, closing, quitting
// and a help text window. Files dropped onto the frame go to openFile.
//
// A subclass adds its components and then completes the frame with
// makeFrame, which calls the overridable operations, so it runs after
// construction, never inside a constructor. Frames live on the GUI thread
// and own themselves: dispose() hides a frame and deletes it once control is
// back in the event loop, so frames are made on the heap, through newFrame
// or a subclass's own factory.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

class QAbstractButton;
class QAction;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QLayout;
class QMenu;

namespace zupkg::fund::debug {
class ZuTextAreaFrame;
}

namespace zupkg::fund::sframe {

class ZuSimpleFrame : public QMainWindow {
    Q_OBJECT

public:
    // A null spec selects no menu at all.
    using MenuSpec = std::optional<std::string>;
    // The directory (ending with a separator) and the file name a dialog reported.
    using PathPair = std::array<std::string, 2>;

    // Makes the application object when there is none and checks that the
    // caller is on the GUI thread, then makes the frame. A frame made on the
    // wrong thread, or with no display to show it on, is refused with a
    // failure instead of taking the process down.
    template <class F, class... A> static F* newFrame(A&&... args) {
        prepareGui();
        return new F(std::forward<A>(args)...);
    }
    static void prepareGui();

    ZuSimpleFrame();
    explicit ZuSimpleFrame(const std::string& title);
    ~ZuSimpleFrame() override;
    ZuSimpleFrame(const ZuSimpleFrame&) = delete;
    ZuSimpleFrame& operator=(const ZuSimpleFrame&) = delete;

    // The menu actions of the File and Help items; source is the item.
    virtual void actionPerformed(QObject* source);
    virtual void dragEnter(QDragEnterEvent* event);
    virtual void dragExit(QDragLeaveEvent* event);
    virtual void dragOver(QDragMoveEvent* event);
    virtual void drop(QDropEvent* event);
    virtual void dropActionChanged(QDragMoveEvent* event);
    // Asks for a file in a modal dialog: mode 0 an existing file to load, 1
    // a name to save; none when the user cancels. Another mode is an
    // InvalidArgument failure.
    virtual std::optional<PathPair> obtainPath(const std::string& title, int32_t mode);
    // The hooks of File / open (and dropped files) and File / save; the base
    // versions only write a debug line.
    virtual void openFile(const std::string& directory, const std::string& name);
    virtual void saveFile(const std::string& directory, const std::string& name);
    virtual void printFrame();
    // Prints a widget as it is drawn, after the print dialog; a cancelled
    // dialog or a printer that cannot be painted on is reported, not raised.
    static void printWidget(QWidget& widget);
    virtual void setHelpTitleMessage(const std::string& title, const std::string& message);
    virtual void showHelp();
    virtual void showHelp(const std::string& title, const std::string& message);
    virtual void windowActivated(QEvent* event);
    virtual void windowClosed(QEvent* event);
    virtual void windowClosing(QEvent* event);
    virtual void windowDeactivated(QEvent* event);
    virtual void windowDeiconified(QEvent* event);
    virtual void windowIconified(QEvent* event);
    virtual void windowOpened(QEvent* event);

    // A new panel with the layout and the components added in order. The
    // caller puts the panel into a parent, which then owns it.
    static QWidget* newLayouttedPanel(QLayout* layout, std::initializer_list<QWidget*> components);

    std::string title() const;
    // Hides the frame for good and deletes it once control is back in the
    // event loop; a second call does nothing.
    void dispose();
    // False once the frame has been disposed.
    bool isDisplayable() const;
    // Raises the frame above the other windows.
    virtual void toFront();

protected:
    // Registers the frame as listener of its items and of its window events;
    // called once per frame.
    virtual void addListeners();
    virtual void closeFrame();
    virtual QMenu* createFileMenu(const MenuSpec& menuSpec);
    virtual QMenu* createHelpMenu(const MenuSpec& menuSpec);
    virtual void initDropTarget(QWidget* component);
    virtual void makeFrame(const MenuSpec& menuSpec);
    virtual void quitFrame();
    // A new menu bar holding the given menus in order, null ones skipped.
    virtual void setMenusToMenuBar(std::initializer_list<QMenu*> menus);
    virtual void setVisibility();
    virtual void setVisibility(QSize size);
    virtual void setVisibility(std::optional<QSize> size, std::optional<QPoint> location, bool enabled,
                               bool visible);
    virtual void setVisibility(std::optional<QSize> size, bool enabled, bool visible);

    // Makes this frame the action listener of an item or button: its
    // activation calls actionPerformed(item).
    void listenTo(QAction* item);
    void listenTo(QAbstractButton* button);
    // A menu item added to the menu, with the key as its Ctrl shortcut.
    QAction* newMenuItem(QMenu* menu, const char* label, Qt::Key key);
    // Group 1 of the first match of the menu pattern in the menu spec; none for a
    // null spec or no match.
    static std::optional<std::string> menuSpecGroup(const MenuSpec& menuSpec, const char* pattern);
    // Dispatches a drag event of a drop target to the drag operations.
    bool dispatchDrag(QEvent* event);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QAction* openMI = nullptr;
    QAction* saveMI = nullptr;
    QAction* printMI = nullptr;
    QAction* closeMI = nullptr;
    QAction* quitMI = nullptr;
    QAction* helpMI = nullptr;
    QPointer<QWidget> dropTarget;
    // The help window made by showHelp; it may have been closed since.
    QPointer<debug::ZuTextAreaFrame> helpFrame;

private:
    std::string helpMessage;
    std::string helpFrameTitle;
    bool windowListening_ = false;
    bool opened_ = false;
    bool disposed_ = false;
};

} // namespace zupkg::fund::sframe
