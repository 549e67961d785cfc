// The video capture library over OpenCV's videoio: files through its FFmpeg
// back end, cameras through V4L2 where OpenCV has it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <opencv2/videoio/registry.hpp>

#include "grabber/GrabberApi.h"

struct zu_grabber {
    bool camera = false;
    int32_t index = 0;
    std::string path;
    int32_t width = 0;
    int32_t height = 0;
    cv::VideoCapture capture;
    cv::Mat frame;     // as decoded
    cv::Mat converted; // blue, green, red when the decoder gave an alpha channel too
};

namespace {

thread_local std::string lastError;

void fail(std::string message) {
    lastError = std::move(message);
}

// OpenCV writes its own warnings to standard error (a probed camera that is
// absent, a file it cannot open), and so does FFmpeg below it (a picture
// file it tried as a video); our callers report failures themselves. A user
// who sets OPENCV_LOG_LEVEL or OPENCV_FFMPEG_LOGLEVEL keeps the level chosen.
void quietOpenCV() {
    static const bool done = [] {
        if (std::getenv("OPENCV_LOG_LEVEL") == nullptr)
            cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
        // Read by OpenCV when it first uses FFmpeg; -8 is FFmpeg's quiet level.
        ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
        return true;
    }();
    (void)done;
}

// Cameras are V4L2 devices on Linux; asking OpenCV for any back end would
// also try the slower GStreamer pipelines for every absent index.
int cameraApi() {
    static const int api = cv::videoio_registry::hasBackend(cv::CAP_V4L2) ? cv::CAP_V4L2 : cv::CAP_ANY;
    return api;
}

std::string describe(const zu_grabber& g) {
    return g.camera ? "camera " + std::to_string(g.index) : g.path;
}

} // namespace

extern "C" {

int32_t zu_grabber_api_version(void) {
    return ZU_GRABBER_API_VERSION;
}

const char* zu_grabber_last_error(void) {
    return lastError.c_str();
}

zu_grabber* zu_grabber_create_camera(int32_t index) {
    auto* g = new (std::nothrow) zu_grabber;
    if (g == nullptr) {
        fail("out of memory");
        return nullptr;
    }
    g->camera = true;
    g->index = index;
    return g;
}

zu_grabber* zu_grabber_create_file(const char* path) {
    try {
        auto* g = new zu_grabber;
        g->path = path != nullptr ? path : "";
        return g;
    } catch (const std::exception& e) {
        fail(e.what());
        return nullptr;
    }
}

void zu_grabber_set_size(zu_grabber* g, int32_t width, int32_t height) {
    if (g == nullptr) return;
    g->width = width;
    g->height = height;
}

int32_t zu_grabber_start(zu_grabber* g) {
    if (g == nullptr) {
        fail("no grabber");
        return -1;
    }
    quietOpenCV();
    try {
        g->capture.release();
        if (g->camera) {
            if (g->index < 0 || !g->capture.open(g->index, cameraApi())) {
                fail("camera " + std::to_string(g->index) + " cannot be opened");
                return -1;
            }
            if (g->width > 0 && g->height > 0) {
                g->capture.set(cv::CAP_PROP_FRAME_WIDTH, g->width);
                g->capture.set(cv::CAP_PROP_FRAME_HEIGHT, g->height);
            }
            return 0;
        }
        // The name is a file, never a URL or a protocol of FFmpeg's: test it
        // as a file, then hand it over under FFmpeg's file protocol.
        struct stat st {};
        if (::stat(g->path.c_str(), &st) != 0) {
            fail(g->path + " (" + std::strerror(errno) + ")");
            return -1;
        }
        if (S_ISDIR(st.st_mode)) {
            fail(g->path + " (Is a directory)");
            return -1;
        }
        if (!g->capture.open("file:" + g->path, cv::CAP_FFMPEG) || !g->capture.isOpened()) {
            fail(g->path + " cannot be opened as a video");
            return -1;
        }
        return 0;
    } catch (const std::exception& e) {
        fail(describe(*g) + ": " + e.what());
        return -1;
    }
}

int32_t zu_grabber_grab(zu_grabber* g, zu_grabber_frame* frame) {
    if (g == nullptr || frame == nullptr) {
        fail("no grabber");
        return -1;
    }
    try {
        if (!g->capture.isOpened()) return 0;
        if (!g->capture.read(g->frame) || g->frame.empty()) return 0;
        const cv::Mat* out = &g->frame;
        if (out->channels() == 4) {
            // Colour with alpha: the alpha has no place in a packed colour.
            cv::cvtColor(*out, g->converted, cv::COLOR_BGRA2BGR);
            out = &g->converted;
        }
        if (out->depth() != CV_8U) {
            fail(describe(*g) + ": frame samples are not 8-bit");
            return -1;
        }
        if (out->dims != 2 || out->step[0] > static_cast<size_t>(INT32_MAX)) {
            fail(describe(*g) + ": frame of an unexpected layout");
            return -1;
        }
        frame->width = out->cols;
        frame->height = out->rows;
        frame->channels = out->channels();
        frame->stride = static_cast<int32_t>(out->step[0]);
        frame->data = out->data;
        return 1;
    } catch (const std::exception& e) {
        fail(describe(*g) + ": " + e.what());
        return -1;
    }
}

void zu_grabber_stop(zu_grabber* g) {
    if (g == nullptr) return;
    try {
        g->capture.release();
    } catch (const std::exception&) {
        // Releasing is best effort; the handle is gone either way.
    }
}

void zu_grabber_destroy(zu_grabber* g) {
    if (g == nullptr) return;
    zu_grabber_stop(g);
    delete g;
}

int32_t zu_grabber_list_cameras(int32_t* indices, int32_t limit) {
    quietOpenCV();
    int32_t n = 0;
    for (int32_t i = 0; i < limit; ++i) {
        try {
            cv::VideoCapture probe;
            if (probe.open(i, cameraApi()) && probe.isOpened()) indices[n++] = i;
        } catch (const std::exception&) {
            // An index that cannot be probed is no camera.
        }
    }
    return n;
}

} // extern "C"
