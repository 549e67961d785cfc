/*
 * Lets callers step through frames without knowing whether they hold a live video source or an
 * ordinary image, whose z slices then serve as frames. It also converts between camera numbers and
 * pseudo-file names, and picks the back end from an environment variable.
 */
#include "zupkg/fund/videop/ZuVideoPixelMacro.hpp"

#include <cstdlib>

#include "jsem/Arith.hpp"
#include "jsem/Decode.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/videop/ZuVideoPixels.hpp"
#include "zupkg/fund/videop/ZuVideoPixelsGrab.hpp"
#include "zupkg/fund/videop/ZuVideoPixelsWC.hpp"

namespace zupkg::fund::videop {

using debug::ZuDebug;

std::string ZuVideoPixelMacro::composeVideoName(int32_t n) {
    return VIDEO_NAME_PREFIX + std::to_string(n);
}

int32_t ZuVideoPixelMacro::parseVideoName(const Path& name) {
    if (!name) return 0;
    static const auto pattern = jsem::Regex::compile("(?i).*zu.*video.*_.*pixels.*device[^\\d]*(\\d+)");
    jsem::Match m;
    // The pattern takes digits without a sign, so -1 cannot be confused with a camera number. For
    // example, zu_video_pixels_device12 gives 12.
    if (!pattern->find(*name, 0, m)) return -1;
    return jsem::parseIntOrThrow(m.group(*name, 1));
}

// A frame source treats its own failures; it is called outside the try
// blocks so that a failure its treater raises is not treated twice.
bool ZuVideoPixelMacro::grabFirst(pixels::ZuPixels& pixels) {
    if (auto* v = dynamic_cast<ZuVideoPixels*>(&pixels)) return v->grabFirst();
    try {
        pixels.fixZ(0);
        return true;
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
        return false;
    }
}

bool ZuVideoPixelMacro::grabNext(pixels::ZuPixels& pixels) {
    if (auto* v = dynamic_cast<ZuVideoPixels*>(&pixels)) return v->grabNext();
    try {
        // Wraps round at the end: with 5 slices, slice 4 is followed by 5 % 5 = 0.
        pixels.fixZ(jsem::irem(pixels.currentZ() + 1, pixels.zsize()));
        return true;
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
        return false;
    }
}

void ZuVideoPixelMacro::stop(pixels::ZuPixels& pixels) {
    if (auto* v = dynamic_cast<ZuVideoPixels*>(&pixels)) v->stop();
}

std::shared_ptr<pixels::ZuPixels> ZuVideoPixelMacro::readVideoPixelsAccordingToEnvValue(const Path& name) {
    const char* value = std::getenv("ZUVIDEO_PIXELS");
    // An unset variable or a value such as opencv or OPEN_CV selects the grabber back end; any
    // other value, even an empty one, selects the WC one.
    if (value != nullptr && !jsem::regexMatches("(?i).*OPEN.*CV.*", value)) {
        ZuDebug::println("ZUVIDEO_PIXELS: WEBCAM mode");
        return ZuVideoPixelsWC::readVideoPixels(name);
    }
    ZuDebug::println("ZUVIDEO_PIXELS: OPENCV mode");
    return ZuVideoPixelsGrab::readVideoPixels(name);
}

} // namespace zupkg::fund::videop
