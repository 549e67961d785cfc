// The process's memory budget: how much memory a buffer whose size an input
// decides (an image's claimed sizes, a count, the bytes of a stream of
// unknown length, a script's argument) may take, the buffers one call makes
// together counted as one.
//
// The need is checked before such a buffer is made or filled, so a claim
// that cannot be met ends in an OutOfMemoryError naming what needed the
// memory, while the process stays small and usable, instead of in a process
// that swaps for minutes or is killed by the system. The budget is half the
// physical memory unless the environment variable ZU_MEMORY_BUDGET gives it
// as a number of bytes, optionally followed by K, M or G (powers of 1024).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace jsem {

class MemoryBudget {
public:
    static constexpr const char* kVariable = "ZU_MEMORY_BUDGET";
    // A need up to this always fits, whatever the budget.
    static constexpr int64_t kAlwaysFits = int64_t{1} << 20;

    // The budget in bytes. A ZU_MEMORY_BUDGET that is no size fails with an
    // InvalidArgument naming it and its value.
    static int64_t bytes();
    // Replaces the budget for the rest of the process; 0 or less goes back to
    // the environment's or the default.
    static void setBytes(int64_t bytes);
    // Half the physical memory.
    static int64_t defaultBytes();

    // An OutOfMemoryError "<what> needs <need> bytes, more than the memory
    // budget of <budget> bytes (ZU_MEMORY_BUDGET)" when need is over the
    // budget and over kAlwaysFits; nothing otherwise.
    static void check(const std::string& what, int64_t need);

    // The product of sizes and counts that are at least 0, saturating at the
    // largest int64_t: a need made of claimed sizes never wraps into a small one.
    static int64_t product(std::initializer_list<int64_t> factors);
    // a + b of needs at least 0, saturating likewise.
    static int64_t sum(int64_t a, int64_t b);
};

} // namespace jsem
