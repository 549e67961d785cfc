// Process-wide services: ending the process, temporary files deleted at the
// end, the local date text and a monitor to wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "jsem/Failure.hpp"

namespace jsem {

// Ends the process: runs the registered flush hooks, flushes the standard
// streams, deletes the registered temporary files and quick-exits, so that
// no static destructor runs under live threads.
[[noreturn]] void exitProcess(int status);
// Work that must happen before the process ends (flushing a print stream).
void addExitHook(std::function<void()> hook);

// The system's temporary folder: $TMPDIR when set, else /tmp.
std::string tempDirectory();
// Creates a new, empty file prefix + random number + suffix in the
// temporary folder, exclusively and readable by the owner only, registers it
// for deletion at the end of the process and returns its path and open
// descriptor (read-write). A creation failure raises IOError.
struct TempFile {
    std::string path;
    int fd;
};
TempFile createTempFile(const std::string& prefix, const std::string& suffix);
// Registers a path for deletion when the process ends normally or by
// SIGINT, SIGTERM or SIGHUP (whose default action is kept where the program
// set none: the files go, then the signal ends the process as it would).
void deleteOnExit(const std::string& path);
// Takes a path off that list (a file that became a kept one).
void keepOnExit(const std::string& path);
// Deletes the registered files now (the normal end of the process does it).
void deleteRegisteredFiles();

// "Mon Dec 21 19:39:17 UTC 2026": English day and month names, the local
// time and its zone abbreviation, whatever the locale.
std::string dateText();
std::string dateText(std::chrono::system_clock::time_point when);

// Milliseconds since the epoch.
int64_t currentTimeMillis();

class IllegalMonitorState : public FailureOf<IllegalMonitorState, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.IllegalMonitorState";
};

// An object's monitor: a re-entrant lock with one condition to wait on.
class Monitor {
public:
    void lock();
    void unlock();
    bool heldByCurrentThread() const;
    // Waits at most ms milliseconds (0 = until notified); the caller must
    // hold the monitor, else IllegalMonitorState.
    void wait(int64_t ms);
    void notifyAll();

private:
    mutable std::mutex m_;
    std::condition_variable_any cv_;
    std::recursive_mutex owner_;
    std::thread::id holder_;
    int depth_ = 0;
};

} // namespace jsem
