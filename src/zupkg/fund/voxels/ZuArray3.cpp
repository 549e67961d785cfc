/*
 * Holds the size limit for voxel arrays and supplies their memory in two ways. A large block is
 * its own anonymous mapping, which can be grown and is unmapped on release. Mid-size blocks are
 * carved front to back out of 64 MiB regions kept in one arena, whose mutex guards the region map,
 * the counters and the current base. A release must pass the byte count used for carving, because
 * that count alone decides which of the two paths a block belongs to.
 */
#include "zupkg/fund/voxels/ZuArray3.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

#include <sys/mman.h>

#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::voxels {

namespace {
// Relaxed access is enough, since no other data is published along with the limit.
std::atomic<int64_t> maxArrayBytes{int64_t{1} << 35};
}

int64_t ZuArrayLimit::maxBytes() {
    return maxArrayBytes.load(std::memory_order_relaxed);
}

void ZuArrayLimit::setMaxBytes(int64_t bytes) {
    maxArrayBytes.store(bytes, std::memory_order_relaxed);
}

int64_t ZuArrayLimit::checkedBytes(int32_t xsize, int32_t ysize, int32_t zsize, int32_t elementBytes) {
    // Signs are tested before multiplying because two negative sizes would cancel: -2 x -3 x 4
    // gives a plausible 24.
    if (xsize < 0 || ysize < 0 || zsize < 0)
        throw ZuVoxelMakingFailureException("invalid size : " + std::to_string(xsize) + " x " +
                                            std::to_string(ysize) + " x " + std::to_string(zsize));
    int64_t n = 0;
    // The chain stops at the first overflow and leaves a wrapped n, so the flag must be tested
    // along with n. With the default limit, 2048 x 2048 x 2048 values of 4 bytes make exactly 2^35
    // and pass; one more slice fails.
    bool overflow = __builtin_mul_overflow(static_cast<int64_t>(xsize), static_cast<int64_t>(ysize), &n) ||
                    __builtin_mul_overflow(n, static_cast<int64_t>(zsize), &n) ||
                    __builtin_mul_overflow(n, static_cast<int64_t>(elementBytes), &n);
    // Read once, so the test and the message agree even if another thread changes the limit.
    int64_t limit = maxBytes();
    if (overflow || n > limit)
        throw ZuVoxelMakingFailureException("too large : " + std::to_string(xsize) + " x " +
                                            std::to_string(ysize) + " x " + std::to_string(zsize) + " x " +
                                            std::to_string(elementBytes) + " bytes exceed the limit of " +
                                            std::to_string(limit) + " bytes");
    return n;
}

void ZuArrayLimit::checkBudget(int32_t xsize, int32_t ysize, int32_t zsize, int32_t elementBytes,
                               int64_t bytes) {
    jsem::MemoryBudget::check("an image of " + std::to_string(xsize) + " x " + std::to_string(ysize) + " x " +
                                  std::to_string(zsize) + " values of " + std::to_string(elementBytes) +
                                  (elementBytes == 1 ? " byte" : " bytes"),
                              bytes);
}

void* ZuArrayLimit::mapLargeBlock(size_t bytes) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw jsem::OutOfMemoryError("the system refuses a block of " + std::to_string(bytes) + " bytes");
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block works the same.
    ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void* ZuArrayLimit::growLargeBlock(void* block, size_t bytes, size_t newBytes) {
    // The pages move, their contents are not copied.
    void* grown = ::mremap(block, bytes, newBytes, MREMAP_MAYMOVE);
    // After success the old address may be gone, so callers must keep only the returned one.
    if (grown == MAP_FAILED)
        throw jsem::OutOfMemoryError("the system refuses to grow a block of " + std::to_string(bytes) +
                                     " bytes to " + std::to_string(newBytes));
#ifdef MADV_HUGEPAGE
    ::madvise(grown, newBytes, MADV_HUGEPAGE);
#endif
    return grown;
}

// The count must be the current length, after any growth; a smaller one would leave the tail
// mapped.
void ZuArrayLimit::releaseLargeBlock(void* block, size_t bytes) noexcept {
    ::munmap(block, bytes);
}

