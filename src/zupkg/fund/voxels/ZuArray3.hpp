// The value array of an in-memory storage, [z][y][x] in one contiguous block.
//
// Copies of an array share its block, so a storage and whoever took the
// array from it (getBuffer(), an adopting constructor) keep the values alive
// between them: a storage that drops its array never frees values that
// someone else still holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "jsem/Failure.hpp"
#include "jsem/MemoryBudget.hpp"

namespace zupkg::fund::voxels {

// The size of the largest array the voxel model makes. Sizes that come from
// files are checked against it before anything is allocated, so a damaged
// header ends in a clear failure instead of an attempt at a huge allocation.
class ZuArrayLimit {
public:
    // 32 GiB unless set.
    static int64_t maxBytes();
    static void setMaxBytes(int64_t bytes);
    // xsize * ysize * zsize * elementBytes for sizes of at least 0; a
    // ZuVoxelMakingFailureException when the product overflows or exceeds
    // maxBytes().
    static int64_t checkedBytes(int32_t xsize, int32_t ysize, int32_t zsize, int32_t elementBytes);
    // A jsem::OutOfMemoryError naming the sizes when bytes of such an array
    // do not fit in the process's memory budget (jsem::MemoryBudget).
    static void checkBudget(int32_t xsize, int32_t ysize, int32_t zsize, int32_t elementBytes, int64_t bytes);

    // Blocks from this size on are mapped from the system directly, in huge
    // pages where it gives them: a volume read from a file then costs a
    // few hundred page faults instead of one per 4 KiB.
    static constexpr int64_t kLargeBlockBytes = int64_t{4} << 20;
    // A zero-filled block of `bytes` bytes, freed by releaseLargeBlock; a
    // jsem::OutOfMemoryError when the system refuses it.
    static void* mapLargeBlock(size_t bytes);
    // The block made newBytes long (it may move; the bytes it held stay), or
    // a jsem::OutOfMemoryError, the block then left as it was.
    static void* growLargeBlock(void* block, size_t bytes, size_t newBytes);
    static void releaseLargeBlock(void* block, size_t bytes) noexcept;

    // Blocks from this size up to kLargeBlockBytes (a slice, a picture) are
    // carved in turn out of regions mapped in huge pages, so that many of
    // them made one after another cost what one volume does instead of a
    // page fault per 4 KiB each. Zero-filled like a mapped block.
    static constexpr int64_t kMidBlockBytes = int64_t{256} << 10;
    static void* carveMidBlock(size_t bytes);
    static void releaseMidBlock(void* block, size_t bytes) noexcept;
};

template <class T> class ZuArray3 {
public:
    using value_type = T;

    // No array at all.
    ZuArray3() = default;
    // Adopts the first xsize * ysize * zsize values of a block of `length`
    // values; an invalid argument when the block is shorter or absent.
    ZuArray3(std::shared_ptr<T[]> block, int64_t length, int32_t xsize, int32_t ysize, int32_t zsize)
        : block_(std::move(block)), xsize_(xsize), ysize_(ysize), zsize_(zsize) {
        if (xsize < 0 || ysize < 0 || zsize < 0) throw jsem::InvalidArgument("negative array extent");
        if (!block_ || length < count()) throw jsem::InvalidArgument("array block shorter than its extents");
    }

    // A new array of zeros.
    static ZuArray3 zeros(int32_t xsize, int32_t ysize, int32_t zsize) {
        int64_t n = budgetedBytes(xsize, ysize, zsize) / sizeof(T);
        if (auto large = largeBlock(n)) return ZuArray3(std::move(large), xsize, ysize, zsize);
        return ZuArray3(std::make_shared<T[]>(static_cast<size_t>(n > 0 ? n : 1)), xsize, ysize, zsize);
    }
    // A new array whose values are left for the caller to write: pages are
    // touched only as values arrive.
    static ZuArray3 forOverwrite(int32_t xsize, int32_t ysize, int32_t zsize) {
        int64_t n = budgetedBytes(xsize, ysize, zsize) / sizeof(T);
        if (auto large = largeBlock(n)) return ZuArray3(std::move(large), xsize, ysize, zsize);
        return ZuArray3(std::make_shared_for_overwrite<T[]>(static_cast<size_t>(n > 0 ? n : 1)), xsize, ysize,
                        zsize);
    }

    // A new array whose values `fill(T* at, int64_t count)` reads in order,
    // one piece after another. When the source cannot tell beforehand that
    // it holds all the values (lengthKnown false: a pipe, a gzip stream),
    // memory grows in steps as the values arrive, never beyond twice what
    // has arrived, so a header that claims more than its data holds ends in
    // the source's failure with little memory taken, and one whose data
    // keeps coming in the memory budget's failure once the budget is reached.
    template <class Fill>
    static ZuArray3 readInSteps(int32_t xsize, int32_t ysize, int32_t zsize, bool lengthKnown, Fill&& fill) {
        const int64_t n = ZuArrayLimit::checkedBytes(xsize, ysize, zsize, sizeof(T)) / sizeof(T);
        const int64_t firstStep = ZuArrayLimit::kLargeBlockBytes / static_cast<int64_t>(sizeof(T));
        if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>) {
            if (!lengthKnown && n > 2 * firstStep) {
                MappedSteps steps(static_cast<size_t>(firstStep) * sizeof(T));
                int64_t done = 0;
                while (done < n) {
                    int64_t room = static_cast<int64_t>(steps.bytes / sizeof(T));
                    if (done == room) {
                        room = std::min(n, 2 * room);
                        if (static_cast<int64_t>(room * sizeof(T)) > jsem::MemoryBudget::bytes())
                            ZuArrayLimit::checkBudget(xsize, ysize, zsize, sizeof(T), n * sizeof(T));
                        steps.grow(static_cast<size_t>(room) * sizeof(T));
                    }
                    fill(static_cast<T*>(steps.block) + done, room - done);
                    done = room;
                }
                if (steps.bytes != static_cast<size_t>(n) * sizeof(T))
                    steps.grow(static_cast<size_t>(n) * sizeof(T));
                const size_t bytes = steps.bytes;
                T* values = static_cast<T*>(steps.release());
                return ZuArray3(std::shared_ptr<T[]>(
                                    values, [bytes](T* p) { ZuArrayLimit::releaseLargeBlock(p, bytes); }),
                                xsize, ysize, zsize);
            }
        }
        ZuArray3 fresh = forOverwrite(xsize, ysize, zsize);
        if (n > 0) fill(fresh.data(), n);
        return fresh;
    }

