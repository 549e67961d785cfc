// Camera pseudo-file names, the choice of capture back end by the
// environment variable ZUVIDEO_PIXELS, and any pixel image driven like a
// frame source (an ordinary image steps through its slices, cyclically).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zupkg/fund/pixels/ZuConstPixels.hpp"

namespace zupkg::fund::videop {

using voxels::Path;

class ZuVideoPixelMacro final {
public:
    ZuVideoPixelMacro() = delete;

    static inline const std::string VIDEO_NAME_PREFIX = "zuvideo_pixels_device_";

    // "zuvideo_pixels_device_" and n in decimal.
    static std::string composeVideoName(int32_t n);
    // 0 for no name; the camera number when the name is a camera pseudo-file
    // name (found anywhere in it, letter case ignored); -1 otherwise. A number
    // beyond the 32-bit range is a number-format failure.
    static int32_t parseVideoName(const Path& name);

    // A frame source: its own grabFirst. Any other image: slice 0, true.
    // Failures go to ZuDebug::treatException and give false.
    static bool grabFirst(pixels::ZuPixels& pixels);
    // A frame source: its own grabNext. Any other image: the next slice,
    // after the last the first again, true.
    static bool grabNext(pixels::ZuPixels& pixels);
    // A frame source: its own stop. Any other image: nothing.
    static void stop(pixels::ZuPixels& pixels);

    // The source for the name from the back end ZUVIDEO_PIXELS selects: set
    // to a value that does not match "(?i).*OPEN.*CV.*" (the empty value
    // included), the webcam back end; unset or matching, the frame grabber.
    // The choice is printed as a line on the debug stream.
    static std::shared_ptr<pixels::ZuPixels> readVideoPixelsAccordingToEnvValue(const Path& name);
};

} // namespace zupkg::fund::videop
