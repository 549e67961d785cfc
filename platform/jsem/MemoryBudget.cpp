/*
 * Limits how much memory an input-sized buffer may take, and throws before the buffer is made. A
 * caller builds its need with the saturating arithmetic and passes it to check, which compares it
 * with the budget in force. That budget is the value set in the process, else the environment's,
 * else half the physical memory.
 */
#include "jsem/MemoryBudget.hpp"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "jsem/Failure.hpp"

namespace jsem {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Zero means no override. Relaxed order is enough, since the number stands alone and publishes no
// other data.
std::atomic<int64_t> overridden{0};

// "123", "64K", "512M", "8G" (powers of 1024), at least 1 byte.
int64_t parsedSize(const char* text) {
    const char* end = text + std::strlen(text);
    int64_t v = 0;
    auto [p, ec] = std::from_chars(text, end, v);
    int64_t unit = 1;
    // Exactly one character left after the digits is taken as the unit: "64K" gives v = 64 and
    // 65536 bytes, while "64KB" leaves two and is refused below.
    if (ec == std::errc() && p + 1 == end) {
        switch (*p) {
        case 'k':
        case 'K':
            unit = int64_t{1} << 10;
            break;
        case 'm':
        case 'M':
            unit = int64_t{1} << 20;
            break;
        case 'g':
        case 'G':
            unit = int64_t{1} << 30;
            break;
        default:
            unit = 0;
        }
        ++p;
    }
    int64_t bytes = 0;
    // from_chars accepts a minus sign, so v < 1 turns away negatives as well as zero.
    if (ec != std::errc() || p != end || unit == 0 || v < 1 || __builtin_mul_overflow(v, unit, &bytes))
        throw InvalidArgument(std::string(MemoryBudget::kVariable) +
                              " must be a number of bytes, optionally followed by K, M or G: \"" + text +
                              "\"");
    return bytes;
}

} // namespace

int64_t MemoryBudget::defaultBytes() {
    // Computed once, on the first call, and kept for the life of the process.
    static const int64_t half = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageBytes = ::sysconf(_SC_PAGE_SIZE);
        // A system that does not say: as if it had 4 GiB.
        if (pages <= 0 || pageBytes <= 0) return int64_t{2} << 30;
        return product({pages, pageBytes}) / 2;
    }();
    return half;
}

int64_t MemoryBudget::bytes() {
    if (const int64_t set = overridden.load(std::memory_order_relaxed); set > 0) return set;
    // Read at every check, which is rare beside the buffers it guards.
    if (const char* text = std::getenv(kVariable); text != nullptr && *text != '\0') return parsedSize(text);
    return defaultBytes();
}

void MemoryBudget::setBytes(int64_t bytes) {
    overridden.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

void MemoryBudget::check(const std::string& what, int64_t need) {
    // Small buffers, which most are, cost no look at the setting.
    if (need <= kAlwaysFits) return;
    const int64_t budget = bytes();
    if (need <= budget) return;
    // A need of kMax may be a saturated one, whose true size is larger, hence "more than".
    throw OutOfMemoryError(what + " needs " + (need == kMax ? std::string("more than ") : std::string()) +
                           std::to_string(need) + " bytes, more than the memory budget of " +
                           std::to_string(budget) + " bytes (" + kVariable + ")");
}

int64_t MemoryBudget::product(std::initializer_list<int64_t> factors) {
    int64_t p = 1;
    for (const int64_t f : factors) {
        if (f <= 0) return 0;
        if (__builtin_mul_overflow(p, f, &p)) return kMax;
    }
    return p;
}

int64_t MemoryBudget::sum(int64_t a, int64_t b) {
    int64_t s = 0;
    return __builtin_add_overflow(a, b, &s) ? kMax : s;
}

} // namespace jsem
