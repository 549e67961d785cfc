// Playback in a window of its own: a volume loops its slices, a live source
// ends after its frames, and closing the window ends the thread and stops
// the source once.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zupkg/tk/lumo/LMThreadForVideoPixels.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"
#include "zupkg/tk/lumo/VideoStub.hpp"
#include "zupkg/tk/lumo/ZuMain.hpp"

namespace {

using namespace lumotest;
using zupkg::tk::lumo::LMThreadForVideoPixels;
using zupkg::tk::lumo::ZuMain;

// Runs the GUI thread's events until done holds; gives up after about a
// minute, far beyond any normal run, so a hang fails instead of blocking.
template <class F> bool pumpUntil(F done) {
    for (int i = 0; i < 60000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST_F(LumoTest, AVolumePlaysItsSlicesInALoop) {
    ZuLumoFrame* keep = window(2, 2, 1, Depth::BP16, {0}); // closing the player must not end the process
    std::vector<double> values;
    for (int z = 0; z < 3; ++z)
        for (int i = 0; i < 12; ++i)
            values.push_back(z * 10);
    auto v = volume(4, 3, 3, Depth::BP16, values);
    std::vector<int32_t> seen; // the slice of each round, read on the GUI thread
    auto t = LMThreadForVideoPixels::start(
        "slices.mi", [v](const std::string&) { return v; },
        [&seen](ZuLumoFrame& w) {
            if (seen.size() < 7) seen.push_back(w.currentZ());
        });
    ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 7 || t->finished(); }));
    ZuLumoFrame* w = t->window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "LM" + std::to_string(w->indexLM()) + ": slices.mi");
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0}));
    // Closing the window ends the thread.
    w->closeFrame();
    ASSERT_TRUE(pumpUntil([&] { return t->finished(); }));
    t->join();
    EXPECT_TRUE(keep->isVisible());
}

TEST_F(LumoTest, ALiveSourceEndsAfterItsFramesAndIsStoppedOnce) {
    auto stub = std::make_shared<VideoStub>(5);
    auto t = LMThreadForVideoPixels::start("zuvideo_pixels_device_0.txt",
                                           [stub](const std::string&) { return stub; });
    ASSERT_TRUE(pumpUntil([&] { return t->finished(); }));
    t->join();
    EXPECT_EQ(t->rounds(), 5);
    EXPECT_EQ(stub->stops, 1);
    // The last frame stays shown.
    ZuLumoFrame* w = t->window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->varea->getValue(1, 1, 0), 4);
}

TEST_F(LumoTest, ACameraOfTheCommandLineTakesItsWindowSizeAndPosition) {
    auto stub = std::make_shared<VideoStub>(3);
    LMThreadForVideoPixels::setSourceFactory([stub](const std::string&) { return stub; });
    const int32_t before = ZuLumoFrame::lumoFrames()->size();
    // The command line's thread stays in the camera's loop until its last frame.
    std::atomic<bool> done{false};
    std::string failure;
    std::thread startup([&] {
        try {
            ZuMain::main({"-ws", "120", "90", "-wp", "40", "30", "zuvideo_pixels_device_0"}, nullptr);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done = true;
    });
    const bool ended = pumpUntil([&] { return done.load(); });
    startup.join();
    LMThreadForVideoPixels::setSourceFactory({});
    ASSERT_TRUE(ended);
    EXPECT_EQ(failure, "");
    ASSERT_EQ(ZuLumoFrame::lumoFrames()->size(), before + 1);
    ZuLumoFrame* w = ZuLumoFrame::lumoFrameAt(before);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getBodySize(), QSize(120, 90));
    EXPECT_EQ(w->pos(), QPoint(40, 30));
    EXPECT_EQ(w->varea->getValue(1, 1, 0), 2); // the last frame
}

TEST_F(LumoTest, ClosingThePlayingWindowEndsTheThreadAndStopsTheSource) {
    ZuLumoFrame* keep = window(2, 2, 1, Depth::BP16, {0});
    auto stub = std::make_shared<VideoStub>(-1);
    auto t = LMThreadForVideoPixels::start("camera", [stub](const std::string&) { return stub; });
    ASSERT_TRUE(pumpUntil([&] { return t->rounds() > 3; }));
    t->window()->closeFrame();
    ASSERT_TRUE(pumpUntil([&] { return t->finished(); }));
    t->join();
    EXPECT_EQ(stub->stops, 1);
    EXPECT_TRUE(keep->isVisible());
}

TEST_F(LumoTest, RefreshesOfTheGuiThreadDuringPlaybackShareTheFrameSafely) {
    ZuLumoFrame* keep = window(2, 2, 1, Depth::BP16, {0});
    auto stub = std::make_shared<VideoStub>(-1);
    auto t = LMThreadForVideoPixels::start("camera", [stub](const std::string&) { return stub; });
    ASSERT_TRUE(pumpUntil([&] { return t->rounds() > 0; }));
    ZuLumoFrame* w = t->window();
    ASSERT_NE(w, nullptr);
    // What the pointer's moves do: the print panel and a refresh, on this thread.
    for (int i = 0; i < 300; ++i) {
        w->mouseMovedX = i % 4;
        w->mouseMovedY = i % 3;
        w->printValue();
        w->flush();
        QCoreApplication::processEvents();
    }
    EXPECT_GT(t->rounds(), 1);
    w->closeFrame();
    ASSERT_TRUE(pumpUntil([&] { return t->finished(); }));
    t->join();
    EXPECT_EQ(stub->stops, 1);
    EXPECT_TRUE(keep->isVisible());
}

TEST_F(LumoTest, AnUnopenableSourceIsReportedAndOpensNoWindow) {
    const int32_t before = ZuLumoFrame::lumoFrames()->size();
    windowtest::DebugCapture debug;
    testing::internal::CaptureStderr();
    auto t = LMThreadForVideoPixels::start("/nonexistent/clip.xyz");
    ASSERT_TRUE(pumpUntil([&] { return t->finished(); }));
    t->join();
    const std::string err = debug.text() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), before);
    EXPECT_NE(err.find("Appropriate image classes"), std::string::npos) << err;
}

} // namespace
