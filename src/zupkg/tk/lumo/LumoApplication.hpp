// The viewer program's application object: a failure that escapes an event
// handler is handed to the debug convention here, so that none crosses the
// toolkit's event loop (which would end the process).
#pragma once

#include <QApplication>

namespace zupkg::tk::lumo {

class LumoApplication : public QApplication {
public:
    LumoApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace zupkg::tk::lumo
