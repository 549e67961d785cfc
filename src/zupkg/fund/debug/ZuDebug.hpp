// The debug output and failure-treating convention of the toolkit.
//
// Operations that meet a failure either pass it on or hand it to
// treatException, which acts by a process-wide mode: drop it, print its
// report to standard error (the default), raise it wrapped, or show it in the
// "Debug Window". Debug text goes to the debug print stream, standard error
// unless replaced.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Format.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Process.hpp"

namespace zupkg::fund::debug {

class ZuTextAreaFrame;

class ZuDebug {
public:
    ZuDebug() = delete;

    static const std::string LSEP;

    static constexpr int32_t ET_NO_OPERATION = 0;
    static constexpr int32_t ET_PRINTING_STACK_TRACE = 1;
    static constexpr int32_t ET_WRAPPING = 2;
    static constexpr int32_t ET_DISPLAYING_STACK_TRACE = 3;

    using Printer = std::shared_ptr<jsem::PrintStream>;

    // Each writes to the debug print stream and flushes it, and returns the
    // stream; with no stream set they write nothing and return none.
    static Printer print(std::string_view text);
    static Printer println(std::string_view text);
    static Printer println(const std::string& text) { return println(std::string_view(text)); }
    // An absent text prints as "null".
    static Printer println(const char* text);
    static Printer println(const std::optional<std::string>& text);
    // The failure's message (not its text form); "null" when it has none.
    static Printer println(const std::exception& failure);
    template <class... A> static Printer printf(std::string_view format, const A&... args) {
        Printer p = debugPrinter();
        if (!p) return p;
        return print(jsem::format(format, args...));
    }

    static Printer getPrinter();
    static void setPrinter(Printer stream);

    static void treatException(const std::exception& failure);
    static void treatException(const std::exception& failure, int32_t mode);
    static void treatException(const std::exception& failure, const std::string& message);
    static void treatException(const std::exception& failure, const std::string& message, int32_t mode);
    // Deprecated: the same as treatException(failure).
    static void handleException(const std::exception& failure);

    // While one lives on a thread, the failures that thread hands to
    // treatException (in any mode but ET_NO_OPERATION) are kept in it
    // instead of being reported: for an attempt whose failure, if it comes
    // to that, the caller reports itself as the cause of its own.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        // The failures kept, in order; the first, none before.
        const std::vector<std::shared_ptr<const jsem::Failure>>& failures() const { return failures_; }
        std::shared_ptr<const jsem::Failure> first() const {
            return failures_.empty() ? nullptr : failures_[0];
        }
        // Ends the capture here and treats what it kept, in order, as it
        // would have been: for an attempt that succeeded after all.
        void release();

    private:
        friend class ZuDebug;
        Capture* outer_;
        bool active_ = true;
        std::vector<std::shared_ptr<const jsem::Failure>> failures_;
    };

    // Sets the process-wide mode (any value) and returns the previous one.
    static int32_t selectExceptionTreater(int32_t mode);
    static int32_t exceptionTreater();
    static int32_t exceptionTreatingMethod();
    static int32_t exceptionTreater(int32_t mode);
    static int32_t exceptionTreatingMethod(int32_t mode);

    // Writes "DEBUG EXIT" to the debug print stream (when set) and ends the process.
    [[noreturn]] static void exit();
    [[noreturn]] static void exit(int32_t status);

    static void beep();
    // count beeps with intervalMilliseconds between two of them; below 1, none.
    static void beep(int32_t count, int64_t intervalMilliseconds);

    // Waits on the monitor for at most that time; the caller must hold it.
    static void wait(jsem::Monitor& monitor, int64_t milliseconds);

    // Mode 3 shows the failure through this hook, which the Debug Window
    // installs; until then the report goes to the debug print stream.
    using DisplayHook = std::function<void(const jsem::Failure& failure, const std::string& messageLine)>;
    static void setDisplayHook(DisplayHook hook);

    // The "Debug Window": a text window that these append to, made at the
    // first append and made anew after the user has closed it. A failure on
    // the way (no display to open it on) is reported on standard error and
    // not passed on. From other threads the appends are queued to the GUI
    // thread, in order. Once the program has its application object, mode 3
    // shows treated failures there too.
    static void printw(std::string_view text);
    static void printwln(std::string_view text);
    // An absent text appends "null".
    static void printwln(const char* text);
    static void printwln(const std::string& text);
    static void printwln(const std::optional<std::string>& text);
    // The failure's text form, then one "\tat " line per recorded call
    // frame; causes are not shown.
    static void printwln(const std::exception& failure);
    // The current Debug Window; none before the first append and once it has
    // been closed. On the GUI thread only.
    static ZuTextAreaFrame* debugWindow();

    // The failure's report: its text form, one line per recorded call frame,
    // then each cause the same way.
    static std::string reportOf(const std::exception& failure);
    // Writes the failure's report to standard error, ending in one line end,
    // and flushes it: for a failure that has no caller left to reach.
    static void printReport(const std::exception& failure);
    // The failure for a person: its message, then each cause's message on
    // a line of its own ("  cause: ..."), with no type names or call frames;
    // a failure without a message shows its text form. Texts stored in
    // ISO-2022-JP come out as UTF-8, as everything this class writes to
    // standard error and to the Debug Window does. Every line ends in LSEP.
    static std::string readableReport(const std::exception& failure);

    // Scratch slots for temporary debugging; the system itself uses none.
    static inline int32_t int0 = 0, int1 = 0, int2 = 0, int3 = 0, int4 = 0;
    static inline double dbl0 = 0.0, dbl1 = 0.0, dbl2 = 0.0, dbl3 = 0.0, dbl4 = 0.0;
    static inline std::optional<std::string> str0, str1, str2, str3, str4;

private:
    static Printer debugPrinter();
};

// A console progress bar on the debug print stream: a head line of
// barLength - 1 dots and "100%", then one star per step passed.
class ZuProgressBar {
public:
    ZuProgressBar(int32_t finishCount, std::optional<std::string> title);
    ZuProgressBar(int32_t finishCount, std::optional<std::string> title, int32_t barLength);
    ~ZuProgressBar();
    ZuProgressBar(const ZuProgressBar&) = delete;
    ZuProgressBar& operator=(const ZuProgressBar&) = delete;

    bool inc();
    // Marks the steps passed at count, leaving currCount alone.
    bool inc(int32_t count);
    // Ends the bar's line (once; destroying an unfinished bar does it too).
    void finish();
    void print(std::string_view text);
    void println(std::string_view text);

    int32_t barLength;
    int32_t finishCount;
    int32_t currCount = 0;
    int32_t nextPassingPoint = 0;

private:
    void markUpTo(int32_t count);
    bool finished_ = false;
};

} // namespace zupkg::fund::debug