    bool present() const { return block_ != nullptr; }
    int32_t xsize() const { return xsize_; }
    int32_t ysize() const { return ysize_; }
    int32_t zsize() const { return zsize_; }
    int64_t count() const { return static_cast<int64_t>(xsize_) * ysize_ * zsize_; }

    T* data() const { return block_.get(); }
    // Row y of slice z, unchecked: for loops that have checked their bounds.
    T* row(int32_t z, int32_t y) const {
        return block_.get() + (static_cast<int64_t>(z) * ysize_ + y) * xsize_;
    }
    // The value at [z][y][x]; an index failure outside the extents.
    T& at(int32_t z, int32_t y, int32_t x) const {
        if (static_cast<uint32_t>(z) >= static_cast<uint32_t>(zsize_) ||
            static_cast<uint32_t>(y) >= static_cast<uint32_t>(ysize_) ||
            static_cast<uint32_t>(x) >= static_cast<uint32_t>(xsize_))
            throwOutside(x, y, z);
        return row(z, y)[x];
    }
    const std::shared_ptr<T[]>& block() const { return block_; }

private:
    static int64_t budgetedBytes(int32_t xsize, int32_t ysize, int32_t zsize) {
        const int64_t bytes = ZuArrayLimit::checkedBytes(xsize, ysize, zsize, sizeof(T));
        ZuArrayLimit::checkBudget(xsize, ysize, zsize, sizeof(T), bytes);
        return bytes;
    }

    // A mapped or carved block for large and mid-size arrays of plain values
    // (both start as zeros), or none for small ones.
    static std::shared_ptr<T[]> largeBlock(int64_t n) {
        if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>) {
            size_t bytes = static_cast<size_t>(n) * sizeof(T);
            if (n > 0 && static_cast<int64_t>(bytes) >= ZuArrayLimit::kLargeBlockBytes) {
                T* values = static_cast<T*>(ZuArrayLimit::mapLargeBlock(bytes));
                return std::shared_ptr<T[]>(values,
                                            [bytes](T* p) { ZuArrayLimit::releaseLargeBlock(p, bytes); });
            }
            if (n > 0 && static_cast<int64_t>(bytes) >= ZuArrayLimit::kMidBlockBytes) {
                T* values = static_cast<T*>(ZuArrayLimit::carveMidBlock(bytes));
                try {
                    return std::shared_ptr<T[]>(values,
                                                [bytes](T* p) { ZuArrayLimit::releaseMidBlock(p, bytes); });
                } catch (...) {
                    ZuArrayLimit::releaseMidBlock(values, bytes);
                    throw;
                }
            }
        }
        return nullptr;
    }

    // A mapped block being filled, unmapped unless released.
    struct MappedSteps {
        explicit MappedSteps(size_t first) : block(ZuArrayLimit::mapLargeBlock(first)), bytes(first) {}
        ~MappedSteps() {
            if (block != nullptr) ZuArrayLimit::releaseLargeBlock(block, bytes);
        }
        MappedSteps(const MappedSteps&) = delete;
        MappedSteps& operator=(const MappedSteps&) = delete;
        void grow(size_t newBytes) {
            block = ZuArrayLimit::growLargeBlock(block, bytes, newBytes);
            bytes = newBytes;
        }
        void* release() { return std::exchange(block, nullptr); }
        void* block;
        size_t bytes;
    };

    ZuArray3(std::shared_ptr<T[]> block, int32_t xsize, int32_t ysize, int32_t zsize)
        : block_(std::move(block)), xsize_(xsize), ysize_(ysize), zsize_(zsize) {}

    [[noreturn]] void throwOutside(int32_t x, int32_t y, int32_t z) const {
        throw jsem::IndexError("index [" + std::to_string(z) + "][" + std::to_string(y) + "][" +
                               std::to_string(x) + "] outside [" + std::to_string(zsize_) + "][" +
                               std::to_string(ysize_) + "][" + std::to_string(xsize_) + "]");
    }

    std::shared_ptr<T[]> block_;
    int32_t xsize_ = 0;
    int32_t ysize_ = 0;
    int32_t zsize_ = 0;
};

} // namespace zupkg::fund::voxels
