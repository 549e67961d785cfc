/*
 * Catches what event handlers throw before it can unwind into Qt's event loop, which does not
 * support exceptions passing through it. The failure is reported and the event counts as not
 * handled.
 */
#include "zupkg/tk/lumo/LumoApplication.hpp"

#include <exception>
#include <iostream>

#include "zupkg/fund/debug/ZuDebug.hpp"

namespace zupkg::tk::lumo {

bool LumoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        try {
            fund::debug::ZuDebug::treatException(e);
        } catch (const std::exception& again) {
            // A debug mode that rethrows still stops here.
            std::cerr << again.what() << std::endl;
        }
    } catch (...) {
        std::cerr << "An unknown failure reached the event loop" << std::endl;
    }
    return false;
}

} // namespace zupkg::tk::lumo
