/*
 * Keeps one QApplication for the process and carries work from other threads to the thread that
 * owns it. ensureApplication builds the object under a lock, and whichever thread makes that call
 * becomes the GUI thread. The run and post helpers compare the calling thread with that owner and
 * either call directly or queue through Qt, so queued work waits until an event loop runs there.
 */
#include "gui/Application.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "jsem/Failure.hpp"

namespace gui {

namespace {
std::mutex appMutex;
std::unique_ptr<QApplication> app;
// QApplication takes argc by reference and keeps using argv, so both need storage that lasts as
// long as the object.
int argcStore = 1;
char argv0[] = "vistra";
char* argvStore[] = {argv0, nullptr};
// A quit asked before the event loop runs; the GUI thread's alone.
std::optional<int> pendingQuit;
} // namespace

bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

bool hasApplication() {
    return QCoreApplication::instance() != nullptr;
}

void ensureApplication() {
    std::lock_guard<std::mutex> lock(appMutex);
    if (QCoreApplication::instance() != nullptr) return;
    if (!hasDisplay())
        throw jsem::UnsupportedOperation("No display to open a window on (DISPLAY is not set)");
    app = std::make_unique<QApplication>(argcStore, argvStore);
}

bool onGuiThread() {
    auto* instance = QCoreApplication::instance();
    if (instance == nullptr) return true;
    return QThread::currentThread() == instance->thread();
}

void runOnGuiThread(const std::function<void()>& fn) {
    // A blocking queued call to the caller's own thread would deadlock, so that case runs
    // directly.
    if (onGuiThread()) {
        fn();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&]() {
            try {
                fn();
            } catch (...) {
                // An exception must not pass through Qt's event loop, so it is stored here and
                // raised again in the waiting thread.
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void postToGuiThread(std::function<void()> fn) {
    if (onGuiThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void quitEventLoop(int status) {
    pendingQuit = status;
    QCoreApplication::exit(status);
}

int runEventLoop() {
    ensureApplication();
    if (!pendingQuit) {
        const int status = QApplication::exec();
        if (!pendingQuit) return status;
    }
    const int status = *pendingQuit;
    // Cleared so that a later runEventLoop does not end at once with the old status.
    pendingQuit.reset();
    return status;
}

void beep() {
    if (hasApplication()) {
        runOnGuiThread([] { QApplication::beep(); });
    } else {
        std::fputs("\a", stderr);
        std::fflush(stderr);
    }
}

} // namespace gui
