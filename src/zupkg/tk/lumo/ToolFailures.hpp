// The boundary of the tool windows' event handlers: Qt's event loop must not
// see an exception, so a failure of a button, field or menu item goes to the
// debug convention there and the program goes on.
#pragma once

#include <exception>
#include <iostream>

#include "zupkg/fund/debug/ZuDebug.hpp"

namespace zupkg::tk::lumo {

template <class F> void reportingFailures(F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        try {
            fund::debug::ZuDebug::treatException(e);
        } catch (const std::exception& again) {
            // A debug mode that rethrows still stops here, short of the event loop.
            std::cerr << again.what() << std::endl;
        }
    }
}

} // namespace zupkg::tk::lumo
