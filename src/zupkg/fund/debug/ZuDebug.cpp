/*
 * Carries debug text, failure reports and a console progress bar to their outputs. Text goes
 * through print to a replaceable stream, or is posted to the GUI thread and appended to a text
 * window. The treatException overloads end in one switch on a mode, which prints, wraps, displays
 * or drops the failure. Mode, printer, hook and window are process-wide: one mutex guards the
 * printer and the hook, and the window belongs to the GUI thread.
 */
#include "zupkg/fund/debug/ZuDebug.hpp"

#include <QPointer>

#include <chrono>
#include <mutex>
#include <thread>

#include "gui/Application.hpp"
#include "jsem/Casts.hpp"
#include "jsem/PrintStream.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"

namespace zupkg::fund::debug {

const std::string ZuDebug::LSEP = "\n";

namespace {
// Plain process-wide values, as the convention has them: no lock is taken
// for the mode; the printer is swapped under a small lock only so that a
// reader never sees a half-written shared pointer.
int32_t mode = ZuDebug::ET_PRINTING_STACK_TRACE;
std::mutex printerMutex;
// Tells a printer that was never chosen, which falls back to standard error, from one set to null,
// which silences debug text.
bool printerSet = false;
ZuDebug::Printer printer;
// Must stay declared above debugWindowShowsTreatedFailures, whose initializer stores a hook here;
// globals of one source file are constructed in order of declaration.
ZuDebug::DisplayHook displayHook;

// Bypasses the replaceable printer, so failure reports still come out when debug text is
// redirected or silenced.
void writeStandardError(const std::string& text) {
    auto err = jsem::PrintStream::standardError();
    err->print(text);
    err->flush();
}

// The Debug Window; touched on the GUI thread only.
QPointer<ZuTextAreaFrame> debugWindowFrame;

void appendToDebugWindow(const std::string& text) {
    try {
        // The QPointer turns null when the window object is destroyed; the second test catches one
        // that still exists but can no longer be shown.
        if (!debugWindowFrame || !debugWindowFrame->isDisplayable())
            debugWindowFrame = ZuTextAreaFrame::create("Debug Window", "", "Fc");
        debugWindowFrame->append(text);
    } catch (const std::exception& failure) {
        // Written directly and not handed to treatException, because mode 3 could lead straight
        // back to this window.
        writeStandardError(ZuDebug::reportOf(failure));
    }
}

// Mode 3 goes to the Debug Window once the program has its application
// object; a program without one keeps the report on the debug print stream
// rather than starting a GUI just to show it.
[[maybe_unused]] const bool debugWindowShowsTreatedFailures = [] {
    ZuDebug::setDisplayHook([](const jsem::Failure& failure, const std::string& messageLine) {
        if (!gui::hasApplication()) {
            ZuDebug::print(ZuDebug::reportOf(failure) + messageLine + ZuDebug::LSEP);
            return;
        }
        // The window gets the message alone, while the fallback above prints the whole report with
        // its call frames.
        ZuDebug::printwln(failure.message());
        ZuDebug::printwln(messageLine);
    });
    return true;
}();
} // namespace

ZuDebug::Printer ZuDebug::debugPrinter() {
    std::lock_guard<std::mutex> lock(printerMutex);
    if (!printerSet) {
        printer = jsem::PrintStream::standardError();
        printerSet = true;
    }
    return printer;
}

ZuDebug::Printer ZuDebug::getPrinter() {
    return debugPrinter();
}

void ZuDebug::setPrinter(Printer stream) {
    std::lock_guard<std::mutex> lock(printerMutex);
    printer = std::move(stream);
    printerSet = true;
}

ZuDebug::Printer ZuDebug::print(std::string_view text) {
    // Holds its own shared reference, so a setPrinter on another thread cannot destroy the stream
    // during the write.
    Printer p = debugPrinter();
    if (p) {
        p->print(text);
        p->flush();
    }
    return p;
}

ZuDebug::Printer ZuDebug::println(std::string_view text) {
    // Text and line end are joined first so that they go out in a single print call, with no gap
    // between them for another thread's output.
    std::string line(text);
    line += LSEP;
    return print(line);
}

ZuDebug::Printer ZuDebug::println(const char* text) {
    return println(text != nullptr ? std::string_view(text) : std::string_view("null"));
}

ZuDebug::Printer ZuDebug::println(const std::optional<std::string>& text) {
    return println(text ? std::string_view(*text) : std::string_view("null"));
}

ZuDebug::Printer ZuDebug::println(const std::exception& failure) {
    if (auto f = dynamic_cast<const jsem::Failure*>(&failure)) return println(f->message());
    return println(failure.what());
}

std::string ZuDebug::reportOf(const std::exception& failure) {
    return jsem::asFailure(failure)->stackTraceText();
}

void ZuDebug::printReport(const std::exception& failure) {
    std::string report = reportOf(failure);
    if (report.empty() || report.back() != '\n') report += '\n';
    writeStandardError(report);
}

void ZuDebug::treatException(const std::exception& failure) {
    treatException(failure, std::string(), mode);
}

void ZuDebug::treatException(const std::exception& failure, int32_t m) {
    treatException(failure, std::string(), m);
}

void ZuDebug::treatException(const std::exception& failure, const std::string& message) {
    treatException(failure, message, mode);
}

void ZuDebug::treatException(const std::exception& failure, const std::string& message, int32_t m) {
    switch (m) {
    case ET_PRINTING_STACK_TRACE:
        writeStandardError(reportOf(failure) + message + LSEP);
        return;
    case ET_WRAPPING:
        // Callers must be ready for this call to raise when the mode is ET_WRAPPING.
        throw ZuExceptionWrapper(jsem::asFailure(failure));
    case ET_DISPLAYING_STACK_TRACE: {
        DisplayHook hook;
        {
            // The hook is copied under the lock and called after its release. It may print, and
            // printing takes the same non-recursive mutex, so calling it with the lock held would
            // deadlock.
            std::lock_guard<std::mutex> lock(printerMutex);
            hook = displayHook;
        }
        if (hook)
            hook(*jsem::asFailure(failure), message);
        else
            print(reportOf(failure) + message + LSEP);
        return;
    }
    // ET_NO_OPERATION ends here, and so does any unknown mode, since selectExceptionTreater
    // accepts every value.
    default:
        return;
    }
}

void ZuDebug::handleException(const std::exception& failure) {
    treatException(failure);
}

// The previous mode is returned so that a caller can change it for a while and then put it back.
int32_t ZuDebug::selectExceptionTreater(int32_t m) {
    int32_t previous = mode;
    mode = m;
    return previous;
}

int32_t ZuDebug::exceptionTreater() {
    return mode;
}
int32_t ZuDebug::exceptionTreatingMethod() {
    return mode;
}
int32_t ZuDebug::exceptionTreater(int32_t m) {
    return selectExceptionTreater(m);
}
int32_t ZuDebug::exceptionTreatingMethod(int32_t m) {
    return selectExceptionTreater(m);
}

void ZuDebug::exit() {
    exit(0);
}

void ZuDebug::exit(int32_t status) {
    print("DEBUG EXIT" + LSEP);
    jsem::exitProcess(status);
}

void ZuDebug::beep() {
    gui::beep();
}

void ZuDebug::beep(int32_t count, int64_t intervalMilliseconds) {
    for (int32_t i = 0; i < count; ++i) {
        // Pauses only between beeps: 3 beeps at 200 ms sleep twice, 400 ms in all, and block the
        // calling thread meanwhile.
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMilliseconds));
        gui::beep();
    }
}

