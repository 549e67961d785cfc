// Debug-stream helpers for the tests of the toolkit's libraries.
#pragma once

#include <memory>
#include <string>

#include "jsem/PrintStream.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

namespace testsupport {

// Sends the debug print stream (progress bars, progress lines, debug text)
// to a string for the object's lifetime, so tests stay quiet and can read it.
class QuietDebug {
public:
    QuietDebug();
    ~QuietDebug();
    QuietDebug(const QuietDebug&) = delete;
    QuietDebug& operator=(const QuietDebug&) = delete;
    // What was printed so far.
    std::string text() const { return sink_->text(); }

private:
    std::shared_ptr<jsem::StringPrintStream> sink_ = std::make_shared<jsem::StringPrintStream>();
    zupkg::fund::debug::ZuDebug::Printer saved_;
};

} // namespace testsupport
