// A frame source on the video capture library's frame grabber: a camera
// device by number, or a video file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "zupkg/fund/videop/CaptureLibrary.hpp"
#include "zupkg/fund/videop/ZuAbstVideoPixels.hpp"

namespace zupkg::fund::videop {

class ZuVideoPixelsGrab : public ZuAbstVideoPixels {
public:
    using ZuAbstVideoPixels::getValue;

    // No grabber: grabFirst() reports the missing grabber and gives false.
    ZuVideoPixelsGrab();
    // The grabber on camera device n. The constructors load the capture
    // library and raise its I/O failure when it cannot be loaded.
    explicit ZuVideoPixelsGrab(int32_t n);
    // The grabber on the video file.
    explicit ZuVideoPixelsGrab(const std::filesystem::path& file);
    // A camera pseudo-file name (no name: camera 0) gives that camera, any
    // other name the video file of that name.
    explicit ZuVideoPixelsGrab(const Path& name);
    explicit ZuVideoPixelsGrab(const std::string& name) : ZuVideoPixelsGrab(Path(name)) {}
    explicit ZuVideoPixelsGrab(const char* name) : ZuVideoPixelsGrab(Path(name)) {}
    // Stops the grabber and drops it.
    ~ZuVideoPixelsGrab() override;

    // Starts the grabber, then grabNext(); a failure: treatException, false.
    bool grabFirst() override;
    // The next frame; none: false and no frame left to read.
    bool grabNext() override;
    void stop() override;

    // The frame's packed colour at (x, y): three channels give
    // red | green << 8 | blue << 16 from bytes in blue, green, red order,
    // others the byte. Outside the frame an index failure; before a frame a
    // null failure.
    int32_t getValue(int32_t x, int32_t y) const override;
    Depth depth() const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;
    bool isCamera() const;

    // The current frame's packed colours, x fastest, into xsize() * ysize()
    // values: the bulk form of getValue over the whole frame.
    void copyFrame(int32_t* out) const;

    static std::shared_ptr<pixels::ZuPixels> readVideoPixels(const Path& name);

private:
    const CaptureFrame& frame() const;

    std::unique_ptr<CaptureDevice> grabber;
    std::optional<CaptureFrame> image;
    const uint8_t* bpoint = nullptr;
    bool _isCamera = false;
};

} // namespace zupkg::fund::videop
