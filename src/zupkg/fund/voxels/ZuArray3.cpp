#include "zupkg/fund/voxels/ZuArray3.hpp"

#include <atomic>
#include <new>

#include <sys/mman.h>

#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::voxels {

namespace {
std::atomic<int64_t> maxArrayBytes{int64_t{1} << 35};
}

int64_t ZuArrayLimit::maxBytes() {
    return maxArrayBytes.load(std::memory_order_relaxed);
}

void ZuArrayLimit::setMaxBytes(int64_t bytes) {
    maxArrayBytes.store(bytes, std::memory_order_relaxed);
}

int64_t ZuArrayLimit::checkedBytes(int32_t xsize, int32_t ysize, int32_t zsize, int32_t elementBytes) {
    if (xsize < 0 || ysize < 0 || zsize < 0)
        throw ZuVoxelMakingFailureException("invalid size : " + std::to_string(xsize) + " x " +
                                            std::to_string(ysize) + " x " + std::to_string(zsize));
    int64_t n = 0;
    bool overflow = __builtin_mul_overflow(static_cast<int64_t>(xsize), static_cast<int64_t>(ysize), &n) ||
                    __builtin_mul_overflow(n, static_cast<int64_t>(zsize), &n) ||
                    __builtin_mul_overflow(n, static_cast<int64_t>(elementBytes), &n);
    int64_t limit = maxBytes();
    if (overflow || n > limit)
        throw ZuVoxelMakingFailureException("too large : " + std::to_string(xsize) + " x " +
                                            std::to_string(ysize) + " x " + std::to_string(zsize) + " x " +
                                            std::to_string(elementBytes) + " bytes exceed the limit of " +
                                            std::to_string(limit) + " bytes");
    return n;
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
    if (grown == MAP_FAILED)
        throw jsem::OutOfMemoryError("the system refuses to grow a block of " + std::to_string(bytes) +
                                     " bytes to " + std::to_string(newBytes));
#ifdef MADV_HUGEPAGE
    ::madvise(grown, newBytes, MADV_HUGEPAGE);
#endif
    return grown;
}

void ZuArrayLimit::releaseLargeBlock(void* block, size_t bytes) noexcept {
    ::munmap(block, bytes);
}

} // namespace zupkg::fund::voxels
