/*
 * Binds at run time to a C library of video grabbers and wraps its handles in C++ objects that
 * report failures as exceptions. Loading goes through library(), which finds the library, resolves
 * its functions into one table, checks the interface version and only then publishes the table in
 * loaded. Devices are made by camera() or file(), so their own methods read loaded directly,
 * without the lock. A caller makes a device, may set a view size, starts it, grabs frame after
 * frame and stops it; the destructor gives the handle back. The two colour functions turn a
 * frame's bytes into packed integers.
 */
#include "zupkg/fund/videop/CaptureLibrary.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "grabber/GrabberApi.h"

namespace zupkg::fund::videop {

namespace {

// Each pointer takes its type from the declaration in GrabberApi.h, so callers here are compiled
// against that header. dlsym checks names but not types, which is why library() also compares the
// version number.
struct Entries {
    decltype(&zu_grabber_api_version) apiVersion = nullptr;
    decltype(&zu_grabber_last_error) lastError = nullptr;
    decltype(&zu_grabber_create_camera) createCamera = nullptr;
    decltype(&zu_grabber_create_file) createFile = nullptr;
    decltype(&zu_grabber_set_size) setSize = nullptr;
    decltype(&zu_grabber_start) start = nullptr;
    decltype(&zu_grabber_grab) grab = nullptr;
    decltype(&zu_grabber_stop) stop = nullptr;
    decltype(&zu_grabber_destroy) destroy = nullptr;
    decltype(&zu_grabber_list_cameras) listCameras = nullptr;
};

// Held for the whole of library(), so that of two threads asking first one loads and the other
// then finds loaded set.
std::mutex loadMutex;
// Set once, when every entry has been found; the library is never unloaded.
const Entries* loaded = nullptr;

std::string programFolder() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failed call gives an empty folder, as does a program directly under the root, and
    // openLibrary() then goes straight to the library path.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

jsem::IOError loadFailure(const std::string& reason) {
    return jsem::IOError("The video capture library " + std::string(CaptureLibrary::FILE_NAME) +
                             " cannot be used",
                         std::make_shared<jsem::IOError>(reason));
}

void* openLibrary() {
    // The build puts the library in <build>/lib and the programs one folder
    // below <build>; an installed program finds it on the library path.
    std::string folder = programFolder();
    if (!folder.empty()) {
        std::string beside = folder + "/../lib/" + CaptureLibrary::FILE_NAME;
        struct stat st {};
        if (::stat(beside.c_str(), &st) == 0) {
            // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the
            // load instead of a later call. RTLD_LOCAL keeps its symbols out of the lookups of
            // libraries loaded afterwards.
            void* h = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (h != nullptr) return h;
            // The library is there but cannot be loaded (OpenCV missing):
            // that is the message to show, not the search's.
            const char* e = ::dlerror();
            throw loadFailure(e != nullptr ? e : beside);
        }
    }
    void* h = ::dlopen(CaptureLibrary::FILE_NAME, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* e = ::dlerror();
        throw loadFailure(e != nullptr ? e : CaptureLibrary::FILE_NAME);
    }
    return h;
}

template <class F> void find(void* h, const char* name, F& entry) {
    ::dlerror();
    // The call before this one discards any older message, so what dlerror returns below belongs
    // to this lookup. Reading the message also clears it, hence the single read into e.
    void* p = ::dlsym(h, name);
    if (p == nullptr) {
        const char* e = ::dlerror();
        throw loadFailure(e != nullptr ? e : name);
    }
    entry = reinterpret_cast<F>(p);
}

const Entries& library() {
    std::lock_guard<std::mutex> lock(loadMutex);
    if (loaded != nullptr) return *loaded;
    void* h = openLibrary();
    auto e = std::make_unique<Entries>();
    find(h, "zu_grabber_api_version", e->apiVersion);
    find(h, "zu_grabber_last_error", e->lastError);
    find(h, "zu_grabber_create_camera", e->createCamera);
    find(h, "zu_grabber_create_file", e->createFile);
    find(h, "zu_grabber_set_size", e->setSize);
    find(h, "zu_grabber_start", e->start);
    find(h, "zu_grabber_grab", e->grab);
    find(h, "zu_grabber_stop", e->stop);
    find(h, "zu_grabber_destroy", e->destroy);
    find(h, "zu_grabber_list_cameras", e->listCameras);
    int32_t v = e->apiVersion();
    // Checked before the table is published: a mismatch leaves loaded null and the unique_ptr
    // frees the table, so the next call starts again from openLibrary().
    if (v != ZU_GRABBER_API_VERSION)
        throw loadFailure("interface version " + std::to_string(v) + " found, " +
                          std::to_string(static_cast<int>(ZU_GRABBER_API_VERSION)) + " needed");
    loaded = e.release();
    return *loaded;
}

std::string lastError(const Entries& lib, const std::string& fallback) {
    // Asked right after a failed call; an absent or empty message gives the fallback, so the
    // exception still has a text.
    const char* m = lib.lastError();
    return m != nullptr && *m != '\0' ? std::string(m) : fallback;
}

} // namespace

int32_t packedColourAt(const CaptureFrame& frame, int32_t x, int32_t y) {
    if (x < 0 || x >= frame.width || y < 0 || y >= frame.height)
        throw jsem::IndexError("(" + std::to_string(x) + ", " + std::to_string(y) +
                               ") outside the frame of " + std::to_string(frame.width) + " x " +
                               std::to_string(frame.height));
    // Widened to 64 bits before multiplying, since rows times stride can pass the 32-bit range.
    // With stride 1920, pixel (2, 1) of a three-channel frame starts at byte 1920 + 6 = 1926.
    const uint8_t* row = frame.data + static_cast<int64_t>(y) * frame.stride;
    if (frame.channels == 3) {
        const uint8_t* p = row + 3 * static_cast<int64_t>(x);
        return p[2] | p[1] << 8 | p[0] << 16;
    }
    return row[x];
}

void copyPackedColours(const CaptureFrame& frame, int32_t* out) {
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.data + static_cast<int64_t>(y) * frame.stride;
        int32_t* dst = out + static_cast<int64_t>(y) * frame.width;
        if (frame.channels == 3) {
            // Four bytes at a time where a fourth byte is still in the row:
            // blue, green, red and the next pixel's blue, little-endian.
            int32_t x = 0;
            // Stops one pixel short of the row's end, because the four-byte read at the last pixel
            // would run one byte past its samples. Bytes 10, 20, 30 (blue, green, red) load as
            // 0x..1E140A; blue moves up 16 bits, green stays and red moves down, giving 0x0A141E,
            // the same value as packedColourAt.
            for (; x + 1 < frame.width; ++x) {
                uint32_t v;
                std::memcpy(&v, row + 3 * x, 4);
                dst[x] = static_cast<int32_t>((v & 0xff) << 16 | (v & 0xff00) | (v >> 16 & 0xff));
            }
            for (; x < frame.width; ++x) {
                const uint8_t* p = row + 3 * x;
                dst[x] = p[2] | p[1] << 8 | p[0] << 16;
            }
        } else {
            for (int32_t x = 0; x < frame.width; ++x)
                dst[x] = row[x];
        }
    }
}

