// The platform's 48-bit linear congruential random generator: multiplier
// 0x5DEECE66D, addend 11, modulus 2^48, each draw taking the top bits of the
// state. Sequences are reproducible from a seed and identical to the
// platform's, bit for bit, for every kind of draw.
#pragma once

#include <cstdint>

namespace jsem {

class Random48 {
public:
    // Seeded from the clock and a process-wide counter, so generators made in
    // quick succession still differ.
    Random48();
    explicit Random48(int64_t seed);

    // Starts the state from (seed XOR 0x5DEECE66D) mod 2^48 and forgets a
    // saved normal deviate.
    void setSeed(int64_t seed);

    // The top `bits` (1..32) bits of the next state, as a signed 32-bit value.
    int32_t next(int bits);

    int32_t nextInt();
    // Uniform in [0, bound); a bound <= 0 raises InvalidArgument.
    int32_t nextInt(int32_t bound);
    int64_t nextLong();
    bool nextBoolean();
    // Uniform in [0, 1) from 24 bits.
    float nextFloat();
    // Uniform in [0, 1) from 26 + 27 bits.
    double nextDouble();
    // Standard normal deviate by the polar method; every second call returns
    // the deviate saved by the call before.
    double nextGaussian();

private:
    uint64_t state_ = 0;
    double savedGaussian_ = 0.0;
    bool haveSavedGaussian_ = false;
};

} // namespace jsem
