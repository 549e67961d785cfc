/*
 * Chooses a frame source from a name: a camera when the name parses to a number and the caller
 * supplied a maker, otherwise the installed image file reader. The reader is kept in an atomic
 * function pointer set through setImageFileReader.
 */
#include "zupkg/fund/videop/VideoSource.hpp"

#include <atomic>

#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/videop/CaptureLibrary.hpp"
#include "zupkg/fund/videop/ZuVideoPixelMacro.hpp"

namespace zupkg::fund::videop {

using debug::ZuDebug;

namespace {
// Set while the process starts, before any source is opened.
constinit std::atomic<ImageFileReader> gImageFileReader{nullptr};
} // namespace

void setImageFileReader(ImageFileReader reader) {
    gImageFileReader.store(reader);
}

std::shared_ptr<pixels::ZuPixels> openVideoSource(const Path& name, CameraMaker camera) {
    try {
        int32_t n = ZuVideoPixelMacro::parseVideoName(name);
        if (n >= 0 && camera != nullptr) return camera(n);
        ImageFileReader reader = gImageFileReader.load();
        if (reader == nullptr) throw jsem::UnsupportedOperation("no image file reader is linked in");
        if (auto image = reader(name)) return image;
    } catch (const std::exception& e) {
        ZuDebug::treatException(e, ZuDebug::ET_NO_OPERATION);
        // A Failure is cloned because the caught object ends with this handler, while the cause
        // must outlive it; other exceptions are converted first.
        if (auto* f = dynamic_cast<const jsem::Failure*>(&e)) throw notFoundFailure(f->clone());
        throw notFoundFailure(jsem::asFailure(e));
    }
    throw notFoundFailure(nullptr);
}

} // namespace zupkg::fund::videop