void ZuDebug::wait(jsem::Monitor& monitor, int64_t milliseconds) {
    monitor.wait(milliseconds);
}

void ZuDebug::setDisplayHook(DisplayHook hook) {
    std::lock_guard<std::mutex> lock(printerMutex);
    // An empty hook is allowed and sends mode 3 back to the debug print stream.
    displayHook = std::move(hook);
}

void ZuDebug::printw(std::string_view text) {
    try {
        gui::ensureApplication();
        // The lambda owns a copy, because the caller's text may be gone by the time the GUI thread
        // runs it.
        gui::postToGuiThread([copy = std::string(text)] { appendToDebugWindow(copy); });
    } catch (const std::exception& failure) {
        writeStandardError(reportOf(failure));
    }
}

void ZuDebug::printwln(std::string_view text) {
    std::string line(text);
    line += LSEP;
    printw(line);
}

void ZuDebug::printwln(const char* text) {
    printwln(text != nullptr ? std::string_view(text) : std::string_view("null"));
}

// Without this overload a std::string argument would be ambiguous, as it converts equally well to
// string_view and to optional.
void ZuDebug::printwln(const std::string& text) {
    printwln(std::string_view(text));
}

void ZuDebug::printwln(const std::optional<std::string>& text) {
    printwln(text ? std::string_view(*text) : std::string_view("null"));
}

