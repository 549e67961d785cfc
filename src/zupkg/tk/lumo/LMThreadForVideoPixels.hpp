// Plays a camera, a video file or a multi-slice image in a viewer window of
// its own: the thread opens the source, builds the window (on the GUI
// thread) and redraws it for every frame until the source has no more
// frames or the window is closed; the source is then stopped, the last
// frame staying shown. Each round's refresh runs on the GUI thread, and the
// next frame is grabbed under the window's lock, which the window's own
// refreshes also take, so the two never touch the frame at once.
#pragma once

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

class LMThreadForVideoPixels : public std::enable_shared_from_this<LMThreadForVideoPixels> {
public:
    using Source = std::shared_ptr<fund::voxels::ZuVoxels>;
    // Opens the path's source; the default chooses the capture back end by
    // ZUVIDEO_PIXELS for a camera name and reads any other file as an image.
    using SourceFactory = std::function<Source(const std::string& path)>;
    // Told on the GUI thread after each round's refresh.
    using RoundListener = std::function<void(ZuLumoFrame& window)>;
    // Told on the GUI thread when the playback cannot start (the source
    // cannot be opened or gives no first frame, or the window cannot be
    // built), after the failure has gone to the debug convention.
    using FailureListener = std::function<void(const jsem::Failure& failure)>;

    explicit LMThreadForVideoPixels(std::string path, SourceFactory factory = {});
    ~LMThreadForVideoPixels();
    LMThreadForVideoPixels(const LMThreadForVideoPixels&) = delete;
    LMThreadForVideoPixels& operator=(const LMThreadForVideoPixels&) = delete;

    // A new thread on path, started; it keeps itself alive while it runs.
    static std::shared_ptr<LMThreadForVideoPixels> start(std::string path, SourceFactory factory = {},
                                                         RoundListener listener = {});
    // The same, its window given the display area's size and the window's
    // screen position of the command line (either may be none).
    static std::shared_ptr<LMThreadForVideoPixels> start(std::string path, ZuLumoFrame::Pair windowSize,
                                                         ZuLumoFrame::Pair windowPosition);
    // Waits for the end of the playback (from another thread than the GUI
    // thread, or with the GUI thread's events run meanwhile by the caller).
    void join();
    bool finished() const { return finished_; }
    // The window, once built; none before and once closed.
    ZuLumoFrame* window() const { return window_.data(); }
    // Rounds played.
    int64_t rounds() const { return rounds_; }

    static Source defaultSource(const std::string& path);
    // Replaces the default source for threads made without a factory (a
    // stub camera in tests); none restores it.
    static void setSourceFactory(SourceFactory factory);
    // A new thread on path, its source chosen as for threads made without a
    // factory, started; failed is told when the playback cannot start.
    static std::shared_ptr<LMThreadForVideoPixels> start(std::string path, FailureListener failed);

private:
    void launch();
    void run();

    std::string path_;
    SourceFactory factory_;
    RoundListener listener_;
    ZuLumoFrame::Pair windowSize_;
    ZuLumoFrame::Pair windowPosition_;
    std::thread thread_;
    QPointer<ZuLumoFrame> window_;
    std::atomic<bool> finished_{false};
    std::atomic<int64_t> rounds_{0};
    FailureListener failed_;
};

} // namespace zupkg::tk::lumo
