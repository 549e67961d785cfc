// A frame source of N frames (or endless) for the playback tests: frame k
// holds the value k everywhere; stop() calls are counted. The frame is a
// plain buffer filled by the grabs, as a camera's is, so that a race
// checker sees any read of it that a grab does not exclude.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "zupkg/fund/videop/ZuAbstVideoPixels.hpp"

namespace lumotest {

class VideoStub final : public zupkg::fund::videop::ZuAbstVideoPixels {
public:
    // frames < 0: endless.
    explicit VideoStub(int32_t frames) : frames_(frames) {}
    bool grabFirst() override {
        fill(0);
        return true;
    }
    bool grabNext() override {
        if (frames_ >= 0 && count_ + 1 >= frames_) return false;
        fill(count_ + 1);
        return true;
    }
    void stop() override { ++stops; }
    using ZuAbstVideoPixels::getValue;
    int32_t getValue(int32_t x, int32_t y) const override { return pixels_.at(size_t(x + 4 * y)); }
    Depth depth() const override { return Depth::BP16; }
    int32_t xsize() const override { return 4; }
    int32_t ysize() const override { return 3; }
    int32_t zsize() const override { return 1; }

    std::atomic<int32_t> stops{0};

private:
    void fill(int32_t k) {
        count_ = k;
        pixels_.assign(12, k);
    }
    const int32_t frames_;
    int32_t count_ = 0;
    std::vector<int32_t> pixels_ = std::vector<int32_t>(12, 0);
};

} // namespace lumotest
