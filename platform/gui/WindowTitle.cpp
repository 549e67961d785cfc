#include "gui/WindowTitle.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gui {

namespace {

// Empties the X name properties that Qt fills with the application's name.
void emptyX11Name(QWidget* window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr) return;
    Display* d = x11->display();
    const Window id = static_cast<Window>(window->winId());
    const unsigned char* none = reinterpret_cast<const unsigned char*>("");
    XChangeProperty(d, id, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, none, 0);
    XChangeProperty(d, id, XA_WM_NAME, XA_STRING, 8, PropModeReplace, none, 0);
    XFlush(d);
}

// Qt writes the name while it shows the native window, after the widget's
// show event, so the empty name is written once that show is through, after
// each show; a title set later is left as Qt writes it.
class EmptyTitleKeeper : public QObject {
public:
    explicit EmptyTitleKeeper(QWidget* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (window_->isVisible() && window_->windowTitle().isEmpty()) emptyX11Name(window_);
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void setWindowTitle(QWidget* window, const std::string& title) {
    window->setWindowTitle(QString::fromStdString(title));
    constexpr const char* kept = "zuEmptyTitleKept";
    if (!title.empty() || window->property(kept).toBool()) return;
    window->setProperty(kept, true);
    // Parent-owned: the keeper lives as long as the window.
    window->installEventFilter(new EmptyTitleKeeper(window));
    if (window->isVisible()) emptyX11Name(window);
}

} // namespace gui
