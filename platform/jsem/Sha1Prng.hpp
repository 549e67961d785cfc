// The SHA1PRNG byte generator: its 20-byte state is SHA-1 of the seed, each
// 20-byte output block is SHA-1 of the state, and after each block the state
// advances by adding the block and 1 to it byte by byte, little end first,
// each carry taken from the sum of the two bytes read as signed values. The
// unused rest of a block serves the next draw, so the output is one
// continuous sequence however it is drawn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jsem {

class Sha1Prng {
public:
    // Unseeded: the first draw seeds the generator from the system's entropy.
    Sha1Prng() = default;

    // Before the first draw the seed replaces the generator's own seeding;
    // later it is mixed into the state (state := SHA-1(state, seed)).
    void setSeed(const void* seed, size_t n);
    void nextBytes(void* out, size_t n);

    // SHA-1 of the bytes.
    static std::array<uint8_t, 20> sha1(const void* data, size_t n);
    static std::array<uint8_t, 20> sha1(std::string_view bytes) { return sha1(bytes.data(), bytes.size()); }

    // The state after a block: state + block + 1, byte by byte from byte 0,
    // each carry the sum of the two bytes as signed values (and the carry in)
    // shifted right by 8.
    static void advance(std::array<uint8_t, 20>& state, const std::array<uint8_t, 20>& block);

private:
    void nextBlock();

    std::array<uint8_t, 20> state_{};
    std::array<uint8_t, 20> block_{};
    // The state's SHA-1 message block: the state, 0x80, zeros and the bit
    // length 160 in the last two bytes.
    std::array<uint8_t, 64> message_ = [] {
        std::array<uint8_t, 64> m{};
        m[20] = 0x80;
        m[63] = 0xA0;
        return m;
    }();
    size_t used_ = 20; // bytes of block_ already handed out
    bool seeded_ = false;
};

} // namespace jsem
