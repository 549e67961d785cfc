// A colour-and-depth source without an accelerometer says so with its own failure.
#include <gtest/gtest.h>

#include "support/TestSupport.hpp"
#include "zupkg/tk/rgbdData/ZuRGBDData.hpp"

using zupkg::tk::rgbdData::ZuAccelerometerNotAvailableException;
using zupkg::tk::rgbdData::ZuRGBDData;

namespace {

// A stub source that has no accelerometer throws the dedicated exception in both of its forms:
// without a message for axis 3, with one naming the axis otherwise. The test calls the stub
// directly and compares the exception's reported type name and its text. The colour, depth and
// size methods return simple fixed values.
class NoAccelerometer : public ZuRGBDData {
public:
    double getAccelerometerValue(int32_t axis) override {
        if (axis == 3) throw ZuAccelerometerNotAvailableException();
        throw ZuAccelerometerNotAvailableException("no accelerometer on axis " + std::to_string(axis));
    }
    int32_t getColor(int32_t x, int32_t y) override { return x ^ y; }
    int32_t getDepth(int32_t x, int32_t y) override { return x + y; }
    int32_t getXSizeColor() override { return 4; }
    int32_t getYSizeColor() override { return 3; }
    int32_t getXSizeDepth() override { return 2; }
    int32_t getYSizeDepth() override { return 1; }
};

} // namespace

TEST(ZuRGBDData, AMissingAccelerometerIsItsOwnFailure) {
    NoAccelerometer source;
    EXPECT_EQ(testsupport::outcome([&] { source.getAccelerometerValue(1); }),
              "zupkg.tk.rgbdData.ZuAccelerometerNotAvailableException");
    // Catching by the base type also shows that the exception derives from ZuException. The text
    // is the dotted class name, a colon and the message.
    try {
        source.getAccelerometerValue(1);
    } catch (const zupkg::fund::debug::ZuException& e) {
        EXPECT_STREQ(e.what(),
                     "zupkg.tk.rgbdData.ZuAccelerometerNotAvailableException: no accelerometer on axis 1");
    }
    // Built without a message, the text is the bare class name, with no trailing colon.
    try {
        source.getAccelerometerValue(3);
    } catch (const ZuAccelerometerNotAvailableException& e) {
        EXPECT_STREQ(e.what(), "zupkg.tk.rgbdData.ZuAccelerometerNotAvailableException");
    }
    EXPECT_EQ(source.getDepth(1, 0), 1);
}
