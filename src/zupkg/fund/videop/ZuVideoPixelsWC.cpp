/*
 * Copies camera frames into platform images and reads their pixels back as packed colours. A
 * constructor picks the camera by its position in the camera list, grabFirst() sets the view size,
 * starts the camera and calls grabNext(), and each successful grab replaces the image that frame()
 * hands to the accessors. A grab without a result leaves the previous image in place, so sizes and
 * values still answer after a false.
 */
#include "zupkg/fund/videop/ZuVideoPixelsWC.hpp"

#include <QImage>

#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/videop/VideoSource.hpp"

namespace zupkg::fund::videop {

using debug::ZuDebug;

namespace {

// The webcam service hands out platform images: 0xffRRGGBB words.
std::shared_ptr<QImage> platformImageOf(const CaptureFrame& f) {
    auto img = std::make_shared<QImage>(f.width, f.height, QImage::Format_RGB32);
    // QImage is also null when a side is 0, so only a frame with both sides positive counts as a
    // failed allocation.
    if (img->isNull() && f.width > 0 && f.height > 0)
        throw jsem::IOError("no memory for a frame of " + std::to_string(f.width) + " x " +
                            std::to_string(f.height));
    for (int32_t y = 0; y < f.height; ++y) {
        // Rows start stride bytes apart, whatever the width; the offset is computed in 64 bits so
        // that a large frame does not overflow it.
        const uint8_t* src = f.data + static_cast<int64_t>(y) * f.stride;
        auto* dst = reinterpret_cast<uint32_t*>(img->scanLine(y));
        // Three channels arrive as blue, green, red: the bytes 10, 20, 30 become 0xff1e140a.
        if (f.channels == 3) {
            for (int32_t x = 0; x < f.width; ++x, src += 3)
                dst[x] = 0xff000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
        } else {
            // One byte per pixel is a grey level, which the factor repeats in all three colours:
            // 0x80 gives 0xff808080.
            for (int32_t x = 0; x < f.width; ++x)
                dst[x] = 0xff000000u | uint32_t(src[x]) * 0x010101u;
        }
    }
    return img;
}

// Here n is a position in the list, not a device number: with cameras 0 and 2 listed, n = 1 opens
// camera 2 and n = 2 fails. The -1 that parseVideoName() gives for an ordinary file name fails
// here too, before the cast to size_t could turn it into a huge index.
std::unique_ptr<CaptureDevice> cameraOfList(int32_t n) {
    std::vector<int32_t> cameras = CaptureLibrary::listCameras();
    if (n < 0 || static_cast<size_t>(n) >= cameras.size())
        throw jsem::IndexError("camera " + std::to_string(n) + " is not in the list of " +
                               std::to_string(cameras.size()) + " cameras");
    return CaptureDevice::camera(cameras[static_cast<size_t>(n)]);
}

} // namespace

ZuVideoPixelsWC::ZuVideoPixelsWC() = default;

ZuVideoPixelsWC::ZuVideoPixelsWC(int32_t n) : webcam(cameraOfList(n)) {}

ZuVideoPixelsWC::ZuVideoPixelsWC(const Path& name) : webcam(cameraOfList(parseVideoName(name))) {}

ZuVideoPixelsWC::~ZuVideoPixelsWC() {
    if (webcam) webcam->stop();
    pixels.reset();
    webcam.reset();
    clear();
}

bool ZuVideoPixelsWC::grabFirst() {
    try {
        if (!webcam) throw jsem::NullReference("no camera");
        webcam->setViewSize(defaultDimension.width, defaultDimension.height);
        try {
            webcam->start();
        } catch (const jsem::IOError&) {
            // A camera that does not open gives no image below.
        }
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
        return false;
    }
    return grabNext();
}

bool ZuVideoPixelsWC::grabNext() {
    try {
        if (!webcam) throw jsem::NullReference("no camera");
        std::optional<CaptureFrame> f = webcam->grab();
        if (!f) return false;
        // The image owns a copy of the pixels, so it stays readable after f is gone.
        pixels = std::make_shared<bipixels::ZuBufferedImagePixels>(platformImageOf(*f));
        return true;
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
        return false;
    }
}

void ZuVideoPixelsWC::stop() {
    try {
        if (!webcam) throw jsem::NullReference("no camera");
        webcam->stop();
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
    }
}

const bipixels::ZuBufferedImagePixels& ZuVideoPixelsWC::frame() const {
    if (!pixels) throw jsem::NullReference("no frame has been grabbed");
    return *pixels;
}

// Swaps red and blue and leaves green where it is: 0xff1e140a becomes 0x000a141e. The masks remove
// the alpha byte as well as the sign bits that shifting a negative word brings in.
int32_t ZuVideoPixelsWC::packedColourOf(int32_t v) {
    return ((v >> 16) & 0xff) | (v & 0xff00) | ((v & 0xff) << 16);
}

int32_t ZuVideoPixelsWC::getValue(int32_t x, int32_t y) const {
    return packedColourOf(frame().getValue(x, y));
}

ZuVideoPixelsWC::Depth ZuVideoPixelsWC::depth() const {
    return Depth::BP32;
}

int32_t ZuVideoPixelsWC::xsize() const {
    return frame().xsize();
}

int32_t ZuVideoPixelsWC::ysize() const {
    return frame().ysize();
}

int32_t ZuVideoPixelsWC::zsize() const {
    return 1;
}

std::shared_ptr<pixels::ZuPixels> ZuVideoPixelsWC::readVideoPixels(const Path& name) {
    return openVideoSource(name, [](int32_t n) -> std::shared_ptr<pixels::ZuPixels> {
        return std::make_shared<ZuVideoPixelsWC>(n);
    });
}

} // namespace zupkg::fund::videop
