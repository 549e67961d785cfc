// A frame source of N frames (or endless) for the playback tests: frame k
// holds the value k everywhere; stop() calls are counted.
#pragma once

#include <atomic>
#include <cstdint>

#include "zupkg/fund/videop/ZuAbstVideoPixels.hpp"

namespace lumotest {

class VideoStub final : public zupkg::fund::videop::ZuAbstVideoPixels {
public:
    // frames < 0: endless.
    explicit VideoStub(int32_t frames) : frames_(frames) {}
    bool grabFirst() override {
        frame_ = 0;
        return true;
    }
    bool grabNext() override {
        if (frames_ >= 0 && frame_ + 1 >= frames_) return false;
        ++frame_;
        return true;
    }
    void stop() override { ++stops; }
    using ZuAbstVideoPixels::getValue;
    int32_t getValue(int32_t, int32_t) const override { return frame_; }
    Depth depth() const override { return Depth::BP16; }
    int32_t xsize() const override { return 4; }
    int32_t ysize() const override { return 3; }
    int32_t zsize() const override { return 1; }

    std::atomic<int32_t> stops{0};

private:
    const int32_t frames_;
    std::atomic<int32_t> frame_{0};
};

} // namespace lumotest
