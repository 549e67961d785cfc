// The program's entry point.
#include <QApplication>
#include <QWidget>

#include <string>
#include <vector>

#include "scene/Canvas3D.hpp"
#include "vistra/vistra.hpp"

int main(int argc, char** argv) {
    // The application object is made later, from a fixed program name, so
    // Qt never takes options of its own out of these.
    std::vector<std::string> args(argv + 1, argv + argc);
    scene::GraphicsConfiguration::installDefaultFormat();
    vistra::main(args);
    // Without a window on screen (help, another sample number, a failure
    // printed to standard error) there is nothing to wait for.
    if (QCoreApplication::instance() == nullptr) return 0;
    bool shown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown = shown || w->isVisible();
    if (!shown) return 0;
    return QApplication::exec();
}
