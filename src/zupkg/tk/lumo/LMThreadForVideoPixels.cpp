/*
 * Runs one playback per object on a worker thread of its own. The start functions store their
 * options before launching, since the thread reads them without a lock. The worker opens the
 * source, has the GUI thread build the window, then alternates between a refresh there and moving
 * to the next frame. A live source moves on by grabbing and ends when it has no more frames; other
 * sources step through their slices in a circle until the window closes or something fails.
 * Standard exceptions are caught within the run, as one leaving a thread's function would end the
 * program.
 */
#include "zupkg/tk/lumo/LMThreadForVideoPixels.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <mutex>

#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/videop/ZuVideoPixelMacro.hpp"
#include "zupkg/fund/videop/ZuVideoPixels.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;

namespace {

// Case is ignored, but the words must come in this order with digits after the last:
// "ZuVideo_PixelsDevice0" matches, and the same name without its number is read as an image file.
constexpr const char* kCameraPattern = "(?i).*zu.*video.*_.*pixels.*device[^\\d]*(\\d+)";

// Runs work on the GUI thread and waits; its failure comes back here.
template <class F> void onGui(F work) {
    // A blocking queued call from the GUI thread to itself would deadlock, so the work runs
    // directly there.
    if (QThread::currentThread() == qApp->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            // An exception must not unwind through Qt's event dispatch, so it is stored and
            // rethrown on the calling thread. Capturing locals by reference works because the
            // caller waits until the work is done.
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

// A local static is built on first use, so it does not depend on the order in which other statics
// are initialised. Access to it goes under sharedFactoryLock.
LMThreadForVideoPixels::SourceFactory& sharedFactory() {
    static LMThreadForVideoPixels::SourceFactory factory;
    return factory;
}

std::mutex& sharedFactoryLock() {
    static std::mutex m;
    return m;
}

} // namespace

// Takes effect for playbacks that have not yet copied the shared factory; one already past that
// point keeps its source.
void LMThreadForVideoPixels::setSourceFactory(SourceFactory factory) {
    const std::lock_guard<std::mutex> hold(sharedFactoryLock());
    sharedFactory() = std::move(factory);
}

std::shared_ptr<LMThreadForVideoPixels> LMThreadForVideoPixels::start(std::string path,
                                                                      FailureListener failed) {
    auto t = std::make_shared<LMThreadForVideoPixels>(std::move(path));
    t->failed_ = std::move(failed);
    t->launch();
    return t;
}

LMThreadForVideoPixels::LMThreadForVideoPixels(std::string path, SourceFactory factory)
    : path_(std::move(path)), factory_(std::move(factory)) {}

// Destroying a std::thread that is still joinable terminates the program, so it has to be joined
// or detached first. A thread cannot join itself, hence the detach in that case.
LMThreadForVideoPixels::~LMThreadForVideoPixels() {
    if (!thread_.joinable()) return;
    // The last reference may go on the thread itself.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

std::shared_ptr<LMThreadForVideoPixels> LMThreadForVideoPixels::start(std::string path, SourceFactory factory,
                                                                      RoundListener listener) {
    auto t = std::make_shared<LMThreadForVideoPixels>(std::move(path), std::move(factory));
    t->listener_ = std::move(listener);
    t->launch();
    return t;
}

std::shared_ptr<LMThreadForVideoPixels> LMThreadForVideoPixels::start(std::string path,
                                                                      ZuLumoFrame::Pair windowSize,
                                                                      ZuLumoFrame::Pair windowPosition) {
    auto t = std::make_shared<LMThreadForVideoPixels>(std::move(path));
    t->windowSize_ = std::move(windowSize);
    t->windowPosition_ = std::move(windowPosition);
    t->launch();
    return t;
}

// shared_from_this needs a shared_ptr that already owns the object, so this cannot move into the
// constructor.
void LMThreadForVideoPixels::launch() {
    // The thread keeps its object alive while it runs.
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
}

// Returns at once when called on the playback thread itself or when there is nothing left to join.
void LMThreadForVideoPixels::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

LMThreadForVideoPixels::Source LMThreadForVideoPixels::defaultSource(const std::string& path) {
    jsem::Match m;
    if (jsem::Regex::compile(kCameraPattern)->find(path, 0, m))
        return fund::videop::ZuVideoPixelMacro::readVideoPixelsAccordingToEnvValue(fund::voxels::Path(path));
    auto image = std::make_shared<fund::uimg::ZuUniversalImage>();
    std::shared_ptr<const jsem::Failure> cause;
    int32_t read = 0;
    try {
        read = image->readVoxelsLocal(fund::voxels::Path(path));
    } catch (const jsem::Failure& e) {
        ZuDebug::treatException(e, 0);
        cause = jsem::causeOf(e);
    }
    // The count stays 0 when reading failed, so a failed read and any count other than 1 end in
    // the same error, which carries the earlier cause if there was one.
    if (read != 1) throw jsem::IOError(ZuLumoFrame::NOT_FOUND_MESSAGE, cause);
    return image;
}

void LMThreadForVideoPixels::run() {
    std::shared_ptr<fund::videop::ZuVideoPixels> live;
    bool shown = false;
    try {
        // The object's own factory wins, then the shared one, then the default source. The shared
        // one is copied under its lock but called after the lock is released, so a slow opening
        // does not hold up setSourceFactory.
        SourceFactory factory = factory_;
        if (!factory) {
            const std::lock_guard<std::mutex> hold(sharedFactoryLock());
            factory = sharedFactory();
        }
        Source source = factory ? factory(path_) : defaultSource(path_);
        if (!source) throw jsem::NullReference("No frame source for " + path_);
        live = std::dynamic_pointer_cast<fund::videop::ZuVideoPixels>(source);
        if (live) {
            // A camera that cannot be opened gives no first frame: no window.
            if (!live->grabFirst()) throw jsem::IOError(path_ + ": no such camera, or it gives no frame");
        } else if (auto pixels = std::dynamic_pointer_cast<fund::pixels::ZuPixels>(source)) {
            pixels->fixZ(0);
        }
        // The handle is fetched on the GUI thread while the window surely exists, and it keeps the
        // mutex alive for grabs after the window is gone.
        std::shared_ptr<std::recursive_mutex> frameLock;
        onGui([&] {
            window_ = ZuLumoFrame::create(std::make_unique<ZuVoxelArea>(source), path_, nullptr, windowSize_,
                                          windowPosition_, false, true);
            frameLock = window_->lockHandle();
        });
        // From here on a failure is only reported; the failure listener is meant for playbacks
        // that never got a window.
        shown = true;
        for (;;) {
            bool open = true;
            // The window can be closed between two rounds, so each block on the GUI thread tests
            // it again before using it.
            onGui([&] {
                // Closed (or closing): the playback ends.
                if (!window_ || !window_->isDisplayable()) {
                    open = false;
                    return;
                }
                window_->flush();
                if (listener_) listener_(*window_);
            });
            if (!open) break;
            // Counted after the listener has run, so during the first round the listener still
            // sees 0.
            ++rounds_;
            if (live) {
                bool more = false;
                {
                    // The window may be gone by now; its lock is kept.
                    const std::lock_guard<std::recursive_mutex> hold(*frameLock);
                    more = live->grabNext();
                }
                if (!more) break;
            } else {
                onGui([&] {
                    if (!window_ || !window_->isDisplayable()) return;
                    ZuVoxelArea* a = window_->getVoxelArea();
                    // An area without slices is left alone, which also keeps the remainder below
                    // from dividing by zero.
                    if (a == nullptr || a->zsize() <= 0) return;
                    // Wraps round after the last slice: with 3 slices the order is 0, 1, 2, 0.
                    a->fixZ((a->currentZ() + 1) % a->zsize());
                    window_->printValue();
                });
            }
        }
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
        if (failed_ && !shown) {
            const std::shared_ptr<const jsem::Failure> failure = jsem::asFailure(e);
            try {
                onGui([&] { failed_(*failure); });
            } catch (const std::exception& again) {
                ZuDebug::treatException(again);
            }
        }
    }
    // However the loop ended, a live source is released.
    if (live) {
        // A failure while stopping is reported here so that the flag below is still set.
        try {
            live->stop();
        } catch (const std::exception& e) {
            ZuDebug::treatException(e);
        }
    }
    // Set last, so a caller that sees finished() return true knows the attempt to stop a live
    // source is over.
    finished_ = true;
}

} // namespace zupkg::tk::lumo