namespace {

// The regions mid-size blocks are carved from. A block's memory is never
// handed out twice while its region lives: a freed block's pages go back to
// the system, a region whose last block goes is unmapped, or, when it is the
// one being carved, emptied and carved again from its start (its pages then
// come back as zeros).
constexpr size_t kRegionBytes = size_t{64} << 20;
constexpr size_t kHugePageBytes = size_t{2} << 20;
constexpr size_t kPageBytes = 4096;

// used is the offset of the next carve and does not drop when a single block is freed; live counts
// blocks not yet released.
struct Region {
    size_t used = 0;
    size_t live = 0;
};

struct Arena {
    std::mutex mutex;
    std::map<uintptr_t, Region> regions; // by base address
    uintptr_t current = 0;
};

Arena& arena() {
    static Arena* a = new Arena; // outlives every static holder of a block
    return *a;
}

// Rounds up to whole pages, so 5000 becomes 8192 and 4096 stays; neighbouring blocks then share no
// page, and dropping one's pages spares the other.
size_t roundedToPages(size_t bytes) {
    return (bytes + kPageBytes - 1) & ~(kPageBytes - 1);
}

// A region aligned to huge pages, so that the system can back it with them.
uintptr_t mapRegion() {
    // The extra 2 MiB guarantees an aligned base inside the mapping. A start 4 KiB past a boundary
    // loses 2044 KiB in front and 4 KiB behind.
    void* m = ::mmap(nullptr, kRegionBytes + kHugePageBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    auto start = reinterpret_cast<uintptr_t>(m);
    uintptr_t base = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (base > start) ::munmap(m, base - start);
    uintptr_t end = start + kRegionBytes + kHugePageBytes;
    if (end > base + kRegionBytes)
        ::munmap(reinterpret_cast<void*>(base + kRegionBytes), end - base - kRegionBytes);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(base), kRegionBytes, MADV_HUGEPAGE);
#endif
    return base;
}

} // namespace

void* ZuArrayLimit::carveMidBlock(size_t bytes) {
    size_t size = roundedToPages(bytes);
    if (size > kRegionBytes) return mapLargeBlock(bytes);
    Arena& a = arena();
    std::lock_guard lock(a.mutex);
    auto it = a.regions.find(a.current);
    // Blocks do not span regions: 21 blocks of 3 MiB fit, and the 22nd starts a new region. The
    // old one stays in the map until its last block is released.
    if (it == a.regions.end() || it->second.used + size > kRegionBytes) {
        if (it != a.regions.end() && it->second.live == 0) {
            ::munmap(reinterpret_cast<void*>(it->first), kRegionBytes);
            a.regions.erase(it);
        }
        uintptr_t base = mapRegion();
        it = a.regions.emplace(base, Region{}).first;
        a.current = base;
    }
    Region& r = it->second;
    void* block = reinterpret_cast<void*>(it->first + r.used);
    r.used += size;
    ++r.live;
    return block;
}

void ZuArrayLimit::releaseMidBlock(void* block, size_t bytes) noexcept {
    size_t size = roundedToPages(bytes);
    if (size > kRegionBytes) {
        releaseLargeBlock(block, bytes);
        return;
    }
    Arena& a = arena();
    std::lock_guard lock(a.mutex);
    auto p = reinterpret_cast<uintptr_t>(block);
    // Finds the first base above the block, so the entry before it is the region holding it, also
    // when the block sits exactly at the base.
    auto it = a.regions.upper_bound(p);
    if (it == a.regions.begin()) return; // not carved here
    --it;
    Region& r = it->second;
    if (--r.live > 0) {
        ::madvise(block, size, MADV_DONTNEED);
    } else if (it->first == a.current) {
        ::madvise(reinterpret_cast<void*>(it->first), r.used, MADV_DONTNEED);
        // Reset only after the advice above, which needs the old extent.
        r.used = 0;
    } else {
        ::munmap(reinterpret_cast<void*>(it->first), kRegionBytes);
        a.regions.erase(it);
    }
}

} // namespace zupkg::fund::voxels
