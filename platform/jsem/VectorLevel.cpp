/*
 * Filters a fixed list of levels through a run-time query of the processor's features; the list's
 * order becomes the result's order.
 */
#include "jsem/VectorLevel.hpp"

namespace jsem {

const char* nameOf(VectorLevel level) {
    switch (level) {
    case VectorLevel::Avx2:
        return "AVX2";
    case VectorLevel::Avx512:
        return "AVX-512";
    default:
        return "portable";
    }
}

bool runs(VectorLevel level) {
    switch (level) {
    case VectorLevel::Portable:
        return true;
#if defined(__x86_64__)
    case VectorLevel::Avx2:
        return __builtin_cpu_supports("avx2");
    case VectorLevel::Avx512:
        // This covers only the AVX-512 foundation instructions; a loop using further extensions
        // needs its own test.
        return __builtin_cpu_supports("avx512f");
#endif
    default:
        return false;
    }
}

std::vector<VectorLevel> runnableLevels() {
    std::vector<VectorLevel> out;
    for (VectorLevel level : {VectorLevel::Portable, VectorLevel::Avx2, VectorLevel::Avx512})
        if (runs(level)) out.push_back(level);
    return out;
}

} // namespace jsem