void CaptureLibrary::ensureLoaded() {
    (void)library();
}

std::vector<int32_t> CaptureLibrary::listCameras() {
    const Entries& lib = library();
    std::vector<int32_t> found(CAMERA_PROBES);
    int32_t n = lib.listCameras(found.data(), CAMERA_PROBES);
    // The vector was sized for the largest answer and is cut to the number reported; a negative
    // result becomes an empty list, not a failure.
    found.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return found;
}

CaptureDevice::CaptureDevice(zu_grabber* handle, bool camera, std::string name)
    : handle_(handle), camera_(camera), name_(std::move(name)) {}

std::unique_ptr<CaptureDevice> CaptureDevice::camera(int32_t number) {
    const Entries& lib = library();
    std::string name = "camera " + std::to_string(number);
    zu_grabber* h = lib.createCamera(number);
    if (h == nullptr) throw jsem::IOError(name + ": " + lastError(lib, "no grabber"));
    return std::unique_ptr<CaptureDevice>(new CaptureDevice(h, true, std::move(name)));
}

std::unique_ptr<CaptureDevice> CaptureDevice::file(const std::string& path) {
    const Entries& lib = library();
    // c_str() would end at an embedded zero byte and a different, shorter path would be opened.
    if (path.find('\0') != std::string::npos) throw jsem::FileNotFound("Invalid file path");
    zu_grabber* h = lib.createFile(path.c_str());
    if (h == nullptr) throw jsem::IOError(path + ": " + lastError(lib, "no grabber"));
    return std::unique_ptr<CaptureDevice>(new CaptureDevice(h, false, path));
}

// The device owns its handle and copying is deleted, so the handle is destroyed once.
CaptureDevice::~CaptureDevice() {
    // A device exists only once the library has been loaded.
    loaded->destroy(handle_);
}

void CaptureDevice::setViewSize(int32_t width, int32_t height) {
    loaded->setSize(handle_, width, height);
}

void CaptureDevice::start() {
    if (loaded->start(handle_) != 0) throw jsem::IOError(lastError(*loaded, name_ + " cannot be opened"));
}

std::optional<CaptureFrame> CaptureDevice::grab() {
    zu_grabber_frame f{};
    int32_t r = loaded->grab(handle_, &f);
    // Negative is a failure and zero means no frame; only a positive result goes on to the layout
    // check.
    if (r < 0) throw jsem::IOError(lastError(*loaded, name_ + ": the frame cannot be read"));
    if (r == 0) return std::nullopt;
    // The colour functions index data without checking it, so the layout is verified here. A
    // three-channel frame 640 wide needs a stride of at least 1920, a one-channel frame 640.
    if (f.width < 0 || f.height < 0 || f.data == nullptr ||
        f.stride < static_cast<int64_t>(f.width) * (f.channels == 3 ? 3 : 1))
        throw jsem::IOError(name_ + ": the frame has an unusable layout");
    return CaptureFrame{f.width, f.height, f.channels, f.stride, f.data};
}

void CaptureDevice::stop() {
    loaded->stop(handle_);
}

const std::string& notFoundMessage() {
    static const std::string m = "Appropriate image classes are not found. ("
                                 "\x1b$BE,@Z$J2hA|%/%i%9$,8+IU$+$j$^$;$s!%\x1b(B)";
    return m;
}

jsem::IOError notFoundFailure(std::shared_ptr<const jsem::Failure> cause) {
    return jsem::IOError(notFoundMessage(), std::move(cause));
}

} // namespace zupkg::fund::videop
