// The cane's colour frame as a pixel image, over a fake device.
#include <gtest/gtest.h>

#include "support/TestSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/cio/ZuCaneIOColorPixels.hpp"

using zupkg::tk::cio::ZuCaneIO;
using zupkg::tk::cio::ZuCaneIOColorPixels;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// A 640 x 480 colour frame whose colour at (x, y) is x + 1000 y + frame.
class FakeCane : public ZuCaneIO {
public:
    // The copy takes the current frame count with it and counts on its own from then on.
    std::shared_ptr<ZuCaneIO> clone() const override { return std::make_shared<FakeCane>(*this); }
    // Stands for the arrival of a new picture: every colour read afterwards is one higher.
    void captureColorDepth() override { ++frame; }
    std::vector<float> getAccelerometerValues() override { return {0.0f, 0.0f, 9.8f}; }
    // With x below 1000, x and y cannot be confused in the result. After one capture (10, 20)
    // reads 10 + 20000 + 1 = 20011.
    int32_t getColor(int32_t x, int32_t y) override { return x + 1000 * y + frame; }
    std::vector<int32_t> getColorArray() override { return {}; }
    double getColorCameraHeight() override { return 0.8; }
    std::vector<int32_t> getDepthArrayAsPseudoColor() override { return {}; }
    std::vector<int32_t> getDepthArrayInPseudoColor() override { return {}; }
    double getDepthSensorHeight() override { return 0.7; }
    std::vector<double> getEdgeDepth(int32_t, int32_t, const std::vector<double>& v) override { return v; }
    std::vector<int32_t> getKeyData(const std::vector<int32_t>& k) override { return k; }
    int32_t getXSizeColor() override { return 640; }
    int32_t getYSizeColor() override { return 480; }
    // The depth size differs from the colour size, so an image that asked for the wrong one would
    // fail the size checks.
    int32_t getXSizeDepth() override { return 320; }
    int32_t getYSizeDepth() override { return 240; }
    void initColorDepth() override {}
    void initKeyData(int32_t) override {}
    bool isOffline() override { return true; }
    void playAudio(const std::string&, int32_t, double) override {}
    void startRecordingAudio(const std::string&) override {}
    void startVibration(double, double, int32_t, double) override {}
    void stopRecordingAudio() override {}
    void stopVibration() override {}

    int32_t frame = 0;
};

} // namespace

TEST(ZuCaneIOColorPixels, ShowsTheLiveColourFrame) {
    auto cane = std::make_shared<FakeCane>();
    ZuCaneIOColorPixels pixels(cane);
    EXPECT_EQ(pixels.xsize(), 640);
    EXPECT_EQ(pixels.ysize(), 480);
    EXPECT_EQ(pixels.zsize(), 1);
    EXPECT_EQ(pixels.depth(), Depth::BP32);
    EXPECT_EQ(ZuCaneIO::MAX_VIBRATION_VOLUME, 1.0);
    // Three corners and an inner point. The corners would expose a swapped axis or a size that is
    // off by one.
    struct Point {
        int32_t x, y;
    } points[] = {{0, 0}, {639, 0}, {0, 479}, {123, 456}};
    for (const Point& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + " " + std::to_string(p.y));
        EXPECT_EQ(pixels.getValue(p.x, p.y, 0), p.x + 1000 * p.y);
        // The z argument is ignored: slice 5 reads the same pixel as slice 0, although zsize() is
        // 1.
        EXPECT_EQ(pixels.getValue(p.x, p.y, 5), pixels.getValue(p.x, p.y, 0));
        EXPECT_EQ(pixels.getValue(p.x, p.y), p.x + 1000 * p.y);
    }
    // A capture changes what the image shows; a copy keeps what it read.
    const zupkg::fund::mi::ZuMappedImage copy(pixels);
    // The capture comes after the copy was made. The pixels read through to the device at every
    // call and so show 20011, while the copy still holds 20010.
    cane->captureColorDepth();
    EXPECT_EQ(pixels.getValue(10, 20, 0), 20011);
    EXPECT_EQ(copy.getValue(10, 20, 0), 20010);
    EXPECT_EQ(copy.xsize(), 640);

    // std::get throws if the buffer holds another alternative, which fails the test as well.
    const auto buffer = std::get<std::shared_ptr<jsem::Object>>(pixels.getBuffer());
    // The buffer is the device itself and not a pixel array. The cast to the common base makes the
    // two addresses comparable.
    EXPECT_EQ(buffer.get(), static_cast<jsem::Object*>(cane.get()));
    // A null device is refused in the constructor, before any pixel is read.
    EXPECT_EQ(testsupport::outcome([] { ZuCaneIOColorPixels none(nullptr); }), "jsem.NullReference");
}
