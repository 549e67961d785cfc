// The program's entry point.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "gui/Application.hpp"
#include "jsem/Process.hpp"
#include "scene/Canvas3D.hpp"
#include "vistra/vistra.hpp"

namespace {
bool anyWindowShown() {
    if (QCoreApplication::instance() == nullptr) return false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

// The toolkit's text windows hide themselves instead of taking a close, so
// Qt never sees its last window close: once nothing is left on screen, the
// program has nothing more to wait for.
class LastWindowWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            QTimer::singleShot(0, [] {
                if (!anyWindowShown()) QCoreApplication::exit(0);
            });
        return false;
    }
};
} // namespace

int main(int argc, char** argv) {
    // The application object is made later, from a fixed program name, so
    // Qt never takes options of its own out of these.
    std::vector<std::string> args(argv + 1, argv + argc);
    scene::GraphicsConfiguration::installDefaultFormat();
    vistra::main(args);
    // Without a window on screen (help, another sample number, a failure
    // printed to standard error) there is nothing to wait for.
    int status = 0;
    if (anyWindowShown()) {
        LastWindowWatcher watcher;
        qApp->installEventFilter(&watcher);
        status = gui::runEventLoop();
        qApp->removeEventFilter(&watcher);
    }
    // The windows and the renderer are torn down with the process, not by
    // static destructors that run in no useful order.
    jsem::exitProcess(status);
}