void ZuDebug::printwln(const std::exception& failure) {
    auto f = jsem::asFailure(failure);
    const std::string head = f->toString();
    printwln(head);
    // The trace text starts with the text form and its line end, then has
    // its "\tat " lines (a frame may show the functions inlined into it on
    // lines of their own) before any cause.
    const std::string trace = f->stackTraceText();
    // Steps over the text form and its line end: a head of 10 characters puts the first frame line
    // at 11.
    size_t pos = head.size() + 1;
    // The size test has to come first, because pos can lie beyond the end when there are no frames
    // and compare would then throw. The loop stops at the first line that is not a frame.
    while (pos < trace.size() && trace.compare(pos, 4, "\tat ") == 0) {
        size_t end = trace.find('\n', pos);
        if (end == std::string::npos) end = trace.size();
        printw(trace.substr(pos, end - pos) + LSEP);
        pos = end + 1;
    }
}

ZuTextAreaFrame* ZuDebug::debugWindow() {
    if (debugWindowFrame && debugWindowFrame->isDisplayable()) return debugWindowFrame.data();
    return nullptr;
}

ZuProgressBar::ZuProgressBar(int32_t finishCount_, std::optional<std::string> title)
    : ZuProgressBar(finishCount_, std::move(title), 30) {}

ZuProgressBar::ZuProgressBar(int32_t finishCount_, std::optional<std::string> title, int32_t barLength_)
    : barLength(barLength_), finishCount(finishCount_) {
    std::string head;
    if (title) head += *title + ZuDebug::LSEP;
    head += "\t|";
    // Starting at 1 leaves barLength - 1 dots before the "100%".
    for (int32_t i = 1; i < barLength; ++i)
        head += '.';
    head += "100%" + ZuDebug::LSEP + "\t|";
    ZuDebug::print(head);
}

ZuProgressBar::~ZuProgressBar() {
    if (!finished_) {
        try {
            finish();
        } catch (...) {
            // A bar that cannot end its line must not take the caller down.
        }
    }
}

void ZuProgressBar::markUpTo(int32_t count) {
    int32_t v;
    if (finishCount <= 0) {
        // Nothing to count towards: the bar is complete at once.
        v = barLength;
    } else {
        // Scales count to bar steps and rounds to the nearest. With finishCount 200 and barLength
        // 30, count 50 gives 7.5 + 0.5 = 8, so the points 0 to 8 are passed and nine stars stand.
        // Working in double keeps the product from overflowing 32 bits.
        v = jsem::d2i(static_cast<double>(count) * barLength / finishCount + 0.5);
    }
    std::string stars;
    // The next point only moves forward here, so a lower count than before prints nothing and a
    // jump prints the skipped stars together. Point 0 counts too, which gives a full bar barLength
    // + 1 stars.
    while (nextPassingPoint <= v) {
        stars += '*';
        ++nextPassingPoint;
    }
    if (!stars.empty()) ZuDebug::print(stars);
}

bool ZuProgressBar::inc() {
    ++currCount;
    markUpTo(currCount);
    return true;
}

bool ZuProgressBar::inc(int32_t count) {
    // Takes a position and not a step. Since currCount stays behind, a later inc() prints nothing
    // until its own count passes the stars already shown.
    markUpTo(count);
    return true;
}

void ZuProgressBar::finish() {
    if (finished_) return;
    // Set before the print, so that a print that throws is not tried again by the destructor.
    finished_ = true;
    ZuDebug::print(ZuDebug::LSEP);
}

void ZuProgressBar::print(std::string_view text) {
    ZuDebug::print(text);
}

void ZuProgressBar::println(std::string_view text) {
    ZuDebug::println(text);
}

} // namespace zupkg::fund::debug
