/*
 * Reverses the bytes of packed 2, 4 or 8-byte values in place, with the width choosing one of
 * three typed loops that are each built for AVX2 and for the default target and picked to suit the
 * processor at run time.
 */
#include "zupkg/fund/voxels/ZuByteSwap.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include "jsem/Failure.hpp"

namespace zupkg::fund::voxels {

namespace {

// Forced inline so that the loop is compiled inside each clone with that clone's instruction set.
// The memcpy pair lets p have any alignment; the 4-byte value 0x01020304 becomes 0x04030201.
template <class U> [[gnu::always_inline]] inline void turnEach(unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i, p += sizeof(U)) {
        U v;
        std::memcpy(&v, p, sizeof v);
        if constexpr (sizeof(U) == 2)
            v = __builtin_bswap16(v);
        else if constexpr (sizeof(U) == 4)
            v = __builtin_bswap32(v);
        else
            v = __builtin_bswap64(v);
        std::memcpy(p, &v, sizeof v);
    }
}

// The AVX2 clones turn 32 bytes a step; the SSE2 ones, half that, ran at
// half the speed of reading the file from the page cache.
[[gnu::target_clones("avx2", "default")]] void turn16(unsigned char* p, size_t n) {
    turnEach<uint16_t>(p, n);
}

[[gnu::target_clones("avx2", "default")]] void turn32(unsigned char* p, size_t n) {
    turnEach<uint32_t>(p, n);
}

[[gnu::target_clones("avx2", "default")]] void turn64(unsigned char* p, size_t n) {
    turnEach<uint64_t>(p, n);
}

} // namespace

void reverseValueBytes(void* p, size_t n, size_t width) {
    auto* bytes = static_cast<unsigned char*>(p);
    switch (width) {
    case 1:
        return;
    case 2:
        turn16(bytes, n);
        return;
    case 4:
        turn32(bytes, n);
        return;
    case 8:
        turn64(bytes, n);
        return;
    default:
        throw jsem::InvalidArgument("no byte order for values of " + std::to_string(width) + " bytes");
    }
}

} // namespace zupkg::fund::voxels
