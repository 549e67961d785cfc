/*
 * Delivers the frames of a camera or a video file one at a time. A constructor picks the capture
 * device, grabFirst() starts it and goes on to grabNext(), and that stores the frame in image. The
 * sizes, getValue() and copyFrame() read this one frame through frame(), so they raise a null
 * failure until a grab has succeeded. A grab that fails or brings nothing empties image, so no
 * older frame is left to read.
 */
#include "zupkg/fund/videop/ZuVideoPixelsGrab.hpp"

#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/videop/VideoSource.hpp"

namespace zupkg::fund::videop {

using debug::ZuDebug;

ZuVideoPixelsGrab::ZuVideoPixelsGrab() = default;

ZuVideoPixelsGrab::ZuVideoPixelsGrab(int32_t n) : grabber(CaptureDevice::camera(n)), _isCamera(true) {}

ZuVideoPixelsGrab::ZuVideoPixelsGrab(const std::filesystem::path& file)
    : grabber(CaptureDevice::file(file.string())) {}

ZuVideoPixelsGrab::ZuVideoPixelsGrab(const Path& name) {
    // No name parses as 0 and so means camera 0. A negative result therefore implies that a name
    // exists, and *name may be read.
    int32_t n = parseVideoName(name);
    if (n < 0) {
        grabber = CaptureDevice::file(*name);
    } else {
        grabber = CaptureDevice::camera(n);
        _isCamera = true;
    }
}

ZuVideoPixelsGrab::~ZuVideoPixelsGrab() {
    if (grabber) grabber->stop();
    image.reset();
    bpoint = nullptr;
    grabber.reset();
    clear();
}

bool ZuVideoPixelsGrab::grabFirst() {
    try {
        if (!grabber) throw jsem::NullReference("no grabber");
        grabber->start();
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
        return false;
    }
    // Called outside the try because grabNext() treats its own failures; inside, one that the
    // treater raises again would be treated twice.
    return grabNext();
}

bool ZuVideoPixelsGrab::grabNext() {
    try {
        if (!grabber) throw jsem::NullReference("no grabber");
        image = grabber->grab();
        bpoint = image ? image->data : nullptr;
        return image.has_value();
    } catch (const std::exception& e) {
        image.reset();
        bpoint = nullptr;
        ZuDebug::treatException(e);
        return false;
    }
}

void ZuVideoPixelsGrab::stop() {
    try {
        if (!grabber) throw jsem::NullReference("no grabber");
        grabber->stop();
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
    }
}

const CaptureFrame& ZuVideoPixelsGrab::frame() const {
    // The device name goes in front of the message only if there is a grabber, since the default
    // constructor leaves none.
    if (!image)
        throw jsem::NullReference((grabber ? grabber->name() + ": " : std::string()) +
                                  "no frame has been grabbed");
    return *image;
}

int32_t ZuVideoPixelsGrab::getValue(int32_t x, int32_t y) const {
    return packedColourAt(frame(), x, y);
}

ZuVideoPixelsGrab::Depth ZuVideoPixelsGrab::depth() const {
    return Depth::BP32;
}

int32_t ZuVideoPixelsGrab::xsize() const {
    return frame().width;
}

int32_t ZuVideoPixelsGrab::ysize() const {
    return frame().height;
}

int32_t ZuVideoPixelsGrab::zsize() const {
    return 1;
}

bool ZuVideoPixelsGrab::isCamera() const {
    return _isCamera;
}

void ZuVideoPixelsGrab::copyFrame(int32_t* out) const {
    copyPackedColours(frame(), out);
}

std::shared_ptr<pixels::ZuPixels> ZuVideoPixelsGrab::readVideoPixels(const Path& name) {
    return openVideoSource(name, [](int32_t n) -> std::shared_ptr<pixels::ZuPixels> {
        return std::make_shared<ZuVideoPixelsGrab>(n);
    });
}

} // namespace zupkg::fund::videop
