/*
 * Swaps the debug printer for a string sink and puts the saved one back.
 */
#include "support/DebugSupport.hpp"

namespace testsupport {

using zupkg::fund::debug::ZuDebug;

QuietDebug::QuietDebug() : saved_(ZuDebug::getPrinter()) {
    ZuDebug::setPrinter(sink_);
}

QuietDebug::~QuietDebug() {
    ZuDebug::setPrinter(saved_);
}

} // namespace testsupport
