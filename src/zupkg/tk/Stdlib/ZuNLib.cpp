/*
 * Binds the native routine at first use and forwards array comparisons to it. Both overloads go
 * through routine() before anything else, so a failed load is reported ahead of any problem with
 * the arguments. The bound pointer is shared by the whole process and guarded by a mutex while it
 * is looked up.
 */
#include "zupkg/tk/Stdlib/ZuNLib.hpp"

#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "jsem/Failure.hpp"
#include "jsem/NativeLibrary.hpp"

namespace zupkg::tk::Stdlib {

namespace {

using SsdRoutine = int64_t(const int16_t*, int32_t, const int16_t*, int32_t);

// The bound routine; a failed load is tried again at the next call, so each
// call without the library reports the link failure.
SsdRoutine* routine() {
    static std::mutex mutex;
    static std::shared_ptr<const jsem::NativeLibrary> library;
    static SsdRoutine* ssd = nullptr;
    std::lock_guard lock(mutex);
    if (!ssd) {
        auto loaded = jsem::NativeLibrary::load("ZuNLib");
        ssd = loaded->function<SsdRoutine>("ssd");
        // Keeps the library loaded for as long as the pointer may be called. If the lookup above
        // throws, ssd stays null and nothing is stored.
        library = std::move(loaded);
    }
    return ssd;
}

// The native routine takes 32-bit lengths, so a larger size is refused instead of being narrowed.
int32_t length(const std::vector<int16_t>& v) {
    if (v.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw jsem::IndexError("ssd: an array of " + std::to_string(v.size()) + " values is too long");
    return static_cast<int32_t>(v.size());
}

} // namespace

int64_t ZuNLib::ssd(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    SsdRoutine* native = routine();
    // The routine reads a.size() values from both arrays, so a shorter b would be read past its
    // end. A longer b is accepted and its extra values are ignored.
    if (b.size() < a.size())
        throw jsem::IndexError("ssd: the second array holds " + std::to_string(b.size()) +
                               " values, fewer than " + std::to_string(a.size()));
    return native(a.data(), length(a), b.data(), length(b));
}

int64_t ZuNLib::ssd(const fund::voxels::ZuLinerMemoryVoxelBuffer&,
                    const fund::voxels::ZuLinerMemoryVoxelBuffer&) {
    routine();
    throw jsem::UnsupportedOperation("ssd of two voxel buffers is not implemented by the native library");
}

} // namespace zupkg::tk::Stdlib
