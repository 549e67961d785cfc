// The video capture library, loaded on first use, and what the frame sources
// take from it: grabbers on cameras and video files, and their frames.
//
// The library (libzu_grabber_opencv.so) is looked for in the lib folder
// beside the running program's folder, then on the normal library path. When
// it cannot be loaded (missing, or OpenCV missing beneath it) every use is an
// input/output failure whose cause holds the dynamic loader's message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"

struct zu_grabber;

namespace zupkg::fund::videop {

// One grabbed frame: 8-bit samples, three channels (blue, green, red) or one,
// rows `stride` bytes apart. The bytes belong to the grabber that gave them.
struct CaptureFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t stride = 0;
    const uint8_t* data = nullptr;
};

// The toolkit's packed colour of pixel (x, y): red | green << 8 | blue << 16
// for three channels, the byte itself for any other count. Outside the frame
// an index failure.
int32_t packedColourAt(const CaptureFrame& frame, int32_t x, int32_t y);
// Every pixel's packed colour, rows one after the other (x fastest), into
// width * height values at out.
void copyPackedColours(const CaptureFrame& frame, int32_t* out);

class CaptureLibrary {
public:
    static constexpr const char* FILE_NAME = "libzu_grabber_opencv.so";
    // Cameras listed are those below this number that open.
    static constexpr int32_t CAMERA_PROBES = 10;

    // Loads the library once per process; raises the I/O failure while it
    // cannot be loaded (each call tries again).
    static void ensureLoaded();
    // The camera numbers that open, in increasing order.
    static std::vector<int32_t> listCameras();
};

// A grabber of the library on one camera or file, opened by start().
class CaptureDevice {
public:
    static std::unique_ptr<CaptureDevice> camera(int32_t number);
    static std::unique_ptr<CaptureDevice> file(const std::string& path);
    ~CaptureDevice();
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    bool isCamera() const { return camera_; }
    // What failures call the source: "camera 3" or the file's path.
    const std::string& name() const { return name_; }
    // The frame size a camera is asked for when it starts.
    void setViewSize(int32_t width, int32_t height);
    // Opens the camera or file; an I/O failure naming it when it cannot.
    void start();
    // The next frame, valid until the next grab or the device's end; none
    // when no frame came. A failure of the library is an I/O failure.
    std::optional<CaptureFrame> grab();
    // Releases the camera or file; the last frame stays readable.
    void stop();

private:
    CaptureDevice(zu_grabber* handle, bool camera, std::string name);

    zu_grabber* handle_;
    bool camera_;
    std::string name_;
};

// "Appropriate image classes are not found. (...)", the Japanese part held
// as ISO-2022-JP text: the failure of a source that cannot be chosen or opened.
const std::string& notFoundMessage();
// The input/output failure with that message and the given cause.
jsem::IOError notFoundFailure(std::shared_ptr<const jsem::Failure> cause);

} // namespace zupkg::fund::videop
