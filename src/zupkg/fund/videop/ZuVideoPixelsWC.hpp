// A frame source on the webcam capture service: a camera of its list, asked
// for 640 x 480 frames, each seen as a platform image.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zupkg/fund/bipixels/ZuBufferedImagePixels.hpp"
#include "zupkg/fund/videop/CaptureLibrary.hpp"
#include "zupkg/fund/videop/ZuAbstVideoPixels.hpp"

namespace zupkg::fund::videop {

class ZuVideoPixelsWC : public ZuAbstVideoPixels {
public:
    using ZuAbstVideoPixels::getValue;

    struct Dimension {
        int32_t width;
        int32_t height;
    };
    // The view size set on the camera before it is opened.
    static constexpr Dimension defaultDimension{640, 480};

    // No camera: grabFirst() reports the missing camera and gives false.
    ZuVideoPixelsWC();
    // Entry n of the camera list; outside the list an index failure. The
    // constructors load the capture library and raise its I/O failure when
    // it cannot be loaded.
    explicit ZuVideoPixelsWC(int32_t n);
    // Entry parseVideoName(name) of the camera list.
    explicit ZuVideoPixelsWC(const Path& name);
    explicit ZuVideoPixelsWC(const std::string& name) : ZuVideoPixelsWC(Path(name)) {}
    explicit ZuVideoPixelsWC(const char* name) : ZuVideoPixelsWC(Path(name)) {}
    // Closes the camera, drops the frame and the camera.
    ~ZuVideoPixelsWC() override;

    // Sets the view size, opens the camera (a camera that does not open
    // simply gives no frame), then grabNext(); a failure: treatException, false.
    bool grabFirst() override;
    // Asks the camera for an image; none: false, the previous frame stays.
    bool grabNext() override;
    // Closes the camera; a failure: treatException.
    void stop() override;

    // The frame's platform word turned into the toolkit's packed colour, red
    // in the low byte, no alpha.
    int32_t getValue(int32_t x, int32_t y) const override;
    Depth depth() const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;

    // The toolkit's packed colour of a platform word 0xAARRGGBB.
    static int32_t packedColourOf(int32_t platformWord);

    static std::shared_ptr<pixels::ZuPixels> readVideoPixels(const Path& name);

private:
    const bipixels::ZuBufferedImagePixels& frame() const;

    std::unique_ptr<CaptureDevice> webcam;
    std::shared_ptr<bipixels::ZuBufferedImagePixels> pixels;
};

} // namespace zupkg::fund::videop
