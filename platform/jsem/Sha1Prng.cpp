// One SHA-1 compression per block: the 20-byte state with its padding fills
// exactly one 64-byte message block, so the block is hashed by a single call
// of the compression function rather than through the digest interface.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "jsem/Sha1Prng.hpp"

#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "jsem/Failure.hpp"

namespace jsem {

std::array<uint8_t, 20> Sha1Prng::sha1(const void* data, size_t n) {
    std::array<uint8_t, 20> out{};
    SHA1(static_cast<const unsigned char*>(data), n, out.data());
    return out;
}

void Sha1Prng::setSeed(const void* seed, size_t n) {
    if (!seeded_) {
        state_ = sha1(seed, n);
        seeded_ = true;
    } else {
        SHA_CTX ctx;
        SHA1_Init(&ctx);
        SHA1_Update(&ctx, state_.data(), state_.size());
        SHA1_Update(&ctx, seed, n);
        SHA1_Final(state_.data(), &ctx);
    }
    used_ = block_.size();
}

void Sha1Prng::advance(std::array<uint8_t, 20>& state, const std::array<uint8_t, 20>& block) {
    // Byte i of each is digit i of a little-endian 160-bit number. Adding the
    // bytes as signed values with the carry v >> 8 is adding the numbers and
    // 1, less 256^(i+1) for every byte i whose top bit is set in either:
    // those corrections are the top bits shifted up by one place.
    using u128 = unsigned __int128;
    struct N {
        u128 low;
        uint32_t high;
    };
    const auto load = [](const uint8_t* b) {
        uint64_t l0, l1;
        uint32_t h;
        std::memcpy(&l0, b, 8);
        std::memcpy(&l1, b + 8, 8);
        std::memcpy(&h, b + 16, 4);
        return N{(static_cast<u128>(l1) << 64) | l0, h};
    };
    const auto add = [](N a, N b) {
        const u128 low = a.low + b.low;
        return N{low, a.high + b.high + static_cast<uint32_t>(low < a.low)};
    };
    const auto sub = [](N a, N b) {
        const u128 low = a.low - b.low;
        return N{low, a.high - b.high - static_cast<uint32_t>(a.low < b.low)};
    };
    const auto topBitsShifted = [](N a) {
        constexpr uint64_t m = 0x8080808080808080ULL;
        const u128 low = a.low & ((static_cast<u128>(m) << 64) | m);
        const uint32_t high = a.high & 0x80808080U;
        return N{low << 1, (high << 1) | static_cast<uint32_t>(low >> 127)};
    };
    const N a = load(state.data()), b = load(block.data());
    N t = add(add(a, b), N{1, 0});
    t = sub(sub(t, topBitsShifted(a)), topBitsShifted(b));
    // A sum that leaves the state as it was would repeat the block for ever.
    // Only byte 0 moves, without a carry.
    if (t.low == a.low && t.high == a.high) t.low = (t.low & ~static_cast<u128>(0xff)) | ((t.low + 1) & 0xff);
    const uint64_t l0 = static_cast<uint64_t>(t.low), l1 = static_cast<uint64_t>(t.low >> 64);
    std::memcpy(state.data(), &l0, 8);
    std::memcpy(state.data() + 8, &l1, 8);
    std::memcpy(state.data() + 16, &t.high, 4);
}

void Sha1Prng::nextBlock() {
    // SHA-1 of the 20 state bytes: one compression of the message block
    // that holds them and its padding, from the initial chaining value.
    std::memcpy(message_.data(), state_.data(), 20);
    SHA_CTX ctx;
    ctx.h0 = 0x67452301U;
    ctx.h1 = 0xEFCDAB89U;
    ctx.h2 = 0x98BADCFEU;
    ctx.h3 = 0x10325476U;
    ctx.h4 = 0xC3D2E1F0U;
    SHA1_Transform(&ctx, message_.data());
    const uint32_t h[5] = {__builtin_bswap32(ctx.h0), __builtin_bswap32(ctx.h1), __builtin_bswap32(ctx.h2),
                           __builtin_bswap32(ctx.h3), __builtin_bswap32(ctx.h4)};
    std::memcpy(block_.data(), h, 20);
    advance(state_, block_);
    used_ = 0;
}

void Sha1Prng::nextBytes(void* out, size_t n) {
    if (!seeded_) {
        uint8_t entropy[20];
        size_t got = 0;
        while (got < sizeof entropy) {
            const ssize_t r = getrandom(entropy + got, sizeof entropy - got, 0);
            if (r < 0) {
                if (errno == EINTR) continue;
                throw IOError(std::string("no entropy for the generator's seed: ") + std::strerror(errno));
            }
            got += static_cast<size_t>(r);
        }
        setSeed(entropy, sizeof entropy);
    }
    auto* dst = static_cast<uint8_t*>(out);
    while (n > 0) {
        if (used_ == block_.size()) nextBlock();
        const size_t take = std::min(n, block_.size() - used_);
        std::memcpy(dst, block_.data() + used_, take);
        used_ += take;
        dst += take;
        n -= take;
    }
}

} // namespace jsem
