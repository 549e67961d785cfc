// The input and output of a sensing cane: a colour camera, a depth sensor,
// an accelerometer, keys, a vibrator and audio. A device layer outside the
// toolkit implements it; the meaning of the arguments below is that layer's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jsem/Object.hpp"

namespace zupkg::tk::cio {

class ZuCaneIO : public virtual jsem::Object {
public:
    // The largest vibration volume.
    static constexpr double MAX_VIBRATION_VOLUME = 1.0;

    // A copy of the device object, as the device layer makes it.
    virtual std::shared_ptr<ZuCaneIO> clone() const = 0;

    // Takes the next colour and depth frame.
    virtual void captureColorDepth() = 0;
    virtual std::vector<float> getAccelerometerValues() = 0;
    // The packed colour of the colour frame at (x, y).
    virtual int32_t getColor(int32_t x, int32_t y) = 0;
    virtual std::vector<int32_t> getColorArray() = 0;
    virtual double getColorCameraHeight() = 0;
    [[deprecated("use getDepthArrayInPseudoColor")]] virtual std::vector<int32_t>
    getDepthArrayAsPseudoColor() = 0;
    virtual std::vector<int32_t> getDepthArrayInPseudoColor() = 0;
    virtual double getDepthSensorHeight() = 0;
    virtual std::vector<double> getEdgeDepth(int32_t a, int32_t b, const std::vector<double>& values) = 0;
    virtual std::vector<int32_t> getKeyData(const std::vector<int32_t>& keys) = 0;
    virtual int32_t getXSizeColor() = 0;
    virtual int32_t getYSizeColor() = 0;
    virtual int32_t getXSizeDepth() = 0;
    virtual int32_t getYSizeDepth() = 0;
    [[deprecated("frames are set up by the device layer")]] virtual void initColorDepth() = 0;
    virtual void initKeyData(int32_t mode) = 0;
    virtual bool isOffline() = 0;
    virtual void playAudio(const std::string& name, int32_t mode, double volume) = 0;
    virtual void startRecordingAudio(const std::string& name) = 0;
    virtual void startVibration(double volume, double frequency, int32_t count, double duration) = 0;
    virtual void stopRecordingAudio() = 0;
    virtual void stopVibration() = 0;
};

} // namespace zupkg::tk::cio
